// The entry points of the tagset module that the host's template module calls by symbol
// name: the loader of TEMPLATE.TAGSET and the two grammar routines that hand its parser the
// tables of the event language and the tagset language.
#pragma once
#include <cstdint>

#include "common/frame.h"
#include "host/templates.h"

// Defines TEMPLATE.TAGSET and registers restore (184) and parse (522).
KEL_MODULE_EXPORT host::Status zuntagl(host::ClassLoadRequest* request);
// A new grammar control block of the event language; the caller owns it.
KEL_MODULE_EXPORT host::GrammarBlock* zunevtg();
// A new grammar control block of the tagset language; the caller owns it.
KEL_MODULE_EXPORT host::GrammarBlock* zuntagg();
