// The print context against the fake easel: geometry and margins from the device, reuse by a
// renewing document, the chains of paged contexts per task level and the named task
// pointers, output notices, final page messages, and what release gives back (the printing
// "Messages" value, the print unit, the fileref, the pool).
#include "common/prtctx.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/attrs.h"
#include "common/prtbind.h"
#include "kernel/core/memory.h"
#include "kernel/objects/objects.h"
#include "tests/common/print_fixture.h"

namespace {

using host::AttributeItem;
using host::Object;
using host::Status;
using kel::PrintContext;
using testing_support::PrintFixture;
namespace pf = kel::print_flags;

class PrintContexts : public PrintFixture {};

// Answers the "Messages" value as an integer, or -1 when it is absent or its data is not exactly
// four bytes. A value missing before and after a release therefore compares equal.
int32_t registry_messages(kernel::Kernel& k) {
  kernel::Registry& r = k.registry();
  const kernel::Registry::Value* v = r.value(r.find(r.root(), "CORE\\PRINTING"), "Messages");
  int32_t n = -1;
  if (v && v->data.size() == 4) std::memcpy(&n, v->data.data(), 4);
  return n;
}

// ---- geometry

TEST_F(PrintContexts, GeometryComesFromTheDeviceInformation) {
  struct Case {
    const char* name;
    double x_dpi, y_dpi;
    int32_t fixed;
    int32_t x_res, y_res, size_res, width, height, left_margin;
  };
  // size_res is the mean of the two resolutions: (300 + 600) / 2 = 450. With the fixed 1440 the
  // factor is 1440 / 300 = 4.8, and the margin is scaled before it is rounded: floor(118.11 * 4.8
  // + 0.5) = 567, while the rounded 118 times 4.8 would end at 566.
  const Case cases[] = {
      // 10 mm margins at 300 dpi: floor(10 * 11.811 + 0.5) = 118.
      {"device resolution", 300, 300, 0, 300, 300, 300, 2550, 3300, 118},
      {"unequal resolutions", 300, 600, 0, 300, 600, 450, 2550, 3300, 118},
      // A fixed resolution scales the page and the margins: 2550 * 4.8, 3300 * 4.8.
      {"fixed resolution", 300, 300, 1440, 1440, 1440, 1440, 12240, 15840, 567},
  };
  for (const auto& c : cases) {
    easel.settings.x_dots_per_mm = c.x_dpi / 25.4;
    easel.settings.y_dots_per_mm = c.y_dpi / 25.4;
    kel::GlobalArguments a = to_file("geometry.ps");
    a.fixed_resolution = c.fixed;
    PrintContext* p = open(a);
    ASSERT_NE(p, nullptr) << c.name;
    EXPECT_EQ(p->x_resolution, c.x_res) << c.name;
    EXPECT_EQ(p->y_resolution, c.y_res) << c.name;
    EXPECT_EQ(p->size_resolution, c.size_res) << c.name;
    EXPECT_EQ(p->page_width, c.width) << c.name;
    EXPECT_EQ(p->page_width_2, c.width) << c.name;
    EXPECT_EQ(p->page_width_drawing, c.width) << c.name;
    EXPECT_EQ(p->page_height, c.height) << c.name;
    EXPECT_EQ(p->left_margin, c.left_margin) << c.name;
    EXPECT_EQ(p->x_resolution_seventh, c.x_res / 7) << c.name;
    EXPECT_DOUBLE_EQ(p->x_scale, c.fixed ? c.fixed / c.x_dpi : 1.0) << c.name;
    EXPECT_EQ(term_global(p), 0) << c.name;
  }
}

TEST_F(PrintContexts, MarginsAreAtLeastThePhysicalMargins) {
  // Left: 2 mm against a physical 5 mm; top: unanswered (0) against 3 mm; bottom: neither
  // answered; right: 12 mm against 5 mm.
  easel.settings.margins = {{8, 2.0}, {9, 12.0}, {19, 5.0}, {20, 5.0}, {21, 3.0}};
  PrintContext* p = open(to_file("margins.ps"));
  ASSERT_NE(p, nullptr);
  // At 11.811 dots per millimetre, 5 mm is 59.06 and becomes 59, 12 mm is 141.73 and becomes 142,
  // 3 mm is 35.43 and becomes 35. The 2 mm asked for on the left would be 24 and is raised to the
  // physical 59; the right margin already exceeds its physical 59 and stays.
  EXPECT_EQ(p->left_physical_margin, 59);
  EXPECT_EQ(p->left_margin, 59);
  EXPECT_EQ(p->right_margin, 142);
  EXPECT_EQ(p->top_physical_margin, 35);
  EXPECT_EQ(p->top_margin, 35);
  EXPECT_EQ(p->bottom_margin, 0);
  // All eight codes go out in one call, including 10, 11 and 22, which the settings leave out.
  // Splitting the query or reordering the codes changes this recorded text.
  EXPECT_EQ(easel.calls_of("yugdqpo"),
            std::vector<std::string>{"yugdqpo #1 8 9 10 11 19 20 21 22"});
  EXPECT_EQ(term_global(p), 0);
}

TEST_F(PrintContexts, ColourFollowsTheFlagsAndTheDevice) {
  struct Case {
    uint32_t flags;
    uint32_t device_flags;
    int32_t colours;
    int16_t colour_on, grey;
  };
  // Without a flag, 256 colours turn colour on. A device of two colours keeps it on but switches
  // to grey shades, and a device that reports grey scale turns colour off although colour_on was
  // asked for.
  const Case cases[] = {
      {0, 0, 256, 1, 0},
      {pf::colour_on, 0, 2, 1, 1},
      {pf::colour_off | pf::colour_on, 0, 256, 0, 0},  // colour off wins
      {pf::colour_on, host::device_flags::gray_scale, 256, 0, 0},
  };
  for (const auto& c : cases) {
    easel.settings.device_flags = c.device_flags;
    easel.settings.colour_count = c.colours;
    PrintContext* p = open(to_file("colour.ps", pf::postscript | c.flags));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->colour_on, c.colour_on) << c.flags;
    EXPECT_EQ(p->grey_shade_mode, c.grey) << c.flags;
    EXPECT_EQ(term_global(p), 0);
  }
}

