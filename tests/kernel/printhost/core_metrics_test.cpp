// The core fonts' metrics in KELHELP.coreprn: every member shipped from the package's AFM
// files, the text faces' codes those of ISOLatin1Encoding (in ascending order, a glyph named
// at two codes on two lines) with the files' widths, Symbol and ZapfDingbats as the files
// have them, a site's own member kept, and the kernel holding them under every root without
// writing them there. The members are tested on catalogs of the test's own.
#include "kernel/printhost/core_metrics.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "host/services.h"
#include "kernel/core/kernel.h"
#include "kernel/core/log.h"
#include "kernel/files/catalogs.h"
#include "kernel/files/registry.h"
#include "kernel/files/source_file.h"
#include "tests/kernel/temp_dir.h"

namespace {

using testing_support::TempDir;

void copy_name(char* field, size_t size, const std::string& name) {
  std::memset(field, ' ', size);
  std::memcpy(field, name.data(), std::min(size, name.size()));
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// The code and the WX value of a character metrics line.
struct Metric {
  int code;
  int width;
};
Metric metric(const std::string& line) {
  Metric m{};
  EXPECT_EQ(std::sscanf(line.c_str(), "C %d ; WX %d", &m.code, &m.width), 2) << line;
  return m;
}

// glyph name -> WX, from the lines of a character section.
std::map<std::string, int> widths_by_name(const std::vector<std::string>& lines) {
  std::map<std::string, int> widths;
  for (const std::string& line : lines) {
    size_t n = line.find("; N ");
    if (line.rfind("C ", 0) != 0 || n == std::string::npos) continue;
    size_t end = line.find(' ', n + 4);
    widths[line.substr(n + 4, end - n - 4)] = metric(line).width;
  }
  return widths;
}

class CoreMetricsTest : public ::testing::Test {
 protected:
  CoreMetricsTest() {
    v_global_gcb_anchor = k.gcb();
    k.log().set_stream(nullptr);
    catalogs.set_root(root.path());
  }

  // The records of KELHELP.coreprn's member, empty when it cannot be read.
  std::vector<std::string> member(const std::string& name) {
    std::vector<std::string> records;
    void* catalog = nullptr;
    if (catalogs.open_catalog("KELHELP", "coreprn", host::catalog_mode::read, &catalog) != 0) return records;
    host::EntryBlock block{};
    block.catalog = catalog;
    block.name_length = static_cast<int16_t>(name.size());
    copy_name(block.name, sizeof block.name, name);
    copy_name(block.type, sizeof block.type, "PSL");
    block.mode = host::member_mode::read;
    void* handle = nullptr;
    if (catalogs.open_member(&block, &handle, false) == 0) {
      std::vector<char> buffer(4096);
      for (;;) {
        host::RecordBlock record{};
        record.record = buffer.data();
        record.length = static_cast<int32_t>(buffer.size());
        if (catalogs.read(handle, &record) != 0) break;
        records.emplace_back(buffer.data(), static_cast<size_t>(record.length));
      }
      catalogs.close_member(handle);
    }
    catalogs.close_catalog(catalog);
    return records;
  }

  static std::vector<std::string> file_lines(const std::string& font) {
    std::string text, reason;
    EXPECT_TRUE(kernel::read_source_file(std::string(kernel::core_metrics_directory()) + "/" + font + ".afm", text, reason))
        << reason;
    return split_lines(text);
  }

  TempDir root;
  kernel::Kernel k;
  kernel::Catalogs catalogs;
};

TEST_F(CoreMetricsTest, EveryCoreFontIsShippedAsAfmText) {
  kernel::add_core_metrics(catalogs);
  ASSERT_EQ(kernel::core_fonts().size(), 14u);
  for (const kernel::CoreFont& font : kernel::core_fonts()) {
    SCOPED_TRACE(font.name);
    std::vector<std::string> records = member(font.name);
    ASSERT_GT(records.size(), 2u);
    EXPECT_EQ(records.front().rfind("StartFontMetrics", 0), 0u);
    EXPECT_EQ(records.back(), "EndFontMetrics");
    EXPECT_EQ(std::find(records.begin(), records.end(), "FontName " + std::string(font.name)) != records.end(),
              true);
    for (const std::string& record : records) EXPECT_EQ(record.find_first_of("\r\n"), std::string::npos);
  }
}

// The members packed when the kernel was built are those the AFM files make now, byte for
// byte: the PCL members and the records, each ended by a line feed.
TEST_F(CoreMetricsTest, PackedMembersAreThoseTheFilesMake) {
  ASSERT_EQ(kernel::packed_core_fonts().size(), kernel::core_fonts().size());
  for (size_t i = 0; i < kernel::core_fonts().size(); ++i) {
    const kernel::CoreFont& font = kernel::core_fonts()[i];
    SCOPED_TRACE(font.name);
    std::string text, reason;
    ASSERT_TRUE(kernel::read_source_file(std::string(kernel::core_metrics_directory()) + "/" + font.name + ".afm", text, reason));
    const kernel::CoreFontMembers made = kernel::core_font_members(text, font);
    std::string records;
    for (const std::string& record : made.records) records.append(record).push_back('\n');
    EXPECT_EQ(kernel::packed_core_fonts()[i].records, records);
    EXPECT_EQ(kernel::packed_core_fonts()[i].pcl, made.pcl);
    EXPECT_EQ(made.pcl.empty(), !font.text_face);
  }
}

TEST_F(CoreMetricsTest, SymbolAndDingbatsKeepTheirFilesLineForLine) {
  kernel::add_core_metrics(catalogs);
  for (const char* font : {"Symbol", "ZapfDingbats"}) {
    SCOPED_TRACE(font);
    EXPECT_EQ(member(font), file_lines(font));
  }
}

// Each text face: the Comment after the first line; a StartCharMetrics count that is the
// section's; encoded codes ascending, each the code where ISOLatin1Encoding names the line's
// glyph, then the unencoded glyphs; every glyph of the file with the file's width; the glyphs
// the vector names twice on two lines.
TEST_F(CoreMetricsTest, TextFacesCarryIsoLatin1CodesInAscendingOrder) {
  kernel::add_core_metrics(catalogs);
  for (const kernel::CoreFont& font : kernel::core_fonts()) {
    if (!font.text_face) continue;
    SCOPED_TRACE(font.name);
    std::vector<std::string> records = member(font.name);
    ASSERT_GT(records.size(), 2u);
    EXPECT_EQ(records[1].rfind("Comment Character codes reassigned to ISOLatin1Encoding", 0), 0u) << records[1];
    auto start = std::find_if(records.begin(), records.end(),
                              [](const std::string& r) { return r.rfind("StartCharMetrics ", 0) == 0; });
    auto end = std::find(records.begin(), records.end(), "EndCharMetrics");
    ASSERT_NE(start, records.end());
    ASSERT_NE(end, records.end());
    std::vector<std::string> section(start + 1, end);
    EXPECT_EQ(*start, "StartCharMetrics " + std::to_string(section.size()));
    int last = -1;
    bool unencoded_seen = false;
    std::map<int, std::string> names;
    for (const std::string& line : section) {
      Metric m = metric(line);
      if (m.code < 0) {
        unencoded_seen = true;
        continue;
      }
      EXPECT_FALSE(unencoded_seen) << "encoded after unencoded: " << line;
      EXPECT_GT(m.code, last) << line;
      last = m.code;
      const char* glyph = kernel::iso_latin1_glyph(m.code);
      ASSERT_NE(glyph, nullptr) << line;
      EXPECT_NE(line.find("; N " + std::string(glyph) + " ;"), std::string::npos) << line;
    }
    std::map<std::string, int> file_widths = widths_by_name(file_lines(font.name));
    EXPECT_EQ(widths_by_name(section), file_widths);
    // Every code whose glyph the font has gets its line.
    size_t expected_encoded = 0;
    for (int code = 0; code < 256; ++code) {
      const char* glyph = kernel::iso_latin1_glyph(code);
      if (glyph && file_widths.count(glyph)) ++expected_encoded;
    }
    size_t encoded = static_cast<size_t>(std::count_if(section.begin(), section.end(),
                                                       [](const std::string& l) { return metric(l).code >= 0; }));
    EXPECT_EQ(encoded, expected_encoded);
  }
}

// The figures the drivers measure by: Courier's fixed 600, Helvetica's H, the accented
// letters at their Latin-1 codes in the faces' own widths (StandardEncoding has Oslash at 233
// and nothing at 252), and the apostrophe, hyphen and grave of the code page the text is in
// (ISOLatin1Encoding's quoteright, minus and quoteleft are wider or narrower).
TEST_F(CoreMetricsTest, LatinCodesMeasureAsTheirOwnGlyphs) {
  kernel::add_core_metrics(catalogs);
  struct Case {
    const char* font;
    int code;
    const char* glyph;
    int width;
  };
  const Case cases[] = {
      {"Courier", 65, "A", 600},          {"Courier", 233, "eacute", 600},
      {"Helvetica", 72, "H", 722},        {"Helvetica", 233, "eacute", 556},
      {"Helvetica", 252, "udieresis", 556}, {"Helvetica", 45, "hyphen", 333},
      {"Helvetica", 39, "quotesingle", 191}, {"Helvetica", 96, "grave", 333},
      {"Times-Roman", 39, "quotesingle", 180}, {"Times-Roman", 45, "hyphen", 333},
      {"Helvetica", 173, "hyphen", 333},  {"Helvetica", 32, "space", 278},
      {"Helvetica", 160, "space", 278},   {"Times-Roman", 233, "eacute", 444},
      {"Times-Roman", 252, "udieresis", 500}, {"Times-Roman", 216, "Oslash", 722},
  };
  std::map<std::string, std::vector<std::string>> members;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.font) + " " + std::to_string(c.code));
    if (!members.count(c.font)) members[c.font] = member(c.font);
    const std::vector<std::string>& records = members[c.font];
    auto line = std::find_if(records.begin(), records.end(), [&](const std::string& r) {
      return r.rfind("C " + std::to_string(c.code) + " ;", 0) == 0;
    });
    ASSERT_NE(line, records.end());
    EXPECT_EQ(metric(*line).width, c.width);
    EXPECT_NE(line->find("; N " + std::string(c.glyph) + " ;"), std::string::npos) << *line;
    EXPECT_EQ(widths_by_name(file_lines(c.font))[c.glyph], c.width);
  }
  // Courier is fixed pitch: every encoded glyph is 600 wide.
  for (const std::string& line : members["Courier"])
    if (line.rfind("C ", 0) == 0) {
      EXPECT_EQ(metric(line).width, 600) << line;
    }
}

