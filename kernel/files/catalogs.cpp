// The catalog and host-file services (xlopen, xlclose, xlmfind, xlminfo, xlmopen, xlmread,
// xlmpoin, xlmwrit, xlmclos, xlname, xho*). A member opened for reading is read whole at its
// open, so that its longest record is known and any record can be positioned to.
#include "kernel/files/catalogs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "kernel/core/kernel.h"
#include "kernel/core/log.h"
#include "kernel/core/services.h"
#include "kernel/files/files.h"

namespace kernel {

namespace fs = std::filesystem;

namespace {
// Messages of set 990 that catalogs log.
constexpr int32_t message_set = 990;
constexpr int32_t unusable_root = 20;    // (root, reason)
constexpr int32_t no_library = 21;       // (library, root)
constexpr int32_t no_catalog = 22;       // (library, catalog)
constexpr int32_t unwritable_member = 23;  // (path, reason)
constexpr int32_t damaged_member = 24;   // (path)

// First line of a member file, written by open_member and demanded by load_member. Changing it
// makes members already stored read as damaged.
constexpr char member_header[] = "KELCAT 1\n";
// Library and catalog that stand in when a host-file service opens a block with no catalog handle.
constexpr const char* host_library = "KELUSER";
constexpr const char* host_catalog = "PROFILE";

// Works on the ASCII letters alone ('A' 65 + 32 = 'a' 97), whatever the locale, so a name maps to
// the same file in every run.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return out;
}

// A name of a fixed field: up to a NUL, without trailing blanks. Empty when it could not
// name a directory or file of its own.
std::string field_name(const char* field, size_t size) {
  // strnlen stops at the end of the field, which need not hold a NUL. "ABC     " gives "ABC", and
  // an all-blank field gives an empty name, which the callers refuse.
  std::string_view s(field, strnlen(field, size));
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  if (s == "." || s == ".." || s.find('/') != std::string_view::npos) return {};
  return std::string(s);
}

// File name of a member within its catalog's directory: PROFILE of type CATALOG is stored as
// "profile.catalog". Lower-casing both parts makes the look-up blind to the case asked for.
std::string member_file(const std::string& name, const std::string& type) {
  return lower(name) + "." + lower(type);
}

// Must be called before anything that could change errno, such as closing the file that failed.
// With errno at 0 the general text is answered.
const char* reason() { return errno ? std::strerror(errno) : "input or output error"; }

// A record of a member read from its file: where its bytes stand in the file's text. A member
// is read whole at its opening (the metrics readers open one for every font of every device),
// so its records are kept as places in one buffer rather than a string each.
struct Record {
  int16_t type;
  // An offset from the start of the text rather than a pointer, so it stays right if the string's
  // buffer moves.
  size_t start;
  size_t length;
};

// A signed decimal number after optional blanks, as scanf's %d and %lld read one: false when
// there is none or it does not fit.
template <class Number>
bool scan_number(std::string_view& text, Number& value) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  // std::from_chars accepts a minus sign but neither a plus nor leading blanks, so both are taken
  // off first. The next check refuses "+-5", which would otherwise read as -5.
  const bool plus = !text.empty() && text.front() == '+';
  if (plus) text.remove_prefix(1);
  if (plus && !text.empty() && text.front() == '-') return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A number too large for Number is an error here too, not a wrapped value.
  if (error != std::errc()) return false;
  // What follows the number stays in text, so that scan_head can read its second number from
  // there.
  text.remove_prefix(static_cast<size_t>(end - text.data()));
  return true;
}

// A record's head line, "TYPE LENGTH": false when it is anything else.
bool scan_head(std::string_view head, int& type, long long& length) {
  // The final test refuses anything left over: "1 5" gives type 1 and length 5, while "1 5x" and
  // "1" alone are refused.
  return scan_number(head, type) && scan_number(head, length) && head.empty();
}

