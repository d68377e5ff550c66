// Printer font keys, defaults and font tables on the shipped registry and on test printers:
// typefaces by family, nearest weights and styles, character sets, font codes of every type
// and the closest code a typeface has, the session's font options and whom they apply to,
// copies of requests with their texts, and memory running out.
#include "drivers/common/yugpfont.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "drivers/common/yugpdev.h"
#include "host/services.h"
#include "kernel/objects/modules.h"
#include "tests/drivers/common/driver_fixture.h"

namespace driver_tests {
namespace {

constexpr char test_printers[] = R"(
[CORE\PRINTING\PRINTERS\FAM\ADVANCED\FONT FAMILIES]
"Helvetica" = "Arial"
"Courier" = "Mono"
"Swiss" = "Arial"
[CORE\PRINTING\PRINTERS\FAM2\ADVANCED\FONT FAMILIES]
"Courier" = "Mono"
[CORE\PRINTING\PRINTERS\NOFAM\ADVANCED\FONT FAMILIES]
"Times" = "Times"
[CORE\PRINTING\PRINTERS\FAM\PRINTER SETUP\FONTS\Arial]
"Type" = 7
"Family" = 2
"Width" = 3
[CORE\PRINTING\PRINTERS\FAM\PRINTER SETUP\FONTS\Arial\WEIGHTS]
"Book" = 400
"Heavy" = 700
[CORE\PRINTING\PRINTERS\FAM\PRINTER SETUP\FONTS\Arial\STYLES]
"Upright" = 1
"Slanted" = 2
[CORE\PRINTING\PRINTERS\FAM\PRINTER SETUP\FONTS\Arial\CHARACTER SETS\Latin]
"ID" = 12
[CORE\PRINTING\PRINTERS\FAM\PRINTER SETUP\FONTS\Arial\CHARACTER SETS\Greek]
"ID" = 7
[CORE\PRINTING\PRINTERS\FAM\PRINTER SETUP\FONTS\Arial\CODE\14000001210120]
[CORE\PRINTING\PRINTERS\FAM\PRINTER SETUP\FONTS\Mono]
"Type" = 7
[CORE\PRINTING\PRINTERS\FAM\PRINTER SETUP\FONTS\Mono\WEIGHTS]
"Normal" = 4
[CORE\PRINTING\PRINTERS\FAM\PRINTER SETUP\FONTS\Mono\STYLES]
"Regular" = 1
[CORE\PRINTING\PRINTERS\FAM\PRINTER SETUP\FONTS\Mono\CHARACTER SETS\Noid]
"Name" = "no ID here"
[CORE\PRINTING\PRINTERS\FAM\PRINTER SETUP\FONTS\Mono\CHARACTER SETS\West]
"ID" = 3
[CORE\PRINTING\PRINTERS\FAM\PRINTER SETUP\FONTS\Mono\CODE\10400000710100]
[CORE\PRINTING\PRINTERS\FAM\PRINTER SETUP\FONTS\Mono\CODE\10400000310240]
[CORE\PRINTING\PRINTERS\FAM\PRINTER SETUP\FONTS\Mono\CODE\10400000310100]
[CORE\PRINTING\PRINTERS\FAM\PRINTER SETUP\FONTS\Mono\CODE\10400000310080]
[CORE\PRINTING\PRINTERS\FAM\PRINTER SETUP\FONTS\Mono\CODE\10400000310120]
[CORE\PRINTING\PRINTERS\FAM\DEFAULT SETTINGS]
"Font Character Set" = "Western Europe"
[CORE\PRINTING\PRINTERS\FAM2\PRINTER SETUP\FONTS\Mono]
"Type" = 0
[CORE\PRINTING\PRINTERS\FAM2\PRINTER SETUP\FONTS\Mono\CHARACTER SETS\Only]
"ID" = 5
[CORE\PRINTING\PRINTERS\FAM2\PRINTER SETUP\FONTS\Mono\CODE\104]
[CORE\PRINTING\PRINTERS\BARE\ADVANCED]
"Driver" = "KELTSTP"
[CORE\PRINTING\PRINTERS\HALF\PRINTER SETUP\FONTS\NoSets]
"Type" = 0
[CORE\PRINTING\PRINTERS\HALF\PRINTER SETUP\FONTS\NoCodes\CHARACTER SETS\Western]
"ID" = 1
)";

std::string text(const host::CountedText<256>& t) { return std::string(counted_text(t)); }

class FontKeys : public DriverKernel {
 protected:
  FontKeys() : easel(std::make_unique<host::Easel>()) {
    k.modules().set_directories({KEL_MODULE_DIR, KEL_TEST_MODULE_DIR});
    load(test_printers);
    easel->handle.easel = easel.get();
    easel->context = task();
  }
  ~FontKeys() override {
    yugpfreefnt(task(), &attributes);
  }
  // The key and attributes of a request on a printer.
  host::Status key_of(const std::string& printer, const host::FontRequest& request, int32_t orientation = 0) {
    yugpfreefnt(task(), &attributes);
    key = FontKey{};
    set_counted(key.printer, printer);
    return yugpmky(easel.get(), &request, &attributes, &key, orientation);
  }
  static host::FontRequest request(int32_t family, int32_t style, int32_t weight, int32_t charset = 0,
                                   int32_t size = 120) {
    host::FontRequest r{};
    r.font.family = family;
    r.font.style = style;
    r.font.weight = weight;
    r.font.charset = charset;
    r.font.size = size;
    return r;
  }
  void set_specification(const std::string& specification) {
    host::PrinterOptionItem item{};
    item.code = host::printer_option::font_specification;
    item.length = static_cast<int32_t>(specification.size());
    item.buffer = const_cast<char*>(specification.data());
    ASSERT_EQ(yugspop(task(), &item, 1), 0);
  }
  static host::PrinterName name(const std::string& printer) {
    host::PrinterName n{};
    set_counted(n, printer);
    return n;
  }

