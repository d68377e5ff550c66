// Event statements and output pieces. An output statement turns its operands into pieces of
// the document's piece list: a literal followed by a value is written only with that value,
// a value followed by NL carries the line end itself, and blanks of indentation open a line.
// Choices of this build, where the plain reading would lose output:
// - The piece list holds 200 pieces; it is written out before a piece that would not fit, so
//   a statement may have any number of operands.
// - An NL right after another NL writes a line end of its own (a blank line).
// - CMP keeps the first operand's macro value until the condition is decided, since every
//   later operand is compared with it.
#include "tagsets/xmlstmt.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <cstring>

#include "common/attrs.h"
#include "common/wzstr.h"
#include "host/services.h"
#include "host/styles.h"
#include "markup/mrkdoc.h"
#include "tagsets/xmldoc.h"

namespace xml {

namespace {

using event_template::Condition;
using event_template::Operand;
using event_template::Statement;
using host::AttributeItem;
using host::Status;
namespace kind = host::operand_kind;

// ---- pieces

constexpr int32_t pending_limit = 196;

AttributeItem line_end_piece() {
  return kel::text_piece("", 0, kel::piece::line_end | kel::piece::transcode);
}

AttributeItem indentation_piece(int32_t blanks) {
  AttributeItem item = kel::int_item(host::attr::positional, blanks);
  item.word = kel::piece::blanks;
  return item;
}

AttributeItem text_piece(std::string_view text, int32_t flags) {
  return kel::text_piece(text.data(), static_cast<int32_t>(text.size()), flags);
}

// A piece that would not fit sends the pending ones out first.
Status add_piece(EventDocument& d, const AttributeItem& piece) {
  kel::PutBlock* put = d.put;
  if (put->piece_count >= kel::max_pieces) {
    if (Status s = write_pieces(d); host::failed(s)) return s;
  }
  put->pieces[put->piece_count++] = piece;
  return host::status::ok;
}

Status indent_if_at_line_start(EventDocument& d) {
  const EventState& st = *d.state;
  if (st.indentation <= 0 || !st.at_line_start) return host::status::ok;
  return add_piece(d, indentation_piece(st.indentation));
}

// ---- operand values

bool names_value(int32_t k) {
  return k == kind::style || k == kind::variable || k == kind::dynamic || k == kind::dynamic_7;
}
bool is_macro(int32_t k) { return k == kind::macro || k == kind::numeric_macro; }

struct Value {
  bool skipped = false;          // a style attribute without a slot
  std::string_view text;
  AttributeItem* character = nullptr;  // the slot item of a one-character style value
  const char* macro = nullptr;         // a macro variable's value, to be given back
};

// The host's macro request forms.
constexpr int32_t macro_get = 78;

void give_back(const char* macro) {
  if (macro) xjsymfr(xtanch(0, macro));
}

Value macro_value(const Operand& o) {
  Value v;
  const char* text = nullptr;
  int32_t length = 0;
  void* request = xtanch(0, o.text, static_cast<int32_t>(o.length), &text, &length, macro_get, 0);
  xjsymgc(request);
  v.macro = text;
  if (text && length > 0) v.text = std::string_view(text, static_cast<size_t>(length));
  return v;
}

Value style_value(Call& call, int32_t code) {
  Value v;
  EventDocument& d = call.document;
  AttributeItem* slots = current_slots(d);
  if (!slots) return v;
  const int32_t slot = host::style::slot_of(code);
  if (slot == 0) {
    v.skipped = true;
    return v;
  }
  AttributeItem& item = slots[slot];
  if (item.type == host::type::string) {
    v.text = kel::item_text(item);
  } else if (item.type == host::type::character) {
    const auto c = static_cast<uint8_t>(kel::item_int(item));
    if (c == 0) return v;
    v.text = std::string_view(&single_characters[c], 1);
    v.character = &item;
  }
  return v;
}

Value dynamic_value(Call& call, const Operand& o) {
  Value v;
  if (!call.resolver) return v;
  const char* text = nullptr;
  int32_t length = 0;
  call.resolver(call.resolver_context, o.text, o.length, &text, &length);
  if (text && length > 0) v.text = std::string_view(text, static_cast<size_t>(length));
  return v;
}

Value other_value(Call& call, const Operand& o) {
  switch (o.kind) {
    case kind::style:
      return style_value(call, o.value.number);
    case kind::macro:
    case kind::numeric_macro:
      return macro_value(o);
    case kind::dynamic:
    case kind::dynamic_7:
      return dynamic_value(call, o);
    default:  // NL: empty
      return {};
  }
}

// Literals and event variables, most of the operands read, are taken here at once.
inline Value value_of(Call& call, const Operand& o) {
  if (o.kind == kind::literal) {
    Value v;
    if (o.text && o.length > 0) v.text = std::string_view(o.text, static_cast<size_t>(o.length));
    return v;
  }
  if (o.kind == kind::variable) return Value{.text = variable_text(call, o.value.number)};
  return other_value(call, o);
}

// ---- conditions

// Macro values read while a condition is decided: each is given back when the next macro
// is read, except CMP's first value, which every later operand is compared with and which
// goes back with the others when the condition is decided.
class ConditionValues {
 public:
  explicit ConditionValues(Call& call) : call_(call) {}
  ~ConditionValues() {
    give_back(held_);
    give_back(last_);
  }
  Value read(const Operand& o) {
    if (is_macro(o.kind)) {
      give_back(last_);
      last_ = nullptr;
    }
    Value v = value_of(call_, o);
    last_ = v.macro;
    return v;
  }
  void hold(const Value& v) {
    if (v.macro && v.macro == last_) {
      held_ = last_;
      last_ = nullptr;
    }
  }

