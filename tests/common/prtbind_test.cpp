// Printer binding against the fake easel and the default registry: the conflicts between
// kinds, printers, files and host printing; each printer the registry names binding to the
// output kind of its driver, with the printer path option set while the easel opens and
// restored after; output kinds from file endings; the printer path option already in place;
// measuring contexts; the missing printer; and get_registry's reads and writes.
#include "common/prtbind.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "common/prtctx.h"
#include "tests/common/print_fixture.h"

namespace {

using host::Status;
using kel::PrintContext;
using testing_support::PrintFixture;
namespace pf = kel::print_flags;
namespace ok = kel::output_kind;

// Adds nothing to the base, but gives these tests their own suite name. GoogleTest builds a new
// fixture for each test, so the registry, log and printer path option start afresh between tests,
// though not between the cases of a loop inside one test.
class PrinterBinding : public PrintFixture {};

TEST_F(PrinterBinding, ConflictingRequestsFailWithTheirWords) {
  // `number` is the message of set 580 expected, and `words` are its leading arguments. `file`
  // says whether the output path that to_file() supplies stays in the request.
  struct Case {
    const char* name;
    uint32_t flags;
    const char* printer;
    bool file;
    int32_t number;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {"PostScript and PDF", pf::postscript | pf::pdf, "", false, 334, {"PS", "PDF"}},
      {"PCL and a printer", pf::pcl, "PDF", false, 334, {"PCL", "PRINTER="}},
      {"display and PCL", pf::display_printing | pf::pcl, "", false, 334, {"PCL", "DISPLAY"}},
      {"display and a printer", pf::display_printing, "PDF", false, 334, {"DISPLAY", "PRINTER="}},
      {"PDF with host printing", pf::pdf | pf::host_printing, "", false, 334, {"PDF", "PRINTER="}},
      {"display with a file", pf::display_printing, "", true, 334, {"DISPLAY", "FILE="}},
      // pdfmarks alone ask for PostScript, which host printing refuses first.
      {"pdfmarks with host printing",
       pf::pdfmark_output | pf::host_printing,
       "",
       false,
       334,
       {"PS", "PRINTER="}},
      {"pdfmarks to a printer with host printing",
       pf::pdfmark_output | pf::host_printing,
       "PDF",
       false,
       334,
       {"HOST", "PDFMARK"}},
      {"measuring with a printer",
       pf::html_measuring,
       "PDF",
       false,
       334,
       {"<MEASURE> ", "PRINTER="}},
      {"host and registry printing",
       pf::host_printing | pf::printer_registry,
       "",
       false,
       334,
       {"HOST", "KEL"}},
      {"host printing with a file", pf::host_printing, "", true, 333, {"FILE="}},
      {"host printing with a printer", pf::host_printing, "PDF", false, 333, {"PRINTER="}},
  };
  for (const auto& c : cases) {
    // The cases share one kernel, so the log is emptied first; otherwise the count of one message
    // below would include those of earlier cases.
    k.log().clear();
    kel::GlobalArguments a = to_file("conflict.ps", c.flags);
    // to_file() adds both the path flag and the path. Both have to go for a case without a file,
    // or the request would still name one and could meet a different conflict from the one under
    // test.
    if (!c.file) {
      a.flags &= ~pf::path_given;
      a.output = {};
    }
    a.printer = c.printer;
    EXPECT_EQ(open(a), nullptr) << c.name;
    EXPECT_EQ(status, -1) << c.name;
    const auto found = messages(c.number);
    ASSERT_EQ(found.size(), 1u) << c.name;
    // The comparison covers just the leading arguments, because the label follows them and is
    // checked separately as the last one. For PostScript with PDF, the arguments begin with PS and
    // PDF and end with PROC.
    std::vector<std::string> words(found[0].arguments.begin(),
                                   found[0].arguments.begin() + c.words.size());
    EXPECT_EQ(words, c.words) << c.name;
    EXPECT_EQ(found[0].arguments.back(), "PROC") << c.name;
    // The refusal has to come before the device is opened, so a conflicting request leaves no open
    // recorded.
    EXPECT_TRUE(easel.opens.empty()) << c.name;
  }
}

// Every printer the default registry names with a driver binds to its driver's output kind.
TEST_F(PrinterBinding, EachPrinterOfTheRegistryBindsToItsDriver) {
  // The two tables are chained: driver name to output kind, then output kind to the device code
  // found in the printing notice. KELPDPCL, for example, gives the PCL kind and so code 4096. A
  // driver added to the default registry needs an entry in both, or the loop below fails on it.
  const std::map<std::string, uint32_t> kinds = {
      {"KELPDPSL", ok::postscript}, {"KELPDPDF", ok::pdf}, {"KELPDPCL", ok::pcl}};
  const std::map<uint32_t, int32_t> device_codes = {
      {ok::postscript, 128}, {ok::pdf, 512}, {ok::pcl, 4096}};
  kernel::Registry& r = k.registry();
  std::vector<std::pair<std::string, std::string>> printers;
  // The printers are read from the registry rather than listed here, so one added to the defaults
  // is tested without a change to this code. Keys that lack an ADVANCED subkey or a Driver value
  // are passed over.
  for (const auto& key : r.find(r.root(), "CORE\\PRINTING\\PRINTERS")->keys) {
    kernel::Registry::Key* advanced = r.find(key.get(), "ADVANCED");
    const kernel::Registry::Value* driver = advanced ? r.value(advanced, "Driver") : nullptr;
    if (driver) printers.emplace_back(key->name, driver->data);
  }
  // Without this floor, an empty or badly read printer list would let the loop below pass without
  // testing anything.
  ASSERT_GE(printers.size(), 3u);
  std::vector<uint32_t> seen;
  // A recognisable value is put in the option first, so that the checks after each open can tell a
  // restored option from one that was left changed or emptied.
  set_printer_path("(\"OLD\")");
  for (const auto& [printer, driver] : printers) {
    easel.opens.clear();
    // No kind flag is passed and the ending .out names no format, so the kind has to come from the
    // driver of the printer.
    kel::GlobalArguments a = to_file("kind.out", 0);
    a.printer = printer;
    PrintContext* p = open(a);
    ASSERT_NE(p, nullptr) << printer;
    ASSERT_TRUE(kinds.count(driver)) << driver;
    EXPECT_EQ(p->output_kind, kinds.at(driver)) << printer;
    seen.push_back(p->output_kind);
    // The name is a field of eight characters, blank-padded when shorter, so it is copied by
    // length instead of being read as a terminated string. The #LN prefix marks a fileref made by
    // the binding itself, which is why fileref_assigned is 1 here.
    const std::string fileref(p->fileref_name, 8);
    EXPECT_EQ(fileref.substr(0, 3), "#LN") << printer;
    EXPECT_EQ(p->fileref_assigned, 1) << printer;
    EXPECT_EQ(text(p->output_path), files.back()) << printer;
    ASSERT_EQ(easel.opens.size(), 1u) << printer;
    // While the easel opened, the option and the task's printer items named the printer and
    // the fileref; afterwards the option is as it was.
    EXPECT_EQ(easel.opens[0].printer_path, "(\"" + printer + "\" " + fileref + ")") << printer;
    EXPECT_EQ(easel.opens[0].printer, printer) << printer;
    EXPECT_EQ(easel.opens[0].fileref, fileref) << printer;
    EXPECT_EQ(printer_path(), "(\"OLD\")") << printer;
    // Restoring the option has to reach the device as well: the easel's own idea of the current
    // printer returns to OLD along with the option text.
    EXPECT_EQ(easel.printer_name, "OLD") << printer;
    EXPECT_EQ(term_global(p), 0);
    // The last notice is the newest, so those left by printers earlier in the loop do not disturb
    // the comparison.
    EXPECT_EQ(k.printing().notices().back().kind, device_codes.at(kinds.at(driver))) << printer;
  }
  // Three or more printers could still share one driver, so this makes sure that each of the three
  // output kinds was bound at least once.
  for (uint32_t kind : {ok::postscript, ok::pdf, ok::pcl})
    EXPECT_NE(std::find(seen.begin(), seen.end(), kind), seen.end()) << kind;
}

// A kind flag without a printer name picks a printer by itself: the PCL flag leads to PCL5, for
// instance. The context then carries the printer_registry flag although the request did not set
// it, and host_printing, which the fixture starts at -1, is written as 0.
TEST_F(PrinterBinding, KindsAskedNameTheirPrinters) {
  struct Case {
    uint32_t flag;
    const char* printer;
    uint32_t kind;
  };
  const Case cases[] = {{pf::postscript, "POSTSCRIPT", ok::postscript},
                        {pf::pdf, "PDF", ok::pdf},
                        {pf::pcl, "PCL5", ok::pcl}};
  for (const auto& c : cases) {
    PrintContext* p = open(to_file("asked.out", c.flag));
    ASSERT_NE(p, nullptr) << c.printer;
    EXPECT_EQ(text(p->printer_name), c.printer);
    EXPECT_EQ(p->output_kind, c.kind) << c.printer;
    EXPECT_TRUE(p->flags & pf::printer_registry);
    EXPECT_EQ(host_printing, 0);
    EXPECT_EQ(term_global(p), 0);
  }
}

TEST_F(PrinterBinding, APrinterWithoutADriverTakesTheKindFromTheFileEnding) {
  // PLAIN has the keys a printer needs but no Driver value. The keys must exist, since a printer
  // without them is refused with message 341, as the GHOST test shows.
  ASSERT_EQ(k.registry().load_text("[CORE\\PRINTING\\PRINTERS\\PLAIN\\ADVANCED]\n"
                                   "[CORE\\PRINTING\\PRINTERS\\PLAIN\\PRINTER SETUP\\OUTPUT]\n",
                                   "test"),
            0);
  struct Case {
    const char* file;
    uint32_t kind;
  };
  // Upper-case .PCL is recognised, but mixed-case .Pdf is not, so out.Pdf falls back to PostScript
  // just as the unknown ending .txt does. The ending .lj counts as PCL.
  const Case cases[] = {{"report.pdf", ok::pdf},     {"out.lj", ok::pcl},
                        {"out.PCL", ok::pcl},        {"out.ps", ok::postscript},
                        {"out.txt", ok::postscript}, {"out.Pdf", ok::postscript}};
  for (const auto& c : cases) {
    kel::GlobalArguments a = to_file(c.file, 0);
    a.printer = "PLAIN";
    PrintContext* p = open(a);
    ASSERT_NE(p, nullptr) << c.file;
    EXPECT_EQ(p->output_kind, c.kind) << c.file;
    EXPECT_EQ(term_global(p), 0);
  }
}

// PCL5 is found and its driver known, yet the request is refused with message 339 because that
// driver cannot take pdfmarks. The second open, on the same kernel, shows that a refusal does not
// stop a later document.
TEST_F(PrinterBinding, PdfmarksNeedAPostScriptOrPdfDriver) {
  kel::GlobalArguments a = to_file("marks.pcl", pf::pdfmark_output);
  a.printer = "PCL5";
  EXPECT_EQ(open(a), nullptr);
  EXPECT_EQ(status, -1);
  ASSERT_EQ(messages(339).size(), 1u);
  EXPECT_EQ(messages(339)[0].arguments, (std::vector<std::string>{"PCL5", "PROC"}));

  // Without a printer, pdfmarks ask for PostScript.
  PrintContext* p = open(to_file("marks.ps", pf::pdfmark_output));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(text(p->printer_name), "POSTSCRIPT");
  EXPECT_EQ(p->pdfmarks_on, 1);
  EXPECT_EQ(term_global(p), 0);
}

TEST_F(PrinterBinding, ThePrinterPathAlreadyInPlaceIsLeftAlone) {
  // The fileref name is passed blank-padded to eight characters, the form in which the context
  // also holds it.
  ASSERT_EQ(k.files().assign(std::string("MYOUT   ").data(), nullptr, dir.file("mine.pdf")), 0);
  // The option spells the printer and fileref in lower case while the request uses upper case. The
  // two must still count as the same, or the binding would set the option again.
  set_printer_path("(\"pdf\" myout)");
  // Counted after the option has been prepared, so that a rise can come just from open().
  const size_t sets = easel.calls_of("yugspop").size();
  kel::GlobalArguments a;
  a.flags = pf::fileref_given;
  a.output = "MYOUT";
  a.printer = "PDF";
  a.label = "PROC";
  PrintContext* p = open(a);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(messages(391).size(), 1u);
  EXPECT_EQ(easel.calls_of("yugspop").size(), sets) << "the option was never set";
  EXPECT_EQ(printer_path(), "(\"pdf\" myout)");
  // The caller made this assignment, so the context must not claim it as its own; a fileref made
  // by the binding has 1 here instead.
  EXPECT_EQ(p->fileref_assigned, 0);
  EXPECT_EQ(text(p->output_path), dir.file("mine.pdf"));
  EXPECT_EQ(std::string(p->device_type, 8), "DISK    ");
  EXPECT_EQ(messages(323).size(), 1u);
  EXPECT_EQ(term_global(p), 0);
}

TEST_F(PrinterBinding, ThePrinterPathOptionNamesThePrinterAndItsFileref) {
  ASSERT_EQ(k.files().assign(std::string("OUTREF  ").data(), nullptr, dir.file("queried.lj")), 0);
  set_printer_path("(\"PCL5\" OUTREF)");
  // No flags, printer or output are given, so the printer, its fileref and the output kind all
  // have to come from the option. The PCL kind follows from PCL5, and the option must read the
  // same after the context is closed.
  kel::GlobalArguments a;
  a.label = "PROC";
  PrintContext* p = open(a);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(easel.calls_of("yugqpop"), std::vector<std::string>{"yugqpop 16 17"});
  EXPECT_EQ(text(p->printer_name), "PCL5");
  EXPECT_EQ(std::string(p->fileref_name, 8), "OUTREF  ");
  EXPECT_EQ(p->output_kind, ok::pcl);
  EXPECT_EQ(text(p->saved_printer_path), "(\"PCL5\" OUTREF)");
  EXPECT_EQ(messages(391).size(), 1u) << "the rebuilt value is the one the option holds";
  EXPECT_EQ(term_global(p), 0);
  EXPECT_EQ(printer_path(), "(\"PCL5\" OUTREF)");
}

// The printer the option names may be up to 1,024 characters long; a longer one refuses the
// document with the diagnostic, and the run goes on (xexit would end it here).
TEST_F(PrinterBinding, APrinterNameOverTheRoomOfTheOptionRefusesTheDocument) {
  struct Case {
    size_t length;
    bool overlong;
  };
  // The lengths sit on both sides of the limit: 1,024 is the longest name that fits and 1,025 the
  // first that does not, while 5,000 is far past it. All three opens fail, but just the last two
  // log the overlong diagnostic.
  for (const Case& c : {Case{1024, false}, Case{1025, true}, Case{5000, true}}) {
    SCOPED_TRACE(c.length);
    k.log().clear();
    easel.opens.clear();
    // This has to come before the easel's printer name is replaced, because setting the option
    // also changes that name and would overwrite the long one.
    set_printer_path("(\"PDF\")");
    const std::string name(c.length, 'P');
    easel.printer_name = name;  // as a device manager that took the name would answer it
    kel::GlobalArguments a;
    a.label = "PROC";
    EXPECT_EQ(open(a), nullptr) << "no printer of either name is in the registry";
    EXPECT_EQ(status, -1);
    EXPECT_EQ(literal_logged("PRINTER in option overlong"), c.overlong);
    EXPECT_TRUE(easel.opens.empty());
    // The option gets back the value saved: as it was, or rebuilt from the name queried.
    EXPECT_EQ(printer_path(), c.overlong ? "(\"PDF\")" : "(\"" + name + "\" )");
    if (c.overlong) continue;
    // A name that fits is taken whole and looked up as it stands.
    bool named = false;
    // An argument must equal the whole name, so a name cut anywhere on its way to the lookup would
    // not be found.
    for (const auto& r : k.log().records())
      for (const std::string& argument : r.arguments) named = named || argument == name;
    EXPECT_TRUE(named) << k.log().all_text().substr(0, 400);
  }
}

TEST_F(PrinterBinding, WithoutAnythingNamedTheDefaultPrinterWritesToItsDestination) {
  // Only the label is filled in, which leaves the binding to fall back from the request to the
  // option and then to the default printer. The output path comes from that printer's own
  // destination, so no fileref is made and the option set during the open names the printer alone.
  PrintContext* p = open([] {
    kel::GlobalArguments a;
    a.label = "PROC";
    return a;
  }());
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(text(p->printer_name), "POSTSCRIPT") << "an empty Default Printer";
  EXPECT_EQ(p->output_kind, ok::postscript);
  EXPECT_EQ(text(p->output_path), "kelprint.ps");
  EXPECT_EQ(std::string(p->device_type, 8), "DISK    ");
  EXPECT_EQ(p->fileref_name[0], '\0');
  ASSERT_EQ(easel.opens.size(), 1u);
  EXPECT_EQ(easel.opens[0].printer_path, "(\"POSTSCRIPT\")")
      << "the own destination names no fileref";
  const auto notes = messages(323);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].arguments,
            (std::vector<std::string>{"PROC", "DISK", "kelprint.ps", "POSTSCRIPT"}));
  EXPECT_EQ(term_global(p), 0);
}

