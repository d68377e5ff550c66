// The AFM reader on small hand-written members (the keywords, the character section, the
// finishing values, malformed numbers, failing reads, memory running out, codes out of
// order) and on the core fonts' members the kernel ships. After every reading, failed or
// not, the blocks left are those the record holds.
#include "drivers/postscript/readps.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/services.h"
#include "kernel/core/kernel.h"
#include "kernel/core/log.h"
#include "kernel/core/memory.h"
#include "kernel/core/tasks.h"
#include "kernel/files/catalogs.h"
#include "kernel/files/registry.h"
#include "kernel/printhost/core_metrics.h"
#include "tests/drivers/postscript/shipped_metrics.h"
#include "tests/kernel/temp_dir.h"

namespace {

// The test printer whose typeface Test has its metrics (code 1) in member TEST of AFMLIB.AFM.
constexpr char afm_printer[] = R"(
[CORE\PRINTING\PRINTERS\AFMTEST\ADVANCED]
"Metrics Catalog" = "AFMLIB.AFM"
[CORE\PRINTING\PRINTERS\AFMTEST\PRINTER SETUP\FONTS\Test\CODE\1]
"Metrics" = "TEST"
)";

const std::vector<std::string> header = {"StartFontMetrics 4.1", "FontName Test-Bold", "FullName Test Bold",
                                         "FamilyName Test", "Weight Bold", "ItalicAngle 0"};

std::vector<std::string> afm(std::vector<std::string> body) {
  std::vector<std::string> records = header;
  records.insert(records.end(), body.begin(), body.end());
  records.push_back("EndFontMetrics");
  return records;
}

class ReadpsTest : public ::testing::Test {
 protected:
  ReadpsTest() {
    v_global_gcb_anchor = k.gcb();
    k.log().set_stream(nullptr);
    k.catalogs().set_root(root.path());  // the kernel ships the core members at the first open
    EXPECT_EQ(k.registry().load_text(afm_printer, "test"), 0);
    EXPECT_EQ(k.registry().load_text(testing_support::core_fonts_printer(), "test"), 0);
    pool = k.tasks().task_context()->pool;
    live_before = k.memory().live_blocks(pool);
  }
  ~ReadpsTest() override { release(); }

  // A record at size tenths of a point and dots per point: the default record's metrics
  // words, or a loaded record's zeros.
  psl::FontRecord& record(int32_t size, double dots_per_point, bool default_record = true) {
    release();
    font = psl::FontRecord{};
    font.task_context = k.tasks().task_context();
    font.request.font.size = size;
    font.dots_per_point = dots_per_point;
    if (!default_record) return font;
    font.ascent = 37;
    font.descent = 7;
    font.character_width = 30;
    font.line_height = 52;
    font.average_width = 30;
    font.box_width = 30;
    font.cap_height = 44;
    return font;
  }

  // Writes the records as member TEST and reads it through the metrics catalog; fail_at > 0
  // fails the reader's allocation of that number.
  host::Status read(const std::vector<std::string>& records, int64_t fail_at = 0) {
    driver_tests::write_member("AFMLIB", "AFM", "TEST", records);
    const FontKey key = driver_tests::font_key("AFMTEST", "Test", "1");
    host::Status status = yugpomc(&key, &font.metrics_member, font.task_context, "PSL     ");
    if (status != 0) return status;
    if (fail_at > 0) k.memory().fail_nth(fail_at);
    const int64_t before = k.memory().allocation_count();
    status = psl::readps(&font, pdf);
    reader_allocations = k.memory().allocation_count() - before;
    yugpcmc(font.metrics_member);
    font.metrics_member = nullptr;
    return status;
  }

  // The blocks the record holds go back to the pool, as the device close frees them.
  void release() {
    if (font.task_context) testing_support::release_read_blocks(font);
    if (pdf) psl::release_characters(pool, pdf);
  }
  size_t live() { return k.memory().live_blocks(pool) - live_before; }

  const psl::WidthEntry& row(int32_t code) const { return font.width_table[code - font.first_code]; }

  testing_support::TempDir root;
  kernel::Kernel k;
  host::PoolObject* pool = nullptr;
  size_t live_before = 0;
  psl::FontRecord font{};
  psl::PdfMetrics* pdf = nullptr;  // the PDF driver's reading when set
  int64_t reader_allocations = 0;
};