  std::unique_ptr<host::Easel> easel;
  FontKey key{};
  host::FontRequest attributes{};
};

// The typeface of a request without texts: the family's value of FONT FAMILIES, else the
// "Courier" value; a family name text names the value first; a typeface text wins.
TEST_F(FontKeys, TypefacesComeFromTheFontFamilies) {
  ASSERT_EQ(key_of("FAM", request(2, 1, 4)), 0);
  EXPECT_EQ(text(key.typeface), "Arial");
  ASSERT_EQ(key_of("FAM2", request(2, 1, 4)), 0);
  EXPECT_EQ(text(key.typeface), "Mono");
  host::FontRequest swiss = request(3, 1, 4);
  swiss.font.family_name = "Swiss";
  ASSERT_EQ(key_of("FAM", swiss), 0);
  EXPECT_EQ(text(key.typeface), "Arial");
  ASSERT_NE(attributes.font.family_name, nullptr);
  EXPECT_STREQ(attributes.font.family_name, "Swiss");
  EXPECT_NE(attributes.font.family_name, swiss.font.family_name) << "the attributes own a copy";
  host::FontRequest named = request(2, 1, 4);
  named.typeface = "Mono";
  ASSERT_EQ(key_of("FAM", named), 0);
  EXPECT_EQ(text(key.typeface), "Mono");
  // Neither the family's value nor "Courier": the registry's status; a printer without
  // the typeface's key likewise.
  EXPECT_EQ(key_of("NOFAM", request(2, 1, 4)), host::status::registry_no_value);
  named.typeface = "Absent";
  EXPECT_EQ(key_of("FAM", named), host::status::registry_no_key);
  EXPECT_EQ(key_of("NOWHERE", request(2, 1, 4)), host::status::registry_no_key);
  // A typeface without CHARACTER SETS, or without CODE when its code is missing.
  named.typeface = "NoSets";
  EXPECT_EQ(key_of("HALF", named), host::status::registry_no_key);
  named.typeface = "NoCodes";
  EXPECT_EQ(key_of("HALF", named), host::status::registry_no_key);
  EXPECT_EQ(text(key.font_code), "104") << "the code was made before CODE was looked for";
}

// Weights and styles nearest to the request, the first on ties; the character set found by
// ID, or the printer's default one by the leading part of its name; the code of type 7.
TEST_F(FontKeys, AttributesAreThoseThePrinterHas) {
  struct Case {
    int32_t weight, style, charset;
    int32_t weight_got, style_got, charset_got;
    const char* set;
  };
  const Case cases[] = {
      {550, 1, 12, 400, 1, 12, "Latin"}, {600, 1, 12, 700, 1, 12, "Latin"}, {-1, 9, 7, 400, 2, 7, "Greek"},
      {700, 2, 0, 700, 2, 12, "Latin"},  // 0: the first set with an ID
      {400, 1, 99, 400, 1, 7, "Greek"},  // none: the last ID read, no default setting names one
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.weight);
    ASSERT_EQ(key_of("FAM", request(2, c.style, c.weight, c.charset)), 0);
    EXPECT_EQ(attributes.font.weight, c.weight_got);
    EXPECT_EQ(attributes.font.style, c.style_got);
    EXPECT_EQ(attributes.font.charset, c.charset_got);
    EXPECT_EQ(text(key.character_set), c.set);
  }
  // A character set the default setting names by its leading part ("West" of "Western
  // Europe"); a set without an ID is passed over. Type 7: a missing code gives way to the
  // first of the set's codes whose size does not exceed the request's.
  host::FontRequest mono = request(3, 1, 4, 99, 110);
  ASSERT_EQ(key_of("FAM", mono), 0);
  EXPECT_EQ(text(key.typeface), "Mono");
  EXPECT_EQ(attributes.font.charset, 3);
  EXPECT_EQ(text(key.character_set), "West");
  EXPECT_EQ(text(key.font_code), "10400000310100");
  mono.font.size = 120;
  ASSERT_EQ(key_of("FAM", mono), 0);
  EXPECT_EQ(text(key.font_code), "10400000310120") << "the code itself";
  mono.font.size = 50;
  ASSERT_EQ(key_of("FAM", mono), 0);
  EXPECT_EQ(text(key.font_code), "10400000310240") << "none small enough: the set's first code";
  ASSERT_EQ(key_of("FAM", request(3, 1, 4, 99, 90), 1), 0);
  EXPECT_EQ(text(key.font_code), "10400000310080") << "landscape: no code of that orientation";
  // Not found and no default: the last set with an ID names the key once more.
  host::FontRequest only = request(3, 1, 4, 99);
  ASSERT_EQ(key_of("FAM2", only), 0);
  EXPECT_EQ(attributes.font.charset, 5);
  EXPECT_EQ(text(key.character_set), "Only");
  EXPECT_EQ(text(key.font_code), "104");
}

