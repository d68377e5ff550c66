// Named codes shared by the host and every module: the object system's selectors, the
// attribute codes more than one class uses, the attribute type codes, the class flags and
// the flags of attribute-table and owned-string entries.
#pragma once
#include <cstdint>

namespace host {

// Selectors of the object system itself; every other selector belongs to the class that
// registers it.
namespace selector {
constexpr int32_t set = 1;
constexpr int32_t get = 2;
constexpr int32_t new_object = 3;
constexpr int32_t delete_object = 4;
constexpr int32_t create_from_template = 145;
constexpr int32_t create = 147;
// Selectors of the style environments and document events that several subsystems send.
constexpr int32_t bind = 489;
constexpr int32_t env_start = 803;
constexpr int32_t env_end = 804;
constexpr int32_t cell_start = 846;
constexpr int32_t flush_buf = 850;
constexpr int32_t release = 855;
constexpr int32_t set_style = 868;
}  // namespace selector

// Document events of tables: the views send them, the generic table and the destinations'
// tables and documents serve them.
namespace table_event {
constexpr int32_t put_string = 820;
constexpr int32_t table_start = 823;
constexpr int32_t table_end = 825;
constexpr int32_t colspec_start = 826;
constexpr int32_t colspec = 827;
constexpr int32_t colspec_end = 828;
constexpr int32_t head_start = 829;
constexpr int32_t head_end = 830;
constexpr int32_t body_start = 831;
constexpr int32_t body_end = 832;
constexpr int32_t foot_start = 833;
constexpr int32_t foot_end = 834;
constexpr int32_t row_start = 835;
constexpr int32_t row_end = 837;
constexpr int32_t format_text = 838;
constexpr int32_t format_cell = 839;
constexpr int32_t cell_start = selector::cell_start;
constexpr int32_t cell_end = 847;
}  // namespace table_event

// Attribute codes shared by several classes.
namespace attr {
constexpr int16_t positional = 0;  // also the result item of new and of answers
constexpr int16_t content_type = 103;
constexpr int16_t owner_pool = 118;
constexpr int16_t name = 138;
constexpr int16_t owner_context = 139;
constexpr int16_t class_namespace = 143;
constexpr int16_t created_object = 144;
constexpr int16_t class_name = 146;
constexpr int16_t text = 153;
constexpr int16_t continuation = 174;
constexpr int16_t style = 380;
constexpr int16_t output_agent = 443;
constexpr int16_t write_buffer = 504;
constexpr int16_t fileref = 526;
constexpr int16_t path = 527;
constexpr int16_t open_flag = 708;
constexpr int16_t record_separator = 897;
constexpr int16_t translate_table = 898;
constexpr int16_t write_count = 937;
constexpr int16_t print_context = 1062;
constexpr int16_t catalog_entry = 1866;
constexpr int16_t style_mapping = 1879;
constexpr int16_t file_name = 2023;
constexpr int16_t flush_all = 2534;
constexpr int16_t encoding = 2578;
}  // namespace attr

// Attribute type codes: the form of an item's value.
namespace type {
constexpr int16_t character = 1;
constexpr int16_t int16 = 2;
constexpr int16_t int32 = 3;
constexpr int16_t value32 = 4;  // a length or count
constexpr int16_t real = 5;
constexpr int16_t address_6 = 6;
constexpr int16_t address = 7;
constexpr int16_t double_array = 11;
constexpr int16_t object = 12;
constexpr int16_t answered_string = 13;  // as a get returns it; the answering object owns it
constexpr int16_t host_pointer = 17;
constexpr int16_t string = 20;
constexpr int16_t fixed_array = 21;
constexpr int16_t object_array = 26;
constexpr int16_t item_list = 28;
constexpr int16_t text_reference = 66;
constexpr int16_t text_reference_array = 67;
}  // namespace type

// Class flags of a class definition block.
namespace class_flags {
constexpr int32_t own_block = 0x8;          // instance data is a block of the class's own
constexpr int32_t owned_strings = 0x800;    // the class has an owned-string table
}  // namespace class_flags

// Flags of an attribute-table entry, and the flag of an owned-string entry.
namespace attribute_flags {
constexpr int32_t reference = 0x100;     // print context, document or by-group object
constexpr int32_t ordinary = 0x200;
constexpr int32_t owned_string = 0xA00;  // also listed in the owned-string table
constexpr int32_t owned_string_entry = 0x800;
// A set of the field leaves the object's write stamp: a place the object is given, which what
// reads the stamp (its measure) only writes.
constexpr int32_t unstamped = 0x1000;
}  // namespace attribute_flags

// Registration kinds of xobasse.
namespace registration {
constexpr int32_t class_method = 0;
constexpr int32_t instance_method = 1;
constexpr int32_t accessor = 3;
}  // namespace registration

// The fixed words of a class definition block.
constexpr int32_t class_block_version = 701;
constexpr int32_t class_table_entry_size = 64;

}  // namespace host
