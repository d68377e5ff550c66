// Fuzz target of the data-set destinations' libraries: the input is an existing file named
// as a library (an SQLite database, a damaged one or anything else). The data-set store
// writes into it through the services the data-set destination calls: a table with a
// character and a numeric variable (one value missing), two tables as a by-group's, and one
// the store names from the library's counter; then the store's finish makes the library
// durable. Only a library the store wrote every data set of is given to a job (while
// fuzzing, one in sixteen of them: fuzz_support::printed), whose DS destination writes the
// same output objects into it.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "host/datasets.h"
#include "kernel/datasets/dataset_store.h"
#include "tests/fuzz/job_scratch.h"

namespace {

// The job: {} stands for the destinations. Its catalogs are the scratch directory's, into
// which the graph devices are shipped once, rather than each run's own temporary ones.
constexpr std::string_view job = R"({
  "catalogs": "catalogs", "libraries": {"LIB": "lib.db"},
  "destinations": [{}],
  "procedures": [{"name": "PRINT", "output": [
    {"kind": "table", "name": "Print",
     "columns": [{"header": "Name"}, {"header": "Height", "type": "numeric", "format": "5.1"}],
     "rows": [["Alfred", 69], ["Alice", null]]},
    {"kind": "by_group", "by": [{"name": "Sex", "value": "F"}], "byline": "Sex=F", "output": [
      {"kind": "table", "name": "Stats", "columns": [{"header": "N", "type": "numeric"}], "rows": [[1]]}]},
    {"kind": "by_group", "by": [{"name": "Sex", "value": "M"}], "byline": "Sex=M", "output": [
      {"kind": "table", "name": "Stats", "columns": [{"header": "N", "type": "numeric"}], "rows": [[2]]}]},
    {"kind": "listing", "name": "Listing", "lines": [{"text": "A line"}]}]}]})";

constexpr std::string_view data_sets = R"({"name": "DS", "requests": [
      {"select": ["Print"], "library": "LIB", "member": "Print"},
      {"select": ["Stats"], "library": "LIB", "member": "Stats", "match_all": true, "macro": "SETS"},
      {"select": ["Listing"], "library": "LIB"}]})";
// What each input's job ran through before the store was called directly.
constexpr std::string_view every = R"({"name": "DS", "requests": [
      {"select": ["Print"], "library": "LIB", "member": "Print"},
      {"select": ["Stats"], "library": "LIB", "member": "Stats", "match_all": true, "macro": "SETS"},
      {"select": ["Listing"], "library": "LIB"}]},
    {"name": "FIXED_OUTPUT", "requests": [{"select": ["Print"], "library": "LIB", "member": "Fixed"}]})";

std::string job_with(std::string_view destinations) {
  return fuzz_support::job_with(job, destinations);
}

void blank_padded(char* field, size_t size, std::string_view text) {
  std::memset(field, ' ', size);
  std::memcpy(field, text.data(), std::min(size, text.size()));
}

// One variable of a data set and the field its values are read from.
struct Variable {
  const char* name;
  int32_t type;  // host::variable_type
  int32_t length;
  const char* format;  // null for none
  int32_t width;
  int32_t decimals;
};

// Writes LIB.member (the store names it when member is empty) with the variables and the
// rows, each row a field per variable (a double, or blank-padded text); true when every
// call succeeded.
template <size_t Variables, size_t Rows>
bool write_data_set(std::string_view member, const Variable (&variables)[Variables],
                    char (&fields)[Rows][Variables][8]) {
  host::DataSetDescriptor d{};
  blank_padded(d.libref, sizeof d.libref, "LIB");
  blank_padded(d.member, sizeof d.member, member);
  d.member_length = static_cast<int16_t>(member.size());
  std::memset(d.blank_field, ' ', sizeof d.blank_field);
  std::memset(d.type, ' ', sizeof d.type);
  d.word_2 = 2;
  d.word_minus_1 = -1;
  void* handle = nullptr;
  if (xoxopn(&handle, &d, nullptr) != 0) return false;
  char row[Variables][8];
  void* list = nullptr;
  bool ok = xvxpcnt(handle, static_cast<int32_t>(Variables), 0, &list) == 0;
  for (size_t i = 0; ok && i < Variables; ++i) {
    host::VariableDescriptor v{};
    xvnamei(&v);
    v.type = variables[i].type;
    v.length = variables[i].length;
    v.name = variables[i].name;
    v.name_length = static_cast<int32_t>(std::strlen(variables[i].name));
    if (variables[i].format) blank_padded(v.format, sizeof v.format, variables[i].format);
    v.format_width = variables[i].width;
    v.format_decimals = variables[i].decimals;
    ok = xvxputd(handle, &list, &v, 0, row[i], 8, 0) == 0;
  }
  for (size_t r = 0; ok && r < Rows; ++r) {
    std::memcpy(row, fields[r], sizeof row);
    void* copy = nullptr;
    ok = xvxput(handle, nullptr, nullptr) == 0 && xoxadd(handle, &copy) == 0;
  }
  return xoxclos(handle, host::dataset_flags::close_mode, 0) == 0 && ok;
}

void put(char (&field)[8], double value) { std::memcpy(field, &value, sizeof value); }
void put(char (&field)[8], std::string_view text) { blank_padded(field, sizeof field, text); }

// The output objects of the job written by the store itself: true when it wrote them all and
// made the library durable.
bool store_writes(kernel::Kernel& k, const std::string& path) {
  if (k.data_sets().assign_library("LIB", path) != 0) return false;
  constexpr int32_t numeric = host::variable_type::numeric;
  constexpr int32_t character = host::variable_type::character;
  const Variable print[] = {{"Name", character, 8, nullptr, 0, 0}, {"Height", numeric, 8, "F", 5, 1}};
  char print_rows[2][2][8];
  put(print_rows[0][0], "Alfred");
  put(print_rows[0][1], 69.0);
  put(print_rows[1][0], "Alice");
  put(print_rows[1][1], k.gcb()->missing->numeric);
  const Variable stats[] = {{"Sex", character, 8, nullptr, 0, 0}, {"N", numeric, 8, nullptr, 0, 0}};
  char stats_f[1][2][8];
  put(stats_f[0][0], "F");
  put(stats_f[0][1], 1.0);
  char stats_m[1][2][8];
  put(stats_m[0][0], "M");
  put(stats_m[0][1], 2.0);
  const Variable listing[] = {{"Line", character, 8, nullptr, 0, 0}};
  char listing_rows[1][1][8];
  put(listing_rows[0][0], "A line");
  const bool written = write_data_set("Print", print, print_rows) &&
                       write_data_set("Stats", stats, stats_f) &&
                       write_data_set("Stats1", stats, stats_m) &&
                       write_data_set("", listing, listing_rows);
  const bool durable = k.data_sets().finish() == 0;
  k.data_sets().clear_calls();
  return written && durable;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto& scratch = fuzz_support::scratch();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // A log or journal the last input's library left would be read with this one.
  const std::string path = scratch.file("lib.db");
  std::error_code ec;
  for (const char* end : {"-wal", "-shm", "-journal"}) std::filesystem::remove(path + end, ec);
  fuzz_support::write(path, bytes);
  const bool written = store_writes(fuzz_support::reader_kernel(), path);
  fuzz_support::reader_verdict(written ? "took" : "refused");
  if (written && fuzz_support::printed(data, size, 16))
    scratch.run(job_with(data_sets), {{"lib.db", bytes}});
  if (fuzz_support::replaying()) scratch.run(job_with(every), {{"lib.db", bytes}});
  return 0;
}