// The rewriting itself on a small text: line ends of either kind go, a glyph named at two
// codes gets two lines, one the vector lacks goes last unencoded, and lines outside the
// character section stay as they are.
TEST(CoreMetricsRecords, ReencodesTheCharacterSection) {
  const std::string afm =
      "StartFontMetrics 4.1\r\n"
      "FontName Test\n"
      "StartCharMetrics 4\n"
      "C 200 ; WX 500 ; N fi ; B 0 0 1 1 ;\n"
      "C 48 ; WX 510 ; N zero ; B 0 0 1 1 ;\n"
      "C 32 ; WX 250 ; N space ; B 0 0 0 0 ;\n"
      "C -1 ; WX 444 ; N eacute ; B 0 0 1 1 ;\n"
      "EndCharMetrics\n"
      "KPX space zero -10\n"
      "EndFontMetrics\n";
  const std::vector<std::string> expected = {
      "StartFontMetrics 4.1",
      "Comment Character codes reassigned to ISOLatin1Encoding with the Windows code page 1252 marks at "
      "128-159 by glyph name; glyphs it lacks are unencoded",
      "FontName Test",
      "StartCharMetrics 5",
      "C 32 ; WX 250 ; N space ; B 0 0 0 0 ;",
      "C 48 ; WX 510 ; N zero ; B 0 0 1 1 ;",
      "C 160 ; WX 250 ; N space ; B 0 0 0 0 ;",
      "C 233 ; WX 444 ; N eacute ; B 0 0 1 1 ;",
      "C -1 ; WX 500 ; N fi ; B 0 0 1 1 ;",
      "EndCharMetrics",
      "KPX space zero -10",
      "EndFontMetrics",
  };
  EXPECT_EQ(kernel::core_metrics_records(afm, true), expected);
  std::vector<std::string> kept = kernel::core_metrics_records(afm, false);
  ASSERT_EQ(kept.size(), 10u);
  EXPECT_EQ(kept[0], "StartFontMetrics 4.1");
  EXPECT_EQ(kept[3], "C 200 ; WX 500 ; N fi ; B 0 0 1 1 ;");
}

