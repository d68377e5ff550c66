// The printer device block and print initialisation: the block filled from a query-only
// easel on the task's printer and its registry flags, the default printer, and the host's
// answer when the printing mode leaves printing to it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "printing/yugpodk.h"
#include "tests/printing/devmgr_fixture.h"
#include "tests/support/fake_display.h"

namespace printing_tests {
namespace {

namespace flags = host::device_flags;

class DeviceBlock : public DeviceManager {};

TEST_F(DeviceBlock, FlagsFollowTheVisualTypeAndTheColourDepth) {
  struct Case {
    const char* advanced;  // registry lines of the printer's ADVANCED key
    uint32_t flags;
    int32_t colour_count;
  };
  const Case cases[] = {
      {"\"Visual Type\" = \"True Color\"\n\"Colour Depth\" = 8\n", flags::true_color | 0x8, 256},
      {"\"Colour Depth\" = 8\n", flags::static_gray | 0x10, 256},
      {"\"Colour Depth\" = 1\n", flags::static_gray | 0x4, 2},
      {"\"Visual Type\" = \"Gray Scale\"\n\"Colour Depth\" = 4\n", flags::gray_scale | 0x10, 16},
      {"\"Visual Type\" = \"Gray Scale\"\n\"Colour Depth\" = 1\n", flags::gray_scale | 0x4, 2},
      {"\"Visual Type\" = \"Direct Color\"\n", flags::direct_color | 0x8, 2},
      {"\"Visual Type\" = \"Pseudo Color\"\n", flags::pseudo_color | 0x8, 2},
      {"\"Visual Type\" = \"Static Color\"\n\"Colour Depth\" = 24\n", flags::static_color | 0x8, 1 << 24},
      {"\"Visual Type\" = \"Static Gray\"\n\"Baseline Rotation\" = 1\n\"Glyph Rotation\" = 1\n",
       flags::static_gray | 0x4 | flags::baseline_rotation | flags::glyph_rotation, 2},
      {"\"Baseline Rotation\" = 2\n", flags::static_gray | 0x4, 2},  // on only when 1
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string printer = "DEVBLK" + std::to_string(++n);
    ASSERT_EQ(k.registry().load_text("[CORE\\PRINTING\\PRINTERS\\" + printer + "\\ADVANCED]\n"
                                     "\"DRIVER\" = \"KELTSTP\"\n" + c.advanced, "job"), 0);
    ASSERT_EQ(use_printer(printer), 0);
    host::PrinterDeviceBlock* block = nullptr;
    ASSERT_EQ(yuggpdb(&block), 0) << printer;
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->flags, c.flags) << c.advanced;
    EXPECT_EQ(block->colour_count, c.colour_count) << c.advanced;
    EXPECT_EQ(std::string(block->eye_catcher, 8), "KELPRINT");
    EXPECT_EQ(block->filled, 1);
    EXPECT_EQ(block->text_rows, 3300 / 50);
    EXPECT_EQ(block->text_columns, 2550 / 25);
    EXPECT_EQ(block->text_rows_again, block->text_rows);
    EXPECT_EQ(block->cell_width, 25);
    EXPECT_EQ(block->cell_height, 50);
    EXPECT_DOUBLE_EQ(block->x_dots_per_mm, 300 / 25.4);
    block->flags = 0;  // bits are only ever added: each case starts clear
  }
}

TEST_F(DeviceBlock, WithoutAPrinterTheDefaultPrinterOrTheHostAnswers) {
  ASSERT_EQ(k.registry().load_text("[CORE\\PRINTING]\n\"Default Printer\" = \"TESTP\"\n", "job"), 0);
  host::PrinterDeviceBlock* block = nullptr;
  ASSERT_EQ(yuggpdb(&block), 0);
  EXPECT_EQ(block->flags, flags::true_color | 0x8u) << "TESTP's visual type";
  testing_support::FakeDisplay screen;
  // Printing mode 0, or the menu switch 0: the host's block.
  struct Case {
    double mode, menu;
  };
  for (const Case c : {Case{0, 1}, Case{1, 0}}) {
    k.options().set_numeric("PRINTMODE", c.mode, 4340);
    k.options().set_numeric("CPRINTMENUSWITCH", c.menu);
    screen.calls.clear();
    EXPECT_EQ(yuggpdb(&block), testing_support::FakeDisplay::answer(host::slot::wuggpdb));
    EXPECT_EQ(screen.calls, (std::vector<std::string>{"wuggpdb " + testing_support::pointer_text(&block)}));
  }
}

TEST_F(DeviceBlock, PrintInitialisationSettlesThePrinter) {
  // With a printer path: the paper option goes to item 2, the printer must have a key.
  ASSERT_EQ(use_printer("TESTP"), 0);
  ASSERT_EQ(xyrcset(4265, "TESTP", 5, 0, nullptr), 0);
  k.options().set_character("PAPERSIZE", "A4", 4260);
  EXPECT_EQ(yugpini(task(), 0, 0), 0);
  char paper[16];
  host::PrinterOptionItem item{};
  item.code = host::printer_option::paper_name;
  item.value = sizeof paper;
  item.buffer = paper;
  ASSERT_EQ(yugqpop(task(), &item, 1), 0);
  EXPECT_EQ(std::string(paper, item.length), "A4");
  void* found = nullptr;
  EXPECT_EQ(xytngp(task(), 2, "YUGP.DEVICE", 11, &found, nullptr), 0);
  // Without a path, mode 0 asks host printing, then yufopen; neither exists here, so the
  // default printer serves, as it does for mode 1.
  ASSERT_EQ(xyrcset(4265, "", 0, 0, nullptr), 0);
  k.options().set_numeric("PRINTMODE", 0, 4340);
  EXPECT_EQ(yugpini(k.tasks().session_context(), 0, 0), 0);
  EXPECT_EQ(xytngp(k.tasks().session_context(), 2, "YUGP.DEVICE", 11, &found, nullptr), 0);
  k.options().set_numeric("PRINTMODE", 1, 4340);
  // A default printer without a key fails and makes no block.
  ASSERT_EQ(k.registry().load_text("[CORE\\PRINTING]\n\"Default Printer\" = \"GONE\"\n", "job"), 0);
  EXPECT_TRUE(host::failed(yugpini(k.tasks().system_context(), 0, 0)));
  EXPECT_NE(xytngp(k.tasks().system_context(), 2, "YUGP.DEVICE", 11, &found, nullptr), 0);
  // The host's printer selection module cannot be installed here.
  EXPECT_EQ(k.modules().host_module_installs().size(), 0u);
}

TEST_F(DeviceBlock, yugpodkTakesTheDefaultPrinterForAnEmptyName) {
  host::PrinterName name{};
  void* key = nullptr;
  ASSERT_EQ(yugpodk(task(), &name, &key), 0);
  EXPECT_EQ(std::string(name.text, name.length), "POSTSCRIPT");
  EXPECT_NE(key, nullptr);
  EXPECT_EQ(xaaclos(task(), key), 0);
  name = {};
  std::memcpy(name.text, "NONE", 4);
  name.length = 4;
  EXPECT_TRUE(host::failed(yugpodk(task(), &name, &key)));
  EXPECT_EQ(k.registry().open_keys(), 0u);
}

}  // namespace
}  // namespace printing_tests
