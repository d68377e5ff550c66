// Printer-defined code: the three lookups on a printer's registry (found, missing key,
// missing value, a path past the registry's room) and the code writer's line breaks.
#include "drivers/postscript/pslcode.h"

#include <string>

#include "tests/drivers/postscript/psl_fixture.h"

namespace driver_tests {
namespace {

// Holds a key for A4 but none for Legal, PAPER TYPES or BINDING, and no "Lower" or "No" value, so
// that the lookups can fail at the key as well as at the value.
constexpr char printer_code[] = R"(
[CORE\PRINTING\PRINTERS\PSTEST\PRINTER SETUP\PAPER SIZES\A4]
"Code" = "a4 setpagesize"
[CORE\PRINTING\PRINTERS\PSTEST\PRINTER SETUP\PAPER SOURCES]
"Upper" = "1 setpapertray"
"Empty" = ""
[CORE\PRINTING\PRINTERS\PSTEST\PRINTER SETUP\DUPLEX]
"Yes" = "true setduplex"
)";

// Writes no terminator and leaves the bytes past the length alone. The text must fit the 256
// bytes.
void set(host::CountedText<256>& t, const std::string& text) {
  t.length = static_cast<int16_t>(text.size());
  std::memcpy(t.text, text.data(), text.size());
}

class PrinterCode : public PostscriptOutput {
 protected:
  // Adds to the PSTEST registry that the base class's constructor has already loaded.
  void SetUp() override { load(printer_code); }

  struct Answer {
    host::Status status;
    std::string code;
  };
  using Lookup = host::Status (*)(psl::CodeRequest*, host::TaskContext*);
  Answer look(Lookup lookup, const std::string& choice, const std::string& setting) {
    psl::CodeRequest request{};
    set(request.printer, "PSTEST");
    set(request.choice, choice);
    set(request.setting, setting);
    // Filled with x and given a length of 99, so that a failed lookup which forgot to clear the
    // code would be seen.
    std::memset(request.code.text, 'x', sizeof request.code.text);
    request.code.length = 99;
    const size_t open_before = k.registry().open_keys();
    // The members of a braced list are evaluated from left to right, so the lookup has run before
    // its code is read. Parentheses would not promise that order.
    Answer a{lookup(&request, task()), std::string(request.code.text, static_cast<size_t>(request.code.length))};
    EXPECT_EQ(k.registry().open_keys(), open_before) << choice << ": every key is closed";
    if (a.status != 0) {
      EXPECT_EQ(request.code.length, 0);
      EXPECT_EQ(request.code.text[0], 0) << "a failed lookup leaves zero bytes";
    }
    return a;
  }
};

// For L the choice is the last part of the key and the value is "Code"; for S the setting is the
// key and the choice the value's name; for Value it is the other way round, the choice being the
// key and the setting the value's name.
TEST_F(PrinterCode, TheThreeLookupsNameKeyAndValueDifferently) {
  // Long enough that the path made from it, with the printer and the setting in front, no longer
  // fits.
  const std::string long_name(240, 'N');
  struct Case {
    const char* name;
    Lookup lookup;
    std::string choice, setting;
    bool found;
    host::Status status;  // when not found: 1, or any failure (< 0)
    std::string code;
  } cases[] = {
      {"L found", psl::Get_PSCodeL, "A4", "PRINTER SETUP\\PAPER SIZES", true, 0, "a4 setpagesize"},
      {"L no key", psl::Get_PSCodeL, "Legal", "PRINTER SETUP\\PAPER SIZES", false, -1, ""},
      {"L long path", psl::Get_PSCodeL, long_name, "PRINTER SETUP\\PAPER SIZES", false, 1, ""},
      {"S found", psl::Get_PSCodeS, "Upper", "PRINTER SETUP\\PAPER SOURCES", true, 0, "1 setpapertray"},
      {"S empty", psl::Get_PSCodeS, "Empty", "PRINTER SETUP\\PAPER SOURCES", true, 0, ""},
      {"S no value", psl::Get_PSCodeS, "Lower", "PRINTER SETUP\\PAPER SOURCES", false, -1, ""},
      {"S no key", psl::Get_PSCodeS, "Upper", "PRINTER SETUP\\PAPER TYPES", false, -1, ""},
      {"Value found", psl::Get_PSCodeValue, "PRINTER SETUP\\DUPLEX", "Yes", true, 0, "true setduplex"},
      {"Value missing", psl::Get_PSCodeValue, "PRINTER SETUP\\DUPLEX", "No", false, -1, ""},
      {"Value no key", psl::Get_PSCodeValue, "PRINTER SETUP\\BINDING", "Yes", false, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Answer a = look(c.lookup, c.choice, c.setting);
    if (c.found) {
      EXPECT_EQ(a.status, 0);
    } else if (c.status == 1) {
      // An answer of exactly 1 is kept apart from the negative failures: L gives it for a path
      // that does not fit, Value for a key that is missing.
      EXPECT_EQ(a.status, 1);
    } else {
      EXPECT_TRUE(host::failed(a.status)) << a.status;
    }
    EXPECT_EQ(a.code, c.code);
  }
}

TEST_F(PrinterCode, CodeIsBrokenAfterTheLastBreakThatFits) {
  // With records of 20, "one two three four five six" breaks after its 19th character, the last
  // blank that fits. A blank at position 0 is not taken as a break, so that code is cut at 20
  // characters, leaving 10 for the next line.
  constexpr int32_t R = 20;
  struct Case {
    const char* name;
    std::string code;
    std::string lines;
  } cases[] = {
      {"exactly a record", std::string(R, 'a'), std::string(R, 'a') + "\n"},
      {"blank only at 0", " " + std::string(R + 9, 'b'), " " + std::string(R - 1, 'b') + "\n" + std::string(10, 'b') + "\n"},
      {"after the line feed", "0123456789abcd\r\nefghijkl", "0123456789abcd\r\n\nefghijkl\n"},
      {"last blank", "one two three four five six", "one two three four \nfive six\n"},
      {"short", "x", "x\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open_output(R);
    psl::buffcode(document().output, c.code.data(), static_cast<int32_t>(c.code.size()));
    // finish() ends the record still being filled, which gives the last line its line feed.
    EXPECT_EQ(finish(), c.lines);
    close();
  }
}

}  // namespace
}  // namespace driver_tests
