// Printer easels over the recording driver: what the open does in order (driver load, its
// main, transcoders, output fileref, device open), what the close undoes, and every failing
// open giving its status back with no easel, no fileref and no pool block left behind.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kernel/core/encodings.h"
#include "kernel/files/files.h"
#include "kernel/objects/modules.h"
#include "tests/printing/devmgr_fixture.h"
#include "tests/support/fake_display.h"

namespace printing_tests {
namespace {

using testing_support::pointer_text;

// Opens printer easels with yuggpre, reads what the open set through the returned handle and
// closes them with yugfesl, comparing pool blocks, transcoders and filerefs with what was there
// before. Registry text a test depends on is loaded ahead of its yuggpre, since the open acts on
// what it finds then. A log mark taken before the open cuts the driver's log down to the calls
// under test. The easel is gone after yugfesl, so whatever a later check needs is copied out
// first.
class Easels : public DeviceManager {
 protected:
  // The printer's options block exists before anything is counted: it lives with its scope.
  void SetUp() override { ASSERT_EQ(use_printer("TESTP"), 0); }
  // Answers a missing key and a missing value with marker texts, so that a value which exists but
  // is empty can be told from both. The text is copied before the key is closed, and the close
  // keeps open_keys from counting this handle.
  std::string registry_text(const char* key, const char* value) {
    void* handle = nullptr;
    if (k.registry().open(nullptr, key, &handle) != 0) return "<no key>";
    const kernel::Registry::Value* v = k.registry().value(k.registry().key_of(handle), value);
    std::string text = v ? v->data : "<no value>";
    k.registry().close(handle);
    return text;
  }
  // The path goes between the quotes as it stands, so a backslash in it is left to the registry's
  // loader. A failed ASSERT here leaves this helper but not the test that called it.
  void set_print_file(const std::string& path) {
    ASSERT_EQ(k.registry().load_text("[CORE\\PRINTING]\n\"Print File\" = \"" + path + "\"\n", "job"), 0);
  }
};

TEST_F(Easels, APrinterOpenBindsTheDriverAndTheCloseReleasesIt) {
  // The option is set first and the session encoding synchronised from it, both before the open,
  // which chooses its transcoders by the session's encoding.
  k.options().set_character("ENCODING", "utf-8");
  kernel::sync_session_encoding(k);
  // Both are taken before the open: the block count is compared after the close, and the mark
  // drops earlier driver records.
  const size_t live = live_blocks();
  const size_t mark = log_mark();
  void* easel = nullptr;
  ASSERT_EQ(yuggpre(&easel, -1, -1, 100, -1, 0, task()), 0);
  ASSERT_NE(easel, nullptr);
  const auto* e = static_cast<const host::Easel*>(easel);
  // Eight bytes are compared: the seven letters and the null that ends the literal.
  EXPECT_EQ(std::memcmp(e->eye_catcher, "YUEASEL", 8), 0);
  EXPECT_EQ(e->handle.easel, e) << "a printer easel is its own handle";
  EXPECT_EQ(e->kind, host::easel_kind::printer);
  // The name field is eight characters padded with blanks, so KELTSTP is followed by one blank;
  // the explicit length keeps the read inside the field.
  EXPECT_EQ(std::string(e->driver_name, 8), "KELTSTP ");
  EXPECT_NE(e->module, nullptr);
  // A UTF-8 session gets the three transcoders, the second left empty.
  EXPECT_NE(e->transcoders[0], nullptr);
  EXPECT_EQ(e->transcoders[1], nullptr);
  EXPECT_NE(e->transcoders[2], nullptr);
  EXPECT_NE(e->transcoders[3], nullptr);
  EXPECT_EQ(k.print_host().live_transcoders(), 3u);
  char latin[8] = {};
  // Goes in as the size of the buffer, 8, and comes back as the bytes written: the two UTF-8 bytes
  // C3 A9 become the single Latin-1 byte E9, so 1.
  int32_t room = sizeof latin;
  ASSERT_EQ(e->transcoders[0]->convert(e->transcoders[0], "\xC3\xA9", 2, latin, &room), 0);
  EXPECT_EQ(room, 1);
  EXPECT_EQ(latin[0], '\xE9');
  // The output fileref of PRINTER SETUP\OUTPUT, its device type translated upper case.
  const kernel::Files::Fileref* ref = k.files().find(std::string(e->options.output_fileref, 8));
  ASSERT_NE(ref, nullptr);
  EXPECT_EQ(ref->device, "DISK");
  EXPECT_EQ(ref->path, "testp.out");
  // Records that this open made the fileref itself, which is what lets the close deassign it.
  EXPECT_EQ(e->fileref_assigned, 1);
  // The device was opened with the address of the handle word and the open's arguments.
  EXPECT_EQ(driver_calls(mark), (std::vector<std::string>{"gpre " + pointer_text(&easel) +
                                                          " -1 -1 100 -1 0 " + pointer_text(task())}));
  // The 100 passed as third number is the requested width, while the -1 passed for the height is
  // replaced by the page height.
  EXPECT_EQ(e->info.requested_width, 100);
  EXPECT_EQ(e->info.requested_height, e->info.page_height);

  // Copied now because e points into the easel, which the close frees; the name is needed
  // afterwards to show that the fileref is gone.
  const std::string fileref(e->options.output_fileref, 8);
  EXPECT_EQ(yugfesl(easel), 0);
  EXPECT_EQ(driver_calls(mark).back(), "fesl " + pointer_text(easel));
  EXPECT_EQ(k.files().find(fileref), nullptr) << "the close deassigns the fileref";
  EXPECT_EQ(k.print_host().live_transcoders(), 0u);
  EXPECT_EQ(live_blocks(), live);
  auto* module = static_cast<kernel::Modules::Module*>(nullptr);
  // This load serves to get at the module's record. The count is expected to be 0 straight after
  // it, so the call itself must not add to loads.
  ASSERT_EQ(k.modules().load("keltstp", &module), 0);
  EXPECT_EQ(module->loads, 0) << "the driver's load is released";
}

// Sets no encoding, so the session keeps the one the kernel starts with, and the loop expects a
// null in each transcoder slot.
TEST_F(Easels, ALatin1SessionHasNoTranscoders) {
  void* easel = nullptr;
  ASSERT_EQ(yuggpre(&easel, -1, -1, -1, -1, 0, task()), 0);
  for (host::Transcoder* t : static_cast<host::Easel*>(easel)->transcoders) EXPECT_EQ(t, nullptr);
  EXPECT_EQ(yugfesl(easel), 0);
}

// The first open takes "Print File" ahead of the printer's own Destination and blanks the value;
// the second finds it blank and falls back to testp.out.
TEST_F(Easels, APrintFileIsUsedOnceThenNeverAgain) {
  set_print_file("once.out");
  void* easel = nullptr;
  ASSERT_EQ(yuggpre(&easel, -1, -1, -1, -1, 0, task()), 0);
  const auto* e = static_cast<const host::Easel*>(easel);
  const kernel::Files::Fileref* ref = k.files().find(std::string(e->options.output_fileref, 8));
  ASSERT_NE(ref, nullptr);
  EXPECT_EQ(ref->path, "once.out");
  EXPECT_EQ(ref->device, "DISK");
  // The value is emptied, not removed: a removed one would read as "<no value>".
  EXPECT_EQ(registry_text("CORE\\PRINTING", "Print File"), "");
  EXPECT_EQ(yugfesl(easel), 0);
  ASSERT_EQ(yuggpre(&easel, -1, -1, -1, -1, 0, task()), 0);
  // Looked up again from the new easel, because the first close deassigned the fileref that ref
  // pointed to.
  ref = k.files().find(std::string(static_cast<host::Easel*>(easel)->options.output_fileref, 8));
  ASSERT_NE(ref, nullptr);
  EXPECT_EQ(ref->path, "testp.out");
  EXPECT_EQ(yugfesl(easel), 0);
}

TEST_F(Easels, APrintFileOutsideTheOutputDirectoryIsRefusedButTheOpenGoesOn) {
  // An absolute path, one that starts by climbing, one that climbs later (a/../../b goes down one
  // level and up two, ending above its start) and one holding a backslash and an n.
  for (const char* path : {"/etc/passwd", "../escape.out", "a/../../b", "forged\\nline.out"}) {
    set_print_file(path);
    void* easel = nullptr;
    // Marked anew for each path, so the one call counted below is this open's gpre and not the
    // fesl of the round before.
    const size_t mark = log_mark();
    ASSERT_EQ(yuggpre(&easel, -1, -1, -1, -1, 0, task()), 0) << path;
    EXPECT_EQ(static_cast<host::Easel*>(easel)->fileref_assigned, 0) << path;
    EXPECT_TRUE(k.log().has_message(990, 18)) << path;
    EXPECT_NE(k.log().all_text().find("is outside the output directory and is refused"),
              std::string::npos)
        << k.log().all_text();
    EXPECT_EQ(driver_calls(mark).size(), 1u) << "the device still opens";
    EXPECT_EQ(yugfesl(easel), 0);
  }
}

TEST_F(Easels, AFilerefOfTheOptionsIsOnlyTestedForExistence) {
  char name[] = "MYOUT";
  host::PrinterOptionItem item{};
  item.code = host::printer_option::output_fileref;
  item.length = 5;
  item.buffer = name;
  ASSERT_EQ(yugspop(task(), &item, 1), 0);
  // Eight characters padded with blanks, plus the null. The item above passes the bare name with
  // length 5, and both forms mean the same fileref.
  char fileref[9] = "MYOUT   ";
  // Assigned by the test before the open, so the open finds it there, leaves fileref_assigned at 0
  // and the close has nothing to undo.
  ASSERT_EQ(k.files().assign(fileref, "DUMMY", ""), 0);
  void* easel = nullptr;
  ASSERT_EQ(yuggpre(&easel, -1, -1, -1, -1, 0, task()), 0);
  EXPECT_EQ(static_cast<host::Easel*>(easel)->fileref_assigned, 0);
  EXPECT_EQ(yugfesl(easel), 0);
  EXPECT_NE(k.files().find("MYOUT"), nullptr) << "the close deassigns nothing it did not assign";
}

TEST_F(Easels, HostOptionsGiveTheFilerefItsEncoding) {
  struct Case {
    const char* options;
    int32_t encoding;  // 0: none
    bool message;
  };
  // The two fields choose among three checks: a non-zero encoding expects the id of utf-8 (the 20
  // itself is not compared), 0 without a message expects some non-zero id, and 0 with a message
  // expects id 0. A refused option still lets the open succeed.
  const Case cases[] = {
      {"ENCODING=utf8", 20, false},
      {"encoding = 'wlatin1'", 0, false},
      {"ENCODING=nosuch", 0, true},
      {"LRECL=80", 0, true},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(k.registry().load_text(std::string("[CORE\\PRINTING\\PRINTERS\\TESTP\\PRINTER SETUP\\OUTPUT]\n"
                                                 "\"Host Options\" = \"") + c.options + "\"\n", "job"), 0);
    // Cleared per case, since a message left by an earlier one would break the cases that expect
    // none.
    k.log().clear();
    void* easel = nullptr;
    ASSERT_EQ(yuggpre(&easel, -1, -1, -1, -1, 0, task()), 0) << c.options;
    const kernel::Files::Fileref* ref =
        k.files().find(std::string(static_cast<host::Easel*>(easel)->options.output_fileref, 8));
    ASSERT_NE(ref, nullptr) << c.options;
    if (c.encoding) {
      EXPECT_EQ(ref->encoding_id, kernel::find_encoding("utf-8")->id) << c.options;
    } else if (!c.message) {
      EXPECT_NE(ref->encoding_id, 0) << c.options;
    } else {
      EXPECT_EQ(ref->encoding_id, 0) << c.options;
    }
    EXPECT_EQ(k.log().has_message(660, 196), c.message) << c.options;
    EXPECT_EQ(yugfesl(easel), 0);
  }
}

TEST_F(Easels, FailingOpensFreeTheEaselAndClearTheHandle) {
  struct Case {
    const char* printer;  // item 16; empty: the registry's default printer
    const char* default_printer;
    bool status_negative;
  };
  // LONGDRIVER's KELTSTPXX has 9 characters where the easel's driver name holds 8. BADOPEN gets
  // furthest: its driver loads, and the device open then answers the negative "Open Status" of the
  // registry.
  const Case cases[] = {
      {"", "NOSUCHPRINTER", true},  // unknown printer
      {"NODRIVER", "", true},       // no DRIVER value
      {"LONGDRIVER", "", true},     // a 9-character DRIVER
      {"NOMODULE", "", true},       // a module that does not load
      {"PATHDRIVER", "", true},     // a name that is no module name
      {"BADOPEN", "", true},        // a negative device open
  };
  // A non-null value to start from, so that the null found after a failing open shows that the
  // open cleared the handle.
  void* sentinel = &sentinel;
  for (const Case& c : cases) {
    // Loaded for the first row alone; that row's empty printer name makes the open turn to the
    // default printer.
    if (*c.default_printer) {
      ASSERT_EQ(k.registry().load_text(std::string("[CORE\\PRINTING]\n\"Default Printer\" = \"") +
                                           c.default_printer + "\"\n", "job"), 0);
    }
    ASSERT_EQ(use_printer(c.printer), 0) << c.printer;
    // Counted after use_printer, so that setting the name cannot disturb the comparison.
    const size_t live = live_blocks();
    const size_t files = k.files().open_files();
    void* easel = sentinel;
    const host::Status s = yuggpre(&easel, -1, -1, -1, -1, 0, task());
    EXPECT_EQ(host::failed(s), c.status_negative) << c.printer;
    EXPECT_EQ(easel, nullptr) << c.printer;
    EXPECT_EQ(live_blocks(), live) << c.printer;
    EXPECT_EQ(k.files().open_files(), files);
  }
  EXPECT_EQ(k.print_host().live_transcoders(), 0u);
}

TEST_F(Easels, PreviewNeedsAViewerOrAPreviewPrinter) {
  testing_support::FakeDisplay screen;  // no host printing: the printer path is set
  // Without a printer path the open would go to the host's printing and not reach the printer's
  // preview settings.
  ASSERT_EQ(xyrcset(4265, "TESTP", 5, 0, nullptr), 0);
  // No "Print Preview" and no "Viewer": message 660/96 and 2059, no handle.
  void* easel = nullptr;
  const size_t live = live_blocks();
  EXPECT_EQ(yuggpre(&easel, -1, -1, -1, -1, host::easel_open::preview, task()),
            host::printing_status::not_supported);
  EXPECT_EQ(easel, nullptr);
  EXPECT_EQ(live_blocks(), live);
  ASSERT_FALSE(k.print_host().shown().empty());
  EXPECT_NE(k.print_host().shown().back().find("TESTP"), std::string::npos);
  // A query-only preview asks without a message.
  const size_t shown = k.print_host().shown().size();
  // The status is the same as before; the unchanged count of shown messages is what tells the
  // query apart.
  EXPECT_EQ(yuggpre(&easel, -1, -1, -1, -1, host::easel_open::preview | host::easel_open::query_only,
                    task()),
            host::printing_status::not_supported);
  EXPECT_EQ(k.print_host().shown().size(), shown);
  // "Print Preview" naming another printer: its driver, its name in the easel's copy.
  ASSERT_EQ(k.registry().load_text("[CORE\\PRINTING\\PRINTERS\\NODRIVER]\n"
                                   "\"Print Preview\" = \"TESTP\"\n", "job"), 0);
  ASSERT_EQ(use_printer("NODRIVER"), 0);
  // NODRIVER has no DRIVER value and fails a plain open, so success here shows that the driver
  // came from TESTP.
  ASSERT_EQ(yuggpre(&easel, -1, -1, -1, -1, host::easel_open::preview, task()), 0);
  const auto* e = static_cast<const host::Easel*>(easel);
  EXPECT_EQ(std::string(e->options.printer_name.text, e->options.printer_name.length), "TESTP");
  EXPECT_EQ(e->preview, 1);
  EXPECT_EQ(yugfesl(easel), 0);
  // A blank "Viewer" is no viewer; a real one is.
  ASSERT_EQ(use_printer("TESTP"), 0);
  // The viewer cases come after those without one, because loaded values stay in the registry for
  // the rest of the test.
  ASSERT_EQ(k.registry().load_text("[CORE\\PRINTING\\PRINTERS\\TESTP\\ADVANCED]\n\"Viewer\" = \"   \"\n", "job"), 0);
  EXPECT_EQ(yuggpre(&easel, -1, -1, -1, -1, host::easel_open::preview, task()),
            host::printing_status::not_supported);
  ASSERT_EQ(k.registry().load_text("[CORE\\PRINTING\\PRINTERS\\TESTP\\ADVANCED]\n\"Viewer\" = \"gv\"\n", "job"), 0);
  ASSERT_EQ(yuggpre(&easel, -1, -1, -1, -1, host::easel_open::preview, task()), 0);
  EXPECT_EQ(yugfesl(easel), 0);
}

}  // namespace
}  // namespace printing_tests
