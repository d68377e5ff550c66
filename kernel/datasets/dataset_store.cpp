// The data-set store: libraries as SQLite databases, data sets written into staging tables
// and put in place at their close, variables as columns in definition order, labels and
// formats in two side tables. Names reach SQL only through quote_name; values only as bound
// parameters.
#include "kernel/datasets/dataset_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <variant>

#include "kernel/core/kernel.h"
#include "kernel/core/log.h"
#include "kernel/files/files.h"

namespace kernel {

namespace {

// Staging tables are named with this prefix and a serial number: longer than any member.
constexpr std::string_view staging_prefix = "_kel_staging_table_of_a_data_set_";
constexpr size_t member_room = 32;
constexpr int page_cache_kib = 256;

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return out;
}

bool same_name(std::string_view a, std::string_view b) { return upper(a) == upper(b); }

// Blanks and NULs pad a field. A view's character value is mostly padding to its variable's
// length, so the padding is passed over eight bytes at a time: a byte is a blank or a NUL
// exactly when it has no bit but 0x20 set.
std::string_view trimmed(const char* text, size_t length) {
  size_t n = length;
  for (uint64_t word = 0; n >= sizeof word; n -= sizeof word) {
    std::memcpy(&word, text + n - sizeof word, sizeof word);
    if ((word & ~0x2020202020202020ull) != 0) break;
  }
  while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\0')) --n;
  return std::string_view(text, n);
}

// A double-quoted SQL identifier: inner quotes doubled. A NUL would end the name early in
// SQLite's reading, so it is refused before a name gets here.
std::string quote_name(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    out += c;
    if (c == '"') out += '"';
  }
  out += '"';
  return out;
}

// The host's numeric missing values are NaNs whose top 16 bits are all set.
bool is_missing(double value) {
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return (bits >> 48) == 0xFFFF || std::isnan(value);
}

// A number stored in length bytes (2 to 8): the double's most significant bytes.
double read_number(const void* address, int32_t length) {
  const int32_t n = std::clamp(length, 1, 8);
  if (n == 8) {
    double value = 0;
    std::memcpy(&value, address, sizeof value);
    return value;
  }
  uint64_t bits = 0;
  std::memcpy(reinterpret_cast<uint8_t*>(&bits) + (8 - n), address, static_cast<size_t>(n));
  double value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

using Value = std::variant<std::monostate, double, int64_t, std::string>;

// Closes a statement when it goes.
struct Statement {
  sqlite3_stmt* statement = nullptr;
  ~Statement() { sqlite3_finalize(statement); }
};

}  // namespace

struct DataSetStore::Library {
  std::string name;  // the libref, or the path of a path request
  std::string path;
  sqlite3* db = nullptr;
  int32_t next_automatic = 1;
  int32_t batch_rows = 0;
  bool in_batch = false;
  bool opened = false;
  bool wal = false;       // transactions go to a write-ahead log
  bool was_wal = false;   // and did before the store opened it: it stays so
  bool by_path = false;  // a path request's database, not a libref's
  int64_t tables = 0;     // about as many tables as the database holds
};

struct DataSetStore::Writer {
  host::ClassicDataSet classic{};  // first: the classic handle is the writer
  Library* library = nullptr;
  std::string member;
  std::string label;
  std::string type;
  std::string staging;
  bool staged = false;  // the staging table exists
  bool classic_family = false;
  bool broken = false;  // its definition failed before any observation: it is not written
  bool named_here = false;  // the request gave no member: the store named it DATAn
  struct Column {
    std::string name;
    int32_t type = 0;
    int32_t length = 0;
    std::string label;
    std::string format;
    int32_t width = 0;
    int32_t decimals = 0;
  };
  std::vector<Column> columns;
  struct Binding {
    size_t column;
    const void* value;  // null with a line value: the line value of each observation
    int32_t length;      // of the value
    int32_t var_length;  // of the variable as this definition gives it
    bool line_value;
  };
  std::vector<Binding> bindings;
  std::vector<Value> pending;  // the values taken and not added yet
  bool has_pending = false;
  sqlite3_stmt* insert = nullptr;
  int64_t observations = 0;
};

