// Title lists from the host's title store, and the colour value. A line's records are walked
// once: attribute records fill the current segment (and the rest of the line), a text record
// closes it and links it into the left, centre or right chain; the chains then give the rows.
#include "common/zuntf.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

#include "common/ggdvget.h"
#include "common/ggzutil.h"
#include "common/wzstr.h"
#include "host/services.h"
#include "host/titles.h"

namespace kel {

namespace {
constexpr int32_t no_memory_for_titles = 1016;

// A unit letter to the size unit code.
struct UnitLetter {
  char letter;
  int32_t unit;
};
constexpr UnitLetter unit_letters[] = {
    {' ', size_unit::font_relative}, {'L', size_unit::font_relative}, {'A', size_unit::none},
    {'D', size_unit::none},          {'C', size_unit::centimetre},    {'I', size_unit::inch},
    {'P', size_unit::percent},       {'T', size_unit::point},
};

// unit_of gives none both for a listed letter without a unit ('A', 'D') and for an unlisted one;
// this test tells them apart. A unit record with 'D' therefore sets the line's unit to none, while
// an unlisted letter leaves it as it was.
bool known_letter(char letter) {
  return std::any_of(std::begin(unit_letters), std::end(unit_letters),
                     [&](const UnitLetter& u) { return u.letter == letter; });
}

int32_t unit_of(char letter) {
  for (const UnitLetter& u : unit_letters)
    if (u.letter == letter) return u.unit;
  return size_unit::none;
}

// A blank letter stands for the block's default height unit.
char resolve_letter(char letter, const host::GraphicsOptions& block) {
  if (letter != ' ') return letter;
  // An index outside 0 to 7 gives '?', which is not in unit_letters and so ends as unit none. The
  // letter found is not resolved a second time: a blank there stays blank and reads as
  // font_relative.
  const int16_t d = block.default_height_unit;
  return d >= 0 && d < 8 ? height_unit_letters[d] : '?';
}

// The unit of a block's height-unit index; an index outside the letters gives unit 0.
int32_t block_unit(int16_t index, const host::GraphicsOptions& block) {
  if (index < 0 || index >= 8) return size_unit::none;
  return unit_of(resolve_letter(height_unit_letters[index], block));
}

// Only the first character is tested, so a name that begins with a blank counts as absent.
bool blank_field(const char* field) { return field[0] == ' ' || field[0] == '\0'; }

// Searches outward from the current task context; the nearest one that has a title store wins.
host::TitleStore* title_store() {
  for (host::TaskContext* c = task_context(); c; c = c->outer)
    if (c->graphics && c->graphics->titles) return c->graphics->titles;
  return nullptr;
}

bool has_by_group_values(host::TaskContext* context) {
  for (host::TaskContext* c = context; c; c = c->outer) {
    // The nearest context with a BY group decides, even when its count is 0; contexts further out
    // are then not asked.
    if (c->graphics && c->graphics->by_group) return c->graphics->by_group->count > 0;
  }
  return false;
}

// Fields are copied out because a record pointer need not be aligned for the wider type. The value
// is taken in the machine's own byte order.
uint16_t u16_at(const uint8_t* r, int offset) {
  uint16_t v;
  std::memcpy(&v, r + offset, 2);
  return v;
}
int32_t i32_at(const uint8_t* r, int offset) {
  int32_t v;
  std::memcpy(&v, r + offset, 4);
  return v;
}

// The defaults the graphics options block gives the segments.
struct Defaults {
  // Points into the options block, as the two font views do, so the block must outlive these
  // defaults.
  const char* colour = nullptr;  // 8 characters
  std::string_view line1_font, other_font;
  bool line1_height = false, text_height = false;
  SizeValue line1{}, text{};
};

Defaults read_defaults(const host::GraphicsOptions& b, bool titles) {
  Defaults d;
  // The title colour comes first and the text colour second, for titles and footnotes alike; the
  // title font and title height below are read for titles only.
  if (!blank_field(b.title_colour)) {
    d.colour = b.title_colour;
  } else if (!blank_field(b.text_colour)) {
    d.colour = b.text_colour;
  }
  auto name = [](const char* field) { return std::string_view(field, static_cast<size_t>(wzstrip(field, 8))); };
  if (!blank_field(b.text_font)) d.other_font = name(b.text_font);
  if (titles) d.line1_font = !blank_field(b.title_font) ? name(b.title_font) : d.other_font;
  if (b.text_height > 0) {
    d.text_height = true;
    d.text = {b.text_height, block_unit(b.text_height_unit, b), 0};
  }
  if (titles) {
    // A title height of 0 is taken as given and only a negative one falls back to the text height,
    // whereas a text height of 0 counts as unset.
    if (b.title_height >= 0) {
      d.line1_height = true;
      d.line1 = {b.title_height, block_unit(b.title_height_unit, b), 0};
    } else if (d.text_height) {
      d.line1_height = true;
      d.line1 = d.text;
    }
  }
  return d;
}

// What a line keeps while its records are walked.
struct LineState {
  // The segment being filled. The line owns it until take_text links it into a chain.
  TitleSegment* current = nullptr;
  // The segment linked last. Text that follows with no new run opened is appended to it.
  TitleSegment* previous = nullptr;
  // Set once a record that opens a new run has been seen for the current segment, and cleared when
  // a fresh segment is made.
  bool pending = false;
  bool has_colour = false;
  ColourValue colour{};
  char font[segment_name_room] = {};
  int32_t font_length = 0;
  bool has_height = false;
  double height = 0;
  int32_t unit = size_unit::none;
  char justification = 0;
  // Left, centre and right, in the order of chain_of's results. The segments belong to the line
  // until place_rows moves them to the list.
  TitleSegment* chain[3] = {};
  // Cells in each chain. Continuation segments are not counted, because they share the cell they
  // follow.
  int32_t count[3] = {};
};

// Copies a name from the text block, at most 256 bytes and never past the block.
int32_t copy_name(const uint8_t* record, const char* text, int32_t text_length, char* to) {
  const int32_t offset = i32_at(record, 8);
  const int32_t length = u16_at(record, 6);
  if (!text || offset < 0 || offset >= text_length) return 0;
  // The stored length is cut to what is left of the text block and to the name's room: offset 10
  // and length 300 in a block of 100 bytes copy 90. No terminator is added, so readers must use
  // the returned length.
  const int32_t n = std::min({length, text_length - offset, segment_name_room});
  std::memcpy(to, text + offset, static_cast<size_t>(n));
  return n;
}

// The builder of one list: owns what it allocated until the list is handed over.
class Builder {
 public:
  Builder(char kind, host::TaskContext* context, char default_justification, const host::GraphicsOptions& block)
      : kind_(kind),
        context_(context),
        pool_(context->pool),
        default_justification_(default_justification),
        block_(block),
        defaults_(read_defaults(block, kind == 'T')),
        by_group_(has_by_group_values(context)) {}
  // Covers each early exit of zungettf. A segment is either in the list, in a chain or the current
  // one, never in two of these places, so the two calls release it once.
  ~Builder() {
    if (list_) zunfretf(&list_, context_);
    release_line();
  }