TEST_F(PrintContexts, AnchorBaseMustBeLettersDigitsAndUnderscores) {
  struct Case {
    const char* text;
    const char* anchor;
    bool message;
  };
  // A character outside the allowed set makes the name fall back to "dest" and is reported once
  // under 530; an empty text falls back to the same name without a message.
  const Case cases[] = {{"toc_1", "toc_1", false}, {"toc-1", "dest", true}, {"", "dest", false}};
  for (const auto& c : cases) {
    k.log().clear();
    kel::GlobalArguments a = to_file("anchor.ps");
    a.anchor_base = c.text;
    PrintContext* p = open(a);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(text(p->anchor_base), c.anchor) << c.text;
    ASSERT_EQ(messages(530).size(), c.message ? 1u : 0u) << c.text;
    if (c.message) {
      EXPECT_EQ(messages(530)[0].arguments[0], "toc-1");
    }
    EXPECT_EQ(term_global(p), 0);
  }
}

// ---- reuse

TEST_F(PrintContexts, ARenewingDocumentKeepsTheContextOfItsDestinationKey) {
  kel::GlobalArguments a = to_file("renew.ps");
  a.destination_key = "LISTING";
  PrintContext* first = open(a);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->newly_built, 1);
  const size_t opened = easel.opens.size();

  // Only the reuse flag and the key are given, no file and no postscript bit, so whatever else the
  // reused context shows must come from the first open.
  kel::GlobalArguments renew;
  renew.flags = pf::reuse;
  renew.destination_key = "LISTING";
  PrintContext* again = open(renew);
  EXPECT_EQ(again, first);
  // Reuse does not add a use: with the count still at 1, a single release ends the context.
  EXPECT_EQ(again->use_count, 1);
  EXPECT_EQ(again->newly_built, 0);
  EXPECT_EQ(easel.opens.size(), opened) << "no second easel";
  EXPECT_TRUE(again->flags & pf::postscript) << "the kind bits are taken over";

  // Another key, or a printer named, builds a new context.
  renew.destination_key = "OTHER";
  PrintContext* other = open(renew);
  ASSERT_NE(other, nullptr);
  EXPECT_NE(other, first);
  EXPECT_EQ(term_global(other), 0);
  renew.destination_key = "LISTING";
  renew.printer = "PDF";
  // The key matches again, but naming a printer rules reuse out. The old LISTING context is
  // released in the course of this open, so first dangles from here on and must not be touched.
  PrintContext* replaced = open(renew);
  ASSERT_NE(replaced, nullptr);
  EXPECT_EQ(replaced->newly_built, 1);
  EXPECT_EQ(text(replaced->printer_name), "PDF");
  EXPECT_EQ(named(kel::task_pointer::gendoc_pages), replaced);
  EXPECT_EQ(replaced->older_link, nullptr) << "the old context was released";
  EXPECT_EQ(term_global(replaced), 0);
}

