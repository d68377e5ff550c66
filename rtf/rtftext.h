// The RTF text writers: escaping of reserved characters, the expansion of the host's inline
// functions into control words, hyperlink fields, and the single-piece writer they share.
// Each writes into a markup document's put block and flushes every piece at once (flush
// target 4, the body); none keeps state between calls.
#pragma once
#include <cstdint>

#include "common/putit.h"
#include "host/status.h"

namespace kel::rtf {

// Special-character modes (style slot 61): 0 the document's default, 1 an RTF group as is
// and anything else escaped, 2 as is; any other value escapes.
namespace protect {
constexpr int32_t document_default = 0;
constexpr int32_t groups_as_is = 1;
constexpr int32_t as_is = 2;
constexpr int32_t escape = 3;
}  // namespace protect

// The flush target of text written to the body member.
constexpr int32_t body_target = 4;

// One piece: the list emptied, the piece written through putit2, the list emptied again.
// Answers putit2's status.
host::Status append(PutBlock* block, const char* text, int32_t length, int32_t flags);

// '\\' or '{' when the text, blanks around it aside, is RTF (starts with '\\', or starts with
// '{' and ends with '}'); 0 otherwise.
char is_rtf(const char* text, int32_t length);

// How esc_rtf writes the characters RTF reserves.
enum class Reserved {
  backslashed,  // "\\", "\{", "\}"
  // The arguments of a field instruction: a backslash as two escaped backslashes and a
  // double quote after an escaped backslash, so that neither ends the argument.
  field_argument,
  // By their codes ("\'5c", "\'7b", "\'7d"): what readers of the information group take
  // back, where some drop backslashed braces.
  hexadecimal,
};

// Writes the text escaped for RTF (or as is, by the mode): '\\', '{' and '}' as `reserved`
// says, the bytes 1, 2 and 4 as the copyright, registered and trade mark signs. Answers the
// characters written, or a writing failure.
int32_t esc_rtf(PutBlock* block, const char* text, int32_t length, int32_t mode,
                Reserved reserved = Reserved::backslashed);

// Writes text with its inline functions (escape byte 3) expanded into RTF: line breaks,
// protected blanks, raw text, style switches, super- and subscripts, symbols and embedded
// pictures. as_is keeps blanks and line breaks exactly as they come. Answers a negative
// status on failure.
host::Status fart(PutBlock* block, const char* text, int32_t length, int32_t as_is, int32_t mode);

// Writes a HYPERLINK field: the link's file part (after the document's link prefix unless
// no_base) and its bookmark (after the last '#'), both escaped as field arguments, and the
// visible text through fart.
host::Status url_rtf(PutBlock* block, const char* text, int32_t length, const char* link,
                     int32_t link_length, int32_t no_base, int32_t as_is, int32_t mode);

}  // namespace kel::rtf
