// Fuzz target of the data-set destinations' libraries: the input is an existing file named
// by the job's "libraries" (an SQLite database, a damaged one or anything else), into which
// DS and FIXED_OUTPUT write a table, a by-group's tables and a listing.
#include <cstdint>
#include <string_view>

#include "tests/fuzz/job_scratch.h"

namespace {

constexpr char job[] = R"({
  "libraries": {"LIB": "lib.db"},
  "destinations": [
    {"name": "DS", "requests": [
      {"select": ["Print"], "library": "LIB", "member": "Print"},
      {"select": ["Stats"], "library": "LIB", "member": "Stats", "match_all": true, "macro": "SETS"},
      {"select": ["Listing"], "library": "LIB"}]},
    {"name": "FIXED_OUTPUT", "requests": [{"select": ["Print"], "library": "LIB", "member": "Fixed"}]}],
  "procedures": [{"name": "PRINT", "output": [
    {"kind": "table", "name": "Print",
     "columns": [{"header": "Name"}, {"header": "Height", "type": "numeric", "format": "5.1"}],
     "rows": [["Alfred", 69], ["Alice", null]]},
    {"kind": "by_group", "by": [{"name": "Sex", "value": "F"}], "byline": "Sex=F", "output": [
      {"kind": "table", "name": "Stats", "columns": [{"header": "N", "type": "numeric"}], "rows": [[1]]}]},
    {"kind": "by_group", "by": [{"name": "Sex", "value": "M"}], "byline": "Sex=M", "output": [
      {"kind": "table", "name": "Stats", "columns": [{"header": "N", "type": "numeric"}], "rows": [[2]]}]},
    {"kind": "listing", "name": "Listing", "lines": [{"text": "A line"}]}]}]})";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::scratch().run(
      job, {{"lib.db", std::string_view(reinterpret_cast<const char*>(data), size)}});
  return 0;
}
