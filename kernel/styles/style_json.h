// A style file's JSON read into an ordered document in time in proportion to its size: the
// library's own reader looks for each key among the keys before it, which a template of
// thousands of elements makes quadratic. Keys keep their file order; a key given twice in
// one object stays twice (the style checks refuse a name used twice).
#pragma once
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kernel {

// Comments are allowed. On a break, false with the place ("byte N", or empty for a number
// beyond a double's range) and what was expected.
bool read_style_json(std::string_view text, nlohmann::ordered_json& document, std::string& place,
                     std::string& expected);

}  // namespace kernel