TEST_F(PrintContexts, ReleaseAgainGivesNoContextAndLeavesNothingBehind) {
  kel::GlobalArguments a = to_file("again.ps", pf::postscript | pf::release_again);
  // Null with status 0 is a success here. A caller has to look at the status, not just the
  // pointer, to tell this from a failed open.
  EXPECT_EQ(open(a), nullptr);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(easel.open_easels(), 0);
  EXPECT_EQ(named(kel::task_pointer::gendoc_pages), nullptr);
  EXPECT_EQ(named_pointer(kel::task_pointer::any_global), nullptr);
}

// ---- chains and named pointers

TEST_F(PrintContexts, ReleasingTheMiddleOfThreeKeepsTheOthersLinked) {
  // The contexts of one task level form a doubly linked chain, a to b to c from oldest to newest,
  // and gendoc_pages names the newest. Releasing b has to join a and c and leave the pointer
  // alone; releasing c has to move the pointer back to a.
  PrintContext* a = open(to_file("a.ps"));
  PrintContext* b = open(to_file("b.ps"));
  PrintContext* c = open(to_file("c.ps"));
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(a->newer_link, b);
  EXPECT_EQ(b->older_link, a);
  EXPECT_EQ(named(kel::task_pointer::gendoc_pages), c);

  EXPECT_EQ(term_global(b), 0);
  EXPECT_EQ(a->newer_link, c);
  EXPECT_EQ(c->older_link, a);
  EXPECT_EQ(named(kel::task_pointer::gendoc_pages), c);
  EXPECT_EQ(term_global(c), 0);
  EXPECT_EQ(a->newer_link, nullptr);
  EXPECT_EQ(named(kel::task_pointer::gendoc_pages), a);
  EXPECT_EQ(term_global(a), 0);
  EXPECT_EQ(named(kel::task_pointer::gendoc_pages), nullptr);
}

TEST_F(PrintContexts, AnInnerTaskLevelHangsItsContextsUnderTheOuterNewest) {
  PrintContext* outer = open(to_file("outer.ps"));
  ASSERT_NE(outer, nullptr);
  // A second task level made by hand: it names the current one as its outer level and shares its
  // pool. The opens below run at this level because the task's context pointer is switched to it.
  host::TaskContext inner{};
  inner.outer = k.tasks().task_context();
  inner.pool = k.tasks().task_context()->pool;
  host::TaskContext* saved = k.gcb()->task->context;
  k.gcb()->task->context = &inner;
  PrintContext* first = open(to_file("inner1.ps"));
  PrintContext* second = open(to_file("inner2.ps"));
  ASSERT_TRUE(first && second);
  // Both inner contexts have outer as their parent, but outer's child_link names only the newest;
  // first is reached from second through older_link. When second goes, child_link steps back to
  // first.
  EXPECT_EQ(first->parent_link, outer);
  EXPECT_EQ(second->parent_link, outer);
  EXPECT_EQ(second->older_link, first);
  EXPECT_EQ(outer->child_link, second);
  EXPECT_EQ(named(kel::task_pointer::gendoc_pages, &inner), second);
  EXPECT_EQ(named(kel::task_pointer::gendoc_pages), outer);

  EXPECT_EQ(term_global(second), 0);
  EXPECT_EQ(outer->child_link, first);
  EXPECT_EQ(named(kel::task_pointer::gendoc_pages, &inner), first);
  EXPECT_EQ(term_global(first), 0);
  EXPECT_EQ(outer->child_link, nullptr);
  // The outer level is put back before outer is released and before inner, a local, goes out of
  // scope.
  k.gcb()->task->context = saved;
  EXPECT_EQ(term_global(outer), 0);
}

