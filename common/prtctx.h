// The print context: the per-document record through which paged and measuring destinations
// reach a printer, with the device geometry, the output file and the small state shared by
// text measuring, line breaking, panelling, pdfmarks and inline escapes. Fields keep the
// order of the original record (words no part of the system uses are left out); the handle
// table for the addresses that gen strings carry closes it. init_global builds or reuses one
// (binding its printer, common/prtbind.h), term_global releases it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/fontrec.h"
#include "common/genstr.h"
#include "common/handles.h"
#include "common/pagestate.h"
#include "host/objects.h"
#include "host/output.h"
#include "host/printing.h"

namespace kel {

// Print context flags, set by the document from its creation attributes.
namespace print_flags {
constexpr uint32_t display_printing = 0x1;  // 1045
constexpr uint32_t colour_on = 0x2;         // 627
constexpr uint32_t attribute_2232 = 0x4;
constexpr uint32_t postscript = 0x8;        // 2334
constexpr uint32_t host_printing = 0x20;    // 2329
constexpr uint32_t pdfmark_output = 0x40;   // 2263
constexpr uint32_t fileref_given = 0x80;    // 526
constexpr uint32_t path_given = 0x100;      // 527
constexpr uint32_t printer_registry = 0x200;  // 2335
constexpr uint32_t colour_off = 0x400;      // 2372
constexpr uint32_t pdf = 0x800;             // 2262
constexpr uint32_t pdfmarks_forced = 0x1000;  // 2528
constexpr uint32_t pdfmarks_off = 0x2000;   // 2529
constexpr uint32_t attribute_2524 = 0x4000;
constexpr uint32_t pcl = 0x8000;            // 2261
constexpr uint32_t attribute_2777 = 0x10000;
constexpr uint32_t rtf_measuring = 0x100000;
constexpr uint32_t html_measuring = 0x200000;
constexpr uint32_t latex_measuring = 0x400000;
constexpr uint32_t measuring = 0xF00000;
constexpr uint32_t reuse = 0x1000000;       // 2358
constexpr uint32_t release_again = 0x2000000;
}  // namespace print_flags

// Output kind bits.
namespace output_kind {
constexpr uint32_t none_known = 0x1;
constexpr uint32_t postscript = 0x1000000;
constexpr uint32_t pcl = 0x20000000;
constexpr uint32_t pdf = 0x40000000;
constexpr uint32_t fourth_driver = 0x80000000;  // KELPDAFP
}  // namespace output_kind

// Named task pointers under which print contexts are published.
namespace task_pointer {
constexpr char gendoc_pages[] = "ZUN_GENDOC_PAGES";  // newest paged context of a task level
constexpr char any_global[] = "ZUN_ANY_GLOBAL";      // the current context of any kind
constexpr char easel[] = "ZUN_EASEL";                // its drawing easel
constexpr char device_info[] = "ZUN_DEVICE_INFO";    // its device block copy
constexpr char rtf_measurement[] = "ZUN_RTF_MEASUREMENT";
constexpr char html_measurement[] = "ZUN_HTML_MEASUREMENT";
constexpr char latex_measurement[] = "ZUN_LATEX_MEASUREMENT";
constexpr char measurement[] = "ZUN_MEASUREMENT";
}  // namespace task_pointer

// Named-pointer modes: 0 the chain visible from the scope (enclosing scopes too), 1 set in
// the scope, 2 the scope's own chain only.
namespace pointer_mode {
constexpr int32_t visible = 0;
constexpr int32_t set = 1;
constexpr int32_t own = 2;
}  // namespace pointer_mode

// Output notice events.
namespace notice_event {
constexpr int32_t opened = 16;
constexpr int32_t closed = 32;
}  // namespace notice_event

struct PrintContext;
namespace printer {
class PanelCells;
}  // namespace printer
namespace gendoc {
struct LineMemo;
}
// Draws the image of an inline image escape, its bottom left corner at (x, y) in device
// units of the page; put_line calls it where the escape stands.
using ImageRenderer = host::Status (*)(PrintContext* context, ImagePlacement* image, int32_t x, int32_t y);

struct PrintContext {
  PrintContext* parent_link;  // newest paged context of the outer task level at creation
  PrintContext* child_link;   // newest paged context created under this one
  PrintContext* older_link;   // next older context of the same task level
  PrintContext* self;
  PrintContext* newer_link;
  int32_t pages_written;  // sheets the printer destination ended
  host::PoolObject* pool;  // the record's own sub-pool
  uint32_t flags;          // print_flags
  int32_t attribute_1756;
  host::Object* output_agent;
  host::Object* document;
  void* easel;
  void* second_easel;
  void* print_unit_window;
  void* print_unit_panel;
  int32_t x_resolution;  // dots per inch
  int32_t y_resolution;
  int32_t size_resolution;  // device units per inch for size conversion
  int32_t page_width;       // printable page, device units
  int32_t page_height;
  int32_t page_width_2;
  int32_t page_height_2;
  int32_t top_margin;
  int32_t bottom_margin;
  int32_t left_margin;
  int32_t right_margin;
  int32_t top_physical_margin;
  int32_t bottom_physical_margin;
  int32_t left_physical_margin;
  int32_t right_physical_margin;
  int32_t page_y_origin;
  int32_t vertical_base;
  int32_t page_x_origin;
  int32_t page_state;  // printer destination: 1 while its sheet holds no page release must count
  FontRecord* default_font;  // the record of the font object made without style slots
  host::Object* default_colour;
  int32_t* current_colour;  // the device colour record made current last; null: none yet
  int16_t colour_on;
  int16_t grey_shade_mode;
  int16_t attribute_2232_flag;
  void* drawing_easel;
  int32_t margin_x_measuring;
  int32_t margin_x_drawing;
  int32_t use_count;
  char fileref_name[8];  // blank-padded; first byte 0: none
  int32_t fileref_assigned;
  int32_t pdfmark_capable;
  int32_t pdfmarks_on;
  int32_t attribute_2524_flag;
  int32_t attribute_2777_flag;
  int32_t attribute_2280;
  int32_t saved_width_flag;
  int32_t saved_page_width;
  int32_t panel_x_offset;
  int32_t page_width_drawing;
  int32_t host_print_unit_opened;
  int32_t break_flags[2];
  GenString output_path;
  GenString printer_name;
  char saved_messages[4];
  char device_type[8];  // upper case, blank-padded
  uint32_t output_kind;
  host::TaskContext* option_scope;
  int32_t printer_path_option;  // 4265 while the option must be restored, else 0
  GenString saved_printer_path;
  int32_t current_panel;  // panel being laid out (set_panel)
  int32_t page_state_2;
  int32_t messages_saved;
  host::AttributeItem* pending_style;
  int32_t newly_built;
  double x_scale;
  double y_scale;
  int32_t x_resolution_seventh;
  GenString raw_text;
  GenString attribute_977_text;
  GenString anchor_base;
  GenString document_texts[4];
  int32_t document_text_word;
  ImageRenderer image_renderer;  // draws inline images; the printer document's
  void* document_owner_word;
  host::PrinterDeviceBlock device_block;  // copy of "YUGP.DEVICE"
  int32_t x_shift;
  int32_t y_shift;
  host::Link string_manager_link;  // its owner is the string manager inline styles use
  int32_t escape_character;        // a byte, or gen::escape_none_doubled, gen::escape_none
  char escape_text;
  GenString destination_key;
  GenString label_text;
  // The face lists this destination has said it has no font of, each ended by a NUL: each is
  // said once, however many elements ask for it.
  GenString unavailable_faces;
  double line_count;
  PrintContext* any_global_newer;
  PrintContext* any_global_older;
  int32_t document_encoding;
  uint8_t special_signs[3];
  int32_t attribute_2327;
  int32_t paths_hidden;  // option 4184 (GENERIC) was on at creation: notes show no file paths