namespace {

int32_t exec(sqlite3* db, const std::string& sql) {
  return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
}

// Runs a statement with text parameters bound in order.
int32_t run(sqlite3* db, const std::string& sql, const std::vector<Value>& values) {
  Statement s;
  int32_t rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &s.statement, nullptr);
  if (rc != SQLITE_OK) return rc;
  for (size_t i = 0; i < values.size(); ++i) {
    const int index = static_cast<int>(i + 1);
    if (const auto* d = std::get_if<double>(&values[i])) {
      rc = sqlite3_bind_double(s.statement, index, *d);
    } else if (const auto* n = std::get_if<int64_t>(&values[i])) {
      rc = sqlite3_bind_int64(s.statement, index, *n);
    } else if (const auto* t = std::get_if<std::string>(&values[i])) {
      rc = sqlite3_bind_text(s.statement, index, t->data(), static_cast<int>(t->size()),
                             SQLITE_TRANSIENT);
    } else {
      rc = sqlite3_bind_null(s.statement, index);
    }
    if (rc != SQLITE_OK) return rc;
  }
  rc = sqlite3_step(s.statement);
  return rc == SQLITE_DONE || rc == SQLITE_ROW ? SQLITE_OK : rc;
}

// The first column of a statement's first row as text; empty without one.
std::string single_text(sqlite3* db, const char* sql) {
  Statement s;
  if (sqlite3_prepare_v2(db, sql, -1, &s.statement, nullptr) != SQLITE_OK ||
      sqlite3_step(s.statement) != SQLITE_ROW)
    return {};
  const unsigned char* text = sqlite3_column_text(s.statement, 0);
  return text ? reinterpret_cast<const char*>(text) : "";
}

std::string column_sql(const DataSetStore::Writer::Column& c) {
  return quote_name(c.name) + (c.type == host::variable_type::numeric ? " REAL" : " TEXT");
}

// CREATE TABLE for a data set's columns, in their order.
std::string create_sql(const std::string& table,
                       const std::vector<DataSetStore::Writer::Column>& columns) {
  std::string sql = "CREATE TABLE " + quote_name(table) + " (";
  for (size_t i = 0; i < columns.size(); ++i) sql += (i ? ", " : "") + column_sql(columns[i]);
  return sql + ")";
}

std::string text_of(const char* text, int32_t length) {
  if (!text || length <= 0) return {};
  return std::string(text, static_cast<size_t>(length));
}

}  // namespace

DataSetStore::DataSetStore() = default;

DataSetStore::~DataSetStore() { end(); }

namespace {
// Why the system cannot open a database file for writing, as an errno value (0 when it can):
// SQLite's own last error is that of a fallback it tried, not of the open that mattered.
int open_error(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return EISDIR;
    return faccessat(AT_FDCWD, path.c_str(), R_OK | W_OK, AT_EACCESS) == 0 ? 0 : errno;
  }
  if (errno != ENOENT) return errno;
  std::string directory = std::filesystem::path(path).parent_path().string();
  if (directory.empty()) directory = ".";
  return faccessat(AT_FDCWD, directory.c_str(), W_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno;
}
}  // namespace

void DataSetStore::note_lost(const Library& library) {
  // The log keeps what it could not give the database: it stays beside it, part of it.
  for (const char* part : {"", "-wal", "-shm", "-journal"}) {
    std::error_code ec;
    if (part[0] == '\0' || std::filesystem::exists(library.path + part, ec))
      current().files().note_lost(library.path + part);
  }
}

host::Status DataSetStore::fail(host::Status code, const std::string& text) {
  Log& log = current().log();
  log.literal("ERROR: " + visible_text(text));
  // The message says what failed; the status, passed up through the agent, says it again
  // nowhere.
  log.reported(code);
  return code;
}

host::Status DataSetStore::assign_library(std::string_view libref, const std::string& path) {
  const std::string name = upper(trimmed(libref.data(), libref.size()));
  if (name.empty() || name.size() > 8 || path.empty()) return host::status::bad_request;
  auto& slot = libraries_[name];
  if (slot && slot->db) return host::status::bad_request;
  slot = std::make_unique<Library>();
  slot->name = name;
  slot->path = path;
  return host::status::ok;
}

std::string DataSetStore::library_path(std::string_view libref) {
  std::string name = upper(trimmed(libref.data(), libref.size()));
  if (name.empty()) name = "WORK";
  if (name == "WORK" && !libraries_.count(name)) {
    const std::string& dir = current().files().temporary_directory();
    if (dir.empty()) return {};
    auto work = std::make_unique<Library>();
    work->name = name;
    work->path = dir + "/work.sqlite";
    libraries_[name] = std::move(work);
  }
  auto it = libraries_.find(name);
  return it == libraries_.end() ? std::string() : it->second->path;
}

