// The pinned RTF documents as a real reader takes them: unrtf reads each without an error,
// its text holds every paragraph, and a title holding the characters RTF reserves reads back
// as the same text; a table whose body rows were held in their compact form reads back row by
// row, cell by cell.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>
#include <sys/wait.h>

#include "tests/rtf/rtf_fixture.h"

namespace rtf_tests {
namespace {

struct Reading {
  int status = -1;
  std::string text;
};

Reading unrtf_text(const std::string& path) {
  Reading r;
  // unrtf writes a document's pictures into its working directory: it runs in the
  // document's own temporary folder.
  const std::string folder = path.substr(0, path.find_last_of('/') + 1);
  const std::string command = "cd '" + folder + "' && unrtf --text '" + path + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return r;
  std::array<char, 4096> chunk{};
  size_t n = 0;
  while ((n = fread(chunk.data(), 1, chunk.size(), pipe)) > 0) r.text.append(chunk.data(), n);
  const int status = pclose(pipe);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

TEST_F(RtfTest, UnrtfReadsThePinnedDocuments) {
  empty_document();
  Reading empty = unrtf_text(path);
  EXPECT_EQ(empty.status, 0) << empty.text;
  EXPECT_NE(empty.text.find("TITLE: V8 KEL System Output"), std::string::npos) << empty.text;
  EXPECT_EQ(empty.text.find("rror"), std::string::npos) << empty.text;

  text_document();
  Reading text = unrtf_text(path);
  EXPECT_EQ(text.status, 0) << text.text;
  EXPECT_EQ(text.text.find("rror"), std::string::npos) << text.text;
  for (const char* expected :
       {"TITLE: Sales {2024} \\ Q1", "First paragraph.", "Second line\nthird line",
        "after two breaks", "x2, H2O", "100% sure", "kept,", "raw,", "blank,", "broken,",
        "wrapped", "ignored functions,", "See the totals", "Last paragraph."})
    EXPECT_NE(text.text.find(expected), std::string::npos) << expected << " in\n" << text.text;
}

TEST_F(RtfTest, UnrtfReadsAHeldTableRowByRow) {
  held_rows_document([](Object*) {});
  Reading table = unrtf_text(path);
  EXPECT_EQ(table.status, 0) << table.text;
  std::vector<std::string> rows{"\tName\tKind\tCount"};
  for (int r = 0; r < 12; ++r) {
    const std::string n = std::to_string(r);
    std::string first = "name " + n;
    if (r == 1) first = "site 1";
    if (r == 2) first = "kepttogether 2";  // unrtf drops the protected blank
    if (r == 3) first = "wide 3";
    if (r == 4) first = "styled {4}";
    if (r == 9) first = "tall 9";
    std::string line = "\t" + first;
    if (r != 3) line += "\tkind & " + n;
    if (r != 10) line += "\t" + n + "00";
    if (r == 10) line = "\t\tname 10\tkind & 10";  // the span from above comes first
    rows.push_back(line);
  }
  std::string expected;
  for (const std::string& line : rows) expected += line + "\n";
  EXPECT_NE(table.text.find(expected), std::string::npos) << table.text;
}

}  // namespace
}  // namespace rtf_tests
