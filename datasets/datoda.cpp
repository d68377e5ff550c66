// DS.ODA and FIXED_OUTPUT.ODA, the data-set agent: it records requests on the selection
// list, makes a view of its own family for each matching output object and hands it the
// request, closes a request or prepares its next numbered name after each object, publishes
// a request's names in a macro variable, and echoes requests. By-group and procedure
// variables live in datgvar.cpp.
#include "datasets/datoda.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#include "common/attrs.h"
#include "common/classarg.h"
#include "common/classload.h"
#include "common/links.h"
#include "common/wobmth.h"
#include "common/wzstr.h"
#include "datasets/datquote.h"
#include "host/services.h"

namespace kel::dataset {

namespace {

using host::AttributeItem;
using host::Object;
using host::Status;

OdaFields& fields(void* object, const void* class_argument) {
  return instance_data<OdaFields>(object, class_argument);
}

std::string_view destination_name(Family family) {
  return family == Family::classic ? "FIXED_OUTPUT" : "DS";
}

// The result is null when the agent has no output context. Callers then skip the notice and go on,
// so an agent without a manager still handles its requests.
Object* output_manager(const OdaFields& f) {
  return f.host.output_context ? f.host.output_context->layer_context : nullptr;
}

host::PoolObject* manager_pool(const OdaFields& f) {
  Object* manager = output_manager(f);
  return manager ? manager->pool : nullptr;
}

host::SelectionList* selections(void* agent) {
  host::AgentHostData* data = agent_host_data(agent);
  return data ? data->selections : nullptr;
}

// The call starts at the parent class, so the parent's routine runs and not the one that is
// calling. Sending with a null class instead starts from the object's own class.
Status send_parent(void* object, const void* class_argument, int32_t selector, int32_t count,
                   AttributeItem* list) {
  const auto* request = static_cast<const host::ClassLoadRequest*>(class_argument);
  return wobmth(object, request->parent_class, selector, count, list);
}

// The number of decimal digits of n (1 for 0).
int32_t digits(int64_t n) {
  int32_t d = 1;
  for (n = n < 0 ? -n : n; n >= 10; n /= 10) ++d;
  return d;
}

int32_t length_of(size_t n) { return static_cast<int32_t>(n); }

// A text's bytes into a field (an empty text may have no address).
void put_bytes(char* to, std::string_view from) {
  if (!from.empty()) std::memcpy(to, from.data(), from.size());
}

// This asks the output manager to handle the given entry as one that is leaving this destination.
// The family's destination name goes along, since both families use the same message.
Status select_entry(const OdaFields& f, Family family, host::SelectionEntry* entry) {
  Object* manager = output_manager(f);
  if (!manager) return host::status::ok;
  const std::string_view name = destination_name(family);
  ItemList items{string_item(item::destination, name),
                 pointer_item(item::entry, entry),
                 int_item(item::leave, 1)};
  return send_attributes(manager, selector::sel, items);
}

// ---- buildMac

// The request's data-set names into its macro variable: the list form names each data set,
// the range form gives the stem, the first number, the count and the suffix.
void build_mac(Object* agent, Request& r) {
  // A negative first number means that no number was found or set, and numbering then counts from
  // 0.
  const int32_t first = std::max(r.first_number, 0);
  // 1.
  const int32_t libref_length = wzstrip(r.libref, 8);
  // The highest number listed is first + count - 1, so the digits of first + count are enough for
  // each of them. With first 8 and count 3, the numbers 8, 9 and 10 fit in the 2 digits of 11.
  const int32_t d = digits(static_cast<int64_t>(first) + r.count);
  // 2.
  int32_t w = libref_length > 0 ? libref_length + r.stem_length + r.suffix_length + 1
                                : r.stem_length + r.suffix_length;
  // With no libref, stem or suffix there is nothing to name, so the stem DATA is used and the list
  // reads DATA1 DATA2 and so on.
  if (w == 0) {
    r.stem = "DATA";
    r.stem_length = 4;
    w = 4;
  }
  // 3.
  char prefix[9] = {};
  int32_t prefix_length = 0;
  if (libref_length > 0) {
    std::memcpy(prefix, r.libref, static_cast<size_t>(libref_length));
    prefix[libref_length] = '.';
    prefix_length = libref_length + 1;
  }
  const bool path = r.path_length > 0;
  // 4.
  int32_t size = 0;
  if (r.range_form) {
    size = 2 * d + 2 + r.stem_length + r.suffix_length +
           (libref_length > 0 ? libref_length + 5 : path ? 8 : 4);
  } else {
    // Each name takes its fixed part, its digits and a blank, and a path takes two quotation marks
    // more. Libref WORK, stem OUT, first 1 and count 3 give d = 1 and w = 8, so 3 * (1 + 8 + 1) =
    // 30, the length of "WORK.OUT1 WORK.OUT2 WORK.OUT3 ".
    size = r.count * (d + w + (path ? 3 : 1));
  }
  // The extra byte is for the terminator that formatting adds.
  auto* text = static_cast<char*>(vmalcp_handler(agent->pool, static_cast<size_t>(size) + 1, 0));
  int32_t used = 0;
  if (text) {
    if (r.range_form) {
      // 6.
      if (path) {
        // The stem and the suffix are quoted separately here, so blanks in a path stay inside
        // their own word.
        used = xpsstr(text, size + 1, "\"%*s\" %d %d \"%*s\" ", r.stem_length, r.stem,
                      r.first_number, r.count, r.suffix_length, r.suffix);
      } else {
        used = xpsstr(text, size + 1, "%*s%*s %d %d %*s ", prefix_length, prefix, r.stem_length,
                      r.stem, r.first_number, r.count, r.suffix_length, r.suffix);
      }
    } else {
      // 5.
      for (int32_t i = first; i < first + r.count; ++i) {
        int32_t stem_length = r.stem_length;
        int32_t suffix_length = r.suffix_length;
        // A member name holds at most 32 characters; a path is listed whole, as its file
        // was named.
        const int32_t e = path ? 0 : digits(i) + stem_length + suffix_length - 32;
        if (e > 0) {
          if (suffix_length > e) {
            suffix_length -= e;
          } else {
            stem_length = std::max(stem_length - e, 0);
          }
        }
        // A negative first number means that the first data set had the plain name, so the list
        // runs OUT, OUT1, OUT2. A first number of exactly 0 was part of the name and gives OUT0,
        // OUT1.
        const bool numbered = !(i == 0 && r.first_number != 0);
        char* at = text + used;
        const int32_t room = size + 1 - used;
        if (path && numbered) {
          used += xpsstr(at, room, "\"%*s%d%*s\" ", stem_length, r.stem, i, suffix_length, r.suffix);
        } else if (path) {
          used += xpsstr(at, room, "\"%*s%*s\" ", stem_length, r.stem, suffix_length, r.suffix);
        } else if (numbered) {
          used += xpsstr(at, room, "%*s%*s%d%*s ", prefix_length, prefix, stem_length, r.stem, i,
                         suffix_length, r.suffix);
        } else {
          used += xpsstr(at, room, "%*s%*s%*s ", prefix_length, prefix, stem_length, r.stem,
                         suffix_length, r.suffix);
        }
      }
    }
  }
  // 7, 8.
  Status s = host::status::no_memory;
  if (text) {
    // The length leaves out the blank after the last name.
    s = xjsympc(xtanch(0, r.macro, static_cast<int32_t>(r.macro_length), text,
                       std::max(used - 1, 0), 76, 0));
  }
  if (!text || host::failed(s)) {
    // Memory that ran out is said as such before the variable the names were meant for.
    if (s == host::status::no_memory) xmemmsg(0);
    xpmlog(message::set, message::macro_failed, static_cast<int32_t>(r.macro_length), r.macro);
  }
  if (text) vmfree_handler(agent->pool, text, -1, 4);
}

// ---- sel

void take_out_of_open_list(Object* agent, OdaFields& f, Request& r) {
  // The same test as in gvar: a request that gvar did not see is on no list, and changing the head
  // for it would disturb the others.
  const bool listed = r.next || r.previous || f.open_requests == &r;
  if (!listed) return;
  if (r.next) r.next->previous = r.previous;
  if (r.previous) {
    r.previous->next = r.next;
  } else {
    f.open_requests = r.next;
  }
  r.next = nullptr;
  r.previous = nullptr;
  // Called when this removal empties the list. A request that was not on the list returns earlier
  // and does not reach it.
  if (!f.open_requests) xowrterm(agent->pool);
}

// The descriptor made ready for the next data set of a MATCH_ALL request, and the record's
// stem, suffix and numbering prepared for its name.
void prepare_next(Family family, Request& r) {
  // 1.
  char* const path = r.path;
  const int32_t path_length = r.path_length;
  // The descriptor is built anew from the request's own copies of the names. sel_entry must have
  // released what the old one held before it is overwritten here.
  r.descriptor = host::DataSetDescriptor{};
  std::memset(r.descriptor.blank_field, ' ', sizeof r.descriptor.blank_field);
  r.descriptor.word_2 = 2;
  if (family == Family::extended) r.descriptor.word_minus_1 = -1;
  std::memcpy(r.descriptor.libref, r.libref, sizeof r.libref);
  // 2.
  if (r.first_number == -2) {
    if (path_length > 0) {
      zunext(0, path, path_length, &r.first_number, &r.stem, &r.stem_length, &r.suffix,
             &r.suffix_length);
    } else if (r.member_length > 0) {
      zunext(2, r.member, r.member_length, &r.first_number, &r.stem, &r.stem_length, &r.suffix,
             &r.suffix_length);
    } else {
      // The data set just written took the host's last automatic name.
      int32_t counter = 0;
      xoxacnt(r.libref, &counter);
      // With neither path nor member there is nothing to split, so the stem and suffix stay as
      // they are and numbering follows the host's counter.
      r.first_number = counter;
    }
  }
  // 3.
  const int32_t x = std::max(r.first_number, 0) + r.count;
  const bool longer = digits(x + 1) > digits(x);
  ++r.count;
  // 4. The name is built apart and copied back, so that the suffix is read before the text
  // it lies in is overwritten.
  if (path_length > 0) {
    char built[4096];
    // path_spare is the extra space that oda_dataset allocated behind the path so that its number
    // can grow. The limit is taken from the original path length, which is not changed here.
    const int32_t room = std::min<int32_t>(path_length + path_spare, sizeof built);
    const int32_t n = xpsstr(built, room, "%*s%d%*s", r.stem_length, r.stem, x + 1,
                             r.suffix_length, r.suffix);
    const int32_t kept = std::clamp(n, 0, room);
    std::memcpy(path, built, static_cast<size_t>(kept));
    r.descriptor.path = path;
    r.descriptor.path_length = kept;
    // The suffix is read from the path text itself, so it moves right by one byte when the number
    // gains a digit. When "out9.dat" becomes "out10.dat", the suffix starts at offset 5 instead of
    // 4.
    if (longer && r.suffix_length > 0) ++r.suffix;
    return;
  }
  // 5.
  r.descriptor.member_length = r.member_length;
  std::memcpy(r.descriptor.member, r.member, sizeof r.member);
  // Without a member name the descriptor also goes on without one, and the host chooses the next
  // automatic name.
  if (r.member_length <= 0) return;
  // Shortening works on local lengths, so the stored stem and suffix stay whole for later names
  // and for build_mac.
  int32_t stem_length = r.stem_length;
  int32_t suffix_length = r.suffix_length;
  // A stem of 31 with the number 10 is one character too long, so the stem is cut to 30 and the
  // name has exactly 32. The stem is cut only if at least two of its characters remain.
  const int32_t e = stem_length + digits(x + 1) + suffix_length - 32;
  if (e > 0) {
    if (suffix_length > e) {
      suffix_length -= e;
    } else if (stem_length > e + 1) {
      stem_length -= e;
    }
  }
  char built[64];
  const int32_t n = xpsstr(built, sizeof built, "%*s%d%*s", stem_length, r.stem, x + 1,
                           suffix_length, r.suffix);
  const int32_t kept = std::clamp(n, 0, 32);
  // The member is a fixed field padded with blanks, so the previous name has to be cleared before
  // a shorter one is written.
  std::memset(r.descriptor.member, ' ', sizeof r.descriptor.member);
  std::memcpy(r.descriptor.member, built, static_cast<size_t>(kept));
  r.descriptor.member_length = static_cast<int16_t>(kept);
}

// One entry of sel's walk.
Status sel_entry(Object* agent, OdaFields& f, Family family, host::SelectionEntry* entry,
                 bool final_set, bool named, bool* stop) {
  auto* r = static_cast<Request*>(entry->request);
  // 1.
  if (auto* view = static_cast<Object*>(r->view.owner)) {
    // After this call the request may already be freed, so nothing below may run with the old
    // pointer.
    return host::call_slot(view->class_node->delete_slot, view, 4, 0, nullptr);
  }
  Status result = host::status::ok;
  // 2.
  xyhpfre(&r->descriptor, 1, 0);
  // The copies belong to one data set. If the request lives on, gvar makes new ones for the next.
  free_copies(agent->pool, r);
  // 4.
  if (r->match_all && !final_set) {
    prepare_next(family, *r);
    return result;
  }
  // 3.1.
  take_out_of_open_list(agent, f, *r);
  // 3.2.
  if (r->handle) {
    void* handle = r->handle;
    // The field is cleared before closing, so a further pass can't close the same data set again.
    r->handle = nullptr;
    // A handle that the caller supplied is left open for the caller. A failed close is logged and
    // does not stop the release.
    if (family == Family::extended && r->supplied == 0) {
      if (Status s = xoxclos(handle, host::dataset_flags::close_mode, 0); host::failed(s)) {
        xprrlog(0, s);
        result = host::status::ok;
      }
    }
  }
  // 3.3.
  if (r->macro_length > 0 && r->count > 0) build_mac(agent, *r);
  // 3.4.
  unlink(&r->view);
  // The request goes back to the pool recorded in the entry when it was allocated, with the
  // agent's pool as the fallback.
  vmfree_handler(entry->request_pool ? entry->request_pool : agent->pool, r, -1, 4);
  entry->request = nullptr;
  entry->request_pool = nullptr;
  // 3.5.
  if (named) {
    *stop = true;
    // For an entry that was named by the sender the output manager is told as well. In a walk over
    // the whole list it is not.
    return select_entry(f, family, entry);
  }
  return result;
}

// With an entry given, that one is handled; without one, the whole list is walked. An entry with
// no request is passed over.
Status sel_walk(Object* agent, OdaFields& f, Family family, host::SelectionEntry* only,
                bool final_set) {
  Status result = host::status::ok;
  bool stop = false;
  if (only) {
    if (only->request) result = sel_entry(agent, f, family, only, final_set, true, &stop);
    return result;
  }
  host::SelectionList* list = selections(agent);
  for (host::SelectionEntry* e = list ? list->first : nullptr; e && !stop;) {
    // The successor is read first, because handling an entry can delete a view and so run other
    // code that changes the entry.
    host::SelectionEntry* next = e->next;
    if (e->request) result = sel_entry(agent, f, family, e, final_set, false, &stop);
    e = next;
  }
  return result;
}

// The message goes through the agent's selector and not straight to sel_walk, so it is traced like
// a sel from outside. oda_sel finds the entry under the leave code.
Status send_sel(Object* agent, host::SelectionEntry* entry, bool final_set) {
  AttributeItem final_item = result_item(item::final_flag, host::type::answered_string);
  // The flag is carried in the item's pointer word, which is where oda_sel reads it.
  final_item.pointer_as_integer = final_set ? 1 : 0;
  ItemList items{pointer_item(item::leave, entry), final_item};
  return send_attributes(agent, selector::sel, items);
}

// The work is wrapped so that the exit line is written whichever return it takes. The agent must
// still exist afterwards, since its fields are read for the second trace.
template <typename Work>
Status traced(void* object, const void* class_argument, int32_t selector, Work work) {
  const OdaFields& f = fields(object, class_argument);
  trace(class_argument, f, selector, "Entered.");
  const Status s = work();
  trace(class_argument, f, selector, "Exited.");
  return s;
}

Status oda_sel(void* object, void* class_argument, int32_t selector, int32_t count,
               AttributeItem* list) {
  return traced(object, class_argument, selector, [&] {
    // These are the defaults when an item is absent: no entry means the whole list, and no final
    // flag means that MATCH_ALL requests stay.
    host::SelectionEntry* entry = nullptr;
    bool final_set = false;
    if (AttributeItem* e = find_item(list, count, item::leave))
      entry = static_cast<host::SelectionEntry*>(item_object(*e));
    if (AttributeItem* fin = find_item(list, count, item::final_flag))
      final_set = item_pointer_word(*fin) != 0;
    auto* agent = static_cast<Object*>(object);
    return sel_walk(agent, fields(object, class_argument), family_of(class_argument), entry,
                    final_set);
  });
}

// ---- dataset

constexpr int16_t dataset_codes[] = {item::options, item::match_all, item::libref, item::member,
                                     item::handle,  item::flags,     item::path,   item::macro,
                                     item::macro_range};

bool same_request(const Request& r, std::string_view libref, std::string_view member,
                  std::string_view path) {
  const auto l = length_of(libref.size());
  if (!wzsteqn(r.libref, l, libref.data(), l)) return false;
  // The comparison above covers only the given length, so WOR would also match WORK. A blank must
  // follow a libref shorter than eight.
  if (l < 8 && r.libref[l] != ' ') return false;
  // Without a member name a request does not count as a duplicate, because its data set gets an
  // automatic name.
  if (member.empty() || r.member_length != length_of(member.size())) return false;
  if (!wzsteqn(r.member, r.member_length, member.data(), length_of(member.size()))) return false;
  return r.path_length == length_of(path.size()) &&
         (path.empty() || std::memcmp(r.path, path.data(), path.size()) == 0);
}

// The options text lies in the output manager's pool, so it is freed there, and the item is
// cleared so that its pointer is not used again. Calling this twice for one item does no harm.
void free_options_text(const OdaFields& f, AttributeItem* options) {
  if (!options || !options->pointer) return;
  if (host::PoolObject* pool = manager_pool(f)) vmfree_handler(pool, options->pointer, -1, 4);
  options->pointer = nullptr;
}

// The items are gathered first, then a duplicate is looked for, and only then is the old request
// released and the new one allocated. A duplicate therefore leaves the existing requests as they
// were.
Status oda_dataset(void* object, void* class_argument, int32_t selector, int32_t count,
                   AttributeItem* list) {
  return traced(object, class_argument, selector, [&]() -> Status {
    auto* agent = static_cast<Object*>(object);
    OdaFields& f = fields(object, class_argument);
    const Family family = family_of(class_argument);
    // 1.
    ItemPick<dataset_codes> pick(list, count);
    AttributeItem* options = pick.find<item::options>();
    const bool match_all = pick.find<item::match_all>() &&
                           item_pointer_word(*pick.find<item::match_all>()) != 0;
    std::string_view libref, member, path, macro;
    if (auto* i = pick.find<item::libref>()) libref = item_text(*i);
    libref = libref.substr(0, 8);
    if (auto* i = pick.find<item::member>()) member = item_text(*i);
    // Trailing blanks go first, so that they don't use up the 32 characters and the stored length
    // is that of the real name.
    member = member.substr(0, static_cast<size_t>(wzstrip(member.data(), length_of(member.size()))));
    member = member.substr(0, 32);
    if (auto* i = pick.find<item::path>()) path = item_text(*i);
    bool range = false;
    if (auto* i = pick.find<item::macro>()) macro = item_text(*i);
    // The range item wins if both macro items are present, and it also selects the short form that
    // build_mac writes.
    if (auto* i = pick.find<item::macro_range>()) {
      macro = item_text(*i);
      range = true;
    }
    macro = macro.substr(0, 32);
    void* supplied = nullptr;
    if (auto* i = pick.find<item::handle>()) supplied = item_object(*i);
    const int32_t flags = pick.find_int<item::flags>(0);
    // 2.
    host::SelectionList* sl = selections(agent);
    // With no list, a hidden one or one without entries there is no place for a request, and the
    // call ends as a success.
    if (!sl || sl->hidden || !sl->first) {
      free_options_text(f, options);
      return host::status::ok;
    }
    // 3.
    if (!supplied) {
      // A supplied handle is not tested, since it brings no names to compare.
      for (host::SelectionEntry* e = sl->first; e; e = e->next) {
        const auto* r = static_cast<const Request*>(e->request);
        if (!r || !same_request(*r, libref, member, path)) continue;
        xpmlog(message::set, message::duplicate);
        free_options_text(f, options);
        Object* manager = output_manager(f);
        if (!manager) return host::status::ok;
        ItemList items{string_item(item::destination, destination_name(family)),
                       pointer_item(item::entry, sl->first), int_item(item::leave, 1)};
        // The duplicate is reported and not recorded. The list's first entry, which was meant for
        // it, is sent to the manager as leaving.
        return send_attributes(manager, selector::sel, items);
      }
    }
    // 4. The request on the first entry is released as sel releases one, final: deleting
    // its view may leave it for a second pass (a view kept open sends no sel), and sel frees
    // it once. The entry takes the new request, so the output manager is not told it leaves;
    // a view's own sel may have taken it off the list, and the first entry is read again.
    for (int pass = 0; pass < 2 && sl->first && sl->first->request; ++pass) {
      bool stop = false;
      if (Status s = sel_entry(agent, f, family, sl->first, true, false, &stop); host::failed(s))
        return s;
    }
    host::SelectionEntry* entry = sl->first;
    if (!entry) {
      free_options_text(f, options);
      return host::status::ok;
    }
    // 5.
    const std::string_view options_text = options && options->pointer ? item_text(*options)
                                                                      : std::string_view();
    // One block holds the request, the options text with a byte after it, the path and its spare
    // room. Freeing the request therefore frees its texts too, and they must not be freed alone.
    const size_t size = sizeof(Request) + (options_text.empty() ? 0 : options_text.size() + 1) +
                        path.size() + path_spare;
    auto* r = static_cast<Request*>(vmalcp_handler(agent->pool, size, 6));
    if (!r) return host::status::no_memory;
    entry->request = r;
    // The pool is stored with the request so that sel_entry can return the block to the same pool.
    entry->request_pool = agent->pool;
    // The mark tells prepare_next that the name has yet to be split into stem, number and suffix.
    r->first_number = -2;
    int32_t persistence = flags & persistence_bits;
    // PROC persistence needs MATCH_ALL. Without it the bit is dropped with a message, and the
    // other persistence bits stay in force.
    if ((persistence & host::persistence::proc) && !match_all) {
      xpmlog(message::set, message::proc_without_match_all);
      persistence &= ~host::persistence::proc;
    }
    // If both bits are set, PROC alone is stored. Later code compares the field with single
    // values, and gvar adds it to its variable count, so it must not hold a combination.
    entry->persistence = (persistence & host::persistence::proc) ? host::persistence::proc
                                                                 : persistence;
    entry->no_warning = (flags & nowarn_bit) ? 1 : 0;
    r->entry = entry;
    r->match_all = match_all ? 1 : 0;
    r->macro_length = static_cast<int16_t>(macro.size());
    put_bytes(r->macro, macro);
    r->range_form = range ? 1 : 0;
    // 6.
    if (supplied) {
      r->handle = supplied;
      // This mark keeps sel_entry and oda_term from closing a data set that belongs to the caller.
      // The names and the descriptor are not filled in on this path.
      r->supplied = 1;
      free_options_text(f, options);
      return host::status::ok;
    }
    // 7.
    std::memset(r->libref, ' ', sizeof r->libref);
    put_bytes(r->libref, libref);
    std::memset(r->member, ' ', sizeof r->member);
    put_bytes(r->member, member);
    r->member_length = static_cast<int16_t>(member.size());
    host::DataSetDescriptor& d = r->descriptor;
    std::memset(d.blank_field, ' ', sizeof d.blank_field);
    d.word_2 = 2;
    if (family == Family::extended) d.word_minus_1 = -1;
    std::memcpy(d.libref, r->libref, sizeof d.libref);
    std::memcpy(d.member, r->member, sizeof d.member);
    d.member_length = r->member_length;
    std::memset(d.type, ' ', sizeof d.type);
    d.pool = agent->pool;
    char* room = r->text_room;
    if (!options_text.empty()) {
      r->options = room;
      put_bytes(room, options_text);
      // One byte is left after the options, which are later read as a zero-terminated string; the
      // path starts behind it.
      room += options_text.size() + 1;
    }
    free_options_text(f, options);
    // The address is set even without a path, so path_length and not the pointer tells whether
    // there is one.
    r->path = room;
    if (!path.empty()) {
      put_bytes(room, path);
      r->path_length = length_of(path.size());
      d.path = r->path;
      d.path_length = r->path_length;
    }
    return host::status::ok;
  });
}

// ---- presentation

Status oda_presentation(void* object, void* class_argument, int32_t selector, int32_t count,
                        AttributeItem* list) {
  return traced(object, class_argument, selector, [&]() -> Status {
    auto* agent = static_cast<Object*>(object);
    OdaFields& f = fields(object, class_argument);
    // The parent handles the items first, and its failure ends the call before a request is made.
    if (Status s = send_parent(object, class_argument, selector, count, list); host::failed(s))
      return s;
    AttributeItem* name = find_item(list, count, item::name);
    AttributeItem* value = find_item(list, count, item::value);
    // A name together with a value other than -1 is a request for a data set. A missing value item
    // is treated like -1.
    if (name && item_text(*name).size() > 0 && value && item_int(*value) != -1) {
      if (Object* manager = output_manager(f)) {
        ItemList items{string_item(item::destination, destination_name(family_of(class_argument))),
                       int_item(item::value, item_int(*value)), int_item(item::select_flag, 0)};
        if (Status s = send_attributes(manager, selector::sel, items); host::failed(s)) return s;
      }
      // The same items go to the agent's own dataset routine, so they may include the codes that
      // routine looks for as well as those read here.
      return wobmth(agent, nullptr, selector::dataset, count, list);
    }
    // Without such a request, the switches of this agent's selection list are turned on.
    if (host::SelectionList* sl = selections(agent)) std::fill(std::begin(sl->switches), std::end(sl->switches), 1);
    return host::status::ok;
  });
}

// ---- add_output

struct KindPool {
  std::string_view kind;
  int32_t initial, increment;
  uint32_t flags;
};
constexpr KindPool kind_pools[] = {
    {"BY_VIEW", 512, 512, 0x80},
    {"TABLE_VIEW", 0, 1024, 0x80},
    {"BATCH_VIEW", 256, 256, 0x80},
    {"TREE_VIEW", 512, 512, 0x80},
};
constexpr KindPool other_kind_pool = {{}, 0, 1024, 0};

const KindPool& pool_of(std::string_view kind) {
  for (const KindPool& k : kind_pools) {
    if (k.kind == kind) return k;
  }
  // A kind that is not in the table still gets a pool, with settings of its own.
  return other_kind_pool;
}

// Step 2: the object's view kind, formatted into 32 characters.
std::string_view view_kind(host::OutputObject* output, char (&buffer)[32]) {
  if (!output || !output->view_kind || !output->title_object) return {};
  std::memset(buffer, ' ', sizeof buffer);
  AttributeItem value = item_form::address(item::value, host::type::text_reference,
                                           const_cast<void*>(output->view_kind));
  ItemList items{value, string_item(item::formatted, buffer, sizeof buffer)};
  if (host::failed(send_attributes(output->title_object, selector::format_value, items))) return {};
  const int32_t n = std::clamp(items[1].length, 0, 32);
  return std::string_view(buffer, static_cast<size_t>(wzstrip(buffer, n)));
}

// The current request's view is used again if it has one. Otherwise a view is created in its own
// pool and linked to the request, or to the agent if there is no request. Failures in making or
// feeding the view are logged, and the method still returns success.
Status oda_add_output(void* object, void* class_argument, int32_t selector, int32_t count,
                      AttributeItem* list) {
  return traced(object, class_argument, selector, [&]() -> Status {
    auto* agent = static_cast<Object*>(object);
    OdaFields& f = fields(object, class_argument);
    const Family family = family_of(class_argument);
    auto* output = count > 0 ? static_cast<host::OutputObject*>(item_object(list[0])) : nullptr;
    host::SelectionList* sl = selections(agent);
    // 1.
    Request* r = sl && sl->current ? static_cast<Request*>(sl->current->request) : nullptr;
    Object* view = r ? static_cast<Object*>(r->view.owner) : nullptr;
    const bool reused = view != nullptr;
    char kind_buffer[32];
    std::string_view kind;
    Status s = host::status::ok;
    if (!reused) {
      // 2, 3.
      kind = view_kind(output, kind_buffer);
      if (kind.empty()) return host::status::ok;
      // Without a request there is no data set to write, but a by-group view is still wanted: gvar
      // takes variables from it for later requests.
      if (!r && kind != "BY_VIEW") return host::status::ok;
      // 4.
      const KindPool& p = pool_of(kind);
      host::PoolObject* pool = nullptr;
      s = wmrpc(&pool, p.initial, p.increment, p.flags, agent->pool);
      // 5.
      if (!host::failed(s)) {
        host::AgentHostData* data = agent_host_data(agent);
        // The formatted kind serves directly as the class name, in the name space of the agent's
        // host data. The created object is read back from position 2, so the order of the items
        // matters.
        ItemList items{string_item(host::attr::class_namespace, data->name_space,
                                   data->namespace_length),
                       string_item(host::attr::class_name, kind.data(), length_of(kind.size())),
                       result_item(host::attr::created_object, host::type::object),
                       address_item(host::attr::owner_pool, pool)};
        s = wobmth(factory_of_object(agent), nullptr, selector::create, items.count(), items.data());
        if (!host::failed(s)) view = static_cast<Object*>(item_object(items[2]));
      }
      if (!host::failed(s) && view) {
        ItemList made{object_item(host::attr::positional, view)};
        // The agent is told of the view before the view is linked, and a failure here still leads
        // to the view's deletion in step 10.
        s = send_attributes(agent, selector::view_made, made);
        host::Link& slot = r ? r->view : f.by_view;
        // The slot may still hold an earlier view, above all the agent's by-group view, and must
        // leave that view's chain before it joins another.
        unlink(&slot);
        link_at_head(view, &slot);
      }
    }
    // 6.
    if (!host::failed(s) && r && (*static_cast<const uint32_t*>(f.host.word_1) & view_notices)) {
      if (Object* manager = output_manager(f)) {
        ItemList items{address_item(host::attr::positional, output),
                       object_item(host::attr::positional, view),
                       value_item(host::attr::positional, 8)};
        s = send_attributes(manager, selector::output_notice, items);
      }
    }
    // 7.
    if (!host::failed(s) && family == Family::classic && !reused && r && r->options) {
      if (Status o = xhopt(2, r->options, &r->descriptor, 1); host::failed(o)) xprrlog(0, o);
    }
    // 8.
    if (!host::failed(s)) {
      AttributeItem request_item = address_item(host::attr::positional, r);
      // The request is passed as a list of one item, or as an empty list if there is none, so the
      // view can tell the two cases apart by the count.
      ItemList items{object_item(item::agent, agent), address_item(item::output_object, output),
                     list_item(item::item_list, &request_item, r ? 1 : 0)};
      s = send_attributes(view, selector::hand_over, items);
    }
    // 9.
    if (!host::failed(s)) {
      if (!r) {
        ItemList get{result_item(item::view_count, host::type::int32)};
        s = get_attributes(view, get);
        // gvar and dirf need this number before the view defines its variables, because the total
        // is announced first.
        if (!host::failed(s)) f.by_view_count = item_int(get[0]);
      } else if (reused || kind != "TABLE_VIEW") {
        s = notice_written(agent, r, output ? output->path : nullptr);
      }
    }
    // 10.
    if (host::failed(s)) {
      xprrlog(0, s);
      // A reused view is deleted too when the hand-over fails, so the request doesn't keep a view
      // that stopped halfway.
      if (view) host::call_slot(view->class_node->delete_slot, view, 4, 0, nullptr);
    }
    return host::status::ok;
  });
}

// ---- init, term, end_run

Status oda_init(void* object, void* class_argument, int32_t selector, int32_t count,
                AttributeItem* list) {
  return traced(object, class_argument, selector, [&]() -> Status {
    OdaFields& f = fields(object, class_argument);
    const std::string_view name = count > 0 ? item_text(list[0]) : std::string_view();
    // At most eight characters of the procedure's name are used, the length gvar gives the
    // variable "_Proc_".
    vzmp(name.data(), std::min(length_of(name.size()), 8), f.procedure, 8);
    // The run number is a double because gvar passes its address as the value of the numeric
    // variable "_Run_".
    f.run_number = 1.0;
    f.in_procedure = 1;
    f.by_view_count = 0;
    return host::status::ok;
  });
}

// init, term and end_run are one routine, told apart by the selector.
Status oda_term(void* object, void* class_argument, int32_t selector, int32_t count,
                AttributeItem* list) {
  if (selector == selector::init) return oda_init(object, class_argument, selector, count, list);
  return traced(object, class_argument, selector, [&]() -> Status {
    auto* agent = static_cast<Object*>(object);
    OdaFields& f = fields(object, class_argument);
    const Family family = family_of(class_argument);
    host::SelectionList* sl = selections(agent);
    for (host::SelectionEntry* e = sl ? sl->first : nullptr; e;) {
      // The successor is read first, since ending a request can delete its view or send a sel for
      // its entry.
      host::SelectionEntry* next = e->next;
      auto* r = static_cast<Request*>(e->request);
      // A request without persistence ends at the first end of run or term, and one with RUN
      // persistence ends at term. PROC persistence survives both, so that request goes on into the
      // next procedure.
      const bool ended = r && (e->persistence == host::persistence::none ||
                               (e->persistence == host::persistence::run && selector == selector::term));
      if (r && ended) {
        if (auto* view = static_cast<Object*>(r->view.owner)) {
          // Where there is a view, its deletion is the whole step; closing the data set or sending
          // sel here as well would do the work twice.
          host::call_slot(view->class_node->delete_slot, view, 4, 0, nullptr);
        } else {
          bool pass_on = true;
          if (family == Family::extended) {
            if (!r->match_all && r->supplied == 0 && r->handle) {
              void* handle = r->handle;
              // The field is cleared, so the sel that follows finds no handle and does not close
              // it again.
              r->handle = nullptr;
              if (Status s = xoxclos(handle, host::dataset_flags::close_mode, 0); host::failed(s))
                xprrlog(0, s);
            }
          } else {
            // In the classic family a request that is neither MATCH_ALL nor supplied gets no sel
            // from here and stays on its entry.
            pass_on = r->match_all || r->supplied == 1;
          }
          if (pass_on) {
            // The sel is final, so a MATCH_ALL request is released and not prepared for another
            // name.
            if (Status s = send_sel(agent, e, true); host::failed(s)) return s;
          }
        }
      } else if (r && r->macro_length > 0 && r->count > 0) {
        // A request that lives on has its macro variable refreshed now, so the names written so
        // far can be used before it ends.
        build_mac(agent, *r);
      }
      e = next;
    }
    if (selector == selector::end_run) {
      // The first run is 1, so after one end of run the variable "_Run_" is 2. The by-group state
      // below is left for term.
      f.run_number += 1.0;
      return host::status::ok;
    }
    f.in_procedure = 0;
    f.by_count = 0;
    f.open_requests = nullptr;
    if (family == Family::extended) return host::status::ok;
    f.first_by = nullptr;
    f.last_by = nullptr;
    return send_parent(object, class_argument, selector, count, list);
  });
}

// ---- printit

Status oda_printit(void* object, void* class_argument, int32_t selector, int32_t count,
                   AttributeItem* list) {
  auto* entry = count > 0 ? static_cast<host::SelectionEntry*>(item_object(list[0])) : nullptr;
  const int32_t value = count > 1 ? item_int(list[1]) : 0;
  const std::string_view text = count > 2 ? item_text(list[2]) : std::string_view();
  const auto* r = entry ? static_cast<const Request*>(entry->request) : nullptr;
  // The pieces are cut at 256 bytes and the text is passed on with its length, so it has no
  // terminator.
  char echo[256 + 64];
  constexpr int32_t room = 256;
  int32_t n = 0;
  auto put = [&](std::string_view piece) {
    // A piece is cut to the space left and n does not pass 256: with n at 250, a piece of 10 adds
    // its first 6 bytes.
    const int32_t k = std::min(length_of(piece.size()), room - n);
    if (k > 0) std::memcpy(echo + n, piece.data(), static_cast<size_t>(k));
    n += std::max(k, 0);
  };
  if (r) {
    // 1.
    if (r->match_all || entry->persistence || entry->no_warning) {
      put("(");
      bool any = false;
      auto word = [&](std::string_view w) {
        if (any) put(" ");
        put(w);
        any = true;
      };
      if (r->match_all) {
        word("MATCH_ALL");
        if (r->macro_length > 0) {
          put("=");
          put(std::string_view(r->macro, static_cast<size_t>(r->macro_length)));
        }
      }
      if (entry->no_warning) word("NOWARN");
      if (entry->persistence) {
        word("PERSIST");
        put("=");
        put(entry->persistence == host::persistence::run ? "RUN" : "PROC");
      }
      put(")");
    }
    // 2.
    if (r->path_length > 0 || r->member_length > 0) put("=");
    bool ended = false;
    if (r->path_length > 0) {
      // 3.
      put("\"");
      put(std::string_view(r->path, static_cast<size_t>(r->path_length)));
      // A path that fills the echo gets no closing quotation mark, and the options are left out
      // after it.
      if (n < room) {
        put("\"");
      } else {
        ended = true;
      }
    } else {
      // 4.
      const int32_t l = wzstrip(r->libref, 8);
      if (l > 0) {
        put(std::string_view(r->libref, static_cast<size_t>(l)));
        put(".");
      }
      const std::string_view member(r->member, static_cast<size_t>(std::max<int16_t>(r->member_length, 0)));
      const uint8_t* classes = v_global_gcb_anchor->char_class;
      auto letter = [&](char c) {
        // The host's character table decides what a letter is, so the result follows its character
        // set and not fixed ranges.
        return c == '_' || (classes[static_cast<uint8_t>(c)] & 0x03) != 0;
      };
      auto alnum = [&](char c) {
        return c == '_' || (classes[static_cast<uint8_t>(c)] & host::char_class::alphanumeric) != 0;
      };
      // A plain name starts with a letter or an underscore and goes on with letters, digits or
      // underscores. OUT_1 is echoed as it is, while 2OUT or a name with a blank is quoted.
      const bool plain = !member.empty() && letter(member[0]) &&
                         std::all_of(member.begin(), member.end(), alnum);
      if (plain || member.empty()) {
        put(member);
      } else {
        // The quoted name needs room for the member doubled and ten more.
        char quoted[32 * 2 + 10];
        // quote_me works in place, so the member is copied into the larger array and the request's
        // own text stays as it is.
        std::memcpy(quoted, member.data(), member.size());
        const int32_t q = quote_me(quoted, length_of(member.size()), quote_name_literal, 0);
        put(std::string_view(quoted, static_cast<size_t>(q)));
      }
    }
    // 5.
    if (!ended && r->options) {
      put("(");
      put(r->options);
      if (n < room) put(")");
    }
  }
  // 6.
  xpmlog(message::set, message::echo, value, length_of(text.size()), text.data(), n, echo);
  return host::status::ok;
}

constexpr const char* module_names[] = {"KELDAT  "};

// The selectors and routines of both agents, in registration order.
constexpr MethodRegistration agent_methods[] = {
    {selector::add_output, &oda_add_output}, {selector::dataset, &oda_dataset},
    {selector::presentation, &oda_presentation}, {selector::sel, &oda_sel},
    {selector::init, &oda_term},           {selector::term, &oda_term},
    {selector::end_run, &oda_term},        {selector::dirf, &dirf},
    {selector::end_dir, &dirf},            {selector::gvar, &gvar},
    {selector::printit, &oda_printit},
};

}  // namespace

// The search goes up to the class whose parent is ZUN.ODA and uses that class's offset. It
// therefore also finds the fields in an agent of a class derived further. An object outside this
// line gives null.
OdaFields* agent_fields(void* agent) {
  if (!agent) return nullptr;
  for (const host::ClassNode* n = static_cast<Object*>(agent)->class_node; n && n->parent;
       n = n->parent) {
    const host::ClassInfo* parent = n->parent->info;
    if (parent->namespace_length == 3 && std::memcmp(parent->name_space, "ZUN", 3) == 0 &&
        parent->class_name_length == 3 && std::memcmp(parent->class_name, "ODA", 3) == 0) {
      return reinterpret_cast<OdaFields*>(static_cast<uint8_t*>(agent) + n->info->instance_offset);
    }
  }
  return nullptr;
}

// Here the offset is that of ZUN.ODA itself, so the result is the host's part of the agent and not
// the part that agent_fields finds.
host::AgentHostData* agent_host_data(void* agent) {
  if (!agent) return nullptr;
  for (const host::ClassNode* n = static_cast<Object*>(agent)->class_node; n; n = n->parent) {
    const host::ClassInfo* info = n->info;
    if (info->namespace_length == 3 && std::memcmp(info->name_space, "ZUN", 3) == 0 &&
        info->class_name_length == 3 && std::memcmp(info->class_name, "ODA", 3) == 0) {
      return reinterpret_cast<host::AgentHostData*>(static_cast<uint8_t*>(agent) +
                                                    info->instance_offset);
    }
  }
  return nullptr;
}

// Two names mean classic, because the agent and the by-group view of that family load under
// different name spaces. Any other name counts as extended.
Family family_of(const void* class_argument) {
  const host::ClassInfo* info = class_info(class_argument);
  const std::string_view name_space(info->name_space, static_cast<size_t>(info->namespace_length));
  return name_space == "FIXED_OUTPUT" || name_space == "OUTPUT_8_1" ? Family::classic
                                                                   : Family::extended;
}

void trace(const void* class_argument, const OdaFields& f, int32_t selector, const char* line) {
  const auto* word = static_cast<const uint8_t*>(f.host.word_0);
  // Tracing needs the lowest bit of the host's first word, and a missing word means no trace. The
  // line is passed as an argument to "%s", so a percent sign in it is not read as a format.
  if (word && (*word & 1)) zuntrce(class_info(class_argument), 0, selector, "%s", line);
}

// Walks the elements of the path record, then the record and those after it; an element
// already noticed is skipped, and the walk ends at the first that is not an output element.
host::Status notice_written(host::Object* agent, Request* r, host::PathRecord* path) {
  if (!path || !path->first || !r) return host::status::ok;
  const OdaFields* f = agent_fields(agent);
  Object* manager = f ? output_manager(*f) : nullptr;
  host::PathRecord* e = path->first;
  bool second_leg = false;
  while (e) {
    if (!(e->flags & host::path_flags::noticed)) {
      // This ends the whole walk, including the second leg that may still be ahead.
      if ((e->flags & host::path_flags::walk_mask) != host::path_flags::walk_value) break;
      if (manager) {
        ItemList items{int_item(host::attr::positional, 6), pointer_item(host::attr::positional, e)};
        const host::DataSetDescriptor& d = r->descriptor;
        // A data set given by path is reported by that path alone. Otherwise the libref and the
        // member go as two items.
        if (d.path && d.path_length > 0) {
          items.add(string_item(host::attr::positional, d.path, d.path_length));
        } else {
          items.add(string_item(host::attr::positional, d.libref, 8));
          items.add(string_item(host::attr::positional, d.member, d.member_length));
        }
        if (Status s = send_attributes(manager, selector::contents_notice, items); host::failed(s))
          return s;
      }
      // The mark is set after the notice has succeeded, so an element whose notice failed is tried
      // again on the next call. Without a manager the element is marked too.
      e->flags |= host::path_flags::noticed;
    }
    e = e->next;
    // After the first chain ends, the walk starts once more at the record itself. The switch keeps
    // this from happening again when the second chain ends.
    if (!e && !second_leg) {
      second_leg = true;
      e = path;
    }
  }
  return host::status::ok;
}

namespace {
// Both agents: the same class in the family's namespace.
host::Status load_agent(host::ClassLoadRequest* request, std::string_view name_space) {
  // The parent named here is the class that agent_fields and agent_host_data search for, so the
  // three must agree.
  return load_class(request, {.name_space = name_space,
                              .class_name = "ODA",
                              .parent = "ZUN.ODA",
                              .module_names = module_names,
                              .class_flags = 0,
                              .instance_size = sizeof(OdaFields),
                              .methods = agent_methods});
}
}  // namespace

// As with the by-group views, the name space decides the family: "DS" is extended and
// "FIXED_OUTPUT" is classic.
host::Status datodal(host::ClassLoadRequest* request) { return load_agent(request, "DS"); }
host::Status dtodal(host::ClassLoadRequest* request) { return load_agent(request, "FIXED_OUTPUT"); }

}  // namespace kel::dataset
