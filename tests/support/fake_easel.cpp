// The recording fake of the printing-graphics services.
#include "tests/support/fake_easel.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "kernel/core/kernel.h"
#include "kernel/objects/modules.h"
#include "kernel/core/options.h"

namespace testing_support {

namespace po = host::printer_option;

// A handle given to the caller is the address of one of these. It stays in easels_ after yugfesl,
// until the fake itself goes, so the info and status pointers handed out remain valid after a
// close.
struct FakeEasel::Easel {
  void* word_0 = nullptr;
  void* word_1 = nullptr;
  // Right only while the easel stays at the address it was built at: it is made on the heap, and
  // its owner vector moves just the pointers when it grows.
  Easel* self = this;  // the third word of a handle leads to its easel
  int32_t number = 0;  // 1 for the first easel opened
  bool open = true;
  host::DeviceInfo info{};
  host::DeviceStatus status{};
};

namespace {
// The entries are plain functions that get no pointer to the fake, so they find it here. The fake
// built last takes the calls.
FakeEasel* active = nullptr;

// Takes the length from the caller rather than looking for a terminator; null, zero and negative
// lengths give an empty text.
std::string text_of(const char* text, int32_t length) {
  if (!text || length <= 0) return {};
  return std::string(text, static_cast<size_t>(length));
}

// Puts one blank between parts. An empty part after the first still adds its blank, so a line with
// an empty last argument ends in a blank.
std::string join(std::initializer_list<std::string> parts) {
  std::string line;
  for (const auto& p : parts) line += (line.empty() ? "" : " ") + p;
  return line;
}

std::string n(int64_t value) { return std::to_string(value); }
}  // namespace

// Kept outside the unnamed namespace because the friend declaration in FakeEasel names this type;
// through it the entries reach easels_, fonts_ and device_block_.
struct Entries {
  // Needs a living fake: active is dereferenced unchecked.
  static FakeEasel& fake() { return *active; }
  static FakeEasel::Easel* easel(void* handle) {
    return static_cast<FakeEasel::Easel*>(handle)->self;
  }
  static std::string name(void* handle) { return "#" + n(easel(handle)->number); }
  static void record(std::string line) { fake().calls.push_back(std::move(line)); }

  static host::Status yugpini(host::TaskContext*, int32_t, int32_t) {
    record("yugpini");
    return fake().settings.pini_status;
  }

  static host::Status yuggpre(void** handle, int32_t, int32_t, int32_t, int32_t, int32_t flags,
                              host::TaskContext*) {
    FakeEasel& f = fake();
    // The path as it stands at the moment of the open; a kernel without the option leaves
    // printer_path empty.
    const kernel::Options::Option* path = kernel::current().options().find(4265);
    // Noted before the outcome is decided, so a refused open shows up in opens and calls too.
    f.opens.push_back({flags, path ? path->text : "", f.printer_name, f.fileref});
    record(join({"yuggpre", n(flags)}));
    *handle = nullptr;
    // Two ways to get no easel: a failing status, or open_gives_handle turned off, which with
    // status 0 reports success and still leaves the handle null.
    if (!f.settings.open_gives_handle || host::failed(f.settings.open_status))
      return f.settings.open_status;
    auto e = std::make_unique<FakeEasel::Easel>();
    // Easels are not removed on close, so a number is not used again: after opening and closing
    // #1, the next is #2.
    e->number = static_cast<int32_t>(f.easels_.size()) + 1;
    host::DeviceInfo& i = e->info;
    i.x_dots_per_mm = i.x_dots_per_mm_copy = f.settings.x_dots_per_mm;
    i.y_dots_per_mm = i.y_dots_per_mm_copy = f.settings.y_dots_per_mm;
    i.open_flags = flags | 2;
    i.page_width = i.requested_width = f.settings.page_width;
    i.page_height = i.requested_height = f.settings.page_height;
    // Whole cells that fit, at least 1. By default 2550 / 27 gives 94 columns and 3300 / (30 + 10)
    // gives 82 rows, so cell_width and ascent + descent must not be 0.
    i.text_columns = std::max(1, f.settings.page_width / f.settings.cell_width);
    i.text_rows = std::max(1, f.settings.page_height / (f.settings.ascent + f.settings.descent));
    i.colour_depth = f.settings.colour_depth;
    i.colour_count = f.settings.colour_count;
    i.device_class = f.settings.device_class;
    e->status = {1, 1, 0};
    *handle = e.get();
    // The easel changes owner but not address, so the handle stored just before stays good.
    f.easels_.push_back(std::move(e));
    // A nonzero status that does not count as failed reaches the caller along with a usable
    // handle.
    return f.settings.open_status;
  }

