// Device attributes: the printable page a driver computes at its device open from the
// session's printer options and the printer's registry, honouring the orientation; and the
// geometry helpers of the drawing entries (units, rotated text boxes, arc polygons).
#include "drivers/common/yugpgda.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <string>

#include "drivers/common/yugpreg.h"
#include "host/files.h"
#include "host/services.h"
#include "printing/yugpodk.h"

namespace {

namespace po = host::printer_option;

// Lengths are held in millimetres and resolutions in dots per millimetre, so registry values are
// converted as they are read.
constexpr double inch = 25.4;
constexpr double point = 0.35277777777777775;  // 25.4 / 72
constexpr double default_resolution = 11.811023622047244;  // 300 per inch, in dots per mm
constexpr double letter_width = 215.9, letter_height = 279.4;
// Added before truncating to pixels: the double just above 2^-53.
constexpr double pixel_nudge = 1.110223024625157e-16;
constexpr uint16_t no_margins = 0x10;  // easel open flag
constexpr uint32_t zero_filled = 6;    // pool flags
// What a page can be: paper of at most 200 inches a side, printed at 1 to 10,000 dots per
// inch, so that a page and its coordinates stay far inside 32-bit pixels.
constexpr double largest_paper = 200 * inch;
// With paper held to 200 inches, the top resolution gives at most 200 * 10,000 = 2,000,000 pixels
// a side.
constexpr double lowest_resolution = 1 / inch, highest_resolution = 10'000 / inch;
constexpr int32_t message_set = 664;
constexpr int32_t paper_refused = 38;       // (width, height in inches)
constexpr int32_t resolution_refused = 39;  // (x, y in dots per inch)

// Both comparisons are false for a NaN, so it is refused along with zero and negative sizes. The
// resolution test below works the same way.
bool paper_side(double millimetres) { return millimetres > 0 && millimetres <= largest_paper; }
bool printable_resolution(double dots_per_mm) {
  return dots_per_mm >= lowest_resolution && dots_per_mm <= highest_resolution;
}

// A key that closes itself.
class Key {
 public:
  explicit Key(host::TaskContext* context) : context_(context) {}
  ~Key() { close(); }
  // A copy would close the same key a second time.
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  // What was held is closed first, so one holder can try several paths in turn, as the margins key
  // does in yugpgda.
  bool open(void* parent, const std::string& path) {
    close();
    return !host::failed(yugpregistryopen(context_, parent, path.data(),
                                          static_cast<int32_t>(path.size()), &key_));
  }
  // Ownership of an already opened key passes to the holder; the caller must not close it as well.
  void adopt(void* key) {
    close();
    key_ = key;
  }
  void close() {
    if (key_) yaaclos(context_, key_);
    // Clearing the pointer lets the destructor run after an explicit close without closing the key
    // again.
    key_ = nullptr;
  }
  void* get() const { return key_; }
  explicit operator bool() const { return key_ != nullptr; }

  // A number stored as a double or a 32-bit integer; false when missing.
  bool real(const char* name, double* value) const {
    // On every false return the value is left untouched. Callers count on this to keep a default
    // they stored beforehand.
    if (!key_) return false;
    unsigned char buffer[8];
    // The length goes in as the room of the buffer and comes back as the size of the value. That
    // size, not the reported type, decides how the bytes are read.
    int32_t type = 0, length = sizeof buffer;
    if (host::failed(yaaqval(context_, key_, name, static_cast<int32_t>(std::strlen(name)), &type,
                             buffer, &length, 0, 0)))
      return false;
    if (length == sizeof(double)) {
      // The byte buffer has no alignment fit for a double, hence a copy instead of a cast.
      std::memcpy(value, buffer, sizeof(double));
    } else if (length == sizeof(int32_t)) {
      int32_t i = 0;
      std::memcpy(&i, buffer, sizeof i);
      *value = i;
    } else {
      return false;
    }
    return true;
  }
  bool integer(const char* name, int32_t* value) const {
    double d = 0;
    // Goes through a double, which holds each 32-bit integer exactly; a value stored with a
    // fraction is cut toward zero, 24.9 to 24.
    if (!real(name, &d)) return false;
    *value = static_cast<int32_t>(d);
    return true;
  }
  // A text of at most room characters; false when missing or longer.
  bool text(const char* name, int32_t room, std::string* value) const {
    if (!key_) return false;
    std::string buffer(static_cast<size_t>(room), '\0');
    int32_t type = 0, length = room;
    if (host::failed(yaaqval(context_, key_, name, static_cast<int32_t>(std::strlen(name)), &type,
                             buffer.data(), &length, 0, 0)))
      return false;
    // The string was made as large as the room, so it is cut to the length the query returned.
    buffer.resize(static_cast<size_t>(length));
    *value = std::move(buffer);
    return true;
  }