  bool start() {
    list_ = static_cast<TitleList*>(pool_->allocate(pool_, sizeof(TitleList), host::pool_flags::zero_fill));
    return list_ != nullptr;
  }
  bool add_line(int32_t number, const char* text, int32_t text_length, const uint8_t* records, int32_t record_length);
  // Clearing list_ hands the list to the caller; the destructor then has nothing of it left to
  // free.
  TitleList* finish() { return std::exchange(list_, nullptr); }

 private:
  TitleSegment* new_segment(int32_t line) {
    auto* s = static_cast<TitleSegment*>(pool_->allocate(pool_, sizeof(TitleSegment), host::pool_flags::zero_fill));
    if (s) s->line = line;
    return s;
  }
  void free_segment(TitleSegment* s) { pool_->release(pool_, s, sizeof *s, 0); }
  void apply(const uint8_t* r, const char* text, int32_t text_length);
  void take_text(const uint8_t* r, const char* text, int32_t text_length);
  void complete(TitleSegment& s) const;
  void place_rows();
  void release_line();
  int32_t append_text(TitleSegment& s, const char* from, int32_t n) const;

  const char kind_;
  host::TaskContext* const context_;
  host::PoolObject* const pool_;
  const char default_justification_;
  const host::GraphicsOptions& block_;
  const Defaults defaults_;
  const bool by_group_;
  TitleList* list_ = nullptr;
  // Last segment of the list, kept from line to line so that a new cell is appended without
  // walking the list.
  TitleSegment* tail_ = nullptr;
  int32_t line_number_ = 0;
  LineState line_;
};

// A text longer than the segment holds is cut before the character that does not fit whole
// (in the session's encoding), so that no destination is left half a character.
int32_t Builder::append_text(TitleSegment& s, const char* from, int32_t n) const {
  const int32_t start = s.text_length;
  n = whole_characters(from, n, segment_text_room - start);
  if (n <= 0) return 0;
  std::memcpy(s.text + start, from, static_cast<size_t>(n));
  // The BY substitution works in place on the piece just added and may change its length, so the
  // room passed is what remains after the earlier text. The clamp below then keeps text_length
  // within 0 to 1024.
  if (by_group_) n = xbytitl(s.text + start, n, segment_text_room - start);
  s.text_length = start + std::clamp(n, 0, segment_text_room - start);
  return n;
}

// Fills what the segment's own records left open, in a fixed order: the value last set on this
// line, then the block's default for the first title, then the general default. It must run before
// addtfnode, which picks the chain by the justification settled here.
void Builder::complete(TitleSegment& s) const {
  const bool line1_title = kind_ == 'T' && line_number_ == 1;
  if (!s.colour_set) {
    if (line_.has_colour) {
      s.colour = line_.colour;
      s.colour_set = 1;
    } else if (defaults_.colour) {
      rgb_color(defaults_.colour, &s.colour);
      s.colour_set = 1;
    }
  }
  if (!s.height_set) {
    const SizeValue* from = nullptr;
    SizeValue line_height{line_.height, line_.unit, 0};
    if (line_.has_height) {
      from = &line_height;
    } else if (line1_title && defaults_.line1_height) {
      from = &defaults_.line1;
    } else if (defaults_.text_height) {
      from = &defaults_.text;
    }
    if (from) {
      s.height = *from;
      s.height_set = 1;
      // Marks a height the segment did not set itself; a height or unit record clears the mark.
      s.height_inherited = 1;
    }
  }
  if (s.font_length == 0) {
    std::string_view font;
    if (line_.font_length > 0) {
      font = std::string_view(line_.font, static_cast<size_t>(line_.font_length));
    } else if (line1_title && !defaults_.line1_font.empty()) {
      font = defaults_.line1_font;
    } else {
      font = defaults_.other_font;
    }
    // Font names come from a 256-byte line buffer or an 8-character block field, so they fit the
    // segment's 258 bytes.
    if (!font.empty()) std::memcpy(s.font, font.data(), font.size());
    s.font_length = static_cast<int32_t>(font.size());
  }
  if (!s.justification) s.justification = line_.justification ? line_.justification : default_justification_;
}

void Builder::take_text(const uint8_t* r, const char* text, int32_t text_length) {
  const int32_t offset = i32_at(r, 4);
  int32_t length = i32_at(r, 8);
  const char* from = nullptr;
  if (text && offset >= 0 && offset < text_length && length > 0) {
    // A length that runs past the text block is cut to its end: offset 90 and length 20 in a block
    // of 100 give 10 bytes. A bad offset or an empty run gives length 0, but the record still
    // closes its segment below.
    from = text + offset;
    length = std::min(length, text_length - offset);
  } else {
    length = 0;
  }
  // No record has opened a new run since the last text, so the text joins the previous segment.
  // The current segment stays allocated and is used for the records that follow. The first text of
  // a line has no previous segment and so gets its own.
  if (!line_.pending && line_.previous) {
    append_text(*line_.previous, from, length);
    return;
  }
  TitleSegment& s = *line_.current;
  append_text(s, from, length);
  complete(s);
  addtfnode(kind_, &s, &line_.chain[0], &line_.chain[1], &line_.chain[2], &line_.count[0], &line_.count[1],
            &line_.count[2], list_, line_.previous);
  // The chain owns the segment from here on. Clearing current makes add_line allocate a new one
  // for the next record and keeps release_line from freeing this one twice.
  line_.previous = &s;
  line_.current = nullptr;
}

void Builder::apply(const uint8_t* r, const char* text, int32_t text_length) {
  TitleSegment& s = *line_.current;
  switch (r[0]) {
    case host::title_record::colour:
      // The name is the 8 bytes after the record letter.
      rgb_color(reinterpret_cast<const char*>(r + 1), &s.colour);
      s.colour_set = 1;
      line_.colour = s.colour;
      line_.has_colour = true;
      break;
    case host::title_record::background:
      rgb_color(reinterpret_cast<const char*>(r + 1), &s.background);
      s.background_set = 1;
      break;
    case host::title_record::font:
      s.font_length = copy_name(r, text, text_length, s.font);
      // The name is kept for later segments of the line as well. A name that cannot be copied has
      // length 0, which sends this segment and the later ones back to the block's font.
      std::memcpy(line_.font, s.font, static_cast<size_t>(s.font_length));
      line_.font_length = s.font_length;
      break;
    case host::title_record::link:
      s.link_length = copy_name(r, text, text_length, s.link);
      break;
    case host::title_record::height: {
      double value;
      std::memcpy(&value, r + 4, 8);
      s.height = {value, size_unit::none, 0};
      s.height_set = 1;
      s.height_inherited = 0;
      line_.height = value;
      line_.has_height = true;
      break;
    }
    case host::title_record::unit: {
      const char letter = resolve_letter(static_cast<char>(r[3]), block_);
      // The unit applies to the height the line already holds, so the height record has to come
      // first: height 2 followed by 'C' gives 2 centimetres.
      if (known_letter(letter)) line_.unit = unit_of(letter);
      s.height = {line_.height, line_.unit, 0};
      s.height_set = 1;
      s.height_inherited = 0;
      line_.has_height = true;
      break;
    }
    case host::title_record::justify:
      s.justification = static_cast<char>(r[1]);
      // addtfnode reads this state to tell a new cell from a continued one; place_rows later
      // overwrites it with the cell's position in its row.
      s.state = segment_state::further_cell;  // explicitly justified
      line_.justification = s.justification;
      break;
    case host::title_record::bold: s.bold = 1; break;
    case host::title_record::italic: s.italic = 1; break;
    case host::title_record::u_value: s.u_value = static_cast<int16_t>(u16_at(r, 4)); break;
    default: break;
  }
}

// Letters that make the next text start a segment of its own. A record with another letter still
// changes the current segment, but the next text is appended to the previous one if there is one.
bool sets_pending(uint8_t letter) {
  constexpr std::string_view letters = "CEFHIJPV";
  return letters.find(static_cast<char>(letter)) != std::string_view::npos;
}

bool Builder::add_line(int32_t number, const char* text, int32_t text_length, const uint8_t* records,
                       int32_t record_length) {
  // Dropping the old state is sound only because the previous call ended with release_line; chains
  // still filled here would be lost.
  line_ = LineState{};
  line_number_ = number;
  // A trailing part shorter than one record is ignored, and a line without records adds no row.
  const int32_t count = records ? record_length / host::title_record::size : 0;
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t* r = records + static_cast<ptrdiff_t>(i) * host::title_record::size;
    if (!line_.current) {
      // On failure the segments already chained stay in line_ and the destructor releases them.
      if (!(line_.current = new_segment(number))) return false;
      line_.pending = false;
    }
    const uint8_t letter = r[0];
    if (letter == host::title_record::text || letter == host::title_record::text_x) {
      take_text(r, text, text_length);
      continue;
    }
    if (letter == host::title_record::skip_d || letter == host::title_record::skip_m) {
      // Together with the loop's own step this passes over three records: this one and the two
      // after it.
      i += 2;
      continue;
    }
    if (sets_pending(letter)) line_.pending = true;
    apply(r, text, text_length);
  }
  place_rows();
  release_line();
  return true;
}

// Takes the front cell of a chain: its first segment and the continuations that follow.
TitleSegment* take_cell(TitleSegment*& chain, TitleSegment** last) {
  // The chain must not be empty, since its first segment is read at once. place calls this only
  // while the chain's cell count is above 0.
  TitleSegment* first = chain;
  TitleSegment* end = first;
  while (end->next && end->next->state == segment_state::continuation) end = end->next;
  chain = end->next;
  end->next = nullptr;
  *last = end;
  return first;
}

void Builder::place_rows() {
  // The longest chain sets the number of rows; a line without a text record has only zero counts
  // and gives none.
  const int32_t rows = *std::max_element(std::begin(line_.count), std::end(line_.count));
  auto place = [&](int c, int32_t& cells) {
    TitleSegment* last = nullptr;
    TitleSegment* first = take_cell(line_.chain[c], &last);
    --line_.count[c];
    first->state = cells == 0 ? segment_state::first_cell : segment_state::further_cell;
    // Continuations get the row of the cell they belong to. list_->rows was raised before the
    // call, which makes row numbers start at 1.
    for (TitleSegment* s = first; s; s = s->next) s->row = list_->rows;
    if (tail_) {
      tail_->next = first;
    } else {
      list_->first = first;
    }
    tail_ = last;
    ++cells;
  };
  for (int32_t step = 0; step < rows; ++step) {
    ++list_->rows;
    int32_t cells = 0;
    // A footnote chain joins in only once its remaining cells equal the remaining rows. With two
    // left cells and one right cell, the first row has k = 2 and takes left alone; the second has
    // k = 1 and takes both. For titles both chains start in the first row.
    const int32_t k = rows - step;  // footnotes: bottom-aligned
    for (int c = 0; c < 3; ++c) {
      if (line_.count[c] <= 0) continue;
      if (kind_ == 'F' && line_.count[c] != k) continue;
      place(c, cells);
    }
    list_->most_cells = std::max(list_->most_cells, cells);
  }
}

// After place_rows the chains are empty and only an unused current segment is left; after a failed
// add_line the chains still hold segments.
void Builder::release_line() {
  if (line_.current) free_segment(line_.current);
  line_.current = nullptr;
  for (TitleSegment*& chain : line_.chain) {
    while (chain) free_segment(std::exchange(chain, chain->next));
  }
}

// The chain of a justification letter; letters other than L and R go to the centre.
int chain_of(char justification) {
  if (justification == 'L') return 0;
  if (justification == 'R') return 2;
  return 1;
}

// Lives for one pass of zungettf's loop, so a line's copies go back to the anchor pool, where
// ggtitle made them, on each way out of the pass.
struct TitleCopies {
  char* text = nullptr;
  uint8_t* records = nullptr;
  ~TitleCopies() {
    host::PoolObject* pool = anchor_pool();
    if (text) pool->release(pool, text, -1, 0);
    if (records) pool->release(pool, records, -1, 0);
  }
};
}  // namespace