 private:
  Call& call_;
  const char* held_ = nullptr;
  const char* last_ = nullptr;
};

bool all_equal(ConditionValues& values, const Condition& c) {
  const Operand* o = c.operands;
  if (!o) return true;
  const Value first = values.read(*o);
  // A first operand without a slot has nothing to compare with.
  if (first.skipped) return !o->next;
  values.hold(first);
  for (o = o->next; o; o = o->next) {
    const Value v = values.read(*o);
    if (v.skipped) continue;
    if (v.text.empty() || v.text.size() != first.text.size()) return false;
    if (wzsteqn(v.text.data(), static_cast<int32_t>(v.text.size()), first.text.data(),
                static_cast<int32_t>(first.text.size())) != 1) {
      return false;
    }
  }
  return true;
}

// A skipped first operand leaves ANY true whatever follows.
bool any_set(ConditionValues& values, const Condition& c) {
  bool first_tested = false;
  bool first = true;
  for (const Operand* o = c.operands; o; o = o->next, first = false) {
    const Value v = values.read(*o);
    if (v.skipped) continue;
    if (first) first_tested = true;
    if (!v.text.empty()) return true;
  }
  return !first_tested;
}

bool all_set(ConditionValues& values, const Condition& c) {
  for (const Operand* o = c.operands; o; o = o->next) {
    const Value v = values.read(*o);
    if (!v.skipped && v.text.empty()) return false;
  }
  return true;
}

// ---- output statements

// The bytes a quoted value may have to map.
constexpr auto quoted_special = [] {
  std::array<bool, 256> all{};
  for (const char c : {'"', '<', '>', '&'}) all[static_cast<uint8_t>(c)] = true;
  return all;
}();

// Whether text[at], an ampersand, starts a reference (&name; &#10; &#xA;) as a cleaned text
// writes one.
bool starts_reference(std::string_view text, size_t at) {
  size_t i = at + 1;
  const bool numeric = i < text.size() && text[i] == '#';
  if (numeric) ++i;
  const bool hexadecimal = numeric && i < text.size() && (text[i] == 'x' || text[i] == 'X');
  if (hexadecimal) ++i;
  const size_t first = i;
  while (i < text.size() && i - first < 32) {
    const auto c = static_cast<unsigned char>(text[i]);
    const bool fits = hexadecimal ? std::isxdigit(c) : numeric ? std::isdigit(c) : std::isalnum(c);
    if (!fits) break;
    ++i;
  }
  return i > first && i < text.size() && text[i] == ';';
}

// A value written in quotes (PUTQ) must not close its quotes or its element early. A value
// not cleaned in this call (a style class, an anchor, a URL) may hold any byte: its quote and
// angle brackets go through the document's special character map, and so does an ampersand
// that starts no reference. A text cleaned already holds none of those, so it comes out as
// it was. Each run of plain bytes is a piece of its own and each mapped byte its
// substitution; the first piece opens the quotes, the last closes them.
// Whether a byte of the text is one of those a quoted value may have to map, eight bytes at a
// time.
[[gnu::always_inline]] inline bool may_map(std::string_view text) {
  constexpr uint64_t ones = 0x0101010101010101ull;
  constexpr uint64_t highs = 0x8080808080808080ull;
  auto has = [](uint64_t word, uint8_t c) {
    const uint64_t x = word ^ (ones * c);
    return ((x - ones) & ~x & highs) != 0;
  };
  size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    if (has(word, '"') || has(word, '<') || has(word, '>') || has(word, '&')) return true;
  }
  for (; i < text.size(); ++i) {
    if (quoted_special[static_cast<uint8_t>(text[i])]) return true;
  }
  return false;
}

[[gnu::noinline]] Status write_mapped(EventDocument& d, std::string_view text, int32_t flags);

Status write_quoted(EventDocument& d, std::string_view text, int32_t flags) {
  if (!d.markup || !may_map(text)) return add_piece(d, text_piece(text, flags));
  return write_mapped(d, text, flags);
}

// write_quoted of a text with a byte that may have to be mapped.
Status write_mapped(EventDocument& d, std::string_view text, int32_t flags) {
  const kel::markup::MarkupDocumentFields* m = d.markup;
  const kel::markup::SpecialCharacters* special = m ? &m->special : nullptr;
  auto substitution = [&](size_t at) -> const kel::markup::Substitution* {
    const char c = text[at];
    if (!special || (c != '"' && c != '<' && c != '>' && c != '&')) return nullptr;
    if (c == '&' && starts_reference(text, at)) return nullptr;
    const int32_t k = m->character_map[static_cast<uint8_t>(c)] - 1;
    return k >= 0 && k < special->count ? &special->substitutions[k] : nullptr;
  };
  bool any = false;
  if (special) {
    for (size_t i = 0; i < text.size() && !any; ++i) {
      if (quoted_special[static_cast<uint8_t>(text[i])]) any = substitution(i) != nullptr;
    }
  }
  if (!any)
    return add_piece(d, text_piece(text, flags));
  static constexpr char quote[] = "\"";
  if (Status s = add_piece(d, text_piece(quote, 0)); host::failed(s)) return s;
  const int32_t last_flags = (flags & ~kel::piece::quoted) | kel::piece::close_quote;
  size_t run = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    const kel::markup::Substitution* sub = i < text.size() ? substitution(i) : nullptr;
    if (!sub && i < text.size()) continue;
    const bool last = i == text.size();
    const int32_t run_flags = last ? last_flags : 0;
    if (i > run || last) {
      if (Status s = add_piece(d, text_piece(text.substr(run, i - run), run_flags));
          host::failed(s))
        return s;
    }
    if (sub) {
      const std::string_view replaced(sub->text, static_cast<size_t>(sub->length));
      if (Status s = add_piece(d, text_piece(replaced, 0)); host::failed(s))
        return s;
    }
    run = i + 1;
  }
  return host::status::ok;
}