TEST_F(PrintContexts, TheCurrentContextIsPublishedAndHandedBackOnRelease) {
  PrintContext* a = open(to_file("a.ps"));
  PrintContext* b = open(to_file("b.ps"));
  ASSERT_TRUE(a && b);
  // Three pointers move together: the current context also supplies the easel and the device
  // block. any_global_older remembers which context gets them back.
  EXPECT_EQ(named_pointer(kel::task_pointer::any_global), b);
  EXPECT_EQ(named_pointer(kel::task_pointer::easel), b->drawing_easel);
  // This pointer leads into the context record itself, so release has to redirect it or it would
  // outlive the memory it points to.
  EXPECT_EQ(named_pointer(kel::task_pointer::device_info), &b->device_block);
  EXPECT_EQ(b->any_global_older, a);
  EXPECT_EQ(std::string(b->device_block.eye_catcher, 8), "KELPRINT");

  EXPECT_EQ(term_global(b), 0);
  EXPECT_EQ(named_pointer(kel::task_pointer::any_global), a);
  EXPECT_EQ(named_pointer(kel::task_pointer::easel), a->drawing_easel);
  EXPECT_EQ(named_pointer(kel::task_pointer::device_info), &a->device_block);
  EXPECT_EQ(term_global(a), 0);
  EXPECT_EQ(named_pointer(kel::task_pointer::any_global), nullptr);
  EXPECT_EQ(named_pointer(kel::task_pointer::easel), nullptr);
}

TEST_F(PrintContexts, MeasuringContextsHaveTheirOwnPointers) {
  struct Case {
    uint32_t flag;
    const char* pointer;
    bool any_global;
  };
  // Each kind of measuring context is found under its own name and leaves gendoc_pages alone. Of
  // the four, only the rtf one is also published as any_global.
  const Case cases[] = {
      {pf::rtf_measuring, kel::task_pointer::rtf_measurement, true},
      {pf::html_measuring, kel::task_pointer::html_measurement, false},
      {pf::latex_measuring, kel::task_pointer::latex_measurement, false},
      {0x800000, kel::task_pointer::measurement, false},
  };
  for (const auto& c : cases) {
    kel::GlobalArguments a;
    a.flags = c.flag;
    a.label = "MEASURE";
    PrintContext* p = open(a);
    ASSERT_NE(p, nullptr) << c.pointer;
    EXPECT_EQ(named(c.pointer), p) << c.pointer;
    EXPECT_EQ(named(kel::task_pointer::gendoc_pages), nullptr) << c.pointer;
    EXPECT_EQ(named_pointer(kel::task_pointer::any_global), c.any_global ? p : nullptr)
        << c.pointer;
    EXPECT_EQ(term_global(p), 0);
    EXPECT_EQ(named(c.pointer), nullptr) << c.pointer;
    EXPECT_EQ(named_pointer(kel::task_pointer::any_global), nullptr) << c.pointer;
  }
  EXPECT_TRUE(messages(380).empty() && messages(381).empty() && messages(384).empty())
      << "measuring contexts count no pages";
}

// ---- notices, final messages and release

TEST_F(PrintContexts, OutputFileNoticesTellTheHostWhatWasWritten) {
  PrintContext* p = open(to_file("report.pdf", pf::pdf));
  ASSERT_NE(p, nullptr);
  const auto& notices = k.printing().notices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].kind, 512);
  EXPECT_EQ(notices[0].event, 16);
  const std::string& packet = notices[0].packet;
  // The packet is 37 bytes longer than the path: the path starts at offset 32 and five bytes
  // follow it. The words read below are the total length at 0, the origin at 20 and the path
  // length at 28, so a path of 20 characters gives 57, 527 and 20.
  ASSERT_EQ(packet.size(), files[0].size() + 37);
  int32_t words[3];
  std::memcpy(&words[0], packet.data(), 4);
  std::memcpy(&words[1], packet.data() + 20, 4);
  std::memcpy(&words[2], packet.data() + 28, 4);
  EXPECT_EQ(words[0], static_cast<int32_t>(packet.size()));
  EXPECT_EQ(words[1], 527) << "the output came from a path";
  EXPECT_EQ(words[2], static_cast<int32_t>(files[0].size()));
  EXPECT_EQ(packet.substr(32, files[0].size()), files[0]);

  EXPECT_EQ(term_global(p), 0);
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[1].event, 32);
  EXPECT_EQ(k.printing().produced_files(), std::vector<std::string>{files[0]});
}