int32_t ggtitle(char kind, int32_t* number, int32_t* text_length, char** text, int32_t* record_length,
                uint8_t** records) {
  host::TitleStore* store = title_store();
  host::TitleLine* lines = nullptr;
  if (store) lines = kind == 'T' ? store->title : kind == 'F' ? store->footnote : kind == 'N' ? store->note : nullptr;
  // Count mode returns before the other pointers are touched, so the caller may pass null for
  // them. For titles and footnotes the number of the last entry stands, which relies on the
  // entries being in ascending order.
  if (*number == 0) {
    for (host::TitleLine* l = lines; l; l = l->next) *number = kind == 'N' ? *number + 1 : l->number;
    return 0;
  }
  *text_length = *record_length = 0;
  *text = nullptr;
  *records = nullptr;
  host::TitleLine* line = lines;
  for (int32_t i = 1; line; line = line->next, ++i)
    if (kind == 'N' ? i == *number : line->number == *number) break;
  if (!line) return 0;
  host::PoolObject* pool = anchor_pool();
  char* text_copy = nullptr;
  uint8_t* record_copy = nullptr;
  if (line->text_length > 0) {
    text_copy = static_cast<char*>(pool->allocate(pool, static_cast<size_t>(line->text_length), 4));
    if (text_copy) std::memcpy(text_copy, line->text, static_cast<size_t>(line->text_length));
  }
  if (line->record_length > 0) {
    record_copy = static_cast<uint8_t*>(pool->allocate(pool, static_cast<size_t>(line->record_length), 4));
    if (record_copy) std::memcpy(record_copy, line->records, static_cast<size_t>(line->record_length));
  }
  // The outputs are set only when both copies exist, so a failure leaves them null and the caller
  // has nothing to free.
  if ((line->text_length > 0 && !text_copy) || (line->record_length > 0 && !record_copy)) {
    if (text_copy) pool->release(pool, text_copy, line->text_length, 0);
    if (record_copy) pool->release(pool, record_copy, line->record_length, 0);
    xmemmsg(0);
    return no_memory_for_titles;
  }
  *text = text_copy;
  *records = record_copy;
  *text_length = text_copy ? line->text_length : 0;
  *record_length = record_copy ? line->record_length : 0;
  return 0;
}

