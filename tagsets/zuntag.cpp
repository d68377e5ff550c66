// TEMPLATE.TAGSET (restore resolves the events of the tagset and its parents against the
// tagset; parse hands the host the tagset grammar) and the grammar control blocks. Of the
// generated grammar tables this build carries the symbol names, their index, their codes and
// their deletion costs; the parser tables stay null, since the host's compiler parses the
// languages itself and reads none of them.
#include "tagsets/zuntag.h"

#include <array>
#include <string_view>

#include "common/attrs.h"
#include "common/classarg.h"
#include "common/classload.h"
#include "common/wobmth.h"
#include "common/wzstr.h"
#include "common/wztxdotr.h"
#include "host/services.h"
#include "tagsets/template_trace.h"

namespace {

using host::AttributeItem;
using host::Status;

// ---- grammar tables

// The symbols of each language in code order: the token classes, the marks, the keywords,
// and the end symbol last.
// clang-format off
constexpr std::string_view event_symbols[] = {
    "endjb", "namex", "qs", "int", "nbr", "compound", "fmt", "date", "time", "datetime",
    "missing", "vliteral", "catname", "kelds", "r1", "r2", "r3", "r4", "r5",
    "!", "(", ")", ",", "/", ":", ";", "=", "@",
    "ANCHOR", "ANY", "ASIS", "AUTHOR", "BACKGROUND", "BACKGROUNDIMAGE", "BASENAME", "BLOCK",
    "BODY", "BODYSCROLLBAR", "BODYSIZE", "BORDERCOLOR", "BORDERCOLORDARK", "BORDERCOLORLIGHT",
    "BORDERWIDTH", "BOTTOMMARGIN", "BREAK", "BULLET", "CELLHEIGHT", "CELLPADDING", "CELLSPACING",
    "CELLWIDTH", "CLABEL", "CMP", "CODE", "COLCOUNT", "COLEND", "COLSPAN", "COLSTART", "COL_ID",
    "CONTENTPOSITION", "CONTENTS", "CONTENTSCROLLBAR", "CONTENTSIZE", "CR", "CSSSTYLE", "CSSTEXT",
    "DATE", "DEFAULT", "DNAME", "DYNAMIC", "EMPTY", "ENCODING", "END", "EVENT_NAME", "EXIST",
    "EXISTS", "FILE", "FILLRULEWIDTH", "FINISH", "FLYOVER", "FONT", "FONT_FACE", "FONT_SIZE",
    "FONT_STYLE", "FONT_WEIGHT", "FONT_WIDTH", "FOREGROUND", "FRAME", "FRAMEBORDER",
    "FRAMEBORDERWIDTH", "FRAMESPACING", "HREF", "HREFTARGET", "HTMLCLASS", "HTMLCONTENTTYPE",
    "HTMLDOCTYPE", "HTMLID", "HTMLSTYLE", "IF", "JUST", "LABEL", "LANGUAGE", "LEFTMARGIN", "LF",
    "LINKCOLOR", "LISTENTRYANCHOR", "LISTENTRYDBLSPACE", "MACROVAR", "MISSING", "MVAR", "NAME",
    "NDENT", "NL", "NMACROVAR", "NMVAR", "NOBASE", "NOBREAKSPACE", "NOTES", "OPERATOR",
    "OUTPUTHEIGHT", "OUTPUTWIDTH", "OVERHANGFACTOR", "PAGEBREAKHTML", "PATH", "POSTHTML",
    "POSTIMAGE", "POSTTEXT", "PRECISION", "PREHTML", "PREIMAGE", "PRETEXT", "PROTECTSPECIALCHARS",
    "PUT", "PUTL", "PUTQ", "RAWVALUE", "REF_ID", "RIGHTMARGIN", "ROW", "ROWSPAN", "RULES",
    "KELLONGVERSION", "KELVERSION", "SCALE", "SECTION", "SPACE", "SPLIT", "START", "STATE",
    "STYLE", "TAGATTR", "TARGET", "TEXT", "TIME", "TITLE", "TOC_LEVEL", "TOPMARGIN", "TRANTAB",
    "TRIGGER", "TRIGGER_NAME", "TYPE", "UNBLOCK", "URL", "VALUE", "VISITEDLINKCOLOR", "VJUST",
    "WATERMARK", "WHEN", "WIDTH", "XDENT", "XMLDATAFORM", "XMLSCHEMA",
    "^", "_UNDEFINE_", "_UNDEF_", "_UND_", "~", "$$$",
};

constexpr std::string_view tagset_symbols[] = {
    "endjb", "namex", "qs", "int", "nbr", "compound", "fmt", "date", "time", "datetime",
    "missing", "vliteral", "catname", "kelds", "r1", "r2", "r3", "r4", "r5",
    "/", ";", "=",
    "AS", "DEF", "DEFAULT_EVENT", "DEFINE", "EDIT", "END", "EVENT", "FALSE", "INDENT", "MACROVAR",
    "MAP", "MAPSUB", "MVAR", "NO", "NOBREAKSPACE", "NOLIST", "NOTES", "OFF", "ON", "OUTPUT_TYPE",
    "PARENT", "SAVE", "SPLIT", "STACKED_COLUMNS", "TRUE", "YES", "_NO_", "_OFF_", "_ON_",
    "_UNDEFINE_", "_UNDEF_", "_UND_", "_YES_",
    "$$$",
};
// clang-format on

constexpr int32_t token_classes = 19;
constexpr int8_t deletion_cost = 1;
constexpr int8_t end_symbol_deletion_cost = 127;

template <size_t N>
constexpr size_t names_size(const std::string_view (&symbols)[N]) {
  size_t size = 0;
  for (std::string_view s : symbols) size += 1 + s.size();
  return size;
}

// The tables one language carries, built at compile time from its symbol list.
template <size_t N, size_t Bytes>
struct SymbolTables {
  std::array<uint8_t, Bytes> names{};   // each name: a length byte, then its characters
  std::array<int16_t, N> name_index{};  // where each name starts
  std::array<int16_t, N> codes{};       // symbol n has code n + 1
  std::array<int8_t, N> deletion_costs{};