TEST_F(PrintContexts, FinalMessagesCountThePages) {
  ASSERT_EQ(k.registry().load_text(
                "[CORE\\PRINTING\\PRINTERS\\NOWHERE\\ADVANCED]\n\"Driver\" = \"KELPDPSL\"\n"
                "[CORE\\PRINTING\\PRINTERS\\NOWHERE\\PRINTER SETUP\\OUTPUT]\n"
                "\"Device type\" = \"DUMMY\"\n\"Destination\" = \"\"\n",
                "test"),
            0);
  struct Case {
    bool to_file;
    int32_t pages, page_state;
    bool generic;
    int32_t number;
    std::vector<std::string> arguments;  // after the label
  };
  // The count is pages_written, plus one when page_state is 0: 0 pages with state 0 count as 1
  // (381), 0 pages with state 1 as none (384). With a file the message is 380 for several pages
  // and 381 for one; without a file it is 382 and 383. GENERIC replaces the path but not the
  // count, and 384 carries the label twice.
  const Case cases[] = {
      {true, 2, 1, false, 380, {"2", "<file>"}},
      {true, 0, 0, false, 381, {"1", "<file>"}},  // the last page still counts
      {true, 1, 1, true, 381, {"1", "(GENERIC in effect - filepath suppressed)"}},
      {false, 3, 1, false, 382, {"3"}},
      {false, 1, 1, false, 383, {"1"}},
      {true, 0, 1, false, 384, {"PROC"}},
  };
  for (const auto& c : cases) {
    k.options().set_boolean("GENERIC", c.generic);
    kel::GlobalArguments a = to_file("pages.ps", 0);
    if (!c.to_file) {
      a = kel::GlobalArguments{};
      a.printer = "NOWHERE";
      a.label = "PROC";
    }
    PrintContext* p = open(a);
    ASSERT_NE(p, nullptr);
    // Nothing is printed in this test: the counters that release reads are written straight into
    // the context.
    p->pages_written = c.pages;
    p->page_state = c.page_state;
    k.log().clear();
    EXPECT_EQ(term_global(p), 0);
    const auto found = messages(c.number);
    ASSERT_EQ(found.size(), 1u) << c.number;
    std::vector<std::string> expected{"PROC"};
    // The real path is known only after to_file has made it, so the table holds a placeholder that
    // is swapped here for the latest file.
    for (const auto& s : c.arguments) expected.push_back(s == "<file>" ? files.back() : s);
    EXPECT_EQ(found[0].arguments, expected) << c.number;
  }
  k.options().set_boolean("GENERIC", false);
}

TEST_F(PrintContexts, ReleaseGivesBackWhatTheContextHeld) {
  const int32_t messages_before = registry_messages(k);
  easel.settings.pini_status = 1;  // printing cannot be readied: the host print unit is used
  PrintContext* p = open(to_file("held.ps"));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(registry_messages(k), 0) << "printers keep quiet while the document prints";
  EXPECT_TRUE(k.printing().print_unit_open());
  const std::string fileref(p->fileref_name, 8);
  EXPECT_NE(k.files().find(fileref), nullptr);
  EXPECT_EQ(easel.open_easels(), 1);
  // Any non-null addresses do; they give release a window and a panel to free. The calls expected
  // below fix the order: the panel first, then the window, and the print unit last.
  p->print_unit_window = &p->pages_written;
  p->print_unit_panel = &p->page_state;

  EXPECT_EQ(term_global(p), 0);
  EXPECT_EQ(registry_messages(k), messages_before);
  EXPECT_FALSE(k.printing().print_unit_open());
  EXPECT_EQ(k.files().find(fileref), nullptr) << "the fileref it assigned is deassigned";
  EXPECT_EQ(easel.open_easels(), 0);
  std::vector<std::string> unit;
  for (const auto& call : k.printing().print_unit_calls()) unit.push_back(call.service);
  EXPECT_EQ(unit, (std::vector<std::string>{"xuropen", "xufrpan", "xufrwnd", "xurclos"}));
}