 private:
  host::TaskContext* context_;
  void* key_ = nullptr;
};

// Orientations 1 and 3 lie on their side: width and height, and the two resolutions, change
// places.
bool landscape(int32_t orientation) { return orientation == 1 || orientation == 3; }

// Margins of the four paper sides.
struct Sides {
  double left = 0, right = 0, top = 0, bottom = 0;
};

enum Side { left_side, right_side, top_side, bottom_side };
double side(const Sides& s, Side which) {
  switch (which) {
    case left_side: return s.left;
    case right_side: return s.right;
    case top_side: return s.top;
    default: return s.bottom;
  }
}

// For each orientation, the paper side of the page's top, bottom, left and right.
constexpr Side page_sides[4][4] = {
    {top_side, bottom_side, left_side, right_side},
    {left_side, right_side, bottom_side, top_side},
    {bottom_side, top_side, right_side, left_side},
    {right_side, left_side, top_side, bottom_side},
};

// A requested margin above 0 stays, raised to the physical one; else the larger of the two.
double settle(double requested, double physical, double fallback) {
  // Requested 5 with physical 6 gives 6; requested 0 with physical 4 and fallback 10 gives 10.
  if (requested > 0) return std::max(requested, physical);
  return std::max(physical, fallback);
}

// The names must come in the order left, right, top, bottom. A missing value, or a key that is not
// open, counts as a margin of 0.
Sides read_margins(const Key& key, double unit, const char* const names[4]) {
  Sides s;
  double* out[4] = {&s.left, &s.right, &s.top, &s.bottom};
  for (int i = 0; i < 4; ++i) {
    double v = 0;
    *out[i] = key.real(names[i], &v) ? v * unit : 0;
  }
  return s;
}

// Fits two margins into an extent: the defaults first, then the physical margins, and at
// last none at all.
void fit(double extent, double* a, double* b, uint16_t fa, uint16_t fb, double da, double db,
         double pa, double pb, uint16_t* flags) {
  // Margins that leave some room are kept as they are. With extent 100, margins 80 and 30 and
  // defaults of 10, only the larger is replaced: 10 and 30 fit, and just its flag is set.
  if (extent - *a - *b > 0) return;
  *flags |= ResetMargins(extent, a, da, fa, b, db, fb);
  if (extent <= *a + *b) *flags |= ResetMargins(extent, a, pa, fa, b, pb, fb);
  if (extent - *a - *b <= 0) {
    *a = *b = 0;
    *flags |= fa | fb;
  }
}

int32_t pixels(double resolution, double extent) {
  return static_cast<int32_t>(resolution * extent + pixel_nudge);
}

}  // namespace

// Gives the millimetres in one unit, so lengths are multiplied by it and resolutions divided. A
// missing key, a failed read or an unknown unit means inches.
double getunits2mm(host::TaskContext* context, void* parent, const char* path, int32_t path_length,
                   const char* name, int32_t name_length) {
  void* key = nullptr;
  if (host::failed(yugpregistryopen(context, parent, path, path_length, &key))) return inch;
  char value[2];
  int32_t type = 0, length = sizeof value;
  // The status is kept so that the key is closed on the failing path too.
  const host::Status s = yaaqval(context, key, name, name_length, &type, value, &length, 0, 0);
  yaaclos(context, key);
  if (host::failed(s)) return inch;
  auto is = [&](const char* unit) {
    for (int32_t i = 0; i < length; ++i)
      if (std::tolower(static_cast<unsigned char>(value[i])) != unit[i]) return false;
    return true;
  };
  if (is("cm")) return 10;
  if (is("pt")) return point;
  if (is("mm")) return 1;
  return inch;
}

