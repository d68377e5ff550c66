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
}  // namespace status

constexpr bool failed(Status s) { return s < 0; }
constexpr uint32_t status_key(Status s) { return static_cast<uint32_t>(s) & 0x803FFFFFu; }
constexpr bool same_status(Status a, Status b) { return status_key(a) == status_key(b); }
// "Not supported" is recognised on the low 22 bits, taken unsigned.
constexpr bool is_not_supported(Status s) { return static_cast<uint32_t>(s) % 0x400000u == 2059u; }

}  // namespace host
