// The data-set store through its services: tables, columns and values as SQLite holds them,
// the side tables, the replacement at close, names the store makes, and the failures that
// must leave the old copy whole.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <string>

#include "kernel/core/macros.h"
#include "kernel/files/files.h"
#include "kernel/job/job_run.h"
#include "tests/kernel/datasets/dataset_fixture.h"

namespace {

using dataset_test::DataSets;
using dataset_test::descriptor;
using dataset_test::query;
using dataset_test::Rows;
using dataset_test::variable;
constexpr int32_t num = host::variable_type::numeric;
constexpr int32_t chr = host::variable_type::character;

// One observation's values, read by the store at the addresses the variables were defined with.
struct Row {
  double x = 0;
  char name[8] = {};
  void set(double value, std::string_view text) {
    x = value;
    std::memset(name, ' ', sizeof name);
    std::memcpy(name, text.data(), std::min(text.size(), sizeof name));
  }
};

// Opens lib.member, defines x (numeric) and name (character 8) read from row, and answers the
// handle.
void* open_two(const char* libref, std::string_view member, Row& row, const char* options = nullptr) {
  host::DataSetDescriptor d = descriptor(libref, member, "Two variables");
  void* handle = nullptr;
  EXPECT_EQ(xoxopn(&handle, &d, options), 0);
  void* list = nullptr;
  EXPECT_EQ(xvxpcnt(handle, 2, 0, &list), 0);
  host::VariableDescriptor x = variable("x", num, 8, "The x", "BEST", 12, 2);
  host::VariableDescriptor name = variable("name", chr, 8, "Name");
  EXPECT_EQ(xvxputd(handle, &list, &x, 0, &row.x, 8, 0), 0);
  EXPECT_EQ(xvxputd(handle, &list, &name, 0, row.name, 8, 0), 0);
  return handle;
}

void add(void* handle, Row& row, double x, std::string_view name) {
  row.set(x, name);
  void* copy = nullptr;
  EXPECT_EQ(xvxput(handle, nullptr, nullptr), 0);
  EXPECT_EQ(xoxadd(handle, &copy), 0);
  EXPECT_EQ(copy, handle);
}

// The default file system of SQLite with its waits for the disk counted and, when asked, the
// write-ahead log's writes failed (a commit), or the database's waits once the log has been
// written (the log copied into it: the database is waited for before only while the library
// is first set up). Every file it opens answers through it.
class DiskWaits {
 public:
  DiskWaits() {
    if (!real_) real_ = sqlite3_vfs_find(nullptr);
    vfs_ = *real_;
    vfs_.zName = "kel-test-disk-waits";
    vfs_.szOsFile = static_cast<int>(sizeof(File)) + real_->szOsFile;
    vfs_.pNext = nullptr;
    vfs_.xOpen = &open;
    current_ = this;
    sqlite3_vfs_register(&vfs_, 1);
  }
  ~DiskWaits() {
    sqlite3_vfs_unregister(&vfs_);
    sqlite3_vfs_register(real_, 1);
    current_ = nullptr;
  }
  int waits = 0;
  bool fail_log_writes = false;
  bool fail_copy = false;
  bool log_written = false;

 private:
  struct File {
    sqlite3_file base;
    bool log;
    sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
  };
  static File* of(sqlite3_file* f) { return reinterpret_cast<File*>(f); }
  static sqlite3_file* real(sqlite3_file* f) { return of(f)->real(); }

