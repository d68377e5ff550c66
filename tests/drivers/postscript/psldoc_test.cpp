// The document head: the pinned head of a GENERIC run, the prolog's procedures byte for byte
// and on whole-piece line breaks, encapsulated documents, the system lines outside GENERIC,
// copies and collation, the bounding box, paper, duplex and binding code, and the printer's
// ADVANCED code settings.
#include "kel_source_dir.h"
#include "drivers/postscript/psldoc.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/sysinfo.h"
#include "kernel/core/options.h"
#include "kernel/core/sysinfo.h"
#include "tests/drivers/postscript/psl_fixture.h"

namespace driver_tests {
namespace {

// The procedures as the prolog must hold them, piece by piece.
const std::vector<std::string> procedures = {
    "/SG{setgray}def ",
    "/RGB{setrgbcolor}def ",
    "/HSB{sethsbcolor}def ",
    "/CMY{setcmykcolor}def ",
    "/SD{setdash}def /LC{setlinecap}def ",
    "/LJ{setlinejoin}def ",
    "/LW{setlinewidth}def ",
    "/S{show newpath}def ",
    "/RL {rlineto}def /M{moveto}def ",
    "/RM {rmoveto}def ",
    "/NP{stroke newpath}def ",
    "/SF{selectfont}def /FF{findfont}def ",
    "/SC{scalefont setfont}def ",
    "/MK{makefont setfont}def ",
    "/RF{rectfill}def /RT{rectstroke}def ",
    "/ARC{arc stroke}def ",
    "/PF{eofill stroke newpath}def ",
    "/PIE{arc closepath fill}def ",
    "/RS{dup stringwidth -1 mul exch ",
    "-1 mul exch rmoveto show}def",
    "/CS{dup stringwidth -0.5 mul exch ",
    "-0.5 mul exch rmoveto show}def ",
    "/CLIP {closepath clip newpath }def ",
    "/gs{gsave}def /gr{grestore}def ",
};
// The 32 names put in at 128 replace the codes 128 to 159; then 39, 45 and 96 are set one by one.
// The loop leaves out FID, which must not be copied into a font dictionary that is to be defined
// anew.
const std::string isolatin1 =
    "/ISOLatin1 {dup findfont dup length dict begin {1 index /FID ne {def} {pop pop} ifelse}forall "
    "/Encoding ISOLatin1Encoding 256 array copy dup 128 [/Euro/.notdef/quotesinglbase/florin"
    "/quotedblbase/ellipsis /dagger/daggerdbl/circumflex/perthousand/Scaron/guilsinglleft "
    "/OE/.notdef/Zcaron/.notdef/.notdef/quoteleft/quoteright /quotedblleft/quotedblright/bullet"
    "/endash/emdash/tilde /trademark/scaron/guilsinglright/oe/.notdef/zcaron/Ydieresis] putinterval "
    "dup 39 /quotesingle put dup 45 /hyphen put dup 96 /grave put def currentdict end definefont pop} def ";

// Drops the line feeds but keeps trailing blanks, so the expected lines must carry theirs. A last
// line without a line feed is returned too.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The lines strictly between two lines, or none when either is missing.
std::vector<std::string> between(const std::vector<std::string>& lines, const std::string& first,
                                 const std::string& last) {
  // An empty answer can mean a missing marker or nothing between the two, so a test that needs to
  // tell them apart must check for the markers itself.
  std::vector<std::string> out;
  bool inside = false;
  for (const std::string& line : lines) {
    // Tested before the line is stored, so the closing marker is not part of the answer.
    if (line == last && inside) return out;
    if (inside) out.push_back(line);
    if (line == first) inside = true;
  }
  return {};
}

// Compares whole lines, trailing blanks included; a line that merely contains the text does not
// count.
bool has_line(const std::string& text, const std::string& line) {
  for (const std::string& l : lines_of(text))
    if (l == line) return true;
  return false;
}

class DocumentHead : public PostscriptOutput {
 protected:
  // Outside GENERIC the head holds the version, the host and the time, so tests that compare fixed
  // text switch it on first.
  void set_generic(bool on) { k.options().set_boolean("GENERIC", on, host::generic_option); }

