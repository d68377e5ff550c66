// The kernel's title store and its services (xtitinf, xtittgt, xtitfgt, xbytitl, xptitfm),
// titles and footnotes from a job, and the graphics kernel's entries: the display colour
// service without a display and the start, stop and reset entries.
#include "kernel/titles/titles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "host/graphics.h"
#include "host/services.h"
#include "kernel/files/catalogs.h"
#include "kernel/graphics/graphics.h"
#include "kernel/job/job.h"
#include "kernel/core/kernel.h"
#include "kernel/core/log.h"
#include "kernel/core/options.h"
#include "kernel/core/services.h"
#include "kernel/core/tasks.h"
#include "tests/kernel/temp_dir.h"

namespace {

namespace rec = kernel::title_records;
using List = kernel::Titles::List;

// Exercises the title store from both sides: tests fill it through k.titles(), a job or by-group
// values, then read it back through the C services or by walking the records on the session's
// graphics block. The services take no kernel argument, so the constructor points the global
// anchor at this test's kernel before a test body runs. Log output is switched off, but records
// are still kept, and some tests check that none were made. The last two tests cover the graphics
// entries and the opening of the device catalogs.
class Titles : public ::testing::Test {
 protected:
  Titles() {
    v_global_gcb_anchor = k.gcb();
    k.log().set_stream(nullptr);
  }
  // The text is built from the reported length, not up to a terminator. The length starts at -1 so
  // that a service that leaves it alone cannot pass for an empty line. The room must not exceed
  // the 1024 bytes of the buffer.
  std::string title(int32_t number, int32_t room = 1024) {
    char buffer[1024];
    int32_t length = -1;
    EXPECT_EQ(xtittgt(number, buffer, room, &length), 0);
    return std::string(buffer, static_cast<size_t>(length));
  }
  // xbytitl substitutes in place, so the buffer is first stretched to the room the result may
  // take. The filler is '#', the character that also starts a marker, so reading past the given
  // text length would show up in the result.
  std::string substituted(const std::string& text, int32_t room) {
    std::string buffer = text;
    buffer.resize(std::max<size_t>(text.size(), static_cast<size_t>(room)), '#');
    int32_t n = xbytitl(buffer.data(), static_cast<int32_t>(text.size()), room);
    return buffer.substr(0, static_cast<size_t>(n));
  }

  kernel::Kernel k;
};

TEST_F(Titles, TheStoreHangsOnTheSessionsGraphicsBlock) {
  host::TaskContext* session = k.tasks().session_context();
  ASSERT_NE(session->graphics, nullptr);
  ASSERT_NE(session->graphics->titles, nullptr);
  EXPECT_EQ(k.tasks().task_context()->graphics, nullptr) << "found through the enclosing task";
  // Set out of order on purpose: the chain must come out sorted as 1, 2, 5, with no records for
  // the missing 3 and 4.
  k.titles().set_line(List::title, 2, "Two");
  k.titles().set_line(List::title, 1, "One");
  k.titles().set_line(List::title, 5, "Five");
  const host::TitleLine* line = session->graphics->titles->title;
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->number, 1);
  EXPECT_EQ(line->next->number, 2);
  EXPECT_EQ(line->next->next->number, 5);
  EXPECT_EQ(line->next->next->next, nullptr);
  EXPECT_EQ(std::string(line->text, line->text_length), "One");
  EXPECT_EQ(line->record_length, 12);
  k.titles().set_line(List::title, 2, "");
  EXPECT_EQ(session->graphics->titles->title->next->number, 5) << "an empty line is removed";
  k.titles().clear(List::title);
  EXPECT_EQ(session->graphics->titles->title, nullptr);
}

