// The tagset event interpreter: one event_out call finds the event (by number, template,
// TRIGGER record or name), refuses it while it is blocked, hands it to the document of its
// target, opens its style environment and records it on the event stack, runs its begin and
// finish statements with TRIGGER levels, and pops the stack at the end.
// Choices of this build, where the plain reading would break the run:
// - A full event stack (100) still logs 580/523, but the environment the call opened is
//   closed again and the call is counted past the stack, so that later pops stay matched.
// - STATE and TRIGGER_NAME return to level 0 when the TRIGGER levels end.
// - A document whose target documents include itself runs such events itself instead of
//   sending them to itself for ever.
#include "tagsets/xmlevt.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>
#include <string_view>

#include "common/attrs.h"
#include "common/wobmth.h"
#include "common/wzstr.h"
#include "host/services.h"
#include "host/styles.h"
#include "host/templates.h"
#include "tagsets/xmlstmt.h"
#include "tagsets/xmlvar.h"
#include "tagsets/zunevt.h"

// What the engine keeps for one list of an event (EventFields::plans): whether the list can be
// decided ahead, the values its conditions read, and the lists decided so far, each for the
// values it was decided with.
struct event_template::EventPlans {
  static constexpr int32_t most_inputs = 8;
  static constexpr int32_t most_plans = 4;
  struct Input {
    int32_t number;  // the event variable, or the style slot
    int8_t style;    // a style slot
    int8_t written;  // a style slot that an output statement may write back in lower case
                     // and a CMP reads
    int8_t compared;
  };
  // A step writes pieces made beforehand, or runs one output statement.
  struct Step {
    const host::AttributeItem* pieces;
    const Statement* statement;  // null: write the pieces
    int32_t piece_count;
    int32_t line_start;  // for pieces: what they leave the line-start flag at, -1 as it was
    // For a statement of one event variable and nothing after it: that variable, which when
    // empty leaves the statement nothing to write; -1 otherwise.
    int32_t empty_skips;
  };
  struct Plan {
    int32_t phase;  // the phase of level 0 it was decided in
    int32_t step_count;
    const Step* steps;
    const char* key[most_inputs];  // the inputs' texts, copied
    int32_t key_length[most_inputs];
    uint32_t characters;  // a bit for each input that was a character style value
  };
  int32_t usable;  // 0: the list runs statement by statement, as always
  int32_t input_count;
  Input inputs[most_inputs];
  int32_t plan_count;
  Plan plans[most_plans];
  // Calls that found a plan / that none could stand for (no more room, or a value it cannot
  // be decided on): a list whose values keep changing (a condition on the value itself) goes
  // back to running statement by statement.
  int32_t hits;
  int32_t misses;
};

namespace xml {

namespace {

using event_template::EventFields;
using event_template::EventPlans;
using event_template::Condition;
using event_template::Operand;
using event_template::Statement;
using host::AttributeItem;
using host::Status;

constexpr char justify_center = 'C';  // 67: what env_start takes when no justification is given

// ---- finding the event

// The fields of an event template; null for any other object. The state keeps the class
// node found to be TEMPLATE.EVENT, so that its names are compared once per document.
EventFields* event_fields(EventState& st, host::Object* object) {
  if (!object || !object->class_node || !object->class_node->info) return nullptr;
  const host::ClassInfo* info = object->class_node->info;
  if (object->class_node != st.event_class) {
    if (wzsteqn(info->name_space, info->namespace_length, "TEMPLATE", 8) != 1 ||
        wzsteqn(info->class_name, info->class_name_length, "EVENT", 5) != 1) {
      return nullptr;
    }
    st.event_class = object->class_node;
  }
  return reinterpret_cast<EventFields*>(reinterpret_cast<uint8_t*>(object) +
                                        info->instance_offset);
}

// An event's own name reference, in the host part that TEMPLATE.TEMPLATE (its parent) opens.
void* own_name(host::Object* event) {
  return host::template_part(event, event->class_node->parent).name;
}

std::string_view characters(const EventState& st, void* reference) {
  const char* text = nullptr;
  int32_t length = 0;
  if (!reference || host::failed(zunsraw(st.string_manager, reference, &text, &length)) || !text ||
      length <= 0) {
    return {};
  }
  return {text, static_cast<size_t>(length)};
}

host::Object* lookup(const EventState& st, std::string_view name) {
  return static_cast<host::Object*>(zungstl(st.tagset, st.string_manager, 0, name.data(),
                                            static_cast<int32_t>(name.size())));
}

struct Found {
  host::Object* event = nullptr;
  EventFields* fields = nullptr;
  void* name = nullptr;        // the reference the blocked list is searched for
  std::string_view name_text;  // EVENT_NAME: the name the event was raised by
};

// By number: the table entry caches its template (or the default event) on first use; an
// entry that finds neither is disabled.
bool by_number(EventState& st, int32_t number, Found& f) {
  if (number <= 0 || number >= st.name_count || !st.names) return false;
  EventName& entry = st.names[number];
  if (entry.length <= 0) return false;
  const std::string_view name(entry.name, static_cast<size_t>(entry.length));
  if (!entry.event) {
    entry.event = lookup(st, name);
    if (!entry.event) entry.event = st.default_event;
    if (!entry.event) {
      entry.length = 0;
      return false;
    }
  }
  f.event = entry.event;
  f.name = own_name(entry.event);
  f.name_text = name;
  return true;
}

bool find_event(EventState& st, const AttributeItem& item, Found& f) {
  switch (item.type) {
    case host::type::int32:
      if (!by_number(st, kel::item_int(item), f)) return false;
      break;
    case host::type::object:
      f.event = static_cast<host::Object*>(kel::item_object(item));
      if (!event_fields(st, f.event)) return false;
      f.name = own_name(f.event);
      f.name_text = characters(st, f.name);
      break;
    case host::type::address: {
      const auto* trigger = static_cast<const Statement*>(kel::item_object(item));
      if (!trigger) return false;
      f.event = trigger->triggered_event;
      f.name = trigger->event_name;
      f.name_text = std::string_view(trigger->event_name_text,
                                     trigger->event_name_text ? trigger->event_name_length : 0);
      break;
    }
    case host::type::string:
      f.name_text = kel::item_text(item);
      f.event = lookup(st, f.name_text);
      if (!f.event) f.event = st.default_event;
      if (f.event) f.name = own_name(f.event);
      break;
    case host::type::text_reference:
      f.name = kel::item_object(item);
      f.name_text = characters(st, f.name);
      f.event = lookup(st, f.name_text);
      if (!f.event) f.event = st.default_event;
      break;
    default:
      return false;
  }
  f.fields = event_fields(st, f.event);
  return f.fields != nullptr;
}

// ---- the variables an event can read

// The lists reached from an event through its TRIGGERs, each visited once; past the room
// kept, every variable counts as read. A call fills only these variables (a routed TRIGGER
// hands the other document the call's attributes, not its variables).
class ReadsWalk {
 public:
  uint64_t run(const EventFields& event) {
    list(event.begin, event.begin_count);
    list(event.finish, event.finish_count);
    return reads_;
  }