// Scale 0.1: size 1000 tenths at one dot per point.
TEST_F(ReadpsTest, ACharacterLineFillsItsRowInDotsAndItsMetricsRowInUnits) {
  record(1000, 1.0);
  ASSERT_EQ(read(afm({"StartCharMetrics 2", "C 32 ; WX 250 ; N space ; B 0 0 0 0 ;",
                      "C 65 ; WX 722 ; N A ; B 15 0 706 718 ;", "EndCharMetrics"})),
            0);
  EXPECT_EQ(font.first_code, 32);
  EXPECT_EQ(font.last_code, 65);
  EXPECT_EQ(font.character_count, 2);
  EXPECT_DOUBLE_EQ(row(65).width, 72.2);
  EXPECT_EQ(row(65).llx, 2);  // 1.5 rounds away from zero
  EXPECT_EQ(row(65).lly, 0);
  EXPECT_EQ(row(65).urx, 71);
  EXPECT_EQ(row(65).ury, 72);
  EXPECT_DOUBLE_EQ(row(40).width, 0.0);  // no line for it
  const psl::WidthEntry& units = font.metrics_table[65 - 32];
  EXPECT_DOUBLE_EQ(units.width, 722.0);
  EXPECT_EQ(units.llx, 15);
  EXPECT_EQ(units.ury, 718);
  EXPECT_EQ(std::memcmp(font.metrics_tag, "psFtMtrc", 8), 0);
  EXPECT_EQ(std::memcmp(font.data_tag, "pslFontD", 8), 0);
  EXPECT_EQ(font.metrics_chain, nullptr);
  EXPECT_EQ(live(), 2u + 2u);  // the two tables and the two names
}

TEST_F(ReadpsTest, NamesFillTheTypefacesAndTheKeyRequest) {
  record(100, 1.0);
  ASSERT_EQ(read(afm({})), 0);
  EXPECT_EQ(std::string(font.typeface.text, font.typeface.length), "Test-Bold");
  EXPECT_EQ(std::string(font.typeface_copy.text, font.typeface_copy.length), "Test");
  ASSERT_NE(font.key_request.typeface, nullptr);
  EXPECT_STREQ(font.key_request.typeface, "Test-Bold");
  ASSERT_NE(font.key_request.font.family_name, nullptr);
  EXPECT_STREQ(font.key_request.font.family_name, "Test");

  // A family name the key request has stays.
  record(100, 1.0);
  char family[] = "Mine";
  font.key_request.font.family_name = family;
  ASSERT_EQ(read(afm({})), 0);
  EXPECT_EQ(font.key_request.font.family_name, family);
  EXPECT_EQ(std::string(font.typeface_copy.text, font.typeface_copy.length), "Test");
  font.key_request.font.family_name = nullptr;
}

// FontBBox at scale 0.01 and the keywords that follow it.
TEST_F(ReadpsTest, GlobalMetricsComeFromTheBoxFirst) {
  record(100, 1.0);
  ASSERT_EQ(read(afm({"FontBBox -168 -218 1000 898", "CapHeight 2000", "Ascender 5000", "Descender -4000"})), 0);
  EXPECT_EQ(font.box_width, 11);
  EXPECT_EQ(font.character_width, 11);
  EXPECT_EQ(font.line_height, 11);
  EXPECT_EQ(font.descent, 2);
  EXPECT_EQ(font.ascent, 9);  // the box's, not the Ascender's
  EXPECT_EQ(font.cap_height, 20);
  // No space, em dash or zero: (300 + 1000 + 500) / 3 units.
  EXPECT_EQ(font.average_width, 6);
}

// A loaded record starts at zero, so Ascender and Descender count when no box came first.
TEST_F(ReadpsTest, WithoutABoxAscenderAndDescenderGiveTheHeights) {
  record(1000, 1.0, false);  // scale 0.1
  ASSERT_EQ(read(afm({"Ascender 718", "Descender -207", "CapHeight 10",
                      "StartCharMetrics 3", "C 32 ; WX 278 ; N space ;", "C 48 ; WX 556 ; N zero ;",
                      "C 208 ; WX 1000 ; N emdash ;", "EndCharMetrics"})),
            0);
  EXPECT_EQ(font.ascent, 71);
  EXPECT_EQ(font.descent, 20);
  EXPECT_EQ(font.line_height, 109);  // (20 + 71) x 1.2, no box
  EXPECT_EQ(font.cap_height, 91);    // at least ascent + descent
  EXPECT_EQ(font.average_width, 61);  // (1000 + 278 + 556) / 3 = 611 units
  EXPECT_EQ(font.box_width, 0);
}