TEST_F(CoreMetricsTest, ASitesOwnMemberStays) {
  void* catalog = nullptr;
  ASSERT_EQ(catalogs.open_catalog("KELHELP", "coreprn", host::catalog_mode::create, &catalog), 0);
  host::EntryBlock block{};
  block.catalog = catalog;
  block.name_length = 7;
  copy_name(block.name, sizeof block.name, "Courier");
  copy_name(block.type, sizeof block.type, "PSL");
  block.mode = host::member_mode::write;
  void* handle = nullptr;
  ASSERT_EQ(catalogs.open_member(&block, &handle, false), 0);
  std::string mine = "StartFontMetrics 2.0";
  host::RecordBlock record{};
  record.record = mine.data();
  record.length = static_cast<int32_t>(mine.size());
  record.type = 1;
  ASSERT_EQ(catalogs.write(handle, &record), 0);
  ASSERT_EQ(catalogs.close_member(handle), 0);
  catalogs.close_catalog(catalog);

  kernel::add_core_metrics(catalogs);
  EXPECT_EQ(member("Courier"), std::vector<std::string>{mine});
  EXPECT_GT(member("Courier-Bold").size(), 300u);
}

// The kernel's own catalogs: the members are there under the first root and under a root set
// later, and nothing is written under either.
TEST_F(CoreMetricsTest, TheKernelHoldsThemUnderEveryRoot) {
  TempDir first, second;
  for (const TempDir* dir : {&first, &second}) {
    SCOPED_TRACE(dir->path());
    k.catalogs().set_root(dir->path());
    void* catalog = nullptr;
    ASSERT_EQ(k.catalogs().open_catalog("KELHELP", "coreprn", host::catalog_mode::read, &catalog), 0)
        << k.log().all_text();
    for (const kernel::CoreFont& font : kernel::core_fonts()) {
      host::MemberRequest request{};
      request.catalog = catalog;
      request.name_length = static_cast<int16_t>(std::strlen(font.name));
      copy_name(request.name, sizeof request.name, font.name);
      copy_name(request.type, sizeof request.type, "PSL");
      EXPECT_EQ(k.catalogs().find_member(&request, nullptr), 0) << font.name;
    }
    k.catalogs().close_catalog(catalog);
    EXPECT_FALSE(std::filesystem::exists(dir->file("kelhelp"))) << "written under the root";
  }
}

