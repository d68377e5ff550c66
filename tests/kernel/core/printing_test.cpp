// The kernel's side of printing: the print unit, output notices and the files a run
// produced, the printer path option whose setting sets the task's printer items while a
// module serves the printing-graphics vector, the printing options by number and from a
// job, and the task information record.
#include "kernel/core/printing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "host/services.h"
#include "kernel/job/job.h"
#include "kernel/core/kernel.h"
#include "kernel/core/log.h"
#include "kernel/objects/modules.h"
#include "kernel/core/options.h"
#include "kernel/core/services.h"
#include "kernel/core/tasks.h"
#include "tests/support/fake_easel.h"

namespace {

// Printing is driven through the service stubs and checked against what the kernel recorded: print
// unit calls, output notices, options and the task record. A setting of the printer path option is
// parsed into a printer and a fileref, which then reach whichever module serves the printing
// vector, be it the fake easel or the real device manager. The fixture sets the global anchor to
// its own kernel, so a test's calls and its direct look at k see the same state.
class Printing : public ::testing::Test {
 protected:
  Printing() {
    k.log().set_stream(nullptr);
    v_global_gcb_anchor = k.gcb();
  }
  host::Status set_path(const std::string& value) {
    return xyrcset(4265, value.data(), static_cast<int32_t>(value.size()), 0x8000000, nullptr);
  }
  kernel::Kernel k;
};

TEST_F(Printing, ThePrintUnitIsRecorded) {
  host::TaskContext* task = k.tasks().task_context();
  // The values of these two do not matter; their addresses are what the recorded calls are
  // compared with.
  int window = 0, panel = 0;
  EXPECT_EQ(xuropen(task, 1), 0);
  EXPECT_TRUE(k.printing().print_unit_open());
  EXPECT_EQ(xufrpan(&window, &panel), 0);
  EXPECT_EQ(xufrwnd(&window), 0);
  EXPECT_EQ(xurclos(task), 0);
  EXPECT_FALSE(k.printing().print_unit_open());
  EXPECT_TRUE(host::failed(xurclos(task))) << "nothing left to close";
  const auto& calls = k.printing().print_unit_calls();
  // The refused second close is recorded too: one open, the panel call, the window call and two
  // closes make five.
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[0].service, "xuropen");
  EXPECT_EQ(calls[0].scope, task);
  EXPECT_EQ(calls[0].mode, 1);
  EXPECT_EQ(calls[1].service, "xufrpan");
  EXPECT_EQ(calls[1].panel, &panel);
  EXPECT_EQ(calls[2].window, &window);
}

// Packets of the notice forms: the paged destinations' (path length at 28, path at 32),
// the tagset and HTML agents' (texts from byte 20) and RTF's (name at 36).
std::string paged_packet(const std::string& path) {
  // The fixed part takes 32 bytes and five zero bytes follow the path. For "/out/report.pdf", 15
  // characters, the packet has 52 bytes: the word at 0 holds 52 and the word at 28 holds 15.
  std::string p(path.size() + 37, '\0');
  int32_t words[2] = {static_cast<int32_t>(p.size()), static_cast<int32_t>(path.size())};
  std::memcpy(p.data(), &words[0], 4);
  std::memcpy(p.data() + 28, &words[1], 4);
  std::memcpy(p.data() + 32, path.data(), path.size());
  return p;
}
std::string text_packet(const std::string& name, const std::string& url) {
  std::string p(name.size() + url.size() + 26, '\0');
  // The word at 16 is the distance from byte 20 to the second text, counting the first text's
  // closing zero. For "/out/body.xml", 13 characters, it is 14, and the second text starts at byte
  // 34.
  int32_t second = static_cast<int32_t>(name.size()) + 1;
  std::memcpy(p.data() + 16, &second, 4);
  std::memcpy(p.data() + 20, name.data(), name.size());
  std::memcpy(p.data() + 21 + name.size(), url.data(), url.size());
  return p;
}
std::string rtf_packet(const std::string& name) {
  std::string p(name.size() + 41, '\0');
  // Here the length counts the closing zero, unlike the paged form: "/out/doc.rtf" has 12
  // characters and is stored as 13.
  int32_t length = static_cast<int32_t>(name.size()) + 1;
  std::memcpy(p.data() + 4, &length, 4);
  std::memcpy(p.data() + 36, name.data(), name.size());
  return p;
}