TEST_F(PrinterBinding, TheDeviceTypeOfTheOwnDestinationIsUpperCase) {
  // The registry holds the device type in lower case. The context must hold it in upper case and
  // padded to eight characters, so "disk" becomes "DISK" and four blanks.
  ASSERT_EQ(k.registry().load_text(
                "[CORE\\PRINTING\\PRINTERS\\LOWER\\ADVANCED]\n\"Driver\" = \"KELPDPDF\"\n"
                "[CORE\\PRINTING\\PRINTERS\\LOWER\\PRINTER SETUP\\OUTPUT]\n"
                "\"Device type\" = \"disk\"\n\"Destination\" = \"lower.pdf\"\n",
                "test"),
            0);
  kel::GlobalArguments a;
  a.printer = "LOWER";
  PrintContext* p = open(a);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::string(p->device_type, 8), "DISK    ");
  EXPECT_EQ(term_global(p), 0);
}

TEST_F(PrinterBinding, NotesSayWhereTheOutputGoes) {
  kel::GlobalArguments file = to_file("notes.ps", 0);
  PrintContext* p = open(file);
  ASSERT_NE(p, nullptr);
  // Comparing the whole list also proves that no other message of set 580 was logged: 323 for a
  // file, and 326 for the display below.
  EXPECT_EQ(message_numbers(), std::vector<int32_t>{323});
  EXPECT_EQ(term_global(p), 0);

  k.log().clear();
  kel::GlobalArguments display;
  display.flags = pf::display_printing;
  display.label = "PROC";
  p = open(display);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(message_numbers(), std::vector<int32_t>{326});
  EXPECT_EQ(easel.opens.back().flags, host::easel_open::preview);
  EXPECT_EQ(term_global(p), 0);
}