TEST_F(FontKeys, FontCodesOfEveryType) {
  struct Case {
    int32_t type, orientation;
    const char* code;
  };
  // Style 1, weight 4, character set 12, size 120.
  const Case cases[] = {
      {0, 0, "104"},          {1, 0, "104000012"},         {2, 1, "1042"},
      {3, 2, "1040000121"},   {4, 0, "1040120"},           {5, 0, "1040000120120"},
      {6, 3, "10420120"},     {7, 0, "10400001210120"},    {8, 0, "104"},
      {2, 7, "1040"},  // an orientation outside 0-3
  };
  for (const Case& c : cases) {
    char buffer[32];
    const int32_t n = yugpfontcode(task(), buffer, sizeof buffer, 1, 4, 12, c.orientation, 120, c.type);
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(n)), c.code) << c.type;
  }
  // Read back: the fixed places of a type 7 code, a short code, and a type 4 code read at the
  // same places (its size digits land in the character set).
  FontCodeRecord record{};
  set_counted(record.code, "21100001210120");
  ParseFontCode(&record);
  EXPECT_EQ(record.style, 2);
  EXPECT_EQ(record.weight, 11);
  EXPECT_EQ(record.charset, 12);
  EXPECT_EQ(record.orientation, 1);
  EXPECT_EQ(record.size, 120);
  FontCodeRecord short_code{};
  set_counted(short_code.code, "209");
  short_code.charset = short_code.size = -5;
  ParseFontCode(&short_code);
  EXPECT_EQ(short_code.style, 2);
  EXPECT_EQ(short_code.weight, 9);
  EXPECT_EQ(short_code.charset, -5) << "a code of three characters has no character set";
  EXPECT_EQ(short_code.size, -5);
  FontCodeRecord sized{};
  set_counted(sized.code, "1040120");
  ParseFontCode(&sized);
  EXPECT_EQ(sized.charset, 120);
  EXPECT_EQ(sized.size, 0);
}