TEST_F(Printing, NoticesNameTheFilesOfARun) {
  struct Case {
    int32_t kind, event;
    std::string packet;
    std::string file;
  };
  // The kind selects the packet form and the event decides whether the packet names a file: kind
  // 256 names one with event 16 but not with event 256. The last case repeats the first file under
  // another event, to show that it is not listed twice.
  const std::vector<Case> cases = {
      {512, 16, paged_packet("/out/report.pdf"), "/out/report.pdf"},
      {256, 16, text_packet("/out/body.xml", "body.xml"), "/out/body.xml"},
      {8, 32, text_packet("/out/page.html", "page.html"), "/out/page.html"},
      {64, 16, rtf_packet("/out/doc.rtf"), "/out/doc.rtf"},
      {256, 256, text_packet("a text line", ""), ""},
      {512, 32, paged_packet("/out/report.pdf"), "/out/report.pdf"},
  };
  for (const auto& c : cases) {
    const int32_t header[3] = {8, c.kind, c.event};
    EXPECT_EQ(xamsend(nullptr, header, c.packet.data(), static_cast<int32_t>(c.packet.size())), 0);
    EXPECT_EQ(k.printing().notices().back().file(), c.file) << c.kind;
    EXPECT_EQ(k.printing().notices().back().packet, c.packet);
  }
  // Six notices give four files, in the order first named; the text line and the repeated report
  // add nothing.
  EXPECT_EQ(k.printing().produced_files(),
            (std::vector<std::string>{"/out/report.pdf", "/out/body.xml", "/out/page.html",
                                      "/out/doc.rtf"}));
  const int32_t header[3] = {8, 0, 16};
  // A null packet with a length of 10 must be refused rather than read.
  EXPECT_TRUE(host::failed(xamsend(nullptr, header, nullptr, 10)));
}