// Reads a member file into text, its records places in it; false when it cannot be read or is
// not in the member form.
bool load_member(const std::string& path, std::string& text, std::vector<Record>& records) {
  // text and records must come in empty: the header is looked for at the very start of text, and
  // records are added to what is there. On false both may be partly filled, and the caller has to
  // drop them.
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (!in) return false;
  char buffer[16 * 1024];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) text.append(buffer, n);
  // The stream's error flag has to be read before fclose ends the stream. Without it a read cut
  // short by an error would pass for a shorter file.
  const bool read = !std::ferror(in);
  std::fclose(in);
  if (!read) return false;
  // From here on rest is a view into text, so text must not be changed while the loop runs.
  std::string_view rest = text;
  if (rest.substr(0, sizeof member_header - 1) != member_header) return false;
  rest.remove_prefix(sizeof member_header - 1);
  // Each round takes a head line and then as many bytes as it states. The length decides where a
  // record ends, so its bytes may hold line feeds of their own.
  while (!rest.empty()) {
    size_t end = rest.find('\n');
    if (end == std::string_view::npos) return false;
    const std::string_view head = rest.substr(0, end);
    rest.remove_prefix(end + 1);
    int type = 0;
    long long length = 0;
    if (!scan_head(head, type, length)) return false;
    // The tests go from cheap to dependent: rest[length] may be looked at once the size test has
    // shown that it exists. For "1 3\nabc\n", rest is "abc\n" after the head, so 3 + 1 fits its 4
    // bytes and rest[3] is the closing line feed. The sum is unsigned so that the largest length
    // cannot overflow.
    if (type < INT16_MIN || type > INT16_MAX || length < 0 ||
        static_cast<unsigned long long>(length) + 1 > rest.size() || rest[length] != '\n')
      return false;
    records.push_back(Record{static_cast<int16_t>(type), static_cast<size_t>(rest.data() - text.data()),
                             static_cast<size_t>(length)});
    rest.remove_prefix(length + 1);
  }
  return true;
}
}  // namespace

// An open catalog, its address being the handle given out. Names are kept in upper case; directory
// is fixed at the open, so a later set_root does not move it.
struct Catalogs::Catalog {
  std::string library, name, directory;
  const BuiltInCatalog* built_in = nullptr;
};

// An open member, its address being the handle. A reader has its records either in text and
// records or in built_in and index; a writer has out, pending and part_path. The names and path
// are copies, so closing the catalog leaves its open members usable.
struct Catalogs::Member {
  std::string library, catalog, name, type, path;
  int32_t mode = 0;
  std::string text;             // reading: the whole member's file
  std::vector<Record> records;  // reading: its records, in text
  // Reading: the number, from 0, of the record the next read delivers. It equals the record count
  // once all are read.
  size_t next = 0;
  size_t longest = 0;
  const BuiltInMember* built_in = nullptr;  // reading a member held in the kernel
  const BuiltInIndex* index = nullptr;      // where its records start
  std::FILE* out = nullptr;     // writing: the new copy
  std::string pending;          // writing: records not yet handed to out
  std::string part_path;
  OutputFiles::Identity identity{};  // writing: the new copy's file
  // Set when gathered records could not be written. Later writes are then refused, and
  // close_member drops the new copy without logging the failure a second time.
  bool failed = false;
};

namespace {
Catalogs& catalogs() { return current().catalogs(); }

host::Status k_xlopen(host::CatalogOpenBlock* block, void** catalog) {
  if (!block || !catalog) return host::status::bad_catalog_request;
  *catalog = nullptr;
  std::string library = field_name(block->library, sizeof block->library);
  // A length outside the field is brought into it: a negative one becomes 0, which leaves an empty
  // name for open_catalog to refuse.
  size_t length = std::clamp<int>(block->name_length, 0, sizeof block->name);
  std::string name = field_name(block->name, length);
  return catalogs().open_catalog(library, name, block->mode, catalog);
}

host::Status k_xlclose(void* catalog, int32_t) { return catalogs().close_catalog(catalog); }
host::Status k_xlmopen(host::EntryBlock* block, void** member) {
  return catalogs().open_member(block, member, false);
}
host::Status k_xlmread(void* member, host::RecordBlock* record) { return catalogs().read(member, record); }
host::Status k_xlmwrit(void* member, host::RecordBlock* record) { return catalogs().write(member, record); }
host::Status k_xlmpoin(void* member, int32_t record, int32_t whence) {
  return catalogs().position(member, record, whence);
}
host::Status k_xlmclos(void* member, int32_t) { return catalogs().close_member(member); }
host::Status k_xlmfind(host::MemberRequest* request) { return catalogs().find_member(request, nullptr); }
host::Status k_xlminfo(host::MemberRequest* request, int32_t, int32_t, host::MemberRequest* answer) {
  double date = 0;
  // The look-up is that of xlmfind, with the file's date asked for as well. The date is the one
  // field filled in the answer, and a failed look-up leaves the answer as it was.
  host::Status status = catalogs().find_member(request, &date);
  if (status == 0 && answer) answer->date = date;
  return status;
}
host::Status k_xlname(void* member, char* buffer, int32_t* length) {
  return catalogs().member_name(member, buffer, length);
}
// The last argument is what sets this apart from xlmopen: a block with no catalog is accepted and
// goes to the host's own catalog.
host::Status k_xhoopen(int32_t, host::EntryBlock* block, void** member) {
  return catalogs().open_member(block, member, true);
}
host::Status k_xhoread(void* member, host::RecordBlock* record) { return catalogs().read(member, record); }
host::Status k_xhowrit(void* member, host::RecordBlock* record) { return catalogs().write(member, record); }
host::Status k_xhoclos(void* member) { return catalogs().close_member(member); }
}  // namespace