Status write_value(Call& call, const Value& v, const Operand* prefix, int32_t flags,
                   bool escape) {
  EventDocument& d = call.document;
  if (Status s = indent_if_at_line_start(d); host::failed(s)) return s;
  if (prefix) {
    const std::string_view p(prefix->text, static_cast<size_t>(prefix->length));
    if (Status s = add_piece(d, text_piece(p, 0)); host::failed(s)) return s;
  }
  std::string_view text = v.text;
  if (v.character) {
    // Written in lower case, and kept so in the environment.
    const uint8_t* lower = v_global_gcb_anchor->lower_case;
    const auto c = static_cast<uint8_t>(text[0]);
    kel::put_int(*v.character, lower[c]);
    text = std::string_view(reinterpret_cast<const char*>(&lower[c]), 1);
  }
  if (escape) return write_quoted(d, text, flags);
  return add_piece(d, text_piece(text, flags));
}

// A macro variable's value goes out at once, so that it can be given back.
Status write_macro(Call& call, const Value& v, int32_t flags) {
  Status s = add_piece(call.document, text_piece(v.text, flags));
  if (!host::failed(s)) s = write_pieces(call.document);
  give_back(v.macro);
  return s;
}

[[gnu::noinline]] Status put_operands(Call& call, const Statement& statement) {
  EventDocument& d = call.document;
  EventState& st = *d.state;
  if (d.put->piece_count > pending_limit) {
    if (Status s = write_pieces(d); host::failed(s)) return s;
  }
  const int32_t quote = statement.kind == host::statement_kind::putq ? kel::piece::quoted : 0;
  const Operand* prefix = nullptr;
  const Operand* o = statement.operands;
  while (o) {
    const Operand* next = o->next;
    const bool line_end = next && next->kind == kind::line_end;
    const Operand* after = line_end ? next->next : next;
    const int32_t end_flag = line_end ? kel::piece::line_end : 0;
    Status s = host::status::ok;
    if (o->kind == kind::line_end) {
      s = add_piece(d, line_end_piece());
      st.at_line_start = 1;
      after = next;
    } else if (o->kind == kind::literal) {
      if (next && names_value(next->kind)) {
        prefix = o;
        after = next;
      } else {
        s = indent_if_at_line_start(d);
        const std::string_view text(o->text, static_cast<size_t>(o->text ? o->length : 0));
        if (!host::failed(s)) s = add_piece(d, text_piece(text, end_flag));
        st.at_line_start = line_end;
      }
    } else if (names_value(o->kind)) {
      const Value v = value_of(call, *o);
      if (v.skipped) {
        after = next;  // keeps the prefix, and a following NL is written on its own
      } else if (v.text.empty()) {
        prefix = nullptr;
      } else {
        // A TEXT or VALUE cleaned in this call has been through the map already.
        const int32_t n = o->value.number;
        const bool cleaned = o->kind == kind::variable && n >= 0 &&
                             n < host::event_variable_count &&
                             ((call.cleaned_variables >> n) & 1) != 0;
        s = write_value(call, v, prefix, end_flag | quote, quote && !cleaned);
        st.at_line_start = line_end;
        prefix = nullptr;
      }
    } else if (is_macro(o->kind)) {
      const Value v = value_of(call, *o);
      if (v.text.empty()) {
        give_back(v.macro);
      } else {
        s = write_macro(call, v, end_flag);
        st.at_line_start = line_end;
      }
    } else {
      after = next;
    }
    if (host::failed(s)) return s;
    o = after;
  }
  if (statement.kind != host::statement_kind::putl) return host::status::ok;
  st.at_line_start = 1;
  return add_piece(d, line_end_piece());
}