TEST_F(Printing, PrinterPathsNameAPrinterAndAFileref) {
  struct Case {
    const char* value;
    const char* printer;
    const char* fileref;
  };
  // Quotes keep a printer name with blanks in one piece, so "RTF MEASUREMENT" is all printer and
  // no fileref. Without quotes a blank ends the name, as in (PDF OUT). The parentheses and the
  // blanks around the parts are dropped.
  const Case cases[] = {
      {"(\"PDF\" #LN00001)", "PDF", "#LN00001"},
      {"(\"RTF MEASUREMENT\")", "RTF MEASUREMENT", ""},
      {"  (\"PCL5\"   OUT )  ", "PCL5", "OUT"},
      {"POSTSCRIPT", "POSTSCRIPT", ""},
      {"(PDF OUT)", "PDF", "OUT"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    kernel::PrinterPath p = kernel::parse_printer_path(c.value);
    EXPECT_EQ(p.printer, c.printer) << c.value;
    EXPECT_EQ(p.fileref, c.fileref) << c.value;
  }
}

TEST_F(Printing, SettingThePrinterPathSetsTheTasksPrinterItems) {
  // The fake serves the printing vector for as long as it lives, so it has to exist before the
  // option is set.
  testing_support::FakeEasel easel;
  ASSERT_EQ(set_path("(\"PDF\" #LN00001)"), 0);
  EXPECT_EQ(easel.printer_name, "PDF");
  EXPECT_EQ(easel.fileref, "#LN00001");
  ASSERT_EQ(set_path("PCL5"), 0);
  EXPECT_EQ(easel.printer_name, "PCL5");
  // A path without a fileref clears the earlier one to eight blanks instead of leaving #LN00001 in
  // place.
  EXPECT_EQ(easel.fileref, "        ");
  // Restoring the option restores the items.
  ASSERT_EQ(set_path(""), 0);
  EXPECT_EQ(easel.printer_name, "");
  // Both items go in a single call for each setting, empty ones included; that is how old values
  // get cleared.
  EXPECT_EQ(easel.calls_of("yugspop"),
            (std::vector<std::string>{"yugspop 16=PDF 17=#LN00001",
                                      "yugspop 16=PCL5 17=", "yugspop 16= 17="}));
  // Other options leave them alone.
  ASSERT_EQ(xyrcset(4260, "A4", 2, 0, nullptr), 0);
  EXPECT_EQ(easel.calls_of("yugspop").size(), 3u);
}

// The same with the device manager itself serving the vector, loaded by the option's first
// setting: its option block takes them.
TEST_F(Printing, SettingThePrinterPathSetsTheDeviceManagersItems) {
  auto query = [&](int16_t code) {
    char buffer[256];
    host::PrinterOptionItem item{};
    item.code = code;
    // The value field carries the room in the buffer into the query; the length of the answer
    // comes back in item.length.
    item.value = sizeof buffer;
    item.buffer = buffer;
    EXPECT_EQ(yugqpop(k.tasks().task_context(), &item, 1), 0);
    // A negative length would become a huge size in the cast, so it is taken as 0.
    return std::string(buffer, static_cast<size_t>(std::max(item.length, 0)));
  };
  ASSERT_EQ(set_path("(\"PDF\" #LN00001)"), 0);
  EXPECT_EQ(query(16), "PDF");
  EXPECT_EQ(query(17), "#LN00001");
  // A printer the registry does not know keeps the old name; the fileref follows.
  ASSERT_EQ(set_path("(NOSUCH OUT)"), 0);
  EXPECT_EQ(query(16), "PDF");
  // The fileref is blank-padded to eight characters, which #LN00001 fills exactly.
  EXPECT_EQ(query(17), "OUT     ");
  ASSERT_EQ(set_path(""), 0);
  EXPECT_EQ(query(16), "");
  EXPECT_EQ(query(17), "        ");
}

TEST_F(Printing, WithoutADeviceManagerThePrinterPathIsOnlyTheOption) {
  // This has to come before the first setting, since that setting is what loads the device
  // manager.
  k.modules().set_directories({});  // no module can be loaded
  ASSERT_EQ(set_path("(\"PDF\")"), 0);
  // The option keeps its text as given, with parentheses and quotes, though nobody took the parsed
  // items.
  EXPECT_EQ(k.options().find(4265)->text, "(\"PDF\")");
  EXPECT_FALSE(k.services().exported(host::printing_vector));
  {
    testing_support::FakeEasel easel;
    EXPECT_TRUE(k.services().exported(host::printing_vector));
  }
  EXPECT_FALSE(k.services().exported(host::printing_vector)) << "withdrawn with the fake";
}

TEST_F(Printing, PrintingOptionsAreSettableByNumberAndFromAJob) {
  struct Case {
    int32_t number;
    const char* value;
    double numeric;
  };
  const Case numbers[] = {{4184, "1", 1}, {4340, "1", 1}};
  for (const auto& c : numbers) {
    ASSERT_EQ(xyrcset(c.number, c.value, -1, 0, nullptr), 0) << c.number;
    double v = -1;
    ASSERT_EQ(xyrngef(c.number, nullptr, 0, &v, 0, nullptr), 0) << c.number;
    EXPECT_EQ(v, c.numeric) << c.number;
  }
  int32_t generic = 0;
  // GENERIC was set above by number only; reading it by name shows that both lead to the same
  // option.
  ASSERT_EQ(xoptbgt("GENERIC", &generic), 0);
  EXPECT_EQ(generic, 1) << "4184 is GENERIC";

  nlohmann::json job = {
      {"options", {{"PAPERSIZE", "A4"}, {"PRINTERPATH", "(\"PDF\")"}, {"CPRINTMENUSWITCH", 1}}}};
  kernel::JobError error;
  // The job is validated first, and applied only if that succeeds.
  ASSERT_TRUE(kernel::validate_job(job, "job.json", error)) << error.text();
  kernel::apply_job(k, job);
  char buffer[32];
  // The length is the buffer's room on the way in and the text's length on the way out. It must be
  // reset before each call: after "A4" it is 2, too little for the seven characters of the printer
  // path.
  int32_t length = sizeof buffer;
  ASSERT_EQ(xyrcgef(4260, nullptr, 0, buffer, &length, 0, nullptr), 0);
  EXPECT_EQ(std::string(buffer, length), "A4");
  length = sizeof buffer;
  ASSERT_EQ(xyrcgef(4265, nullptr, 0, buffer, &length, 0, nullptr), 0);
  EXPECT_EQ(std::string(buffer, length), "(\"PDF\")");
  double menu = 0;
  // With the number 0 the option is found by its name, whose 16 characters are counted in the
  // call.
  ASSERT_EQ(xyrngef(0, "CPRINTMENUSWITCH", 16, &menu, 0, nullptr), 0);
  EXPECT_EQ(menu, 1);
}

TEST_F(Printing, TaskInformationGivesTheBatchMode) {
  host::TaskInformation info{};
  // Starting from -1 shows that the 0 checked below was really written.
  info.mode = -1;
  ASSERT_EQ(wtinfo(1, &info, sizeof info), 0);
  EXPECT_EQ(info.mode, 0);
  // The name is a fixed field of eight characters, padded with a blank, so it is read by size and
  // not as a terminated string.
  EXPECT_EQ(std::string(info.name, 8), "KELHOST ");
  EXPECT_TRUE(host::failed(wtinfo(2, &info, sizeof info)));
}

}  // namespace
