// The font metrics catalog: the metrics of a printer's fonts are members of a host catalog
// (AFM text "PSL     ", tagged PCL metrics "PCL     "); the printer's registry names the
// catalog and, for each font code of a typeface, the member. These routines open the member
// of a font key, hand out its records one by one, and close it.
#pragma once
#include <cstdint>

#include "drivers/common/yugpfont.h"
#include "host/files.h"

// An open metrics member ("yugCIOCB").
struct MetricsCatalogBlock {
  char eye_catcher[8];
  int32_t record_length;  // the member's longest record
  int32_t member_word;    // the member description's flags word, passed on
  void* catalog;
  void* member;
  host::TaskContext* context;
  char* buffer;           // record_length bytes
  int32_t last_length;    // of the record last read
  int32_t reserved[4];
};

// Opens the metrics member of the font key; on failure *block is null and nothing stays open.
host::Status yugpomc(const FontKey* key, MetricsCatalogBlock** block, host::TaskContext* context,
                     const char* member_type);
// The member's next record in the block's buffer; on any status but 0 the record is null and
// the length 0 (the end of the member is such a status).
host::Status yugprmc(MetricsCatalogBlock* block, const char** record, int32_t* length);
// Closes the member and the catalog and frees the buffer and the block.
host::Status yugpcmc(MetricsCatalogBlock* block);