DataSetStore::Library* DataSetStore::library_for(const host::DataSetDescriptor& d,
                                                 std::string* member) {
  if (d.path && d.path_length > 0) {
    const std::string path(d.path, static_cast<size_t>(d.path_length));
    *member = std::filesystem::path(path).stem().string();
    auto& slot = libraries_["PATH:" + path];
    if (!slot) {
      slot = std::make_unique<Library>();
      slot->name = path;
      slot->path = path;
      slot->by_path = true;
    }
    return slot.get();
  }
  const int32_t length = std::clamp<int32_t>(d.member_length, 0, member_room);
  *member = std::string(trimmed(d.member, static_cast<size_t>(length)));
  const std::string libref(trimmed(d.libref, sizeof d.libref));
  if (library_path(libref).empty()) return nullptr;
  return libraries_[libref.empty() ? "WORK" : upper(libref)].get();
}

// A library's first open drops the staging tables a crash left, makes the side tables and
// sets the automatic-name counter past the DATAn data sets it holds.
host::Status DataSetStore::open_library(Library& library) {
  if (library.opened) return host::status::ok;
  // A library is opened as the run's other outputs are (through no symbolic link below the
  // output directory; only a regular file of one name that is none of the run's inputs), and
  // held open while SQLite opens it by name, so that the file SQLite opened can be told to
  // be the one checked. The files SQLite writes beside it are looked at by name.
  OutputFiles& outputs = current().files().outputs();
  const auto refused = [&](const std::string& why) {
    return fail(status::dataset_database, "The library " + library.name + " (" + library.path +
                                              ") cannot be opened: " + why + ".");
  };
  std::string why;
  for (const char* suffix : {"-journal", "-wal", "-shm"}) {
    if (outputs.check_name(library.path + suffix, why)) continue;
    // "it is a FIFO ..." said of the file beside the library, by its name.
    const std::string name = std::filesystem::path(library.path + suffix).filename().string();
    return refused(why.starts_with("it ") ? name + why.substr(2) : why);
  }
  const int held = outputs.open(library.path, OutputFiles::Access::update, why);
  if (held < 0) return refused(why);
  // The host runs on one task: a connection needs no lock of its own.
  int32_t rc = sqlite3_open_v2(
      library.path.c_str(), &library.db,
      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW,
      nullptr);
  // The file held is let go before SQLite takes its first lock: closing any descriptor of a
  // file drops every lock this process holds on it.
  struct stat checked, named;
  const bool same = fstat(held, &checked) == 0 && lstat(library.path.c_str(), &named) == 0 &&
                    checked.st_dev == named.st_dev && checked.st_ino == named.st_ino;
  ::close(held);
  if (rc != SQLITE_OK) {
    // The system's reason (a directory in the file's place, a directory that may not be
    // written) where there is one, else SQLite's.
    const int system_error = open_error(library.path);
    const std::string sqlite_why = system_error != 0 ? std::strerror(system_error)
                                   : library.db     ? sqlite3_errmsg(library.db)
                                                    : "no memory";
    sqlite3_close(library.db);
    library.db = nullptr;
    return refused(sqlite_why);
  }
  if (!same) {
    sqlite3_close(library.db);
    library.db = nullptr;
    return refused("another file was put in its place as it was opened");
  }
  // A file that is not an SQLite database, or a damaged one, is refused before anything is
  // written into it: a write could only damage it further.
  {
    Statement s;
    std::string verdict;
    rc = sqlite3_prepare_v2(library.db, "PRAGMA quick_check(1)", -1, &s.statement, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(s.statement);
    if (rc == SQLITE_ROW) {
      const unsigned char* text = sqlite3_column_text(s.statement, 0);
      verdict = text ? reinterpret_cast<const char*>(text) : "";
    } else {
      verdict = sqlite3_errmsg(library.db);
    }
    if (verdict != "ok") {
      sqlite3_finalize(s.statement);
      s.statement = nullptr;
      sqlite3_close(library.db);
      library.db = nullptr;
      return fail(status::dataset_database, "The library " + library.name + " (" + library.path +
                                                ") is not a sound SQLite database: " + verdict +
                                                ".");
    }
  }
  // A commit of the rollback journal waits for the disk several times; one to a write-ahead
  // log, with synchronous NORMAL, does not, and the log is copied into the database and
  // waited for once when the store finishes. A file system without the shared memory the
  // log needs keeps the journal it has.
  library.was_wal = single_text(library.db, "PRAGMA journal_mode") == "wal";
  library.wal = library.was_wal || single_text(library.db, "PRAGMA journal_mode = WAL") == "wal";
  if (library.wal) exec(library.db, "PRAGMA synchronous = NORMAL");
  std::vector<std::string> tables;
  {
    Statement s;
    sqlite3_prepare_v2(library.db, "SELECT name FROM sqlite_master WHERE type = 'table'", -1,
                       &s.statement, nullptr);
    while (s.statement && sqlite3_step(s.statement) == SQLITE_ROW) {
      tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s.statement, 0)));
    }
  }
  library.tables = static_cast<int64_t>(tables.size());
  for (const std::string& t : tables) {
    if (t.compare(0, staging_prefix.size(), staging_prefix) == 0) {
      exec(library.db, "DROP TABLE " + quote_name(t));
      continue;
    }
    const std::string u = upper(t);
    if (u.size() > 4 && u.compare(0, 4, "DATA") == 0 && u.size() <= 13 &&
        std::all_of(u.begin() + 4, u.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      library.next_automatic = std::max(library.next_automatic, std::stoi(u.substr(4)) + 1);
    }
  }
  rc = exec(library.db, "CREATE TABLE IF NOT EXISTS " + quote_name(data_set_table) +
                            " (data_set TEXT PRIMARY KEY COLLATE NOCASE, label TEXT, type TEXT)");
  if (rc == SQLITE_OK) {
    rc = exec(library.db,
              "CREATE TABLE IF NOT EXISTS " + quote_name(variable_table) +
                  " (data_set TEXT COLLATE NOCASE, position INTEGER, name TEXT, type INTEGER,"
                  " length INTEGER, label TEXT, format TEXT, width INTEGER, decimals INTEGER,"
                  " PRIMARY KEY (data_set, position))");
  }
  if (rc != SQLITE_OK) {
    const std::string why = sqlite3_errmsg(library.db);
    sqlite3_close(library.db);
    library.db = nullptr;
    // What SQLite made of the file before it failed (an empty file, a journal) is no library.
    note_lost(library);
    return fail(status::dataset_database,
                "The library " + library.name + " cannot be used: " + why + ".");
  }
  // Observations are appended: a small page cache serves them as well as the default 2 MiB,
  // which a long data set would fill.
  exec(library.db, "PRAGMA cache_size = -" + std::to_string(page_cache_kib));
  library.opened = true;
  outputs.wrote(library.path, OutputFiles::Identity{checked.st_dev, checked.st_ino});
  return host::status::ok;
}

