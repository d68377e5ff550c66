// TEMPLATE.EVENT: its loader, new, restore (the compiled event stream into records),
// resolve (target, style and the events each TRIGGER names) and begin_end. The stream
// comes from the template store, which may hold damaged or foreign data, so restore
// checks every record against what came before it and rejects a stream that breaks the
// format, with a logged message and the tagset engine's quiet status.
#include "tagsets/zunevt.h"

#include <cstdint>
#include <iterator>
#include <string_view>
#include <utility>
#include <vector>

#include "common/attrs.h"
#include "common/classarg.h"
#include "common/classload.h"
#include "common/putit.h"
#include "common/wobmth.h"
#include "common/wzstr.h"
#include "host/services.h"
#include "host/styles.h"
#include "tagsets/template_trace.h"

namespace {

using event_template::Condition;
using event_template::EventFields;
using event_template::Operand;
using event_template::Statement;
using host::AttributeItem;
using host::Status;
namespace tag = host::event_tag;

// The host part of a template object, reached through TEMPLATE.TEMPLATE, this class's parent.
host::TemplatePart& part_of(void* object, const void* class_argument) {
  return host::template_part(
      object, static_cast<const host::ClassLoadRequest*>(class_argument)->parent_class);
}

void* allocate(host::Object* object, size_t size) {
  host::PoolObject* pool = object->pool;
  return pool->allocate(pool, size, host::pool_flags::zero_fill);
}

// ---- new

Status event_new(void* info, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  if (count < 1 || !list) return host::status::bad_request;
  list[0].code = host::attr::positional;
  list[0].type = host::type::object;
  auto* request = static_cast<host::ClassLoadRequest*>(class_argument);
  const Status status = host::call_slot(request->parent_class->new_slot, info,
                                        host::selector::new_object, count, list);
  if (host::failed(status)) return status;
  host::TemplatePart& part = part_of(list[0].value.address, class_argument);
  part.flags |= host::template_flags::event;
  TemplateTrace trace(part, class_argument, host::selector::new_object);
  return status;
}

// ---- restore

// Reads the stream at the cursor: 2-byte values from even positions and 4-byte values from
// multiples of 4, counted from the start of the data, little-endian. Reading past the
// length fails and leaves the cursor where it was.
class StreamReader {
 public:
  explicit StreamReader(host::StreamCursor& cursor) : cursor_(cursor) {}

  bool valid() const {
    return cursor_.length >= 0 && cursor_.position >= 0 && (cursor_.data || cursor_.length == 0);
  }
  bool get16(int32_t& value) {
    uint8_t bytes[2];
    if (!take(2, bytes)) return false;
    value = static_cast<int16_t>(static_cast<uint16_t>(bytes[0] | bytes[1] << 8));
    return true;
  }
  bool get32(int32_t& value) {
    uint8_t bytes[4];
    if (!take(4, bytes)) return false;
    value = static_cast<int32_t>(
        static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
        static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24);
    return true;
  }
  // Bytes not read yet: a bound on how many records can still follow.
  int64_t left() const { return int64_t{cursor_.length} - cursor_.position; }