Catalogs::Catalogs() = default;
Catalogs::~Catalogs() { end(); }

// Open members are closed through close_member, so a new copy still being written is finished and
// put in place. That uses the current kernel's log and output files, so this must run while they
// still exist. The flag makes the destructor's call harmless after an earlier one.
void Catalogs::end() {
  if (ended_) return;
  ended_ = true;
  while (!members_.empty()) close_member(members_.begin()->first);
  catalogs_.clear();
  // Set when root() made the directory itself. A root given by set_root is left on the disk.
  if (temporary_root_.empty()) return;
  std::error_code ec;
  fs::remove_all(temporary_root_, ec);
}

void Catalogs::set_root(std::string path) { root_ = std::move(path); }

// The root is settled on first need. An empty answer means that no temporary directory could be
// made; callers test for it, and the next call tries again.
const std::string& Catalogs::root() {
  if (!root_.empty()) return root_;
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/kelcatXXXXXX";
  // mkdtemp replaces the six X's within pattern's own buffer, so afterwards pattern holds the name
  // of the directory made.
  if (mkdtemp(pattern.data())) {
    root_ = temporary_root_ = pattern;
  } else {
    current().log().message(message_set, unusable_root, pattern.c_str(), reason());
  }
  return root_;
}

// Opens a member for writing if there is none yet. When it exists, on the disk or built in, the
// answer is 0 with *member null, so a caller must test the handle as well as the status.
host::Status Catalogs::open_absent_member(void* catalog, std::string_view name, const char* type, void** member) {
  *member = nullptr;
  host::MemberRequest request{};
  request.catalog = catalog;
  request.name_length = static_cast<int16_t>(std::min(name.size(), sizeof request.name));
  // The field is filled with blanks before the name goes in, the padding that field_name takes off
  // again. A name longer than the field is cut to it.
  std::memset(request.name, ' ', sizeof request.name);
  std::memcpy(request.name, name.data(), static_cast<size_t>(request.name_length));
  // Copies the whole field without stopping at a NUL, so type must point to at least that many
  // bytes.
  std::memcpy(request.type, type, sizeof request.type);
  // Any failure goes on to open_member, not just a missing member. A bad catalog handle is refused
  // there with its own status.
  if (find_member(&request, nullptr) == 0) return 0;
  host::EntryBlock block{};
  block.catalog = catalog;
  block.name_length = request.name_length;
  std::memcpy(block.name, request.name, sizeof block.name);
  std::memcpy(block.type, type, sizeof block.type);
  block.mode = host::member_mode::write;
  return open_member(&block, member, false);
}

// Nothing is filled here: the filler waits until open_catalog is asked for this catalog. Names are
// stored in upper case because that is how they are compared.
void Catalogs::fill_on_first_open(std::string library, std::string catalog, Filler fill) {
  shipped_.push_back({upper(library), upper(catalog), std::move(fill), {}});
}

void Catalogs::add_built_in(std::string library, std::string catalog, std::vector<BuiltInMember> members) {
  built_in_.push_back({upper(library), upper(catalog), std::move(members)});
}