host::Status DataSetStore::open(host::DataSetDescriptor* d, const char* options, bool classic,
                                Writer** out) {
  if (!d || !out) return host::status::bad_request;
  *out = nullptr;
  if (host::Status s = refuse_options(options); host::failed(s)) return s;
  std::string member;
  Library* library = library_for(*d, &member);
  if (!library) {
    return fail(status::dataset_no_library,
                "The library " + std::string(trimmed(d->libref, sizeof d->libref)) +
                    " is not assigned.");
  }
  if (member.find('\0') != std::string::npos) {
    return fail(status::dataset_reserved_name, "A data set name cannot hold a NUL character.");
  }
  if (member.size() >= 7 && same_name(std::string_view(member).substr(0, 7), "sqlite_")) {
    return fail(status::dataset_reserved_name,
                "The data set name " + member + " begins with \"sqlite_\", which SQLite keeps for itself.");
  }
  if (host::Status s = open_library(*library); host::failed(s)) return s;
  const bool named_here = member.empty();
  if (named_here) member = "DATA" + std::to_string(library->next_automatic++);

  auto writer = std::make_unique<Writer>();
  writer->library = library;
  writer->member = member;
  writer->named_here = named_here && !library->by_path;
  writer->classic_family = classic;
  writer->label = std::string(trimmed(d->label, static_cast<size_t>(std::clamp<int32_t>(
                                                    d->label_length, 0, sizeof d->label))));
  writer->type = std::string(trimmed(d->type, sizeof d->type));
  writer->staging = std::string(staging_prefix) + std::to_string(++staging_serial_);
  writer->classic.write = [](host::ClassicDataSet** word) -> host::Status {
    DataSetStore& store = current().data_sets();
    Writer* w = word ? store.writer_of(*word) : nullptr;
    const host::Status s = w ? store.add_observation(w) : status::dataset_not_open;
    store.record("write", w ? w->member : std::string(), s);
    return s;
  };
  // A staging table of an earlier run with this serial would be a crash's leftover.
  exec(library->db, "DROP TABLE IF EXISTS " + quote_name(writer->staging));
  *out = writer.get();
  open_[writer.get()] = std::move(writer);
  return host::status::ok;
}