  // The head written on a fresh block; setup adjusts the block and the easel first.
  template <typename Setup>
  std::string head(int32_t record_length, Setup setup) {
    open_output(record_length);
    easel->options.left_margin = 10;
    easel->options.bottom_margin = 10;
    easel->options.copies = 1;
    // Runs after the defaults are in place and before the head is written, so a test can override
    // any of them.
    setup();
    EXPECT_EQ(psl::initdoc(easel.get()), 0);
    // Copied now, because close() destroys the document block before the test can look at it.
    copies_after = document().copies;
    EXPECT_EQ(document().page_pending, 1);
    EXPECT_EQ(pending(), "%%Page: ") << "the page comment stays open";
    EXPECT_EQ(document().number_mode, psl::decimals);
    // The text therefore ends with the open page comment, which finish() writes out as the last
    // record.
    const std::string text = finish();
    close();
    return text;
  }
  std::string head(int32_t record_length = 255) {
    return head(record_length, [] {});
  }
  // Names the easel's printer.
  void use(const std::string& printer) {
    // The length goes with the text because nothing ends the name: after a longer one, old bytes
    // remain behind it.
    easel->options.printer_name.length = static_cast<int16_t>(printer.size());
    std::memcpy(easel->options.printer_name.text, printer.data(), printer.size());
  }