  // The generic document's words (the device colour records join them with their layout).
  int32_t font_charset;
  host::FontAttributes default_font_request;
  int32_t default_font_id;
  int32_t default_font_made;
  int32_t default_text_colour_id;
  int32_t default_background_colour_id;
  int32_t colour_ids_read;
  // Device colour records (a colour object's attribute 627; word 0 the device colour id).
  int32_t* default_text_colour;
  int32_t* default_background_colour;
  int32_t* blue_colour;  // red 0, green 0, blue 255
  int32_t lines_per_page;
  host::AttributeItem* body_style;
  int32_t table_start;
  host::AttributeItem* pending_style_override;
  host::OutputContext* output_context;
  int32_t page_side_style_offsets[4];
  double graph_fraction;
  int32_t graph_height;
  int32_t vertical_position;
  int32_t vertical_limit;
  int32_t page_marked;

  // The generic table's words, which the paged destinations set for their tables, rows and
  // cells.
  host::Object* captions[8];   // caption objects placed around a table; [0] left, [1] right
  int32_t panelled;            // the current table is cut into panels
  int32_t remeasure;           // rows and cells measure afresh; above 1 their offsets too
  int32_t keep_increment;      // added to the keep value of every row
  int32_t alignment_offset;    // a cell's first line moves right by it
  int32_t size_percentage;     // cells grow by (100 + p) / 100
  int32_t flyover_mark_width;  // 0: the device shows no flyover marks
  // The lines table cells' column passes made from short plain texts (gentcline.cpp), from the
  // context's pool once the first is kept.
  gendoc::LineMemo* line_memo;
  // Moved by every change to a table column's marks (its flags, and whether it stands outside
  // the panel): what a row kept of its cells outside the panel holds while it stands.
  uint32_t columns_written;
  // The table columns set_panel marked last (null once any other writer marks them) and the
  // flags it chose the panel with: while they stand, a column stands in the panel exactly
  // where its panel number is the current panel's (or it is a stub, without no_stubs).
  const void* panel_columns;
  int32_t panel_flags;  // the flags of the last set_panel's choice
  // While the printer produces a table's panels: the cells each panel shows, row by row.
  printer::PanelCells* panel_cells;
  // What the last set_panel chose, besides: the table (compared only, never read through: it
  // may be gone), its panel numbering, and columns_written as it left it. A row that kept its
  // cells by panel finds from them the cells whose standing a change of panel moved.
  const void* panel_table;
  uint32_t panel_numbered;
  uint32_t panel_set;