TEST_F(FontKeys, TheClosestCodeFollowsTheType) {
  auto records = [](int32_t type, std::vector<std::string> codes) {
    std::vector<FontCodeRecord> out;
    for (const std::string& c : codes) {
      FontCodeRecord r{};
      r.type = type;
      set_counted(r.code, c);
      ParseFontCode(&r);
      out.push_back(r);
    }
    return out;
  };
  struct Case {
    int32_t type;
    std::vector<std::string> codes;
    int32_t style, weight, charset, size;
    const char* chosen;
  };
  const Case cases[] = {
      // Character set, then a size not above the request's.
      {5, {"1040000070100", "1040000120240", "1040000120100"}, 1, 4, 12, 120, "1040000120100"},
      {5, {"1040000070100", "1040000120240"}, 1, 4, 12, 120, "1040000120240"},
      {5, {"1040000070100", "1040000080240"}, 1, 4, 12, 120, "1040000070100"},
      {1, {"104000007", "104000012", "109000012"}, 1, 4, 12, 120, "104000012"},
      // Size alone (codes of type 4 laid out at the fixed places): each later candidate larger
      // than the one before it replaces the choice.
      {4, {"10400000010080", "10400000010100", "10400000010090", "10400000010240"}, 1, 4, 0, 120, "10400000010100"},
      {4, {"10400000010100", "10400000010080", "10400000010090"}, 1, 4, 0, 120, "10400000010090"},
      {4, {"10400000010240", "10400000010130"}, 1, 4, 0, 120, "10400000010240"},
      // Style, then weight.
      {0, {"104", "209", "204"}, 2, 4, 0, 0, "204"},
      {0, {"104", "209", "204"}, 2, 7, 0, 0, "209"},
      {0, {"104", "209"}, 3, 4, 0, 0, "104"},
      // Orientation alone has no rule: the code stays.
      {2, {"1041", "1042"}, 1, 4, 0, 0, "keep"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    const std::vector<FontCodeRecord> r = records(c.type, c.codes);
    host::FontAttributes a{};
    a.style = c.style;
    a.weight = c.weight;
    a.charset = c.charset;
    a.size = c.size;
    host::CountedText<256> code{};
    set_counted(code, "keep");
    GetClosestCode(task(), r.data(), &a, static_cast<int32_t>(r.size()), &code);
    EXPECT_EQ(text(code), c.chosen);
  }
  host::CountedText<256> code{};
  set_counted(code, "keep");
  GetClosestCode(task(), nullptr, nullptr, 0, &code);
  EXPECT_EQ(text(code), "keep");
}

// The shipped PostScript printer: a bold Helvetica, an italic Times and the default Courier.
TEST_F(FontKeys, TheShippedPrintersKeys) {
  struct Case {
    int32_t family, style, weight;
    const char* typeface;
    const char* code;
  };
  const Case cases[] = {{2, 1, 7, "Helvetica", "109"}, {1, 2, 4, "Times", "204"}, {3, 1, 4, "Courier", "104"},
                        {10, -1, -1, "ZapfDingbats", "104"}, {4, 2, 9, "Symbol", "104"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typeface);
    ASSERT_EQ(key_of("POSTSCRIPT", request(c.family, c.style, c.weight, 1)), 0);
    EXPECT_EQ(text(key.typeface), c.typeface);
    EXPECT_EQ(text(key.font_code), c.code);
    EXPECT_EQ(text(key.character_set), "Western");
    EXPECT_EQ(attributes.font.charset, 1);
  }
}

TEST_F(FontKeys, DefaultsComeFromTheSessionThePrinterOrCourier) {
  struct Case {
    const char* specification;  // empty: none
    const char* printer;
    const char* typeface;
    const char* weight;
    int32_t size;
  };
  const Case cases[] = {
      {"", "POSTSCRIPT", "Courier", "Normal", 120},
      {"", "BARE", "Courier", "Normal", 120},
      // "Default": only for the default printer (POSTSCRIPT in the shipped registry).
      {"(Helvetica 10 Bold Default)", "POSTSCRIPT", "Helvetica", "Bold", 100},
      {"(Helvetica 10 Bold Default)", "PDF", "Courier", "Normal", 120},
      {"(Helvetica 10 Bold Default)", "BARE", "Courier", "Normal", 120},
      {"(Helvetica 10 Bold Defaults)", "PDF", "Helvetica", "Bold", 100},  // past 7: another keyword
      {"(Helvetica 10 Bold all)", "PDF", "Helvetica", "Bold", 100},
      {"(Helvetica 10 Bold Named pdf)", "PDF", "Helvetica", "Bold", 100},
      {"(Helvetica 10 Bold Named pdf)", "POSTSCRIPT", "Courier", "Normal", 120},
      {"(Helvetica 10 Bold)", "BARE", "Courier", "Bold", 100},  // no such typeface there
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.specification) + " on " + c.printer);
    if (*c.specification) set_specification(c.specification);
    FontDefaults d{};
    const host::PrinterName printer = name(c.printer);
    yugpgetfontdefaults(task(), &printer, &d);
    EXPECT_EQ(text(d.typeface), c.typeface);
    EXPECT_EQ(text(d.weight), c.weight);
    EXPECT_EQ(text(d.style), "Regular");
    EXPECT_EQ(text(d.character_set), "Western");
    EXPECT_EQ(d.size, c.size);
  }
}