 private:
  static uint64_t of(const Operand* o) {
    uint64_t bits = 0;
    for (; o; o = o->next) {
      if (o->kind == host::operand_kind::variable && o->value.number >= 0 &&
          o->value.number < host::event_variable_count)
        bits |= uint64_t{1} << o->value.number;
    }
    return bits;
  }
  void list(const Statement* first, int32_t count) {
    if (!first || count <= 0) return;
    for (int32_t i = 0; i < seen_count_; ++i) {
      if (seen_[i] == first) return;
    }
    if (seen_count_ == static_cast<int32_t>(std::size(seen_))) {
      reads_ = ~uint64_t{0};
      return;
    }
    seen_[seen_count_++] = first;
    for (const Statement* s = first; s; s = s->next) {
      if (s->condition) reads_ |= of(s->condition->operands);
      if (s->kind == host::statement_kind::trigger) {
        if (s->triggered_event) {
          list(s->triggered_begin, s->triggered_begin_count);
          list(s->triggered_finish, s->triggered_finish_count);
        }
      } else if (!host::statement_kind::names_event(s->kind)) {
        reads_ |= of(s->operands);
      }
    }
  }
  const Statement* seen_[256];
  int32_t seen_count_ = 0;
  uint64_t reads_ = 0;
};

uint64_t variables_read(EventFields& event) {
  if (!event.reads_known) {
    event.reads = ReadsWalk().run(event);
    event.reads_known = 1;
  }
  return event.reads;
}

// ---- documents and environments

// The document of another target, as the owner agent holds it; null when there is none.
host::Object* target_document(const EventDocument& d, int32_t target) {
  constexpr int16_t holders[] = {0, 1139, 295, 1007, 676, 380, 1646};  // by target kind
  if (!d.owner || target < 1 || target >= static_cast<int32_t>(std::size(holders))) return nullptr;
  AttributeItem item = kel::result_item(holders[target], host::type::object);
  if (host::failed(host::call_slot(d.owner->class_node->get_slot, d.owner, host::selector::get, 1,
                                   &item))) {
    return nullptr;
  }
  return static_cast<host::Object*>(kel::item_object(item));
}

Status env_start(Call& call, AttributeItem style, AttributeItem justify) {
  EventDocument& d = call.document;
  AttributeItem items[] = {style, justify,
                           kel::list_item(host::attr::continuation, call.extras.data(),
                                          static_cast<int32_t>(call.extras.size()))};
  return wobmth(d.object, d.parent_class, sel::env_start, 3, items);
}

Status env_end(EventDocument& d) {
  if (Status s = write_pieces(d); host::failed(s)) return s;
  return wobmth(d.object, d.parent_class, sel::env_end, 0, nullptr);
}

Status flush_buf(EventDocument& d) {
  AttributeItem item = kel::int_item(host::attr::positional, d.put->flush_argument);
  return wobmth(d.object, nullptr, sel::flush_buf, 1, &item);
}

void empty_slot(EventDocument& d, int32_t slot) {
  if (AttributeItem* slots = current_slots(d)) {
    slots[slot].type = host::type::string;
    slots[slot].length = 0;
    slots[slot].pointer = nullptr;
  }
}

// The style environment of a start call and its event stack entry.
Status start_environment(Call& call, const EventFields& event) {
  EventDocument& d = call.document;
  EventState& st = *d.state;
  std::string_view own;
  if (event.style) {
    const char* text = nullptr;
    int32_t length = 0;
    if (!host::failed(zungstr(st.string_manager, event.style, &text, &length)) && text && length > 0)
      own = std::string_view(text, static_cast<size_t>(length));
  }
  bool named = call.style_name_given;
  std::string_view style = call.style_name;
  if (!own.empty() && !(call.caller_style_wins && call.style_name_given)) {
    style = own;
    named = true;
  }

  AttributeItem first{};
  AttributeItem justify = kel::char_item(attr::justify_default, justify_center);
  bool open = true;
  if (named) {
    first = kel::string_item(host::attr::style, style);
  } else if (call.style_object) {
    first = kel::object_item(host::attr::style, call.style_object);
  } else if (call.own_style) {
    first = kel::object_item(host::attr::style, d.style_element);
    justify = kel::char_item(host::attr::positional, 0);
  } else if (!call.extras.empty()) {
    first = kel::object_item(host::attr::positional, nullptr);
  } else {
    open = false;
  }
  // write_style's events read the environment in force: they open one only for a style of
  // their own.
  if (call.style_text_only && own.empty()) open = false;

  if (open) {
    if (Status s = env_start(call, first, justify); host::failed(s)) return s;
    if (call.own_style && !named && !call.style_object) {
      if (AttributeItem* slots = current_slots(d)) slots[slot::htmlclass].length = 0;
    }
  }
  if (st.depth < event_stack_size) {
    st.stack[st.depth++] = open ? 1 : 0;
    return host::status::ok;
  }
  Status status = flush_buf(d);
  if (!host::failed(status)) {
    xpmlog(message::set, message::event_stack_full);
    ++st.overflow;
  }
  if (open) {
    const Status closed = env_end(d);
    if (!host::failed(status)) status = closed;
  }
  return status;
}

// The top of the event stack: an event counted past the full stack has no environment.
int32_t top_entry(const EventState& st) {
  if (st.overflow > 0 || st.depth <= 0) return 0;
  return st.stack[st.depth - 1];
}

// End of a call that came to run its statements.
Status end_call(Call& call, const EventFields& event, Status status) {
  EventDocument& d = call.document;
  EventState& st = *d.state;
  if (call.pop_control == 0) return status;
  const int32_t top = top_entry(st);
  const bool pop = call.pop_control > 0 || call.passes != 0 ||
                   (!call.finish() && call.own_style != 0) ||
                   (call.finish() && call.own_style == 0 && event.begin_count > 0) ||
                   event.finish_count == 0;
  if (pop) {
    if (st.overflow > 0) {
      --st.overflow;
    } else if (st.depth <= 0) {
      st.depth = 0;
      const Status s = flush_buf(d);
      if (!host::failed(status)) status = s;
      xpmlog(message::set, message::event_stack_empty);
    } else {
      --st.depth;
      if (top == 1) {
        if (Status s = env_end(d); host::failed(s)) return s;
      }
    }
  }
  if (top == 1 && call.caller_style_wins) {
    if (call.url_given) empty_slot(d, slot::url);
    if (call.hreftarget_given) empty_slot(d, slot::hreftarget);
  }
  return status;
}

// ---- running the statements

// The variables that change from level to level.
constexpr uint64_t level_variables =
    uint64_t{1} << variable::state | uint64_t{1} << variable::trigger_name;

struct Level {
  const Statement* trigger;
  int32_t phase;
};

// The list a TRIGGER of a found event runs, by its mode and the phase in force, and the phase
// of the level it opens; null when it runs none.
const Statement* triggered_list(const Statement& s, int32_t in_force, int32_t& phase) {
  const Statement* begin = s.triggered_begin_count > 0 ? s.triggered_begin : nullptr;
  const Statement* finish = s.triggered_finish_count > 0 ? s.triggered_finish : nullptr;
  phase = 0;
  switch (s.trigger_mode) {
    case host::trigger_mode::plain:
      if (in_force == 0) return begin;
      phase = 1;
      if (finish) return finish;
      return s.triggered_marks == 0 ? begin : nullptr;
    case host::trigger_mode::finish:
      phase = 1;
      return finish;
    default:
      return begin;
  }
}

// One pass over a list, with the TRIGGER levels it enters.
class Pass {
 public:
  Pass(Call& call, int32_t phase)
      : call_(call),
        d_(call.document),
        phase_(phase),
        shows_levels_((call.reads & level_variables) != 0) {
    show_level();
  }