TEST_F(Titles, ServicesAnswerCountsAndTexts) {
  k.titles().set_line(List::title, 1, "First title");
  k.titles().set_line(List::title, 3, "Third");
  k.titles().set_line(List::footnote, 2, "A footnote");
  // Attribute records and names kept in the text block are not part of the line's text.
  k.titles().set_line(List::title, 4, "ArialHello, world",
                      {rec::font(0, 5), rec::justify('L'), rec::text(5, 6), rec::colour("RED"), rec::text(11, 6)});
  // Both start at -1 so that an answer left unset cannot match.
  int32_t titles = -1, footnotes = -1;
  EXPECT_EQ(xtitinf(&titles, &footnotes), 0);
  // The answer is the highest line number in use, not how many lines are set: titles 1, 3 and 4
  // give 4, and footnote 2 alone gives 2.
  EXPECT_EQ(titles, 4);
  EXPECT_EQ(footnotes, 2);
  EXPECT_EQ(title(1), "First title");
  EXPECT_EQ(title(1, 5), "First") << "cut to the room";
  EXPECT_EQ(title(2), "") << "an absent line";
  // Bytes 0 to 4 of the block hold the font name "Arial". The two text records cover bytes 5 to
  // 10, "Hello,", and 11 to 16, " world", and the answer joins them.
  EXPECT_EQ(title(4), "Hello, world");
  char buffer[32];
  int32_t length = -1;
  EXPECT_EQ(xtitfgt(2, buffer, sizeof buffer, &length), 0);
  EXPECT_EQ(std::string(buffer, length), "A footnote");
  // An absent footnote is no error: the status is 0 and the length 0.
  EXPECT_EQ(xtitfgt(1, buffer, sizeof buffer, &length), 0);
  EXPECT_EQ(length, 0);
}

TEST_F(Titles, ByGroupValuesAreSubstitutedWithinTheRoom) {
  k.titles().set_by_group({{"Sex", "F"}, {"Age", "12"}});
  struct Case {
    const char* text;
    int32_t room;
    const char* expected;
  };
  // The number after a marker counts by-group variables from 1, and the marker's case does not
  // matter. Its digits are read as a whole: with two variables "#BYVAL12" stays as it is and does
  // not become "F2". In the room of 8, the by line "Sex=F Age=12" is cut after its eighth byte.
  const Case cases[] = {
      {"Sex: #BYVAL1", 100, "Sex: F"},
      {"#byvar2=#BYVAL2", 100, "Age=12"},
      {"Group #BYLINE.", 100, "Group Sex=F Age=12."},
      {"#BYVAL3 and #BYVAL and #BYVAL0", 100, "#BYVAL3 and #BYVAL and #BYVAL0"},  // no such value
      {"#BYVAL12", 100, "#BYVAL12"},
      {"#BYLINE", 8, "Sex=F Ag"},  // cut to the room
      {"plain", 100, "plain"},
  };
  for (const Case& c : cases) EXPECT_EQ(substituted(c.text, c.room), c.expected) << c.text;
  k.titles().set_by_group({});
  // An empty list leaves the by-group block in place with a count of 0, so readers can follow the
  // pointer.
  EXPECT_EQ(k.tasks().session_context()->graphics->by_group->count, 0);
}

TEST_F(Titles, TheDateLineIsFixedUnderGeneric) {
  k.options().set_boolean("GENERIC", true);
  char buffer[64];
  int32_t length = 0;
  ASSERT_EQ(xptitfm(nullptr, buffer, &length, 0, 40, 0, 1, 0, 0), 0);
  ASSERT_EQ(length, 40);
  const std::string date = "00:00 Thursday, January 1, 1970";
  // The date is set flush right: it has 31 characters, so a width of 40 puts 9 blanks before it.
  EXPECT_EQ(std::string(buffer, 40), std::string(40 - date.size(), ' ') + date);
  ASSERT_EQ(xptitfm(nullptr, buffer, &length, 0, 12), 0);
  EXPECT_EQ(std::string(buffer, length), "00:00 Thursd") << "a narrow line keeps the start";
  // A width of 0 is refused, while a width that is merely too narrow cuts the text.
  EXPECT_EQ(xptitfm(nullptr, buffer, &length, 0, 0), host::status::bad_request);

  k.options().set_boolean("GENERIC", false);
  ASSERT_EQ(xptitfm(nullptr, buffer, &length, 0, 60), 0);
  std::string now(buffer, length);
  EXPECT_EQ(now.size(), 60u);
  // The real clock is in use here, so the test can check just the width and that the year starts
  // with 20.
  EXPECT_NE(now.find(", 20"), std::string::npos) << now;
}