// With two entries of the same names the one added first is found.
const Catalogs::BuiltInCatalog* Catalogs::built_in_catalog(std::string_view library, std::string_view catalog) const {
  for (const BuiltInCatalog& c : built_in_)
    if (c.library == upper(library) && c.catalog == upper(catalog)) return &c;
  return nullptr;
}

// Null when the handle is not an open catalog, or when the catalog had no built-in part at its
// opening. Names and types match in any case.
const Catalogs::BuiltInMember* Catalogs::built_in_member(void* catalog, const std::string& name,
                                                         const std::string& type) const {
  auto it = catalogs_.find(catalog);
  if (it == catalogs_.end() || !it->second->built_in) return nullptr;
  for (const BuiltInMember& m : it->second->built_in->members)
    if (upper(m.name) == upper(name) && upper(m.type) == upper(type)) return &m;
  return nullptr;
}

// Built at the first opening of the member and kept under its address. After the starts comes one
// closing entry, so the record count is starts.size() - 1. That entry also marks the index of a
// member without bytes as built.
const Catalogs::BuiltInIndex& Catalogs::built_in_index(const BuiltInMember& m) {
  BuiltInIndex& index = built_in_index_[&m];
  if (!index.starts.empty()) return index;
  const std::string_view bytes = m.bytes;
  size_t at = 0;
  if (m.record_size) {
    // Pieces of equal size, the last perhaps shorter: 200 bytes in pieces of 80 give the starts 0,
    // 80 and 160 and the closing entry 201. The last piece is 40 bytes long, as substr stops at
    // the end of the bytes.
    for (; at < bytes.size(); at += m.record_size) index.starts.push_back(static_cast<uint32_t>(at));
    index.starts.push_back(static_cast<uint32_t>(bytes.size() + 1));
    index.longest = std::min(m.record_size, bytes.size());
    return index;
  }
  while (at < bytes.size()) {
    index.starts.push_back(static_cast<uint32_t>(at));
    size_t end = bytes.find('\n', at);
    // The last line may lack its line feed, and is ended as if one followed the bytes. "ab\ncde"
    // gives the starts 0 and 3 and the closing entry 7, while "ab\n" gives 0 and the closing entry
    // 3, with no empty line after it.
    if (end == std::string_view::npos) end = bytes.size();
    index.longest = std::max(index.longest, end - at);
    at = end + 1;
  }
  index.starts.push_back(static_cast<uint32_t>(at));
  return index;
}

namespace {

// Record i of a built-in member: a piece, or a line without its line feed (a line ends one
// before the next one starts, or at the end of the bytes).
std::string_view built_in_record(const Catalogs::BuiltInMember& m, const Catalogs::BuiltInIndex& index, size_t i) {
  const size_t start = index.starts[i];
  if (m.record_size) return m.bytes.substr(start, m.record_size);
  // For "ab\ncde" record 0 runs from 0 to 3 - 1 = 2, and record 1 from 3 to 7 - 1 = 6, the end of
  // the bytes.
  const size_t end = std::min<size_t>(index.starts[i + 1] - 1, m.bytes.size());
  return m.bytes.substr(start, end - start);
}

}  // namespace