// The items of a character line: hexadecimal codes, the W0X key, a line without a code
// first, unencoded lines, a box number that does not parse, a line cut to the work buffer,
// items without blanks, and codes that do not ascend (each still lands in its row).
TEST_F(ReadpsTest, CharacterItemsAndCodesOutOfOrder) {
  record(10000, 1.0);  // scale 1
  const std::string long_line = "C 90 ; WX 9 ; N " + std::string(300, 'z') + " ;";
  ASSERT_EQ(read(afm({"StartCharMetrics 8", "C 70 ; WX 700 ; N F ; B 1 2 3 4 ;", "CH <41> ; WX 650 ; N A ;",
                      "C 66 ; W0X 600 ; N B ;", "WX 500 ; C 67 ; N C ;", "C -1 ; WX 500 ; N foo ;",
                      "C 68 ; WY 5 ; B 1 x 3 4 ;", long_line, "C 69;WX 690;N E;B 5 6 7 8", "EndCharMetrics"})),
            0);
  EXPECT_EQ(font.first_code, 65);
  EXPECT_EQ(font.last_code, 90);
  EXPECT_EQ(font.character_count, 6);
  struct Row {
    int32_t code;
    double width;
    int32_t llx, lly, urx, ury;
  };
  const Row rows[] = {
      {65, 650, 0, 0, 0, 0}, {66, 600, 0, 0, 0, 0}, {67, 0, 0, 0, 0, 0},  // no line kept
      {68, 0, 1, 0, 0, 0},   // "x" does not parse and holds the reading there
      {69, 690, 5, 6, 7, 8}, {70, 700, 1, 2, 3, 4}, {90, 9, 0, 0, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.code);
    EXPECT_DOUBLE_EQ(row(r.code).width, r.width);
    EXPECT_EQ(row(r.code).llx, r.llx);
    EXPECT_EQ(row(r.code).lly, r.lly);
    EXPECT_EQ(row(r.code).urx, r.urx);
    EXPECT_EQ(row(r.code).ury, r.ury);
  }
}

TEST_F(ReadpsTest, KernPairsChangeNothing) {
  const std::vector<std::string> chars = {"StartCharMetrics 2", "C 65 ; WX 667 ; N A ;", "C 86 ; WX 667 ; N V ;",
                                          "EndCharMetrics"};
  record(120, 4.0);
  ASSERT_EQ(read(afm(chars)), 0);
  psl::FontRecord plain = font;
  std::vector<std::string> body = chars;
  body.insert(body.end(), {"StartKernData", "StartKernPairs 2", "KPX A V -70", "KPX V A -80", "EndKernPairs",
                           "EndKernData"});
  font.width_table = font.metrics_table = nullptr;  // kept in plain, freed below
  font.key_request = {};
  record(120, 4.0);
  ASSERT_EQ(read(afm(body)), 0);
  EXPECT_EQ(font.kerning_count, 0);
  EXPECT_EQ(font.kerning_chain, nullptr);
  EXPECT_EQ(font.first_code, plain.first_code);
  EXPECT_EQ(font.last_code, plain.last_code);
  for (int32_t code = plain.first_code; code <= plain.last_code; ++code)
    EXPECT_DOUBLE_EQ(row(code).width, plain.width_table[code - plain.first_code].width) << code;
  testing_support::release_read_blocks(plain);
}

TEST_F(ReadpsTest, AMemberThatIsNoAfmTextKeepsTheDefaults) {
  record(120, 4.0);
  EXPECT_EQ(read({"Comment not yet", "StartFontMetrics 4.1", "FontBBox 0 0 1000 1000", "EndFontMetrics"}), 0);
  EXPECT_EQ(font.ascent, 37);
  EXPECT_EQ(font.descent, 7);
  EXPECT_EQ(font.line_height, 52);
  EXPECT_EQ(font.cap_height, 44);
  EXPECT_EQ(font.typeface.length, 0);
  EXPECT_EQ(font.width_table, nullptr);
  EXPECT_EQ(live(), 0u);
}