host::Status DataSetStore::refuse_options(const char* options) {
  if (!options || trimmed(options, std::strlen(options)).empty()) return host::status::ok;
  return fail(status::dataset_options,
              "Data set options are not applied here: (" + std::string(options) + ").");
}

DataSetStore::Writer* DataSetStore::writer_of(const void* handle) const {
  auto it = open_.find(static_cast<const Writer*>(handle));
  return it == open_.end() ? nullptr : it->second.get();
}

std::string DataSetStore::member_of(const Writer* writer) const { return writer->member; }

host::Status DataSetStore::start_variables(Writer* w) {
  sqlite3_finalize(w->insert);
  w->insert = nullptr;
  w->bindings.clear();
  w->pending.clear();
  w->has_pending = false;
  return host::status::ok;
}

host::Status DataSetStore::define_variable(Writer* w, const host::VariableDescriptor* v,
                                           int32_t flag, const void* value, int32_t length) {
  // A data set whose definition fails before it holds any observation is given up at its
  // close, so that a half-defined copy never replaces the old one; one that already holds
  // observations (kept open for a further object) keeps them.
  const host::Status s = define(w, v, flag, value, length);
  if (host::failed(s) && w->observations == 0) w->broken = true;
  return s;
}

host::Status DataSetStore::define(Writer* w, const host::VariableDescriptor* v, int32_t flag,
                                  const void* value, int32_t length) {
  if (!v || (v->type != host::variable_type::numeric && v->type != host::variable_type::character) ||
      !v->name || v->name_length <= 0) {
    return fail(status::dataset_bad_variable,
                "A variable of the data set " + w->member + " has no name or no type.");
  }
  const std::string name(trimmed(v->name, static_cast<size_t>(v->name_length)));
  if (name.empty() || name.find('\0') != std::string::npos) {
    return fail(status::dataset_bad_variable,
                "A variable of the data set " + w->member + " has no name it can be known by.");
  }
  size_t index = 0;
  for (; index < w->columns.size(); ++index) {
    if (same_name(w->columns[index].name, name)) break;
  }
  if (index < w->columns.size()) {
    Writer::Column& c = w->columns[index];
    if (c.type != v->type) {
      return fail(status::dataset_type_conflict,
                  "The variable " + name + " of the data set " + w->member + " is defined as " +
                      (c.type == host::variable_type::numeric ? "numeric" : "character") +
                      " already.");
    }
    // A variable comes once into one set of definitions (a data set kept open defines its
    // variables again in a set of its own): two columns whose names are made the same would
    // otherwise share one variable, and the values of one of them would be lost unsaid.
    for (const Writer::Binding& b : w->bindings) {
      if (b.column == index) {
        return fail(status::dataset_bad_variable,
                    "The variable " + name + " of the data set " + w->member +
                        " is defined twice: two of its columns have that name.");
      }
    }
    c.length = std::max(c.length, v->length);
  } else {
    Writer::Column c;
    c.name = name;
    c.type = v->type;
    c.length = v->length;
    c.label = text_of(v->label, v->label_length);
    c.format = std::string(trimmed(v->format, sizeof v->format));
    c.width = v->format_width;
    c.decimals = v->format_decimals;
    if (w->staged && exec(w->library->db, "ALTER TABLE " + quote_name(w->staging) +
                                              " ADD COLUMN " + column_sql(c)) != SQLITE_OK) {
      return fail(status::dataset_database, "The variable " + name + " cannot be added to " +
                                                w->member + ": " + sqlite3_errmsg(w->library->db));
    }
    w->columns.push_back(std::move(c));
  }
  sqlite3_finalize(w->insert);
  w->insert = nullptr;
  const bool line_value = flag == 1 && !value;
  w->bindings.push_back({index, value, length > 0 ? length : v->length, v->length, line_value});
  return host::status::ok;
}

