// Printer binding: the stretch of init_global that decides how a document prints (through
// the host's own print services or through the printer registry and a driver), which
// printer, output kind and output file, sets the printer path option for the printing
// services, notes where the output goes, and opens the printer easel. get_registry is the
// print context's way into the registry.
#pragma once
#include <cstdint>
#include <string_view>

#include "common/prtctx.h"
#include "host/status.h"

// Reads (write 0) or writes (write 1) a value of the key that key_format names once the host
// formatter has filled it with (argument length, argument). A read gets at most *length
// bytes (a longer value is cut to them) and answers the bytes stored in *length; an absent
// value answers 0 bytes. A write stores *length bytes as bytes. Answers the key's close
// status, or -1 after message 580/340 or 580/341 when the key cannot be opened or closed.
host::Status get_registry(kel::PrintContext* context, const char* key_format, const char* argument,
                          int32_t argument_length, const char* value_name, void* buffer,
                          int32_t* length, int32_t write);

namespace kel {

// Binds the context's printer. flags are init_global's, updated in place (0x8, 0x80 and
// 0x200 may be added). Answers 0, a service's failure, or -1 after the message of a
// conflict or of a missing printer; *host_printing is 1 when the context does not print
// through the printer registry.
host::Status bind_printer(PrintContext* context, uint32_t* flags, std::string_view printer,
                          std::string_view output, int32_t* host_printing);

// Messages of set 580 the printing support writes.
namespace print_message {
constexpr int32_t set = 580;
constexpr int32_t no_printer = 236;          // (label)
constexpr int32_t output_file = 322;         // (label, device type %8b, file)
constexpr int32_t printer_and_file = 323;    // (label, device type %8b, file, printer)
constexpr int32_t printer_only = 324;        // (label, printer)
constexpr int32_t no_output = 325;           // (label)
constexpr int32_t display = 326;             // (label)
constexpr int32_t path_not_set = 327;        // (printer)
constexpr int32_t host_printing_option = 333;  // (word, label)
constexpr int32_t conflict = 334;            // (word, word, label, label)
constexpr int32_t no_pdfmarks = 339;         // (printer, label)
constexpr int32_t registry_value = 340;      // (value name, label)
constexpr int32_t registry_printer_value = 341;  // (value name, printer, label)
constexpr int32_t fileref_unknown = 342;     // (fileref %8b, label)
constexpr int32_t path_unassigned = 343;     // (path, label)
constexpr int32_t host_printing_used = 361;  // (label, label)
constexpr int32_t pages_to_file = 380;       // (label, pages, path)
constexpr int32_t page_to_file = 381;
constexpr int32_t pages_written = 382;       // (label, pages)
constexpr int32_t page_written = 383;
constexpr int32_t no_pages = 384;            // (label, label)
constexpr int32_t path_unchanged = 391;      // (label)
constexpr int32_t bad_anchor_base = 530;     // (text)
}  // namespace print_message

}  // namespace kel
