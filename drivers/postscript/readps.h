// readps: the AFM reader. It reads one font's AFM text, a record per line, from the font
// record's open metrics member, and fills the record's names, its metrics in device dots at
// the font's size, and its width table by character code.
#pragma once
#include <cstdint>

#include "drivers/postscript/pslfont.h"
#include "host/status.h"

namespace psl {

// A number that a keyword needs is missing or malformed.
inline constexpr host::Status malformed_number = 0x1009;

// Reads the AFM text of font->metrics_member (open with yugpomc) record by record. The
// caller has set the task context (its pool serves every block), the request's size and the
// dots per point. 0 when the text ended with "EndFontMetrics" or does not begin with
// "StartFontMetrics" (then nothing is read); else the failing read's status,
// malformed_number or no memory, with every block of this call released and the fields set
// so far kept.
host::Status readps(FontRecord* font);

}  // namespace psl
