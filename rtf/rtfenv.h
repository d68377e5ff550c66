// The RTF style classes: RTF.FONT and RTF.COLOR carry a font's entry text and a colour's
// colour-table index; RTF.ENV_MGR hands out the table indexes and keeps the distinct font
// entries; RTF.ENVIRONMENT resolves style slots into what RTF needs (table indexes, twips,
// upper-case justification letters, pictures of JPEG images), writing each new font and
// colour into its member of the document as it is first met.
#pragma once
#include <cstdint>

#include "host/objects.h"

namespace kel::rtf {

// The justification letter a control word takes for a resolved JUST value: lower case, and
// 'l' when no justification was given (a letter 0 would write a NUL byte into the file).
char justification_letter(char resolved);

}  // namespace kel::rtf

host::Status rtffont(host::ClassLoadRequest* request);  // "rtf"."font"
host::Status rtfclr(host::ClassLoadRequest* request);   // "rtf"."color"
host::Status rtfenv(host::ClassLoadRequest* request);   // "rtf"."environment"
host::Status rtfenvm(host::ClassLoadRequest* request);  // "rtf"."env_mgr"
