// What the agent tests share with keltsto, the tests' own markup destination ("OTEST"): an
// agent below MARKUP.ODA and a document that records every event it receives as one line
// through the recorder the test hands over in the presentation list.
#pragma once
#include <cstdint>

namespace odatest {

// Presentation item (type 7) carrying the recorder; the agent passes the whole list on to
// the document it makes.
constexpr int16_t recorder_code = 3300;
// Without a recorder, the document writes its lines to the file the presentation names.
constexpr int16_t file_code = 527;

struct Recorder {
  void (*record)(void* context, const char* line, int32_t length);
  void* context;
  int32_t document_failed;  // what the document answers for 2648
  int32_t fail_selector;    // an event the document fails, with fail_status
  int32_t fail_status;
  char just_letter;         // the JUST slot env_start answers (0: none)
};

// The test agent's masks, so that setup handles pages, by-lines, folders and titles.
constexpr int32_t page_mask = 0x2000;
constexpr int32_t contents_mask = 0x1000000;

}  // namespace odatest
