// A mistake in a file a run reads (a job, a style file): the file, the place in it and what
// was expected there. kelhost reports it as "FILE: PLACE: expected WHAT", control characters
// shown escaped.
#pragma once
#include <string>

#include "kernel/core/log.h"

namespace kernel {

// The place is a JSON pointer ("/" for the whole file).
struct JobError {
  std::string file;
  std::string place;
  std::string expected;
  std::string text() const {
    return visible_text(file + ": " + (place.empty() ? "/" : place) + ": expected " + expected);
  }
};

}  // namespace kernel