// Replaces the larger margin first (b when they are equal), and the other one only if the pair
// still exceeds the extent. With extent 100, a 60, b 50, ca 60 and cb 20, a stays 60, 110 is too
// much, b becomes 20 and both flags return. The result may still not fit, so fit checks again.
uint16_t ResetMargins(double extent, double* a, double ca, uint16_t fa, double* b, double cb,
                      uint16_t fb) {
  uint16_t flags = 0;
  if (*a > *b) {
    *a = ca;
    flags |= fa;
    if (ca + *b > extent) {
      *b = cb;
      flags |= fb;
    }
  } else {
    *b = cb;
    flags |= fb;
    if (*a + cb > extent) {
      *a = ca;
      flags |= fa;
    }
  }
  return flags;
}

// Returns 0, the failure of yugpodk, or already_reported once a refused paper or resolution has
// been logged. The attributes are filled along the way, so after a failure they are only partly
// set.
host::Status yugpgda(void* handle, DeviceAttributes* d) {
  host::Easel* easel = static_cast<host::EaselHandle*>(handle)->easel;
  host::TaskContext* context = easel->context;
  const bool margins_dropped = (easel->flags & no_margins) != 0;

  // 1. The ten printer options.
  host::PrinterName printer{};
  host::CountedText<256> paper{};
  double requested[4] = {};  // left, right, top, bottom
  double paper_width = 0, paper_height = 0;
  host::PrinterOptionItem items[10] = {};
  // The order here fixes the indices used to read the answers below: 0 and 1 are texts, 2 to 5 the
  // margins, 6 and 7 the paper, 8 the orientation, 9 the explicit size.
  const int16_t codes[10] = {po::printer_name, po::paper_name,   po::left_margin,
                             po::right_margin, po::top_margin,   po::bottom_margin,
                             po::paper_width,  po::paper_height, po::orientation,
                             po::explicit_size};
  for (int i = 0; i < 10; ++i) {
    items[i].code = codes[i];
    items[i].item_size = po::item_size;
  }
  // For the two texts the value carries the room of the buffer.
  items[0].value = po::name_room;
  items[0].buffer = printer.text;
  items[1].value = po::name_room;
  items[1].buffer = paper.text;
  yugqpop(context, items, 10);
  // The lengths are held to the 256 characters of the fields, since the paper name is later built
  // from its length.
  printer.length = static_cast<int16_t>(std::clamp(items[0].length, 0, 256));
  paper.length = static_cast<int16_t>(std::clamp(items[1].length, 0, 256));
  for (int i = 0; i < 4; ++i) requested[i] = margins_dropped ? 0 : items[2 + i].real;
  paper_width = items[6].real;
  paper_height = items[7].real;
  // Just the low 16 bits count, read as signed. The range check matters because the orientation
  // indexes page_sides.
  int32_t orientation = static_cast<int16_t>(items[8].value);
  if (orientation < 0 || orientation > 3) orientation = 0;
  const bool explicit_size = static_cast<int16_t>(items[9].value) != 0;
  d->left_margin = requested[0];
  d->right_margin = requested[1];
  d->top_margin = requested[2];
  d->bottom_margin = requested[3];

  // 2. The printer's key.
  void* opened = nullptr;
  host::Status status = yugpodk(context, &printer, &opened);
  if (host::failed(status)) return status;
  Key key(context);
  // From here on each return closes the printer's key through its holder.
  key.adopt(opened);

  // 3. Default margins and the resolution's name.
  const double margin_unit =
      getunits2mm(context, key.get(), "DEFAULT SETTINGS", 16, "Margin Units", 12);
  // Kept open past this step, because the paper search in step 6 may still read "Paper Size" from
  // it.
  Key defaults(context);
  Sides fallback;
  std::string resolution;
  if (defaults.open(key.get(), "DEFAULT SETTINGS")) {
    defaults.text("Resolution", 254, &resolution);
    static constexpr const char* names[4] = {"Margin Left", "Margin Right", "Margin Top",
                                             "Margin Bottom"};
    fallback = read_margins(defaults, margin_unit, names);
  }
  if (margins_dropped) fallback = {};

  // 4. Colour depth.
  if (Key advanced(context); advanced.open(key.get(), "ADVANCED")) {
    int32_t depth = 0;
    // An opened key without a depth means 1; when the key cannot be opened, the caller's value
    // stays.
    d->colour_depth = advanced.integer("Color Depth", &depth) ? depth : 1;
  }

  // 5. Resolution.
  d->x_resolution = d->y_resolution = default_resolution;
  // Without a named resolution both axes keep 300 per inch; with one, each axis keeps it unless
  // its own value is found.
  if (!resolution.empty()) {
    const double unit =
        getunits2mm(context, key.get(), "PRINTER SETUP\\RESOLUTION", 24, "Units", 5);
    Key named(context);
    if (named.open(key.get(), "PRINTER SETUP\\RESOLUTION\\" + resolution)) {
      double v = 0;
      // Dots per unit over millimetres per unit: 600 per inch becomes 600 / 25.4, about 23.62 per
      // millimetre.
      if (named.real("Xresolution", &v)) d->x_resolution = v / unit;
      if (named.real("Yresolution", &v)) d->y_resolution = v / unit;
    }
  }
  // The registry's values belong to the upright paper; after the swap x runs along the page's
  // width.
  if (landscape(orientation)) std::swap(d->x_resolution, d->y_resolution);

  // 6. The paper and its physical margins.
  Sides physical;
  // An explicit size skips the paper's name and margins: the physical margins stay 0 and the
  // requested ones are not settled, only fitted in step 8.
  if (!explicit_size) {
    Key margins(context);
    std::string name(paper.text, static_cast<size_t>(paper.length));
    // Three papers are tried: the session's, the printer's default, then Letter. When the first
    // has a margins key, the width and height from the options stand.
    if (!margins.open(key.get(), "PRINTER SETUP\\PAPER SIZES\\" + name + "\\MARGINS")) {
      bool found = defaults.text("Paper Size", 256, &name);
      if (found) {
        const std::string sizes = "CORE\\PRINTING\\PAPER SIZES\\" + name;
        const double unit = getunits2mm(context, nullptr, sizes.data(),
                                        static_cast<int32_t>(sizes.size()), "Units", 5);
        Key size(context);
        double height = 0, width = 0;
        // Both sides must be present, or the default paper is given up for Letter.
        found = size.open(nullptr, sizes) && size.real("Height", &height) &&
                size.real("Width", &width);
        if (found) {
          paper_height = height * unit;
          paper_width = width * unit;
          // Sizes read from the registry are upright and are turned here; those from the options
          // are used as they come.
          if (landscape(orientation)) std::swap(paper_width, paper_height);
          // The default paper also needs margins on this printer; without them the size just read
          // is replaced by Letter's.
          found = margins.open(key.get(), "PRINTER SETUP\\PAPER SIZES\\" + name + "\\MARGINS");
        }
      }
      if (!found) {
        paper_width = letter_width;
        paper_height = letter_height;
        if (landscape(orientation)) std::swap(paper_width, paper_height);
        name = "Letter";
        margins.open(key.get(), "PRINTER SETUP\\PAPER SIZES\\Letter\\MARGINS");
      }
    }
    d->paper_name.length = static_cast<int16_t>(std::min<size_t>(name.size(), 256));
    std::memcpy(d->paper_name.text, name.data(), static_cast<size_t>(d->paper_name.length));
    if (margins) {
      const double unit =
          getunits2mm(context, key.get(), "PRINTER SETUP\\PAPER SIZES", 25, "Units", 5);
      static constexpr const char* names[4] = {"Left", "Right", "Top", "Bottom"};
      physical = read_margins(margins, unit, names);
    }
    // Without margins the page is the whole paper, whatever the printer's limits.
    if (margins_dropped) physical = {};
    // Requested margins belong to the page's sides, registry margins to the paper's. In
    // orientation 1 the page's top is the paper's left, so a requested top of 0 with physical left
    // 5 and fallback left 12 becomes 12.
    const Side* sides = page_sides[orientation];
    d->top_margin = settle(d->top_margin, side(physical, sides[0]), side(fallback, sides[0]));
    d->bottom_margin = settle(d->bottom_margin, side(physical, sides[1]), side(fallback, sides[1]));
    d->left_margin = settle(d->left_margin, side(physical, sides[2]), side(fallback, sides[2]));
    d->right_margin = settle(d->right_margin, side(physical, sides[3]), side(fallback, sides[3]));
  }

  // 7. The key closes with its holder; 8-10. the margins fitted and the page in pixels.
  key.close();
  // A paper or a resolution no page can have (negative, zero, not a number, or so large
  // that the page passes what its pixels can count) is refused before any page is placed.
  if (!paper_side(paper_width) || !paper_side(paper_height)) {
    xpmlog(message_set, paper_refused, paper_width / inch, paper_height / inch);
    return host::status::already_reported;
  }
  if (!printable_resolution(d->x_resolution) || !printable_resolution(d->y_resolution)) {
    xpmlog(message_set, resolution_refused, d->x_resolution * inch, d->y_resolution * inch);
    return host::status::already_reported;
  }
  const Side* sides = page_sides[orientation];
  // Collects which margins had to be replaced. The two directions are fitted separately, each with
  // the registry margins of its own paper sides.
  d->margin_flags = 0;
  fit(paper_width, &d->left_margin, &d->right_margin, margin_flag::left, margin_flag::right,
      side(fallback, sides[2]), side(fallback, sides[3]), side(physical, sides[2]),
      side(physical, sides[3]), &d->margin_flags);
  // Must follow the fit, which may change the margins. A page 215.9 wide with margins of 6.35 at
  // 300 per inch comes to about 2400 pixels.
  d->page_width = pixels(d->x_resolution, paper_width - d->left_margin - d->right_margin);
  fit(paper_height, &d->top_margin, &d->bottom_margin, margin_flag::top, margin_flag::bottom,
      side(fallback, sides[0]), side(fallback, sides[1]), side(physical, sides[0]),
      side(physical, sides[1]), &d->margin_flags);
  d->page_height = pixels(d->y_resolution, paper_height - d->top_margin - d->bottom_margin);
  return 0;
}