  static int open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* out) {
    sqlite3_file* inner = real(file);
    const int rc = current_->real_->xOpen(current_->real_, name, inner, flags, out);
    file->pMethods = inner->pMethods ? &methods : nullptr;
    of(file)->log = (flags & SQLITE_OPEN_WAL) != 0;
    return rc;
  }
  static int sync(sqlite3_file* f, int flags) {
    // A connection may outlive the counter (the fixture's kernel closes it later).
    if (current_) ++current_->waits;
    if (current_ && current_->fail_copy && current_->log_written && !of(f)->log)
      return SQLITE_IOERR_FSYNC;
    return real(f)->pMethods->xSync(real(f), flags);
  }
  static int write(sqlite3_file* f, const void* bytes, int n, sqlite3_int64 at) {
    if (current_ && of(f)->log) {
      if (current_->fail_log_writes) return SQLITE_IOERR_WRITE;
      current_->log_written = true;
    }
    return real(f)->pMethods->xWrite(real(f), bytes, n, at);
  }
  static constexpr sqlite3_io_methods methods = {
      3,
      [](sqlite3_file* f) { return real(f)->pMethods->xClose(real(f)); },
      [](sqlite3_file* f, void* b, int n, sqlite3_int64 o) { return real(f)->pMethods->xRead(real(f), b, n, o); },
      &write,
      [](sqlite3_file* f, sqlite3_int64 n) { return real(f)->pMethods->xTruncate(real(f), n); },
      &sync,
      [](sqlite3_file* f, sqlite3_int64* n) { return real(f)->pMethods->xFileSize(real(f), n); },
      [](sqlite3_file* f, int l) { return real(f)->pMethods->xLock(real(f), l); },
      [](sqlite3_file* f, int l) { return real(f)->pMethods->xUnlock(real(f), l); },
      [](sqlite3_file* f, int* r) { return real(f)->pMethods->xCheckReservedLock(real(f), r); },
      [](sqlite3_file* f, int op, void* a) { return real(f)->pMethods->xFileControl(real(f), op, a); },
      [](sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); },
      [](sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); },
      [](sqlite3_file* f, int i, int n, int e, void volatile** p) { return real(f)->pMethods->xShmMap(real(f), i, n, e, p); },
      [](sqlite3_file* f, int o, int n, int fl) { return real(f)->pMethods->xShmLock(real(f), o, n, fl); },
      [](sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); },
      [](sqlite3_file* f, int d) { return real(f)->pMethods->xShmUnmap(real(f), d); },
      [](sqlite3_file* f, sqlite3_int64 o, int n, void** p) { return real(f)->pMethods->xFetch(real(f), o, n, p); },
      [](sqlite3_file* f, sqlite3_int64 o, void* p) { return real(f)->pMethods->xUnfetch(real(f), o, p); },
  };
  // Static: a connection the fixture's kernel closes later still answers through them.
  static inline DiskWaits* current_ = nullptr;
  static inline sqlite3_vfs* real_ = nullptr;
  static inline sqlite3_vfs vfs_{};
};

TEST_F(DataSets, VariablesAreColumnsInOrderWithTheirTypesAndValues) {
  Row row;
  void* h = open_two("MYLIB", "Out", row);
  add(h, row, 1.5, "Ann");
  add(h, row, dataset_test::missing(), "   ");
  add(h, row, -2, "Bob  ");
  ASSERT_EQ(xoxclos(h, host::dataset_flags::close_mode, 0), 0);

  EXPECT_EQ(query(library, "SELECT name, type FROM pragma_table_info('OUT') ORDER BY cid"),
            (Rows{{"text:x", "text:REAL"}, {"text:name", "text:TEXT"}}));
  EXPECT_EQ(query(library, "SELECT x, name FROM out ORDER BY rowid"),
            (Rows{{"real:1.5", "text:Ann"}, {"null", "text:"}, {"real:-2.0", "text:Bob"}}));
  EXPECT_EQ(query(library, std::string("SELECT data_set, label, type FROM \"") +
                               std::string(kernel::data_set_table) + "\""),
            (Rows{{"text:Out", "text:Two variables", "text:"}}));
  EXPECT_EQ(query(library, std::string("SELECT position, name, type, length, label, format, width, "
                                       "decimals FROM \"") +
                               std::string(kernel::variable_table) + "\" ORDER BY position"),
            (Rows{{"integer:1", "text:x", "integer:1", "integer:8", "text:The x", "text:BEST",
                   "integer:12", "integer:2"},
                  {"integer:2", "text:name", "integer:2", "integer:8", "text:Name", "text:",
                   "integer:0", "integer:0"}}));
}

TEST_F(DataSets, ACharacterValueIsCutToItsVariableAndStoredWithoutTrailingBlanks) {
  host::DataSetDescriptor d = descriptor("mylib", "cut");
  void* h = nullptr;
  ASSERT_EQ(xoxopn(&h, &d, nullptr), 0);
  void* list = nullptr;
  char value[12];
  std::memcpy(value, "abcdef  ghij", 12);
  host::VariableDescriptor v = variable("c", chr, 8);
  ASSERT_EQ(xvxpcnt(h, 1, 0, &list), 0);
  ASSERT_EQ(xvxputd(h, &list, &v, 0, value, 12, 0), 0);
  void* copy = nullptr;
  ASSERT_EQ(xoxadd(h, &copy), 0);
  ASSERT_EQ(xoxclos(h, host::dataset_flags::close_mode, 0), 0);
  EXPECT_EQ(query(library, "SELECT c FROM cut"), (Rows{{"text:abcdef"}}));
}