TEST_F(PrinterBinding, MeasuringContextsWriteNoNotes) {
  struct Case {
    uint32_t flags;
    int32_t open_flags;
    const char* printer;
    int32_t host;
  };
  // The measuring flag alone chooses the printer for RTF and LaTeX. With host printing no printer
  // is named, and the easel is opened for queries only.
  const Case cases[] = {
      {pf::rtf_measuring, 0, "RTF MEASUREMENT", 0},
      {pf::latex_measuring, 0, "LATEX MEASUREMENT", 0},
      {pf::html_measuring | pf::host_printing, host::easel_open::query_only, "", 1},
  };
  for (const auto& c : cases) {
    k.log().clear();
    easel.opens.clear();
    kel::GlobalArguments a = to_file("measure.ps", c.flags);  // the file is dropped
    PrintContext* p = open(a);
    ASSERT_NE(p, nullptr) << c.printer;
    EXPECT_EQ(host_printing, c.host);
    // Just the numbers 322 to 326 are ruled out, the range that holds the notes about where output
    // goes; other messages of the set may appear.
    for (int32_t n : message_numbers()) EXPECT_TRUE(n < 322 || n > 326) << n;
    ASSERT_EQ(easel.opens.size(), 1u);
    EXPECT_EQ(easel.opens[0].flags, c.open_flags) << c.printer;
    EXPECT_EQ(easel.opens[0].printer, c.printer);
    EXPECT_EQ(text(p->printer_name), c.printer);
    EXPECT_EQ(text(p->output_path), "");
    EXPECT_EQ(term_global(p), 0);
  }
}