TEST_F(ReadpsTest, AnEmptyMemberAnswersTheReadsStatusLogged) {
  record(120, 4.0);
  EXPECT_EQ(read({}), host::status::end_of_records);
  EXPECT_FALSE(k.log().records().empty());
  EXPECT_EQ(live(), 0u);
}

TEST_F(ReadpsTest, ItalicAngleWithAFractionIsValid) {
  record(100, 1.0);
  std::vector<std::string> records = afm({});
  records[5] = "ItalicAngle -12.5";
  EXPECT_EQ(read(records), 0);
}

// Each malformed number stops the reading with 0x1009 after a character section was read:
// nothing of the call stays allocated and the record points at nothing freed; fields set
// before stay. CapHeightX is taken as CapHeight, whose number starts after nine characters.
TEST_F(ReadpsTest, MalformedNumbersStopTheReading) {
  const char* lines[] = {"ItalicAngle", "ItalicAngle x", "CapHeight", "CapHeightX 700", "Ascender -",
                         "Descender none"};
  for (const char* line : lines) {
    SCOPED_TRACE(line);
    record(1000, 1.0);
    EXPECT_EQ(read(afm({"FontBBox 0 -100 500 900", "StartCharMetrics 1", "C 65 ; WX 722 ; N A ;", "EndCharMetrics",
                        line, "XHeight 500"})),
              psl::malformed_number);
    EXPECT_EQ(live(), 0u);
    EXPECT_EQ(font.width_table, nullptr);
    EXPECT_EQ(font.metrics_table, nullptr);
    EXPECT_EQ(font.key_request.typeface, nullptr);
    EXPECT_EQ(font.key_request.font.family_name, nullptr);
    EXPECT_EQ(std::string(font.typeface.text, font.typeface.length), "Test-Bold");
    EXPECT_EQ(font.ascent, 90);
    EXPECT_EQ(font.average_width, 30);  // no finishing step
  }
}

// A member that ends before EndFontMetrics, or inside a section: the read's status, and
// nothing of the call left.
TEST_F(ReadpsTest, AMemberEndingEarlyAnswersTheReadsStatus) {
  const std::vector<std::vector<std::string>> members = {
      {"StartFontMetrics 4.1", "FontName X", "FamilyName X", "StartCharMetrics 1", "C 65 ; WX 1 ;", "EndCharMetrics"},
      {"StartFontMetrics 4.1", "FontName X", "StartCharMetrics 2", "C 65 ; WX 1 ;"},
      {"StartFontMetrics 4.1", "StartKernPairs 1", "KPX A V -70"},
  };
  for (const auto& member : members) {
    SCOPED_TRACE(member.back());
    record(100, 1.0);
    EXPECT_EQ(read(member), host::status::end_of_records);
    EXPECT_EQ(live(), 0u);
    EXPECT_EQ(font.width_table, nullptr);
    EXPECT_EQ(font.metrics_chain, nullptr);
    EXPECT_EQ(font.key_request.typeface, nullptr);
  }
}

// Memory running out at each allocation of a reading in turn: no memory, and nothing left.
TEST_F(ReadpsTest, NoMemoryAtAnyAllocationLeavesNothing) {
  const std::vector<std::string> member = afm({"StartCharMetrics 2", "C 66 ; WX 1 ;", "C 65 ; WX 2 ;",
                                               "EndCharMetrics"});
  record(100, 1.0);
  ASSERT_EQ(read(member), 0);
  const int64_t allocations = reader_allocations;
  ASSERT_EQ(allocations, 2 + 2 + 2);  // two names, two entries, two tables
  for (int64_t n = 1; n <= allocations; ++n) {
    SCOPED_TRACE(n);
    record(100, 1.0);
    EXPECT_EQ(read(member, n), host::status::no_memory);
    EXPECT_EQ(live(), 0u);
    EXPECT_EQ(font.width_table, nullptr);
    EXPECT_EQ(font.metrics_table, nullptr);
    EXPECT_EQ(font.metrics_chain, nullptr);
    EXPECT_EQ(font.key_request.typeface, nullptr);
    EXPECT_EQ(font.key_request.font.family_name, nullptr);
  }
}