// A text goes into the string the observation before left at its place, so that rows of
// the same shape allocate nothing.
host::Status DataSetStore::take_values(Writer* w, const void* line_value) {
  w->pending.resize(w->bindings.size());
  for (size_t i = 0; i < w->bindings.size(); ++i) {
    const Writer::Binding& b = w->bindings[i];
    Value& value = w->pending[i];
    const void* address = b.line_value ? line_value : b.value;
    if (!address) {
      value = std::monostate{};
    } else if (w->columns[b.column].type == host::variable_type::numeric) {
      const double number = read_number(address, b.length);
      if (is_missing(number)) {
        value = std::monostate{};
      } else {
        value = number;
      }
    } else {
      const int32_t n = std::max(0, std::min(b.length, b.var_length));
      const std::string_view text = trimmed(static_cast<const char*>(address), static_cast<size_t>(n));
      if (auto* kept = std::get_if<std::string>(&value)) {
        kept->assign(text);
      } else {
        value.emplace<std::string>(text);
      }
    }
  }
  w->has_pending = true;
  return host::status::ok;
}

host::Status DataSetStore::add_observation(Writer* w) {
  Library& lib = *w->library;
  if (!w->has_pending) take_values(w, nullptr);
  w->has_pending = false;
  if (!lib.in_batch) {
    if (exec(lib.db, "BEGIN") != SQLITE_OK) {
      return fail(status::dataset_database, "The data set " + w->member +
                                                " cannot be written: " + sqlite3_errmsg(lib.db));
    }
    lib.in_batch = true;
    lib.batch_rows = 0;
  }
  if (!w->staged) {
    if (w->columns.empty()) {
      return fail(status::dataset_no_variables, "The data set " + w->member + " has no variables.");
    }
    if (exec(lib.db, create_sql(w->staging, w->columns)) != SQLITE_OK) {
      return fail(status::dataset_database, "The data set " + w->member +
                                                " cannot be written: " + sqlite3_errmsg(lib.db));
    }
    w->staged = true;
  }
  if (!w->insert && !w->bindings.empty()) {
    std::string names, marks;
    for (size_t i = 0; i < w->bindings.size(); ++i) {
      names += (i ? ", " : "") + quote_name(w->columns[w->bindings[i].column].name);
      marks += i ? ", ?" : "?";
    }
    const std::string sql =
        "INSERT INTO " + quote_name(w->staging) + " (" + names + ") VALUES (" + marks + ")";
    if (sqlite3_prepare_v2(lib.db, sql.c_str(), -1, &w->insert, nullptr) != SQLITE_OK) {
      return fail(status::dataset_database, "The data set " + w->member +
                                                " cannot be written: " + sqlite3_errmsg(lib.db));
    }
  }
  int32_t rc = SQLITE_OK;
  if (w->insert) {
    sqlite3_reset(w->insert);
    for (size_t i = 0; i < w->pending.size() && rc == SQLITE_OK; ++i) {
      const int index = static_cast<int>(i + 1);
      if (const auto* d = std::get_if<double>(&w->pending[i])) {
        rc = sqlite3_bind_double(w->insert, index, *d);
      } else if (const auto* t = std::get_if<std::string>(&w->pending[i])) {
        // The pending values stay until the next observation's are taken, after the step.
        rc = sqlite3_bind_text(w->insert, index, t->data(), static_cast<int>(t->size()),
                               SQLITE_STATIC);
      } else {
        rc = sqlite3_bind_null(w->insert, index);
      }
    }
    if (rc == SQLITE_OK) rc = sqlite3_step(w->insert) == SQLITE_DONE ? SQLITE_OK : SQLITE_ERROR;
  } else {
    rc = exec(lib.db, "INSERT INTO " + quote_name(w->staging) + " DEFAULT VALUES");
  }
  if (rc != SQLITE_OK) {
    return fail(status::dataset_database, "An observation of the data set " + w->member +
                                              " cannot be added: " + sqlite3_errmsg(lib.db));
  }
  ++w->observations;
  if (++lib.batch_rows >= batch_size_) {
    lib.in_batch = false;
    if (exec(lib.db, "COMMIT") != SQLITE_OK) {
      return fail(status::dataset_database, "The data set " + w->member +
                                                " cannot be written: " + sqlite3_errmsg(lib.db));
    }
  }
  return host::status::ok;
}