  uint8_t copies_after = 0;
};

TEST_F(DocumentHead, AGenericHeadIsPinnedAndTheSameEachRun) {
  set_generic(true);
  const std::string first = head();
  // Read in binary mode, so that line ends are compared byte for byte.
  std::ifstream pinned(std::string(KEL_SOURCE_DIR) + "/tests/drivers/postscript/head_generic.ps", std::ios::binary);
  std::ostringstream expected;
  expected << pinned.rdbuf();
  EXPECT_EQ(first, expected.str());
  // The second run writes to the same file from a fresh block. Equal text shows that the file is
  // replaced, not added to, and that no state is carried over from the first run.
  EXPECT_EQ(head(), first);
}

// At a record length of 30, the first piece has 16 characters and the second 21. Together they do
// not fit, so the line must end after the first, although 14 more characters would have had room.
TEST_F(DocumentHead, TheProcedureSetIsWrittenPieceByPieceOnWholePieces) {
  set_generic(true);
  std::string all;
  for (const std::string& p : procedures) all += p;
  for (int32_t record : {255, 80, 40, 30}) {
    SCOPED_TRACE(record);
    const std::vector<std::string> lines = lines_of(head(record));
    const std::vector<std::string> prolog = between(lines, "%%BeginProlog ", "%%ISOLatin1Encoding");
    ASSERT_FALSE(prolog.empty());
    std::string joined;
    // The index and the offset move on over all lines of the prolog together, since one line can
    // hold several pieces and a long piece can take several lines.
    size_t piece = 0, offset = 0;  // the piece a line must end after, and where it ends
    for (const std::string& line : prolog) {
      EXPECT_LE(line.size(), static_cast<size_t>(record));
      joined += line;
      // A line ends where a piece ends, unless that piece is longer than a record.
      while (piece < procedures.size() && offset + procedures[piece].size() <= joined.size())
        offset += procedures[piece++].size();
      // The line stopped inside a piece. That is allowed only when the piece is at least as long
      // as the record: the 35 characters of the SD and LC piece may be split at 30, but not at 40.
      if (offset != joined.size()) {
        ASSERT_LT(piece, procedures.size()) << "the prolog holds more than the procedures";
        EXPECT_GT(procedures[piece].size() + 1, static_cast<size_t>(record)) << line;
      }
    }
    // Joining the lines again shows that no text was lost or doubled at a break.
    EXPECT_EQ(joined, all);
    const std::vector<std::string> latin = between(lines, "%%ISOLatin1Encoding", "%%EndProlog ");
    std::string procedure;
    for (const std::string& line : latin) procedure += line;
    EXPECT_EQ(procedure, isolatin1);
    if (record == 255) {
      EXPECT_EQ(latin.size(), 3u) << "the vector's two pieces each on a line of their own";
    }
  }
}

TEST_F(DocumentHead, AnEncapsulatedHeadHasNoPageStructureAndKeepsTheProlog) {
  set_generic(true);
  for (int32_t level : {2, 1}) {
    const std::string text = head(255, [&] {
      // The easel asks for three copies, yet an encapsulated head must not mention them, as the
      // check for the requirements line below shows.
      document().encapsulated = 1;
      document().language_level = level;
      easel->options.copies = 3;
      document().copies = 1;
    });
    const std::vector<std::string> lines = lines_of(text);
    ASSERT_GE(lines.size(), 3u);
    // The language level changes only the first version number; the EPSF part is the same for
    // both.
    EXPECT_EQ(lines[0], level == 1 ? "%!PS-Adobe-2.0 EPSF-3.0 " : "%!PS-Adobe-3.0 EPSF-3.0 ");
    EXPECT_EQ(lines[1], "%%Title:       Composite Printer");
    for (const char* absent : {"gsave ", "%%Pages: (atend) ", "%%BeginSetup "})
      EXPECT_FALSE(has_line(text, absent)) << absent;
    EXPECT_EQ(text.find("%%Requirements"), std::string::npos);
    EXPECT_TRUE(has_line(text, "%%LanguageLevel: " + std::to_string(level)));
    EXPECT_TRUE(has_line(text, "%%EndProlog "));
  }
}

TEST_F(DocumentHead, OutsideGenericTheHeadNamesTheVersionHostAndMoment) {
  set_generic(false);
  // The half second shows up as .5000 in the time line, so the fraction is checked as well.
  kernel::fix_clock(kernel::host_datetime({2026, 12, 13, 9, 5, 7}) + 0.5);
  host::SystemInformation info{};
  // The expected lines are built from the running system's own information, so the test does not
  // depend on the machine it runs on.
  wzosinf(&info);
  const std::vector<std::string> lines = lines_of(head());
  ASSERT_GE(lines.size(), 8u);
  EXPECT_EQ(lines[4], "%%Version:     " + std::string(info.long_version, 18) + " ");
  // The label takes 15 characters, the version 18 and the closing blank 1.
  EXPECT_EQ(lines[4].size(), 34u);
  std::string host_line = "%%Host:        " + std::string(info.host_text, info.host_length) + " " +
                          std::string(info.operator_text, info.operator_length);
  // The host line is cut at 80 characters, however long the host and operator names are.
  EXPECT_EQ(lines[5], host_line.substr(0, 80));
  EXPECT_EQ(lines[6], "%%CreationDate: December 13, 2026");
  EXPECT_EQ(lines[7], "%%Time:         09:05:07.5000");
  EXPECT_EQ(lines[8], "%%LanguageLevel: 2");
}

TEST_F(DocumentHead, TheBoundingBoxRoundsItsCornersOutward) {
  set_generic(true);
  // 10 mm at 300 dpi is 118 dots, 28.32 points: down to 28; 118 + 2550 dots up to 641 and
  // 118 + 3300 up to 821. A turned page swaps the sizes.
  EXPECT_TRUE(has_line(head(), "%%BoundingBox: 28 28 641 821 "));
  // A dot is 72 / 300 = 0.24 points, so the far corner is 2668 x 0.24 = 640.32 and 3418 x 0.24 =
  // 820.32, each rounded up. At 90 degrees the larger of the two comes first; at 180 the order is
  // that of an unturned page.
  EXPECT_TRUE(has_line(head(255, [&] { document().rotation = 90; }), "%%BoundingBox: 28 28 821 641 "));
  EXPECT_TRUE(has_line(head(255, [&] { document().rotation = 180; }), "%%BoundingBox: 28 28 641 821 "));
}

TEST_F(DocumentHead, CopiesAndCollation) {
  set_generic(true);
  load(R"(
[CORE\PRINTING\PRINTERS\COLLATING\PRINTER SETUP\COLLATE]
"Yes" = "collate"
[CORE\PRINTING\PRINTERS\PLAIN]
"Where" = "no collate key"
)");
  // Collation needs the printer's COLLATE key. When it is asked for without one, the head writes
  // neither line nor command and sets the flag to 0. Without collation the key does not matter, so
  // PLAIN still gets its two copies. A single copy needs no command and leaves the flag at 1.
  struct Case {
    const char* name;
    const char* printer;
    int32_t copies;
    int16_t collate;
    int32_t level;
    std::string requirements;  // empty: no line
    std::string command;       // empty: none
    uint8_t copies_flag;       // as the head leaves it
  } cases[] = {
      {"collated", "COLLATING", 3, 1, 2, "%%Requirements: numcopies(3) collate", "<</NumCopies 3 >> setpagedevice ", 1},
      {"level 1", "COLLATING", 3, 0, 1, "%%Requirements: numcopies(3) ", "/#copies 3 def ", 1},
      {"uncollated", "PLAIN", 2, 0, 2, "%%Requirements: numcopies(2) ", "<</NumCopies 2 >> setpagedevice ", 1},
      {"one copy", "COLLATING", 1, 1, 2, "", "", 1},
      {"no collate key", "PLAIN", 3, 1, 2, "", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = head(255, [&] {
      use(c.printer);
      easel->options.copies = c.copies;
      easel->options.collate = c.collate;
      document().language_level = c.level;
      // Starts at 1, so a 0 afterwards can only come from the head.
      document().copies = 1;
    });
    EXPECT_EQ(copies_after, c.copies_flag);
    const std::vector<std::string> setup = between(lines_of(text), "%%BeginSetup ", "%%EndSetup ");
    if (c.requirements.empty()) {
      EXPECT_EQ(text.find("%%Requirements"), std::string::npos);
    } else {
      EXPECT_TRUE(has_line(text, c.requirements)) << text;
    }
    if (c.command.empty()) {
      EXPECT_TRUE(setup.empty());
    } else {
      ASSERT_FALSE(setup.empty());
      // Only the first line of the setup is compared; lines after the copies command are not
      // looked at.
      EXPECT_EQ(setup.front(), c.command);
    }
  }
}

TEST_F(DocumentHead, PaperAndAdvancedCodeInTheSetup) {
  set_generic(true);
  load(R"(
[CORE\PRINTING\PRINTERS\PSTEST\PRINTER SETUP\PAPER SIZES\A4]
"Code" = "a4"
[CORE\PRINTING\PRINTERS\PSTEST\PRINTER SETUP\PAPER SOURCES]
"Upper" = "1 tray"
[CORE\PRINTING\PRINTERS\PSTEST\PRINTER SETUP\PAPER DESTINATIONS]
"Bin" = "bin code"
[CORE\PRINTING\PRINTERS\PSTEST\PRINTER SETUP\PAPER TYPES]
"Plain" = ""
[CORE\PRINTING\PRINTERS\PSTEST\ADVANCED]
"OutputMode" = "mode code"
"TKImageSmoothing" = "smooth code"
"Copy" = "not code"
"Image Encoding" = "not code either"
)");
  // Sets the length and the bytes only, as these fields have no terminator.
  auto set = [](host::CountedText<256>& t, const char* text) {
    t.length = static_cast<int16_t>(std::strlen(text));
    std::memcpy(t.text, text, std::strlen(text));
  };
  const std::string text = head(255, [&] {
    set(easel->options.paper_name, "A4");
    set(easel->options.paper_source, "Upper");
    set(easel->options.paper_destination, "Bin");
    set(easel->options.paper_type, "Plain");
  });
  // The order is fixed by the head, not by the registry: the destination comes before the source
  // although its key is loaded after it. Each choice is named in a comment line with its code
  // below it, and the two ADVANCED codes come last. "Copy" and "Image Encoding" stand under the
  // same key but must not be written as code.
  EXPECT_EQ(between(lines_of(text), "%%BeginSetup ", "%%EndSetup "),
            (std::vector<std::string>{"%% PaperSize: A4", "a4", "%% PaperDestination: Bin", "bin code",
                                      "%% PaperSource: Upper", "1 tray", "mode code", "smooth code"}));
}

TEST_F(DocumentHead, DuplexAndBinding) {
  set_generic(true);
  const std::string duplex_key = "[CORE\\PRINTING\\PRINTERS\\PSTEST\\PRINTER SETUP\\DUPLEX]\n";
  const std::string binding_key = "[CORE\\PRINTING\\PRINTERS\\PSTEST\\PRINTER SETUP\\BINDING]\n";
  // Without a DUPLEX key nothing is written. With the key but no code for the choice, the generic
  // command for the language level is used. Binding 1 looks for "Long Edge" and 2 for "Short
  // Edge", and a code found there is written instead of the "Yes" code. If binding is asked for
  // and its key is missing, the generic command is used even though "Yes" has a code. Simplex
  // takes no notice of the binding.
  struct Case {
    const char* name;
    std::string registry;
    int16_t duplex;
    int32_t binding;
    int32_t level;
    std::vector<std::string> setup;
  } cases[] = {
      {"no duplex key", "", 1, 0, 2, {}},
      {"no duplex key, simplex", "", 0, 0, 2, {}},
      {"generic", duplex_key, 1, 0, 2, {"%% Duplex Mode - Generic ", "<< /Duplex true >> setpagedevice "}},
      {"generic level 1", duplex_key, 1, 0, 1,
       {"%% Duplex Mode - Generic ", "true statusdict /setduplexmode get exec "}},
      {"duplex code", duplex_key + "\"Yes\" = \"dup on\"\n", 1, 0, 2, {"%% Duplex Mode: ", "dup on"}},
      {"short edge code", duplex_key + "\"Yes\" = \"dup on\"\n" + binding_key + "\"Short Edge\" = \"short\"\n", 1, 2, 2,
       {"%% Duplex Mode: ", "short"}},
      {"long edge code", duplex_key + binding_key + "\"Long Edge\" = \"long\"\n", 1, 1, 2,
       {"%% Duplex Mode: ", "long"}},
      {"binding without its key", duplex_key + "\"Yes\" = \"dup on\"\n", 1, 2, 2,
       {"%% Generic Duplex: ", "<< /Duplex true >> setpagedevice "}},
      {"simplex generic", duplex_key, 0, 0, 2, {"%% Simplex Mode - Generic", "<< /Duplex false >> setpagedevice "}},
      {"simplex generic level 1", duplex_key, 0, 0, 1,
       {"%% Simplex Mode - Generic", "false statusdict /setduplexmode get exec "}},
      {"simplex code", duplex_key + "\"No\" = \"dup off\"\n", 0, 2, 2, {"%% Simplex Mode: ", "dup off"}},
  };
  for (const Case& c : cases) {
    // Loading adds to the registry, so under a shared name the keys of earlier cases would still
    // be found by later ones.
    SCOPED_TRACE(c.name);
    // Each case on a printer of its own: PSTEST is renamed per case.
    const std::string printer = "DUP" + std::to_string(&c - cases);
    std::string registry = c.registry;
    // Replaces the name in every key of the case, so the third case becomes DUP2 throughout. The
    // loop ends because the new name does not contain the old one.
    for (size_t at; (at = registry.find("PSTEST")) != std::string::npos;) registry.replace(at, 6, printer);
    // The printer's own key is added in each case, so that the printer exists even when the case
    // brings no keys.
    load(registry + "[CORE\\PRINTING\\PRINTERS\\" + printer + "]\n");
    const std::string text = head(255, [&] {
      use(printer);
      easel->options.duplex = c.duplex;
      easel->options.binding = c.binding;
      document().language_level = c.level;
    });
    // The whole setup is compared, so a duplex line too many fails as surely as one that is
    // absent.
    EXPECT_EQ(between(lines_of(text), "%%BeginSetup ", "%%EndSetup "), c.setup);
  }
}

}  // namespace
}  // namespace driver_tests