// Writes four x, y pairs, the corners of a text box turned about the start of its baseline. The
// angle is in 64ths of a degree and is negated because y grows downward: 5760, or 90 degrees,
// makes the text run upward.
void yugptxq(const int32_t* extent, int32_t angle, int16_t* points) {
  // Each extent is the low 16 bits of its word, read as signed.
  const double height = static_cast<int16_t>(extent[0] & 0xFFFF);
  const double depth = static_cast<int16_t>(extent[1] & 0xFFFF);
  const double width = static_cast<int16_t>(extent[2] & 0xFFFF);
  const double theta = -angle / 64.0 * std::numbers::pi / 180.0;
  const double c = std::cos(theta), s = std::sin(theta);
  const double corners[4][2] = {{0, -height}, {0, depth}, {width, depth}, {width, -height}};
  // A turned corner can lie farther out than either side of the box, so results beyond 16 bits
  // become -32768 instead of an undefined conversion.
  auto to_int16 = [](double v) {
    v = std::trunc(v);
    return v < -32768 || v > 32767 ? int16_t{-32768} : static_cast<int16_t>(v);
  };
  for (int i = 0; i < 4; ++i) {
    const double x = corners[i][0], y = corners[i][1];
    points[2 * i] = to_int16(x * c - y * s + 0.5);
    points[2 * i + 1] = to_int16(x * s + y * c + 0.5);
  }
}

