// DS.TREE_VIEW and OUTPUT_8_1.TREE_VIEW: a tree of equations ("E") or of named values ("F")
// into fixed variables on an observation buffer of the view's own, its text variables long
// enough for the tree's longest texts. An equation tree gives one observation for its
// constant and one per coefficient and term; a function tree one per node below the top
// level, with its depth.
#include <algorithm>
#include <cstring>
#include <span>
#include <string_view>

#include "common/attrs.h"
#include "common/classload.h"
#include "common/wzstr.h"
#include "datasets/datview.h"
#include "host/oda.h"
#include "host/services.h"

namespace kel::dataset {

namespace {

using host::AttributeItem;
using host::DataTreeNode;
using host::Object;
using host::Status;

// The shortest lengths of the text variables; a tree with a longer text gets a variable that
// holds it whole, up to the longest a character variable may be.
constexpr int32_t side_length = 50;
constexpr int32_t term_length = 80;
constexpr int32_t longest_variable = 32767;
constexpr int32_t label_room = 256;

// Copied bytewise because the offset need not be a multiple of 8: with the shortest lengths the
// first number stands at 52, and a longer "LeftHandSide" moves it to any offset.
void put_number(void* buffer, size_t offset, double value) {
  std::memcpy(static_cast<char*>(buffer) + offset, &value, sizeof value);
}
char* field(void* buffer, size_t offset) { return static_cast<char*>(buffer) + offset; }

// Where the variables stand on the observation buffer. With texts no longer than the shortest
// lengths: "E" 140 bytes ("LeftHandSide" 0, "Coefficient" 52, "Term" 60), "F" 148 bytes
// ("LeftHandSide" 0, "Level" 52, "Value" 60, "Text" 68).
struct Layout {
  int32_t side = side_length;  // "LeftHandSide"'s length
  int32_t term = term_length;  // "Term"'s or "Text"'s length
  size_t left_hand_side() const { return 0; }
  // Every later offset is derived from side, so a longer left-hand side moves all fields after it:
  // a side of 61 puts this one at 63 instead of 52.
  size_t coefficient() const { return static_cast<size_t>(side) + 2; }
  size_t level() const { return coefficient(); }
  size_t value() const { return level() + 8; }
  // An equation row has one number before its text (52, then text at 60); a function row has two
  // (52 and 60, then text at 68).
  size_t term_at(bool equations) const { return equations ? value() : value() + 8; }
  size_t size(bool equations) const { return term_at(equations) + static_cast<size_t>(term); }
};

// State kept from setup to process_data. The variables are bound to addresses inside buffer at the
// offsets layout gives, so the walks must write with the same layout that setup used to allocate
// and bind it.
struct TreeOwn {
  ViewCore core;
  void* buffer;
  Layout layout;
};
host::TreeViewPart& part_of(void* object, const void* class_argument) {
  return parent_data<host::TreeViewPart>(object, class_argument);
}

ViewContext context(void* object, const void* class_argument) {
  host::TreeViewPart& p = part_of(object, class_argument);
  return view_context(object, class_argument, own_data<TreeOwn>(object, class_argument).core,
                      p.data.view, p.agent);
}

// One entry of the variable tables in tree_setup; offset is counted from the start of the
// observation buffer and length is in bytes.
struct Variable {
  const char* name;
  bool numeric;
  int32_t length;
  size_t offset;
  bool formatted;  // takes the tree's numeric format
};

// The bytes of a text node's text; 0 for another node.
int32_t text_bytes(Object* formatter, const DataTreeNode& node) {
  if (node.type != host::data_node::text || !node.text) return 0;
  const char* text = nullptr;
  int32_t length = 0;
  // A text that can't be fetched counts as empty, so it leaves the measured length as it was and
  // doesn't stop setup.
  if (host::failed(zungstr(formatter, const_cast<void*>(node.text), &text, &length)) || !text)
    return 0;
  return std::max(length, 0);
}

// The longest texts of the nodes from node on at depth and below: the top level's go to
// "LeftHandSide", the others' to "Term" or "Text".
void measure(Object* formatter, const DataTreeNode* node, int32_t depth, Layout& layout) {
  for (; node; node = node->next) {
    int32_t& length = depth == 1 ? layout.side : layout.term;
    // The length so far is the lower bound of the clamp, so a field only grows: a term of 120
    // bytes raises 80 to 120, a later one of 90 leaves 120, and one of 40000 stops at 32767. This
    // needs both lengths to start at or below longest_variable, as the defaults do.
    length = std::clamp(text_bytes(formatter, *node), length, longest_variable);
    measure(formatter, node->child, depth + 1, layout);
  }
}

// A text node's text into a field of room characters, blanks after it.
Status format_text(Object* formatter, const void* text, char* field, int32_t room) {
  // Blanked first so that nothing of the previous row's text remains behind a shorter one.
  std::memset(field, ' ', static_cast<size_t>(room));
  ItemList items{int_item(item::width_limit, room),
                 item_form::address(item::value, host::type::text_reference, const_cast<void*>(text)),
                 string_item(item::formatted, field, room)};
  return send_attributes(formatter, selector::format_value, items);
}

// The texts of a tree that its variables' lengths cut: the first is named with its data set,
// variable and length, the rest counted and said once at the end of the tree.
struct CutTexts {
  // Counts the first cut text too, which is why the closing message subtracts one.
  int32_t count = 0;
};

void note_cut(const ViewContext& c, CutTexts& cut, const char* variable, std::string_view whole,
              int32_t room) {
  if (static_cast<int32_t>(whole.size()) <= room) return;
  // The count goes up for every cut text, but only the first gets past this line: three cuts give
  // one full message here and a count of 3, reported at the end as 2 further texts.
  if (cut.count++ > 0) return;
  const Request* r = c.core->request;
  const int32_t member_length = r ? std::max<int16_t>(r->descriptor.member_length, 0) : 0;
  xpslog("%2zThe variable %s of the data set %8b.%*s holds %d characters: the text of %d "
         "characters \"%*s\" is cut.",
         variable, r ? r->descriptor.libref : "        ", member_length,
         r ? r->descriptor.member : "", room, static_cast<int32_t>(whole.size()),
         static_cast<int32_t>(whole.size()), whole.data());
}

// format_text, and the cut noted when the text is longer than its field.
Status put_text(const ViewContext& c, CutTexts& cut, const void* text, char* field, int32_t room,
                const char* variable) {
  // The field is filled before the full length is looked up. The cut is only a notice: a null text
  // or a failed lookup just skips it, and the answer is still ok.
  if (Status s = format_text(c.words->formatter, text, field, room); host::failed(s)) return s;
  const char* whole = nullptr;
  int32_t length = 0;
  if (text && !host::failed(zungstr(c.words->formatter, const_cast<void*>(text), &whole, &length)) &&
      whole && length > 0)
    note_cut(c, cut, variable, std::string_view(whole, static_cast<size_t>(length)), room);
  return host::status::ok;
}

// Runs in a fixed order: request, parent's setup, data set, handle, then measuring the tree,
// allocating the buffer and defining the variables on it. The offsets depend on the measured
// lengths, so no variable can be defined before measure has gone through the whole tree.
Status tree_setup(void* object, void* class_argument, int32_t selector, int32_t count,
                  AttributeItem* list) {
  const ViewContext c = context(object, class_argument);
  view_trace(c, selector, "Entered.");
  // The work sits in a lambda so that each early return still reaches the "Exited." trace below.
  const Status s = [&]() -> Status {
    host::TreeViewPart& p = part_of(object, class_argument);
    TreeOwn& own = own_data<TreeOwn>(object, class_argument);
    // 1.
    Request* r = take_request(*c.core, count, list);
    // The parent's setup runs even when there is no request, and the view's data is read only
    // after it has succeeded.
    const Status parent = send_parent(object, class_argument, selector, count, list);
    if (host::failed(parent)) return parent;
    if (!r) return parent;
    // 2.
    if (p.data.kind == 0) p.data.kind = 'F';
    // 3.
    const bool classic = c.family == Family::classic;
    // A classic view goes on only for a request just supplied or one without a handle. Since
    // supplied is turned from 1 to -1 at the end, a later setup that gets the same request with
    // its handle stops here and keeps the buffer and variables it has.
    if (classic && !(r->supplied > 0 || !r->handle)) return parent;
    if (!r->handle) {
      // The tree keeps its object's label, as a table and a listing keep theirs.
      const host::OutputObject* output = c.words->output;
      // A label already in the descriptor wins; the object's label only fills an empty one.
      if (output && output->label && r->descriptor.label_length == 0) {
        ItemList items{item_form::address(item::value, host::type::text_reference,
                                          const_cast<void*>(output->label)),
                       string_item(item::formatted, r->descriptor.label, label_room)};
        if (Status s = send_attributes(c.words->formatter, selector::format_value, items);
            host::failed(s))
          return s;
        // The clamp keeps the length within the label's 256 bytes, which also makes the narrowing
        // to 16 bits harmless.
        r->descriptor.label_length =
            static_cast<int16_t>(std::clamp(items[1].length, 0, label_room));
      }
      if (Status o = open_data_set(c, *r); host::failed(o)) return o;
    }
    // 4, 5.
    keep_handle(c, *r);
    // Four is the count of a function tree's variables, the larger of the two kinds; an equation
    // tree defines three.
    if (Status g = ask_gvar(c, *r, 4, c.words->formatter); host::failed(g)) return g;
    // 6.
    const bool equations = p.data.kind == 'E';
    const bool functions = p.data.kind == 'F';
    // A tree of another kind gets no buffer and no variables here.
    if (equations || functions) {
      Layout& layout = own.layout;
      // Back to the shortest lengths before measuring: measure never shrinks a length, so the
      // longest texts of an earlier tree would otherwise carry over.
      layout = Layout{};
      measure(c.words->formatter, p.data.tree.first, 1, layout);
      const size_t size = layout.size(equations);
      // Allocated only now that the size is known, for example 148 bytes for a function tree with
      // short texts. A null answer ends setup before any variable is bound.
      own.buffer = vmalcp_handler(c.pool, size, 0);
      if (!own.buffer) return host::status::no_memory;
      std::memset(own.buffer, ' ', size);
      const Variable side{"LeftHandSide", false, layout.side, layout.left_hand_side(), false};
      // Variables are defined in the order of these arrays, and each offset comes from the same
      // layout the walks use, so a change here needs the same change in the matching walk.
      const Variable equation_variables[] = {
          side,
          {"Coefficient", true, 8, layout.coefficient(), true},
          {"Term", false, layout.term, layout.term_at(true), false},
      };
      const Variable function_variables[] = {
          side,
          {"Level", true, 8, layout.level(), false},
          {"Value", true, 8, layout.value(), true},
          {"Text", false, layout.term, layout.term_at(false), false},
      };
      // The cast gives both arms a common type; the arrays have different sizes, 3 and 4, and
      // would not convert to one another.
      const std::span<const Variable> variables =
          equations ? std::span<const Variable>(equation_variables) : function_variables;
      double work = 0;
      for (const Variable& var : variables) {
        host::VariableDescriptor v{};
        xvnamei(&v);
        v.type = var.numeric ? host::variable_type::numeric : host::variable_type::character;
        v.length = var.length;
        v.name = var.name;
        v.name_length = static_cast<int32_t>(std::strlen(var.name));
        // Only "Coefficient" and "Value" take the tree's format; "Level" is a plain depth.
        // Decimals are set only when positive, while the width is taken as it stands.
        if (var.formatted && p.data.has_format) {
          std::memcpy(v.format, p.data.format, sizeof v.format);
          if (p.data.format_size) {
            v.format_width = p.data.format_size[0];
            if (p.data.format_size[1] > 0) v.format_decimals = p.data.format_size[1];
          }
        }
        // The variable is bound to this address in the buffer, so the walks only change bytes
        // there and call write_observation without passing any values.
        char* value = static_cast<char*>(own.buffer) + var.offset;
        if (classic) {
          if (Status d = xvputd(c.core->variables, &v, 0, value, var.length, nullptr, 0); host::failed(d)) return d;
        } else if (Status d = define_variable(c, v, 0, value, var.length, &work); host::failed(d)) {
          return d;
        }
      }
    }
    // 7, 8.
    if (classic) {
      // Closes the classic variable list, so it must follow the last xvputd.
      if (Status e = xvpute(c.core->variables); host::failed(e)) return e;
    }
    // Marks the supplied data set as used, which the classic test near the top of setup relies on.
    if (r->supplied == 1) r->supplied = -1;
    return parent;
  }();
  view_trace(c, selector, "Exited.");
  return s;
}

// Expects each top node to hold the left-hand side, its first child the constant, and its second
// child a list of alternating coefficients and terms. For a top text y with children 1 and a list
// 2, a, 3, b it writes three rows: y 1 blank, y 2 a, y 3 b.
Status equation_walk(const ViewContext& c, CutTexts& cut, const TreeOwn& own, const DataTreeNode* top) {
  void* row = own.buffer;
  const Layout& at = own.layout;
  for (const DataTreeNode* node = top; node; node = node->next) {
    if (Status s = put_text(c, cut, node->text, field(row, at.left_hand_side()), at.side,
                            "LeftHandSide");
        host::failed(s))
      return s;
    const DataTreeNode* constant = node->child;
    // An equation without children gives no observation; its left-hand side is overwritten by the
    // next one's.
    if (!constant) continue;
    put_number(row, at.coefficient(), constant->number);
    // All rows share one buffer, so the term of the previous equation's last row must be blanked
    // for the constant's row.
    std::memset(field(row, at.term_at(true)), ' ', static_cast<size_t>(at.term));
    if (Status s = write_observation(c, nullptr, nullptr); host::failed(s)) return s;
    // Without a second child the equation ends with its constant's row.
    const DataTreeNode* pair = constant->next ? constant->next->child : nullptr;
    while (pair) {
      const DataTreeNode* term = pair->next;
      put_number(row, at.coefficient(), pair->number);
      std::memset(field(row, at.term_at(true)), ' ', static_cast<size_t>(at.term));
      // A last coefficient with no term after it still gets a row, with a blank term, and then
      // ends the loop.
      if (term) {
        if (Status s = put_text(c, cut, term->text, field(row, at.term_at(true)), at.term, "Term");
            host::failed(s))
          return s;
      }
      if (Status s = write_observation(c, nullptr, nullptr); host::failed(s)) return s;
      pair = term ? term->next : nullptr;
    }
  }
  return host::status::ok;
}

// Visits a node before its children. A top node only sets "LeftHandSide", which stays in the
// buffer for all its descendants; every deeper node writes a row. A top text f with a child number
// 5 that has a child text x gives f, level 2, value 5, blank text, then f, level 3, missing value,
// text x.
Status function_walk(const ViewContext& c, CutTexts& cut, const TreeOwn& own,
                     const DataTreeNode* first, int32_t depth) {
  void* row = own.buffer;
  const Layout& at = own.layout;
  for (const DataTreeNode* node = first; node; node = node->next) {
    if (depth == 1) {
      if (node->type == host::data_node::text) {
        if (Status s = put_text(c, cut, node->text, field(row, at.left_hand_side()), at.side,
                                "LeftHandSide");
            host::failed(s))
          return s;
      } else {
        // Without this the rows below an unnamed top node would carry the previous top node's
        // name.
        std::memset(field(row, at.left_hand_side()), ' ', static_cast<size_t>(at.side));
      }
    } else {
      put_number(row, at.level(), depth);
      // Number and text nodes each clear the other's field, since the shared row still holds what
      // the node before left there.
      if (node->type == host::data_node::number) {
        put_number(row, at.value(), node->number);
        std::memset(field(row, at.term_at(false)), ' ', static_cast<size_t>(at.term));
      } else if (node->type == host::data_node::text) {
        put_number(row, at.value(), missing_number());
        if (Status s = put_text(c, cut, node->text, field(row, at.term_at(false)), at.term, "Text");
            host::failed(s))
          return s;
      }
      if (Status s = write_observation(c, nullptr, nullptr); host::failed(s)) return s;
    }
    // The recursion goes as deep as the tree, and a failed write anywhere below ends the whole
    // walk with that status.
    if (Status s = function_walk(c, cut, own, node->child, depth + 1); host::failed(s)) return s;
  }
  return host::status::ok;
}

// Walks the tree handed over in the first list item, while the field lengths were measured in
// setup on the tree in the view's data; put_text cuts and reports whatever doesn't fit.
Status tree_process_data(void* object, void* class_argument, int32_t selector, int32_t count,
                         AttributeItem* list) {
  const ViewContext c = context(object, class_argument);
  host::TreeViewPart& p = part_of(object, class_argument);
  TreeOwn& own = own_data<TreeOwn>(object, class_argument);
  const auto* tree = count > 0 ? static_cast<const host::DataTree*>(item_object(list[0])) : nullptr;
  Status s = host::status::ok;
  // With no tree, no buffer from setup, or neither variables nor a handle word there is nothing to
  // write to, and the call answers ok without rows.
  if (tree && own.buffer && (c.core->variables || c.core->handle_word)) {
    CutTexts cut;
    if (p.data.kind == 'E') {
      s = equation_walk(c, cut, own, tree->first);
    } else if (p.data.kind == 'F') {
      s = function_walk(c, cut, own, tree->first, 1);
    }
    // The first cut text was already named in full by note_cut. This is also said when the walk
    // stopped on a failure.
    if (cut.count > 1) xpslog("%2z%d further texts of the tree are cut as well.", cut.count - 1);
  }
  view_trace(c, selector, "Exited.");
  return s;
}

constexpr const char* module_names[] = {"KELDAT  "};

constexpr MethodRegistration extended_methods[] = {
    {selector::process_data, &tree_process_data},
    {selector::setup, &tree_setup},
    {host::selector::delete_object, &traced_delete<context>},
};
// Unlike the DS class, this one also answers end_output.
constexpr MethodRegistration classic_methods[] = {
    {selector::process_data, &tree_process_data},
    {selector::setup, &tree_setup},
    {host::selector::delete_object, &traced_delete<context>},
    {view_selector::end_output, &traced_end_output<context>},
};

// Shared by both classes, which differ only in name space and method table. The instance size must
// stay that of TreeOwn, because the methods reach their own data as that type.
host::Status load(host::ClassLoadRequest* request, std::string_view name_space,
                  std::span<const MethodRegistration> methods) {
  return load_class(request, {.name_space = name_space,
                              .class_name = "TREE_VIEW",
                              .parent = "ZUN.TREE_VIEW",
                              .module_names = module_names,
                              .class_flags = 1,
                              .instance_size = sizeof(TreeOwn),
                              .methods = methods});
}

}  // namespace

host::Status dattrev(host::ClassLoadRequest* request) { return load(request, "DS", extended_methods); }
host::Status dttrev(host::ClassLoadRequest* request) {
  return load(request, "OUTPUT_8_1", classic_methods);
}

}  // namespace kel::dataset
