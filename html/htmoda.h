// HTML.ODA, the output agent of the HTML destination: its fields after MARKUP.ODA's, its
// selectors and attribute codes, and what its three files share (htmoda.cpp the run and the
// class, htmfset.cpp the file set, htmbody.cpp body files, pages, contents entries and links).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "common/attrs.h"
#include "host/contents.h"
#include "host/lookup.h"
#include "host/objects.h"
#include "markup/mrkoda.h"

namespace kel::html::oda {

namespace sel {
// Selectors are int32_t because send, send_parent, trace and the routines take them in that type.
// Two names with the same number would still compile, so compare a new value with the whole list
// before adding it.
constexpr int32_t new_object = 3;
constexpr int32_t delete_object = 4;
constexpr int32_t add_item = 164;
constexpr int32_t for_each_item = 170;
constexpr int32_t notice_on = 125;
constexpr int32_t notice_off = 127;
constexpr int32_t title = 292;
constexpr int32_t init = 298;
constexpr int32_t term = 299;
constexpr int32_t add_output = 422;
constexpr int32_t end_output = 428;
constexpr int32_t bygroup = 431;
constexpr int32_t page = 435;
constexpr int32_t end_run = 438;
constexpr int32_t new_title = 439;
constexpr int32_t byline = 444;
constexpr int32_t close = 494;
constexpr int32_t presentation = 525;
constexpr int32_t dirf = 529;
constexpr int32_t end_dir = 530;
constexpr int32_t open = 708;
constexpr int32_t setup = 733;
constexpr int32_t system_titles = 779;
constexpr int32_t make_dir = 780;
constexpr int32_t env_start = 803;
constexpr int32_t env_end = 804;
constexpr int32_t doc_start = 805;
constexpr int32_t doc_end = 806;
constexpr int32_t document_ref = 808;
constexpr int32_t put_string = 820;
constexpr int32_t table_start = 823;
constexpr int32_t table_end = 825;
constexpr int32_t row_start = 835;
constexpr int32_t row_end = 837;
constexpr int32_t format_cell = 839;
constexpr int32_t cell_start = 846;
constexpr int32_t cell_end = 847;
constexpr int32_t flush_buf = 850;
constexpr int32_t top_page = 900;
constexpr int32_t new_body = 947;
constexpr int32_t new_page = 948;
constexpr int32_t add_object = 953;
constexpr int32_t end_object = 957;
constexpr int32_t list_start = 980;
constexpr int32_t list_end = 982;
constexpr int32_t list_entry = 983;
constexpr int32_t paragraph = 996;
// The list is only roughly ascending: 816 stands after 996 here, and 263, 644, 531 and 543 close
// the list after 2793. Search by number instead of trusting the position when you check whether a
// value is taken.
constexpr int32_t format_paragraph = 816;
constexpr int32_t set_anchor = 1018;
constexpr int32_t make_ref = 1020;
constexpr int32_t contents_start = 1024;
constexpr int32_t put_style_item = 1027;
constexpr int32_t put_pre_post_style_items = 1028;
constexpr int32_t new_envmgr = 1894;
constexpr int32_t del_envmgr = 1895;
constexpr int32_t zun_tag = 1896;
constexpr int32_t full_href = 1992;
constexpr int32_t write_styles = 2049;
constexpr int32_t code_start = 2582;
constexpr int32_t format_text_start = 2770;
constexpr int32_t format_text_end = 2771;
constexpr int32_t set_onload = 2792;
constexpr int32_t get_onload = 2793;
constexpr int32_t export_interface = 263;
constexpr int32_t format_value = 644;
constexpr int32_t output_notice = 531;
constexpr int32_t contents_notice = 543;
}  // namespace sel

namespace attr {
// Attribute codes are int16_t, as read_text, read_int, read_object and set_text expect, and they
// form a number space apart from the selectors. For example 494 is close as a selector but
// last_page as an attribute, and 708 is open there and open_flag here, so keep the sel:: or attr::
// prefix in front of a name.
constexpr int16_t position = 0;
constexpr int16_t fragment = 102;
constexpr int16_t append = 309;
constexpr int16_t title_object = 284;
// The trailing underscore is needed because namespace is a C++ keyword.
constexpr int16_t namespace_ = 143;
constexpr int16_t created = 144;
constexpr int16_t class_name = 146;
constexpr int16_t owner = 139;
constexpr int16_t name = 138;
constexpr int16_t event = 132;
constexpr int16_t text = 153;
constexpr int16_t each = 171;
constexpr int16_t continuation = 174;
constexpr int16_t advance = 195;
constexpr int16_t justification = 273;
constexpr int16_t cell_kind = 274;
constexpr int16_t width = 278;
// title is 292 in both sel and attr. The names can live side by side only because of their
// namespaces; pulling both in with using directives would make a plain title ambiguous.
constexpr int16_t title = 292;
constexpr int16_t contents_document = 295;
constexpr int16_t finish = 458;
constexpr int16_t print_now = 358;
constexpr int16_t style = 380;
constexpr int16_t skip = 371;
constexpr int16_t last_page = 494;
constexpr int16_t object_entry = 510;
constexpr int16_t fileref = 526;
constexpr int16_t path = 527;
constexpr int16_t url = 551;
constexpr int16_t graph_titles = 554;
constexpr int16_t anchor_base = 555;
constexpr int16_t no_head = 556;
constexpr int16_t no_end = 557;
constexpr int16_t comment = 558;
constexpr int16_t new_file_mode = 559;
constexpr int16_t user_text = 577;
constexpr int16_t http_header = 596;
constexpr int16_t graph_tag_attributes = 621;
constexpr int16_t open_flag = 708;
constexpr int16_t body = 765;
constexpr int16_t device = 771;
constexpr int16_t entry_path = 784;
constexpr int16_t link_target = 789;
constexpr int16_t reference = 810;
constexpr int16_t no_base = 811;
constexpr int16_t first_line = 821;
constexpr int16_t pointer_type = 13;
constexpr int16_t no_head_switch = 887;
constexpr int16_t no_end_switch = 888;
constexpr int16_t record_separator = 897;
constexpr int16_t translate_table = 898;
constexpr int16_t directives = 917;
constexpr int16_t height = 924;
constexpr int16_t title_lines = 944;
constexpr int16_t procedure_count = 945;
constexpr int16_t procedure_name = 946;
constexpr int16_t begin_page = 949;
constexpr int16_t finish_page = 950;
constexpr int16_t first_of_procedure = 951;
constexpr int16_t pages_file = 975;
constexpr int16_t pages_fileref = 976;
constexpr int16_t contents_file = 973;
constexpr int16_t contents_fileref = 974;
constexpr int16_t frame_file = 971;
constexpr int16_t frame_fileref = 972;
constexpr int16_t reference_base = 977;
constexpr int16_t anchor = 978;
constexpr int16_t entry_anchor_off = 985;
constexpr int16_t pages_document = 1007;
constexpr int16_t body_stem = 1008;
constexpr int16_t body_extension = 1009;
constexpr int16_t body_url_stem = 1010;
constexpr int16_t body_url_extension = 1011;
constexpr int16_t graph_path = 1012;
constexpr int16_t graph_fileref = 1013;
constexpr int16_t graph_url = 1014;
constexpr int16_t body_content = 1016;
constexpr int16_t attribute_1017 = 1017;
constexpr int16_t folder = 1021;
constexpr int16_t no_anchor = 1022;
constexpr int16_t document_base = 1023;
constexpr int16_t applet_location = 1030;
constexpr int16_t graph_footnotes_in = 1642;
constexpr int16_t applet_archive = 1645;
constexpr int16_t other_1586 = 1586;
constexpr int16_t no_cleaning = 1779;
constexpr int16_t document = 1776;
constexpr int16_t graph_footnotes = 1792;
constexpr int16_t catalog_entry = 1866;
constexpr int16_t contents_entry = 1867;
constexpr int16_t pages_entry = 1868;
constexpr int16_t frame_entry = 1869;
constexpr int16_t file_path = 1870;
constexpr int16_t file_fileref = 1871;
constexpr int16_t file_entry = 1872;
constexpr int16_t graph_entry = 1873;
constexpr int16_t sheet_path = 1874;
constexpr int16_t sheet_fileref = 1875;
constexpr int16_t sheet_entry = 1876;
constexpr int16_t meta_text = 1877;
constexpr int16_t head_text = 1878;
constexpr int16_t style_sheet_mode = 1879;
constexpr int16_t file_kind = 1880;
constexpr int16_t file_url = 1881;
constexpr int16_t graph_kind = 1882;
constexpr int16_t graph_parameters = 1893;
constexpr int16_t graph_reference = 1993;
constexpr int16_t charset = 2020;
constexpr int16_t file_name = 2023;
constexpr int16_t given_anchor = 2024;
constexpr int16_t keep_given = 2025;
constexpr int16_t no_prefix = 2030;
constexpr int16_t sheet_name = 2047;
constexpr int16_t sheet_url = 2048;
constexpr int16_t code_path = 2070;
constexpr int16_t code_fileref = 2071;
constexpr int16_t code_entry = 2072;
constexpr int16_t code_name = 2139;
constexpr int16_t layer_word = 2327;
constexpr int16_t cell_justification = 2343;
constexpr int16_t tagging = 2396;
constexpr int16_t titles = 2418;
constexpr int16_t footnotes = 2419;
constexpr int16_t encoding = 2578;
constexpr int16_t document_failed = 2648;
constexpr int16_t code_url = 2651;
constexpr int16_t first_body_page = 2726;
constexpr int16_t all_titles = 2779;
constexpr int16_t document_kind = 1973;
// This is the same number as title_object. A switch that lists both names as case labels will not
// compile, and an item list carries only the number, so it cannot tell the two apart.
constexpr int16_t string_manager = 284;
}  // namespace attr

// Messages of set 580.
namespace message {
constexpr int32_t set = 580;
// The four "opened" messages do not run in the order of the kinds below, so a message cannot be
// worked out from a kind with a fixed offset: body 1 goes with 76, contents 2 with 74, pages 3
// with 75 and frame 4 with 73.
constexpr int32_t frame_opened = 73;
constexpr int32_t contents_opened = 74;
constexpr int32_t pages_opened = 75;
constexpr int32_t body_opened = 76;
constexpr int32_t frame_alone = 77;
constexpr int32_t no_body = 78;
constexpr int32_t no_style = 225;
constexpr int32_t no_default_style = 226;
constexpr int32_t fileref_one_body = 233;
constexpr int32_t sheet_opened = 241;
}  // namespace message

// The kinds of the file set's documents (and of their notices).
namespace kind {
// These are the values for the kind parameter of close_document and open_notice. They are not
// attribute codes: kind::body is 1, while attr::body is 765.
constexpr int32_t body = 1;
constexpr int32_t contents = 2;
constexpr int32_t pages = 3;
constexpr int32_t frame = 4;
}  // namespace kind

// The content class of the HTML destination's output notices.
constexpr int32_t notice_class = 8;
// This is the size of the device array inside HtmlOdaFields, so changing it can move the member
// after the array and change the size of the block. Every file that includes this header must then
// be rebuilt together.
constexpr int32_t device_room = 30;
constexpr int32_t anchor_room = 512;
// The literal is too large for a signed 32-bit integer, so the cast makes the conversion explicit.
// The result is negative, -2146295489, and a test for values below zero will therefore catch it.
constexpr int32_t quiet = static_cast<int32_t>(0x8012213F);

// HTML.ODA's own fields, after MARKUP.ODA's in one block.
struct HtmlOdaFields {
  // Held by value and first, so the parent's fields start the block and this class's fields follow
  // them. A member placed before it would shift every parent field.
  markup::OdaFields markup;
  // The number beside a field is its attribute code in attr, here attr::body_stem. Keep the two in
  // step when either changes; fields without a number have no code noted for them.
  host::StringField body_stem;           // 1008
  host::StringField code_name;           // 2139
  host::StringField code_url;            // 2651
  host::StringField sheet_name;          // 2047
  host::StringField sheet_url;           // 2048
  host::StringField body_extension;      // 1009
  host::StringField attribute_1017;      // 1017
  host::StringField applet_archive;      // 1645
  host::StringField applet_location;     // 1030
  // This pointer and the next are untyped, so the compiler cannot check their use. Code that reads
  // one must cast it to the same type that was stored.
  void* graph_tag_attributes;            // 621
  void* graph_parameters;                // 1893
  // Some fields and their codes are named differently: file_directory is attr::file_path (1870),
  // file_directory_url is attr::file_url (1881), and the graph pair is attr::graph_path (1012) and
  // attr::graph_url (1014).
  host::StringField file_directory;      // 1870
  host::StringField file_directory_url;  // 1881
  host::StringField graph_directory;     // 1012
  host::StringField graph_directory_url; // 1014
  host::StringField body_url_stem;       // 1010
  host::StringField body_url_extension;  // 1011
  host::StringField anchor_base;         // 555
  host::StringField given_anchor;        // 2024
  // The document pointers are plain pointers, so nothing in this struct releases the objects
  // behind them. close_document receives its document by value, so it can clear one of these
  // fields only through its f parameter.
  host::Object* code_document;
  host::Object* contents_document;       // 295
  host::Object* pages_document;          // 1007
  host::Object* retired_styles;
  // Signed, like the number that break_name gives and join_name takes. There a negative value
  // means a name without a number, which is different from number 0: stem "a", extension ".htm"
  // and 0 give "a0.htm", while -1 gives "a.htm".
  int32_t body_number;
  int32_t anchor_counter;
  int32_t device_length;
  int32_t anchor_pending;
  int32_t body_content;                  // 1016
  int32_t file_directory_kind;           // 1880
  int32_t graph_directory_kind;          // 1882
  int32_t view_kind;                     // 0, 1 graph-segment view, 2 graph view
  int32_t style_sheet_mode;              // 1879
  // break_name takes the fields as non-const because it counts default names while it splits. A
  // call made just to look at a name can therefore change the agent's state.
  int32_t default_name;
  int32_t frame;
  int32_t output_in_progress;
  int32_t earlier_content;
  int32_t directory_scope;
  int32_t title_anchor;
  // Has room for 30 characters, or 29 if a terminator is stored as well. Check the length before
  // copying a device name in, and keep device_length in step with the text.
  char device[device_room];              // 771
  host::LookupNode* visited;
};

// Both arguments are needed to find the block, so a routine should hand on the class_argument it
// was called with. The result is a reference: changes go straight into the object, and there is no
// status to report a failure.
HtmlOdaFields& fields(void* object, const void* class_argument);

// What the agent's routines share.
host::Status send(host::Object* object, int32_t selector, ItemList items = {});
// Takes the same five arguments as the routines, so an override can forward its own unchanged.
// Unlike send, it is given the class argument, which says whose parent is meant; the object alone
// would not tell that.
host::Status send_parent(void* object, void* class_argument, int32_t selector, int32_t count,
                         host::AttributeItem* list);
// The text comes back through the pointer and the outcome through the status, so test the status
// before relying on the text. read_int and read_object work the same way.
host::Status read_text(host::Object* object, int16_t code, std::string* text);
host::Status read_int(host::Object* object, int16_t code, int32_t* value);
host::Status read_object(host::Object* object, int16_t code, host::Object** value);
host::Status set_text(host::Object* object, int16_t code, std::string_view text);
// Returns a view and not a copy. Copy it into a std::string before anything sets or releases the
// field if the text is still needed afterwards.
std::string_view text_of(const host::StringField& field);
// The pointer is passed by value, so the caller's own copy still holds the old address afterwards.
// Clear a field that held the object, or later code may use it again.
void delete_object(host::Object* object);
// Needs a null-terminated name; the data of a string_view does not guarantee one.
bool option_on(const char* name);
bool notices_on(const HtmlOdaFields& f);
void trace(const HtmlOdaFields& f, const void* class_argument, int32_t selector, const char* text);

// Trace lines around a routine of the run: "Entered." at its start, "Exited." at its end.
struct Traced {
  // A reference and not a copy, so a Traced must not outlive the fields it was built from. It is
  // meant as a local variable of the routine.
  const HtmlOdaFields& f;
  const void* class_argument;
  int32_t selector;
  // Give the object a name when you create it. An unnamed temporary is destroyed at the end of its
  // statement, which would write "Exited." directly after "Entered.", before the routine has done
  // its work.
  Traced(const HtmlOdaFields& fields, const void* argument, int32_t s)
      : f(fields), class_argument(argument), selector(s) {
    trace(f, class_argument, selector, "Entered.");
  }
  // Runs on each return from the routine, early ones included, so no return path has to write the
  // line itself. Locals declared after the Traced are destroyed first, so anything their
  // destructors trace appears before "Exited.".
  ~Traced() { trace(f, class_argument, selector, "Exited."); }
  // A copy would write a second "Exited." without an "Entered." to match it.
  Traced(const Traced&) = delete;
  Traced& operator=(const Traced&) = delete;
};
// The output layer's context record, and its template store (word 3); either may be null.
host::OutputContext* layer_block(const HtmlOdaFields& f);
host::Object* template_store(const HtmlOdaFields& f);
// A text of at most 512 characters as the contents and pages entries take it.
host::AttributeItem flag13(int16_t code, int32_t value);

// The agent's translate-table name, record separator and encoding as items of a document's
// creation or opening; an empty text is none.
void add_texts(ItemList& items, const markup::OdaFields& m);

// The file set (htmfset.cpp).
host::Status close_document(host::Object* agent, HtmlOdaFields& f, host::Object* document,
                            int32_t kind);
// Splits a file name: mode 0 a path, 3 a catalog entry, 1 a URL. Counts default names.
void break_name(int32_t mode, std::string_view name, HtmlOdaFields& f, std::string* stem,
                int32_t* number, std::string* extension);
// stem, number and extension as one name ("%*s%ld%*s", or without the number when it is
// negative).
std::string join_name(std::string_view stem, int32_t number, std::string_view extension);
host::Status open_notice(host::Object* document, int32_t kind, int32_t event);
host::Status oda_presentation(void* object, void* class_argument, int32_t selector,
                              int32_t count, host::AttributeItem* list);
host::Status oda_end_run(void* object, void* class_argument, int32_t selector, int32_t count,
                         host::AttributeItem* list);
host::Status oda_term(void* object, void* class_argument, int32_t selector, int32_t count,
                      host::AttributeItem* list);

// Body files, pages, contents entries and links (htmbody.cpp).
using Routine = host::Status(void*, void*, int32_t, int32_t, host::AttributeItem*);
// Routine is a function type, so this declares functions and not pointers. Their definitions must
// still spell out the full parameter list, since C++ does not allow a function to be defined
// through an alias.
Routine oda_new_body, oda_new_page, oda_make_dir, oda_end_dir, oda_add_object, oda_end_object,
    oda_make_ref, oda_set_anchor, oda_full_href, oda_set_onload, oda_get_onload, oda_get_device;
void put_date(host::Object* agent, host::Object* document);
// make_ref {195: anchor pending is 0}.
host::Status make_ref_advancing(host::Object* agent, const HtmlOdaFields& f);
// The body's anchor name (978).
host::Status body_anchor(const HtmlOdaFields& f, std::string* anchor);
// "body" with a frame file, else empty.
std::string_view link_target(const HtmlOdaFields& f);

}  // namespace kel::html::oda

// Declared outside kel::html::oda, so its definition must be at global scope too. A definition
// inside the namespace would be a different function and leave this one unresolved at link time.
host::Status htmoda(host::ClassLoadRequest* request);  // "html"."oda"