// An output statement of one value in the form restore found (Statement::value_operand): what
// put_operands does for those operands, without working out their order again.
// put_value in every case.
[[gnu::noinline]] Status put_any_value(Call& call, const Statement& statement) {
  EventDocument& d = call.document;
  EventState& st = *d.state;
  if (d.put->piece_count > pending_limit) {
    if (Status s = write_pieces(d); host::failed(s)) return s;
  }
  const bool quote = statement.kind == host::statement_kind::putq;
  const Operand& o = *statement.value_operand;
  const Value v = value_of(call, o);
  if (!v.text.empty()) {
    const int32_t n = o.value.number;
    const bool cleaned = o.kind == kind::variable && ((call.cleaned_variables >> n) & 1) != 0;
    const int32_t flags =
        (statement.value_line_end ? kel::piece::line_end : 0) | (quote ? kel::piece::quoted : 0);
    if (Status s = write_value(call, v, statement.value_prefix, flags, quote && !cleaned);
        host::failed(s))
      return s;
    st.at_line_start = statement.value_line_end;
  }
  if (const Operand* suffix = statement.value_suffix) {
    if (Status s = indent_if_at_line_start(d); host::failed(s)) return s;
    const std::string_view text(suffix->text,
                                static_cast<size_t>(suffix->text ? suffix->length : 0));
    if (Status s = add_piece(d, text_piece(text, statement.suffix_line_end ? kel::piece::line_end : 0));
        host::failed(s))
      return s;
    st.at_line_start = statement.suffix_line_end;
  }
  if (statement.kind != host::statement_kind::putl) return host::status::ok;
  st.at_line_start = 1;
  return add_piece(d, line_end_piece());
}

}  // namespace