  static host::Status yuggpdb(host::PrinterDeviceBlock** block) {
    FakeEasel& f = fake();
    record("yuggpdb");
    // One block owned by the fake and refilled on each call: a changed setting shows at the next
    // call, also through a pointer obtained earlier.
    host::PrinterDeviceBlock& b = f.device_block_;
    // Exactly the eight letters, with no terminating null.
    std::memcpy(b.eye_catcher, "KELPRINT", 8);
    b.filled = 1;
    b.x_dots_per_mm = f.settings.x_dots_per_mm;
    b.y_dots_per_mm = f.settings.y_dots_per_mm;
    // Derived from the depth, not from settings.colour_count: depth 1 gives 2, depth 8 gives 256.
    // A test that changes one should mind the other.
    b.colour_count = 1 << f.settings.colour_depth;
    b.flags = f.settings.device_flags;
    *block = &b;
    // The block is handed out even when this status is a failure.
    return f.settings.device_block_status;
  }

  static host::Status yugfesl(void* handle) {
    // Closing a null handle succeeds and leaves no line in calls.
    if (!handle) return 0;
    record(join({"yugfesl", name(handle)}));
    // Marked before close_status is returned, so a close told to fail still lowers open_easels().
    easel(handle)->open = false;
    return fake().settings.close_status;
  }

  static host::DeviceInfo* yuginfo(void* handle) {
    record(join({"yuginfo", name(handle)}));
    // Points at the easel's own record, so what the caller writes there is seen by the next
    // yuginfo.
    return &easel(handle)->info;
  }

  static host::DeviceStatus* yugstat(void* handle) {
    record(join({"yugstat", name(handle)}));
    return &easel(handle)->status;
  }

  static host::Status yugdqpo(void* handle, host::PrinterOptionItem* items, int32_t count) {
    std::string line = join({"yugdqpo", name(handle)});
    for (int32_t i = 0; i < count; ++i) {
      line += " " + n(items[i].code);
      auto it = fake().settings.margins.find(items[i].code);
      // An unknown code is reported in its item alone, with real left as it was; the call still
      // returns 0, unlike yugqpop and yugspop.
      items[i].status = it == fake().settings.margins.end() ? po::unknown_item : 0;
      if (it != fake().settings.margins.end()) items[i].real = it->second;
    }
    record(line);
    return 0;
  }

  static host::Status yugqpop(host::TaskContext*, host::PrinterOptionItem* items, int32_t count) {
    FakeEasel& f = fake();
    std::string line = "yugqpop";
    host::Status result = 0;
    for (int32_t i = 0; i < count; ++i) {
      host::PrinterOptionItem& item = items[i];
      line += " " + n(item.code);
      item.status = 0;
      const std::string* stored = item.code == po::printer_name     ? &f.printer_name
                                  : item.code == po::output_fileref ? &f.fileref
                                                                    : nullptr;
      if (!stored) {
        item.status = po::unknown_item;
        result = po::some_item_failed;
        continue;
      }
      // On entry value holds the size of the caller's buffer.
      const int32_t room = item.value;
      // Set before the size check, so a caller whose buffer is too small learns what it needs: the
      // 8-character fileref asked for with room 4 gives length 8, buffer_too_small and an
      // untouched buffer.
      item.length = static_cast<int32_t>(stored->size());
      if (room < item.length) {
        item.status = po::buffer_too_small;
        result = po::some_item_failed;
        continue;
      }
      // No terminator is added; the caller must go by length.
      std::memcpy(item.buffer, stored->data(), stored->size());
    }
    record(line);
    return result;
  }

  static host::Status yugspop(host::TaskContext*, host::PrinterOptionItem* items, int32_t count) {
    FakeEasel& f = fake();
    std::string line = "yugspop";
    // One bad item makes the whole call report some_item_failed, but the loop goes on and the good
    // items are still stored.
    host::Status result = 0;
    for (int32_t i = 0; i < count; ++i) {
      host::PrinterOptionItem& item = items[i];
      // Recorded below whether or not the item is accepted, so a refused value can be seen in
      // calls.
      const std::string text = text_of(static_cast<const char*>(item.buffer), item.length);
      line += " " + n(item.code) + "=" + text;
      item.status = 0;
      if (item.code == po::printer_name && item.length <= po::name_room) {
        f.printer_name = text;
      } else if (item.code == po::output_fileref && item.length <= po::fileref_room) {
        // Pads to the fixed 8 characters: "abc" is kept with five blanks after it. The subtraction
        // relies on fileref_room being no more than 8, as a longer text would wrap the count.
        f.fileref = text + std::string(8 - text.size(), ' ');
      } else {
        // A known code gets here only by being too long; the value stored before is kept.
        item.status = item.code == po::printer_name || item.code == po::output_fileref
                          ? po::value_too_long
                          : po::unknown_item;
        result = po::some_item_failed;
      }
    }
    record(line);
    return result;
  }

