// The host's data sets over SQLite. A library is one database file (WORK one in the run's
// temporary directory); a data set is a table named by its member, written into a staging
// table and put in place of the old copy, with its side rows, in one transaction when it is
// closed. Transactions go to a write-ahead log without waiting for the disk; the store's
// finish copies the log into the database and waits for the disk once per library.
// Identifiers are always quoted and values always bound. Every service call is recorded for
// the tests beside the tables it leaves.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "host/datasets.h"
#include "host/status.h"

struct sqlite3;
struct sqlite3_stmt;

namespace kernel {

class ServiceTable;

namespace status {
constexpr host::Status dataset_options = host::make_status(0x8001F001);
constexpr host::Status dataset_reserved_name = host::make_status(0x8001F002);
constexpr host::Status dataset_no_library = host::make_status(0x8001F003);
constexpr host::Status dataset_database = host::make_status(0x8001F004);
constexpr host::Status dataset_type_conflict = host::make_status(0x8001F005);
constexpr host::Status dataset_not_open = host::make_status(0x8001F006);
constexpr host::Status dataset_no_variables = host::make_status(0x8001F007);
constexpr host::Status dataset_bad_variable = host::make_status(0x8001F008);
}  // namespace status

// One call of a data-set service as the recorder keeps it.
struct DataSetCall {
  std::string service;  // "xoxopn"
  std::string detail;   // what the call named: "WORK.OUT", a variable's name ...
  host::Status result = 0;
};

// The side tables' names: longer than any member, so no data set can take them.
inline constexpr std::string_view data_set_table = "_kel_data_sets_of_the_library_labels_and_types";
inline constexpr std::string_view variable_table = "_kel_variables_of_the_data_sets_of_the_library";

class DataSetStore {
 public:
  DataSetStore();
  ~DataSetStore();
  DataSetStore(const DataSetStore&) = delete;
  DataSetStore& operator=(const DataSetStore&) = delete;

  void install(ServiceTable& table);

  // A libref (any case, at most 8 characters) for a database file. WORK needs none: without
  // one it is the run's temporary database.
  host::Status assign_library(std::string_view libref, const std::string& path);
  // The database file of a libref; WORK's is made on first use. Empty when unknown.
  std::string library_path(std::string_view libref);

  // Every library is made durable and closed: data sets never closed leave their old
  // copies whole, a library's write-ahead log is copied into its database and the disk's
  // confirmation awaited, and the database goes back to the journal it had. A library that
  // cannot be closed so is logged as an error, its file counted as not written whole, and
  // none of its data sets of the run as written. Answers the first failure. The store may be
  // used again after it (a library opens again).
  host::Status finish();
  // finish, its failures already logged, where nothing can answer them any more. Runs once,
  // before the temporary directory goes.
  void end();

  // The recorder keeps the first calls_kept calls and counts the rest, so that a long data
  // set, two calls an observation, does not grow the run's memory with its rows.
  static constexpr size_t calls_kept = 10'000;
  const std::vector<DataSetCall>& calls() const { return calls_; }
  int64_t calls_not_kept() const { return calls_not_kept_; }
  void clear_calls() {
    calls_.clear();
    calls_not_kept_ = 0;
  }
  // Observations per batched transaction: a staging table's rows need no durability before
  // its close puts it in place, so batches are long.
  void set_batch_size(int32_t rows) { batch_size_ = rows > 0 ? rows : 1; }

  struct Library;
  struct Writer;

  // The services' work; handles are Writer pointers.
  host::Status open(host::DataSetDescriptor* descriptor, const char* options, bool classic,
                    Writer** writer);
  host::Status start_variables(Writer* writer);
  host::Status define_variable(Writer* writer, const host::VariableDescriptor* variable,
                               int32_t flag, const void* value, int32_t length);
  host::Status take_values(Writer* writer, const void* line_value);
  host::Status add_observation(Writer* writer);
  host::Status close(Writer* writer);
  host::Status note(Writer* writer);
  // A data-set options text fails with a message: the store applies none.
  host::Status refuse_options(const char* options);
  // The n of the library's last DATAn (0 when it has none).
  host::Status automatic_counter(const char* libref, int32_t* number);
  // Null when the handle is none of the store's open data sets.
  Writer* writer_of(const void* handle) const;
  // The member an open data set writes.
  std::string member_of(const Writer* writer) const;

  void record(std::string service, std::string detail, host::Status result);

  // Whether a close put the data set in place during the run (a libref, any case, blank or
  // empty for WORK; or the path of a path request).
  bool written(std::string_view libref, std::string_view member) const;
  bool written_path(const std::string& path) const;
  // The data sets the store named itself (LIBREF.DATAn) that a close put in place, in order.
  const std::vector<std::string>& named_written() const { return named_written_; }

 private:
  Library* library_for(const host::DataSetDescriptor& descriptor, std::string* member);
  host::Status open_library(Library& library);
  // Empty when the library closed durably, else why not.
  std::string close_library(Library& library);
  void forget_written(const Library& library);
  host::Status define(Writer* writer, const host::VariableDescriptor* variable, int32_t flag,
                      const void* value, int32_t length);
  host::Status fail(host::Status code, const std::string& text);
  // The library's files (the database, its log) hold less than the run gave them: kelhost
  // names them as not written whole.
  void note_lost(const Library& library);
  void abandon(Writer& writer);
  // The staging table's rows put under the data set's name (an SQLite result code).
  int32_t put_in_place(Writer& writer);
  static std::string written_key(const Library& library, std::string_view member);

  std::map<std::string, std::unique_ptr<Library>> libraries_;  // by upper-case libref or path
  std::map<const Writer*, std::unique_ptr<Writer>> open_;
  std::set<std::string> written_;  // the written_key of each data set put in place
  std::vector<std::string> named_written_;
  std::vector<DataSetCall> calls_;
  int64_t calls_not_kept_ = 0;
  int32_t batch_size_ = 50'000;
  int32_t staging_serial_ = 0;
  bool ended_ = false;
};

}  // namespace kernel