 private:
  bool take(int64_t width, uint8_t* out) {
    const int64_t at = (int64_t{cursor_.position} + width - 1) / width * width;
    if (at + width > cursor_.length) return false;
    for (int64_t i = 0; i < width; ++i) out[i] = cursor_.data[at + i];
    cursor_.position = static_cast<int32_t>(at + width);
    return true;
  }
  host::StreamCursor& cursor_;
};

// ---- conditions tested twice in a row

// Only literals, event variables and style values: what a run of output statements leaves
// as it was.
bool plain_condition(const Condition& c) {
  for (const Operand* o = c.operands; o; o = o->next) {
    if (o->kind != host::operand_kind::literal && o->kind != host::operand_kind::variable &&
        o->kind != host::operand_kind::style)
      return false;
  }
  return true;
}

std::string_view operand_text(const Operand& o) {
  return o.text && o.length > 0 ? std::string_view(o.text, static_cast<size_t>(o.length))
                                : std::string_view();
}

bool same_condition(const Condition& a, const Condition& b) {
  if (a.kind != b.kind || a.negate != b.negate) return false;
  const Operand* x = a.operands;
  const Operand* y = b.operands;
  for (; x && y; x = x->next, y = y->next) {
    if (x->kind != y->kind) return false;
    if (host::operand_kind::has_value(x->kind) ? x->value.number != y->value.number
                                               : operand_text(*x) != operand_text(*y))
      return false;
  }
  return !x && !y;
}

// BLOCK, UNBLOCK, NDENT, XDENT, and output statements of literals, event variables and line
// ends change no event variable and no style value. (An output statement of a style value
// may write a character value back in lower case; a TRIGGER opens environments and sets
// STATE.)
bool leaves_values(const Statement& s) {
  switch (s.kind) {
    case host::statement_kind::put:
    case host::statement_kind::putq:
    case host::statement_kind::putl:
      for (const Operand* o = s.operands; o; o = o->next) {
        if (o->kind != host::operand_kind::literal && o->kind != host::operand_kind::variable &&
            o->kind != host::operand_kind::line_end)
          return false;
      }
      return true;
    case host::statement_kind::block:
    case host::statement_kind::unblock:
    case host::statement_kind::ndent:
    case host::statement_kind::xdent:
      return true;
    default:
      return false;
  }
}

void mark_repeats(Statement* list, int32_t count) {
  for (int32_t i = 1; i < count; ++i) {
    const Statement& before = list[i - 1];
    Statement& s = list[i];
    s.repeats_condition = s.condition && before.condition && plain_condition(*s.condition) &&
                          same_condition(*before.condition, *s.condition) &&
                          leaves_values(before);
  }
}

// ---- conditions decided by their form

bool names_a_value(const Operand& o) {
  return o.kind == host::operand_kind::variable || o.kind == host::operand_kind::style;
}

// A style attribute that no slot holds reads as "skipped", whatever environment is open.
bool never_held(const Operand& o) {
  return o.kind == host::operand_kind::style && host::style::slot_of(o.value.number) == 0;
}

// The forms nearly every condition takes: CMP of a literal and one value, ANY or EXISTS of one
// value. CMP with a first operand that no slot holds is false, and with such a second operand
// true; ANY or EXISTS of one is true.
void prepare_condition(Condition& c) {
  c.form = event_template::condition_form::general;
  const Operand* a = c.operands;
  if (!a) return;
  const Operand* b = a->next;
  const bool negate = c.negate != 0;
  auto fix = [&](bool answer) {
    c.form = event_template::condition_form::fixed;
    c.answer = static_cast<int8_t>(answer != negate);
  };
  auto value = [&](const Operand& o, int8_t form) {
    c.form = form;
    c.style_value = o.kind == host::operand_kind::style;
    c.number = o.kind == host::operand_kind::style ? host::style::slot_of(o.value.number)
                                                    : o.value.number;
  };
  const bool any = c.kind == host::condition_kind::any || c.kind == host::condition_kind::all_set;
  if (any && !b && names_a_value(*a)) {
    if (never_held(*a)) return fix(true);
    return value(*a, event_template::condition_form::exists);
  }
  if (c.kind != host::condition_kind::all_equal || !b || b->next) return;
  const bool literal_a = a->kind == host::operand_kind::literal;
  const bool literal_b = b->kind == host::operand_kind::literal;
  const Operand* named = literal_a ? b : literal_b ? a : nullptr;
  if (!named || !names_a_value(*named)) return;
  if (never_held(*named)) return fix(named == b);
  const Operand& literal = literal_a ? *a : *b;
  value(*named, event_template::condition_form::compare);
  c.literal = literal.text;
  c.literal_length = literal.text ? literal.length : 0;
}

void prepare_conditions(Statement* list, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    if (list[i].condition) prepare_condition(*list[i].condition);
  }
}

// ---- runs of literal output

// An output statement whose operands are literals and line ends alone.
bool literal_only(const Statement& s) {
  if (s.kind != host::statement_kind::put && s.kind != host::statement_kind::putq &&
      s.kind != host::statement_kind::putl)
    return false;
  for (const Operand* o = s.operands; o; o = o->next) {
    if (o->kind != host::operand_kind::literal && o->kind != host::operand_kind::line_end)
      return false;
  }
  return true;
}