host::Status Catalogs::open_catalog(std::string_view library, std::string_view catalog, int32_t mode,
                                    void** handle) {
  *handle = nullptr;
  // field_name answers an empty string for a name it refuses, so such names end here, before a
  // path is built from them.
  if (library.empty() || catalog.empty()) return host::status::bad_catalog_request;
  const std::string& base = root();
  if (base.empty()) return host::status::no_library;
  for (ShippedCatalog& shipped : shipped_) {
    // The root filled is remembered rather than a plain flag, so that a catalog is filled again
    // after set_root names another root.
    if (shipped.filled_root == base || shipped.library != upper(library) || shipped.catalog != upper(catalog)) continue;
    shipped.filled_root = base;  // before filling, which opens the catalog too
    shipped.fill(*this);         // a failure is logged where it arises
  }
  bool create = mode & host::catalog_mode::create;
  std::string library_dir = base + "/" + lower(library);
  std::string directory = library_dir + "/" + lower(catalog);
  std::error_code ec;
  if (create) {
    fs::create_directories(directory, ec);
    if (ec) {
      current().log().message(message_set, unusable_root, directory.c_str(), ec.message().c_str());
      return host::status::catalog_io;
    }
  }
  // A built-in catalog opens without a directory of its own on the disk. With create the directory
  // was made above, and the ordinary path below attaches the built-in members as well.
  if (const BuiltInCatalog* built_in = built_in_catalog(library, catalog); built_in && !create) {
    auto c = std::make_unique<Catalog>(Catalog{upper(library), upper(catalog), directory, built_in});
    *handle = c.get();
    // std::move by itself moves nothing, so c.get() still yields the pointer whichever argument is
    // evaluated first. The map owns the catalog from here on.
    catalogs_.emplace(c.get(), std::move(c));
    return 0;
  }
  // Root, library and catalog are tested from the outside in, so that the message names the first
  // one missing.
  if (!fs::is_directory(base, ec)) {
    current().log().message(message_set, unusable_root, base.c_str(), "No such directory");
    return host::status::no_library;
  }
  std::string lib(library), cat(catalog);
  if (!fs::is_directory(library_dir, ec)) {
    current().log().message(message_set, no_library, upper(lib).c_str(), base.c_str());
    return host::status::no_library;
  }
  if (!fs::is_directory(directory, ec)) {
    current().log().message(message_set, no_catalog, upper(lib).c_str(), upper(cat).c_str());
    return host::status::no_entry;
  }
  auto c = std::make_unique<Catalog>(Catalog{upper(lib), upper(cat), directory, built_in_catalog(library, catalog)});
  *handle = c.get();
  catalogs_.emplace(c.get(), std::move(c));
  return 0;
}

host::Status Catalogs::close_catalog(void* handle) {
  return catalogs_.erase(handle) ? 0 : host::status::bad_catalog_handle;
}

host::Status Catalogs::member_directory(const host::EntryBlock& block, bool host_file, bool create,
                                        std::string& directory, std::string& library,
                                        std::string& catalog) {
  // A handle in the block decides even for the host-file services. Their own catalog serves a
  // block that has none.
  if (block.catalog) {
    auto it = catalogs_.find(block.catalog);
    if (it == catalogs_.end()) return host::status::bad_catalog_handle;
    directory = it->second->directory;
    library = it->second->library;
    catalog = it->second->name;
    return 0;
  }
  if (!host_file) return host::status::bad_catalog_handle;
  // The host's own catalog: absent until something is written into it.
  const std::string& base = root();
  if (base.empty()) return host::status::no_library;
  library = host_library;
  catalog = host_catalog;
  directory = base + "/" + lower(library) + "/" + lower(catalog);
  std::error_code ec;
  // Reading makes no directory and leaves ec clear, so a host catalog that does not exist yet
  // shows up in open_member as a missing member.
  if (create) fs::create_directories(directory, ec);
  if (ec) {
    current().log().message(message_set, unusable_root, directory.c_str(), ec.message().c_str());
    return host::status::catalog_io;
  }
  return 0;
}

