// PRINTER.ODA (psooda.cpp): the printer agent's fields, which follow MARKUP.ODA's in one
// block, and its loader.
#pragma once
#include <cstdint>
#include <string_view>

#include "common/genstr.h"
#include "host/lookup.h"
#include "host/objects.h"
#include "markup/mrkoda.h"

namespace kel::printer {

// A procedure title line kept to be placed again on every page.
struct SavedTitle {
  GenString text;
  char just;           // upper case, 0 none
  int32_t options[3];  // bit 0x100 of the second: the style "ProcTitleFixed"
  int32_t before;      // 371
  int32_t after;       // 280
  int32_t together;    // 619
};

constexpr int32_t saved_title_count = 25;

struct PrinterOdaFields {
  markup::OdaFields markup;
  host::Object* object_295;
  int32_t saved_count;
  SavedTitle saved[saved_title_count];
  GenString byline;
  // Besides: the page-title state (1 suppresses titles and byline at new pages), the no-file
  // flag (the print context has no output file name) and the contents nodes visited.
  int32_t page_title_state;
  int32_t no_file;
  host::LookupNode* visited;
};

// The style of a title line: "NoteContent" for a message line ("%z", "%1z", "%-2z" ... with
// text after it), else "ProcTitleFixed" when the second options word has 0x100, else
// "ProcTitle".
const char* title_style(std::string_view text, int32_t options);

}  // namespace kel::printer

host::Status psooda(host::ClassLoadRequest* request);