// The pieces of a run, as the statements would write them one by one with no indentation in
// force: a literal is a text piece (with the line end when an NL follows it), an NL on its own
// a line end, PUTL a line end at the end. Texts written one after the other without a line
// end between them become one piece; an empty text writes nothing, but still leaves the
// line-start flag cleared.
class RunPieces {
 public:
  void literal(std::string_view text, bool line_end) {
    if (!text.empty()) {
      if (!open_) {
        pieces_.push_back({text.size(), 0, text});
        open_ = true;
      } else {
        Piece& p = pieces_.back();
        p.joined = true;
        p.text = {};
        p.length += text.size();
      }
      texts_.push_back({pieces_.size() - 1, text});
    }
    if (line_end) this->line_end();
    line_start_ = line_end ? 1 : 0;
  }
  void line_end() {
    if (open_) {
      pieces_.back().flags = kel::piece::line_end;
      open_ = false;
    } else {
      pieces_.push_back({0, kel::piece::line_end | kel::piece::transcode, {}});
    }
    line_start_ = 1;
  }
  void statement(const Statement& s) {
    const Operand* o = s.operands;
    while (o) {
      const Operand* next = o->next;
      if (o->kind == host::operand_kind::line_end) {
        line_end();
        o = next;
        continue;
      }
      const bool ends_line = next && next->kind == host::operand_kind::line_end;
      literal(o->text && o->length > 0 ? std::string_view(o->text, static_cast<size_t>(o->length))
                                       : std::string_view(),
              ends_line);
      o = ends_line ? next->next : next;
    }
    if (s.kind == host::statement_kind::putl) line_end();
  }

  // Fills the run's first statement; the pieces and joined texts come from the event's pool.
  Status finish(host::Object* event, Statement& first, Statement& last) {
    if (pieces_.size() > static_cast<size_t>(most_pieces)) return host::status::ok;
    first.run_last = &last;
    first.run_line_start = static_cast<int8_t>(line_start_);
    first.run_piece_count = static_cast<int16_t>(pieces_.size());
    if (pieces_.empty()) return host::status::ok;
    auto* items = static_cast<AttributeItem*>(
        allocate(event, sizeof(AttributeItem) * pieces_.size()));
    if (!items) return host::status::no_memory;
    for (size_t i = 0; i < pieces_.size(); ++i) {
      Piece& p = pieces_[i];
      if (p.joined) {
        auto* text = static_cast<char*>(allocate(event, p.length));
        if (!text) return host::status::no_memory;
        size_t at = 0;
        for (const Text& t : texts_) {
          if (t.piece != i) continue;
          for (char c : t.text) text[at++] = c;
        }
        p.text = std::string_view(text, p.length);
      }
      items[i] = kel::text_piece(p.text.data(), static_cast<int32_t>(p.text.size()), p.flags);
    }
    first.run_pieces = items;
    return host::status::ok;
  }

 private:
  static constexpr int32_t most_pieces = INT16_MAX;
  struct Piece {
    size_t length;
    int32_t flags;
    std::string_view text;  // empty while joined texts wait to be copied
    bool joined = false;
  };
  struct Text {
    size_t piece;
    std::string_view text;
  };
  std::vector<Piece> pieces_;
  std::vector<Text> texts_;
  bool open_ = false;  // the last piece is a text without a line end: the next text joins it
  int32_t line_start_ = -1;
};

// The parts of an output statement of one value (see Statement::value_operand): [literal]
// value [NL] [literal [NL]].
void prepare_value(Statement& s) {
  if (s.kind != host::statement_kind::put && s.kind != host::statement_kind::putq &&
      s.kind != host::statement_kind::putl)
    return;
  namespace kind = host::operand_kind;
  const Operand* o = s.operands;
  const Operand* prefix = nullptr;
  if (o && o->kind == kind::literal) {
    prefix = o;
    o = o->next;
  }
  if (!o || !names_a_value(*o) || never_held(*o)) return;
  const Operand* value = o;
  o = o->next;
  const bool value_line_end = o && o->kind == kind::line_end;
  if (value_line_end) o = o->next;
  const Operand* suffix = nullptr;
  bool suffix_line_end = false;
  if (o && o->kind == kind::literal) {
    suffix = o;
    o = o->next;
    suffix_line_end = o && o->kind == kind::line_end;
    if (suffix_line_end) o = o->next;
  }
  if (o) return;
  s.value_operand = value;
  s.value_prefix = prefix;
  s.value_suffix = suffix;
  s.value_line_end = static_cast<int8_t>(value_line_end);
  s.suffix_line_end = static_cast<int8_t>(suffix_line_end);
}

