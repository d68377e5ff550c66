// Device attributes on the shipped and on test registries, with the printer options asked of
// the device manager; units, margin fitting, rotated text boxes and arc polygons.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "drivers/common/yugpgda.h"
#include "host/services.h"
#include "kernel/objects/modules.h"
#include "tests/drivers/common/driver_fixture.h"

namespace driver_tests {
namespace {

namespace po = host::printer_option;

// The printers differ in what they leave out. BARE has an ADVANCED key without Color Depth and
// FINE has no ADVANCED key, which lead to different depths, and WIDE has unequal resolutions, so
// that a swap of the axes shows in the results.
constexpr char test_printers[] = R"(
[CORE\PRINTING\PRINTERS\BARE\ADVANCED]
"Driver" = "KELTSTP"
[CORE\PRINTING\PRINTERS\FINE\DEFAULT SETTINGS]
"Resolution" = "fine"
"Margin Units" = "IN"
"Margin Left" = 1
"Margin Right" = 1
[CORE\PRINTING\PRINTERS\FINE\PRINTER SETUP\RESOLUTION]
"Units" = "mm"
[CORE\PRINTING\PRINTERS\FINE\PRINTER SETUP\RESOLUTION\fine]
"Xresolution" = 12.0
"Yresolution" = 12.0
[CORE\PRINTING\PRINTERS\WIDE\DEFAULT SETTINGS]
"Resolution" = "600x300"
"Paper Size" = "Letter"
[CORE\PRINTING\PRINTERS\WIDE\PRINTER SETUP\RESOLUTION\600x300]
"Xresolution" = 600
"Yresolution" = 300
[CORE\PRINTING\PRINTERS\WIDE\ADVANCED]
"Color Depth" = 8
[CORE\PRINTING\PRINTERS\UNITS\U]
"PT" = "PT"
"Long" = "ABC"
"M" = "m"
"Empty" = ""
"cm" = "cm"
)";

// Options are set on the task and stay in force between calls to attributes, so a test that takes
// several readings has to put an option back itself, as the orientation is set to 0 again before
// the reading without margins.
class DeviceAttributesTest : public DriverKernel {
 protected:
  DeviceAttributesTest() : easel(std::make_unique<host::Easel>()) {
    k.modules().set_directories({KEL_MODULE_DIR, KEL_TEST_MODULE_DIR});
    load(test_printers);
    // yugpgda is given only the handle, so the handle has to point back to its easel, and the
    // easel needs the task as context because the printer options are set there.
    easel->handle.easel = easel.get();
    easel->context = task();
  }
  // Sets printer options of the session, as a user would.
  void set(int16_t code, const std::string& text) {
    host::PrinterOptionItem item{};
    item.code = code;
    item.length = static_cast<int32_t>(text.size());
    // The item borrows the caller's characters for the length of the call and counts them without
    // the terminator; the cast is needed only because the field is a plain char pointer.
    item.buffer = const_cast<char*>(text.data());
    ASSERT_EQ(yugspop(task(), &item, 1), 0) << code;
  }
  void set(int16_t code, double value) {
    host::PrinterOptionItem item{};
    item.code = code;
    item.real = value;
    ASSERT_EQ(yugspop(task(), &item, 1), 0) << code;
  }
  // This has a name of its own because an integer passed to set would convert to double and land
  // in the real field instead of value.
  void set_word(int16_t code, int32_t value) {
    host::PrinterOptionItem item{};
    item.code = code;
    item.value = value;
    ASSERT_EQ(yugspop(task(), &item, 1), 0) << code;
  }
  DeviceAttributes attributes(int32_t flags = 0) {
    easel->flags = flags;
    DeviceAttributes d{};
    // No real depth is negative, so -5 coming back shows that yugpgda left the field untouched.
    d.colour_depth = -5;
    // EXPECT is used because the ASSERT macros return without a value and do not compile in a
    // function that returns one.
    EXPECT_EQ(yugpgda(&easel->handle, &d), 0);
    return d;
  }
  std::unique_ptr<host::Easel> easel;
};

TEST_F(DeviceAttributesTest, TheShippedPostscriptPrinterOnLetterAt300Dpi) {
  set(po::printer_name, std::string("POSTSCRIPT"));
  DeviceAttributes d = attributes();
  // Letter is 215.9 mm wide; less 6.35 mm on each side that leaves 203.2 mm, which at 300 / 25.4
  // dots a millimetre is 2400. The height shows that a fraction of a dot is cut off and not
  // rounded.
  EXPECT_EQ(d.page_width, 2400);
  EXPECT_EQ(d.page_height, 3149) << "266.7 mm at 300 per inch is just under 3150";
  EXPECT_DOUBLE_EQ(d.left_margin, 6.35);
  EXPECT_DOUBLE_EQ(d.top_margin, 6.35);
  EXPECT_EQ(std::string(d.paper_name.text, d.paper_name.length), "Letter");
  EXPECT_EQ(d.colour_depth, 24);
  set_word(po::orientation, 1);
  d = attributes();
  EXPECT_EQ(d.page_width, 3149);
  EXPECT_EQ(d.page_height, 2400);
  // No margins: the whole paper, the printer's physical margins dropped too.
  set_word(po::orientation, 0);
  d = attributes(0x10);
  EXPECT_EQ(d.page_width, 2550);
  EXPECT_EQ(d.page_height, 3300);
  EXPECT_EQ(d.left_margin, 0);
}

TEST_F(DeviceAttributesTest, APrinterWithNoSettingsTakesTheDefaults) {
  set(po::printer_name, std::string("BARE"));
  const DeviceAttributes d = attributes();
  // Resolutions are kept in dots per millimetre: this is 300 / 25.4, the default of 300 per inch.
  EXPECT_EQ(d.x_resolution, 11.811023622047244);
  EXPECT_EQ(d.y_resolution, 11.811023622047244);
  EXPECT_EQ(d.page_width, 2550);
  EXPECT_EQ(d.page_height, 3300);
  EXPECT_EQ(d.left_margin + d.right_margin + d.top_margin + d.bottom_margin, 0);
  EXPECT_EQ(d.colour_depth, 1) << "ADVANCED without the value";
  EXPECT_EQ(d.margin_flags, 0);
}

TEST_F(DeviceAttributesTest, AnExplicitPaperAndANamedResolution) {
  set(po::printer_name, std::string("FINE"));
  set_word(po::explicit_size, 1);
  set(po::paper_width, 210.0);
  set(po::paper_height, 297.0);
  const DeviceAttributes d = attributes();
  EXPECT_EQ(d.x_resolution, 12);
  EXPECT_EQ(d.y_resolution, 12);
  // 210 mm at 12 dots a millimetre gives the full 2520, so the one-inch Margin Left and Margin
  // Right in FINE's settings are not taken off an ordinary page.
  EXPECT_EQ(d.page_width, 2520);
  EXPECT_EQ(d.page_height, 3564);
  EXPECT_EQ(d.colour_depth, -5) << "no ADVANCED key: unchanged";
}

TEST_F(DeviceAttributesTest, LandscapeTurnsThePaperAndTheResolution) {
  set(po::printer_name, std::string("WIDE"));
  set_word(po::orientation, 1);
  const DeviceAttributes d = attributes();
  // WIDE has no Units value, so its 600 and 300 are read as dots per inch. In landscape the
  // horizontal axis gets the 300 that belongs to the paper's height.
  EXPECT_DOUBLE_EQ(d.x_resolution, 300 / 25.4);
  EXPECT_DOUBLE_EQ(d.y_resolution, 600 / 25.4);
  EXPECT_EQ(d.page_width, 3300);   // 279.4 mm at 300 per inch
  EXPECT_EQ(d.page_height, 5100);  // 215.9 mm at 600 per inch
  EXPECT_EQ(d.colour_depth, 8);
}

TEST_F(DeviceAttributesTest, MarginsThatLeaveNoWidthAreReplaced) {
  set(po::printer_name, std::string("FINE"));
  set(po::left_margin, 150.0);
  set(po::right_margin, 100.0);
  const DeviceAttributes d = attributes();
  // The margins of 150 and 100 mm exceed the 215.9 mm of the paper. Only the larger is replaced,
  // by the printer's Margin Left of 1 inch, which leaves 215.9 - 25.4 - 100 = 90.5 mm.
  EXPECT_DOUBLE_EQ(d.left_margin, 25.4);
  EXPECT_DOUBLE_EQ(d.right_margin, 100);
  EXPECT_EQ(d.margin_flags, margin_flag::left);
  EXPECT_EQ(d.page_width, 1086) << "90.5 mm at 12 dots a millimetre";
}

TEST(Margins, TheLargerMarginIsReplacedFirst) {
  struct Case {
    double extent, a, b;
    uint16_t flags;
    double a_after, b_after;
  };
  // Margins that add up to exactly the extent still count as fitting: in the second case 80 + 20
  // fills all 100 and the first margin is kept.
  const Case cases[] = {
      {100, 80, 50, 2, 10, 50},   // a larger: a replaced, 10 + 50 fits
      {100, 80, 95, 4, 80, 20},   // b larger: b replaced, 80 + 20 fits
      {100, 60, 60, 4, 60, 20},   // equal: the second first
      {100, 95, 99, 6, 10, 20},   // b replaced, still 95 + 20 > 100: a too
  };
  for (const Case& c : cases) {
    double a = c.a, b = c.b;
    // Each margin comes with its replacement and its flag, here 10 with flag 2 and 20 with flag 4.
    // The result combines the flags of the margins replaced, so 6 means both.
    EXPECT_EQ(ResetMargins(c.extent, &a, 10, 2, &b, 20, 4), c.flags) << c.a << " " << c.b;
    EXPECT_EQ(a, c.a_after);
    EXPECT_EQ(b, c.b_after);
  }
}

TEST_F(DeviceAttributesTest, UnitsOfTheRegistry) {
  struct Case {
    const char* name;
    double mm;
  };
  // The answer is the length of the unit in millimetres, a point being 25.4 / 72. An unknown unit
  // text and a missing value both fall back to the inch.
  const Case cases[] = {{"PT", 0.35277777777777775}, {"Long", 25.4}, {"M", 1},
                        {"Empty", 10},               {"cm", 10},     {"Missing", 25.4}};
  // Key and name are passed with their lengths; 30 counts each doubled backslash of the literal as
  // one character.
  for (const Case& c : cases)
    EXPECT_EQ(getunits2mm(task(), nullptr, "CORE\\PRINTING\\PRINTERS\\UNITS\\U", 30, c.name,
                          static_cast<int32_t>(std::strlen(c.name))),
              c.mm)
        << c.name;
  EXPECT_EQ(getunits2mm(task(), nullptr, "NO\\SUCH", 7, "PT", 2), 25.4);
}

TEST(TextBox, CornersTurnWithTheAngle) {
  const int32_t extent[3] = {0x7FFF000A, 3, 20};  // only the low 16 bits count
  int16_t p[8];
  // The low half of the first extent is 10 and puts the upper edge at 1 - 10 = -9; the others give
  // the lower edge 3 and the right edge 20.
  yugptxq(extent, 0, p);
  EXPECT_EQ(std::vector<int16_t>(p, p + 8), (std::vector<int16_t>{0, -9, 0, 3, 20, 3, 20, -9}));
  // Angles are in 64ths of a degree. A quarter turn takes (x, y) to (y, -x), except that the far
  // edge 20 lands on -19.
  yugptxq(extent, 90 * 64, p);
  EXPECT_EQ(std::vector<int16_t>(p, p + 8), (std::vector<int16_t>{-9, 0, 3, 0, 3, -19, -9, -19}));
}

TEST_F(DeviceAttributesTest, ArcPolygons) {
  struct Case {
    int32_t sweep, flags, room, count;
  };
  // The room follows the size of the sweep and not its sign, so -5760 reserves 7 points although
  // it yields 2. Flags 0x30 add the centre at both ends, making 6 points into 8.
  const Case cases[] = {{5760, 0, 7, 6}, {5760, 0x30, 9, 8}, {-5760, 0, 7, 2}};
  for (const Case& c : cases) {
    GeometricAggregate g{};
    ASSERT_EQ(genarcpoints(&g, task(), 100, 100, 10, 10, 0, c.sweep, c.flags), 0);
    // A point is two 16-bit coordinates, hence 4 bytes for each point of room.
    EXPECT_EQ(g.buffer_size, c.room * 4) << c.sweep << " " << c.flags;
    EXPECT_EQ(g.count, c.count) << c.sweep << " " << c.flags;
    std::vector<int16_t> points(g.elements, g.elements + 2 * g.count);
    if (c.sweep == 5760 && c.flags == 0) {
      EXPECT_EQ(points, (std::vector<int16_t>{100, 90, 103, 91, 106, 92, 109, 95, 110, 98, 110, 100}));
    }
    if (c.flags == 0x30) {
      EXPECT_EQ(points[0], 100);
      EXPECT_EQ(points[1], 100);
      EXPECT_EQ(points[14], 100);
      EXPECT_EQ(points[15], 100);
    }
    // The points are allocated from the task's pool and belong to the caller, so they have to go
    // back before the next round clears the aggregate.
    task()->pool->release(task()->pool, g.elements, 0, 4);
  }
  // A full circle from 0 repeats its first point.
  GeometricAggregate circle{};
  ASSERT_EQ(genarcpoints(&circle, task(), 0, 0, 100, 100, 0, 23040, 0), 0);
  EXPECT_EQ(circle.elements[0], circle.elements[2 * circle.count - 2]);
  EXPECT_EQ(circle.elements[1], circle.elements[2 * circle.count - 1]);
  EXPECT_LE(circle.count * 4, circle.buffer_size);
  task()->pool->release(task()->pool, circle.elements, 0, 4);
  // No memory: no buffer.
  const size_t live = live_blocks();
  GeometricAggregate g{};
  // The count of live blocks is taken first, then the very next allocation is made to fail; the
  // failure is cleared before the checks.
  k.memory().fail_nth(1);
  EXPECT_EQ(genarcpoints(&g, task(), 0, 0, 5, 5, 0, 64, 0), host::status::no_memory);
  k.memory().clear_failures();
  EXPECT_EQ(g.elements, nullptr);
  EXPECT_EQ(live_blocks(), live);
}

}  // namespace
}  // namespace driver_tests
