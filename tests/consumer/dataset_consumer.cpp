// Data sets written through the data-set services alone, as the destination writes them,
// then read by the sqlite3 shell: column order and declared types, each value's storage
// class, the side tables' labels and formats, a name literal with a blank and a quote, a
// value that looks like SQL, and an old copy that an abandoned rewrite leaves whole.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "host/services.h"
#include "kernel/core/kernel.h"
#include "kernel/core/log.h"
#include "kernel/datasets/dataset_store.h"
#include "tests/kernel/datasets/dataset_fixture.h"

namespace {

using dataset_test::descriptor;
using dataset_test::variable;

// What the sqlite3 shell prints for the SQL, one line per row, columns split by "|".
std::string shell(const std::string& database, const std::string& sql, const std::string& dir) {
  const std::string script = dir + "/query.sql";
  std::ofstream(script) << sql << "\n";
  const std::string command =
      "sqlite3 -batch -noheader -separator '|' '" + database + "' < '" + script + "' 2>&1";
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

struct Observation {
  double weight;
  char name[12];
  char note[40];
};

void put(Observation& o, double weight, const std::string& name, const std::string& note) {
  o.weight = weight;
  std::memset(o.name, ' ', sizeof o.name);
  std::memcpy(o.name, name.data(), std::min(name.size(), sizeof o.name));
  std::memset(o.note, ' ', sizeof o.note);
  std::memcpy(o.note, note.data(), std::min(note.size(), sizeof o.note));
}

// Writes lib.member with weight, name and note from the observations' values.
void write_data_set(const std::string& member, const std::vector<Observation>& rows, bool close) {
  host::DataSetDescriptor d = descriptor("shop", member, "Shop weights");
  void* handle = nullptr;
  ASSERT_EQ(xoxopn(&handle, &d, nullptr), 0);
  void* list = nullptr;
  Observation o{};
  ASSERT_EQ(xvxpcnt(handle, 3, 0, &list), 0);
  host::VariableDescriptor weight = variable("Weight", 1, 8, "Weight in kg", "F", 8, 2);
  host::VariableDescriptor name = variable("Name", 2, 12, "Who");
  host::VariableDescriptor note = variable("Note", 2, 40);
  ASSERT_EQ(xvxputd(handle, &list, &weight, 0, &o.weight, 8, 0), 0);
  ASSERT_EQ(xvxputd(handle, &list, &name, 0, o.name, 12, 0), 0);
  ASSERT_EQ(xvxputd(handle, &list, &note, 0, o.note, 40, 0), 0);
  for (const Observation& row : rows) {
    o = row;
    ASSERT_EQ(xvxput(handle, list, nullptr), 0);
    void* copy = nullptr;
    ASSERT_EQ(xoxadd(handle, &copy), 0);
  }
  if (close) {
    ASSERT_EQ(xoxclos(handle, host::dataset_flags::close_mode, 0), 0);
  }
}

TEST(DataSetConsumer, TheSqlite3ShellReadsWhatTheServicesWrote) {
  testing_support::TempDir dir;
  const std::string database = dir.file("shop.sqlite");
  {
    kernel::Kernel k;
    v_global_gcb_anchor = k.gcb();
    k.log().set_stream(nullptr);
    ASSERT_EQ(k.data_sets().assign_library("SHOP", database), 0);
    std::vector<Observation> rows(3);
    put(rows[0], 1.25, "Ann", "plain");
    put(rows[1], v_global_gcb_anchor->missing->numeric, "   ", "'); DROP TABLE x; --");
    put(rows[2], -3, "O'Brien", "");
    write_data_set("weights", rows, true);
    write_data_set("my 'odd' set", {rows[0]}, true);
    write_data_set("x", {rows[2]}, true);
    // Opened again, written to and never closed: the old copy stays.
    put(rows[0], 99, "New", "never closed");
    write_data_set("weights", {rows[0]}, false);
  }
  const std::string d = dir.path();
  EXPECT_EQ(shell(database, "SELECT name, type FROM pragma_table_info('WEIGHTS') ORDER BY cid;", d),
            "Weight|REAL\nName|TEXT\nNote|TEXT\n");
  EXPECT_EQ(shell(database,
                  "SELECT typeof(Weight), quote(Weight), typeof(Name), quote(Name), quote(Note)"
                  " FROM weights ORDER BY rowid;",
                  d),
            "real|1.25|text|'Ann'|'plain'\n"
            "null|NULL|text|''|'''); DROP TABLE x; --'\n"
            "real|-3.0|text|'O''Brien'|''\n");
  EXPECT_EQ(shell(database,
                  "SELECT label FROM _kel_data_sets_of_the_library_labels_and_types"
                  " WHERE data_set = 'WEIGHTS';"
                  "SELECT position, name, type, length, quote(label), format, width, decimals"
                  " FROM _kel_variables_of_the_data_sets_of_the_library"
                  " WHERE data_set = 'weights' ORDER BY position;",
                  d),
            "Shop weights\n"
            "1|Weight|1|8|'Weight in kg'|F|8|2\n"
            "2|Name|2|12|'Who'||0|0\n"
            "3|Note|2|40|''||0|0\n");
  EXPECT_EQ(shell(database, "SELECT Name FROM \"my 'odd' set\";", d), "Ann\n");
  EXPECT_EQ(shell(database, "SELECT count(*) FROM x;", d), "1\n");
  EXPECT_EQ(shell(database,
                  "SELECT count(*) FROM sqlite_master WHERE name LIKE '\\_kel\\_staging%' ESCAPE '\\';",
                  d),
            "0\n");
}

}  // namespace