  // Runs a list to its end or its BREAK; a TRIGGER runs the list it chooses as a level of its
  // own, which a failure leaves too (no environment of a TRIGGER stays open).
  Status run(const Statement* s) {
    for (; s; s = s->next) {
      if (s->condition && !holds(*s)) continue;
      Status status;
      if (s->run_last && d_.state->indentation <= 0) {
        status = write_run(d_, *s);
        s = s->run_last;
      } else if (s->kind == host::statement_kind::trigger) {
        status = trigger(*s);
      } else if (s->kind == host::statement_kind::break_list) {
        return host::status::ok;
      } else if (s->value_operand) {
        status = put_value(call_, *s);
      } else {
        status = run_statement(call_, *s);
      }
      if (host::failed(status)) return status;
    }
    return host::status::ok;
  }

 private:
  int32_t phase() const { return depth_ > 0 ? levels_[depth_ - 1].phase : phase_; }

  // A statement that repeats the condition of the one before it, which was just decided,
  // takes its answer.
  bool holds(const Statement& s) {
    if (!s.repeats_condition || !decided_ || decided_->next != &s)
      decided_holds_ = condition_holds(call_, s.condition);
    decided_ = &s;
    return decided_holds_;
  }

  void set_state(int32_t phase) { set_variable(call_, variable::state, state_text(phase != 0)); }