// The staging table takes the old copy's place, and the side rows are replaced, in one
// transaction; a failure rolls it back and leaves the old copy whole.
// The staging table's rows under the data set's name. SQLite renames a table by reading
// every table's definition in the database again, so renames alone would make a library of
// many data sets cost the square of their number; copying the rows costs in proportion to
// them. A staging table with no more rows than the library has tables is copied, a longer one
// renamed: either way the cost is at most in proportion to the rows written.
int32_t DataSetStore::put_in_place(Writer& w) {
  Library& lib = *w.library;
  const std::string staging = quote_name(w.staging);
  const std::string table = quote_name(w.member);
  if (w.observations > lib.tables) return exec(lib.db, "ALTER TABLE " + staging + " RENAME TO " + table);
  std::string names;
  for (size_t i = 0; i < w.columns.size(); ++i)
    names += (i ? ", " : "") + quote_name(w.columns[i].name);
  int32_t rc = exec(lib.db, create_sql(w.member, w.columns));
  if (rc == SQLITE_OK)
    rc = exec(lib.db, "INSERT INTO " + table + " (" + names + ") SELECT " + names + " FROM " + staging);
  return rc == SQLITE_OK ? exec(lib.db, "DROP TABLE " + staging) : rc;
}

host::Status DataSetStore::close(Writer* w) {
  Library& lib = *w->library;
  sqlite3_finalize(w->insert);
  w->insert = nullptr;
  std::string why;
  auto failed = [&](int32_t rc) {
    if (rc == SQLITE_OK) return false;
    why = sqlite3_errmsg(lib.db);
    return true;
  };
  bool bad = false;
  if (lib.in_batch) {
    lib.in_batch = false;
    bad = failed(exec(lib.db, "COMMIT"));
    if (bad) exec(lib.db, "ROLLBACK");
  }
  if (!bad && w->broken) {
    const std::string member = w->member;
    abandon(*w);
    return fail(status::dataset_bad_variable, "The data set " + member +
                                                  " is not written, since its definition failed; "
                                                  "its old copy stays.");
  }
  if (!bad && w->columns.empty()) {
    const std::string member = w->member;
    abandon(*w);
    return fail(status::dataset_no_variables,
                "The data set " + member + " has no variables; it is not written.");
  }
  if (!bad && !w->staged) {
    bad = failed(exec(lib.db, create_sql(w->staging, w->columns)));
    w->staged = !bad;
  }
  if (!bad) bad = failed(exec(lib.db, "BEGIN IMMEDIATE"));
  if (!bad) {
    const std::string table = quote_name(w->member);
    bad = failed(exec(lib.db, "DROP TABLE IF EXISTS " + table)) || failed(put_in_place(*w)) ||
          failed(run(lib.db, "DELETE FROM " + quote_name(data_set_table) + " WHERE data_set = ?",
                     {w->member})) ||
          failed(run(lib.db, "INSERT INTO " + quote_name(data_set_table) + " VALUES (?, ?, ?)",
                     {w->member, w->label, w->type})) ||
          failed(run(lib.db, "DELETE FROM " + quote_name(variable_table) + " WHERE data_set = ?",
                     {w->member}));
    for (size_t i = 0; !bad && i < w->columns.size(); ++i) {
      const Writer::Column& c = w->columns[i];
      bad = failed(run(lib.db,
                       "INSERT INTO " + quote_name(variable_table) +
                           " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                       {w->member, static_cast<int64_t>(i + 1), c.name, int64_t{c.type},
                        int64_t{c.length}, c.label, c.format, int64_t{c.width},
                        int64_t{c.decimals}}));
    }
    if (!bad) bad = failed(exec(lib.db, "COMMIT"));
    if (bad) exec(lib.db, "ROLLBACK");
  }
  const std::string member = w->member;
  if (bad) {
    abandon(*w);
    return fail(status::dataset_database,
                "The data set " + member + " is not written; its old copy stays: " + why + ".");
  }
  ++lib.tables;
  written_.insert(written_key(*w->library, member));
  if (w->named_here) named_written_.push_back(w->library->name + "." + member);
  open_.erase(w);
  return host::status::ok;
}

std::string DataSetStore::written_key(const Library& library, std::string_view member) {
  // SQLite compares table names without regard to case; a path names its file exactly.
  if (library.by_path) return "PATH:" + library.path;
  return upper(library.name + "." + std::string(member));
}

bool DataSetStore::written(std::string_view libref, std::string_view member) const {
  std::string name = upper(trimmed(libref.data(), libref.size()));
  if (name.empty()) name = "WORK";
  return written_.count(name + "." + upper(member)) > 0;
}

