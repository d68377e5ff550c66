// Printer-defined PostScript code: texts that a printer's registry entry carries for its
// paper sizes, sources, destinations and types, duplex and binding and its special ADVANCED
// settings, looked up three ways and written into the document as lines.
#pragma once
#include <cstdint>

#include "drivers/common/yugpio.h"
#include "host/gcb.h"
#include "host/printing.h"

namespace psl {

// One record reused for every lookup. What choice and setting name depends on the lookup.
struct CodeRequest {
  host::CountedText<256> choice;
  host::CountedText<256> printer;
  host::CountedText<256> setting;
  host::CountedText<256> code;  // the result; length 0 and zero bytes when nothing was found
};

// Each answers 1 when the key path cannot be built, 0 with the code found, or a failing
// status (the value read's; for the first two also the key open's) with an empty code.
// "Code" of the key <printer>\<setting>\<choice>.
host::Status Get_PSCodeL(CodeRequest* request, host::TaskContext* context);
// The value named by the choice, of the key <printer>\<setting>.
host::Status Get_PSCodeS(CodeRequest* request, host::TaskContext* context);
// The value named by the setting, of the key <printer>\<choice>; 1 when that key cannot be
// opened.
host::Status Get_PSCodeValue(CodeRequest* request, host::TaskContext* context);

// Writes a code text as lines of at most the channel's record length, broken after the last
// blank, carriage return or line feed that fits.
void buffcode(OutputControlBlock* out, const char* code, int32_t length);

}  // namespace psl