  // TRIGGER: what the triggered event runs here, by its mode and the phase in force.
  Status trigger(const Statement& s) {
    if (!s.triggered_event) return host::status::ok;
    const int32_t target = s.triggered_target;
    if (target != host::target_kind::default_target && target != d_.state->target) {
      host::Object* other = target_document(d_, target);
      if (!other) return host::status::ok;
      if (other != d_.object) return send(other, s);
    }
    int32_t phase = 0;
    const Statement* list = triggered_list(s, this->phase(), phase);
    if (!list) return host::status::ok;
    if (depth_ == trigger_depth) {
      xpmlog(message::set, message::trigger_too_deep, static_cast<int32_t>(s.event_name_length),
             s.event_name_text);
      return host::status::ok;
    }
    if (Status status = enter(s, phase); host::failed(status)) return status;
    const Status status = run(list);
    const Status left = leave();
    return host::failed(status) ? status : left;
  }

  // A TRIGGER for another document runs there, with this call's attributes.
  Status send(host::Object* other, const Statement& s) {
    if (Status status = write_pieces(d_); host::failed(status)) return status;
    AttributeItem items[] = {
        kel::object_item(host::attr::positional, s.triggered_event),
        kel::list_item(host::attr::continuation, call_.attributes, call_.attribute_count)};
    const Status status = wobmth(other, nullptr, sel::event_out, 2, items);
    return host::failed(status) ? status : host::status::ok;
  }

  Status enter(const Statement& s, int32_t phase) {
    decided_ = nullptr;
    if (s.triggered_style_length > 0) {
      const Status status = env_start(
          call_,
          kel::string_item(host::attr::style, s.triggered_style_text, s.triggered_style_length),
          kel::char_item(attr::justify_default, justify_center));
      if (host::failed(status)) return status;
    }
    levels_[depth_++] = {&s, phase};
    show_level();
    return host::status::ok;
  }

  Status leave() {
    decided_ = nullptr;
    const Level level = levels_[--depth_];
    show_level();
    if (level.trigger->triggered_style_length > 0) return env_end(d_);
    return host::status::ok;
  }

  // STATE and TRIGGER_NAME of the level now running, for an event that reads either.
  void show_level() {
    if (!shows_levels_) return;
    if (depth_ == 0) {
      set_state(phase_);
      clear_variable(call_, variable::trigger_name);
      return;
    }
    const Statement& s = *levels_[depth_ - 1].trigger;
    set_variable(call_, variable::trigger_name,
                 std::string_view(s.event_name_text, s.event_name_text ? s.event_name_length : 0));
    set_state(levels_[depth_ - 1].phase);
  }

  Call& call_;
  EventDocument& d_;
  int32_t phase_;
  bool shows_levels_;
  Level levels_[trigger_depth];  // those below depth_ are in use
  int32_t depth_ = 0;
  const Statement* decided_ = nullptr;  // the statement whose condition was decided last
  bool decided_holds_ = false;
};

// ---- lists decided ahead
//
// A list whose conditions read only event variables and style values, and whose statements
// only write (no BLOCK, UNBLOCK, NDENT or XDENT, no macro or dynamic variable, no TRIGGER
// of a style or a target of its own), writes what its conditions decide from those values
// alone: the same values decide the same statements. Such a list is decided once for each set
// of values met (a few are kept) into the steps it comes to, TRIGGERs followed and BREAKs
// taken: the pieces of its literal statements and the output statements of values it runs.
// Calls with those values run the steps. Not with indentation in force (the literal pieces
// are those of no indentation), nor for an event that reads STATE or TRIGGER_NAME (which
// change from level to level).

// Whether a list, and those its TRIGGERs reach, can be decided ahead; gathers the values its
// conditions read.
class PlanCheck {
 public:
  explicit PlanCheck(EventPlans& plans) : plans_(plans) {}

  // Whether deciding ahead pays: a list of no more than one condition or TRIGGER runs as fast
  // as its key would be read.
  bool run(const Statement* first) {
    if (!list(first) || decisions_ < 2) return false;
    for (int32_t i = 0; i < plans_.input_count; ++i) {
      EventPlans::Input& in = plans_.inputs[i];
      for (int32_t w = 0; in.style && in.compared && w < written_count_; ++w) {
        if (written_[w] == in.number) in.written = 1;
      }
    }
    return true;
  }