// Padding (blanks and NULs) is taken off a long field wherever its text ends; blanks inside
// stay, and so does a byte that is neither.
TEST_F(DataSets, PaddingIsTakenOffALongFieldWhereverItsTextEnds) {
  const struct {
    std::string field;  // padded to 40 with blanks
    std::string stored;
  } cases[] = {
      {"x", "x"},
      {"12345678", "12345678"},
      {"1234567 ", "1234567"},
      {"123456789", "123456789"},
      {"abc     def", "abc     def"},
      {std::string("abc\0\0 \0", 7), "abc"},
      {"", ""},
      {std::string(39, ' ') + "z", std::string(39, ' ') + "z"},
      {std::string(40, 'w'), std::string(40, 'w')},
      {"end\xA0", "end\xA0"},
      {"at@", "at@"},
  };
  host::DataSetDescriptor d = descriptor("mylib", "pads");
  void* h = nullptr;
  ASSERT_EQ(xoxopn(&h, &d, nullptr), 0);
  void* list = nullptr;
  char value[40];
  host::VariableDescriptor v = variable("c", chr, 40);
  ASSERT_EQ(xvxpcnt(h, 1, 0, &list), 0);
  ASSERT_EQ(xvxputd(h, &list, &v, 0, value, 40, 0), 0);
  Rows expected;
  for (const auto& c : cases) {
    std::memset(value, ' ', sizeof value);
    std::memcpy(value, c.field.data(), c.field.size());
    void* copy = nullptr;
    ASSERT_EQ(xvxput(h, nullptr, nullptr), 0);
    ASSERT_EQ(xoxadd(h, &copy), 0);
    expected.push_back({"text:" + c.stored});
  }
  ASSERT_EQ(xoxclos(h, host::dataset_flags::close_mode, 0), 0);
  EXPECT_EQ(query(library, "SELECT c FROM pads ORDER BY rowid"), expected);
}

TEST_F(DataSets, HostileNamesAndValuesAreQuotedAndBound) {
  Row row;
  const std::string member = "my \"odd\" name'";
  void* h = open_two("mylib", member, row);
  add(h, row, 1, "x");
  host::VariableDescriptor evil = variable("v\"); DROP TABLE x; --", chr, 40);
  char text[40];
  std::memset(text, ' ', sizeof text);
  const std::string hostile = "'); DROP TABLE x; --";
  std::memcpy(text, hostile.data(), hostile.size());
  void* list = nullptr;
  ASSERT_EQ(xvxpcnt(h, 3, 0, &list), 0);
  host::VariableDescriptor x = variable("x", num, 8);
  ASSERT_EQ(xvxputd(h, &list, &x, 0, &row.x, 8, 0), 0);
  ASSERT_EQ(xvxputd(h, &list, &evil, 0, text, 40, 0), 0);
  void* copy = nullptr;
  ASSERT_EQ(xoxadd(h, &copy), 0);
  ASSERT_EQ(xoxclos(h, host::dataset_flags::close_mode, 0), 0);
  EXPECT_EQ(query(library, "SELECT x, name, \"v\"\"); DROP TABLE x; --\" FROM \"my \"\"odd\"\" name'\""
                           " ORDER BY rowid"),
            (Rows{{"real:1.0", "text:x", "null"}, {"real:1.0", "null", "text:" + hostile}}));
}