int32_t addtfnode(char kind, TitleSegment* segment, TitleSegment** left, TitleSegment** centre, TitleSegment** right,
                  int32_t* left_count, int32_t* centre_count, int32_t* right_count, TitleList* list,
                  TitleSegment* previous) {
  const int c = chain_of(segment->justification);
  TitleSegment** chain = c == 0 ? left : c == 2 ? right : centre;
  int32_t* count = c == 0 ? left_count : c == 2 ? right_count : centre_count;
  int32_t* list_count = c == 0 ? &list->left_cells : c == 2 ? &list->right_cells : &list->centre_cells;
  // While a line is being built, further_cell means that the segment had a justification record of
  // its own.
  const bool explicit_justification = segment->state == segment_state::further_cell;
  if (!*chain || kind == 'F' || !explicit_justification) {
    if (*chain && !explicit_justification && previous) {
      // A run that names no justification continues the cell it follows.
      segment->state = segment_state::continuation;
      segment->next = previous->next;
      previous->next = segment;
      return 0;
    }
    // Footnote cells go to the front of the chain, so the one written last takes the highest row.
    // Title cells are appended below and keep their written order.
    segment->next = *chain;
    *chain = segment;
  } else {
    TitleSegment* last = *chain;
    while (last->next) last = last->next;
    last->next = segment;
    segment->next = nullptr;
  }
  // Reached for new cells only; a continuation has returned above. place_rows depends on the count
  // matching the cells in the chain.
  ++*count;
  ++*list_count;
  return 0;
}

