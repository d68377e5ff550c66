// Tagged PCL font metrics made from the core fonts' AFM text, for the PCL printer's
// typefaces: the members of type "PCL" beside the AFM members of KELHELP.coreprn.
//
// A member is little-endian ("II"): the tag count at byte 8, 12-byte tag entries from byte
// 10 (tag, type, count, value or offset), then the data the entries point at. Design units
// are the AFM's (1000 an em, 1/72 inch a point); one symbol set "19U" (Windows Latin 1, the
// code page the drivers write text in) maps each code 0-255 to its character: codes 32-255
// are the characters 0-223 (by glyph name, the vector of iso_latin1_glyph), 0xFFFF where the
// font has no glyph for the code and below 32.
#pragma once
#include <string>
#include <string_view>

namespace kernel {

// The member's bytes from the AFM text of a text face; the PCL typeface number is written as
// its typeface text. Empty when the text has no character metrics.
std::string pcl_metrics_member(std::string_view afm, std::string_view typeface_number);

}  // namespace kernel