  static host::Status yugsclr(void* handle, int32_t colour) {
    record(join({"yugsclr", name(handle), n(colour)}));
    return 0;
  }

  static host::Status yugrect(void* handle, int32_t x, int32_t y, int32_t width, int32_t height,
                              int32_t style) {
    record(join({"yugrect", name(handle), n(x), n(y), n(width), n(height), n(style)}));
    return 0;
  }

  static host::Status yugmove(void* handle, int32_t x, int32_t y) {
    record(join({"yugmove", name(handle), n(x), n(y)}));
    return 0;
  }

  static host::Status yugdraw(void* handle, int32_t x, int32_t y) {
    record(join({"yugdraw", name(handle), n(x), n(y)}));
    return 0;
  }

  static host::Status yugline(void* handle, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    record(join({"yugline", name(handle), n(x1), n(y1), n(x2), n(y2)}));
    return 0;
  }

  // Device colours are numbered from 100 in the order they are defined.
  static host::Status yugdlcl(void* handle, host::DeviceColourRequest* requests, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
      // The counter belongs to the fake, not to an easel, so handles run on across easels: 100,
      // 101, 102.
      requests[i].handle = 100 + fake().colours_defined++;
      // One line per colour rather than per call, with components cut to their high byte: 0xFFFF
      // is recorded as 255. A count of 0 records nothing.
      record(join({"yugdlcl", name(handle), n(requests[i].red >> 8), n(requests[i].green >> 8),
                   n(requests[i].blue >> 8), n(requests[i].handle)}));
    }
    return 0;
  }

  static host::Status yugflsh(void* handle) {
    record(join({"yugflsh", name(handle)}));
    return fake().settings.flush_status;
  }

  static host::Status yugback(void* handle, int32_t colour) {
    record(join({"yugback", name(handle), n(colour)}));
    return 0;
  }

  static host::Status yugeras(void* handle, int32_t mode) {
    record(join({"yugeras", name(handle), n(mode)}));
    return 0;
  }

  static host::Status yugorgn(void* handle, int32_t x, int32_t y) {
    record(join({"yugorgn", name(handle), n(x), n(y)}));
    return 0;
  }

  // Only the number of clip entries is recorded; their contents are not looked at.
  static host::Status yugclip(void* handle, const void*, int32_t count) {
    record(join({"yugclip", name(handle), n(count)}));
    return 0;
  }

  static host::Status yugdrcl(void* handle, host::DeviceColourRequest* requests, int32_t count) {
    for (int32_t i = 0; i < count; ++i) record(join({"yugdrcl", name(handle), n(requests[i].handle)}));
    return 0;
  }

  static host::Status yugbime(void* handle, host::ImageRecord*) {
    record(join({"yugbime", name(handle)}));
    return 0;
  }

  static host::Status yugsime(host::ImageRecord* image, int32_t w, int32_t h, int32_t, int32_t) {
    // No handle is passed to this service, so the line carries no easel number.
    record(join({"yugsime", n(w), n(h)}));
    // Kept in the caller's image record, where yugwime later reads the size back into its own
    // line.
    image->destination_width = w;
    image->destination_height = h;
    return 0;
  }

  static host::Status yugwime(intptr_t image, intptr_t sx, intptr_t sy, void* handle, intptr_t x,
                              intptr_t y, intptr_t w, intptr_t h, intptr_t) {
    // The image arrives as an integer holding the address of its record, which must still be alive
    // here.
    const auto* i = reinterpret_cast<const host::ImageRecord*>(image);
    // The arguments are cut to 32 bits so that a negative coordinate reads the same whether or not
    // the caller extended its sign: 0xFFFFFFFF is recorded as -1. The last two numbers are the
    // size set by yugsime.
    record(join({"yugwime", name(handle), n(static_cast<int32_t>(sx)), n(static_cast<int32_t>(sy)),
                 n(static_cast<int32_t>(x)), n(static_cast<int32_t>(y)), n(static_cast<int32_t>(w)),
                 n(static_cast<int32_t>(h)), n(i->destination_width), n(i->destination_height)}));
    return fake().settings.image_status;
  }

  static host::Status yuguime(host::ImageRecord*) {
    record("yuguime");
    return 0;
  }

