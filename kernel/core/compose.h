// Canonical composition of UTF-8 text before it is converted into an encoding of
// precomposed characters (the code pages, and the PDF text strings' UTF-16).
#pragma once
#include <string>
#include <string_view>

namespace kernel {

// Whether the text holds a combining accent (U+0300 to U+036F) at all.
bool may_compose(std::string_view text);

// The text with each letter and the accents after it composed where Unicode composes them.
std::string compose_utf8(std::string_view text);

}  // namespace kernel