int32_t zungettf(int32_t which, TitleList** list, host::TaskContext* context, char default_justification, void*) {
  *list = nullptr;
  const char kind = which == 0 ? 'T' : 'F';
  int32_t count = 0;
  ggtitle(kind, &count, nullptr, nullptr, nullptr, nullptr);
  if (count == 0) return 0;
  if (!context) context = task_context();

  const host::GraphicsOptions* block = ggzge_t(nullptr, nullptr);
  // Declared before the builder and so destroyed after it, because the builder's defaults point
  // into this block.
  std::unique_ptr<host::GraphicsOptions> temporary;
  if (!block) {
    temporary = std::make_unique<host::GraphicsOptions>();
    ggzinit(temporary.get());
    block = temporary.get();
  }

  Builder builder(kind, context, default_justification, *block);
  if (!builder.start()) {
    xmemmsg(0);
    return host::status::no_memory;
  }
  for (int32_t n = 1; n <= count; ++n) {
    TitleCopies copies;
    int32_t number = n, text_length = 0, record_length = 0;
    // ggtitle has already put out the memory message, so only the status is returned here.
    if (ggtitle(kind, &number, &text_length, &copies.text, &record_length, &copies.records) != 0)
      return host::status::no_memory;
    if (!builder.add_line(n, copies.text, text_length, copies.records, record_length)) {
      xmemmsg(0);
      return host::status::no_memory;
    }
  }
  *list = builder.finish();
  return 0;
}