// A character section read before is not parsed again: a second reading comes to what its
// own lines, size and kind of reading say, never to the first reading's.
TEST_F(ReadpsTest, ASectionReadAgainComesToWhatItsOwnLinesSay) {
  const std::vector<std::string> widths_500 = {"StartCharMetrics 3", "C 32 ; WX 300 ; N space ;",
                                               "C 48 ; WX 450 ; N zero ;", "C 65 ; WX 500 ; N A ;",
                                               "EndCharMetrics"};
  std::vector<std::string> widths_600 = widths_500;
  widths_600[3] = "C 65 ; WX 600 ; N A ;";  // as long as the line it replaces
  std::vector<std::string> wide_code = widths_500;
  wide_code.insert(wide_code.end() - 1, "C 40000 ; WX 7 ;");  // a PostScript reading drops it
  std::vector<std::string> no_space = widths_500;
  no_space[1] = "C 33 ; WX 300 ; N exclam ;";
  std::vector<std::string> space_then_no_space = {"StartCharMetrics 1", "C 32 ; WX 100 ; N space ;",
                                                  "EndCharMetrics"};
  space_then_no_space.insert(space_then_no_space.end(), no_space.begin(), no_space.end());
  struct Reading {
    std::vector<std::string> section;
    int32_t size;
    bool pdf;
    int32_t characters;  // entries read
    double width_65;     // code 65's row, in dots
    int32_t average;     // from the space, dash and zero widths
  };
  struct Case {
    const char* name;
    Reading first, second;
  } cases[] = {
      {"one width changed", {widths_500, 1000, false, 3, 50.0, 58}, {widths_600, 1000, false, 3, 60.0, 58}},
      {"another size", {widths_500, 1000, false, 3, 50.0, 58}, {widths_500, 2000, false, 3, 100.0, 116}},
      {"the PDF reading after the PostScript one",
       {wide_code, 1000, false, 3, 50.0, 58}, {wide_code, 1000, true, 4, 50.0, 58}},
      {"the PostScript reading after the PDF one",
       {wide_code, 1000, true, 4, 50.0, 58}, {wide_code, 1000, false, 3, 50.0, 58}},
      // A section without a space line keeps the space width set before it: the default
      // alone, then an earlier section's 100.
      {"a width the section does not set", {no_space, 1000, false, 3, 50.0, 58},
       {space_then_no_space, 1000, false, 4, 50.0, 51}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const Reading& r : {c.first, c.second}) {
      psl::PdfMetrics metrics{};
      pdf = r.pdf ? &metrics : nullptr;
      record(r.size, 1.0, false);
      ASSERT_EQ(read(afm(r.section)), 0);
      EXPECT_EQ(font.character_count, r.characters);
      EXPECT_DOUBLE_EQ(row(65).width, r.width_65);
      EXPECT_EQ(font.average_width, r.average);
      release();
      pdf = nullptr;
    }
  }
  EXPECT_EQ(live(), 0u);
}

// The shipped members: each reads to its end; the widths are the files' at the font's size.
class ShippedMetricsTest : public ReadpsTest {
 protected:
  ShippedMetricsTest() {
    k.catalogs().set_root(root.path());  // the kernel ships the members at the first open
  }

  // Reads the shipped member at size tenths of a point on a 300-dpi device, to its end.
  host::Status read_shipped(const std::string& name, int32_t size) {
    record(size, 300.0 / 72.0);
    bool whole = false;
    host::Status status = testing_support::read_member(&font, driver_tests::font_key("CORE14", "Core", name), &whole);
    EXPECT_TRUE(whole) << name;
    return status;
  }
};

TEST_F(ShippedMetricsTest, EveryCoreFontReadsToItsEnd) {
  for (const kernel::CoreFont& core : kernel::core_fonts()) {
    SCOPED_TRACE(core.name);
    EXPECT_EQ(read_shipped(core.name, 120), 0);
    EXPECT_EQ(std::string(font.typeface.text, font.typeface.length), core.name);
    ASSERT_NE(font.width_table, nullptr);
    EXPECT_GE(font.character_count, 180);
    EXPECT_GT(font.ascent, 0);
    EXPECT_GT(font.descent, 0);
    EXPECT_EQ(live(), 4u);
  }
}