// A run starts at a literal output statement that is first in its list, has a condition, or
// follows a statement that is not an unconditional literal one; it goes on through the
// unconditional literal statements after it. Every other way into a list (after a TRIGGER,
// after a statement whose condition failed) reaches a statement that starts a run itself.
Status prepare_runs(host::Object* event, Statement* list, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    Statement& s = list[i];
    if (!literal_only(s)) continue;
    const bool inside = i > 0 && !s.condition && !list[i - 1].condition &&
                        literal_only(list[i - 1]);
    if (inside) continue;
    RunPieces run;
    run.statement(s);
    int32_t last = i;
    if (!s.condition) {
      while (last + 1 < count && !list[last + 1].condition && literal_only(list[last + 1])) {
        ++last;
        run.statement(list[last]);
      }
    }
    if (Status status = run.finish(event, s, list[last]); host::failed(status)) return status;
  }
  return host::status::ok;
}

// The fewest bytes a statement (tag and kind) and an operand (kind and string id) take.
constexpr int64_t smallest_statement = 6;
constexpr int64_t smallest_operand = 6;
constexpr int32_t most_in_int16 = INT16_MAX;

// Reading one stream. Every check that fails answers damaged_event_stream.
class EventRestore {
 public:
  EventRestore(host::Object* event, EventFields& fields, host::Object* string_manager,
               StreamReader& in)
      : event_(event), fields_(fields), manager_(string_manager), in_(in) {}

  Status run() {
    for (;;) {
      int32_t t = 0;
      if (!in_.get16(t)) return damaged();
      Status status = host::status::ok;
      switch (t) {
        case tag::begin_list:
        case tag::finish_list:
          status = open_list(t == tag::begin_list);
          break;
        case tag::statement:
          status = next_statement();
          break;
        case tag::condition:
          status = condition();
          break;
        case tag::operand_count:
          status = operand_count();
          break;
        case tag::operands:
          status = operands();
          break;
        case tag::event_name:
          status = event_name();
          break;
        case tag::skipped_word: {
          int32_t ignored = 0;
          if (!in_.get32(ignored)) return damaged();
          break;
        }
        case tag::skipped:
          break;
        case tag::end:
          if (!list_complete() || !condition_settled()) return damaged();
          mark_repeats(fields_.begin, fields_.begin_count);
          mark_repeats(fields_.finish, fields_.finish_count);
          prepare_conditions(fields_.begin, fields_.begin_count);
          prepare_conditions(fields_.finish, fields_.finish_count);
          for (int32_t i = 0; i < fields_.begin_count; ++i) prepare_value(fields_.begin[i]);
          for (int32_t i = 0; i < fields_.finish_count; ++i) prepare_value(fields_.finish[i]);
          if (Status s = prepare_runs(event_, fields_.begin, fields_.begin_count);
              host::failed(s))
            return s;
          return prepare_runs(event_, fields_.finish, fields_.finish_count);
        default:
          return damaged();
      }
      if (host::failed(status)) return status;
    }
  }

 private:
  static Status damaged() { return host::status::damaged_event_stream; }

  bool list_complete() const { return filled_ == list_count_; }
  // A condition whose counted operands have not come yet would be run without them.
  bool condition_settled() const { return !condition_ || condition_->count == 0; }

  // 440 / 458: at most one of each, and only once the list before it is complete.
  Status open_list(bool begin) {
    int32_t n = 0, mark = 0;
    if (!in_.get32(n) || !in_.get32(mark)) return damaged();
    bool& seen = begin ? begin_seen_ : finish_seen_;
    if (seen || !list_complete() || !condition_settled()) return damaged();
    // Counts travel in the int16 fields of TRIGGER records; more statements than the bytes
    // left could hold is a damaged count.
    if (n < 0 || n > most_in_int16 || n > in_.left() / smallest_statement) return damaged();
    seen = true;
    list_ = nullptr;
    list_count_ = 0;
    filled_ = 0;
    current_ = nullptr;
    count_pending_ = false;
    if (n == 0) return host::status::ok;
    list_ = static_cast<Statement*>(allocate(event_, sizeof(Statement) * static_cast<size_t>(n)));
    if (!list_) return host::status::no_memory;
    list_count_ = n;
    (begin ? fields_.begin : fields_.finish) = list_;
    (begin ? fields_.begin_count : fields_.finish_count) = n;
    (begin ? fields_.begin_mark : fields_.finish_mark) = mark;
    return host::status::ok;
  }