host::Status genarcpoints(GeometricAggregate* aggregate, host::TaskContext* context, int32_t cx,
                          int32_t cy, int32_t rx, int32_t ry, int32_t start, int32_t sweep,
                          int32_t flags) {
  constexpr double radians = std::numbers::pi / (180.0 * 64.0);
  constexpr int32_t full_circle = 23040;
  constexpr int32_t centre_first = 0x10, centre_last = 0x20;
  // 1, 2. A negative sweep counts by its size: the buffer holds every point written.
  const double step =
      std::clamp(2 * std::numbers::pi / std::min(rx, ry), 0.05235987755982988, 0.3490658503988659);
  // The step lies between 3 and 20 degrees, finer for larger radii. With both radii 50 it is 7.2
  // degrees, so a quarter turn (5760) gives 90 / 7.2, cut to 12.
  const auto n = static_cast<int32_t>(std::abs(sweep * radians) / step);
  const int32_t room = n + 3 + (flags != 0 ? 2 : 0);
  host::PoolObject* pool = context->pool;
  // Four bytes a point, two 16-bit coordinates. The buffer comes from the context's pool and is
  // handed over in the aggregate, not freed here.
  auto* buffer = static_cast<int16_t*>(pool->allocate(pool, static_cast<size_t>(room) * 4, zero_filled));
  aggregate->elements = buffer;
  aggregate->count = 0;
  if (!buffer) {
    aggregate->buffer_size = 0;
    return host::status::no_memory;
  }
  aggregate->buffer_size = room * 4;
  int32_t count = 0;
  // Does not check the room itself, so the loop below must stop early enough for the points that
  // follow it.
  auto put = [&](double x, double y) {
    buffer[2 * count] = static_cast<int16_t>(x);
    buffer[2 * count + 1] = static_cast<int16_t>(y);
    ++count;
  };
  // 3-7.
  const double a0 = -(static_cast<double>(start) + sweep) * radians;
  const double a1 = -static_cast<double>(start) * radians;
  if (flags & centre_first) put(cx, cy);
  double c = std::cos(a0), s = std::sin(a0);
  put(cx + rx * c + 0.5, cy + ry * s + 0.5);
  // The first point on the arc, which is point 1 rather than 0 when the centre was put before it.
  const int32_t first = count - 1;
  // Room is kept for the end point, the repeated first point and the centre.
  const int32_t reserve = 1 + (sweep - start == full_circle) + ((flags & centre_last) != 0);
  // Turning the previous cosine and sine by a fixed step spares a call of each for every point.
  const double cs = std::cos(step), sn = std::sin(step);
  for (int32_t k = 1; a0 + k * step < a1 && count < room - reserve; ++k) {
    // The new sine still needs the old cosine, hence the temporary.
    const double next_c = c * cs - s * sn;
    s = s * cs + c * sn;
    c = next_c;
    put(cx + rx * c + 0.5, cy + ry * s + 0.5);
  }
  // The end point is computed from its own angle, so it carries no rounding error built up in the
  // loop.
  put(cx + rx * std::cos(a1), cy + ry * std::sin(a1));
  // 8, 9.
  if (sweep - start == full_circle) put(buffer[2 * first], buffer[2 * first + 1]);
  if (flags & centre_last) put(cx, cy);
  // May be below the room: the quarter turn of radius 50 puts 1 + 12 + 1 = 14 points in a buffer
  // for 15, while buffer_size keeps the full 60 bytes.
  aggregate->count = count;
  return 0;
}

