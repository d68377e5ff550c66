// Colour names: every notation ggcolor recognises with the colour it gives, the order in
// which notations are tried, the site colours of the registry and their per-task cache, the
// conversion to each requested model, and the model conversions on their own.
#include "common/ggcolor.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>

#include "host/files.h"
#include "kernel/core/kernel.h"
#include "kernel/core/log.h"
#include "kernel/core/memory.h"
#include "kernel/files/registry.h"
#include "kernel/core/services.h"
#include "kernel/core/tasks.h"

namespace {

using kel::ColourRequest;
namespace kind = kel::colour_kind;
namespace model = kel::colour_model;

// A colour as model 7 gives it, with its kind.
struct Bytes {
  int32_t kind;
  int red, green, blue;
  bool operator==(const Bytes&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Bytes& b) {
  return out << "kind " << b.kind << " (" << b.red << ", " << b.green << ", " << b.blue << ")";
}

class GgColor : public ::testing::Test {
 protected:
  GgColor() {
    v_global_gcb_anchor = k.gcb();
    k.log().set_stream(nullptr);
  }
  Bytes bytes(const std::string& text) {
    ColourRequest r{};
    r.model = model::rgb_bytes;
    int32_t got = kel::ggcolor(text.data(), static_cast<int32_t>(text.size()), &r, nullptr);
    return {got, r.rgb[0], r.rgb[1], r.rgb[2]};
  }
  ColourRequest in_model(const std::string& text, int32_t wanted, double black = 0) {
    ColourRequest r{};
    r.model = wanted;
    r.black_generation = black;
    kel::ggcolor(text.data(), static_cast<int32_t>(text.size()), &r, nullptr);
    return r;
  }
  void site_colour(const std::string& subkey, const std::string& name, std::string bytes,
                   int32_t type = host::registry_type::bytes) {
    auto& reg = k.registry();
    reg.set(reg.make(reg.root(), "COLORNAMES\\" + subkey), name, type, std::move(bytes));
  }