  static host::Status yugdsim(void* handle, host::ImageRecord*, int32_t x, int32_t y, int32_t w,
                              int32_t h) {
    record(join({"yugdsim", name(handle), n(x), n(y), n(w), n(h)}));
    return 0;
  }

  static host::Status yugfont(void* handle, int32_t font_id) {
    record(join({"yugfont", name(handle), n(font_id)}));
    // Makes the chosen font visible to a later yugstat on the same easel.
    easel(handle)->status.font_id = font_id;
    return 0;
  }

  static host::Status yugtext(void* handle, int32_t x, int32_t y, const char* text,
                              int32_t length) {
    // The sign of the length selects the form: -1 is recorded as a pdfmark without its text, -5 as
    // "<raw>" and five characters, 5 as the five characters alone. The test for -1 must come
    // first, or it would be taken for raw text of one character.
    const std::string shown = length == -1 ? "<pdfmark>"
                              : length < 0 ? "<raw>" + text_of(text, -length)
                                           : text_of(text, length);
    record(join({"yugtext", name(handle), n(x), n(y), shown}));
    return fake().settings.text_status;
  }

  static host::Status yugdtxs(void* handle, int32_t font_id, const char* text, int32_t length,
                              host::TextExtents* extents) {
    const FakeEasel::Settings& s = fake().settings;
    record(join({"yugdtxs", name(handle), n(font_id), text_of(text, length)}));
    *extents = {s.ascent, s.descent, s.advance * std::max(length, 0)};
    // The extents are already filled in at this point, also for a text that is to fail. The third
    // extent is advance times length: 4 characters give 25 * 4 = 100.
    return text_of(text, length).find(s.measure_failing) == std::string::npos ? 0
                                                                              : s.measure_status;
  }

  static host::Status yugdgtf(void* handle, int32_t* font_id, host::FontRequest* request) {
    FakeEasel& f = fake();
    const std::string face = request->typeface ? request->typeface : "";
    record(join({"yugdgtf", name(handle), "family=" + n(request->font.family),
                 "size=" + n(request->font.size)}) +
           (face.empty() ? "" : " name=" + face));
    const std::vector<std::string>& known = f.settings.known_faces;
    const bool known_face = std::find(known.begin(), known.end(), face) != known.end();
    // Refuses only a named face missing from a list that is not empty. A refused request is
    // recorded in calls but not kept, so it uses up no font id.
    if (!face.empty() && !known.empty() && !known_face) return po::unknown_item;
    // Added before the size is taken as the id, so the first font is 1. Equal requests get
    // separate ids. The typeface pointer is copied, not its text, so the caller's string must
    // outlive any reading of it through fonts().
    f.fonts_.push_back(*request);
    *font_id = static_cast<int32_t>(f.fonts_.size());
    return 0;
  }

  static host::Status yugdqft(void* handle, int32_t font_id, host::FontDescription* description) {
    FakeEasel& f = fake();
    record(join({"yugdqft", name(handle), n(font_id)}));
    // Id -1 is the one id refused; the description is left untouched.
    if (font_id == -1) return po::value_too_long;
    *description = {};
    // These defaults stand for an id that yugdgtf never gave out, such as 0.
    description->font.family = 3;  // a monospaced device family
    description->font.size = 100;
    // Ids count from 1 and the vector from 0: font 2 is fonts_[1].
    if (font_id >= 1 && font_id <= static_cast<int32_t>(f.fonts_.size())) {
      const host::FontAttributes& asked = f.fonts_[font_id - 1].font;
      // A negative family in the request falls back to 3; others come back as asked.
      description->font.family = asked.family < 0 ? 3 : asked.family;
      description->font.size = asked.size;
    }
    return 0;
  }

  static host::Status yugdqch(void* handle, int32_t font_id, const char* character,
                              host::CharacterMetrics* metrics) {
    // Only the first character is read, and the metrics below do not depend on it.
    record(join({"yugdqch", name(handle), n(font_id), std::string(1, character[0])}));
    *metrics = {};
    metrics->cell_width = fake().settings.cell_width;
    metrics->advance_width = fake().settings.advance;
    return 0;
  }

  static host::Status yugqfat(void* handle, int32_t font_id, host::FontAttributeItem* items,
                              int32_t count) {
    std::string line = join({"yugqfat", name(handle), n(font_id)});
    for (int32_t i = 0; i < count; ++i) {
      line += " " + n(items[i].code);
      // With answers_line_metric off, this code is treated like an unknown one: the item's status
      // says so, value stays as it was and the call still returns 0.
      if (items[i].code == host::font_attribute::line_metric &&
          fake().settings.answers_line_metric) {
        items[i].status = 0;
        items[i].value = fake().settings.line_metric;
      } else {
        items[i].status = po::unknown_item;
      }
    }
    record(line);
    return 0;
  }