 private:
  bool list(const Statement* first) {
    if (!first) return true;
    for (int32_t i = 0; i < open_count_; ++i) {
      if (open_[i] == first) return false;  // TRIGGERs that come back: left to the levels
    }
    for (int32_t i = 0; i < done_count_; ++i) {
      if (done_[i] == first) return true;
    }
    if (open_count_ == static_cast<int32_t>(std::size(open_)) ||
        done_count_ == static_cast<int32_t>(std::size(done_)))
      return false;
    open_[open_count_++] = first;
    for (const Statement* s = first; s; s = s->next) {
      if (s->condition) {
        if (!condition(*s->condition)) return false;
        ++decisions_;
      }
      switch (s->kind) {
        case host::statement_kind::put:
        case host::statement_kind::putq:
        case host::statement_kind::putl:
          if (!output(*s)) return false;
          break;
        case host::statement_kind::break_list:
          break;
        case host::statement_kind::trigger:
          if (!s->triggered_event) break;
          ++decisions_;
          if (s->triggered_target != host::target_kind::default_target ||
              s->triggered_style_length > 0)
            return false;
          if (s->triggered_begin_count > 0 && !list(s->triggered_begin)) return false;
          if (s->triggered_finish_count > 0 && !list(s->triggered_finish)) return false;
          break;
        default:
          return false;
      }
    }
    --open_count_;
    done_[done_count_++] = first;
    return true;
  }

  // An input; `compared`: a CMP reads it (case-blind, but a value written back in lower case
  // may not compare as it did).
  bool input(int32_t number, bool style, bool compared) {
    for (int32_t i = 0; i < plans_.input_count; ++i) {
      EventPlans::Input& in = plans_.inputs[i];
      if (in.number == number && (in.style != 0) == style) {
        if (compared) in.compared = 1;
        return true;
      }
    }
    if (plans_.input_count == EventPlans::most_inputs) return false;
    plans_.inputs[plans_.input_count++] = {number, static_cast<int8_t>(style), 0,
                                           static_cast<int8_t>(compared)};
    return true;
  }

  bool condition(const Condition& c) {
    const bool compares = c.kind == host::condition_kind::all_equal;
    for (const Operand* o = c.operands; o; o = o->next) {
      switch (o->kind) {
        case host::operand_kind::literal:
          break;
        case host::operand_kind::variable:
          if (o->value.number < 0 || o->value.number >= host::event_variable_count) return false;
          if (!input(o->value.number, false, false)) return false;
          break;
        case host::operand_kind::style:
          // A style attribute no slot holds reads as skipped, whatever is open.
          if (const int32_t slot = host::style::slot_of(o->value.number); slot != 0) {
            if (!input(slot, true, compares)) return false;
          }
          break;
        default:
          return false;
      }
    }
    return true;
  }

  bool output(const Statement& s) {
    for (const Operand* o = s.operands; o; o = o->next) {
      switch (o->kind) {
        case host::operand_kind::line_end:
        case host::operand_kind::literal:
          break;
        case host::operand_kind::variable:
          if (o->value.number < 0 || o->value.number >= host::event_variable_count) return false;
          break;
        case host::operand_kind::style:
          if (const int32_t slot = host::style::slot_of(o->value.number); slot != 0) {
            if (written_count_ == static_cast<int32_t>(std::size(written_))) return false;
            written_[written_count_++] = slot;
          }
          break;
        default:
          return false;
      }
    }
    return true;
  }

  EventPlans& plans_;
  const Statement* open_[32];
  int32_t open_count_ = 0;
  const Statement* done_[64];
  int32_t done_count_ = 0;
  int32_t written_[32];
  int32_t written_count_ = 0;
  int32_t decisions_ = 0;  // conditions and TRIGGERs met
};

// The texts of a list's inputs in this call; false when a plan cannot stand for it: a
// character value that an output statement may write back in lower case (the conditions after
// it would read the other case).
struct PlanKey {
  const char* text[EventPlans::most_inputs];
  size_t length[EventPlans::most_inputs];
  std::string_view operator[](int32_t i) const { return {text[i], length[i]}; }
  void set(int32_t i, std::string_view v) {
    text[i] = v.data();
    length[i] = v.size();
  }
};

// The few bytes of a key's text, compared in place.
bool same_bytes(const char* a, const char* b, size_t n) {
  auto load4 = [](const char* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  };
  auto load8 = [](const char* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
  };
  if (n < 4) return n == 0 || (a[0] == b[0] && a[n / 2] == b[n / 2] && a[n - 1] == b[n - 1]);
  if (n <= 8) return load4(a) == load4(b) && load4(a + n - 4) == load4(b + n - 4);
  for (size_t i = 0; i + 8 < n; i += 8) {
    if (load8(a + i) != load8(b + i)) return false;
  }
  return load8(a + n - 8) == load8(b + n - 8);
}

bool plan_key(Call& call, const EventPlans& plans, PlanKey& key, uint32_t& characters) {
  characters = 0;
  const AttributeItem* slots = nullptr;
  bool slots_read = false;
  for (int32_t i = 0; i < plans.input_count; ++i) {
    const EventPlans::Input& in = plans.inputs[i];
    if (!in.style) {
      key.set(i, variable_text(call, in.number));
      continue;
    }
    if (!slots_read) {
      slots = current_slots(call.document);
      slots_read = true;
    }
    key.set(i, {});
    if (!slots) continue;
    const AttributeItem& item = slots[in.number];
    if (item.type == host::type::string) {
      key.set(i, kel::item_text(item));
    } else if (item.type == host::type::character) {
      if (in.written) return false;
      const auto ch = static_cast<uint8_t>(kel::item_int(item));
      if (ch != 0) key.set(i, std::string_view(&single_characters[ch], 1));
      characters |= uint32_t{1} << i;
    }
  }
  return true;
}

// What a list comes to for one set of values, as Pass::run would run it: pieces (those made at
// restore, and those of output statements of a value the key holds, written out here) and the
// output statements left to run.
class Decided {
 public:
  Decided(Call& call, const EventPlans& plans) : call_(call), plans_(plans) {}

