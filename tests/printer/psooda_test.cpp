// The printer agent's choices that stand alone: the style of a title line.
#include <gtest/gtest.h>

#include "printer/psooda.h"

namespace {

TEST(TitleStyle, MessageLinesAreNoteContentOthersProcTitles) {
  struct Case {
    const char* text;
    int32_t options;
    const char* style;
  };
  const Case cases[] = {
      {"%1zA note", 0, "NoteContent"},
      {"%zWarning text", 0, "NoteContent"},
      {"Before %-3zhere", 0, "NoteContent"},
      {"%1z", 0, "ProcTitle"},          // nothing after the code
      {"Ends in %z", 0, "ProcTitle"},   // "%z" with fewer than three characters after the %
      {"%5 percent", 0, "ProcTitle"},
      {"%x1zabc", 0, "ProcTitle"},
      {"A plain title", 0x100, "ProcTitleFixed"},
      {"%2zStill a note", 0x100, "NoteContent"},
      {"A plain title", 0, "ProcTitle"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_STREQ(kel::printer::title_style(c.text, c.options), c.style);
  }
}

}  // namespace