int32_t zunfretf(TitleList** list, host::TaskContext* context) {
  if (!list || !*list) return 0;
  if (!context) context = task_context();
  host::PoolObject* pool = context->pool;
  for (TitleSegment* s = (*list)->first; s;) {
    // The link is read before the segment that holds it is released.
    TitleSegment* next = s->next;
    pool->release(pool, s, sizeof *s, 0);
    s = next;
  }
  pool->release(pool, *list, sizeof **list, 0);
  *list = nullptr;
  return 0;
}

int32_t ggclrst2(char* name, ColourRequest* request) {
  host::GraphicsSubLibrary* sub = ggxget(nullptr);
  if (sub && sub->colours) {
    for (int32_t i = 0; i < sub->colours->count; ++i) {
      // Both names are compared and replaced as full 8-byte fields, so name must be writable for 8
      // bytes. The first match ends the search, and the replacement is not looked up in turn.
      const host::ColourReplacement& e = sub->colours->entries[i];
      if (std::memcmp(e.name, name, 8) != 0) continue;
      std::memcpy(name, e.replacement, 8);
      break;
    }
  }
  // The replacement has already been made when this refuses the name, and request is left as the
  // caller set it.
  if (sub && sub->control && sub->control->device_counter > 0 && sub->device &&
      !(sub->device->flags & (host::device_flags::colour_device | host::device_flags::colour_names)))
    return colour_kind::unknown;
  return ggcolor(name, wzstrip(name, 8), request, nullptr);
}

