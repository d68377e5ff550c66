// Status codes shared by the host and the modules. A status is a signed 32-bit value:
// zero or positive succeeds, negative fails; codes compare after masking with 0x803FFFFF.
#pragma once
#include <cstdint>

namespace host {

using Status = int32_t;

constexpr Status make_status(uint32_t code) { return static_cast<Status>(code); }

namespace status {
constexpr Status ok = 0;
constexpr Status no_memory = make_status(0x80000803);
constexpr Status not_supported = make_status(0x8000080B);  // code % 0x400000 == 2059
constexpr Status no_method = make_status(0x80008001);
constexpr Status no_attribute = make_status(0x80008002);  // no field and no accessor for a get or set
constexpr Status no_class = make_status(0x80008008);
constexpr Status already_reported = make_status(0x80008020);
constexpr Status no_named_slot = make_status(0x80008026);
constexpr Status bad_translate_index = make_status(0x8000200A);
constexpr Status quiet_failure = make_status(0x8012213F);
// The kernel's own failures for requests no caller tests for by number.
constexpr Status no_such_pool = make_status(0x80000804);
constexpr Status no_such_option = make_status(0x80008030);
constexpr Status wrong_option_kind = make_status(0x80008031);
constexpr Status no_such_resource = make_status(0x80008032);
constexpr Status bad_class_definition = make_status(0x80008033);
constexpr Status no_such_object = make_status(0x80008034);
constexpr Status bad_request = make_status(0x80008035);  // a null or malformed argument
constexpr Status no_module = make_status(0x80008036);   // no module or host module of that name
constexpr Status bad_module = make_status(0x80008037);  // no mcn_main, or a damaged image block
// A collection has no entry at that key or position, or nothing to pop.
constexpr Status not_present = make_status(0x80008026);
// Registry, files, catalogs and encodings. The registry's value-too-long, the file end, the
// catalog's absent entry, end of records and cut record are the codes callers test for; the
// others are the kernel's own.
constexpr Status registry_no_key = make_status(0x8001B001);
constexpr Status registry_no_value = make_status(0x8001B002);
constexpr Status registry_bad_handle = make_status(0x8001B003);
constexpr Status registry_bad_value = make_status(0x8001B004);  // a type or length it cannot have
constexpr Status registry_bad_file = make_status(0x8001B005);
constexpr Status registry_no_more = make_status(0x8001B006);  // an enumeration past its last item
constexpr Status value_too_long = make_status(0x8001B008);  // the length answered is the need
constexpr Status end_of_file = 2049;
constexpr Status fileref_not_assigned = make_status(0x80012001);
constexpr Status file_not_opened = make_status(0x80012002);
constexpr Status device_refused = make_status(0x80012003);
constexpr Status bad_file_handle = make_status(0x80012004);
constexpr Status file_io = make_status(0x80012005);
constexpr Status bad_file_request = make_status(0x80012006);
constexpr Status name_too_long = make_status(0x80012007);  // the length answered is the need
constexpr Status no_library = make_status(0x8001C001);
constexpr Status bad_catalog_handle = make_status(0x8001C002);
constexpr Status bad_catalog_request = make_status(0x8001C003);
constexpr Status catalog_io = make_status(0x8001C004);
constexpr Status damaged_member = make_status(0x8001C005);
constexpr Status no_entry = make_status(0x8001C006);
constexpr Status end_of_records = 0x1C00A;
constexpr Status record_cut = 0x1C03C;  // the record was longer than the buffer: cut to it
constexpr Status unknown_encoding = make_status(0x8001E001);
constexpr Status not_transcodable = make_status(0x8001E002);
constexpr Status transcode_room = make_status(0x8001E003);  // the length answered is the need
}  // namespace status

constexpr bool failed(Status s) { return s < 0; }
constexpr uint32_t status_key(Status s) { return static_cast<uint32_t>(s) & 0x803FFFFFu; }
constexpr bool same_status(Status a, Status b) { return status_key(a) == status_key(b); }
// "Not supported" is recognised on the low 22 bits, taken unsigned.
constexpr bool is_not_supported(Status s) { return static_cast<uint32_t>(s) % 0x400000u == 2059u; }

}  // namespace host
