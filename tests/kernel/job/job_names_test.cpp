// Names a job must take from a list: the nearest known name suggested for a misspelt one,
// destinations and style templates refused with the whole list, style and tagset files read
// from the job file's directory, and the destinations that need a file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kernel/job/job.h"
#include "kernel/job/job_names.h"
#include "tests/kernel/temp_dir.h"

namespace {

using nlohmann::json;

TEST(JobNames, TheNearestNameIsAtMostOneLetterInThreeAway) {
  const std::vector<std::string> known = {"PDF", "PS", "PCL", "HTMLSET", "HTML", "tagsets.xml"};
  struct Case {
    const char* given;
    const char* nearest;  // empty: none is near enough
  };
  const Case cases[] = {
      {"PFD", "PDF"},           // two letters swapped
      {"pdf", "PDF"},           // case aside
      {"PDFF", "PDF"},          // one added
      {"HTMLSE", "HTMLSET"},    // one dropped
      {"HTMLSTE", "HTMLSET"},   // swapped at the end
      {"tagset.xml", "tagsets.xml"},
      {"PX", "PS"},             // a short name: one change
      {"XYZ", ""},              // three changes in three letters
      {"Nothing", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    EXPECT_EQ(kernel::nearest_name(c.given, known), c.nearest);
  }
  EXPECT_EQ(kernel::did_you_mean("PFD", known), " (did you mean PDF?)");
  EXPECT_EQ(kernel::did_you_mean("Nothing", known), "");
}

// A job of one destination, and the file it is checked as.
struct Refusal {
  const char* job;
  const char* place;     // empty: the job is accepted
  const char* expected;  // a part of the expectation ({dir}: the job file's directory)
};

void check(const Refusal& c, const std::string& job_file, const std::string& dir) {
  SCOPED_TRACE(c.job);
  kernel::JobError error;
  const bool accepted = kernel::validate_job(json::parse(c.job), job_file, error);
  if (c.place[0] == '\0') {
    EXPECT_TRUE(accepted) << error.text();
    return;
  }
  ASSERT_FALSE(accepted);
  EXPECT_EQ(error.file, job_file);
  EXPECT_EQ(error.place, c.place);
  std::string expected = c.expected;
  if (const size_t at = expected.find("{dir}"); at != std::string::npos)
    expected.replace(at, 5, dir);
  EXPECT_NE(error.expected.find(expected), std::string::npos) << error.expected;
}

TEST(JobNames, DestinationNamesAreRefusedWithTheWholeListAndTheNearest) {
  const Refusal cases[] = {
      {R"({"destinations": [{"name": "PFD", "file": "a.pdf"}]})", "/destinations/0/name",
       "a known destination (HTML, HTMLSET, CSV, RTF, PRINTER, PDF, PS, PCL, DS, FIXED_OUTPUT, "
       "tagsets.xml, tagsets.latex, tagsets.wml, tagsets.csv, tagsets.default, or tagsets.NAME"},
      {R"({"destinations": [{"name": "PFD", "file": "a.pdf"}]})", "/destinations/0/name",
       "not \"PFD\" (did you mean PDF?)"},
      {R"({"destinations": [{"name": "tagset.latex", "file": "a.tex"}]})", "/destinations/0/name",
       "(did you mean tagsets.latex?)"},
      // The namespaces of the job's own modules are destinations too.
      {R"({"modules": {"otest": "keltsto"}, "destinations": [{"name": "otset"}]})",
       "/destinations/0/name", ", otest, or tagsets.NAME"},
      {R"({"modules": {"otest": "keltsto"}, "destinations": [{"name": "otset"}]})",
       "/destinations/0/name", "(did you mean otest?)"},
      // RTF, like the printed destinations, writes one file, which the job must name.
      {R"({"destinations": [{"name": "RTF"}]})", "/destinations/0/file",
       "the path of the output file: RTF writes one"},
      {R"({"destinations": [{"name": "PDF"}]})", "/destinations/0/file",
       "the path of the output file: PDF writes one"},
      {R"({"destinations": [{"name": "RTF", "file": "a.rtf"}]})", "", ""},
  };
  for (const Refusal& c : cases) check(c, "job.json", "");
}

// A misspelt key of the job, at any level, is refused with the keys of its place and the
// nearest of them.
TEST(JobNames, MisspeltKeysAreRefusedWithTheNearest) {
  const Refusal cases[] = {
      {R"({"footnote": ["A"]})", "/footnote", "(did you mean footnotes?)"},
      {R"({"footnote": ["A"]})", "/footnote", "one of options, registry, catalogs, styles"},
      {R"({"destinations": [{"name": "HTML", "file": "a.html", "styel": "Default"}]})",
       "/destinations/0/styel", "(did you mean style?)"},
      {R"({"procedures": [{"name": "PRINT", "outptu": []}]})", "/procedures/0/outptu",
       "(did you mean output?)"},
      {R"({"procedures": [{"name": "PRINT", "output": [{"kind": "table", "name": "T",
           "columns": [{"header": "A", "justfy": "L"}], "rows": [["a"]]}]}]})",
       "/procedures/0/output/0/columns/0/justfy", "(did you mean justify?)"},
      // A key far from every known one is refused without a suggestion.
      {R"({"colour": 1})", "/colour", "destinations, procedures"},
  };
  for (const Refusal& c : cases) check(c, "job.json", "");
  kernel::JobError error;
  EXPECT_FALSE(kernel::validate_job(json::parse(R"({"colour": 1})"), "job.json", error));
  EXPECT_EQ(error.expected.find("did you mean"), std::string::npos) << error.expected;
}