  kernel::Kernel k;
};

TEST_F(GgColor, EachNotationGivesItsKindAndColour) {
  struct Case {
    const char* text;
    Bytes expected;
  };
  const Case cases[] = {
      {"CXFF8000", {kind::cx, 255, 128, 0}},
      {"#ff8000", {kind::hash, 255, 128, 0}},
      {"cxff8000  ", {kind::cx, 255, 128, 0}},  // trailing blanks do not count
      {"H07880FF", {kind::hls, 255, 1, 1}},     // hue 120 is red
      {"H00080FF", {kind::hls, 1, 1, 255}},     // hue 0 is blue
      {"H1E080FF", {kind::hls, 255, 1, 1}},     // hue 0x1E0 = 480 is taken modulo 360
      {"GRAY80", {kind::grey, 128, 128, 128}},
      {"grey80xyz", {kind::grey, 128, 128, 128}},  // characters after the two digits are not read
      {"00800000", {kind::cmyk, 255, 127, 255}},
      {"000000FF", {kind::cmyk, 0, 0, 0}},
      {"V00080FF", {kind::hsv, 255, 127, 127}},
      {"DMRED", {kind::display, 255, 0, 0}},  // no display: its basic colour
      {"SYSBACK", {kind::display, 255, 255, 255}},
      {"dmmagent", {kind::display, 255, 0, 255}},
      {"red", {kind::basic, 255, 0, 0}},
      {"CHARCOAL", {kind::basic, 79, 79, 79}},  // the first seven characters are compared
      {"Lime", {kind::basic, 192, 255, 129}},
      {"A", {kind::basic, 128, 128, 128}},
      {"light grayish blue", {kind::phrase, 150, 150, 192}},
      {"light-grayish-blue", {kind::phrase, 150, 150, 192}},
      {"LIGHT_GRAYISH_BLUE", {kind::phrase, 150, 150, 192}},
      {"vivid red", {kind::phrase, 255, 0, 0}},
      {"VPAV", {kind::abbreviated, 203, 168, 229}},
      {"VIV", {kind::abbreviated, 83, 9, 140}},
      {"LIGR", {kind::abbreviated, 191, 191, 191}},
      {" BL R", {kind::abbreviated, 25, 23, 23}},  // blanks before each part are skipped
      {"BL", {kind::abbreviated, 0, 0, 0}},
      {"VPAVX", {kind::unknown, 128, 128, 128}},  // nothing but blanks may follow a code
      {"VPAB", {kind::unknown, 128, 128, 128}},   // a code without a known row
      {"DAOL", {kind::unknown, 128, 128, 128}},
      {"nonsense", {kind::unknown, 128, 128, 128}},
      {"CXFF80", {kind::unknown, 128, 128, 128}},
      {"#GG8000", {kind::unknown, 128, 128, 128}},
      {"", {kind::unknown, 128, 128, 128}},
  };
  for (const Case& c : cases) EXPECT_EQ(bytes(c.text), c.expected) << c.text;
}

// A display that answers only while the print unit is open, as a host would.
bool print_unit_open = false;
int32_t opened_units = 0;
int32_t display_colour(int32_t id, void* entry) {
  if (!print_unit_open) return host::status::not_supported;
  const uint8_t rgb[3] = {static_cast<uint8_t>(id), 2, 3};
  std::memcpy(entry, rgb, 3);
  return 0;
}
int32_t open_unit(void*, int32_t) {
  ++opened_units;
  print_unit_open = true;
  return 0;
}
int32_t close_unit(void*) {
  print_unit_open = false;
  return 0;
}

TEST_F(GgColor, DisplayColoursComeFromTheDisplayWhenOneAnswers) {
  KERNEL_INSTALL(k.services(), wuggdmc, &display_colour);
  KERNEL_INSTALL(k.services(), xuropen, &open_unit);
  KERNEL_INSTALL(k.services(), xurclos, &close_unit);
  print_unit_open = false;
  opened_units = 0;
  EXPECT_EQ(bytes("DMRED"), (Bytes{kind::display, 255, 0, 0})) << "no display: the basic colour";
  EXPECT_EQ(opened_units, 0);
  // Run-mode bit 2: the print unit is opened for the question, and closed again.
  k.tasks().set(kernel::Tasks::Space::location, k.tasks().task_context(), 0, "__EXECUTIVE_RUNMODE",
                reinterpret_cast<void*>(intptr_t{2}));
  EXPECT_EQ(bytes("DMBLUE"), (Bytes{kind::display, 1, 2, 3}));
  EXPECT_EQ(opened_units, 1);
  EXPECT_FALSE(print_unit_open);
  print_unit_open = true;  // a display that answers at once
  EXPECT_EQ(bytes("SYSFORE"), (Bytes{kind::display, 15, 2, 3}));
  EXPECT_EQ(opened_units, 1);
}

TEST_F(GgColor, NotationsAreTriedInTheirOrder) {
  // Eight hexadecimal digits are CMYK before anything else; a basic name comes before the
  // phrase of the same word, and a phrase before an abbreviated code.
  EXPECT_EQ(bytes("FFFFFFFF").kind, kind::cmyk);
  EXPECT_EQ(bytes("BLACK").kind, kind::basic);
  EXPECT_EQ(bytes("BR").kind, kind::basic);
  EXPECT_EQ(bytes("VIVID BLUE").kind, kind::phrase);
  EXPECT_EQ(bytes("VI V").kind, kind::abbreviated);
  // 'V' with seven hexadecimal digits is HSV only when nothing earlier took it.
  EXPECT_EQ(bytes("V0000000").kind, kind::hsv);
}

TEST_F(GgColor, PhraseHuesFollowTheirRules) {
  struct Case {
    const char* text;
    double hue, lightness, saturation;
  };
  const Case cases[] = {
      {"blue", 0, 0.5, 1.0},
      {"red", 120, 0.5, 1.0},  // a basic name, asked for in HLS
      {"very dark strong red", 120, 0.25, 0.75},
      {"greenish blue", 330, 0.5, 1.0},  // blue counts as 360
      {"bluish green", 270, 0.5, 1.0},   // blue counts as 360
      {"blue green", 300, 0.5, 1.0},     // green 240, blue 360
      {"blue purple", 30, 0.5, 1.0},
      {"purple red", 60, 80 / 255.0, 0.4},  // the basic name PURPLE: seven characters
      {"reddish orange", 150, 0.5, 1.0},
      {"purplish blue", 15, 0.5, 1.0},
      {"white gray", 0, 1.0, 0.0},
      {"black", 0, 0.0, 0.0},  // the basic name: black in HLS
  };
  for (const Case& c : cases) {
    ColourRequest r = in_model(c.text, model::hls);
    EXPECT_NEAR(r.component[0], c.hue, 1e-9) << c.text;
    EXPECT_NEAR(r.component[1], c.lightness, 1e-9) << c.text;
    EXPECT_NEAR(r.component[2], c.saturation, 1e-9) << c.text;
  }
}

TEST_F(GgColor, RecognisersAnswerIndexesAndPackedCodes) {
  EXPECT_EQ(kel::is_BASIC_clr("A", 1), 1);
  EXPECT_EQ(kel::is_BASIC_clr("YELLOW", 6), 41);
  EXPECT_EQ(kel::is_BASIC_clr("CHARCOAL", 8), 8);
  EXPECT_EQ(kel::is_BASIC_clr("PURPLES", 7), 0);
  EXPECT_EQ(kel::is_DM_clr("DMBLACK", 7), 1);
  EXPECT_EQ(kel::is_DM_clr("SYSSECB", 7), 15);
  EXPECT_EQ(kel::is_DM_clr("DMMAGENTA", 9), 0);
  // second hue x 65536 + hue x 4096 + adjective x 256 + saturation x 16 + lightness
  EXPECT_EQ(kel::is_CNS_clr("VERY DARK STRONG REDDISH PURPLE", 31), 2 * 4096 + 3 * 256 + 4 * 16 + 2);
  EXPECT_EQ(kel::is_CNS_clr("BLUE GREEN", 10), 7 * 65536 + 1 * 4096);
  EXPECT_EQ(kel::is_CNS_clr("GRAYISH", 7), 1 * 16);
  EXPECT_EQ(kel::is_CNS_clr("GRAY", 4), 2 * 16);
  EXPECT_EQ(kel::is_CNS_clr("LIGHT BLUE X", 12), 0);
  EXPECT_EQ(kel::is_CNS_clr("  ", 2), 0);
  // (prefix x 16 + first hue) x 256 + second hue x 16 + third hue
  EXPECT_EQ(kel::is_TERSCOL_clr("VPAV", 4), (1 * 16 + 15) << 8);
  EXPECT_EQ(kel::is_TERSCOL_clr("BLR", 3), (1 << 8) | (9 * 16));
  EXPECT_EQ(kel::is_TERSCOL_clr("VPAB", 4), 0);
}

TEST_F(GgColor, PrefixMatcherTakesTheFirstEntryInTableOrder) {
  const char* const table[] = {"GRAYISH", "GRAY", "G"};
  int32_t position = 0;
  EXPECT_EQ(kel::ggclkup("GRAYISH BLUE", 12, &position, table, 3), 1);
  EXPECT_EQ(position, 7);
  position = 0;
  EXPECT_EQ(kel::ggclkup("GRAY", 4, &position, table, 3), 2);
  EXPECT_EQ(position, 4);
  position = 2;
  EXPECT_EQ(kel::ggclkup("XXGO", 4, &position, table, 3), 3);
  EXPECT_EQ(position, 3);
  position = 0;
  EXPECT_EQ(kel::ggclkup("BLUE", 4, &position, table, 3), 0);
  EXPECT_EQ(position, 0);
  EXPECT_EQ(kel::gdcvhex("1E0", 3), 480);
  EXPECT_EQ(kel::gdcvhex("FF", 2), 255);
}

TEST_F(GgColor, TheRequestedModelIsAnswered) {
  ColourRequest r = in_model("CXFF8000", model::rgb);
  EXPECT_DOUBLE_EQ(r.component[0], 1.0);
  EXPECT_DOUBLE_EQ(r.component[1], 128 / 255.0);
  EXPECT_DOUBLE_EQ(r.component[2], 0.0);

  r = in_model("CXFF8000", model::cmy);
  EXPECT_DOUBLE_EQ(r.component[0], 0.0);
  EXPECT_DOUBLE_EQ(r.component[1], 1 - 128 / 255.0);
  EXPECT_DOUBLE_EQ(r.component[2], 1.0);

  // Black generation takes that share of the smallest of c, m, y out of each.
  r = in_model("CX804020", model::cmyk, 1.0);
  const double c = 1 - 0x80 / 255.0, m = 1 - 0x40 / 255.0, y = 1 - 0x20 / 255.0;
  EXPECT_NEAR(r.component[0], 0, 1e-12);
  EXPECT_NEAR(r.component[1], m - c, 1e-12);
  EXPECT_NEAR(r.component[2], y - c, 1e-12);
  EXPECT_NEAR(r.component[3], c, 1e-12);
  r = in_model("CX804020", model::cmyk, 0.5);
  EXPECT_NEAR(r.component[3], c / 2, 1e-12);
  EXPECT_NEAR(r.component[0], c / 2, 1e-12);

  // The source model is answered as it is.
  r = in_model("H07880FF", model::hls);
  EXPECT_EQ(r.component[0], 120);
  EXPECT_DOUBLE_EQ(r.component[1], 128 / 255.0);
  EXPECT_DOUBLE_EQ(r.component[2], 1.0);
  r = in_model("00800000", model::cmyk);
  EXPECT_DOUBLE_EQ(r.component[1], 128 / 255.0);

  r = in_model("CXFF0000", model::hsv);
  EXPECT_EQ(r.component[0], 0);
  EXPECT_EQ(r.component[1], 1);
  EXPECT_EQ(r.component[2], 1);
  r = in_model("green", model::hsv_also);
  EXPECT_EQ(r.component[0], 120);

  r = in_model("GRAY80", model::grey);
  EXPECT_DOUBLE_EQ(r.component[0], 128 / 255.0);
}

TEST_F(GgColor, AGreyForAColourIsNoted) {
  ColourRequest r = in_model("RED", model::grey);
  EXPECT_NEAR(r.component[0], 0.3005, 1e-12);
  ASSERT_TRUE(k.log().has_message(249, 121));
  const auto& record = k.log().records().back();
  EXPECT_EQ(record.arguments, (std::vector<std::string>{"RED", "76"}));

  k.log().clear();
  r = in_model("GRAY", model::grey);
  EXPECT_NEAR(r.component[0], 128 / 255.0 + 0.0005, 1e-12);
  EXPECT_FALSE(k.log().has_message(249, 121)) << "a grey stays a grey without a note";
  EXPECT_DOUBLE_EQ(kel::rgb2gray(std::array<double, 3>{1, 1, 1}.data(), "X", 1), 1.0) << "at most 1";
  EXPECT_FALSE(k.log().has_message(249, 121));
  kel::rgb2gray(std::array<double, 3>{1, 0, 0}.data(), nullptr, 0);
  EXPECT_FALSE(k.log().has_message(249, 121)) << "without a name nothing is noted";
}

TEST_F(GgColor, GetcolorStoresTheBytesAtEight) {
  uint8_t out[12];
  std::fill(std::begin(out), std::end(out), 0xEE);
  EXPECT_EQ(kel::getcolor("#102030", 7, out), kind::hash);
  EXPECT_EQ(out[7], 0xEE);
  EXPECT_EQ(out[8], 0x10);
  EXPECT_EQ(out[9], 0x20);
  EXPECT_EQ(out[10], 0x30);
  EXPECT_EQ(out[11], 0xEE);
  std::fill(std::begin(out), std::end(out), 0xEE);
  EXPECT_EQ(kel::getcolor("nothing", 7, out), kind::unknown);
  EXPECT_EQ(out[8], 0xEE) << "an unknown colour stores nothing";
}

TEST_F(GgColor, SiteColoursComeFromTheActiveRegistrySubkey) {
  site_colour("SITE", "Corporate Blue", std::string("\x00\x33\x99", 3));
  site_colour("SITE", "Red", std::string("\x01\x02\x03", 3));  // before every other notation
  site_colour("SITE", "Long", std::string("\x01\x02\x03\x04", 4));
  site_colour("SITE", "Text", "abc", host::registry_type::text);
  site_colour("OTHER", "Mauve", std::string("\xE0\xB0\xFF", 3));
  EXPECT_EQ(bytes("corporate blue"), (Bytes{kind::site, 0, 0x33, 0x99}));
  EXPECT_EQ(bytes("RED"), (Bytes{kind::site, 1, 2, 3}));
  EXPECT_EQ(bytes("LONG").kind, kind::unknown) << "three bytes exactly";
  EXPECT_EQ(bytes("TEXT").kind, kind::unknown) << "bytes only";
  EXPECT_EQ(bytes("MAUVE").kind, kind::unknown) << "only the active subkey counts";

  ColourRequest r{};
  EXPECT_EQ(kel::regcolor("MAUVE", 5, &r), 0);
  auto& reg = k.registry();
  reg.set(reg.find(reg.root(), "COLORNAMES"), "ACTIVE", host::registry_type::text, "OTHER");
  EXPECT_EQ(kel::regcolor("MAUVE", 5, &r), 1);
  EXPECT_DOUBLE_EQ(r.component[2], 1.0);
  EXPECT_EQ(k.registry().open_keys(), 0u);
}

TEST_F(GgColor, TheCacheKeepsTheRegistryAnswerForEachTextButEachCallersModel) {
  site_colour("SITE", "Brand", std::string("\xFF\x00\x00", 3));
  EXPECT_EQ(bytes("BRAND"), (Bytes{kind::site, 255, 0, 0}));
  // A cached answer keeps the colour, not the first caller's model.
  ColourRequest hls = in_model("brand", model::hls);
  EXPECT_EQ(hls.component[0], 120);
  EXPECT_DOUBLE_EQ(hls.component[1], 0.5);
  // Changing the registry does not change what the task already asked for.
  auto& reg = k.registry();
  reg.set(reg.find(reg.root(), "COLORNAMES\\SITE"), "Brand", host::registry_type::bytes, std::string("\x00\xFF\x00", 3));
  EXPECT_EQ(bytes("BRAND"), (Bytes{kind::site, 255, 0, 0}));
  EXPECT_EQ(bytes("Brand  "), (Bytes{kind::site, 255, 0, 0})) << "names compare blank-padded";
  // Names the registry does not know are cached as such, and still recognised.
  EXPECT_EQ(bytes("BLUE").kind, kind::basic);
  reg.set(reg.find(reg.root(), "COLORNAMES\\SITE"), "Blue", host::registry_type::bytes, std::string("\x01\x01\x01", 3));
  EXPECT_EQ(bytes("BLUE").kind, kind::basic);
}

TEST_F(GgColor, RunningOutOfMemoryForTheCacheAnswersUnknown) {
  const std::string name(3000, 'Q');
  k.memory().fail_above(2000);
  ColourRequest r{};
  r.model = model::rgb;
  EXPECT_EQ(kel::ggcolor(name.data(), static_cast<int32_t>(name.size()), &r, nullptr), kind::unknown);
  k.memory().clear_failures();
  bool reported = false;
  for (const auto& record : k.log().records())
    reported |= record.kind == kernel::LogRecord::Kind::status && record.code == host::status::no_memory;
  EXPECT_TRUE(reported);
  EXPECT_EQ(bytes("CX010203"), (Bytes{kind::cx, 1, 2, 3})) << "the next colour is read as usual";
}

TEST_F(GgColor, ModelConversionsOfKnownColours) {
  double out[4];
  const double orange[3] = {1.0, 0.5, 0.0};
  kel::rgb2hls(orange, out);
  EXPECT_EQ(out[0], 150);  // 30 degrees from red, blue 0
  EXPECT_DOUBLE_EQ(out[1], 0.5);
  EXPECT_DOUBLE_EQ(out[2], 1.0);
  double back[3];
  kel::hls2rgb(out, back);
  EXPECT_NEAR(back[0], 1.0, 1e-12);
  EXPECT_NEAR(back[1], 0.5, 1e-12);
  EXPECT_NEAR(back[2], 0.0, 1e-12);

  kel::rgb2hsv(orange, out);
  EXPECT_EQ(out[0], 30);
  EXPECT_DOUBLE_EQ(out[1], 1.0);
  EXPECT_DOUBLE_EQ(out[2], 1.0);
  kel::hsv2rgb(out, back);
  EXPECT_NEAR(back[1], 0.5, 1e-12);

  // Nearly equal components are a grey: no hue, no saturation.
  const double almost[3] = {0.4, 0.4 + 1e-15, 0.4};
  kel::rgb2hls(almost, out);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[2], 0);

  const double cmyk[4] = {0.5, 0.2, 0.9, 0.3};
  kel::cmyk2cmy(cmyk, out);
  EXPECT_DOUBLE_EQ(out[0], 0.8);
  EXPECT_DOUBLE_EQ(out[2], 1.0) << "each at most 1";
  kel::cmyk2rgb(cmyk, back);
  EXPECT_NEAR(back[0], 0.2, 1e-12);
  EXPECT_NEAR(back[2], 0.0, 1e-12);

  // The segment value wraps its hue once.
  EXPECT_DOUBLE_EQ(kel::rgb(0.2, 0.8, -30), 0.2);  // 330: past 240
  EXPECT_DOUBLE_EQ(kel::rgb(0.2, 0.8, 30), 0.5);
  EXPECT_DOUBLE_EQ(kel::rgb(0.2, 0.8, 390), 0.5);
  EXPECT_DOUBLE_EQ(kel::rgb(0.2, 0.8, 210), 0.5);
}

}  // namespace