  // 1603: the next record of the open list, chained after the one before.
  Status next_statement() {
    int32_t kind = 0;
    if (!in_.get32(kind)) return damaged();
    if (!list_ || filled_ >= list_count_ || !condition_settled()) return damaged();
    Statement* s = &list_[filled_];
    if (filled_ > 0) list_[filled_ - 1].next = s;
    s->next = nullptr;
    s->kind = kind;
    ++filled_;
    current_ = s;
    condition_ = nullptr;
    count_pending_ = false;
    return host::status::ok;
  }

  // 120: the condition of the current statement; the next 2689 gives its operands.
  Status condition() {
    int32_t kind = 0, negate = 0, count = 0;
    if (!in_.get32(kind) || !in_.get32(negate) || !in_.get32(count)) return damaged();
    if (!current_ || (negate != 0 && negate != 1) || count < 0 || !condition_settled())
      return damaged();
    auto* c = static_cast<Condition*>(allocate(event_, sizeof(Condition)));
    if (!c) return host::status::no_memory;
    c->kind = kind;
    c->negate = negate;
    c->count = count;
    current_->condition = c;
    condition_ = c;
    pending_count_ = count;
    count_pending_ = true;
    return host::status::ok;
  }

  // 505: the count of the current statement's own operands.
  Status operand_count() {
    int32_t count = 0;
    if (!in_.get32(count)) return damaged();
    if (!current_ || count < 0 || !condition_settled()) return damaged();
    condition_ = nullptr;
    pending_count_ = count;
    count_pending_ = true;
    return host::status::ok;
  }

  // 2689: the operands the last 120 or 505 counted, for the condition or the statement. A
  // statement that names an event keeps its name where operands would go, so it takes none.
  Status operands() {
    if (!current_ || !count_pending_) return damaged();
    const int32_t count = pending_count_;
    count_pending_ = false;
    if (!condition_ && host::statement_kind::names_event(current_->kind)) return damaged();
    if (count > in_.left() / smallest_operand) return damaged();
    Operand* first = nullptr;
    if (count > 0) {
      first = static_cast<Operand*>(allocate(event_, sizeof(Operand) * static_cast<size_t>(count)));
      if (!first) return host::status::no_memory;
    }
    for (int32_t i = 0; i < count; ++i) {
      if (Status s = read_operand(first[i]); host::failed(s)) return s;
      if (i > 0) first[i - 1].next = &first[i];
    }
    // Attached only once every operand has been read.
    if (condition_) {
      condition_->operands = first;
      condition_ = nullptr;
    } else {
      current_->operands = first;
    }
    return host::status::ok;
  }

  Status read_operand(Operand& o) {
    int32_t kind = 0, id = 0;
    if (!in_.get32(kind) || !in_.get16(id)) return damaged();
    if (kind < 0 || kind > host::operand_kind::last) return damaged();
    o.kind = kind;
    if (Status s = restore_string(id, o.reference); host::failed(s)) return s;
    if (host::operand_kind::has_value(kind)) {
      if (!in_.get32(o.value.number)) return damaged();
      if (kind == host::operand_kind::variable &&
          (o.value.number < 0 || o.value.number >= host::event_variable_count)) {
        return damaged();
      }
      return host::status::ok;
    }
    if (kind == host::operand_kind::line_end) return host::status::ok;
    o.value.reference = o.reference;
    return characters(o.reference, o.length, o.text);
  }

  // 543: the event a TRIGGER, BLOCK or UNBLOCK names, and the TRIGGER mode.
  Status event_name() {
    int32_t id = 0, mode = 0;
    if (!in_.get16(id)) return damaged();
    if (!current_ || !host::statement_kind::names_event(current_->kind) || !condition_settled())
      return damaged();
    condition_ = nullptr;
    void* reference = nullptr;
    if (Status s = restore_string(id, reference); host::failed(s)) return s;
    current_->event_name = reference;
    if (Status s = characters(reference, current_->event_name_length, current_->event_name_text);
        host::failed(s)) {
      return s;
    }
    if (!in_.get32(mode)) return damaged();
    current_->trigger_mode = static_cast<int8_t>(mode & 0xFF);
    return host::status::ok;
  }

  // String id 0 is no text; any other id must restore.
  Status restore_string(int32_t id, void*& reference) {
    reference = id == 0 ? nullptr : zunrstr(manager_, id);
    return id != 0 && !reference ? damaged() : host::status::ok;
  }

