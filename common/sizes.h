// Size values read from text (12pt, 2.5cm, 50%, 1E2mm) and resolved to device units of a
// print context, or to 1/100 inch without one.
#pragma once
#include <cstdint>

#include "common/prtctx.h"
#include "common/sizevalue.h"

// Fills size from the text; with a string pool (a string manager or other zunstxt context)
// the number's text is kept as a text reference. Lower-cases the caller's text after the
// number in place. Answers 0, or no_memory (the size still filled, its handle null) when the
// string pool could not keep the number's text.
int32_t get_size(char* text, int32_t length, kel::SizeValue* size, void* string_pool);
// The number of a text through the host's numeric reading; 0 for a missing value or a text
// the host cannot read (after a diagnostic).
double getDouble(const char* text, int32_t length);
// Device units; base 0 takes the context's page width (500 without a context) for percents.
double resolve_size(kel::PrintContext* context, const kel::SizeValue* size, int32_t base);
// Device units, rounded unless a percentage; sets 0x100 in *flags for a percentage.
int32_t get_measure(kel::PrintContext* context, char* text, int32_t length, int32_t base,
                    int32_t* flags);

namespace kel {
constexpr int32_t measure_percent = 0x100;
}
