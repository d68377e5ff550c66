// Where a command stands in a driver's output channel. What is written straight after it,
// with nothing packed between, may take its place or leave out what it set (the PostScript
// colour and fill writers, the PCL rectangle writer). A record's end between them changes
// nothing on the page: the records are the transport's, not the printer language's.
#pragma once
#include <cstdint>

#include "drivers/common/yugpio.h"

struct WrittenPlace {
  int64_t first;   // the channel's count of bytes packed before the command
  int64_t next;    // and after it; equal when nothing is known
  int32_t record;  // the record that holds the whole command, -1 when a record ended within it
  int32_t start;   // the command's first byte in that record
};

// The place where the next command starts.
inline WrittenPlace place_before(const OutputControlBlock* out) {
  return {out->packed, out->packed, out->records_written, out->fill};
}

// The command packed since before.
inline WrittenPlace written_after(const OutputControlBlock* out, WrittenPlace before) {
  before.next = out->packed;
  if (out->records_written != before.record || out->status) before.record = -1;
  return before;
}

// Whether nothing has been packed since the command at w.
inline bool straight_after(const OutputControlBlock* out, const WrittenPlace& w) {
  return w.next > w.first && !out->status && out->packed == w.next;
}

// Whether the command at w can be taken back: nothing packed since and still in the record
// being filled.
inline bool can_take_back(const OutputControlBlock* out, const WrittenPlace& w) {
  return straight_after(out, w) && w.record == out->records_written && w.record >= 0;
}

inline void take_back(OutputControlBlock* out, const WrittenPlace& w) {
  out->fill = w.start;
  out->packed = w.first;
}