// The "Messages" value cannot be put back when the printing key is gone: release says so,
// and still deassigns the fileref, closes the print unit and gives the pool back.
TEST_F(PrintContexts, AFailedRestoreOfMessagesStillReleasesTheContext) {
  easel.settings.pini_status = 1;
  PrintContext* p = open(to_file("restore.ps"));
  ASSERT_NE(p, nullptr);
  const std::string fileref(p->fileref_name, 8);
  ASSERT_NE(k.files().find(fileref), nullptr);
  const host::PoolObject* pool = p->pool;
  ASSERT_TRUE(k.memory().is_pool(pool));
  kernel::Registry& r = k.registry();
  // Renaming the key makes its lookup fail at release, when the old value is to be written back.
  // This has to come after the open, which still needs the key under its old name to silence the
  // printers.
  r.find(r.root(), "CORE\\PRINTING")->name = "PRINTING MOVED";

  // The failure shows in the result but does not cut the release short: the fileref, the print
  // unit, the pool and the easel are still given back.
  EXPECT_TRUE(host::failed(term_global(p)));
  EXPECT_EQ(messages(340).size(), 1u) << "the value that could not be written is named";
  EXPECT_EQ(k.files().find(fileref), nullptr) << "the fileref it assigned is deassigned";
  EXPECT_FALSE(k.printing().print_unit_open());
  EXPECT_FALSE(k.memory().is_pool(pool)) << "the context's pool is released";
  EXPECT_EQ(easel.open_easels(), 0);
}

TEST_F(PrintContexts, AUseCountAboveOneKeepsTheContext) {
  PrintContext* p = open(to_file("shared.ps"));
  ASSERT_NE(p, nullptr);
  // Setting the count imitates a second user. The first release then gives up one use and leaves
  // the easel and the named pointer as they are, so p stays valid until the second release.
  p->use_count = 2;
  EXPECT_EQ(term_global(p), 0);
  EXPECT_EQ(easel.open_easels(), 1);
  EXPECT_EQ(named(kel::task_pointer::gendoc_pages), p);
  EXPECT_EQ(term_global(p), 0);
  EXPECT_EQ(easel.open_easels(), 0);
}

TEST_F(PrintContexts, TheEaselsCloseStatusIsTheResult) {
  PrintContext* p = open(to_file("close.ps"));
  ASSERT_NE(p, nullptr);
  // The easel's status is passed on unchanged, yet the context is gone all the same. A failed
  // status from release is therefore no reason to release p again.
  easel.settings.close_status = host::make_status(0x80001234);
  EXPECT_EQ(term_global(p), host::make_status(0x80001234));
  EXPECT_EQ(named(kel::task_pointer::gendoc_pages), nullptr);
}

TEST_F(PrintContexts, AFailureReleasesTheContextAndRestoresThePrinterPath) {
  // A known path to return to: the open switches the printer to PDF while the easel opens, and the
  // failure has to undo that.
  set_printer_path("");
  easel.settings.open_status = host::make_status(0x80004321);
  easel.settings.open_gives_handle = false;
  const host::PoolObject* task_pool = k.gcb()->task_pool;
  const size_t blocks = k.memory().live_blocks(task_pool);
  EXPECT_EQ(open(to_file("fails.pdf", pf::pdf)), nullptr);
  EXPECT_EQ(status, host::make_status(0x80004321));
  ASSERT_EQ(easel.opens.size(), 1u);
  EXPECT_EQ(easel.opens[0].printer, "PDF") << "the printer was set while the easel opened";
  EXPECT_EQ(printer_path(), "");
  EXPECT_EQ(easel.printer_name, "") << "the printer items follow the restored option";
  EXPECT_EQ(named(kel::task_pointer::gendoc_pages), nullptr);
  EXPECT_EQ(k.memory().live_blocks(task_pool), blocks);
  EXPECT_EQ(k.printing().notices().size(), 0u);
}