int32_t ggclrst(const char* name, ColourLookup* result) {
  // Colour kind code to colour notation code.
  static constexpr int32_t notation[] = {4, 1, 2, 3, 5, 6, -1, 0, -1, -1, 1, -1};
  std::memset(result->name, ' ', sizeof result->name);
  result->red = result->green = result->blue = 0;
  char local[8];
  // ggclrst2 may replace the name in place, so it works on a copy and the caller's name stays as
  // it was.
  std::memcpy(local, name, sizeof local);
  ColourRequest request{};
  request.model = colour_model::rgb_bytes;
  const int32_t kind = ggclrst2(local, &request);
  if (kind != colour_kind::unknown) {
    result->red = request.rgb[0];
    result->green = request.rgb[1];
    result->blue = request.rgb[2];
  }
  // The kind is the index: kind 10 gives notation 1 and kind 7 gives 0. A kind outside the table
  // gives -1.
  return kind >= 0 && kind < static_cast<int32_t>(std::size(notation)) ? notation[kind] : -1;
}

void rgb_color(const char* name, ColourValue* value) {
  static constexpr char digits[] = "0123456789ABCDEF";
  ColourLookup lookup{};
  ggclrst(name, &lookup);
  *value = ColourValue{};
  value->red = lookup.red;
  value->green = lookup.green;
  value->blue = lookup.blue;
  value->text[0] = '#';
  const uint8_t bytes[3] = {lookup.red, lookup.green, lookup.blue};
  // Each byte gives two digits, high half first, at positions 1 to 6. Red 255, green 128 and blue
  // 0 give "#FF8000". The seven characters fill the field, so there is no terminator. A colour
  // ggclrst does not know leaves the bytes 0 and gives "#000000".
  for (int i = 0; i < 3; ++i) {
    value->text[1 + 2 * i] = digits[bytes[i] >> 4];
    value->text[2 + 2 * i] = digits[bytes[i] & 0xF];
  }
}

}  // namespace kel