host::Status Catalogs::open_member(host::EntryBlock* block, void** handle, bool host_file) {
  if (!block || !handle) return host::status::bad_catalog_request;
  *handle = nullptr;
  if (block->mode != host::member_mode::read && block->mode != host::member_mode::write)
    return host::status::bad_catalog_request;
  auto m = std::make_unique<Member>();
  m->mode = block->mode;
  bool writing = m->mode == host::member_mode::write;
  size_t length = std::clamp<int>(block->name_length, 0, sizeof block->name);
  // The upper-case names are for messages and member_name. The file name is lower-cased again by
  // member_file, so "Abc" and "ABC" open the same member.
  m->name = upper(field_name(block->name, length));
  m->type = upper(field_name(block->type, sizeof block->type));
  if (m->name.empty() || m->type.empty()) return host::status::bad_catalog_request;
  std::string directory;
  host::Status status = member_directory(*block, host_file, writing, directory, m->library, m->catalog);
  if (status != 0) return status;
  m->path = directory + "/" + member_file(m->name, m->type);

  if (writing) {
    if (block->catalog && built_in_member(block->catalog, m->name, m->type) != nullptr) {
      // The root may not hold the catalog's directory yet: a site's own member makes it.
      std::error_code ec;
      fs::create_directories(directory, ec);
    }
    // The new copy is built beside the old one, in the same directory, so that close_member can
    // put it in place by a rename. Until then readers still find the old copy.
    m->part_path = m->path + ".part";
    // The new copy is an output of the run like any other: its checks refuse a part file
    // that is a device, a FIFO, another name of a file or an input.
    OutputFiles& outputs = current().files().outputs();
    std::string why;
    const int fd = outputs.open(m->part_path, OutputFiles::Access::replace, why);
    if (fd >= 0) {
      struct stat st;
      // Taken from the open descriptor, and still right after close_member renames the file, since
      // a rename keeps the device and inode.
      if (fstat(fd, &st) == 0) m->identity = {st.st_dev, st.st_ino};
      if (!(m->out = fdopen(fd, "wb"))) {
        // The reason is saved before the descriptor is closed, because close may change errno.
        why = reason();
        ::close(fd);
      }
    }
    if (!m->out || std::fputs(member_header, m->out) == EOF) {
      current().log().message(message_set, unwritable_member, m->path.c_str(),
                              why.empty() ? reason() : why.c_str());
      if (m->out) std::fclose(m->out);
      // Only a part file this open made its own is removed: a refused one is left alone.
      if (fd >= 0) std::remove(m->part_path.c_str());
      return host::status::catalog_io;
    }
  } else {
    struct stat st;
    // A file on the disk comes before a built-in member of the same name, so a site's own copy
    // replaces the one held in the kernel.
    if (stat(m->path.c_str(), &st) != 0) {
      const BuiltInMember* built_in = block->catalog ? built_in_member(block->catalog, m->name, m->type) : nullptr;
      if (!built_in) return host::status::no_entry;
      m->built_in = built_in;
      m->index = &built_in_index(*built_in);
      m->longest = m->index->longest;
      // The caller's field has 16 bits: a longest record of 40000 bytes is reported as 32767,
      // while longest keeps the true size.
      block->record_length = static_cast<int16_t>(std::min<size_t>(m->longest, INT16_MAX));
      *handle = m.get();
      members_.emplace(m.get(), std::move(m));
      return 0;
    }
    if (!load_member(m->path, m->text, m->records)) {
      current().log().message(message_set, damaged_member, m->path.c_str());
      return host::status::damaged_member;
    }
    // A member read is an input of the run: no output may be written into it.
    current().files().outputs().add_input(OutputFiles::Identity{st.st_dev, st.st_ino},
                                          "the catalog member " + m->path, m->path);
    // Known before the first read, for the caller to size its buffer by and for read to use when
    // it is given no capacity.
    for (const auto& r : m->records) m->longest = std::max(m->longest, r.length);
    block->record_length = static_cast<int16_t>(std::min<size_t>(m->longest, INT16_MAX));
  }
  *handle = m.get();
  members_.emplace(m.get(), std::move(m));
  return 0;
}

host::Status Catalogs::read(void* member, host::RecordBlock* record) {
  // A member is mostly read record after record: the last one read is known without the
  // look-up.
  if (member != last_read_) {
    if (members_.find(member) == members_.end()) return host::status::bad_catalog_handle;
    last_read_ = member;
  }
  Member& m = *static_cast<Member*>(member);
  if (m.mode != host::member_mode::read || !record) return host::status::bad_catalog_request;
  // For a built-in member the closing entry of starts is not a record, hence the minus one. At the
  // end next stays put, so further reads give the same answer.
  if (m.next >= (m.built_in ? m.index->starts.size() - 1 : m.records.size())) {
    record->length = 0;
    return host::status::end_of_records;
  }
  // length is the buffer's capacity on the way in and the bytes delivered on the way out, so a
  // caller using the block again must set it anew. Zero or less asks for the whole record, and the
  // buffer must then have room for the longest one.
  size_t capacity = record->length > 0 ? static_cast<size_t>(record->length) : m.longest;
  if (capacity > 0 && !record->record) return host::status::bad_catalog_request;
  const std::string_view bytes =
      m.built_in ? built_in_record(*m.built_in, *m.index, m.next)
                 : std::string_view(m.text).substr(m.records[m.next].start, m.records[m.next].length);
  size_t n = std::min(capacity, bytes.size());
  if (n) std::memcpy(record->record, bytes.data(), n);
  record->length = static_cast<int32_t>(n);
  // Built-in members keep no record types, so their records are given type 1.
  record->type = m.built_in ? 1 : m.records[m.next].type;
  // A cut record counts as read: with room for 4 of its 10 bytes, the first 4 are delivered with
  // record_cut and the next read begins at the following record.
  ++m.next;
  return n < bytes.size() ? host::status::record_cut : 0;
}