TEST_F(DataSets, AnEmptyMemberTakesTheLibrarysNextAutomaticName) {
  // A library that holds DATA5 (and a staging table a crash left) goes on at DATA6.
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(library.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE data5 (a REAL); CREATE TABLE data_x (a REAL);"
                           "CREATE TABLE \"_kel_staging_table_of_a_data_set_7\" (a REAL)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  int32_t counter = 0;
  ASSERT_EQ(xoxacnt("MYLIB   ", &counter), 0);
  EXPECT_EQ(counter, 5);
  for (const char* expected : {"DATA6", "DATA7"}) {
    Row row;
    void* h = open_two("mylib", "", row);
    add(h, row, 1, "a");
    ASSERT_EQ(xoxclos(h, host::dataset_flags::close_mode, 0), 0);
    EXPECT_EQ(query(library, std::string("SELECT count(*) FROM ") + expected), (Rows{{"integer:1"}}));
  }
  ASSERT_EQ(xoxacnt("MYLIB   ", &counter), 0);
  EXPECT_EQ(counter, 7);
  EXPECT_EQ(query(library, "SELECT name FROM sqlite_master WHERE name LIKE '%staging%'"), Rows{});
}

TEST_F(DataSets, WorkLivesInTheRunsTemporaryDirectory) {
  Row row;
  void* h = open_two("        ", "t", row);
  add(h, row, 3, "c");
  ASSERT_EQ(xoxclos(h, host::dataset_flags::close_mode, 0), 0);
  const std::string work = k.data_sets().library_path("WORK");
  ASSERT_FALSE(work.empty());
  EXPECT_EQ(query(work, "SELECT x, name FROM T"), (Rows{{"real:3.0", "text:c"}}));
  EXPECT_EQ(k.data_sets().library_path("nolib"), "");
}

TEST_F(DataSets, APathRequestNamesItsDataSetByTheFilesStem) {
  host::DataSetDescriptor d = descriptor("", "");
  const std::string path = dir.file("cars.db");
  d.path = path.data();
  d.path_length = static_cast<int32_t>(path.size());
  void* h = nullptr;
  ASSERT_EQ(xoxopn(&h, &d, nullptr), 0);
  void* list = nullptr;
  double value = 7;
  host::VariableDescriptor v = variable("mpg", num, 8);
  ASSERT_EQ(xvxpcnt(h, 1, 0, &list), 0);
  ASSERT_EQ(xvxputd(h, &list, &v, 0, &value, 8, 0), 0);
  void* copy = nullptr;
  ASSERT_EQ(xoxadd(h, &copy), 0);
  ASSERT_EQ(xoxclos(h, host::dataset_flags::close_mode, 0), 0);
  EXPECT_EQ(query(path, "SELECT mpg FROM cars"), (Rows{{"real:7.0"}}));
}

TEST_F(DataSets, ObservationsSurviveBatchedTransactions) {
  k.data_sets().set_batch_size(2);
  Row row;
  void* h = open_two("mylib", "many", row);
  for (int i = 0; i < 5; ++i) add(h, row, i, "r");
  ASSERT_EQ(xoxclos(h, host::dataset_flags::close_mode, 0), 0);
  EXPECT_EQ(query(library, "SELECT group_concat(x, ',') FROM many"),
            (Rows{{"text:0.0,1.0,2.0,3.0,4.0"}}));
}

// A long data set: the recorder keeps its first calls and counts the rest, and every
// observation is written.
TEST_F(DataSets, TheRecorderKeepsItsFirstCallsOfALongDataSet) {
  k.data_sets().clear_calls();
  Row row;
  void* h = open_two("mylib", "long", row);
  const int rows = static_cast<int>(kernel::DataSetStore::calls_kept / 2 + 50);
  for (int i = 0; i < rows; ++i) add(h, row, i, "r");
  ASSERT_EQ(xoxclos(h, host::dataset_flags::close_mode, 0), 0);
  const auto& calls = k.data_sets().calls();
  EXPECT_EQ(calls.size(), kernel::DataSetStore::calls_kept);
  // Two descriptors cleared, open, count, two definitions, a put and an add per observation,
  // and the close.
  EXPECT_EQ(k.data_sets().calls_not_kept(), 6 + 2 * rows + 1 - static_cast<int64_t>(calls.size()));
  EXPECT_EQ(calls.front().service, "xoxopn");
  EXPECT_EQ(calls.back().service, "xoxadd");
  EXPECT_EQ(query(library, "SELECT count(*), sum(x) FROM long"),
            (Rows{{"integer:" + std::to_string(rows),
                   "real:" + std::to_string(rows * (rows - 1) / 2) + ".0"}}));
  k.data_sets().clear_calls();
  EXPECT_TRUE(k.data_sets().calls().empty());
  EXPECT_EQ(k.data_sets().calls_not_kept(), 0);
}

// A data set kept open for several output objects: each defines its variables again.
TEST_F(DataSets, VariablesDefinedAgainOnADataSetKeptOpen) {
  Row row;
  void* h = open_two("mylib", "kept", row);
  add(h, row, 1, "a");
  void* list = nullptr;
  ASSERT_EQ(xvxpcnt(h, 5, 0, &list), 0);  // a hint: two definitions follow
  double y = 9;
  host::VariableDescriptor x = variable("X", num, 8);
  host::VariableDescriptor ny = variable("y", num, 8);
  ASSERT_EQ(xvxputd(h, &list, &x, 0, &row.x, 8, 0), 0);
  ASSERT_EQ(xvxputd(h, &list, &ny, 0, &y, 8, 0), 0);
  row.x = 2;
  void* copy = nullptr;
  ASSERT_EQ(xoxadd(h, &copy), 0);
  k.log().clear();
  ASSERT_EQ(xvxpcnt(h, 1, 0, &list), 0);
  host::VariableDescriptor other = variable("name", num, 8);
  EXPECT_EQ(xvxputd(h, &list, &other, 0, &y, 8, 0), kernel::status::dataset_type_conflict);
  EXPECT_NE(k.log().all_text().find("name"), std::string::npos);
  ASSERT_EQ(xoxclos(h, host::dataset_flags::close_mode, 0), 0);
  EXPECT_EQ(query(library, "SELECT x, name, y FROM kept ORDER BY rowid"),
            (Rows{{"real:1.0", "text:a", "null"}, {"real:2.0", "null", "real:9.0"}}));
}

// A data set is put in place by renaming its staging table when it has more rows than the
// library has tables, else by copying its rows (a rename reads every table's definition
// again): the data set reads back the same either way, its columns (one added after rows were
// written) with their types, its values and missing values in order, its side rows, its
// definition; and no staging table is left.
TEST_F(DataSets, ADataSetReadsBackTheSameWhetherRenamedOrCopiedIntoPlace) {
  auto write = [&](const std::string& member, int rows) {
    Row row;
    void* h = open_two("mylib", member, row);
    for (int i = 0; i < rows; ++i) add(h, row, i == 1 ? dataset_test::missing() : i, i ? "b" : "");
    void* list = nullptr;
    EXPECT_EQ(xvxpcnt(h, 3, 0, &list), 0);
    double y = 9;
    host::VariableDescriptor x = variable("x", num, 8, "The x", "BEST", 12, 2);
    host::VariableDescriptor ny = variable("y", num, 8, "Why");
    EXPECT_EQ(xvxputd(h, &list, &x, 0, &row.x, 8, 0), 0);
    EXPECT_EQ(xvxputd(h, &list, &ny, 0, &y, 8, 0), 0);
    row.x = 7;
    void* copy = nullptr;
    EXPECT_EQ(xoxadd(h, &copy), 0);
    EXPECT_EQ(xoxclos(h, host::dataset_flags::close_mode, 0), 0);
  };
  auto read = [&](const std::string& member) {
    Rows all = query(library, "SELECT cid, name, type, \"notnull\", dflt_value, pk FROM "
                              "pragma_table_info('" + member + "') ORDER BY cid");
    for (const char* sql : {"SELECT * FROM \"%\" ORDER BY rowid",
                            "SELECT replace(sql, '\"%\"', 'M') FROM sqlite_master WHERE name = '%'"}) {
      std::string text = sql;
      for (size_t at; (at = text.find('%')) != std::string::npos;) text.replace(at, 1, member);
      const Rows rows = query(library, text);
      all.insert(all.end(), rows.begin(), rows.end());
    }
    for (const std::string_view table : {kernel::data_set_table, kernel::variable_table}) {
      const Rows rows = query(library, "SELECT * FROM \"" + std::string(table) + "\" WHERE data_set = '" +
                                           member + "' ORDER BY rowid");
      for (Rows::value_type side : rows) {
        side.erase(side.begin());
        all.push_back(side);
      }
    }
    return all;
  };
  // The first data set of a new library has more rows than it has tables: renamed.
  write("First", 3);
  // Empty data sets are copied; then a library of more tables than the rows of the next.
  for (int i = 0; i < 6; ++i) write("Empty" + std::to_string(i), 0);
  write("Second", 3);
  const Rows first = read("First");
  EXPECT_EQ(first.size(), 3u + 4u + 1u + 1u + 3u) << "columns, rows, definition, side rows";
  EXPECT_EQ(first, read("Second"));
  EXPECT_EQ(query(library, "SELECT x, name, y FROM Second ORDER BY rowid"),
            (Rows{{"real:0.0", "text:", "null"}, {"null", "text:b", "null"},
                  {"real:2.0", "text:b", "null"}, {"real:7.0", "null", "real:9.0"}}));
  EXPECT_EQ(query(library, "SELECT count(*) FROM sqlite_master WHERE name LIKE '_kel_staging%'"),
            (Rows{{"integer:0"}}));
}

// A name defined twice in one set of definitions with the same type (in either case) fails:
// the two would share one variable; the data set is given up at its close.
TEST_F(DataSets, ANameDefinedTwiceInOneSetOfDefinitionsFails) {
  struct Case {
    const char* again;
    int32_t type;
  };
  for (const auto [again, type] : {Case{"name", chr}, Case{"NAME", chr}, Case{"X", num}}) {
    Row row;
    void* h = open_two("mylib", "twice", row);
    void* list = nullptr;
    char other[8] = {};
    k.log().clear();
    host::VariableDescriptor v = variable(again, type, 8);
    EXPECT_EQ(xvxputd(h, &list, &v, 0, other, 8, 0), kernel::status::dataset_bad_variable) << again;
    EXPECT_NE(k.log().all_text().find("defined twice"), std::string::npos) << k.log().all_text();
    add(h, row, 1, "a");
    EXPECT_EQ(xoxclos(h, host::dataset_flags::close_mode, 0), kernel::status::dataset_bad_variable);
    EXPECT_EQ(query(library, "SELECT count(*) FROM sqlite_master WHERE name = 'twice'"),
              (Rows{{"integer:0"}}))
        << again;
  }
}

// A definition that fails before the data set holds any observation: the close gives the
// data set up, the old copy stays whole and no staging table is left.
TEST_F(DataSets, ADataSetWhoseDefinitionFailedIsNotWritten) {
  Row row;
  void* h = open_two("mylib", "half", row);
  add(h, row, 1, "old");
  ASSERT_EQ(xoxclos(h, host::dataset_flags::close_mode, 0), 0);
  h = open_two("mylib", "half", row);
  void* list = nullptr;
  double y = 0;
  host::VariableDescriptor clash = variable("X", chr, 8);
  EXPECT_EQ(xvxputd(h, &list, &clash, 0, &y, 8, 0), kernel::status::dataset_type_conflict);
  add(h, row, 2, "new");
  k.log().clear();
  EXPECT_EQ(xoxclos(h, host::dataset_flags::close_mode, 0), kernel::status::dataset_bad_variable);
  EXPECT_NE(k.log().all_text().find("old copy stays"), std::string::npos) << k.log().all_text();
  EXPECT_EQ(query(library, "SELECT x, name FROM half"), (Rows{{"real:1.0", "text:old"}}));
  EXPECT_EQ(query(library, "SELECT count(*) FROM sqlite_master WHERE name LIKE '_kel_staging%'"),
            (Rows{{"integer:0"}}));
}

TEST_F(DataSets, ClassicHandleWritesThroughItsOutputRecord) {
  host::DataSetDescriptor d = descriptor("mylib", "classic");
  ASSERT_EQ(xhopt(2, "", &d, 1), 0);
  host::ClassicDataSet* handle = nullptr;
  ASSERT_EQ(xoopen(&handle, &d), 0);
  ASSERT_NE(handle, nullptr);
  EXPECT_NE(handle->flags, 2);
  ASSERT_NE(handle->write, nullptr);
  void* variables = nullptr;
  ASSERT_EQ(xvputi(handle, 1, 32, &variables), 0);
  double value = 0;
  double work = 0;
  host::VariableDescriptor v = variable("n", num, 8);
  ASSERT_EQ(xvputd(variables, &v, 0, &value, 8, &work, 0), 0);
  ASSERT_EQ(xvpute(variables), 0);
  for (double n : {4.0, 5.0}) {
    value = n;
    ASSERT_EQ(xyvput(variables, nullptr), 0);
    ASSERT_EQ(handle->write(&handle), 0);
  }
  k.log().clear();
  ASSERT_EQ(xomsg(handle), 0);
  EXPECT_NE(k.log().all_text().find("MYLIB.classic has 2 observations and 1 variables"),
            std::string::npos);
  ASSERT_EQ(xoclose(handle, 0), 0);
  EXPECT_EQ(query(library, "SELECT n FROM classic"), (Rows{{"real:4.0"}, {"real:5.0"}}));
  std::vector<std::string> services;
  for (const kernel::DataSetCall& c : k.data_sets().calls()) services.push_back(c.service);
  EXPECT_EQ(services, (std::vector<std::string>{"xhopt", "xoopen", "xvputi", "xvnamei", "xvputd", "xvpute",
                                                "xyvput", "write", "xyvput", "write", "xomsg",
                                                "xoclose"}));
}

// Writes OLD with one row so that a failure afterwards can be seen to leave it whole.
void write_old(const char* member) {
  Row row;
  void* h = open_two("mylib", member, row);
  add(h, row, 42, "old");
  ASSERT_EQ(xoxclos(h, host::dataset_flags::close_mode, 0), 0);
}

TEST_F(DataSets, BadRequestsFailWithAMessageAndLeaveTheOldCopy) {
  write_old("old");
  struct Case {
    const char* what;
    const char* libref;
    const char* member;
    const char* options;
    host::Status expected;
  };
  const Case cases[] = {
      {"options", "mylib", "old", "keep=x", kernel::status::dataset_options},
      {"sqlite_ member", "mylib", "sqlite_master", nullptr, kernel::status::dataset_reserved_name},
      {"SQLITE_ member", "mylib", "SQLITE_old", nullptr, kernel::status::dataset_reserved_name},
      {"unassigned library", "nolib", "old", nullptr, kernel::status::dataset_no_library},
  };
  for (const Case& c : cases) {
    k.log().clear();
    host::DataSetDescriptor d = descriptor(c.libref, c.member);
    void* h = reinterpret_cast<void*>(1);
    EXPECT_EQ(xoxopn(&h, &d, c.options), c.expected) << c.what;
    EXPECT_EQ(h, nullptr) << c.what;
    host::ClassicDataSet* classic = nullptr;
    if (c.options) {
      EXPECT_EQ(xhopt(2, c.options, &d, 1), c.expected) << c.what;
    } else {
      EXPECT_EQ(xoopen(&classic, &d), c.expected) << c.what;
    }
    EXPECT_NE(k.log().all_text().find("ERROR"), std::string::npos) << c.what;
  }
  EXPECT_EQ(query(library, "SELECT x, name FROM old"), (Rows{{"real:42.0", "text:old"}}));
}

TEST_F(DataSets, AFailingCloseLogsAndLeavesTheOldCopy) {
  DiskWaits disk;
  write_old("old");
  Row row;
  void* h = open_two("mylib", "old", row);
  add(h, row, 1, "new");
  // The disk refuses the commit.
  disk.fail_log_writes = true;
  k.log().clear();
  EXPECT_EQ(xoxclos(h, host::dataset_flags::close_mode, 0), kernel::status::dataset_database);
  EXPECT_NE(k.log().all_text().find("old copy stays"), std::string::npos);
  disk.fail_log_writes = false;
  EXPECT_EQ(query(library, "SELECT x, name FROM old"), (Rows{{"real:42.0", "text:old"}}));
  EXPECT_EQ(query(library, "SELECT name FROM sqlite_master WHERE name LIKE '%staging%'"), Rows{});
  // The handle is gone with its failure.
  EXPECT_EQ(xoxclos(h, host::dataset_flags::close_mode, 0), kernel::status::dataset_not_open);
}

TEST_F(DataSets, ADataSetNeverClosedLeavesTheOldCopyWhole) {
  write_old("old");
  Row row;
  void* h = open_two("mylib", "old", row);
  add(h, row, 1, "new");
  (void)h;
  k.data_sets().end();
  EXPECT_EQ(query(library, "SELECT x, name FROM old"), (Rows{{"real:42.0", "text:old"}}));
  EXPECT_EQ(query(library, "SELECT name FROM sqlite_master WHERE name LIKE '%staging%'"), Rows{});
}

// Closing a data set waits for no disk: the store's finish makes the library durable with a
// few waits whatever the number of data sets, puts the database back to its rollback journal
// with no log file left beside it, and every data set reads back.
TEST_F(DataSets, ClosesWaitForNoDiskAndTheFinishMakesTheLibraryDurable) {
  DiskWaits disk;
  k.data_sets().set_batch_size(3);
  for (int n = 0; n < 10; ++n) {
    Row row;
    void* h = open_two("mylib", "set" + std::to_string(n), row);
    for (int i = 0; i < 5; ++i) add(h, row, n * 10 + i, "r");
    ASSERT_EQ(xoxclos(h, host::dataset_flags::close_mode, 0), 0);
  }
  const int at_open = disk.waits;
  EXPECT_LE(at_open, 4) << "only the library's opening waits";
  ASSERT_EQ(k.data_sets().finish(), 0);
  EXPECT_GT(disk.waits, at_open) << "the finish waits for the disk";
  EXPECT_LE(disk.waits - at_open, 4);
  EXPECT_FALSE(std::filesystem::exists(library + "-wal"));
  EXPECT_EQ(query(library, "PRAGMA journal_mode"), (Rows{{"text:delete"}}));
  EXPECT_EQ(query(library, "SELECT count(*), sum(x) FROM set9"), (Rows{{"integer:5", "real:460.0"}}));
  for (int n = 0; n < 10; ++n)
    EXPECT_TRUE(k.data_sets().written("MYLIB", "set" + std::to_string(n))) << n;
  // The store opens the library again after its finish; one kept in its log stays so.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(library.c_str(), &other), SQLITE_OK);
  sqlite3_exec(other, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  write_old("again");
  ASSERT_EQ(k.data_sets().finish(), 0);
  EXPECT_EQ(query(library, "PRAGMA journal_mode"), (Rows{{"text:wal"}}));
  EXPECT_EQ(query(library, "SELECT x, name FROM again"), (Rows{{"real:42.0", "text:old"}}));
}

// A library whose data cannot reach the disk at the finish: the failure is logged, the run's
// data sets of it, named or numbered, count as not written, and its file as not written whole.
TEST_F(DataSets, AFinishThatCannotReachTheDiskNamesNoDataSetOfTheLibrary) {
  DiskWaits disk;
  write_old("kept");
  host::DataSetDescriptor d = descriptor("mylib", "");
  void* h = nullptr;
  ASSERT_EQ(xoxopn(&h, &d, nullptr), 0);
  void* list = nullptr;
  ASSERT_EQ(xvxpcnt(h, 1, 0, &list), 0);
  double x = 1;
  host::VariableDescriptor v = dataset_test::variable("x", num, 8);
  ASSERT_EQ(xvxputd(h, &list, &v, 0, &x, 8, 0), 0);
  void* copy = nullptr;
  ASSERT_EQ(xoxadd(h, &copy), 0);
  ASSERT_EQ(xoxclos(h, host::dataset_flags::close_mode, 0), 0);
  ASSERT_TRUE(k.data_sets().written("mylib", "kept"));
  ASSERT_EQ(k.data_sets().named_written(), std::vector<std::string>{"MYLIB.DATA1"});
  disk.fail_copy = true;
  k.log().clear();
  EXPECT_EQ(k.data_sets().finish(), kernel::status::dataset_database);
  disk.fail_copy = false;
  EXPECT_NE(k.log().all_text().find("ERROR: The library MYLIB (" + library + ") cannot be closed"),
            std::string::npos)
      << k.log().all_text();
  EXPECT_FALSE(k.data_sets().written("mylib", "kept"));
  EXPECT_TRUE(k.data_sets().named_written().empty());
  EXPECT_EQ(k.files().lost_output().count(library), 1u);
}

// kelhost's run of a data-set job whose library cannot reach the disk at the end: status 1,
// and neither the data set nor the database is listed as written.
TEST(DataSetRun, ALibraryThatCannotBeClosedFailsTheRunAndIsNotListed) {
  testing_support::TempDir dir;
  const nlohmann::json job = nlohmann::json::parse(R"({
    "libraries": {"LIB": "lib.db"},
    "destinations": [{"name": "DS", "requests": [{"select": ["T"], "library": "LIB", "member": "T"}]}],
    "procedures": [{"name": "P", "output": [
      {"kind": "table", "name": "T", "columns": [{"header": "A"}], "rows": [["x"]]}]}]})");
  for (const bool fail : {false, true}) {
    SCOPED_TRACE(fail ? "failing" : "sound");
    kernel::Kernel k;
    k.log().set_stream(nullptr);
    DiskWaits disk;
    disk.fail_copy = fail;
    const std::string out = dir.file(fail ? "failing" : "sound");
    testing::internal::CaptureStdout();
    const int status = kernel::run_job(k, job, out);
    const std::string listed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, fail ? 1 : 0) << k.log().all_text();
    EXPECT_EQ(listed.find("kelhost: data set LIB.T") != std::string::npos, !fail) << listed;
    EXPECT_EQ(listed.find("kelhost: wrote " + out + "/lib.db") != std::string::npos, !fail) << listed;
    EXPECT_EQ(listed.find("-wal"), std::string::npos) << listed;
    if (!fail) {
      EXPECT_EQ(query(out + "/lib.db", "SELECT A FROM T"), (Rows{{"text:x"}}));
    }
  }
}