// The default request of the shipped printer, and of one whose typeface has no key.
TEST_F(FontKeys, TheDefaultFontsRequest) {
  const host::PrinterName postscript = name("POSTSCRIPT");
  host::FontRequest r{};
  r.font.flags = 6;
  r.font.family = 3;
  r.font.words_8_10[0] = 9;
  FontDefaults warm{};
  yugpgetfontdefaults(task(), &postscript, &warm);  // the session's option block is made once
  const size_t live = live_blocks();
  ASSERT_EQ(yugpdefaultfontinfo(task(), &postscript, &r), 0);
  EXPECT_STREQ(r.typeface, "Courier");
  EXPECT_STREQ(r.font.family_name, "Courier");
  EXPECT_NE(r.typeface, r.font.family_name);
  EXPECT_EQ(r.font.flags, 0) << "no Spacing";
  EXPECT_EQ(r.font.family, 3);
  EXPECT_EQ(r.font.charset, 1);
  EXPECT_EQ(r.font.size, 120);
  EXPECT_EQ(r.font.style, 1);
  EXPECT_EQ(r.font.weight, 4);
  EXPECT_EQ(r.font.width, 2);
  EXPECT_EQ(r.font.words_8_10[0], 9);
  // Again over the same request: the old texts go.
  ASSERT_EQ(yugpdefaultfontinfo(task(), &postscript, &r), 0);
  EXPECT_EQ(live_blocks(), live + 2);
  yugpfreefnt(task(), &r);
  EXPECT_EQ(live_blocks(), live);

  const host::PrinterName bare = name("BARE");
  host::FontRequest b{};
  b.font.family = 7;
  b.font.weight = 8;
  EXPECT_EQ(yugpdefaultfontinfo(task(), &bare, &b), host::status::registry_no_key);
  EXPECT_STREQ(b.typeface, "Courier");
  EXPECT_EQ(b.font.size, 120);
  EXPECT_EQ(b.font.family, 7) << "no typeface key: the words stay";
  EXPECT_EQ(b.font.weight, 8);
  yugpfreefnt(task(), &b);
  // No memory for either copy: nothing kept.
  for (int64_t n = 1; n <= 2; ++n) {
    host::FontRequest m{};
    k.memory().fail_nth(n);
    EXPECT_EQ(yugpdefaultfontinfo(task(), &postscript, &m), host::status::no_memory);
    EXPECT_EQ(m.typeface, nullptr);
    EXPECT_EQ(live_blocks(), live);
  }
}