// The form nearly every value is written in, a variable with at most a literal before it and
// nothing after, no indentation in force and room for its two pieces, is written here; the
// rest as put_any_value writes it.
Status put_value(Call& call, const Statement& statement) {
  EventDocument& d = call.document;
  EventState& st = *d.state;
  kel::PutBlock* put = d.put;
  const Operand& o = *statement.value_operand;
  if (o.kind != kind::variable || statement.value_suffix ||
      statement.kind == host::statement_kind::putl || st.indentation > 0 ||
      put->piece_count > pending_limit)
    return put_any_value(call, statement);
  const std::string_view text = variable_text(call, o.value.number);
  if (text.empty()) return host::status::ok;
  const bool quote = statement.kind == host::statement_kind::putq;
  // A TEXT or VALUE cleaned in this call has been through the map already.
  if (quote && d.markup && ((call.cleaned_variables >> o.value.number) & 1) == 0 && may_map(text))
    return put_any_value(call, statement);
  if (const Operand* prefix = statement.value_prefix)
    put->pieces[put->piece_count++] = kel::text_piece(prefix->text, prefix->length, 0);
  put->pieces[put->piece_count++] = kel::text_piece(
      text.data(), static_cast<int32_t>(text.size()),
      (statement.value_line_end ? kel::piece::line_end : 0) | (quote ? kel::piece::quoted : 0));
  st.at_line_start = statement.value_line_end;
  return host::status::ok;
}

namespace {

// ---- BLOCK and UNBLOCK

Status block(EventDocument& d, const Statement& statement) {
  EventState& st = *d.state;
  if (BlockedEvent* found = find_blocked(st, statement.event_name)) {
    ++found->count;
    return host::status::ok;
  }
  host::PoolObject* pool = d.object->pool;
  auto* entry = static_cast<BlockedEvent*>(pool->allocate(pool, sizeof(BlockedEvent), 0));
  if (!entry) return host::status::no_memory;
  *entry = {st.blocked, statement.event_name, 1};
  st.blocked = entry;
  return host::status::ok;
}

void unblock(EventDocument& d, const Statement& statement) {
  EventState& st = *d.state;
  for (BlockedEvent** at = &st.blocked; *at; at = &(*at)->next) {
    BlockedEvent* entry = *at;
    if (entry->name != statement.event_name) continue;
    if (--entry->count > 0) return;
    *at = entry->next;
    d.object->pool->release(d.object->pool, entry, sizeof(BlockedEvent), 0);
    return;
  }
}

// XDENT never goes below 0; nor does any number of NDENTs run past an int32.
int32_t clamp_indentation(int64_t blanks) {
  return static_cast<int32_t>(std::clamp<int64_t>(blanks, 0, INT32_MAX));
}

// The forms nearly every condition takes, CMP of two operands and ANY or EXISTS of one, when
// no macro variable is read (nothing to give back): decided as all_equal and any_set decide
// them, without their bookkeeping.
bool plain_comparison(Call& call, const Operand& a, const Operand& b) {
  const Value first = value_of(call, a);
  if (first.skipped) return false;
  const Value v = value_of(call, b);
  if (v.skipped) return true;
  return !v.text.empty() && v.text.size() == first.text.size() &&
         wzsteqn(v.text.data(), static_cast<int32_t>(v.text.size()), first.text.data(),
                 static_cast<int32_t>(first.text.size())) == 1;
}

bool plain_existence(Call& call, const Operand& a) {
  const Value v = value_of(call, a);
  return v.skipped || !v.text.empty();
}

}  // namespace