  Status characters(void* reference, int16_t& length, const char*& text) {
    const char* chars = nullptr;
    int32_t n = 0;
    if (host::failed(zunsraw(manager_, reference, &chars, &n)) || n < 0 || n > most_in_int16)
      return damaged();
    length = static_cast<int16_t>(n);
    text = chars;
    return host::status::ok;
  }

  host::Object* event_;
  EventFields& fields_;
  host::Object* manager_;
  StreamReader& in_;
  bool begin_seen_ = false;
  bool finish_seen_ = false;
  Statement* list_ = nullptr;
  int32_t list_count_ = 0;
  int32_t filled_ = 0;
  Statement* current_ = nullptr;
  Condition* condition_ = nullptr;  // set from a 120 until its 2689
  int32_t pending_count_ = 0;
  bool count_pending_ = false;
};

// Item 0 the cursor, item 1 the address of the word holding the string manager.
Status event_restore(void* object, void* class_argument, int32_t selector, int32_t count,
                     AttributeItem* list) {
  auto* request = static_cast<host::ClassLoadRequest*>(class_argument);
  host::TemplatePart& part = part_of(object, class_argument);
  TemplateTrace trace(part, class_argument, selector);
  EventFields& fields = kel::instance_data<EventFields>(object, class_argument);
  fields.reads_known = 0;
  fields.plans[0] = fields.plans[1] = nullptr;

  Status status =
      wobmth(object, request->parent_class, host::template_selector::restore, count, list);
  if (!host::failed(status)) {
    auto* cursor =
        count >= 2 && list ? static_cast<host::StreamCursor*>(kel::item_object(list[0])) : nullptr;
    auto* manager_word =
        count >= 2 && list ? static_cast<host::Object**>(kel::item_object(list[1])) : nullptr;
    status = host::status::bad_request;
    if (cursor && manager_word) {
      StreamReader in(*cursor);
      if (in.valid()) {
        EventRestore reading(static_cast<host::Object*>(object), fields, *manager_word, in);
        status = reading.run();
      }
    }
  }
  if (!host::failed(status)) return status;
  // A stream that failed leaves no lists behind: the event is inert.
  fields.begin = fields.finish = nullptr;
  fields.begin_count = fields.finish_count = 0;
  fields.begin_mark = fields.finish_mark = 0;
  if (!host::same_status(status, host::status::tagset_quiet)) xprrlog(0, status);
  return host::status::tagset_quiet;
}

// ---- resolve

// The target kind a stored target word gives: "CONTENTS" in any case; the other words
// exactly as written; anything else, or no word, the default target.
int32_t target_kind(const host::TemplatePart& part) {
  struct Word {
    const char* text;
    int32_t length;
    int32_t kind;
  };
  constexpr Word exact[] = {
      {"BODY", 4, host::target_kind::body},   {"DEFAULT", 7, host::target_kind::default_target},
      {"FRAME", 5, host::target_kind::frame}, {"STYLE", 5, host::target_kind::style},
      {"CODE", 4, host::target_kind::code},
  };
  const AttributeItem* stored = host::stored_attribute(part, host::template_attr::target);
  if (!stored || !stored->value.address) return host::target_kind::default_target;
  const char* text = nullptr;
  int32_t length = 0;
  if (host::failed(zungstr(part.string_manager, stored->value.address, &text, &length)) || !text) {
    return host::target_kind::default_target;
  }
  if (wzsteqn(text, length, "CONTENTS", 8) == 1) return host::target_kind::contents;
  for (const Word& w : exact) {
    if (wzstcom(text, length, w.text, w.length) == 0) return w.kind;
  }
  return host::target_kind::default_target;
}

void* stored_style(const host::TemplatePart& part) {
  const AttributeItem* stored = host::stored_attribute(part, host::template_attr::style);
  return stored ? stored->value.address : nullptr;
}