TEST(DataSetNames, ZnameMakesAValidName) {
  kernel::Kernel k;
  v_global_gcb_anchor = k.gcb();
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"Mean      ", "Mean      "},
      {"Std Dev   ", "Std_Dev   "},
      {"1st       ", "_1st      "},
      {"          ", "_         "},
      {"  a-b     ", "a_b       "},
      {std::string(40, 'v'), std::string(32, 'v') + std::string(8, ' ')},
  };
  for (const auto& c : cases) {
    std::string buffer = c.in;
    EXPECT_EQ(zname(0, buffer.data(), static_cast<int32_t>(buffer.size())), 0);
    EXPECT_EQ(buffer, c.out) << c.in;
  }
}

TEST(DataSetNames, TextReferencesOfZuntxtAndZunstxs) {
  kernel::Kernel k;
  v_global_gcb_anchor = k.gcb();
  void* a = zuntxt("_Group2_ and more", 8);
  void* b = zunstxs(nullptr, "_Group%d_", 2);
  EXPECT_EQ(a, b);
  EXPECT_EQ(zuntxt("abc", -1), zuntxt("abc", 3));
  const char* text = nullptr;
  int32_t length = 0;
  zungstr(nullptr, b, &text, &length);
  EXPECT_EQ(std::string(text, static_cast<size_t>(length)), "_Group2_");
}

TEST(DataSetNames, AMacroVariableIsSetThroughItsSettingRequest) {
  kernel::Kernel k;
  v_global_gcb_anchor = k.gcb();
  const std::string text = "WORK.OUT WORK.OUT1 ";
  ASSERT_EQ(xjsympc(xtanch(0, "names", 5, text.data(), static_cast<int32_t>(text.size() - 1), 76, 0)), 0);
  EXPECT_EQ(k.macros().get("NAMES"), std::optional<std::string_view>("WORK.OUT WORK.OUT1"));
  // A read request is no setting request.
  const char* value = nullptr;
  int32_t length = 0;
  EXPECT_NE(xjsympc(xtanch(0, "names", 5, &value, &length, 78, 0)), 0);
}

}  // namespace