TEST_F(PrinterBinding, NoPrinterEndsTheCall) {
  struct Case {
    Status open_status;
    Status result;
    bool literal;
    bool message;
  };
  // An open that gives no handle is judged by its status. Success without a handle is a
  // contradiction, so it logs the literal and message 236 and becomes -1; 2059 also becomes -1 but
  // logs just the message; another failure is handed back unchanged and logs neither.
  const Case cases[] = {
      {0, -1, true, true},
      {2059, -1, false, true},  // not supported
      {host::make_status(0x80005555), host::make_status(0x80005555), false, false},
  };
  for (const auto& c : cases) {
    k.log().clear();
    easel.settings.open_gives_handle = false;
    easel.settings.open_status = c.open_status;
    EXPECT_EQ(open(to_file("none.ps")), nullptr);
    EXPECT_EQ(status, c.result);
    EXPECT_EQ(literal_logged("No printer, but non-error return from xuggpre"), c.literal)
        << c.open_status;
    EXPECT_EQ(messages(236).size(), c.message ? 1u : 0u) << c.open_status;
  }
}

TEST_F(PrinterBinding, AMissingPrinterKeyIsReportedWithThePrinter) {
  kel::GlobalArguments a = to_file("ghost.ps", 0);
  // The binding looks for the Driver value of GHOST, whose key does not exist, so message 341
  // names both the value and the printer. The option was empty before the call and must be empty
  // again although the open failed.
  a.printer = "GHOST";
  EXPECT_EQ(open(a), nullptr);
  EXPECT_EQ(status, -1);
  const auto found = messages(341);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].arguments, (std::vector<std::string>{"Driver", "GHOST", "PROC"}));
  EXPECT_EQ(printer_path(), "") << "restored";
}

