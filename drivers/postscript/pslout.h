// The PostScript driver's output idioms over the framework's channel: writing a fixed text,
// ending the line, making room before a group that should stay on one line, and the number
// writer that turns device dots into PostScript points.
#pragma once
#include <cstdint>
#include <string_view>

#include "drivers/common/yugpio.h"

namespace psl {

// The transcoder of the driver's fixed texts: none when the channel writes the command
// encoding, the easel's third (command to session) when it writes the session encoding,
// else the second.
host::Transcoder* literal_transcoder(const OutputControlBlock* out);
// The transcoder of text bytes and printer code: the fourth (command to session) when the
// channel writes the session encoding, else none.
host::Transcoder* text_transcoder(const OutputControlBlock* out);

// Appends a fixed text; the packing starts a new record when the current one is full.
void write(OutputControlBlock* out, std::string_view text);
// Appends a decimal integer.
void write_integer(OutputControlBlock* out, int32_t value);
// Writes the record when it holds more than its protocol's start; after a failure the
// record only returns to its start.
void end_line(OutputControlBlock* out);
// Writes the record first when fewer bytes remain than n characters need.
void make_room(OutputControlBlock* out, int32_t n);

// Writes an image's source matrix, "[w 0 0 -h 0 h]", for samples from the top row down, and
// ends the record.
void image_matrix(OutputControlBlock* out, int32_t width, int32_t height);

// Writes a coordinate or length in device dots as points, then a blank: with at most four
// decimals (mode 0), or rounded up (1) or down (2) to a whole number.
void yupxpsl(OutputControlBlock* out, double points_per_dot, int32_t mode, double value);

// The date ("December 13, 2026") and the time ("09:05:07.2500") of the document head,
// each ended by a NUL; the buffers hold at least 24 bytes.
void setdate(char* buffer);
void settime(char* buffer);

}  // namespace psl