TEST_F(ShippedMetricsTest, WidthsAreTheFilesAtTheFontsSize) {
  struct Case {
    const char* font;
    int32_t size;
    unsigned char code;
    int32_t units;
  };
  const Case cases[] = {
      {"Courier", 100, 'A', 600},       {"Courier", 100, 0xE9, 600},     {"Courier-Bold", 120, 'm', 600},
      {"Helvetica", 120, 'H', 722},     {"Helvetica", 100, 0xE9, 556},   {"Helvetica", 100, 0xFC, 556},
      {"Times-Roman", 120, 0xE9, 444},  {"Times-Roman", 120, 0xFC, 500}, {"Times-Roman", 120, 0xD8, 722},
      {"Helvetica-Bold", 100, 'H', 722}, {"Times-Italic", 100, 'f', 278},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.font) + " " + std::to_string(c.code));
    ASSERT_EQ(read_shipped(c.font, c.size), 0);
    ASSERT_GE(c.code, font.first_code);
    ASSERT_LE(c.code, font.last_code);
    EXPECT_DOUBLE_EQ(font.metrics_table[c.code - font.first_code].width, c.units);
    EXPECT_NEAR(row(c.code).width, c.units * c.size / 10000.0 * 300.0 / 72.0, 1e-9);
  }
  // Courier at 10 points and 300 dpi: 25 dots a character.
  ASSERT_EQ(read_shipped("Courier", 100), 0);
  EXPECT_DOUBLE_EQ(row('x').width, 25.0);
}

// The PDF driver's reading: descriptor flags and values, the standard and double-byte marks,
// the character list kept in the order read, stricter numbers.
TEST_F(ReadpsTest, ThePdfReadingKeepsWhatTheFontObjectsNeed) {
  struct Case {
    const char* name;
    std::vector<std::string> body;
    host::Status status;
    int32_t flags;
    uint8_t standard, double_byte;
  } cases[] = {
      {"serif from the start", {}, 0, 2, 0, 0},
      {"a standard name", {"FontName Courier"}, 0, 2, 1, 0},
      {"a leading part of Symbol", {"FontName Sym"}, 0, 2 | 4, 0, 0},
      {"sans serif", {"FontName Helvetica-Narrow"}, 0, 0, 0, 0},
      {"fixed pitch, italic, encoded", {"IsFixedPitch true", "ItalicAngle -9.5", "EncodingScheme FontSpecific"}, 0,
       1 | 2 | 32 | 64, 0, 0},
      {"not a base font", {"IsBaseFont false"}, 0, 2, 0, 1},
      {"a code past 32000", {"StartCharMetrics 1", "CH <7D01> ; WX 1000 ;", "EndCharMetrics"}, 0, 2, 0, 1},
      {"an x-height without a number", {"XHeight x"}, psl::malformed_number, 2, 0, 0},
      {"a character count missing", {"StartCharMetrics", "EndCharMetrics"}, psl::malformed_number, 2, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    psl::PdfMetrics metrics{};
    pdf = &metrics;
    record(120, 300 / 72.0, false);
    EXPECT_EQ(read(afm(c.body)), c.status);
    EXPECT_EQ(metrics.flags, c.flags);
    EXPECT_EQ(metrics.standard, c.standard);
    EXPECT_EQ(metrics.double_byte, c.double_byte);
    release();
    pdf = nullptr;
  }
  // The values in AFM units, the box as written, the characters in the order read; the
  // ascent rounded, and the dash width from the last name beginning with M.
  psl::PdfMetrics metrics{};
  pdf = &metrics;
  record(1000, 1.0, false);
  ASSERT_EQ(read(afm({"FontBBox -10 -200 900 800", "CapHeight 700", "XHeight 500", "Ascender 755", "Descender -255",
                      "StartCharMetrics 3", "C 66 ; WX 600 ; N M ;", "C 48 ; WX 400 ; N zero ;",
                      "C 32 ; WX 200 ; N space ;", "EndCharMetrics"})),
            0);
  EXPECT_EQ(counted_text(metrics.bounding_box), "-10 -200 900 800");
  EXPECT_EQ(metrics.cap_height, 700);
  EXPECT_EQ(metrics.x_height, 500);
  EXPECT_EQ(metrics.ascender, 755);
  EXPECT_EQ(metrics.descender, -255);
  EXPECT_EQ(font.ascent, 80) << "the box's 800 x 0.1";
  std::vector<int32_t> codes;
  for (const psl::AfmCharacter* e = metrics.characters; e; e = e->next) codes.push_back(e->code);
  EXPECT_EQ(codes, (std::vector<int32_t>{66, 48, 32}));
  EXPECT_EQ(font.average_width, static_cast<int32_t>((600 + 200 + 400) / 3 * 0.1));
  release();
  pdf = nullptr;
  EXPECT_EQ(live(), 0u);
}

}  // namespace
