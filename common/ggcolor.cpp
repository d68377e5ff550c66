// Colour notations, their tables and the model conversions. The tables are data: basic
// names and display-manager names are searched by bisection, phrase words and abbreviated
// code parts by the prefix matcher in the order their tables give.
#include "common/ggcolor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "common/ggzutil.h"
#include "common/wzstr.h"
#include "host/files.h"
#include "host/services.h"

namespace kel {

namespace {
// The name field has no room for more than 7 characters, so longer names are stored cut: CHARCOAL
// is kept as CHARCOA. is_BASIC_clr cuts the text to the same length before searching.
struct NamedColour {
  char name[8];  // 7 characters, blank-padded
  uint8_t red, green, blue;
};

// Sorted as the bisection compares: byte order with blank padding.
constexpr NamedColour basic_colours[] = {
    {"A      ", 128, 128, 128}, {"AQUA   ", 0, 255, 255},   {"B      ", 0, 0, 255},
    {"BLACK  ", 0, 0, 0},       {"BLUE   ", 0, 0, 255},     {"BR     ", 160, 80, 0},
    {"BROWN  ", 160, 80, 0},    {"CHARCOA", 79, 79, 79},    {"CREAM  ", 232, 216, 152},
    {"CYAN   ", 0, 255, 255},   {"DAGRAY ", 64, 64, 64},    {"G      ", 0, 255, 0},
    {"GOLD   ", 255, 170, 0},   {"GR     ", 128, 128, 128}, {"GRAY   ", 128, 128, 128},
    {"GREEN  ", 0, 255, 0},     {"GREY   ", 128, 128, 128}, {"LILAC  ", 224, 96, 144},
    {"LIME   ", 192, 255, 129}, {"LTGRAY ", 192, 192, 192}, {"MAGENTA", 255, 0, 255},
    {"MAROON ", 112, 0, 0},     {"O      ", 255, 128, 0},   {"OLIVE  ", 42, 131, 7},
    {"ORANGE ", 255, 128, 0},   {"P      ", 112, 48, 112},  {"PINK   ", 255, 0, 128},
    {"PURPLE ", 112, 48, 112},  {"R      ", 255, 0, 0},     {"RBK    ", 25, 25, 25},
    {"RED    ", 255, 0, 0},     {"ROSE   ", 255, 96, 96},   {"SALMON ", 255, 0, 85},
    {"STEEL  ", 56, 131, 168},  {"TAN    ", 224, 168, 96},  {"VIOLET ", 176, 144, 208},
    {"W      ", 255, 255, 255}, {"WH     ", 255, 255, 255}, {"WHITE  ", 255, 255, 255},
    {"Y      ", 255, 255, 0},   {"YELLOW ", 255, 255, 0},
};
constexpr int32_t basic_name_length = 7;

// The basic name must be a row of basic_colours: DM_id2clr hands the answer of is_BASIC_clr
// straight to BASIC_id2clr, which does not test for 0.
struct DisplayColour {
  char name[9];  // 8 characters, blank-padded
  int32_t display_id;
  const char* basic;  // used when no display answers
};

constexpr DisplayColour display_colours[] = {
    {"DMBLACK ", 9, "BLACK"},    {"DMBLUE  ", 1, "BLUE"},     {"DMBROWN ", 12, "BROWN"},
    {"DMCYAN  ", 5, "CYAN"},     {"DMGRAY  ", 11, "GRAY"},    {"DMGREEN ", 4, "GREEN"},
    {"DMMAGENT", 10, "MAGENTA"}, {"DMORANGE", 8, "ORANGE"},   {"DMPINK  ", 3, "PINK"},
    {"DMRED   ", 2, "RED"},      {"DMWHITE ", 7, "WHITE"},    {"DMYELLOW", 6, "YELLOW"},
    {"SYSBACK ", 13, "WHITE"},   {"SYSFORE ", 15, "BLACK"},   {"SYSSECB ", 14, "GRAY"},
};
constexpr int32_t display_name_length = 8;

// Checks for strictly ascending names at compile time, so two equal names fail as well as two in
// the wrong order.
template <typename T, size_t N>
constexpr bool sorted_by_name(const T (&table)[N], size_t length) {
  for (size_t i = 1; i < N; ++i)
    if (std::string_view(table[i - 1].name, length) >= std::string_view(table[i].name, length)) return false;
  return true;
}
// A row added out of place stops the build here instead of making the bisection miss names at run
// time.
static_assert(sorted_by_name(basic_colours, basic_name_length));
static_assert(sorted_by_name(display_colours, display_name_length));

// Colour-naming phrases: each word group in the order it is read.
constexpr const char* lightness_words[] = {"BLACK", "VERY DARK", "DARK", "MEDIUM", "VERY LIGHT", "LIGHT", "WHITE"};
// Runs parallel to lightness_words, so both arrays must change together: LIGHT is the sixth word
// and takes 0.67.
constexpr double lightness_values[] = {0.0, 0.25, 0.37, 0.5, 0.83, 0.67, 1.0};
// GRAYISH has to stand before GRAY. The prefix matcher takes the first entry that fits, and GRAY
// would leave ISH unread and spoil the phrase.
constexpr const char* saturation_words[] = {"GRAYISH", "GRAY", "MODERATE", "STRONG", "VIVID"};
constexpr double saturation_values[] = {0.25, 0.0, 0.5, 0.75, 1.0};
// Keeps the order of hue_words, because CNS_id2clr uses an adjective's position as an index into
// hue_degrees.
constexpr const char* adjective_words[] = {"BLUISH", "PURPLISH", "REDDISH", "ORANGISH", "BROWNISH", "YELLOWISH", "GREENISH"};
constexpr const char* hue_words[] = {"BLUE", "PURPLE", "RED", "ORANGE", "BROWN", "YELLOW", "GREEN"};
constexpr double hue_degrees[] = {0, 60, 120, 160, 160, 180, 240};  // blue 0
// One-based positions in hue_words, valid for adjective_words too; they pick out the pairs that
// meet across the 0/360 seam.
constexpr int32_t hue_blue = 1, hue_green = 7;
constexpr double default_lightness = 0.5, default_saturation = 1.0;

// Abbreviated colour codes: an optional prefix and one to three hue parts.
constexpr const char* code_prefixes[] = {"VPA", "VLI", "VDA", "VDE", "PA", "BI", "LI", "MO", "ME", "ST", "DA", "DE", "VI"};
// The two-letter parts precede the one-letter ones so that GR is not read as G followed by R. With
// 15 entries each position still fits the four bits pack_code gives it; a sixteenth would spill
// into the neighbouring field.
constexpr const char* code_hues[] = {"BL", "WH", "YG", "GR", "PK", "OL", "BR", "LG", "R", "O", "Y", "G", "B", "P", "V"};

template <size_t N>
constexpr int32_t count_of(const char* const (&)[N]) {
  return static_cast<int32_t>(N);
}

// Answers the one-based position of the first entry the remaining text begins with, and moves the
// position past it. With no match the answer is 0 and the position stays, which lets callers treat
// a word group as optional.
constexpr int32_t match_prefix(const char* text, int32_t length, int32_t* position, const char* const* table,
                               int32_t count) {
  const std::string_view rest(text + *position, static_cast<size_t>(length - *position));
  for (int32_t i = 0; i < count; ++i) {
    const std::string_view entry(table[i]);
    if (rest.substr(0, entry.size()) != entry) continue;
    *position += static_cast<int32_t>(entry.size());
    return i + 1;
  }
  return 0;
}

constexpr void skip_blanks(const char* text, int32_t length, int32_t* position) {
  while (*position < length && text[*position] == ' ') ++*position;
}

// The two-byte code of an abbreviated colour code (prefix x 16 + first hue, second hue x 16
// + third hue), or 0 when the text is not of that form.
constexpr int32_t pack_code(const char* text, int32_t length) {
  // Worked example: VIV reads prefix VI (13) and then hue V (15), giving (13 x 16 + 15) << 8 =
  // 57088. BLR has no prefix and reads BL (1) and R (9), giving 1 << 8 | 9 x 16 = 400.
  int32_t position = 0;
  skip_blanks(text, length, &position);
  const int32_t prefix = match_prefix(text, length, &position, code_prefixes, count_of(code_prefixes));
  int32_t hues[3] = {0, 0, 0};
  for (int32_t& hue : hues) {
    skip_blanks(text, length, &position);
    hue = match_prefix(text, length, &position, code_hues, count_of(code_hues));
    // The first miss ends the list, so the hues not reached stay 0 in the code.
    if (!hue) break;
  }
  skip_blanks(text, length, &position);
  // At least one hue is required and nothing may be left over; a prefix alone or a fourth hue
  // therefore answers 0.
  if (!hues[0] || position != length) return 0;
  return (prefix * 16 + hues[0]) << 8 | (hues[1] * 16 + hues[2]);
}

constexpr int32_t pack_code(std::string_view text) {
  return pack_code(text.data(), static_cast<int32_t>(text.size()));
}

// Only the rows whose bytes are known; codes without a row here are not abbreviated codes.
struct AbbreviatedColour {
  int32_t code;
  uint8_t red, green, blue;
};
// The keys are computed by the same parser that reads the user's text, so spelling and lookup
// cannot drift apart when the part tables are reordered.
constexpr AbbreviatedColour abbreviated_colours[] = {
    {pack_code("BL"), 0, 0, 0},
    {pack_code("BLR"), 25, 23, 23},
    {pack_code("LIGR"), 191, 191, 191},
    {pack_code("VPAV"), 203, 168, 229},
    {pack_code("VIV"), 83, 9, 140},
};
// A 0 would mean that the spelling in a row does not parse and the row could not be found.
static_assert(std::all_of(std::begin(abbreviated_colours), std::end(abbreviated_colours),
                          [](const AbbreviatedColour& c) { return c.code != 0; }));

constexpr char hex_digits[] = "0123456789ABCDEF";

// Accepts capitals only, so the text must already be upper-cased, as ggcolor does. The caller
// makes sure that count characters are there.
bool all_hex(const char* text, int32_t count) {
  for (int32_t i = 0; i < count; ++i)
    if (!std::memchr(hex_digits, text[i], 16) || text[i] == '\0') return false;
  return true;
}

// Maps two digits to 0..1: FF gives 1 and 80 gives 128 / 255, about 0.502.
double hex_fraction(const char* text) { return gdcvhex(text, 2) / 255.0; }

void from_bytes(uint8_t red, uint8_t green, uint8_t blue, double* rgb) {
  rgb[0] = red / 255.0;
  rgb[1] = green / 255.0;
  rgb[2] = blue / 255.0;
}

// "Equal" within 500 units of the last place of the larger magnitude.
bool equal(double a, double b) {
  // The tolerance scales with the values: near 1 it is about 1e-13, while a comparison with 0
  // holds only for 0 itself and the tiniest denormal numbers.
  const double larger = std::max(std::fabs(a), std::fabs(b));
  const double ulp = std::nextafter(larger, std::numeric_limits<double>::infinity()) - larger;
  return std::fabs(a - b) <= 500 * ulp;
}

// Drops the fraction toward zero and brings the result into 0..359: 359.9 gives 359, 360 gives 0
// and -30 gives 330.
int32_t integer_degrees(double hue) {
  const int32_t h = static_cast<int32_t>(hue) % 360;
  return h < 0 ? h + 360 : h;
}

// The standard hue (red 0) in degrees of an RGB colour whose largest and smallest differ.
double standard_hue(const double* rgb, double largest, double smallest) {
  // This is the divisor below, which is why callers handle greys before coming here.
  const double d = largest - smallest;
  double h;
  if (rgb[0] == largest) {
    h = (rgb[1] - rgb[2]) / d;
  } else if (rgb[1] == largest) {
    h = 2 + (rgb[2] - rgb[0]) / d;
  } else {
    h = 4 + (rgb[0] - rgb[1]) / d;
  }
  h *= 60;
  // Only the red branch can go negative: (1, 0, 0.5) gives -0.5 x 60 = -30, answered as 330.
  return h < 0 ? h + 360 : h;
}

// The per-task colour cache under "__CCH_GRAPH": one node per text asked for, holding what
// the registry said about it (kind 11 and the site colour, or kind 0).
struct CacheNode {
  CacheNode* next;
  int32_t kind;
  int32_t name_length;
  double component[4];
  // The name's bytes lie directly behind the node in the same block, without a terminating NUL;
  // name_length is the only record of where they end.
  char* name() { return reinterpret_cast<char*>(this + 1); }
};
constexpr int32_t cache_kind = 1;

// Answers false only when memory runs out while adding the node.
bool cached_site_colour(const std::string& text, int32_t* kind, double* component) {
  const int32_t length = static_cast<int32_t>(text.size());
  host::TaskContext* task = task_context();
  void* resource = named_resource(task, 0, host::graphics_slot::colour_cache);
  if (!resource &&
      host::failed(make_named_resource(task, cache_kind, host::graphics_slot::colour_cache, &ggcchln, &resource)))
    resource = nullptr;
  auto* head = static_cast<CacheNode*>(resource_value(resource));
  for (CacheNode* node = head; node; node = node->next) {
    if (wzstcom(node->name(), node->name_length, text.data(), length) != 0) continue;
    *kind = node->kind;
    // Nodes of kind 0 are answered here too, so a text the registry does not know costs one
    // registry lookup and not one per use.
    std::copy_n(node->component, 4, component);
    return true;
  }
  // Starts zeroed because regcolor writes components only when it finds the colour; an unknown
  // text thus yields and caches zeros.
  ColourRequest site{};
  *kind = regcolor(text.data(), length, &site) ? colour_kind::site : colour_kind::unknown;
  std::copy_n(site.component, 4, component);
  if (!resource) return true;  // no cache for this task: the answer is not kept
  host::PoolObject* pool = anchor_pool();
  // One block holds the node and its name. ggcchln releases it to the same anchor pool, so the two
  // must keep using one pool.
  auto* node = static_cast<CacheNode*>(pool->allocate(pool, sizeof(CacheNode) + text.size(), 0));
  if (!node) {
    xmemmsg(0);
    return false;
  }
  node->next = head;
  node->kind = *kind;
  node->name_length = length;
  std::copy_n(site.component, 4, node->component);
  std::memcpy(node->name(), text.data(), text.size());
  // The node becomes the list's head only after it is completely filled and linked to the old
  // head.
  wtrsset(resource, node);
  return true;
}

// The notations of names, in the order they are tried between the grey levels and HSV.
struct NameNotation {
  int32_t (*recognise)(const char* text, int32_t length);
  void (*convert)(int32_t found, double* components);
  int32_t model;
  int32_t kind;
};
// The order decides texts that several rows accept. PURPLE alone is a basic name with bytes 112,
// 48, 112, and only longer phrases such as DARK PURPLE reach the phrase row with its hue of 60
// degrees.
constexpr NameNotation name_notations[] = {
    {&is_DM_clr, &DM_id2clr, colour_model::rgb, colour_kind::display},
    {&is_BASIC_clr, &BASIC_id2clr, colour_model::rgb, colour_kind::basic},
    {&is_CNS_clr, &CNS_id2clr, colour_model::hls, colour_kind::phrase},
    {&is_TERSCOL_clr, &TERSCOL_id2clr, colour_model::rgb, colour_kind::abbreviated},
};

// Steps 3 and 4 of ggcolor: the notation and the components in the model of its source.
int32_t recognise(const char* t, int32_t n, double* source, int32_t* model) {
  *model = colour_model::rgb;
  // Eight hex digits are two each for cyan, magenta, yellow and black. The forms below start with
  // a character that is no hex digit, so this test does not take their texts.
  if (n == 8 && all_hex(t, 8)) {
    for (int i = 0; i < 4; ++i) source[i] = hex_fraction(t + 2 * i);
    *model = colour_model::cmyk;
    return colour_kind::cmyk;
  }
  if (n == 8 && t[0] == 'C' && t[1] == 'X' && all_hex(t + 2, 6)) {
    for (int i = 0; i < 3; ++i) source[i] = hex_fraction(t + 2 + 2 * i);
    return colour_kind::cx;
  }
  if (n == 7 && t[0] == '#' && all_hex(t + 1, 6)) {
    for (int i = 0; i < 3; ++i) source[i] = hex_fraction(t + 1 + 2 * i);
    return colour_kind::hash;
  }
  // Three digits of hue, two of lightness, two of saturation. H07880FF is hue 120, lightness 0.502
  // and saturation 1, a red, since hue 0 is blue in this model.
  if (n == 8 && t[0] == 'H' && all_hex(t + 1, 7)) {
    source[0] = gdcvhex(t + 1, 3) % 360;
    source[1] = hex_fraction(t + 4);
    source[2] = hex_fraction(t + 6);
    *model = colour_model::hls;
    return colour_kind::hls;
  }
  // The length test comes first so that both digits exist; plain GRAY falls through to the basic
  // names. Characters after the two digits are not looked at.
  if (n > 5 && (std::memcmp(t, "GRAY", 4) == 0 || std::memcmp(t, "GREY", 4) == 0) && all_hex(t + 4, 2)) {
    source[0] = hex_fraction(t + 4);
    *model = colour_model::grey;
    return colour_kind::grey;
  }
  for (const NameNotation& notation : name_notations) {
    const int32_t found = notation.recognise(t, n);
    if (!found) continue;
    notation.convert(found, source);
    *model = notation.model;
    return notation.kind;
  }
  if (n == 8 && t[0] == 'V' && all_hex(t + 1, 7)) {
    // Here hue 0 is red, and saturation comes before value; the H form counts from blue and gives
    // lightness before saturation.
    source[0] = gdcvhex(t + 1, 3) % 360;
    source[1] = hex_fraction(t + 4);
    source[2] = hex_fraction(t + 6);
    *model = colour_model::hsv;
    return colour_kind::hsv;
  }
  return colour_kind::unknown;
}

// The default case covers sources that are RGB already. Only the CMYK case reads a fourth source
// component; three are written in each case.
void to_rgb(const double* source, int32_t model, double* out) {
  switch (model) {
    case colour_model::cmy:
      for (int i = 0; i < 3; ++i) out[i] = 1 - source[i];
      return;
    case colour_model::cmyk: cmyk2rgb(source, out); return;
    case colour_model::hls: hls2rgb(source, out); return;
    case colour_model::hsv:
    case colour_model::hsv_also: hsv2rgb(source, out); return;
    case colour_model::grey: gray2rgb(source[0], out); return;
    default: std::copy_n(source, 3, out); return;
  }
}

// Step 5: the source colour in the model the request asks for.
void deliver(ColourRequest* request, const double* source, int32_t source_model, const char* name, int32_t length) {
  const int32_t wanted = request->model;
  // Zeroed so that components the wanted model does not use are delivered as 0.
  double out[4] = {};
  // A matching model skips the trip through RGB, which would cut hues to whole degrees. It also
  // means that a grey text asked for as grey logs no message.
  if (wanted == source_model || (wanted == colour_model::hsv_also && source_model == colour_model::hsv)) {
    std::copy_n(source, 4, request->component);
    return;
  }
  double rgb_value[3];
  to_rgb(source, source_model, rgb_value);
  switch (wanted) {
    case colour_model::cmy: rgb2cmy(rgb_value, out); break;
    case colour_model::cmyk: rgb2cmyk(rgb_value, request->black_generation, out); break;
    case colour_model::hls: rgb2hls(rgb_value, out); break;
    case colour_model::hsv:
    case colour_model::hsv_also: rgb2hsv(rgb_value, out); break;
    // The name goes along only for the message rgb2gray writes when the colour was not a grey.
    case colour_model::grey: out[0] = rgb2gray(rgb_value, name, length); break;
    case colour_model::rgb_bytes: {
      uint8_t bytes[3];
      // Clamps before scaling, since the conversion to a byte needs a value in range, and rounds
      // to nearest: 0.5 becomes 127.5 + 0.5 = 128.
      for (int i = 0; i < 3; ++i) bytes[i] = static_cast<uint8_t>(std::clamp(rgb_value[i], 0.0, 1.0) * 255 + 0.5);
      std::fill_n(request->component, 4, 0.0);
      std::memcpy(request->rgb, bytes, 3);
      return;
    }
    default: std::copy_n(rgb_value, 3, out); break;
  }
  std::copy_n(out, 4, request->component);
}

// Display colours: asked of the host display; with run-mode bit 2 the print unit is opened
// for the question and closed again.
constexpr intptr_t run_mode_print_unit = 0x2;

// On false the caller's rgb is untouched, and DM_id2clr falls back on the basic colour.
bool display_colour(int32_t display_id, double* rgb) {
  uint8_t entry[3] = {};
  if (wuggdmc(display_id, entry) == 0) {
    from_bytes(entry[0], entry[1], entry[2], rgb);
    return true;
  }
  void* mode = nullptr;
  host::TaskContext* task = task_context();
  const auto slot_length = static_cast<int32_t>(std::strlen(host::graphics_slot::run_mode));
  if (host::failed(xytngl(task, 0, host::graphics_slot::run_mode, slot_length, &mode, nullptr)) ||
      !(reinterpret_cast<intptr_t>(mode) & run_mode_print_unit))
    return false;
  // A negative answer means the unit did not open, so there is nothing to close on this path.
  if (xuropen(task, 1) < 0) return false;
  const bool answered = wuggdmc(display_id, entry) == 0;
  // Closed before the answer is looked at, so that a failed question does not leave the unit open.
  xurclos(task);
  if (answered) from_bytes(entry[0], entry[1], entry[2], rgb);
  return answered;
}

// The message that a colour was shown as a grey.
constexpr int32_t grey_set = 249, grey_number = 121;  // (name, grey level x 255)
}  // namespace

// Reads exactly count characters and takes each one that is not a capital hex digit as 0: 1F gives
// 31, 1G gives 16. Callers that must refuse such text use all_hex first.
int32_t gdcvhex(const char* text, int32_t count) {
  int32_t value = 0;
  for (int32_t i = 0; i < count; ++i) {
    const void* at = text[i] ? std::memchr(hex_digits, text[i], 16) : nullptr;
    value = value * 16 + (at ? static_cast<int32_t>(static_cast<const char*>(at) - hex_digits) : 0);
  }
  return value;
}

// The checked entry to match_prefix: a null text or position, or a position outside 0..length,
// answers 0, the same as no match.
int32_t ggclkup(const char* text, int32_t length, int32_t* position, const char* const* table, int32_t count) {
  if (!text || !position || *position < 0 || *position > length) return 0;
  return match_prefix(text, length, position, table, count);
}

int32_t is_BASIC_clr(const char* text, int32_t length) {
  // Only the first 7 characters take part, which lets CHARCOAL find its cut row.
  const int32_t key_length = std::min(length, basic_name_length);
  if (key_length <= 0) return 0;
  const int32_t found = zlkupc2(text, key_length, basic_colours[0].name, std::size(basic_colours),
                                basic_name_length, sizeof(NamedColour));
  // Shifts the zero-based row by one so that 0 can mean no match: AQUA, in row 1, answers 2.
  return found >= 0 ? found + 1 : 0;
}

// The index must be a nonzero answer of is_BASIC_clr; it is not checked here.
void BASIC_id2clr(int32_t index, double* rgb) {
  const NamedColour& c = basic_colours[index - 1];
  from_bytes(c.red, c.green, c.blue, rgb);
}

int32_t is_DM_clr(const char* text, int32_t length) {
  // Longer texts are refused, not cut as for the basic names: DMMAGENT is found, DMMAGENTA is not.
  if (length <= 0 || length > display_name_length) return 0;
  const int32_t found = zlkupc2(text, length, display_colours[0].name, std::size(display_colours),
                                display_name_length, sizeof(DisplayColour));
  return found >= 0 ? found + 1 : 0;
}

void DM_id2clr(int32_t index, double* rgb) {
  const DisplayColour& c = display_colours[index - 1];
  if (display_colour(c.display_id, rgb)) return;
  BASIC_id2clr(is_BASIC_clr(c.basic, static_cast<int32_t>(std::strlen(c.basic))), rgb);
}

int32_t is_CNS_clr(const char* text, int32_t length) {
  if (length <= 0) return 0;
  std::string s(text, length);
  // Hyphens and underscores become blanks in a copy, so VERY-DARK_BLUE matches the entry VERY
  // DARK, which needs exactly one blank between its words.
  std::replace_if(s.begin(), s.end(), [](char c) { return c == '-' || c == '_'; }, ' ');
  const char* t = s.data();
  int32_t position = 0;
  // Reads one optional group. A miss answers 0 and leaves the position for the next group; since
  // skipping no blanks is fine too, DARKBLUE reads like DARK BLUE.
  auto next = [&](const char* const* table, int32_t count) {
    skip_blanks(t, length, &position);
    return match_prefix(t, length, &position, table, count);
  };
  const int32_t lightness = next(lightness_words, count_of(lightness_words));
  const int32_t saturation = next(saturation_words, count_of(saturation_words));
  const int32_t adjective = next(adjective_words, count_of(adjective_words));
  const int32_t hue = next(hue_words, count_of(hue_words));
  // A second hue is looked for only without an adjective, so a phrase mixes two hues or tints one,
  // but not both.
  const int32_t second = adjective ? 0 : next(hue_words, count_of(hue_words));
  skip_blanks(t, length, &position);
  // Text left over refuses the phrase, and so does a phrase in which no group was found, such as a
  // blank one.
  if (position != length || !(lightness | saturation | adjective | hue | second)) return 0;
  // Four bits per group, lightness lowest. LIGHT GREENISH BLUE is 6 + 7 x 256 + 1 x 4096 = 5894.
  // CNS_id2clr takes the fields apart again with the same shifts.
  return second * 65536 + hue * 4096 + adjective * 256 + saturation * 16 + lightness;
}

void CNS_id2clr(int32_t code, double* hls) {
  const int32_t lightness = code & 0xF, saturation = code >> 4 & 0xF, adjective = code >> 8 & 0xF;
  const int32_t hue = code >> 12 & 0xF, second = code >> 16 & 0xF;
  double h = hue ? hue_degrees[hue - 1] : 0;
  if (second) {
    double other = hue_degrees[second - 1];
    // Blue with green: green counts as 240 and blue as 360.
    if (hue == hue_blue && second == hue_green) h = 360;
    // Both orders of the pair give (240 + 360) / 2 = 300. With blue left at 0 the mean would be
    // 120, which is red.
    if (second == hue_blue && hue == hue_green) other = 360;
    h = (h + other) / 2;
  }
  if (adjective) {
    double toward = hue_degrees[adjective - 1];
    if (adjective == hue_blue && hue == hue_green) toward = 360;  // bluish green
    if (adjective == hue_green && hue == hue_blue) h = 360;       // greenish blue
    // Moves a quarter of the way toward the adjective's hue. REDDISH ORANGE is 160 + (120 - 160) /
    // 4 = 150, and GREENISH BLUE is 360 + (240 - 360) / 4 = 330.
    h += (toward - h) / 4;
    if (h < 0) h += 360;
  }
  hls[0] = h;
  hls[1] = lightness ? lightness_values[lightness - 1] : default_lightness;
  hls[2] = saturation ? saturation_values[saturation - 1] : default_saturation;
}

// Answers the packed code itself, not a row number. A well-formed code that has no row answers 0,
// so recognise goes on to its next test.
int32_t is_TERSCOL_clr(const char* text, int32_t length) {
  if (length <= 0) return 0;
  const int32_t code = pack_code(text, length);
  for (const AbbreviatedColour& c : abbreviated_colours)
    if (code && c.code == code) return code;
  return 0;
}

void TERSCOL_id2clr(int32_t code, double* rgb) {
  for (const AbbreviatedColour& c : abbreviated_colours) {
    if (c.code != code) continue;
    from_bytes(c.red, c.green, c.blue, rgb);
    return;
  }
  // A code without a row gives the middle grey that ggcolor also uses for unknown colours.
  rgb[0] = rgb[1] = rgb[2] = 0.5;
}

void gray2rgb(double level, double* rgb) { rgb[0] = rgb[1] = rgb[2] = level; }

double rgb2gray(const double* rgb, const char* name, int32_t length) {
  // The weights add up to 1, so white comes to 1.0005 and needs the cap. Pure red gives 0.3005,
  // which the message reports as 76 after cutting the fraction.
  const double level = std::min(1.0, 0.30 * rgb[0] + 0.59 * rgb[1] + 0.11 * rgb[2] + 0.0005);
  const bool grey_already = equal(rgb[0], rgb[1]) && equal(rgb[1], rgb[2]);
  if (!grey_already && name && length > 0)
    xpmlog(grey_set, grey_number, length, name, static_cast<int32_t>(level * 255));
  return level;
}

// One channel of the HLS conversion: it climbs from m1 to m2 over 0..60 degrees, stays at m2 up to
// 180, falls back by 240 and is m1 for the rest. The angle may lie at most one turn outside
// 0..360.
double rgb(double m1, double m2, double x) {
  if (x < 0) {
    x += 360;
  } else if (x >= 360) {
    x -= 360;
  }
  if (x < 60) return m1 + (m2 - m1) * x / 60;
  if (x < 180) return m2;
  if (x < 240) return m1 + (m2 - m1) * (240 - x) / 60;
  return m1;
}

void hls2rgb(const double* hls, double* out) {
  const double l = hls[1], s = hls[2];
  if (equal(s, 0)) {
    gray2rgb(l, out);
    return;
  }
  // m2 is the largest channel and m1 the smallest, placed evenly around the lightness. Hue 120,
  // lightness 0.5, saturation 1 gives m2 = 1, m1 = 0 and h = 0, so the channels are 1, 0, 0: red.
  const double m2 = l >= 0.5 ? l + s - l * s : l * (1 + s);
  const double m1 = 2 * l - m2;
  const double h = (integer_degrees(hls[0]) + 240) % 360;  // red 0
  out[0] = rgb(m1, m2, h + 120);
  out[1] = rgb(m1, m2, h);
  out[2] = rgb(m1, m2, h - 120);
}

void rgb2hls(const double* in, double* hls) {
  const double largest = std::max({in[0], in[1], in[2]});
  const double smallest = std::min({in[0], in[1], in[2]});
  const double l = (largest + smallest) / 2;
  hls[1] = l;
  // A grey has no hue, and its zero spread would be the divisor in standard_hue, so hue and
  // saturation are set to 0 and the rest is skipped.
  if (equal(largest, smallest)) {
    hls[0] = 0;
    hls[2] = 0;
    return;
  }
  const double d = largest - smallest;
  hls[2] = l < 0.5 ? d / (largest + smallest) : d / (2 - largest - smallest);
  // Adding 120 turns red 0 into blue 0, the reverse of the 240 added in hls2rgb: red comes out as
  // 120.
  hls[0] = (integer_degrees(standard_hue(in, largest, smallest)) + 120) % 360;  // blue 0
}

void hsv2rgb(const double* hsv, double* out) {
  const double s = hsv[1], v = hsv[2];
  if (equal(s, 0)) {
    gray2rgb(v, out);
    return;
  }
  // fmod keeps the sign of the hue, hence the correction on the next line. Unlike hls2rgb,
  // fractions of a degree count here.
  double h = std::fmod(hsv[0], 360);
  if (h < 0) h += 360;
  h /= 60;
  const int i = static_cast<int>(h);
  const double f = h - i;
  const double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
  // One row per 60-degree sector. Hue 90 with full saturation and value is sector 1 with f = 0.5,
  // giving q, v, p = 0.5, 1, 0.
  const double table[6][3] = {{v, t, p}, {q, v, p}, {p, v, t}, {p, q, v}, {t, p, v}, {v, p, q}};
  // A tiny negative hue plus 360 can round to exactly 360 and give sector 6; the remainder brings
  // it back to 0.
  std::copy_n(table[i % 6], 3, out);
}

void rgb2hsv(const double* in, double* hsv) {
  const double largest = std::max({in[0], in[1], in[2]});
  const double smallest = std::min({in[0], in[1], in[2]});
  hsv[2] = largest;
  // Black has no largest channel to divide by, so its saturation is set to 0.
  hsv[1] = equal(largest, 0) ? 0 : (largest - smallest) / largest;
  hsv[0] = equal(largest, smallest) ? 0 : integer_degrees(standard_hue(in, largest, smallest));
}

void rgb2cmy(const double* in, double* cmy) {
  for (int i = 0; i < 3; ++i) cmy[i] = 1 - in[i];
}

void rgb2cmyk(const double* in, double black_generation, double* cmyk) {
  rgb2cmy(in, cmyk);
  // black_generation is the share of the common ink moved to black. Inks 0.8, 0.6, 0.4 with a
  // share of 0.5 give black 0.2 and leave 0.6, 0.4, 0.2; a share of 0 gives no black.
  const double black = std::min({cmyk[0], cmyk[1], cmyk[2]}) * black_generation;
  for (int i = 0; i < 3; ++i) cmyk[i] -= black;
  cmyk[3] = black;
}

void cmyk2cmy(const double* cmyk, double* cmy) {
  // The cap keeps cmyk2rgb from producing channels below 0 when a heavy ink meets a heavy black.
  for (int i = 0; i < 3; ++i) cmy[i] = std::min(1.0, cmyk[i] + cmyk[3]);
}

void cmyk2rgb(const double* cmyk, double* out) {
  double cmy[3];
  cmyk2cmy(cmyk, cmy);
  for (int i = 0; i < 3; ++i) out[i] = 1 - cmy[i];
}

// Goes through two levels: the ACTIVE value under COLORNAMES names a subkey, and the colour text
// is looked up there as a value of exactly three bytes. On 0 the request is left as it was.
int32_t regcolor(const char* text, int32_t length, ColourRequest* out) {
  if (!text || length <= 0 || !out) return 0;
  host::TaskContext* context = task_context();
  static constexpr char key_name[] = "COLORNAMES";
  static constexpr char active_name[] = "ACTIVE";
  void* key = nullptr;
  if (host::failed(xaaopen(context, nullptr, key_name, sizeof key_name - 1, &key))) return 0;
  int32_t found = 0;
  char active[255];
  int32_t active_length = sizeof active;
  int32_t type = 0;
  void* subkey = nullptr;
  if (!host::failed(xaaqval(context, key, active_name, sizeof active_name - 1, &type, active, &active_length, 0, 0)) &&
      type == host::registry_type::text && active_length > 0 &&
      !host::failed(xaaopen(context, key, active, active_length, &subkey))) {
    uint8_t bytes[3];
    int32_t byte_length = sizeof bytes;
    if (!host::failed(xaaqval(context, subkey, text, length, &type, bytes, &byte_length, 0, 0)) &&
        type == host::registry_type::bytes && byte_length == 3) {
      from_bytes(bytes[0], bytes[1], bytes[2], out->component);
      found = 1;
    }
    xaaclos(context, subkey);
  }
  // Reached on each path after the key was opened; the subkey is closed inside the block that
  // opened it.
  xaaclos(context, key);
  return found;
}

int32_t ggcolor(const char* text, int32_t length, ColourRequest* request, void*) {
  if (!request) return colour_kind::unknown;
  if (!text) length = 0;
  if (length < 0) length = static_cast<int32_t>(std::strlen(text));
  length = wzstrip(text, length);
  std::string upper(text ? text : "", static_cast<size_t>(length));
  const uint8_t* table = v_global_gcb_anchor->upper_case;
  for (char& c : upper) c = static_cast<char>(table[static_cast<uint8_t>(c)]);

  double source[4] = {};
  int32_t kind = colour_kind::unknown;
  // When memory runs out the request is not filled, unlike for an unknown colour, which also
  // answers unknown but delivers a grey.
  if (!cached_site_colour(upper, &kind, source)) return colour_kind::unknown;
  int32_t model = colour_model::rgb;
  // The registry is asked first, so a site colour replaces a built-in one of the same name. Its
  // components are RGB, the model set above.
  if (kind == colour_kind::unknown) kind = recognise(upper.data(), length, source, &model);
  if (kind == colour_kind::unknown) {
    std::fill_n(source, 4, 0.0);
    // An unknown colour is delivered as middle grey in whichever model was asked for, so callers
    // that ignore the kind still get a usable colour.
    gray2rgb(0.5, source);
  }
  deliver(request, source, model, upper.data(), length);
  return kind;
}

int32_t getcolor(const char* text, int32_t length, uint8_t* out) {
  ColourRequest request{};
  request.model = colour_model::rgb_bytes;
  const int32_t kind = ggcolor(text, length, &request, nullptr);
  // The bytes go to offsets 8 to 10 of out, which must therefore hold at least 11 bytes. For an
  // unknown colour out keeps its contents.
  if (kind != colour_kind::unknown && out) std::memcpy(out + 8, request.rgb, 3);
  return kind;
}

void ggcchln(void* cache) {
  host::PoolObject* pool = anchor_pool();
  for (auto* node = static_cast<CacheNode*>(cache); node;) {
    // Read before the release, since the node's memory is gone afterwards. An empty cache, a null
    // pointer, skips the loop.
    CacheNode* next = node->next;
    pool->release(pool, node, -1, 0);
    node = next;
  }
}

}  // namespace kel
