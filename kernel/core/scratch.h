// The task scratch stack's allocate and release entries. The common library takes blocks
// from the current chunk itself and calls these only when a chunk is full, or when a mark
// lies outside the current chunk.
#pragma once
#include "host/gcb.h"

namespace kernel {

// Installs the entries into an empty stack.
void init_scratch(host::ScratchStack& stack);
// Frees every chunk; the stack is empty afterwards.
void free_scratch(host::ScratchStack& stack);

}  // namespace kernel