  // Images of the printer destination: the file-name buffer, the host image module's
  // object, the image texts that failed to read (256 bits by hash), and the context's own
  // placement record, which image_record points at once the module numbered it.
  GenString image_text;
  void* image_module;
  uint8_t failed_images[32];
  ImagePlacement own_image;
  ImagePlacement* image_record;

  // The printer document's pages.
  PageState page;

  // The RTF document's: graphs written, the last colour-table and font-table indexes given,
  // and the collection of the pictures of style images by path (made on first use).
  int32_t graph_count;
  int32_t colour_index;
  int32_t font_index;
  host::Object* image_collection;

  // Addresses carried in gen string bytes (style switches); its pool is the context's.
  HandleTable handles;
};

// The creation arguments of init_global, in the order the documents pass them.
struct GlobalArguments {
  host::Object* output_agent = nullptr;  // attribute 443 of the document; may be null
  host::Object* document = nullptr;
  uint32_t flags = 0;                     // print_flags
  int32_t fixed_resolution = 0;           // attribute 2514: device units per inch, 0 none
  int32_t attribute_1756 = 100;
  std::string_view output;                // a path (flag 0x100) or a fileref name (0x80)
  std::string_view printer;               // attribute 2328
  std::string_view text_977;
  std::string_view anchor_base;           // attribute 555
  int32_t attribute_2327 = 0;
  std::string_view destination_key;       // attribute 2700
  std::string_view label;                 // attribute 2701, quoted in messages
};

// Room an RTF cell keeps on its right beyond its measured text: a word processor lays the
// text out again with its own rounding of positions, and a value measured to fit its column
// exactly would wrap there. Half a point in the device's units; none on a printed page.
inline int32_t reader_slack(const PrintContext* context) {
  if (!context || !(context->flags & print_flags::rtf_measuring)) return 0;
  return context->x_resolution / 144;
}

// The destination name raw text is kept for: "RTF", "PDF", "PS" or "PRINTER".
inline const char* destination_name(const PrintContext* context) {
  if (context->flags & print_flags::rtf_measuring) return "RTF";
  if (context->flags & print_flags::pdf) return "PDF";
  if (context->flags & print_flags::postscript) return "PS";
  return "PRINTER";
}

}  // namespace kel

// Builds a print context, or reuses the newest paged one of the task level with the same
// destination key when flag 0x1000000 asks for it. Answers the context, or null with a
// negative status (the conflicts of the binding give -1). *host_printing is 1 when the
// context does not print through the printer registry.
kel::PrintContext* init_global(const kel::GlobalArguments& arguments, host::Status* status,
                               int32_t* host_printing);
// Lowers the use count and releases the context at 0: answers the easel's close status, or
// the failure of restoring the printing "Messages" value (the release then stops there).
host::Status term_global(kel::PrintContext* context);
// The output notice of the context's output file: event 16 opened, 32 closed.
host::Status send_xam(kel::PrintContext* context, int32_t event);
// Allocation from the context's pool (flags | 4), and freeing into it.
void* gen_alloc(kel::PrintContext* context, size_t size, uint32_t flags);
void gen_free(kel::PrintContext* context, void* block);