TEST_F(FontKeys, CopiesOwnTheirTexts) {
  char family[] = "Swiss", second[] = "second", face[] = "Arial";
  host::FontRequest source = request(2, 1, 4);
  source.font.family_name = family;
  source.word_15 = second;
  source.typeface = face;
  source.font.baseline_angle = 90 * 64;
  const size_t live = live_blocks();
  host::FontRequest copy{};
  ASSERT_EQ(copyfnt(task(), &source, &copy), 0);
  EXPECT_STREQ(copy.font.family_name, "Swiss");
  EXPECT_STREQ(copy.word_15, "second");
  EXPECT_STREQ(copy.typeface, "Arial");
  EXPECT_NE(copy.font.family_name, family);
  EXPECT_NE(copy.word_15, second);
  EXPECT_NE(copy.typeface, face);
  EXPECT_EQ(copy.font.baseline_angle, 90 * 64);
  EXPECT_EQ(live_blocks(), live + 3);
  // A copy over a copy frees the texts it replaces, a copy onto itself keeps its own.
  ASSERT_EQ(copyfnt(task(), &source, &copy), 0);
  ASSERT_EQ(copyfnt(task(), &copy, &copy), 0);
  EXPECT_STREQ(copy.typeface, "Arial");
  EXPECT_EQ(live_blocks(), live + 3);
  // No memory at each allocation: the destination as it was, nothing left over.
  for (int64_t n = 1; n <= 3; ++n) {
    SCOPED_TRACE(n);
    const host::FontRequest before = copy;
    k.memory().fail_nth(n);
    EXPECT_EQ(copyfnt(task(), &source, &copy), host::status::no_memory);
    EXPECT_EQ(copy.typeface, before.typeface);
    EXPECT_EQ(copy.font.family_name, before.font.family_name);
    EXPECT_EQ(live_blocks(), live + 3);
  }
  k.memory().fail_nth(1);
  EXPECT_EQ(copyfattr(task(), &source, &copy), host::status::no_memory);
  yugpfreefnt(task(), &copy);
  EXPECT_EQ(copy.typeface, nullptr);
  EXPECT_EQ(live_blocks(), live);
}

// The font table of the shipped PostScript printer through the dgft and dfft entries.
class FontTables : public FontKeys {
 protected:
  FontTables() {
    set_counted(easel->options.printer_name, "POSTSCRIPT");
  }
  static std::vector<int32_t> values(const int32_t* list, int32_t count) { return {list, list + count}; }
  static std::vector<std::string> names(const FontTable* t) {
    std::vector<std::string> out;
    const char* at = t->names;
    for (int32_t i = 0; at && i < t->typeface_count; ++i, at += std::strlen(at) + 1) out.emplace_back(at);
    return out;
  }
};

