// The output context: the host's record behind every generic document, reached through the
// third of the three host words that open the document's instance data. The modules read
// six of its words; the others are the host's.
#pragma once
#include <cstdint>

#include "host/objects.h"

namespace host {

struct OutputContext {
  void* reserved_0[3];
  Object* layer_context;  // word 3: the output-layer context object
  uint32_t flags;         // word 4: the output layer's flag word (zunqbit tests its bits)
  int32_t file_counter;   // word 5: the HTML file sets' shared counter of default-named files
  int32_t onload;         // word 6: the window-load number of the HTML documents' graphs
  int32_t reserved_7[18];
  int32_t transcoding;    // word 25: nonzero, piece-list output transcodes flagged pieces
  int32_t reserved_26[8];
  int32_t escape_character;  // word 34: the user's inline-escape character, 0 for none
};

// The three words the host's ZUN.ZUN part fills at the start of a generic document's
// instance data (and of every element that names ZUN.ZUN as its parent).
struct HostWords {
  void* word_0;
  void* word_1;
  OutputContext* output_context;
};

}  // namespace host