// The shipped registry's fonts of the PostScript, PDF and measurement printers: each family
// names a typeface the printer has, the default typeface is one of them, and every font code
// names a member the kernel ships, the text faces' regular, bold, italic and bold italic.
TEST_F(CoreMetricsTest, TheShippedPrintersFontsNameShippedMembers) {
  kernel::Registry& r = k.registry();
  auto text = [&](kernel::Registry::Key* key, const char* name) {
    kernel::Registry::Value* v = key ? r.value(key, name) : nullptr;
    return v && v->type == host::registry_type::text ? v->data : std::string("(none)");
  };
  auto integer = [&](kernel::Registry::Key* key, const char* name) {
    kernel::Registry::Value* v = key ? r.value(key, name) : nullptr;
    int32_t n = -1;
    if (v && v->type == host::registry_type::integer && v->data.size() == 4) std::memcpy(&n, v->data.data(), 4);
    return n;
  };
  struct Face {
    const char* family;
    const char* typeface;
    int32_t index;
    std::vector<std::pair<const char*, const char*>> codes;
  };
  const Face faces[] = {
      {"Times", "Times", 1,
       {{"104", "Times-Roman"}, {"109", "Times-Bold"}, {"204", "Times-Italic"}, {"209", "Times-BoldItalic"}}},
      {"Helvetica", "Helvetica", 2,
       {{"104", "Helvetica"}, {"109", "Helvetica-Bold"}, {"204", "Helvetica-Oblique"},
        {"209", "Helvetica-BoldOblique"}}},
      {"Courier", "Courier", 3,
       {{"104", "Courier"}, {"109", "Courier-Bold"}, {"204", "Courier-Oblique"}, {"209", "Courier-BoldOblique"}}},
      {"Symbol", "Symbol", 4, {{"104", "Symbol"}}},
      {"Dingbats", "ZapfDingbats", 10, {{"104", "ZapfDingbats"}}},
  };
  std::vector<std::string> shipped;
  for (const kernel::CoreFont& font : kernel::core_fonts()) shipped.emplace_back(font.name);
  for (const char* printer : {"POSTSCRIPT", "PDF", "RTF MEASUREMENT", "HTML MEASUREMENT", "LATEX MEASUREMENT",
                              "MEASUREMENT"}) {
    SCOPED_TRACE(printer);
    kernel::Registry::Key* key = r.find(r.root(), std::string("CORE\\PRINTING\\PRINTERS\\") + printer);
    ASSERT_NE(key, nullptr);
    kernel::Registry::Key* defaults = r.find(key, "DEFAULT SETTINGS");
    EXPECT_EQ(text(defaults, "Font Typeface"), "Courier");
    EXPECT_EQ(text(defaults, "Font Weight"), "Normal");
    EXPECT_EQ(text(defaults, "Font Style"), "Regular");
    EXPECT_EQ(text(defaults, "Font Character Set"), "Western");
    kernel::Registry::Value* size = defaults ? r.value(defaults, "Font Size") : nullptr;
    ASSERT_NE(size, nullptr);
    double points = 0;
    ASSERT_EQ(size->type, host::registry_type::real);
    std::memcpy(&points, size->data.data(), sizeof points);
    EXPECT_EQ(points, 12.0);
    size_t typefaces = 0;
    for (const Face& face : faces) {
      SCOPED_TRACE(face.typeface);
      EXPECT_EQ(text(r.find(key, "ADVANCED\\FONT FAMILIES"), face.family), face.typeface);
      kernel::Registry::Key* fonts = r.find(key, std::string("PRINTER SETUP\\FONTS\\") + face.typeface);
      ASSERT_NE(fonts, nullptr);
      ++typefaces;
      EXPECT_EQ(integer(fonts, "Type"), 0);
      EXPECT_EQ(integer(fonts, "Family"), face.index);
      EXPECT_EQ(integer(fonts, "Width"), 2);
      kernel::Registry::Key* weights = r.find(fonts, "WEIGHTS");
      kernel::Registry::Key* styles = r.find(fonts, "STYLES");
      EXPECT_EQ(integer(weights, "Normal"), 4);
      EXPECT_EQ(integer(weights, "Bold"), 9);
      EXPECT_EQ(integer(styles, "Regular"), 1);
      EXPECT_EQ(integer(styles, "Italic"), 2);
      kernel::Registry::Key* western = r.find(fonts, "CHARACTER SETS\\Western");
      EXPECT_EQ(integer(western, "ID"), 1);
      const bool text_face = face.codes.size() == 4;
      EXPECT_EQ(text(western, "Code"), text_face ? "ISOLatin1" : "(none)");
      kernel::Registry::Key* codes = r.find(fonts, "CODE");
      ASSERT_NE(codes, nullptr);
      EXPECT_EQ(codes->keys.size(), face.codes.size());
      for (const auto& [code, named] : face.codes) {
        // Every printer measures a face in its own metrics, the RTF measurement printer too.
        EXPECT_EQ(text(r.find(codes, code), "Metrics"), named) << code;
        EXPECT_NE(std::find(shipped.begin(), shipped.end(), named), shipped.end()) << named;
      }
    }
    EXPECT_EQ(r.find(key, "PRINTER SETUP\\FONTS")->keys.size(), typefaces);
  }
}

}  // namespace