  static host::Status yugdfrf(void* handle, int32_t font_id) {
    record(join({"yugdfrf", name(handle), n(font_id)}));
    return 0;
  }

  // Colour 0 is white and 1 black; any other colour cannot be given.
  static host::Status yugdqcl(void* handle, int32_t colour, uint16_t* components) {
    record(join({"yugdqcl", name(handle), n(colour)}));
    // The components are not written in this case, so the caller must check the status before
    // using them.
    if (colour != 0 && colour != 1) return po::unknown_item;
    const uint16_t level = colour == 0 ? 0xFFFF : 0;
    components[0] = components[1] = components[2] = level;
    return 0;
  }
};

namespace {
template <typename Fn>
void put(std::array<host::ServiceEntry, 97>& table, const host::ServiceSlot& slot, Fn entry) {
  // Slots are counted after the table's header words. The cast drops the signature, so a caller
  // must turn the entry back into its host::fn type before calling it.
  table[host::export_table_header_words + slot.slot] = reinterpret_cast<host::ServiceEntry>(entry);
}
}  // namespace

// The static_cast lets the compiler reject an entry whose signature differs from the host's; put
// alone would accept it, since its reinterpret_cast takes any function.
#define FAKE_ENTRY(NAME) put(table_, host::slot::NAME, static_cast<host::fn::NAME>(&Entries::NAME))

// Needs a current kernel to export to. Slots not filled here keep the empty entry table_ starts
// with, so a new service needs both an entry above and a line here.
FakeEasel::FakeEasel() {
  active = this;
  FAKE_ENTRY(yugpini);
  FAKE_ENTRY(yuggpre);
  FAKE_ENTRY(yuggpdb);
  FAKE_ENTRY(yugfesl);
  FAKE_ENTRY(yuginfo);
  FAKE_ENTRY(yugstat);
  FAKE_ENTRY(yugdqpo);
  FAKE_ENTRY(yugqpop);
  FAKE_ENTRY(yugspop);
  FAKE_ENTRY(yugsclr);
  FAKE_ENTRY(yugrect);
  FAKE_ENTRY(yugmove);
  FAKE_ENTRY(yugdraw);
  FAKE_ENTRY(yugline);
  FAKE_ENTRY(yugdlcl);
  FAKE_ENTRY(yugfont);
  FAKE_ENTRY(yugflsh);
  FAKE_ENTRY(yugback);
  FAKE_ENTRY(yugeras);
  FAKE_ENTRY(yugorgn);
  FAKE_ENTRY(yugclip);
  FAKE_ENTRY(yugdrcl);
  FAKE_ENTRY(yugbime);
  FAKE_ENTRY(yugdsim);
  FAKE_ENTRY(yugsime);
  FAKE_ENTRY(yugwime);
  FAKE_ENTRY(yuguime);
  FAKE_ENTRY(yugtext);
  FAKE_ENTRY(yugdtxs);
  FAKE_ENTRY(yugdgtf);
  FAKE_ENTRY(yugdqft);
  FAKE_ENTRY(yugdqch);
  FAKE_ENTRY(yugqfat);
  FAKE_ENTRY(yugdfrf);
  FAKE_ENTRY(yugdqcl);
  // Comes after the table is filled. The table is a member of the fake, so its address holds for
  // as long as the fake lives.
  kernel::current().modules().export_interface(host::printing_interface_id, table_.data(), nullptr);
}

#undef FAKE_ENTRY

FakeEasel::~FakeEasel() {
  // The kernel may have gone before the fake, and then there is nothing to withdraw from.
  if (kernel::has_current())
    kernel::current().modules().withdraw_interface(host::printing_interface_id);
  // A fake built later has put itself here, and must not be cut off when this one goes.
  if (active == this) active = nullptr;
}

std::vector<std::string> FakeEasel::calls_of(const std::string& service) const {
  std::vector<std::string> out;
  // A line matches if it is the bare name or starts with the name and a blank. The blank keeps a
  // name from matching a longer one that begins with it, and rfind from 0 looks at the start of
  // the line only.
  for (const auto& c : calls)
    if (c == service || c.rfind(service + " ", 0) == 0) out.push_back(c);
  return out;
}

// Counts the easels not yet passed to yugfesl, so a test can check that its code closes what it
// opens.
int32_t FakeEasel::open_easels() const {
  int32_t count = 0;
  for (const auto& e : easels_) count += e->open ? 1 : 0;
  return count;
}

}  // namespace testing_support