  constexpr explicit SymbolTables(const std::string_view (&symbols)[N]) {
    size_t at = 0;
    for (size_t n = 0; n < N; ++n) {
      name_index[n] = static_cast<int16_t>(at);
      names[at++] = static_cast<uint8_t>(symbols[n].size());
      for (char c : symbols[n]) names[at++] = static_cast<uint8_t>(c);
      codes[n] = static_cast<int16_t>(n + 1);
      deletion_costs[n] = n + 1 == N ? end_symbol_deletion_cost : deletion_cost;
    }
  }
};

constexpr SymbolTables<std::size(event_symbols), names_size(event_symbols)> event_tables(
    event_symbols);
constexpr SymbolTables<std::size(tagset_symbols), names_size(tagset_symbols)> tagset_tables(
    tagset_symbols);
static_assert(std::size(event_symbols) == 177 && names_size(event_symbols) == 1411);
static_assert(std::size(tagset_symbols) == 56 && names_size(tagset_symbols) == 330);

// The static templates the blocks are copied from; the table addresses are added per copy.
constexpr host::GrammarBlock block_model(int16_t symbols, int16_t parse_entries,
                                         int32_t insertion_entries) {
  host::GrammarBlock b{};
  b.version = 1;
  b.symbol_count_plus_one = static_cast<int16_t>(symbols + 1);
  b.symbol_count = symbols;
  b.parse_list_entries = parse_entries;
  b.word_68 = 127;
  b.word_70 = 63;
  b.insertion_list_entries = insertion_entries;
  b.token_classes = token_classes;
  return b;
}
constexpr host::GrammarBlock event_model = block_model(177, 1097, 120);
constexpr host::GrammarBlock tagset_model = block_model(56, 235, 44);

// The host's message set and number for a grammar block that cannot be allocated.
constexpr int32_t no_grammar_memory = 1016;
constexpr uint32_t general_pool_flags = 4;
constexpr int32_t host_character_set = 19;

template <typename Tables>
host::GrammarBlock* make_block(const host::GrammarBlock& model, const Tables& tables) {
  host::PoolObject* pool = v_global_gcb_anchor->session_pool;
  auto* block = static_cast<host::GrammarBlock*>(
      pool->allocate(pool, sizeof(host::GrammarBlock), general_pool_flags));
  if (!block) {
    xexit(no_grammar_memory, 0);
    return nullptr;
  }
  *block = model;
  block->tables[host::grammar_table::symbol_names] = tables.names.data();
  block->tables[host::grammar_table::symbol_name_index] = tables.name_index.data();
  block->tables[host::grammar_table::symbol_codes] = tables.codes.data();
  block->tables[host::grammar_table::deletion_costs] = tables.deletion_costs.data();
  if ((wztxdotr() & 0xFFFF) != 0)
    xsfixsym(host_character_set, model.symbol_count, tables.names.data(), block);
  return block;
}

// ---- the class

host::ClassNode* template_class(const void* class_argument) {
  return static_cast<const host::ClassLoadRequest*>(class_argument)->parent_class;
}

// The host restores a tagset's parents for it alone, a few levels at most.
constexpr int most_parent_levels = host::most_tagset_ancestors;

bool is_event(const host::Object* object) {
  const host::ClassInfo* info = object->class_node->info;
  return wzstcom(info->class_name, info->class_name_length, "EVENT", 5) == 0;
}

// The parent's events first (its parent's before them), then the tagset's own, each
// resolved against the tagset being restored. A failure is logged and the walk goes on.
void resolve_members(void* tagset, const host::TemplatePart& part, host::ClassNode* node,
                     int level) {
  if (part.parent && level < most_parent_levels) {
    resolve_members(tagset, host::template_part(part.parent, node), node, level + 1);
  }
  for (int32_t i = 0; i < part.member_count; ++i) {
    host::Object* member = part.members[i].object;
    if (!member || member == part.parent || !is_event(member)) continue;
    AttributeItem item = kel::object_item(0, tagset);
    if (Status s = wobmth(member, nullptr, host::template_selector::resolve, 1, &item);
        host::failed(s)) {
      xprrlog(0, s);
    }
  }
}

Status tagset_restore(void* object, void* class_argument, int32_t selector, int32_t count,
                      AttributeItem* list) {
  host::ClassNode* node = template_class(class_argument);
  host::TemplatePart& part = host::template_part(object, node);
  TemplateTrace trace(part, class_argument, selector);
  const Status status = wobmth(object, node, host::template_selector::restore, count, list);
  if (host::failed(status)) return status;
  if (count > 3 && list[3].code == host::template_attr::leave_unresolved) return status;
  resolve_members(object, part, node, 0);
  return status;
}

// Sets attribute 2441 of the string manager.
Status set_string_table(host::Object* manager, int32_t value) {
  AttributeItem item = kel::int_item(host::template_attr::string_table_open, value);
  return host::call_slot(manager->class_node->set_slot, manager, host::selector::set, 1, &item);
}

Status tagset_parse(void* object, void* class_argument, int32_t selector, int32_t count,
                    AttributeItem* list) {
  host::ClassNode* node = template_class(class_argument);
  host::TemplatePart& part = host::template_part(object, node);
  TemplateTrace trace(part, class_argument, selector);
  host::RoutineRecord* handle = nullptr;
  vir2g(reinterpret_cast<host::RoutineCode>(&zuntagg), &handle,
        static_cast<host::Object*>(object)->pool, v_global_pidb_anchor);
  part.grammar = handle;
  if (!part.string_manager) return host::status::bad_request;
  Status parsed = set_string_table(part.string_manager, 0);
  if (!host::failed(parsed))
    parsed = wobmth(object, node, host::template_selector::parse, count, list);
  const Status reset = set_string_table(part.string_manager, 1);
  // A parse that failed is answered as such, not hidden behind the reset after it.
  return host::failed(parsed) ? parsed : reset;
}

constexpr kel::MethodRegistration methods[] = {
    {host::template_selector::restore, &tagset_restore},
    {host::template_selector::parse, &tagset_parse},
};
// Computed by the host; the class has no fields of its own.
constexpr host::AttributeTableEntry attributes[] = {
    {.code = host::template_attr::tagset_text,
     .offset = -1,
     .flags = host::attribute_flags::ordinary,
     .type = host::type::answered_string,
     .count = 23},
};
constexpr const char* module_names[] = {"KELZUNM "};

}  // namespace

host::Status zuntagl(host::ClassLoadRequest* request) {
  return kel::load_class(request, {.name_space = "TEMPLATE",
                                   .class_name = "TAGSET",
                                   .parent = "TEMPLATE.TEMPLATE",
                                   .module_names = module_names,
                                   .class_flags = 1,
                                   .instance_size = 0,
                                   .methods = methods,
                                   .attributes = attributes});
}

host::GrammarBlock* zunevtg() { return make_block(event_model, event_tables); }

host::GrammarBlock* zuntagg() { return make_block(tagset_model, tagset_tables); }