namespace {

// Written records are gathered and handed to the file in pieces of about this size.
constexpr size_t pending_limit = 64 * 1024;

// Hands the gathered records to the file; false when it cannot take them.
bool hand_over(std::string& pending, std::FILE* out) {
  // The buffer is emptied even after a failed write, so the lost records cannot be handed over
  // again. The caller must note the failure.
  const bool ok = pending.empty() || std::fwrite(pending.data(), 1, pending.size(), out) == pending.size();
  pending.clear();
  return ok;
}

}  // namespace

host::Status Catalogs::write(void* member, const host::RecordBlock* record) {
  auto it = members_.find(member);
  if (it == members_.end()) return host::status::bad_catalog_handle;
  Member& m = *it->second;
  if (m.mode != host::member_mode::write || !record || record->length < 0 ||
      (!record->record && record->length > 0))
    return host::status::bad_catalog_request;
  if (m.failed) return host::status::catalog_io;
  const size_t n = record->length;
  char head[32];
  char* end = std::to_chars(head, head + sizeof head, record->type).ptr;
  *end++ = ' ';
  end = std::to_chars(end, head + sizeof head - 1, n).ptr;
  *end++ = '\n';
  // This is the form load_member reads: type 1 with the bytes "abc" becomes "1 3\nabc\n". The
  // closing line feed is not counted in the length.
  m.pending.append(head, end).append(static_cast<const char*>(record->record), n).push_back('\n');
  // Most writes just add to the buffer, so a full disk may show up some records later, or at the
  // close.
  if (m.pending.size() >= pending_limit && !hand_over(m.pending, m.out)) {
    current().log().message(message_set, unwritable_member, m.path.c_str(), reason());
    m.failed = true;
    return host::status::catalog_io;
  }
  return 0;
}

host::Status Catalogs::position(void* member, int32_t record, int32_t whence) {
  auto it = members_.find(member);
  if (it == members_.end()) return host::status::bad_catalog_handle;
  Member& m = *it->second;
  if (m.mode != host::member_mode::read || (whence != 0 && whence != 1))
    return host::status::bad_catalog_request;
  // With whence 1, record counts from the start of the member; with 0, from the next record to be
  // read. After two reads next is 2, so record -1 with whence 0 gives 1, the second record again.
  // The 64-bit sum cannot overflow.
  int64_t target = (whence == 1 ? 0 : static_cast<int64_t>(m.next)) + record;
  // The position just past the last record is allowed; a read there answers end_of_records.
  if (target < 0 || target > static_cast<int64_t>(m.built_in ? m.index->starts.size() - 1 : m.records.size()))
    return host::status::bad_catalog_request;
  m.next = static_cast<size_t>(target);
  return 0;
}

host::Status Catalogs::close_member(void* member) {
  auto it = members_.find(member);
  if (it == members_.end()) return host::status::bad_catalog_handle;
  Member& m = *it->second;
  host::Status status = 0;
  if (m.out) {
    const bool handed = !m.failed && hand_over(m.pending, m.out);
    // fclose stands first so that the file is closed even when the records could not be handed
    // over. Its result counts too, since it writes out what stdio still holds.
    bool ok = std::fclose(m.out) == 0 && handed;
    // The rename replaces the old copy in one step, and happens after everything was written. On a
    // failure before it, the old member is left as it was.
    if (ok && std::rename(m.part_path.c_str(), m.path.c_str()) != 0) ok = false;
    if (ok) current().files().outputs().wrote(m.path, m.identity);
    if (!ok) {
      if (!m.failed) current().log().message(message_set, unwritable_member, m.path.c_str(), reason());
      std::remove(m.part_path.c_str());
      status = host::status::catalog_io;
    }
  }
  // read skips the look-up for the handle in last_read_, so a pointer left there would lead it
  // into memory freed by the erase below.
  if (member == last_read_) last_read_ = nullptr;
  members_.erase(it);
  return status;
}

