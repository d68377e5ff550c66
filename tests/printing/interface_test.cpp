// The printing-graphics interface: every slot reaches the easel's entry or the display
// service it names with the caller's arguments, and its result comes back unchanged; the
// exceptions (pixel transfer, font description -1, options, images) and loading the device
// manager on the first call of the vector.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "drivers/common/yugpfont.h"
#include "kernel/core/services.h"
#include "tests/printing/devmgr_fixture.h"
#include "tests/support/fake_display.h"
#include "tests/support/fake_easel.h"

namespace printing_tests {
namespace {

using testing_support::FakeDisplay;
using testing_support::pointer_text;
namespace de = host::device_entry;

// Calls the vector's functions on one printer easel and one display easel, and checks which side
// was reached. Printer calls show up in the recording driver's log and display calls in the fake
// display's list, each as a line with the arguments received. Both sides give back a known answer,
// so a changed result shows as well as a changed argument. Most tests begin with open_both, and
// those that count calls take their mark after it, because the opens are recorded too.
class Interface : public DeviceManager {
 protected:
  // Sets the printer name, which picks the driver, and the printer path, without which yuggpre
  // would turn to the host's printing. A failed ASSERT leaves this helper only, and the calling
  // test goes on.
  void open_both() {
    ASSERT_EQ(use_printer("TESTP"), 0);
    ASSERT_EQ(xyrcset(4265, "TESTP", 5, 0, nullptr), 0);
    ASSERT_EQ(yuggpre(&printer, -1, -1, -1, -1, 0, task()), 0);
    ASSERT_NE(printer, nullptr);
    ASSERT_EQ(yuggose(&display, 1, 2, task()), 0);
    ASSERT_NE(display, nullptr);
  }
  // Gives an empty text when nothing is logged, so a slot that reaches no driver fails the
  // comparison instead of reading the end of an empty vector.
  std::string last_driver_call() {
    auto calls = driver_calls();
    return calls.empty() ? "" : calls.back();
  }
  // The kernel is in the base class, so it is built before this fake and destroyed after it.
  FakeDisplay screen;
  void* printer = nullptr;
  void* display = nullptr;
};

TEST_F(Interface, TheFirstCallOfTheVectorLoadsTheDeviceManager) {
  // Checked before use_printer, whose yugspop is the first call of the vector here and brings the
  // interface in.
  EXPECT_FALSE(k.services().exported(host::printing_vector));
  ASSERT_EQ(use_printer("TESTP"), 0);
  EXPECT_TRUE(k.services().exported(host::printing_vector));
  // A fake easel serves the vector while it lives; then the device manager again.
  {
    // Takes the vector over for the length of this block, so the query below is counted by the
    // fake and does not reach the device manager.
    testing_support::FakeEasel fake;
    host::PrinterOptionItem item{};
    char name[256];
    item.code = host::printer_option::printer_name;
    item.value = 256;
    item.buffer = name;
    EXPECT_EQ(yugqpop(task(), &item, 1), 0);
    EXPECT_EQ(fake.calls_of("yugqpop").size(), 1u);
  }
  host::PrinterOptionItem item{};
  char name[256];
  item.code = host::printer_option::printer_name;
  item.value = 256;
  item.buffer = name;
  EXPECT_EQ(yugqpop(task(), &item, 1), 0);
  // The name was set before the fake took over, so finding it again shows that the device
  // manager's block was kept meanwhile.
  EXPECT_EQ(std::string(name, item.length), "TESTP") << "the device manager's own block";
  // Withdrawn, the interface comes back at the next call.
  EXPECT_EQ(yugdprt(), 0);
  EXPECT_FALSE(k.services().exported(host::printing_vector));
  // Any call of the vector would do to bring the interface back, so the status alone is checked.
  EXPECT_EQ(yugqpop(task(), &item, 1), 0);
  EXPECT_TRUE(k.services().exported(host::printing_vector));
}

TEST_F(Interface, EverySlotReachesItsEntryWithTheCallersArguments) {
  open_both();
  // Taken after open_both, since the handles are null before it. The expected lines hold addresses
  // as text, and so match the caller's pointer itself, not what it points to.
  const std::string p = pointer_text(printer), d = pointer_text(display);
  // These locals are captured by reference in the calls and their addresses are in the expected
  // lines, so they must stay in place until the loop is done.
  char text[] = "abc";
  int32_t rects[8] = {};
  host::FontDescription description{};
  host::TextExtents extents{};
  host::CharacterMetrics metrics{};
  host::FontRequest request{};
  host::DeviceColourRequest colours[2] = {};
  uint16_t components[3] = {};
  host::FontAttributeItem attributes[1] = {};
  int32_t font_id = 0, count = 0;
  void* list = nullptr;
  int table = 0;
  const std::string t = pointer_text(text), r = pointer_text(rects);
  // The recording driver answers 1000 plus the entry's number, so a slot wired to the wrong entry
  // gives a wrong result even when the arguments match.
  auto on = [](int entry) { return 1000 + entry; };
  // Does the same for the display, whose fake has an answer for each slot. The lambda's name does
  // not hide the namespace in host::slot, because a name before :: is not looked up among
  // variables.
  auto host = [](const host::ServiceSlot& s) { return FakeDisplay::answer(s); };
  namespace s = host::slot;
  // The flag names the log to look in, and result is the status the wrapper must hand back
  // unchanged.
  struct Case {
    std::string line;  // what the driver or the display recorded
    bool display;
    std::function<host::Status()> call;
    host::Status result;
  };
  // For the first row, yugorgn(printer, 3, 4) must log "orgn", the handle, 3 and 4, and return
  // 1000 plus de::orgn. Text lengths of -1 and -3 go through as they are, since a negative length
  // is the entry's business. Calls without an easel, such as yugevis, go to the display. yugdfrg
  // on a display easel is the odd one: the service gets the task's context last and no handle.
  const std::vector<Case> cases = {
      {"orgn " + p + " 3 4", false, [&] { return yugorgn(printer, 3, 4); }, on(de::orgn)},
      {"eras " + p + " 5", false, [&] { return yugeras(printer, 5); }, on(de::eras)},
      {"flsh " + p, false, [&] { return yugflsh(printer); }, on(de::flsh)},
      {"geom " + p + " 1 2 3 4", false, [&] { return yuggeom(printer, 1, 2, 3, 4); }, on(de::geom)},
      {"wugevis 7", true, [&] { return yugevis(7); }, host(s::wugevis)},
      {"font " + p + " 9", false, [&] { return yugfont(printer, 9); }, on(de::font)},
      {"back " + p + " 10", false, [&] { return yugback(printer, 10); }, on(de::back)},
      {"sclr " + p + " 11", false, [&] { return yugsclr(printer, 11); }, on(de::sclr)},
      {"styl " + p + " 1 2 3 4", false, [&] { return yugstyl(printer, 1, 2, 3, 4); }, on(de::styl)},
      {"mode " + p + " 3", false, [&] { return yugmode(printer, 3); }, on(de::mode)},
      {"dot " + p + " 1 2", false, [&] { return yugdot(printer, 1, 2); }, on(de::dot)},
      {"move " + p + " -1 2", false, [&] { return yugmove(printer, -1, 2); }, on(de::move)},
      {"draw " + p + " 3 -4", false, [&] { return yugdraw(printer, 3, -4); }, on(de::draw)},
      {"line " + p + " 1 2 3 4", false, [&] { return yugline(printer, 1, 2, 3, 4); }, on(de::line)},
      {"rect " + p + " 1 2 3 4 1", false, [&] { return yugrect(printer, 1, 2, 3, 4, 1); }, on(de::rect)},
      {"arc " + p + " 1 2 3 4 5 6 7", false, [&] { return yugarc(printer, 1, 2, 3, 4, 5, 6, 7); }, on(de::arc)},
      {"pie " + p + " 1 2 3 4 5 6", false, [&] { return yugpie(printer, 1, 2, 3, 4, 5, 6); }, on(de::pie)},
      {"text " + p + " 5 6 " + t + " 3", false, [&] { return yugtext(printer, 5, 6, text, 3); }, on(de::text)},
      {"text " + p + " 5 6 " + t + " -1", false, [&] { return yugtext(printer, 5, 6, text, -1); }, on(de::text)},
      {"text " + p + " 0 0 " + t + " -3", false, [&] { return yugtext(printer, 0, 0, text, -3); }, on(de::text)},
      {"clip " + p + " " + r + " 2", false, [&] { return yugclip(printer, rects, 2); }, on(de::clip)},
      {"wugrbrc 1 2 3 4 5", true, [&] { return yugrbrc(1, 2, 3, 4, 5); }, host(s::wugrbrc)},
      {"wugrbln 1 2 3", true, [&] { return yugrbln(1, 2, 3); }, host(s::wugrbln)},
      {"wugrbel 1 2 3 4", true, [&] { return yugrbel(1, 2, 3, 4); }, host(s::wugrbel)},
      {"wugmvln 1 2 3 4 5", true, [&] { return yugmvln(1, 2, 3, 4, 5); }, host(s::wugmvln)},
      {"wugmvrc 1 2 3 4 5", true, [&] { return yugmvrc(1, 2, 3, 4, 5); }, host(s::wugmvrc)},
      {"wugmvel 1 2 3 4 5 6", true, [&] { return yugmvel(1, 2, 3, 4, 5, 6); }, host(s::wugmvel)},
      {"wuggcps 1 2", true, [&] { return yuggcps(1, 2); }, host(s::wuggcps)},
      {"wugctrk 1 2 3", true, [&] { return yugctrk(1, 2, 3); }, host(s::wugctrk)},
      {"wugecur 1 2", true, [&] { return yugecur(1, 2); }, host(s::wugecur)},
      {"wugdfns 1 2 3 4", true, [&] { return yugdfns(1, 2, 3, 4); }, host(s::wugdfns)},
      {"wugtool 1 2 3 4 5", true, [&] { return yugtool(1, 2, 3, 4, 5); }, host(s::wugtool)},
      {"wugsmsm 1 2 3 4 5 6 7", true, [&] { return yugsmsm(1, 2, 3, 4, 5, 6, 7); }, host(s::wugsmsm)},
      {"wugscto 1 2 3", true, [&] { return yugscto(1, 2, 3); }, host(s::wugscto)},
      {"wugcurs 1 2 3 4 5 6 7", true, [&] { return yugcurs(1, 2, 3, 4, 5, 6, 7); }, host(s::wugcurs)},
      {"wuggbmd 1 2 3 4", true, [&] { return yuggbmd(1, 2, 3, 4); }, host(s::wuggbmd)},
      {"wugsbmd 1 2 3", true, [&] { return yugsbmd(1, 2, 3); }, host(s::wugsbmd)},
      {"wime 1 2 3 " + p + " 4 5 6 7 8", false,
       [&] { return yugwime(1, 2, 3, printer, 4, 5, 6, 7, 8); }, on(de::wime)},
      {"wugscmp 1 2", true, [&] { return yugscmp(1, 2); }, host(s::wugscmp)},
      {"wugrdim " + d + " 1 2 3 4 5 6", true, [&] { return yugrdim(display, 1, 2, 3, 4, 5, 6); }, host(s::wugrdim)},
      {"wugkctx 1", true, [&] { return yugkctx(1); }, host(s::wugkctx)},
      {"wugkbac 1 2", true, [&] { return yugkbac(1, 2); }, host(s::wugkbac)},
      {"dqft " + p + " 3 " + pointer_text(&description), false,
       [&] { return yugdqft(printer, 3, &description); }, on(de::dqft)},
      {"dtxs " + p + " 3 " + t + " -2 " + pointer_text(&extents), false,
       [&] { return yugdtxs(printer, 3, text, -2, &extents); }, on(de::dtxs)},
      {"dqch " + p + " 3 " + t + " " + pointer_text(&metrics), false,
       [&] { return yugdqch(printer, 3, text, &metrics); }, on(de::dqch)},
      {"dfrf " + p + " 3", false, [&] { return yugdfrf(printer, 3); }, on(de::dfrf)},
      {"dgtf " + p + " " + pointer_text(&font_id) + " " + pointer_text(&request), false,
       [&] { return yugdgtf(printer, &font_id, &request); }, on(de::dgtf)},
      {"dlcl " + p + " " + pointer_text(colours) + " 2", false, [&] { return yugdlcl(printer, colours, 2); }, on(de::dlcl)},
      {"dmcl " + p + " " + pointer_text(colours) + " 2", false, [&] { return yugdmcl(printer, colours, 2); }, on(de::dmcl)},
      {"dqcl " + p + " 5 " + pointer_text(components), false, [&] { return yugdqcl(printer, 5, components); }, on(de::dqcl)},
      {"drcl " + p + " " + pointer_text(colours) + " 1", false, [&] { return yugdrcl(printer, colours, 1); }, on(de::drcl)},
      {"dlrg " + p + " " + pointer_text(&list) + " " + pointer_text(&count), false,
       [&] { return yugdlrg(printer, &list, &count); }, on(de::dlrg)},
      {"qfat " + p + " 3 " + pointer_text(attributes) + " 1", false,
       [&] { return yugqfat(printer, 3, attributes, 1); }, on(de::qfat)},
      {"qtbp " + p + " 1 2 3 4", false, [&] { return yugqtbp(printer, 1, 2, 3, 4); }, on(de::qtbp)},
      {"dfrg " + p + " " + pointer_text(&table) + " 7", false, [&] { return yugdfrg(printer, &table, 7); }, on(de::dfrg)},
      // A display easel's entries are the display's services.
      {"wugorgn " + d + " 3 4", true, [&] { return yugorgn(display, 3, 4); }, host(s::wugorgn)},
      {"wugtext " + d + " 1 2 " + t + " -5", true, [&] { return yugtext(display, 1, 2, text, -5); }, host(s::wugtext)},
      {"wugdqft " + d + " -1 " + pointer_text(&description), true,
       [&] { return yugdqft(display, -1, &description); }, host(s::wugdqft)},
      {"wugfrgb " + pointer_text(&table) + " 7 " + pointer_text(task()), true,
       [&] { return yugdfrg(display, &table, 7); }, host(s::wugfrgb)},
      {"wugpblt " + d + " 1 2 " + d + " 3 4 5 6", true,
       [&] { return yugpblt(display, 1, 2, display, 3, 4, 5, 6); }, host(s::wugpblt)},
      {"wugdqpo " + d + " 0x0 0", true, [&] { return yugdqpo(display, nullptr, 0); }, host(s::wugdqpo)},
  };
  for (const Case& c : cases) {
    // The call has to come first, as the lookup below reads the newest line of the chosen log.
    EXPECT_EQ(c.call(), c.result) << c.line;
    const std::string got = c.display ? (screen.calls.empty() ? "" : screen.calls.back())
                                      : last_driver_call();
    EXPECT_EQ(got, c.line);
  }
  // The records answer by address.
  EXPECT_EQ(yuginfo(printer), &static_cast<host::Easel*>(printer)->info);
  // The address returned lies inside the easel, yet the driver's entry is called first, which
  // gives it the chance to bring the record up to date.
  EXPECT_EQ(last_driver_call(), "info " + p);
  EXPECT_EQ(yugstat(printer), &static_cast<host::Easel*>(printer)->status);
  EXPECT_EQ(last_driver_call(), "stat " + p);
}

TEST_F(Interface, ThePrinterEaselsExceptionsCallNoEntry) {
  open_both();
  host::FontDescription description{};
  // Both logs are counted after the opens, so that equal counts further down mean that none of
  // these calls went through to either side.
  const size_t driver_before = driver_calls().size(), display_before = screen.calls.size();
  // A transfer is refused whichever end the printer easel is on, so both orders are tried.
  EXPECT_EQ(yugpblt(display, 0, 0, printer, 0, 0, 0, 0), host::printing_status::printer_easel_transfer);
  EXPECT_EQ(yugpblt(printer, 0, 0, display, 0, 0, 0, 0), host::printing_status::printer_easel_transfer);
  // The same font number -1 passes through on a display easel; on a printer easel it is answered
  // here without asking the driver.
  EXPECT_EQ(yugdqft(printer, -1, &description), host::printer_option::value_too_long);
  EXPECT_TRUE(host::is_not_supported(yugrdim(printer, 1, 2, 3, 4, 5, 6)));
  host::ImageRecord image{};
  EXPECT_TRUE(host::is_not_supported(yugdsim(printer, &image, 1, 2, 3, 4)));
  // Compared before the two closes, which are recorded themselves.
  EXPECT_EQ(driver_calls().size(), driver_before);
  EXPECT_EQ(screen.calls.size(), display_before);
  EXPECT_EQ(yugfesl(printer), 0);
  EXPECT_EQ(yugfesl(display), 0);
  EXPECT_EQ(screen.calls.back(), "wugfesl " + pointer_text(display));
}

// The font table entries are the framework's in every driver: a printer's typefaces come
// back through the vector as a table that the dfft entry frees.
TEST_F(Interface, FontTablesComeFromThePrintersRegistry) {
  open_both();
  host::FontRequest any{};
  // A non-null start value, so that the null after the failing call shows that the table pointer
  // was cleared.
  void* table = reinterpret_cast<void*>(1);
  // Counted with the easel open, so the difference at the end is the table's own memory.
  const size_t live = live_blocks();
  // The slot takes its pointers as integers, hence the casts. TESTP has no FONTS key among the
  // test printers, which gives the missing key status.
  EXPECT_EQ(yugdgft(printer, reinterpret_cast<intptr_t>(&table), reinterpret_cast<intptr_t>(&any)),
            host::status::registry_no_key);
  EXPECT_EQ(table, nullptr);
  // Loaded with the easel already open: the next call finds the new key, so the typefaces are
  // looked up at the call and not at the open.
  ASSERT_EQ(k.registry().load_text("[CORE\\PRINTING\\PRINTERS\\TESTP\\PRINTER SETUP\\FONTS\\Plain]\n"
                                   "\"Family\" = 3\n\"Width\" = 2\n", "fonts"), 0);
  ASSERT_EQ(yugdgft(printer, reinterpret_cast<intptr_t>(&table), reinterpret_cast<intptr_t>(&any)), 0);
  ASSERT_NE(table, nullptr);
  // The zeroed request filters nothing out, and the one typeface loaded comes back under the name
  // of its registry key.
  EXPECT_EQ(static_cast<FontTable*>(table)->typeface_count, 1);
  EXPECT_STREQ(static_cast<FontTable*>(table)->names, "Plain");
  // One dfft call must free the whole table, as the block count after it shows.
  EXPECT_EQ(yugdfft(printer, table), 0);
  EXPECT_EQ(live_blocks(), live);
  EXPECT_EQ(yugfesl(printer), 0);
}

TEST_F(Interface, ImagesOfAPrinterEaselAreListedUntilTheyEnd) {
  open_both();
  // The records belong to the caller, while the easel lists them by address, so they must outlive
  // the easel's close.
  host::ImageRecord first{}, second{}, third{};
  ASSERT_EQ(yugbime(printer, &first), 0);
  // yuguime is given the record alone, so the handle and kind that the begin writes here are what
  // lead it to the right easel.
  EXPECT_EQ(first.easel_handle, printer);
  EXPECT_EQ(first.easel_kind, host::easel_kind::printer);
  ASSERT_EQ(yugbime(printer, &second), 0);
  ASSERT_EQ(yugbime(printer, &third), 0);
  // Ending the one in the middle leaves the others listed.
  EXPECT_EQ(yuguime(&second), 1000 + de::uime);
  // An ended image has its handle cleared, which marks it as no longer belonging to an easel.
  EXPECT_EQ(second.easel_handle, nullptr);
  // An image the driver has let go of ends as nothing and stays listed.
  third.driver_link = nullptr;
  // The answer is 0 and not 1000 plus the entry's number, which shows that the driver was not
  // called.
  EXPECT_EQ(yuguime(&third), 0);
  EXPECT_EQ(third.easel_handle, printer);
  // yugsime sets the size words only when the entry answers exactly 0.
  EXPECT_EQ(yugsime(&first, 11, 12, 13, 14), 0);
  EXPECT_EQ(first.destination_width, 11);
  EXPECT_EQ(first.destination_height, 12);
  EXPECT_EQ(first.size_word_3, 13);
  // Marked after the earlier uime of the second image, so that the list holds the close's own
  // calls. The third image is missing from it, because its driver_link is null.
  const size_t mark = log_mark();
  EXPECT_EQ(yugfesl(printer), 0);
  // The close ends what the driver holds (the first image) and then closes the device.
  EXPECT_EQ(driver_calls(mark),
            (std::vector<std::string>{"uime " + pointer_text(&first), "fesl " + pointer_text(printer)}));
  // Display images go to the display.
  host::ImageRecord shown{};
  // The same call as for the printer, steered to the host by the kind of easel behind the handle.
  EXPECT_EQ(yugbime(display, &shown), FakeDisplay::answer(host::slot::wugbime));
  EXPECT_EQ(shown.easel_kind, host::easel_kind::display);
  // On a display easel yugdsim reaches the host's wugsime, whereas on a printer easel it is not
  // supported.
  EXPECT_EQ(yugdsim(display, &shown, 5, 6, 7, 8), FakeDisplay::answer(host::slot::wugsime));
  EXPECT_EQ(shown.destination_height, 0) << "a positive answer leaves the record alone";
  // Needs no handle: the record filled by yugbime says that the image is the display's.
  EXPECT_EQ(yuguime(&shown), FakeDisplay::answer(host::slot::wuguime));
  EXPECT_EQ(yugrebi(&shown, 1, 2, 3, 4, 5), FakeDisplay::answer(host::slot::wugrebi));
  EXPECT_EQ(yugfesl(display), 0);
}

TEST_F(Interface, ImagesStillBegunAreEndedNewestFirstAtTheClose) {
  open_both();
  host::ImageRecord first{}, second{};
  ASSERT_EQ(yugbime(printer, &first), 0);
  ASSERT_EQ(yugbime(printer, &second), 0);
  // Both begins lie before the mark, so the three lines expected are the work of the close.
  const size_t mark = log_mark();
  EXPECT_EQ(yugfesl(printer), 0);
  // The second image ends before the first, the reverse of their begins, and fesl comes last
  // because the driver needs its device until the images are ended.
  EXPECT_EQ(driver_calls(mark),
            (std::vector<std::string>{"uime " + pointer_text(&second), "uime " + pointer_text(&first),
                                      "fesl " + pointer_text(printer)}));
  EXPECT_EQ(yugfesl(display), 0);
}

TEST_F(Interface, DisplayOpensWriteTheEaselIntoTheHostsHandle) {
  void* easels[3] = {};
  // yuggesl's task context: the owner's word 17 names a record whose word 95 holds it.
  void* record[96] = {};
  // Word 95 is the last of the 96, and word 17 the last of the owner's 18, so both arrays are just
  // long enough for the chain to be followed.
  record[95] = task();
  void* owner[18] = {};
  owner[17] = record;
  ASSERT_EQ(yuggesl(owner, &easels[0], 1, 2, 3, 4, 5, 6, 7), 0);
  // These two opens are given the context as an argument, where yuggesl has to find it through the
  // owner; the loop expects the same context from all three.
  ASSERT_EQ(yuggose(&easels[1], 1, 2, task()), 0);
  ASSERT_EQ(yuggcle(&easels[2], 1, 2, 3, 4, 5, 6, task()), 0);
  for (void* e : easels) {
    ASSERT_NE(e, nullptr);
    // A display's handle is the host's own object with the easel in a field of it, unlike a
    // printer easel, which is its own handle.
    const host::Easel* easel = static_cast<FakeDisplay::HostEasel*>(e)->easel;
    ASSERT_NE(easel, nullptr);
    EXPECT_EQ(easel->kind, host::easel_kind::display);
    EXPECT_EQ(easel->context, task());
  }
  EXPECT_EQ(screen.calls[0], "wuggesl " + pointer_text(owner) + " 1 2 3 4 5 6 7");
  // An arbitrary status, to show that yugfesl hands back the host's answer to the close.
  screen.close_status = 17;
  for (void* e : easels) EXPECT_EQ(yugfesl(e), 17);
  // A failing host open leaves no handle and no easel.
  const size_t live = live_blocks();
  screen.open_status = host::status::no_memory;
  void* failed = nullptr;
  EXPECT_EQ(yuggose(&failed, 1, 2, task()), host::status::no_memory);
  EXPECT_EQ(failed, nullptr);
  EXPECT_EQ(live_blocks(), live);
  // Closing a null handle is answered with 0, so a caller may close after a failed open that left
  // none.
  EXPECT_EQ(yugfesl(nullptr), 0);
}

TEST_F(Interface, WithoutAPrinterPathTheHostsPrintingServes) {
  const size_t mark = log_mark();
  void* easel = nullptr;
  // No printer path is set in this test, so yuggpre goes to the host although it is the call that
  // opens printer easels.
  ASSERT_EQ(yuggpre(&easel, 1, 2, 3, 4, 0, task()), 0);
  ASSERT_NE(easel, nullptr);
  // The handle is the host's object, as for a display easel, so the easel is reached through its
  // field and not by casting the handle.
  const host::Easel* e = static_cast<FakeDisplay::HostEasel*>(easel)->easel;
  EXPECT_EQ(e->kind, host::easel_kind::display_printing);
  EXPECT_EQ(e->info.device_class, host::device_class::display_printing);
  // With no module bound there is no driver to release, and the close goes through without one.
  EXPECT_EQ(e->module, nullptr);
  EXPECT_TRUE(driver_calls(mark).empty()) << "no driver is loaded";
  EXPECT_EQ(yugfesl(easel), 0);
}

}  // namespace
}  // namespace printing_tests