TEST(JobNames, StylesAndTagsetsAreReadFromTheJobFilesDirectory) {
  testing_support::TempDir dir;
  std::filesystem::create_directory(dir.file("styles"));
  std::ofstream(dir.file("styles/journal.json"))
      << R"({"templates": {"Styles.Journal": {"Data": {"font_size": "9pt"}}, "Plain": {}}})";
  std::ofstream(dir.file("mine.tpl")) << "define tagset tagsets.mine; end;\n";
  const std::string job_file = dir.file("job.json");
  const Refusal cases[] = {
      // A relative path is read from the job file's directory, whatever the current one.
      {R"({"styles": ["styles/journal.json"], "tagsets": ["mine.tpl"],
           "destinations": [{"name": "HTML", "file": "a.html", "style": "Journal"}]})",
       "", ""},
      // A style is named as the destinations look it up: as given or under "Styles.", any case.
      {R"({"styles": ["styles/journal.json"],
           "destinations": [{"name": "HTML", "file": "a.html", "style": "styles.journal"},
                            {"name": "CSV", "file": "a.csv", "style": "plain"},
                            {"name": "RTF", "file": "a.rtf", "style": "Default"}]})",
       "", ""},
      {R"({"styles": ["styles/journal.json"],
           "destinations": [{"name": "HTML", "file": "a.html", "style": "Jurnal"}]})",
       "/destinations/0/style",
       "a style template of the default style or the job's styles (Styles.Default, "
       "Styles.Journal, Plain), not \"Jurnal\" (did you mean Journal?)"},
      {R"({"destinations": [{"name": "HTML", "file": "a.html", "style": "Journal"}]})",
       "/destinations/0/style", "not \"Journal\""},
      // A file that is not there names the key and the place it was looked for.
      {R"({"styles": ["journal.json"]})", "/styles/0",
       "a style file, looked for as {dir}/journal.json (a relative path is read from the job "
       "file's directory)"},
      {R"({"tagsets": ["styles/mine.tpl"]})", "/tagsets/0",
       "a readable tagset file, looked for as {dir}/styles/mine.tpl"},
  };
  const std::filesystem::path back = std::filesystem::current_path();
  std::filesystem::current_path(std::filesystem::temp_directory_path());
  for (const Refusal& c : cases) check(c, job_file, dir.path());
  std::filesystem::current_path(back);
}

}  // namespace