  void list(const Statement* s, int32_t phase) {
    for (; s; s = s->next) {
      if (s->condition && !condition_holds(call_, s->condition)) continue;
      if (s->run_last) {
        for (int32_t i = 0; i < s->run_piece_count; ++i) {
          const AttributeItem& p = s->run_pieces[i];
          piece(std::string_view(static_cast<const char*>(p.pointer),
                                 static_cast<size_t>(p.length > 0 ? p.length : 0)),
                p.word);
        }
        if (s->run_line_start >= 0) line_start_ = s->run_line_start;
        s = s->run_last;
      } else if (s->kind == host::statement_kind::trigger) {
        if (!s->triggered_event) continue;
        int32_t level_phase = 0;
        if (const Statement* next = triggered_list(*s, phase, level_phase)) list(next, level_phase);
      } else if (s->kind == host::statement_kind::break_list) {
        return;
      } else if (!written_out(*s)) {
        close_pieces();
        const Operand* value = s->value_operand;
        const bool skips = value && value->kind == host::operand_kind::variable &&
                           !s->value_suffix && s->kind != host::statement_kind::putl;
        steps_.push_back({nullptr, s, 0, -1, skips ? value->value.number : -1});
      }
    }
  }

  // Keeps the plan in the event's pool; null when the pool has no room (the list then runs
  // as always, and memory running out is said).
  const EventPlans::Plan* keep(host::Object* event, EventPlans& plans, int32_t phase,
                               const PlanKey& key, uint32_t characters) {
    close_pieces();
    host::PoolObject* pool = event->pool;
    auto allocate = [&](size_t size) {
      void* got = pool->allocate(pool, size > 0 ? size : 1, host::pool_flags::zero_fill);
      if (!got) xmemmsg(0);
      return got;
    };
    size_t bytes = 0;
    for (const Group& g : groups_) {
      for (const Piece& p : g.pieces) bytes += p.text.size();
    }
    for (int32_t i = 0; i < plans.input_count; ++i) bytes += key[i].size();
    auto* text = static_cast<char*>(allocate(bytes));
    if (!text) return nullptr;
    auto* kept = static_cast<EventPlans::Step*>(allocate(sizeof(EventPlans::Step) * steps_.size()));
    if (!kept) return nullptr;
    auto copy = [&](std::string_view from) {
      char* at = text;
      text = std::copy(from.begin(), from.end(), text);
      return at;
    };
    for (size_t i = 0; i < steps_.size(); ++i) {
      EventPlans::Step step = steps_[i];
      if (!step.statement) {
        const Group& g = groups_[static_cast<size_t>(step.piece_count)];
        AttributeItem* items = nullptr;
        if (!g.pieces.empty()) {
          items = static_cast<AttributeItem*>(allocate(sizeof(AttributeItem) * g.pieces.size()));
          if (!items) return nullptr;
          for (size_t k = 0; k < g.pieces.size(); ++k) {
            const Piece& p = g.pieces[k];
            items[k] = kel::text_piece(copy(p.text), static_cast<int32_t>(p.text.size()), p.flags);
          }
        }
        step.pieces = items;
        step.piece_count = static_cast<int32_t>(g.pieces.size());
        step.line_start = g.line_start;
      }
      kept[i] = step;
    }
    EventPlans::Plan& plan = plans.plans[plans.plan_count];
    for (int32_t i = 0; i < plans.input_count; ++i) {
      plan.key[i] = copy(key[i]);
      plan.key_length[i] = static_cast<int32_t>(key[i].size());
    }
    plan.characters = characters;
    plan.phase = phase;
    plan.step_count = static_cast<int32_t>(steps_.size());
    plan.steps = kept;
    ++plans.plan_count;
    return &plan;
  }

 private:
  struct Piece {
    std::string text;
    int32_t flags;
  };
  struct Group {
    std::vector<Piece> pieces;
    int32_t line_start;
  };

  // A piece after those before it: a text after a plain text joins it, and so does a line end
  // of its own (as the runs made at restore join them).
  void piece(std::string_view text, int32_t flags) {
    if (!open_) {
      groups_.push_back({{}, -1});
      open_ = true;
      line_start_ = -1;
    }
    std::vector<Piece>& pieces = groups_.back().pieces;
    const bool text_piece = (flags & ~(kel::piece::line_end | kel::piece::transcode)) == 0 &&
                            ((flags & kel::piece::transcode) == 0 || text.empty());
    if (text_piece && !pieces.empty() && pieces.back().flags == 0) {
      pieces.back().text += text;
      pieces.back().flags = flags & kel::piece::line_end;
      return;
    }
    if (text.empty() && (flags & kel::piece::line_end) == 0) return;
    pieces.push_back({std::string(text), flags});
  }