// Gives up a member without putting it in place: the gathered records are dropped, the part file
// is removed, and an old copy stays as it was. For a member being read it just ends the handle.
void Catalogs::abandon_member(void* member) {
  auto it = members_.find(member);
  if (it == members_.end()) return;
  Member& m = *it->second;
  if (m.out) {
    std::fclose(m.out);
    std::remove(m.part_path.c_str());
  }
  if (member == last_read_) last_read_ = nullptr;
  members_.erase(it);
}

host::Status Catalogs::find_member(const host::MemberRequest* request, double* date) {
  if (!request) return host::status::bad_catalog_request;
  auto it = catalogs_.find(request->catalog);
  if (it == catalogs_.end()) return host::status::bad_catalog_handle;
  size_t length = std::clamp<int>(request->name_length, 0, sizeof request->name);
  std::string name = field_name(request->name, length);
  std::string type = field_name(request->type, sizeof request->type);
  if (name.empty() || type.empty()) return host::status::bad_catalog_request;
  struct stat st;
  // The path is built as in open_member, and the file is again looked for before the built-in
  // member, so both calls agree on whether a member exists.
  std::string path = it->second->directory + "/" + member_file(name, type);
  if (stat(path.c_str(), &st) != 0) {
    if (!built_in_member(request->catalog, name, type)) return host::status::no_entry;
    if (date) *date = 0;  // held in the kernel: no file, no date
    return 0;
  }
  // The time of last modification in seconds since 1970, the nanoseconds as its fraction.
  if (date) *date = static_cast<double>(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec / 1e9;
  return 0;
}

host::Status Catalogs::member_name(void* member, char* buffer, int32_t* length) {
  auto it = members_.find(member);
  if (it == members_.end()) return host::status::bad_catalog_handle;
  if (!length) return host::status::bad_catalog_request;
  const Member& m = *it->second;
  std::string name = m.library + "." + m.catalog + "." + m.name + "." + m.type;
  int32_t room = *length;
  *length = static_cast<int32_t>(name.size());
  if (name.size() > static_cast<size_t>(std::max(room, 0))) return host::status::name_too_long;
  if (!buffer) return host::status::bad_catalog_request;
  std::memcpy(buffer, name.data(), name.size());
  return 0;
}

void Catalogs::install(ServiceTable& table) {
  KERNEL_INSTALL(table, xlopen, &k_xlopen);
  KERNEL_INSTALL(table, xlclose, &k_xlclose);
  // The yl names lead to the same functions as the xl ones, so a handle opened under one name can
  // be used and closed under the other.
  KERNEL_INSTALL(table, ylopen, &k_xlopen);
  KERNEL_INSTALL(table, ylclose, &k_xlclose);
  KERNEL_INSTALL(table, ylmopen, &k_xlmopen);
  KERNEL_INSTALL(table, ylmread, &k_xlmread);
  KERNEL_INSTALL(table, ylmclos, &k_xlmclos);
  KERNEL_INSTALL(table, xlmfind, &k_xlmfind);
  KERNEL_INSTALL(table, xlminfo, &k_xlminfo);
  KERNEL_INSTALL(table, xlmopen, &k_xlmopen);
  KERNEL_INSTALL(table, xlmread, &k_xlmread);
  KERNEL_INSTALL(table, xlmpoin, &k_xlmpoin);
  KERNEL_INSTALL(table, xlmwrit, &k_xlmwrit);
  KERNEL_INSTALL(table, xlmclos, &k_xlmclos);
  KERNEL_INSTALL(table, xlname, &k_xlname);
  KERNEL_INSTALL(table, xhoopen, &k_xhoopen);
  KERNEL_INSTALL(table, xhoread, &k_xhoread);
  KERNEL_INSTALL(table, xhowrit, &k_xhowrit);
  KERNEL_INSTALL(table, xhoclos, &k_xhoclos);
}

}  // namespace kernel