// Binds one TRIGGER to the event its name finds in the tagset (null when none does).
void bind_trigger(Statement& s, void* tagset, const host::TemplatePart& part,
                  const void* class_argument) {
  s.triggered_event = nullptr;
  s.triggered_begin = s.triggered_finish = nullptr;
  s.triggered_begin_count = s.triggered_finish_count = 0;
  s.triggered_marks = 0;
  s.triggered_style_length = 0;
  s.triggered_style_text = nullptr;
  s.triggered_target = 0;
  if (!s.event_name_text) return;
  auto* found = static_cast<host::Object*>(
      zungstl(tagset, part.string_manager, 0, s.event_name_text, s.event_name_length));
  // Only an event can be triggered.
  if (!found || found->class_node != kel::class_info(class_argument)->node) return;
  const EventFields& triggered = kel::instance_data<EventFields>(found, class_argument);
  const host::TemplatePart& triggered_part = part_of(found, class_argument);
  s.triggered_event = found;
  s.triggered_begin = triggered.begin;
  s.triggered_finish = triggered.finish;
  s.triggered_begin_count = static_cast<int16_t>(triggered.begin_count);
  s.triggered_finish_count = static_cast<int16_t>(triggered.finish_count);
  s.triggered_marks = static_cast<int8_t>((triggered.begin_mark | triggered.finish_mark) != 0);
  if (void* style = stored_style(triggered_part)) {
    const char* text = nullptr;
    int32_t length = 0;
    if (!host::failed(zunsraw(triggered_part.string_manager, style, &text, &length)) &&
        length > 0 && length <= most_in_int16) {
      s.triggered_style_text = text;
      s.triggered_style_length = static_cast<int16_t>(length);
    }
  }
  s.triggered_target = static_cast<int8_t>(target_kind(triggered_part));
}

// Item 0: the tagset being restored.
Status event_resolve(void* object, void* class_argument, int32_t selector, int32_t count,
                     AttributeItem* list) {
  host::TemplatePart& part = part_of(object, class_argument);
  TemplateTrace trace(part, class_argument, selector);
  EventFields& fields = kel::instance_data<EventFields>(object, class_argument);
  fields.reads_known = 0;
  fields.plans[0] = fields.plans[1] = nullptr;
  fields.style = stored_style(part);
  if (fields.target == 0) fields.target = target_kind(part);
  void* tagset = count >= 1 && list ? kel::item_object(list[0]) : nullptr;
  for (auto [statements, n] : {std::pair{fields.begin, fields.begin_count},
                               std::pair{fields.finish, fields.finish_count}}) {
    for (int32_t i = 0; i < n; ++i) {
      if (statements[i].kind == host::statement_kind::trigger)
        bind_trigger(statements[i], tagset, part, class_argument);
    }
  }
  return host::status::ok;
}

// ---- begin_end

Status event_begin_end(void* object, void* class_argument, int32_t selector, int32_t count,
                       AttributeItem* list) {
  TemplateTrace trace(part_of(object, class_argument), class_argument, selector);
  const EventFields& f = kel::instance_data<EventFields>(object, class_argument);
  const AttributeItem answers[] = {
      kel::int_item(0, f.begin_mark),   kel::int_item(0, f.finish_mark),
      kel::int_item(0, f.begin_count),  kel::address_item(0, f.begin),
      kel::int_item(0, f.finish_count), kel::address_item(0, f.finish),
      kel::int_item(0, f.target),
  };
  for (int32_t i = 0; list && i < count && i < static_cast<int32_t>(std::size(answers)); ++i)
    list[i] = answers[i];
  return host::status::ok;
}

// ---- the class

using kel::Registration;
constexpr kel::MethodRegistration methods[] = {
    {host::selector::new_object, &event_new, host::registration::class_method},
    {host::template_selector::resolve, &event_resolve},
    {host::template_selector::parse, nullptr, host::registration::instance_method,
     Registration::declared},
    {host::template_selector::host_262, nullptr, host::registration::instance_method,
     Registration::declared},
    {host::template_selector::host_183, nullptr, host::registration::instance_method,
     Registration::declared},
    {host::template_selector::restore, &event_restore},
    {host::template_selector::export_interface, nullptr, host::registration::instance_method,
     Registration::forwarding},
    {host::template_selector::host_264, nullptr, host::registration::instance_method,
     Registration::forwarding},
    {host::template_selector::host_1810, nullptr, host::registration::instance_method,
     Registration::declared},
    {host::template_selector::begin_end, &event_begin_end},
};
constexpr const char* module_names[] = {"KELXML  ", "KELZUNM "};

}  // namespace

host::Status zunevt(host::ClassLoadRequest* request) {
  return kel::load_class(request, {.name_space = "TEMPLATE",
                                   .class_name = "EVENT",
                                   .parent = "TEMPLATE.TEMPLATE",
                                   .module_names = module_names,
                                   .class_flags = 1,
                                   .instance_size = sizeof(EventFields),
                                   .methods = methods});
}