TEST_F(PrinterBinding, AnUnassignedFilerefIsReported) {
  kel::GlobalArguments a;
  a.flags = pf::fileref_given;
  a.output = "NOSUCH";
  a.label = "PROC";
  EXPECT_EQ(open(a), nullptr);
  // The specific status is kept here, not turned into the -1 that the refused requests above
  // return.
  EXPECT_EQ(status, host::status::fileref_not_assigned);
  ASSERT_EQ(messages(342).size(), 1u);
  EXPECT_EQ(messages(342)[0].arguments[0], "NOSUCH");
}

// ---- get_registry

class Registry : public PrintFixture {
 protected:
  // A GoogleTest ASSERT cannot be used in a constructor, so the load is checked with EXPECT and
  // each test asserts the context itself. The loaded text adds a value to the existing PDF
  // printer; its Driver value stays readable.
  Registry() {
    EXPECT_EQ(k.registry().load_text(
                  "[CORE\\PRINTING\\PRINTERS\\PDF\\ADVANCED]\n\"Long\" = \"0123456789\"\n", "test"),
              0);
    kel::GlobalArguments a = to_file("registry.pdf", kel::print_flags::pdf);
    context = open(a);
  }
  // This runs before the base fixture's members are destroyed, so the kernel and the easel still
  // exist while the context closes.
  ~Registry() override {
    if (context) term_global(context);
  }
  PrintContext* context = nullptr;
};