void reset_device_status(host::DeviceStatus& status) {
  // Clearing comes first, as it would wipe the values set below.
  status = {};
  status.drawing_mode = 3;
  status.line_width = 1;
  status.line_cap = 1;
  status.line_join = 1;
  const int32_t words[6] = {1, -1, 0, 0, -1, 0};
  std::copy(words, words + 6, status.words_12_17);
}

void describe_device(host::DeviceInfo& info, const DeviceAttributes& a, int32_t width, int32_t height, int32_t flags,
                     int32_t device_class) {
  // Cleared so that nothing from an earlier description remains; callers must set their own fields
  // afterwards, as describe_page_device does.
  info = {};
  info.x_dots_per_mm = info.x_dots_per_mm_copy = a.x_resolution;
  info.y_dots_per_mm = info.y_dots_per_mm_copy = a.y_resolution;
  info.open_flags = flags | 1;
  info.colour_depth = a.colour_depth;
  info.device_class = device_class;
  info.page_width = a.page_width;
  info.page_height = a.page_height;
  // A requested size of 0 or below means the computed page.
  info.requested_height = height > 0 ? height : a.page_height;
  info.requested_width = width > 0 ? width : a.page_width;
}

void describe_page_device(host::Easel* easel, const DeviceAttributes& a, int32_t width, int32_t height, int32_t flags) {
  host::DeviceInfo& info = easel->info;
  describe_device(info, a, width, height, flags, host::device_class::postscript_pdf);
  // Two to the power of the depth, computed as a double and capped before the conversion: depth 24
  // gives 16,777,216, while 32 would pass the 32-bit range and gives 2,147,483,647.
  info.colour_count = static_cast<int32_t>(
      std::min(std::pow(2.0, a.colour_depth), static_cast<double>(std::numeric_limits<int32_t>::max())));
  // With colour off, the printer's depth is overridden in the description only; the attributes
  // keep it.
  if (!easel->options.colour) {
    info.colour_depth = 1;
    info.colour_count = 2;
  }
  reset_device_status(easel->status);
}