  void close_pieces() {
    if (!open_) return;
    groups_.back().line_start = line_start_;
    steps_.push_back({nullptr, nullptr, static_cast<int32_t>(groups_.size() - 1), -1, -1});
    open_ = false;
  }

  // The key's text of a value operand, when the key holds it as a text (not a character
  // value, which is written back in lower case, nor TEXT or VALUE, which a call may clean).
  bool held_text(const Operand& o, std::string_view& text) const {
    const bool style = o.kind == host::operand_kind::style;
    const int32_t number = style ? host::style::slot_of(o.value.number) : o.value.number;
    if (!style && (number == variable::text || number == variable::value)) return false;
    for (int32_t i = 0; i < plans_.input_count; ++i) {
      const EventPlans::Input& in = plans_.inputs[i];
      if (in.number != number || (in.style != 0) != style) continue;
      if (!style) {
        text = variable_text(call_, number);
        return true;
      }
      const AttributeItem* slots = current_slots(call_.document);
      if (!slots) {
        text = {};
        return true;
      }
      const AttributeItem& item = slots[number];
      if (item.type == host::type::character) return false;
      text = item.type == host::type::string ? kel::item_text(item) : std::string_view();
      return true;
    }
    return false;
  }

  // An output statement of one value the key holds, written out as its pieces; false when it
  // is left to run (a quoted value with a byte the document may map).
  bool written_out(const Statement& s) {
    if (!s.value_operand) return false;
    std::string_view value;
    if (!held_text(*s.value_operand, value)) return false;
    const bool quote = s.kind == host::statement_kind::putq;
    if (quote) {
      for (const char c : value) {
        if (c == '"' || c == '<' || c == '>' || c == '&') return false;
      }
    }
    if (!value.empty()) {
      if (const Operand* prefix = s.value_prefix)
        piece(std::string_view(prefix->text, static_cast<size_t>(prefix->length)), 0);
      const int32_t end = s.value_line_end ? kel::piece::line_end : 0;
      piece(quote ? "\"" + std::string(value) + "\"" : std::string(value), end);
      line_start_ = s.value_line_end;
    }
    if (const Operand* suffix = s.value_suffix) {
      piece(std::string_view(suffix->text, static_cast<size_t>(suffix->text ? suffix->length : 0)),
            s.suffix_line_end ? kel::piece::line_end : 0);
      line_start_ = s.suffix_line_end;
    }
    if (s.kind == host::statement_kind::putl) {
      piece({}, kel::piece::line_end | kel::piece::transcode);
      line_start_ = 1;
    }
    return true;
  }

