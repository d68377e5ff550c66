// Size values: reading number and unit from text, the host's numeric reading behind the
// number, resolution to device units with and without a print context, and sizes relative
// to the font of the document's current style.
#include "common/sizes.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>

#include "common/attrs.h"
#include "common/fontrec.h"
#include "common/prtctx.h"
#include "host/services.h"
#include "kernel/core/kernel.h"
#include "kernel/core/log.h"
#include "kernel/core/memory.h"
#include "kernel/objects/objects.h"

namespace {

using host::AttributeItem;
using host::Object;
namespace su = kel::size_unit;

// Checks how size texts become numbers, units and device units, using a real kernel and a
// hand-filled print context. The fixture's helpers form a chain: size_of reads text into a
// SizeValue, resolved passes that value to resolve_size, and measure goes from text to a whole
// number through get_measure. Tests pass the context or nullptr to compare the two modes. The last
// test also defines host classes, so that resolve_size can go from the context's document through
// its environment to a font record.
class Sizes : public ::testing::Test {
 protected:
  Sizes() {
    k.log().set_stream(nullptr);
    // GoogleTest builds a new fixture for each test, so the global anchor is pointed at this
    // fixture's own kernel before any size call.
    v_global_gcb_anchor = k.gcb();
    context = std::make_unique<kel::PrintContext>();
    context->size_resolution = 300;
    // An odd width makes 50% come to 166.5, which lets the measure test tell truncation (166) from
    // rounding (167).
    context->page_width_drawing = 333;
  }
  // The text is taken by value because get_size lower-cases the unit inside the buffer it is
  // given. With no pool, the value carries no text handle.
  kel::SizeValue size_of(std::string text, void* pool = nullptr) {
    kel::SizeValue s;
    EXPECT_EQ(get_size(text.data(), static_cast<int32_t>(text.size()), &s, pool), 0);
    return s;
  }
  double resolved(const std::string& text, kel::PrintContext* c, int32_t base = 0) {
    kel::SizeValue s = size_of(text);
    return resolve_size(c, &s, base);
  }
  // The flags go both ways: the caller's value is stored in last_flags, get_measure may change it
  // there, and the test reads it afterwards.
  int32_t measure(std::string text, kel::PrintContext* c, int32_t base = 0, int32_t flags = 0) {
    last_flags = flags;
    return get_measure(c, text.data(), static_cast<int32_t>(text.size()), base, &last_flags);
  }