TEST_F(Registry, ReadsAreCutToTheBuffer) {
  ASSERT_NE(context, nullptr);
  struct Case {
    const char* value;
    int32_t room;
    std::string expected;
  };
  // `room` goes in as the buffer size and the length comes back as the bytes stored. With room 4,
  // the ten characters of Long become 0123 and length 4, still with status 0. A value missing from
  // a key that exists is no error either: it gives length 0.
  const Case cases[] = {{"Long", 4, "0123"},
                        {"Long", 64, "0123456789"},
                        {"Driver", 64, "KELPDPDF"},
                        {"Absent", 64, ""}};
  for (const auto& c : cases) {
    // The dashes show how far the read wrote: with room 4, the other 60 must remain, so not even a
    // terminator may follow the data.
    std::string buffer(64, '-');
    int32_t length = c.room;
    EXPECT_EQ(get_registry(context, "CORE\\PRINTING\\PRINTERS\\%*s\\ADVANCED", "PDF", 3, c.value,
                           buffer.data(), &length, 0),
              0)
        << c.value;
    EXPECT_EQ(length, static_cast<int32_t>(c.expected.size())) << c.value;
    EXPECT_EQ(buffer.substr(0, length), c.expected) << c.value;
    EXPECT_EQ(buffer.substr(c.room), std::string(64 - c.room, '-')) << "nothing past the room";
  }
}