TEST_F(FontTables, TheTableListsTheMatchingTypefaces) {
  const size_t live = live_blocks();
  host::FontRequest any = request(-1, -1, -1, -1);
  any.font.width = -1;
  FontTable* t = nullptr;
  ASSERT_EQ(yugp::yugdgft(&easel->handle, &t, &any), 0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->typeface_count, 5);
  EXPECT_EQ(names(t), (std::vector<std::string>{"Times", "Helvetica", "Courier", "Symbol", "ZapfDingbats"}));
  EXPECT_EQ(values(t->families, t->family_count), (std::vector<int32_t>{1, 2, 3, 4, 10}));
  EXPECT_EQ(values(t->weights, t->weight_count), (std::vector<int32_t>{4, 9}));
  EXPECT_EQ(values(t->styles, t->style_count), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(values(t->widths, t->width_count), (std::vector<int32_t>{2}));
  EXPECT_EQ(values(t->charsets, t->charset_count), (std::vector<int32_t>{1}));
  EXPECT_EQ(t->spare_count, 0);
  EXPECT_EQ(yugp::yugdfft(&easel->handle, t), 0);
  EXPECT_EQ(live_blocks(), live);

  // Conditions narrow: a family; a bold weight; a family name that begins with a typeface.
  struct Case {
    int32_t family, weight;
    const char* family_name;
    std::vector<std::string> names;
    std::vector<int32_t> weights;
  };
  const Case cases[] = {
      {2, 0, nullptr, {"Helvetica"}, {4, 9}},
      {0, 9, nullptr, {"Times", "Helvetica", "Courier", "Symbol", "ZapfDingbats"}, {9}},
      {0, 0, "Helvetica-Bold", {"Helvetica"}, {4, 9}},
      {0, 7, nullptr, {}, {}},
      {3, 0, "Helvetica", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.family);
    host::FontRequest selection = request(c.family, 0, c.weight, 0);
    selection.font.family_name = c.family_name;
    ASSERT_EQ(yugpgft(easel.get(), &t, &selection), 0);
    EXPECT_EQ(names(t), c.names);
    EXPECT_EQ(t->typeface_count, static_cast<int32_t>(c.names.size()));
    if (c.names.empty()) {
      EXPECT_EQ(t->names, nullptr);
    }
    EXPECT_EQ(values(t->weights, t->weight_count), c.weights);
    yugpfft(easel.get(), t);
  }
  EXPECT_EQ(live_blocks(), live);
}

TEST_F(FontTables, APrinterWithoutTypefacesOrMemoryGivesNoTable) {
  const size_t live = live_blocks();
  host::FontRequest any{};
  FontTable* t = reinterpret_cast<FontTable*>(1);
  set_counted(easel->options.printer_name, "BARE");
  EXPECT_EQ(yugpgft(easel.get(), &t, &any), host::status::registry_no_key);
  EXPECT_EQ(t, nullptr);
  k.registry().make(k.registry().root(), "CORE\\PRINTING\\PRINTERS\\BARE\\PRINTER SETUP\\FONTS");
  EXPECT_EQ(yugpgft(easel.get(), &t, &any), host::make_status(0x80000000));
  EXPECT_EQ(t, nullptr);
  set_counted(easel->options.printer_name, "POSTSCRIPT");
  for (int64_t n = 1; n <= 8; ++n) {
    SCOPED_TRACE(n);
    k.memory().fail_nth(n);
    EXPECT_EQ(yugpgft(easel.get(), &t, &any), host::status::no_memory);
    EXPECT_EQ(t, nullptr);
    EXPECT_EQ(live_blocks(), live);
  }
}

// More distinct values than the lists have room for: the extra values are dropped.
TEST_F(FontTables, ListsKeepNoValuePastTheirRoom) {
  std::string reg = "[CORE\\PRINTING\\PRINTERS\\MANY\\PRINTER SETUP\\FONTS\\One\\WEIGHTS]\n";
  for (int w = 1; w <= 20; ++w) reg += "\"W" + std::to_string(w) + "\" = " + std::to_string(w) + "\n";
  reg += "[CORE\\PRINTING\\PRINTERS\\MANY\\PRINTER SETUP\\FONTS\\One\\CHARACTER SETS\\A]\n\"ID\" = 1\n";
  reg += "[CORE\\PRINTING\\PRINTERS\\MANY\\PRINTER SETUP\\FONTS\\One\\CHARACTER SETS\\B]\n\"ID\" = 2\n";
  load(reg);
  set_counted(easel->options.printer_name, "MANY");
  host::FontRequest any{};
  FontTable* t = nullptr;
  ASSERT_EQ(yugpgft(easel.get(), &t, &any), 0);
  EXPECT_EQ(values(t->weights, t->weight_count), (std::vector<int32_t>{1})) << "room for one typeface";
  EXPECT_EQ(values(t->charsets, t->charset_count), (std::vector<int32_t>{1}));
  yugpfft(easel.get(), t);
  int32_t list[3] = {};
  int32_t count = 0;
  for (int32_t v : {5, 6, 5, 7, 8}) UpdateFontAttributes(v, list, &count, 3);
  EXPECT_EQ(values(list, count), (std::vector<int32_t>{5, 6, 7}));
}

}  // namespace
}  // namespace driver_tests
