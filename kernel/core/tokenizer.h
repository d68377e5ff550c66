// The host tokenizer: a record made in a caller's pool that holds a stack of pushed texts,
// read newest first, and the reader the host's own classes take tokens with (the style
// element's reading of inline style text among them).
#pragma once
#include <cstdint>

#include "host/status.h"

namespace kernel {

class ServiceTable;

struct Token {
  enum class Kind { end, name, number, string, punctuation };
  Kind kind = Kind::end;
  // Into the pushed copy; valid until the next call, which may free a text read to its
  // end. A string's text lies between its quotes, a doubled quote still doubled.
  const char* text = nullptr;
  int32_t length = 0;
  char quote = 0;  // the quote character of a string
};

// The next token, or Kind::end when every pushed text is read. A string without its
// closing quote is a failure.
host::Status next_token(void* tokenizer, Token* token);
// The token yttknx last moved to (Kind::end before the first).
host::Status current_token(void* tokenizer, Token* token);

void install_tokenizer(ServiceTable& table);

}  // namespace kernel