  Call& call_;
  const EventPlans& plans_;
  std::vector<EventPlans::Step> steps_;  // a pieces step's count: its group, until kept
  std::vector<Group> groups_;
  bool open_ = false;
  int32_t line_start_ = -1;
};

// What every list that cannot be decided ahead points at.
EventPlans not_decided{};

// A call that no plan can stand for. Past a few dozen of them, more than of those that found
// one, the list goes back to running statement by statement for good.
const EventPlans::Plan* missed(EventPlans& plans) {
  if (plans.misses < INT32_MAX) ++plans.misses;
  if (plans.misses >= 32 && plans.misses > plans.hits) plans.usable = 0;
  return nullptr;
}

// The plan of a list for this call: found among those kept, or decided now while there is
// room; null when the list runs statement by statement.
[[gnu::noinline]] const EventPlans::Plan* find_plan(Call& call, host::Object* object,
                                                    EventFields& event, int32_t which,
                                                    const Statement* list, int32_t phase) {
  if (!list || call.document.state->indentation > 0 || (call.reads & level_variables) != 0) return nullptr;
  EventPlans* plans = event.plans[which];
  if (!plans) {
    // Worked out aside: a list that cannot be decided ahead takes no memory of the event's.
    EventPlans checked{};
    if (!PlanCheck(checked).run(list)) {
      event.plans[which] = &not_decided;
      return nullptr;
    }
    host::PoolObject* pool = object->pool;
    plans = static_cast<EventPlans*>(
        pool->allocate(pool, sizeof(EventPlans), host::pool_flags::zero_fill));
    // The list runs statement by statement, its output whole; memory running out is said.
    if (!plans) {
      xmemmsg(0);
      return nullptr;
    }
    *plans = checked;
    plans->usable = 1;
    event.plans[which] = plans;
  }
  if (!plans->usable) return nullptr;
  PlanKey key;
  uint32_t characters = 0;
  if (!plan_key(call, *plans, key, characters)) return missed(*plans);
  for (int32_t p = 0; p < plans->plan_count; ++p) {
    const EventPlans::Plan& plan = plans->plans[p];
    if (plan.phase != phase || plan.characters != characters) continue;
    int32_t i = 0;
    for (; i < plans->input_count; ++i) {
      const auto n = static_cast<size_t>(plan.key_length[i]);
      if (key.length[i] != n || !same_bytes(key.text[i], plan.key[i], n)) break;
    }
    if (i == plans->input_count) {
      if (plans->hits < INT32_MAX) ++plans->hits;
      return &plan;
    }
  }
  if (plans->plan_count == EventPlans::most_plans) return missed(*plans);
  Decided decided(call, *plans);
  decided.list(list, phase);
  return decided.keep(object, *plans, phase, key, characters);
}

Status run_plan(Call& call, const EventPlans::Plan& plan) {
  for (int32_t i = 0; i < plan.step_count; ++i) {
    const EventPlans::Step& step = plan.steps[i];
    if (step.empty_skips >= 0 && variable_text(call, step.empty_skips).empty()) continue;
    const Status status = step.statement
                              ? (step.statement->value_operand ? put_value(call, *step.statement)
                                                              : run_statement(call, *step.statement))
                              : write_prepared(call.document, step.pieces, step.piece_count,
                                               step.line_start);
    if (host::failed(status)) return status;
  }
  return host::status::ok;
}

// Level 0 keeps the call's phase in every pass: the second pass of an EMPTY start call runs
// the finish statements, but its STATE and its plain TRIGGERs are those of a start.
Status run_passes(Call& call, host::Object* object, EventFields& event) {
  const int32_t phase = call.finish() ? 1 : 0;
  for (int32_t pass = 0; pass <= call.passes; ++pass) {
    const bool finish_list = call.finish() || pass == 1;
    const Statement* list = finish_list ? event.finish : event.begin;
    const int32_t which = finish_list ? 1 : 0;
    // A list found not to be decided ahead costs the call one test.
    const EventPlans* plans = event.plans[which];
    if (const EventPlans::Plan* plan = plans && !plans->usable
                                           ? nullptr
                                           : find_plan(call, object, event, which, list, phase)) {
      if (Status s = run_plan(call, *plan); host::failed(s)) return s;
      continue;
    }
    Pass p(call, phase);
    if (Status s = p.run(list); host::failed(s)) return s;
  }
  return host::status::ok;
}

// A call whose phase finds an empty list, and whose attributes ask for no text to be
// cleaned (which the document does whatever the event runs), ends before anything is read.
bool nothing_to_run(const EventFields& event, AttributeItem* items, int32_t count) {
  const bool no_begin = event.begin_count <= 0 || !event.begin;
  const bool no_finish = event.finish_count <= 0 || !event.finish;
  if (!no_begin && !no_finish) return false;
  int32_t phase = 0;
  bool cleaning = false;
  host::walk_items(items, count, [&](AttributeItem& item) {
    if (item.code == attr::phase) {
      phase = kel::item_int(item);
    } else if (item.code == attr::no_cleaning) {
      cleaning = true;
      return false;
    }
    return true;
  });
  if (cleaning) return false;
  return phase != 0 ? no_finish : no_begin;
}

Status run_call(Call& call, int32_t count, AttributeItem* list) {
  EventDocument& d = call.document;
  EventState& st = *d.state;
  if (count < 1 || !list) return host::status::ok;

  Found found;
  if (!find_event(st, list[0], found)) return host::status::ok;
  if (st.blocked && find_blocked(st, found.name)) return host::status::ok;

  EventFields& event = *found.fields;
  if (nothing_to_run(event, list + 1, count - 1)) return host::status::ok;

  begin_call(call, found.name_text);
  call.attributes = list + 1;
  call.attribute_count = count - 1;
  call.reads = variables_read(event);
  if (Status s = read_call_attributes(call, list + 1, count - 1); host::failed(s)) return s;
  if (!call.finish() && (event.begin_count <= 0 || !event.begin)) return host::status::ok;
  if (call.finish() && (event.finish_count <= 0 || !event.finish)) return host::status::ok;

  if (event.target != host::target_kind::default_target && event.target != st.target) {
    host::Object* other = target_document(d, event.target);
    if (!other) return host::status::ok;
    if (other != d.object) {
      AttributeItem item = kel::object_item(host::attr::positional, found.event);
      return wobmth(other, nullptr, sel::event_out, 1, &item);
    }
  }

  if (!call.finish()) {
    if (Status s = start_environment(call, event); host::failed(s)) return s;
  }
  // Pieces left by anyone else go out before this event's.
  Status status = write_pieces(d);
  if (!host::failed(status)) status = run_passes(call, found.event, event);
  return end_call(call, event, status);
}

}  // namespace

Status event_out(EventDocument& document, int32_t count, AttributeItem* list) {
  if (!document.object || !document.state || !document.put) return host::status::bad_request;
  Call call(document);
  const Status status = run_call(call, count, list);
  const Status written = write_pieces(document);
  return host::failed(status) ? status : written;
}

uint64_t variables_read_found(EventState& state, int32_t number) {
  const EventName& entry = state.names[number];
  EventFields* fields = event_fields(state, entry.event);
  return fields ? variables_read(*fields) : 0;
}

void free_blocked_events(EventState& state, host::PoolObject* pool) {
  while (BlockedEvent* entry = state.blocked) {
    state.blocked = entry->next;
    pool->release(pool, entry, sizeof(BlockedEvent), 0);
  }
}

}  // namespace xml