  kernel::Kernel k;
  std::unique_ptr<kel::PrintContext> context;
  int32_t last_flags = 0;
};

TEST_F(Sizes, TextGivesNumberAndUnit) {
  struct Case {
    const char* text;
    double value;
    int32_t unit;
  };
  const Case cases[] = {
      {"12pt", 12, su::point},  {"2.5cm", 2.5, su::centimetre},
      {"50%", 50, su::percent}, {"1E2mm", 100, su::millimetre},
      {"1e1px", 10, su::pixel}, {"7in", 7, su::inch},
      {"2em", 2, su::none},      // e followed by m is no exponent
      {"12pts", 12, su::point},  // only the leading letters count
      {"3PCT", 3, su::percent}, {"4spx", 4, su::scaled_pixel},
      {"5sp", 5, su::none},     {"-.5in", -0.5, su::inch},
      {"12", 12, su::none},     {"", 0, su::none},
      {".", 0, su::none},  // the host's missing value
      {"pt", 0, su::point},     {"1.5E-1in", 0.15, su::inch},
  };
  for (const auto& c : cases) {
    kel::SizeValue s = size_of(c.text);
    EXPECT_DOUBLE_EQ(s.value, c.value) << c.text;
    EXPECT_EQ(s.unit, c.unit) << c.text;
    EXPECT_EQ(s.text_handle, nullptr) << c.text;
  }
}

TEST_F(Sizes, TheUnitPartIsLowerCasedInPlace) {
  std::string text = "1E1PX";
  kel::SizeValue s;
  // Only PX changes. The E stays upper case because a digit follows it, which makes it part of the
  // number 1E1.
  get_size(text.data(), 5, &s, nullptr);
  EXPECT_EQ(text, "1E1px");
  EXPECT_EQ(s.unit, su::pixel);
}

TEST_F(Sizes, AStringPoolKeepsTheNumbersText) {
  kel::SizeValue s = size_of("12.5pt", k.gcb()->task_pool);
  ASSERT_NE(s.text_handle, nullptr);
  const char* text = nullptr;
  int32_t length = 0;
  ASSERT_EQ(zunsraw(nullptr, s.text_handle, &text, &length), 0);
  EXPECT_EQ(std::string(text, length), "12.5");
}

// A string manager that cannot keep the number's text fails the read; the size is still
// read, with no handle.
TEST_F(Sizes, AStringPoolThatCannotKeepTheTextFailsTheRead) {
  host::Object* manager = nullptr;
  // The test makes a manager of its own, so the read after the failure can be compared with what
  // zunrstr gives for 1 in a manager that holds nothing else.
  ASSERT_EQ(k.objects().create("zun", "string_manager", 0, nullptr, &manager), 0);
  std::string text = "12.5PT";
  kel::SizeValue s;
  k.memory().fail_nth(1);
  EXPECT_EQ(get_size(text.data(), 6, &s, manager), host::status::no_memory);
  k.memory().clear_failures();
  EXPECT_EQ(s.text_handle, nullptr);
  EXPECT_DOUBLE_EQ(s.value, 12.5);
  EXPECT_EQ(s.unit, su::point);
  // The same buffer is read again. Its unit may already be lower case from the failed read, which
  // does not alter the result.
  EXPECT_EQ(get_size(text.data(), 6, &s, manager), 0);
  EXPECT_EQ(s.text_handle, zunrstr(manager, 1));
  ASSERT_EQ(k.objects().destroy(manager), 0);
}

TEST_F(Sizes, ANumberTheHostCannotReadIsZero) {
  EXPECT_DOUBLE_EQ(getDouble("1-2", 3), 0);
  bool logged = false;
  // Records are kept even though the fixture set the log's stream to null, so the message can be
  // searched for here.
  for (const auto& r : k.log().records())
    logged |= r.text == "zifmn failed -- numbers may be flakey.";
  EXPECT_TRUE(logged);
  EXPECT_DOUBLE_EQ(getDouble(" 42 ", 4), 42);
}

TEST_F(Sizes, ResolutionFollowsTheUnit) {
  struct Case {
    const char* text;
    bool with_context;
    int32_t base;
    double device_units;
  };
  // Without a unit, 12 / 150 * 300 gives 24. A nonzero base replaces the page width for
  // percentages: 50% of 200 is 100. Without a context an inch is 100 units and 50% is 250. The
  // minimum of one unit applies to positive sizes only: 0.3 becomes 1, while -0.3 stays. Huge
  // values stop at plus or minus 2147483647.
  const Case cases[] = {
      {"12pt", true, 0, 12 * 300 / 72.27},
      {"1in", true, 0, 300},
      {"2.54cm", true, 0, 300},
      {"25.4mm", true, 0, 300},
      {"7px", true, 0, 7},
      {"12", true, 0, 24},  // no unit: 1/150 inch
      {"3spx", true, 0, 6},
      {"50%", true, 0, 166.5},  // of the page width
      {"50%", true, 200, 100},
      {"50%", false, 0, 250},
      {"1in", false, 0, 100},
      {"0.001in", true, 0, 1.0},  // a positive size is at least one unit
      {"-0.001in", true, 0, -0.3},
      {"1e10in", true, 0, 2147483647.0},
      {"-1e10in", true, 0, -2147483647.0},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(resolved(c.text, c.with_context ? context.get() : nullptr, c.base), c.device_units,
                1e-9)
        << c.text;
}

TEST_F(Sizes, MeasuresRoundUnlessAPercentage) {
  // 12 * 300 / 72.27 is about 49.81, so it rounds to 50 here and is cut to 49 below, where the
  // caller passes the percent flag.
  EXPECT_EQ(measure("12pt", context.get()), 50);
  EXPECT_EQ(last_flags, 0);
  EXPECT_EQ(measure("-0.001in", context.get()), 0);
  EXPECT_EQ(measure("50%", context.get()), 166) << "a percentage is truncated";
  EXPECT_EQ(last_flags, kel::measure_percent);
  EXPECT_EQ(measure("12pt", context.get(), 0, kel::measure_percent), 49)
      << "the flag suppresses rounding";
}

TEST_F(Sizes, FontRelativeWithoutAContextIsTwelveUnits) {
  // Built by hand because text does not lead to this unit: "2em" reads as a number with no unit.
  kel::SizeValue s{2, su::font_relative, nullptr};
  EXPECT_DOUBLE_EQ(resolve_size(nullptr, &s, 0), 24);
}

// ---- the font of the current style

struct DocumentFields {
  Object* environment;  // 853
};
struct EnvironmentFields {
  AttributeItem* resolved;  // 852
  AttributeItem slots[75];
};
struct FontFields {
  kel::FontRecord* record;  // 626
  kel::FontRecord own;
};

// Finds an object's instance data by adding its class's instance offset to the object's address.
// Nothing checks the type, so Fields must be the struct whose size the object's class was defined
// with.
template <typename Fields>
Fields& fields(Object* o) {
  return *reinterpret_cast<Fields*>(reinterpret_cast<uint8_t*>(o) +
                                    o->class_node->info->instance_offset);
}

const host::AttributeTableEntry document_attributes[] = {
    {.code = 853, .offset = offsetof(DocumentFields, environment), .flags = 0x200, .type = 12}};
// The offset is that of the pointer, not of the array, so the pointer must be set before the items
// can be reached. The count matches the length of slots.
const host::AttributeTableEntry environment_attributes[] = {
    {.code = 852,
     .offset = offsetof(EnvironmentFields, resolved),
     .flags = 0x200,
     .type = 28,
     .count = 75}};
const host::AttributeTableEntry font_attributes[] = {
    {.code = 626, .offset = offsetof(FontFields, record), .flags = 0x200, .type = 7}};

TEST_F(Sizes, FontRelativeSizesFollowTheCurrentStylesFont) {
  ASSERT_EQ(k.objects().define_host_class(
                {"test", "document", "", sizeof(DocumentFields), {}, document_attributes, {}}),
            0);
  ASSERT_EQ(
      k.objects().define_host_class(
          {"test", "environment", "", sizeof(EnvironmentFields), {}, environment_attributes, {}}),
      0);
  ASSERT_EQ(k.objects().define_host_class(
                {"test", "font", "", sizeof(FontFields), {}, font_attributes, {}}),
            0);
  Object *document, *environment, *font;
  ASSERT_EQ(k.objects().create("test", "document", 0, nullptr, &document), 0);
  ASSERT_EQ(k.objects().create("test", "environment", 0, nullptr, &environment), 0);
  ASSERT_EQ(k.objects().create("test", "font", 0, nullptr, &font), 0);
  context->document = document;
  // With a context but no environment the result is 2, unlike the 24 given without a context. This
  // has to be checked before the environment is attached below.
  kel::SizeValue s{2, su::font_relative, nullptr};
  // No current environment: the value itself.
  EXPECT_DOUBLE_EQ(resolve_size(context.get(), &s, 0), 2);

  fields<DocumentFields>(document).environment = environment;
  EnvironmentFields& e = fields<EnvironmentFields>(environment);
  e.resolved = e.slots;
  // The item carries the font object under code 626, the same code under which the font class
  // exposes its record.
  e.slots[67] = kel::object_item(626, font);
  FontFields& f = fields<FontFields>(font);
  // The attribute describes a pointer field, so it is aimed at the record stored in the same
  // instance.
  f.record = &f.own;
  f.own.information_word = 120;  // 12 points
  // The word counts tenths of a point, hence 722.7 rather than 72.27: 300 * 120 / 722.7 is about
  // 49.81, and twice that is about 99.63.
  EXPECT_NEAR(resolve_size(context.get(), &s, 0), 2 * (300 * 120 / 722.7), 1e-9);
}

}  // namespace