TEST_F(Titles, AJobFeedsTitlesAndFootnotes) {
  // The empty second title keeps its place in the list, so "Third" becomes title 3 and not title
  // 2.
  auto job = nlohmann::json::parse(R"({"titles": ["Report", "", "Third"], "footnotes": ["Source: kel"]})");
  kernel::JobError error;
  ASSERT_TRUE(kernel::validate_job(job, "job.json", error)) << error.text();
  kernel::apply_job(k, job);
  EXPECT_EQ(k.titles().highest(List::title), 3);
  EXPECT_EQ(k.titles().line_text(List::title, 1), "Report");
  EXPECT_EQ(k.titles().line_text(List::title, 2), "");
  EXPECT_EQ(k.titles().line_text(List::title, 3), "Third");
  EXPECT_EQ(k.titles().line_text(List::footnote, 1), "Source: kel");
}

TEST_F(Titles, TheGraphicsEntriesAnswerWithoutADisplay) {
  uint8_t rgb[3] = {7, 7, 7};
  EXPECT_TRUE(host::is_not_supported(wuggdmc(2, rgb)));
  EXPECT_EQ(rgb[0], 7) << "nothing is answered";
  EXPECT_EQ(gginit(nullptr), 0);
  EXPECT_EQ(ggstop(), 0);
  EXPECT_EQ(ggzrst(255), 0);
  // Every slot listed must have an implementation in place of its default, even wuggdmc, which
  // answers that it is not supported.
  for (const auto& slot : {host::slot::wuggdmc, host::slot::gginit, host::slot::ggstop, host::slot::ggzrst,
                           host::slot::xtitinf, host::slot::xtittgt, host::slot::xtitfgt, host::slot::xbytitl,
                           host::slot::xptitfm})
    EXPECT_FALSE(k.services().is_default(slot)) << slot.name;
  EXPECT_TRUE(k.log().records().empty()) << "no service reported itself unsupported";
}

TEST_F(Titles, TheGraphicsStateLeadsToTheDeviceCatalogs) {
  testing_support::TempDir root;
  k.catalogs().set_root(root.path());
  void* state = nullptr;
  ASSERT_EQ(xytngp(nullptr, 0, host::graphics_slot::state, 11, &state, nullptr), 0);
  // The caller gets the address of the kernel's own state, so devices opened later are visible
  // through the same pointer.
  EXPECT_EQ(state, &k.graphics().state());
  // Setting the root opens nothing by itself; open_devices fills this pointer.
  EXPECT_EQ(k.graphics().state().devices, nullptr) << "until the catalog root is known";
  ASSERT_EQ(k.graphics().open_devices(), 0);
  host::DeviceCatalogContext* context = k.graphics().state().devices;
  ASSERT_NE(context, nullptr);
  // The kelhelp catalog has its own slot and is not counted as a library.
  EXPECT_EQ(context->library_count, 0);
  EXPECT_NE(context->libraries[host::DeviceCatalogContext::kelhelp_slot], nullptr);
  // The root started out empty, so opening the devices is what put these entries there.
  EXPECT_TRUE(std::filesystem::exists(root.file("kelhelp/devices/png.dev")));
  EXPECT_TRUE(std::filesystem::exists(root.file("kelhelp/devices/kelprtc.dev")));
  EXPECT_TRUE(k.log().records().empty()) << "absent GDEVICE libraries are not reported";

  std::filesystem::create_directories(root.file("gdevice4/devices"));
  ASSERT_EQ(k.graphics().open_devices(), 0);
  EXPECT_EQ(k.graphics().state().devices->library_count, 1);
  // The two are kelhelp and gdevice4; a catalog left open by the first call would raise the count.
  EXPECT_EQ(k.catalogs().open_catalogs(), 2u) << "the first context's catalogs were closed";
}

}  // namespace