// Printing that cannot be readied falls back to the host's print unit, but memory that ran
// out while it was readied fails the open with that status: no unit, no easel, no notice.
TEST_F(PrintContexts, PrintingThatCannotBeReadiedForWantOfMemoryFailsTheOpen) {
  const struct {
    const char* name;
    host::Status pini;
    bool opened;
  } cases[] = {{"not ready", 1, true}, {"out of memory", host::status::no_memory, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    easel.settings.pini_status = c.pini;
    // Opens and notices pile up across the cases. The first list is emptied and the second is
    // measured, or the successful first case would spoil the checks of the failing one.
    easel.opens.clear();
    const size_t notices = k.printing().notices().size();
    PrintContext* p = open(to_file("ready.ps"));
    EXPECT_EQ(p != nullptr, c.opened);
    EXPECT_EQ(k.printing().print_unit_open(), c.opened);
    EXPECT_EQ(easel.opens.empty(), !c.opened);
    if (p) {
      EXPECT_EQ(term_global(p), 0);
    } else {
      EXPECT_EQ(status, host::status::no_memory);
      EXPECT_EQ(k.printing().notices().size(), notices);
    }
  }
  easel.settings.pini_status = 0;
}

TEST_F(PrintContexts, OutOfMemoryForTheRecordFailsCleanly) {
  k.memory().fail_nth(1);
  EXPECT_EQ(open(to_file("memory.ps")), nullptr);
  EXPECT_EQ(status, host::status::no_memory);
  EXPECT_TRUE(easel.opens.empty());
}

// ---- the output agent

struct AgentFields {
  // Instance data of the test's agent class. The numbers are the attribute codes that
  // agent_attributes binds to these fields by offset, so code that knows only the codes can read
  // and write them.
  Object* string_manager;  // 284
  void* print_context;     // 1062
  int32_t default_colour;  // what default_color answers
};

// Answers through the first item of the argument list; with an empty list it writes nothing and
// still returns 0. The fields are located through the instance offset of the object's own class,
// which here is the agent class itself.
Status agent_default_color(void* object, void* cls, int32_t, int32_t count, AttributeItem* list) {
  auto* agent = static_cast<Object*>(object);
  const auto& f = *reinterpret_cast<AgentFields*>(reinterpret_cast<uint8_t*>(agent) +
                                                  agent->class_node->info->instance_offset);
  if (count > 0) kel::put_int(list[0], f.default_colour);
  return 0;
}

constexpr kernel::ObjectSystem::HostMethod agent_methods[] = {{2295, &agent_default_color}};
const host::AttributeTableEntry agent_attributes[] = {
    {.code = 284, .offset = offsetof(AgentFields, string_manager), .flags = 0x200, .type = 12},
    {.code = 1062, .offset = offsetof(AgentFields, print_context), .flags = 0x100, .type = 7},
};

TEST_F(PrintContexts, TheOutputAgentGivesColourAndStringManager) {
  ASSERT_EQ(k.objects().define_host_class(
                {"test", "agent", "", sizeof(AgentFields), agent_methods, agent_attributes, {}}),
            0);
  ASSERT_EQ(k.objects().define_host_class({"test", "manager", "", 0, {}, {}, {}}), 0);
  Object* agent = nullptr;
  Object* manager = nullptr;
  ASSERT_EQ(k.objects().create("test", "agent", 0, nullptr, &agent), 0);
  ASSERT_EQ(k.objects().create("test", "manager", 0, nullptr, &manager), 0);
  auto& f = *reinterpret_cast<AgentFields*>(reinterpret_cast<uint8_t*>(agent) +
                                            agent->class_node->info->instance_offset);
  f.string_manager = manager;
  f.default_colour = 0;
  // A non-null start value, so that the null checked at the end proves that the field was written.
  f.print_context = &f;

  kel::GlobalArguments a = to_file("agent.ps");
  a.output_agent = agent;
  PrintContext* p = open(a);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->colour_on, 0) << "the agent's default_color";
  // The link is embedded in the context record and hangs in the manager's list. Release has to
  // unhook it before the record is freed, or the list would lead into freed memory.
  EXPECT_EQ(manager->links, &p->string_manager_link);
  EXPECT_EQ(p->string_manager_link.owner, manager);

  EXPECT_EQ(term_global(p), 0);
  EXPECT_EQ(manager->links, nullptr);
  EXPECT_EQ(f.print_context, nullptr) << "release takes the context from the agent";
}

}  // namespace
