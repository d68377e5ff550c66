// The double-byte session: the DOUBLE_BYTE option names the double-byte character set that
// double-byte fonts print in (Shift_JIS, EUC-JP, GBK, Big5 or EUC-KR). While it is set the
// control block's double-byte word holds that encoding's id, and the modules step through
// their texts with the double-byte class table and the scanner (wzsxoff), which follow the
// characters of the session encoding (UTF-8 for a job), so that nothing is cut or replaced
// inside a character; wzsxinf and wzsxcvt convert a session text into the double-byte set.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kernel {

class Kernel;
class ServiceTable;

namespace byte_kind {
constexpr int32_t invalid = 0;    // begins no character of the encoding
constexpr int32_t single = 1;     // a character of one byte
constexpr int32_t first = 2;      // the first byte of a character of several
constexpr int32_t following = 3;  // a following byte of such a character
}  // namespace byte_kind

// The id of a double-byte encoding the DOUBLE_BYTE option may name; 0 for any other name.
// The names are the encoding table's (kernel/core/encodings.h), as a destination's encoding
// takes them: any case, '-', '_' and '.' aside, the aliases too ("shift-jis", "sjis").
int32_t double_byte_encoding(std::string_view name);

// Those encodings' names as the table gives them, canonical names first, then the aliases.
std::vector<std::string> double_byte_names();

// The class table of an encoding: char_class::double_byte_lead on each byte that begins a
// character of several bytes.
void fill_double_byte_classes(int32_t encoding_id, uint8_t table[256]);

// The kind of the byte at position of text in the encoding (byte_kind). Only the bytes up to
// position are read, so a first byte whose character the text cuts short is still "first".
int32_t scan_position(const char* text, int32_t position, int32_t encoding_id);

// Makes the control block's double-byte word and class table follow the DOUBLE_BYTE option.
void sync_double_byte(Kernel& kernel);
void install_double_byte(ServiceTable& table);

}  // namespace kernel