bool general_condition_holds(Call& call, const Condition* condition) {
  const Operand* a = condition->operands;
  if (a && !is_macro(a->kind)) {
    const Operand* b = a->next;
    if (condition->kind == host::condition_kind::all_equal && b && !b->next &&
        !is_macro(b->kind))
      return plain_comparison(call, *a, *b) != (condition->negate != 0);
    if ((condition->kind == host::condition_kind::any ||
         condition->kind == host::condition_kind::all_set) &&
        !b)
      return plain_existence(call, *a) != (condition->negate != 0);
  }
  bool result = true;
  {
    ConditionValues values(call);
    switch (condition->kind) {
      case host::condition_kind::all_equal:
        result = all_equal(values, *condition);
        break;
      case host::condition_kind::any:
        result = any_set(values, *condition);
        break;
      case host::condition_kind::all_set:
        result = all_set(values, *condition);
        break;
      default:
        break;
    }
  }
  return result != (condition->negate != 0);
}

Status run_statement(Call& call, const Statement& statement) {
  EventDocument& d = call.document;
  EventState& st = *d.state;
  switch (statement.kind) {
    case host::statement_kind::put:
    case host::statement_kind::putq:
    case host::statement_kind::putl:
      return statement.value_operand ? put_any_value(call, statement) : put_operands(call, statement);
    case host::statement_kind::block:
      return block(d, statement);
    case host::statement_kind::unblock:
      unblock(d, statement);
      return host::status::ok;
    case host::statement_kind::ndent:
      st.indentation = clamp_indentation(int64_t{st.indentation} + st.indent_step);
      return host::status::ok;
    case host::statement_kind::xdent:
      st.indentation = clamp_indentation(int64_t{st.indentation} - st.indent_step);
      return host::status::ok;
    default:
      return host::status::ok;
  }
}

Status write_prepared(EventDocument& d, const AttributeItem* pieces, int32_t n,
                      int32_t line_start) {
  kel::PutBlock* put = d.put;
  if (put->piece_count + n <= kel::max_pieces) {
    std::copy_n(pieces, n, put->pieces + put->piece_count);
    put->piece_count += n;
  } else {
    for (int32_t i = 0; i < n; ++i) {
      if (Status s = add_piece(d, pieces[i]); host::failed(s)) return s;
    }
  }
  if (line_start >= 0) d.state->at_line_start = line_start;
  return host::status::ok;
}

Status write_run(EventDocument& d, const Statement& statement) {
  return write_prepared(d, statement.run_pieces, statement.run_piece_count,
                        statement.run_line_start);
}

Status write_pieces(EventDocument& document) {
  kel::PutBlock* put = document.put;
  if (!put || put->piece_count == 0) return host::status::ok;
  const Status status = putit2(put);
  put->piece_count = 0;
  return status;
}

BlockedEvent* find_blocked(const EventState& state, const void* name) {
  for (BlockedEvent* entry = state.blocked; entry; entry = entry->next) {
    if (entry->name == name) return entry;
  }
  return nullptr;
}

}  // namespace xml