TEST_F(Registry, WritesStoreBytes) {
  ASSERT_NE(context, nullptr);
  // Zeros in the middle show that the value is stored and read by its length: handling it as a
  // string would lose the 7 at the end.
  const char bytes[4] = {1, 0, 0, 7};
  int32_t length = 4;
  EXPECT_EQ(get_registry(context, "CORE\\PRINTING", nullptr, 0, "Kept", const_cast<char*>(bytes),
                         &length, 1),
            0);
  char back[4] = {};
  length = 4;
  EXPECT_EQ(get_registry(context, "CORE\\PRINTING", nullptr, 0, "Kept", back, &length, 0), 0);
  EXPECT_EQ(length, 4);
  EXPECT_EQ(std::memcmp(back, bytes, 4), 0);
}

TEST_F(Registry, AKeyThatCannotBeOpenedIsReported) {
  ASSERT_NE(context, nullptr);
  // Opening the context in the fixture may have logged messages, so the log is emptied before
  // counting.
  k.log().clear();
  char buffer[8];
  int32_t length = 8;
  EXPECT_EQ(get_registry(context, "CORE\\NOWHERE", nullptr, 0, "Value", buffer, &length, 0), -1);
  EXPECT_EQ(length, 0);
  ASSERT_EQ(messages(340).size(), 1u);
  EXPECT_EQ(messages(340)[0].arguments, (std::vector<std::string>{"Value", "PROC"}));
  // The failed call set the length to 0, so the room has to be given again. This time a name is
  // inserted into the path, and the report changes from message 340 to 341, which also carries
  // that name.
  length = 8;
  EXPECT_EQ(get_registry(context, "CORE\\PRINTING\\PRINTERS\\%*s", "NONE", 4, "Value", buffer,
                         &length, 0),
            -1);
  ASSERT_EQ(messages(341).size(), 1u);
  EXPECT_EQ(messages(341)[0].arguments, (std::vector<std::string>{"Value", "NONE", "PROC"}));
}

}  // namespace
