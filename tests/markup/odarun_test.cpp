// A whole run of the markup agent through the tests' own destination: presentation, one
// procedure with a by-group and two output objects, the end of the run and delete. The
// document's recorded events are compared with tests/markup/data/oda_run.txt.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "kel_source_dir.h"
#include "tests/markup/oda_fixture.h"

namespace oda_tests {
namespace {

namespace rec = kernel::title_records;
using List = kernel::Titles::List;

std::string expected_file(const char* name) {
  const auto path = std::filesystem::path(KEL_SOURCE_DIR "/tests/markup") / "data" / name;
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST_F(OdaTest, AWholeRunSendsTheDocumentTheEventsOfTheExpectedFile) {
  ASSERT_EQ(k.registry().load_text("[ZUN\\PREFERENCES\\OTEST]\n\"RS\" = \"<rs>\"\n"
                                   "\"Charset\" = \"utf-8\"\n\"Encoding\" = \"   \"\n",
                                   "test.reg"),
            0);
  k.titles().set_line(List::title, 1, "Sales Report");
  k.titles().set_line(List::footnote, 1, "leftright",
                      {rec::justify('L'), rec::text(0, 4), rec::justify('R'), rec::text(4, 5)});
  k.host_classes().agent_options() = 0x100;
  recorder.just_letter = 'C';

  Object* agent = make_agent();
  ASSERT_NE(agent, nullptr);
  // The host opens the destination: a style known only under "Styles.", a user text and a
  // first page at the start.
  ASSERT_EQ(present(agent, {kel::string_item(host::attr::style, "Default"),
                            kel::string_item(host::attr::path, "out.txt"),
                            kel::string_item(at::user_text, "Hello"),
                            kel::int_item(at::new_page_at_start, 1)}),
            0)
      << k.log().all_text();

  ASSERT_EQ(send(agent, sel::init, {kel::string_item(host::attr::name, "PRINT")}), 0);
  host::ContentsEntry* procedure = records().make_contents_entry("Print", "The PRINT Procedure");
  host::ContentsEntry* group = records().make_contents_entry("ByGroup1", "Region=East", procedure);
  host::ContentsEntry* table = records().make_contents_entry("Table1", "Data Set", group);
  // The table's path: the procedure, then its by-group.
  table->first_child = procedure;
  procedure->next = group;
  ASSERT_EQ(send(agent, sel::dirf, {kel::pointer_item(host::attr::positional, procedure)}), 0);

  Object* by_view = records().make_by_view("Region=East");
  host::OutputObject* by_object = output(0);
  ASSERT_EQ(setup(agent, by_object, by_view), 0);

  // The first object starts the labelled first page; its titles and footnotes follow.
  host::OutputObject* first =
      output(0, {line("The Data"), line("%2zCheck the values")}, {line("End of data", 'l')}, table);
  Object* view = records().make_formatter();
  ASSERT_EQ(setup(agent, first, view), 0) << k.log().all_text();
  ASSERT_EQ(send(agent, sel::put_string, {kel::string_item(host::attr::text, "row 1")}), 0);
  ASSERT_EQ(end_output(agent, first), 0);

  // The second asks for its by-line.
  host::OutputObject* second = output(host::output_flags::by_line);
  ASSERT_EQ(setup(agent, second, view), 0);
  ASSERT_EQ(end_output(agent, second), 0);
  ASSERT_EQ(send(agent, sel::end_dir, {kel::pointer_item(host::attr::positional, procedure)}), 0);

  ASSERT_EQ(send(agent, sel::term), 0);
  // The destination opened again with the same style: the document is renewed.
  ASSERT_EQ(present(agent, {kel::string_item(host::attr::style, "Default")}), 0);
  ASSERT_EQ(send(agent, sel::end_run), 0);
  ASSERT_EQ(destroy(agent), 0);

  std::string recorded;
  for (const std::string& e : events) recorded += e + "\n";
  EXPECT_EQ(recorded, expected_file("oda_run.txt"));
  // The first object's view was announced to the output layer with the page mask.
  ASSERT_EQ(records().notices().size(), 2u);
  EXPECT_EQ(records().notices()[0].selector, host::output_selector::output_notice);
  EXPECT_EQ(records().notices()[0].items[0].address, first);
  EXPECT_EQ(records().notices()[0].items[2].integer, odatest::page_mask);
  EXPECT_FALSE(k.log().has_message(580, 225));
  EXPECT_EQ(status_lines(), 0) << k.log().all_text();
}

}  // namespace
}  // namespace oda_tests
