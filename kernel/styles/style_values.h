// The values of style settings: a setting's text turned into the item its slot carries (a
// text, a size value, a colour value, a character or a keyword index), made in the memory
// of the element that keeps it. The template store and inline style text both read this way.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "common/sizevalue.h"
#include "common/zuntf.h"
#include "host/gcb.h"
#include "host/records.h"
#include "host/styles.h"

namespace kernel {

// A setting's value as read, before it is put in memory.
struct StyleValue {
  host::style::Form form = host::style::Form::text;
  std::string text;
  kel::SizeValue size{};
  kel::ColourValue colour{};
  double real = 0;
  int32_t integer = 0;
  char character = 0;
};

// The value of a setting of attribute code `code`; false when the code has no slot, the
// slot takes no value from a setting, or the text is no value of the slot's form.
bool read_style_value(int16_t code, std::string_view text, StyleValue& value);

// What a setting of that code takes, as an error message says it ("a size: ...").
std::string style_value_expected(int16_t code);

// Whether the text is one of the words a setting of that code takes in a style file, where
// the keyword has such a set (the alignments, frame and rules): any case, blanks round it
// aside. True for a keyword without a set. When false, *nearest is the nearest word of the set
// (empty for none near).
bool style_word_allowed(int16_t code, std::string_view text, std::string* nearest);

// The slot item of a setting of attribute code `code` (a slot code): its type and value in
// the slot's form, with what it points at allocated from pool. bad_request when the text is
// no value of that form, or the slot takes no value from a setting; no_memory when the pool
// cannot hold the value. The item is then untouched.
host::Status make_style_value(host::PoolObject* pool, int16_t code, std::string_view text,
                              host::AttributeItem& item);

}  // namespace kernel