bool DataSetStore::written_path(const std::string& path) const {
  return written_.count("PATH:" + path) > 0;
}

host::Status DataSetStore::note(Writer* w) {
  current().log().literal("NOTE: The data set " + visible_text(w->library->name) + "." +
                          visible_text(w->member) + " has " + std::to_string(w->observations) +
                          " observations and " + std::to_string(w->columns.size()) +
                          " variables.");
  return host::status::ok;
}

// A data set given up: its staging table goes, the old copy stays.
void DataSetStore::abandon(Writer& w) {
  sqlite3_finalize(w.insert);
  w.insert = nullptr;
  Library& lib = *w.library;
  if (lib.in_batch) {
    lib.in_batch = false;
    if (exec(lib.db, "COMMIT") != SQLITE_OK) exec(lib.db, "ROLLBACK");
  }
  if (lib.db) exec(lib.db, "DROP TABLE IF EXISTS " + quote_name(w.staging));
  open_.erase(&w);
}

host::Status DataSetStore::automatic_counter(const char* libref, int32_t* number) {
  if (!number) return host::status::bad_request;
  host::DataSetDescriptor d{};
  std::memset(d.libref, ' ', sizeof d.libref);
  if (libref) std::memcpy(d.libref, libref, strnlen(libref, sizeof d.libref));
  std::string member;
  Library* library = library_for(d, &member);
  if (!library) return fail(status::dataset_no_library, "The library " +
                                                            std::string(trimmed(d.libref, 8)) +
                                                            " is not assigned.");
  if (host::Status s = open_library(*library); host::failed(s)) return s;
  *number = library->next_automatic - 1;
  return host::status::ok;
}

void DataSetStore::record(std::string service, std::string detail, host::Status result) {
  if (calls_.size() >= calls_kept) {
    ++calls_not_kept_;
    return;
  }
  calls_.push_back({std::move(service), std::move(detail), result});
}

// The log's last transactions are copied into the database, which is waited for (synchronous
// NORMAL waits for the disk at every checkpoint), and the log emptied; the database then goes
// back to its rollback journal, so that no log file stays beside it. While another connection
// to the same file is open the journal cannot change: the last one to close changes it.
std::string DataSetStore::close_library(Library& library) {
  if (!library.db) return {};
  std::string why;
  if (library.wal) {
    Statement s;
    int32_t rc = sqlite3_prepare_v2(library.db, "PRAGMA wal_checkpoint(TRUNCATE)", -1,
                                    &s.statement, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(s.statement);
    if (rc != SQLITE_ROW) {
      why = sqlite3_errmsg(library.db);
    } else if (sqlite3_column_int(s.statement, 0) != 0) {
      why = "its write-ahead log could not be copied into it";
    }
    sqlite3_finalize(s.statement);
    s.statement = nullptr;
    if (why.empty() && !library.was_wal) exec(library.db, "PRAGMA journal_mode = DELETE");
  }
  if (sqlite3_close(library.db) != SQLITE_OK) {
    if (why.empty()) why = sqlite3_errmsg(library.db);
    sqlite3_close_v2(library.db);
  }
  library.db = nullptr;
  library.opened = false;
  library.in_batch = false;
  return why;
}

// A library that could not be closed durably keeps none of its data sets of the run as written.
void DataSetStore::forget_written(const Library& library) {
  const std::string prefix = library.by_path ? "PATH:" + library.path : upper(library.name) + ".";
  for (auto it = written_.begin(); it != written_.end();) {
    it = it->compare(0, prefix.size(), prefix) == 0 ? written_.erase(it) : std::next(it);
  }
  const std::string named = library.name + ".";
  std::erase_if(named_written_, [&](const std::string& n) { return n.compare(0, named.size(), named) == 0; });
}

host::Status DataSetStore::finish() {
  while (!open_.empty()) abandon(*open_.begin()->second);
  host::Status status = host::status::ok;
  for (auto& [key, library] : libraries_) {
    const std::string why = close_library(*library);
    if (why.empty()) continue;
    forget_written(*library);
    note_lost(*library);
    const host::Status failed =
        fail(status::dataset_database, "The library " + library->name + " (" + library->path +
                                           ") cannot be closed: " + why +
                                           "; its data sets of this run may not be kept.");
    if (!host::failed(status)) status = failed;
  }
  return status;
}

void DataSetStore::end() {
  if (ended_) return;
  ended_ = true;
  finish();
}

}  // namespace kernel
