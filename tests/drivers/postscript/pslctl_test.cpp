// The PostScript control blocks: the printer control block begins as every driver control
// block does (the shared entries read it so), and a font's scale flag comes from its
// typeface's "Scale" value.
#include "drivers/postscript/pslctl.h"

#include <cstddef>
#include <cstring>
#include <string>

#include "drivers/common/yugpdev.h"
#include "tests/drivers/common/driver_fixture.h"

namespace driver_tests {
namespace {

static_assert(offsetof(psl::PrinterBlock, default_font) == offsetof(DriverBlockStart, font));
static_assert(offsetof(psl::PrinterBlock, colours) == offsetof(DriverBlockStart, colours));

constexpr char printers[] = R"(
[CORE\PRINTING\PRINTERS\P1\PRINTER SETUP\FONTS\Wide]
"Scale" = 1
[CORE\PRINTING\PRINTERS\P1\PRINTER SETUP\FONTS\Odd]
"Scale" = -3
[CORE\PRINTING\PRINTERS\P1\PRINTER SETUP\FONTS\Plain]
"Scale" = 0
[CORE\PRINTING\PRINTERS\P1\PRINTER SETUP\FONTS\Unscaled]
"Type" = 0
)";

class ScaleFactor : public DriverKernel {
 protected:
  void SetUp() override { load(printers); }

  // The scale flag a typeface gives on printer P1, starting from a flag of 7 so that a
  // forgotten store shows; the call's result and the open keys are checked on the way.
  int32_t scale_of(const std::string& typeface, host::Status expected = 0) {
    psl::FontRecord font{};
    font.task_context = task();
    font.scale_flag = 7;
    FontKey key{};
    key.printer.length = 2;
    std::memcpy(key.printer.text, "P1", 2);
    key.typeface.length = static_cast<int16_t>(typeface.size());
    std::memcpy(key.typeface.text, typeface.data(), typeface.size());
    const size_t open_before = k.registry().open_keys();
    EXPECT_EQ(psl::GetScaleFactor(&font, &key), expected) << typeface;
    EXPECT_EQ(k.registry().open_keys(), open_before) << typeface << ": the key is closed";
    return font.scale_flag;
  }
};

TEST_F(ScaleFactor, ANonZeroScaleSetsTheFlagAndAnythingElseClearsIt) {
  struct Case {
    std::string typeface;
    int32_t flag;
  } cases[] = {
      {"Wide", 1},       // "Scale" 1
      {"Odd", 1},        // any non-zero value counts
      {"Plain", 0},      // "Scale" 0
      {"Unscaled", 0},   // no "Scale" value
      {"Missing", 0},    // no key for the typeface
      {std::string(240, 'T'), 0},  // a path past the registry's room
  };
  for (const Case& c : cases) EXPECT_EQ(scale_of(c.typeface), c.flag) << c.typeface.substr(0, 12);
}

}  // namespace
}  // namespace driver_tests
