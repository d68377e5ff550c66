// The kernel's catalogue: a short text of our own for each (set, number) a module logs, and
// the texts of status codes. The directives of a text say which arguments the message takes.
#include <cstdio>
#include <iterator>
#include <string>

#include "host/printing.h"
#include "kernel/core/colour_names.h"
#include "kernel/core/log.h"

namespace kernel {

namespace {
// One row of the message table. Rows hold pointers to string literals, which last for the whole
// run, so message_format can hand a row's text out without copying it and nobody has to free it.
// With only plain members the whole table is a compile-time constant, which is what lets
// each_message_once read it during the build.
struct CatalogueEntry {
  // Half of the key: a number means something only within its set. The number 96 occurs twice, as
  // "NOTE" in set 205 and as the print preview text in set 660, so a lookup has to compare both
  // fields.
  int32_t set;
  // Unique within its set, though not in order: 990/17 stands before 990/16, and set 580 is spread
  // over several groups. A new row can go beside the messages it belongs with, because the lookup
  // does not rely on sorting.
  int32_t number;
  // The wording can change freely, but the directives, their kinds and their order are a contract
  // with the code that logs the message: 580/323 has %8b, then the file's %*s, then the printer's
  // %*s, and swapping the last two would swap the names shown. A literal must stand here in every
  // row, since message_format uses a null pointer to say that there is no such row.
  const char* text;
};

// Grouped by the part that logs them.
constexpr CatalogueEntry catalogue[] = {
    // The graphics kernel: modules, devices and colours.
    {129, 53, "%zThe graphics module %8b cannot be installed."},
    // The frequency tables' headings.
    {159, 77, "Table of %*s by %*s"},
    {159, 79, "Controlling for"},
    {159, 123, "Total Frequency"},
    {159, 142, "Table %*d of %*s by %*s"},
    {159, 143, "Total"},
    {205, 95, "ERROR"},
    {205, 96, "NOTE"},
    {205, 97, "WARNING"},
    {205, 98, "FATAL"},
    // The continuation caption of a report's page.
    {207, 53, "(Continued)"},
    {214, 4, "%zThe graph device %8b is not found in the device catalogs."},
    {214, 14, "%2zThe device entry for %8b is not current."},
    {249, 121, "%3zThe colour %*s is drawn as gray level %d."},
    // Stored graphs.
    {280, 3, "%zThe graph segment holds no graph that can be read."},
    {280, 27, "%zThe graph segment cannot be opened for its replay."},
    {280, 28, "%zThe graph segment's colour table cannot be used: more than 255 colours or an index above 255."},
    // The markup streams.
    {580, 79, "%zThis stream cannot copy."},
    {580, 80, "%zThis stream cannot change its size."},
    {580, 81, "%zThe stream has no open file to close."},
    {580, 82, "%zThe open mode %c is not known; use I, O or U."},
    {580, 84, "%zA stream read takes 3 items, not %d."},
    {580, 85, "%zA stream seek takes one item."},
    {580, 86, "%zA stream write takes 2 items, not %d."},
    {580, 87, "%zA stream cannot seek to a position of 0 or less."},
    {580, 88, "%zThe seek position lies beyond the end of the file."},
    // Graphs in documents.
    {580, 139, "%zThe graphics kernel cannot be started for the graph."},
    {580, 141, "%zThe graph catalog cannot be registered with the graphics kernel."},
    // The HTML destination's file set.
    {580, 73, "%3zThe frame is written to %*s."},
    {580, 74, "%3zThe contents are written to %*s."},
    {580, 75, "%3zThe pages are written to %*s."},
    {580, 76, "%3zThe body is written to %*s."},
    {580, 77, "%2zA frame needs a contents or a pages file; no frame is written."},
    {580, 241, "%3zThe style sheet is written to %*s."},
    // The markup output agent.
    {580, 191, "%3zThe RTF output is written to %*s."},
    {580, 192, "%zThe RTF destination cannot start."},
    {580, 423, "%2zThe value of the option %*s is not supported by this destination; its default is used."},
    {580, 502, "%2zThe image %*s is not a JPEG file; RTF documents embed only JPEG images."},
    {580, 225, "%2zThe style %*s is not found; the default style is used."},
    {580, 226, "%2zThe default style is not found; the output has no style."},
    {580, 236, "%z%*s: no printer could be opened."},
    {580, 239, "%3zThe TRANTAB option names the translate table %*s."},
    // The tagset output agent.
    {580, 78, "%zA new body file cannot be opened; the procedure's output is not written."},
    {580, 233, "%2zThe body is written to a fileref: one body file holds the whole run."},
    {580, 508, "%3z%*s: the frame is written to %*s."},
    {580, 510, "%3z%*s: the contents are written to %*s."},
    {580, 511, "%3z%*s: the body is written to %*s."},
    {580, 512, "%z%*s: no body file is open; the destination writes nothing."},
    {580, 514, "%3z%*s: a body file is named."},
    // The printing support.
    {580, 322, "%3z%*s: the output goes to the %8b file %*s."},
    {580, 323, "%3z%*s: the output goes to the %8b file %*s through printer %*s."},
    {580, 324, "%3z%*s: the output goes to printer %*s."},
    {580, 325, "%3z%*s: no printer and no output file are named."},
    {580, 326, "%3z%*s: the output is shown on the display."},
    {580, 327, "%zThe printer path cannot be set for printer %*s."},
    {580, 333, "%zHost printing takes no %s option (%*s)."},
    // The data-set destination.
    {580, 68, "%2z%*s: %d column definitions are taken by no column of %8b.%*s."},
    {580, 69, "%2z%*s: %8b.%*s: the definition %*s and the variable %*s differ in being character."},
    {580, 70, "%2zThe definition %*s is longer than the column of %*s, variable %*s, in %8b.%*s."},
    {580, 72, "%zThe macro variable %*s cannot be set to the names of its data sets."},
    {580, 181, "%2zPERSIST=PROC needs MATCH_ALL; the request persists only as RUN asks."},
    {580, 182, "Run-group number"},
    {580, 183, "%3zSelection %d of %*s: %*s"},
    {580, 184, "%2zThe data set %8b.%*s lies in a by-group with by-line variables; it does not persist."},
    {580, 185, "Procedure name"},
    {580, 390, "%2zThe data set request repeats one already on the list; it is not added."},
    {580, 334, "%zThe options %s and %s cannot be used together (%*s). %*s is not opened."},
    {580, 339, "%zPrinter %*s cannot write the pdfmarks that %*s asks for."},
    {580, 340, "%zThe registry value %s cannot be reached for %*s."},
    {580, 341, "%zThe registry value %s of printer %*s cannot be reached for %*s."},
    {580, 342, "%zThe fileref %8b of %*s is not assigned."},
    {580, 343, "%zNo fileref can be assigned to %*s for %*s."},
    {580, 361, "%3z%*s prints through the host's own print services; %*s does not use the printer registry."},
    {580, 378, "%2z%*s: No font of the list %*s is available; the default font is used."},
    {580, 380, "%3z%*s: %d pages were written to %*s."},
    {580, 381, "%3z%*s: %d page was written to %*s."},
    {580, 382, "%3z%*s: %d pages were written."},
    {580, 383, "%3z%*s: %d page was written."},
    {580, 384, "%3z%*s: no pages were written for %*s."},
    {580, 389, "%2zThe style template has no element %*s; it is styled without one."},
    {580, 391, "%3z%*s: the printer path already names this printer and file."},
    // The generic document.
    {580, 479, "%2zThe host's print services cannot open the output; the printer registry is tried."},
    {580, 513, "%3z%*s: the style sheet is written to %*s."},
    {580, 542, "%2zThe encoding %*s is not known; fonts use the session encoding."},
    // The tagset event engine.
    {580, 522, "%zThe TRIGGER of event %*s is nested more than 65 deep and is skipped."},
    {580, 523, "%zMore than 100 events are started at once; the event is not recorded."},
    {580, 524, "%zAn event ends that no event start recorded."},
    // The tagset document.
    {580, 506, "%zThe tagset %*s is not found; Tagsets.default is used."},
    {580, 507, "%zThe tagset Tagsets.default is not found either; no document is made."},
    {580, 515, "%zThe map %*s and its replacements %*s do not pair up."},
    // The printing support, continued.
    {580, 526, "%zThe inline style text \"%*s\" is not valid."},
    {580, 530, "%zThe anchor base %*s may hold only letters, digits and _; dest is used."},
    // The printer destination.
    {580, 368, "%2zA table heading starts again after body rows while the table is measured."},
    {580, 500, "%2zThe image %*s cannot be read; the default image is shown."},
    {580, 501, "%2zThe default image cannot be read either; no image is shown."},
    {580, 503, "%2zThe image services cannot be loaded; no image is shown."},
    {580, 543, "%2zAn image operation failed; the image is not shown."},
    // The printing device manager.
    {660, 96, "Print preview is not available for printer %*s."},
    {660, 196, "%2zThe host option %*s of printer %*s is not valid; the output file is assigned without host options."},
    // The printer drivers' output channel.
    {664, 6, "%3zThe printer driver wrote %d records."},
    {664, 7, "%3zThe printer driver wrote %d records to %*s."},
    {664, 8, "%3zNeither the printer's fonts nor any face on this machine that the printer can draw from holds these characters, printed as \"?\" (%d in all): %*s."},
    {664, 9, "%3zNeither the printer's fonts nor any face on this machine that the printer can draw from holds these characters, printed as \"?\" (%d in all) in %*s: %*s."},
    {664, 33, "%2zThe top margin was changed to fit the printer's paper."},
    {664, 34, "%2zThe left margin was changed to fit the printer's paper."},
    {664, 35, "%2zThe right margin was changed to fit the printer's paper."},
    {664, 36, "%2zThe bottom margin was changed to fit the printer's paper."},
    {664, 37, "%2zThe viewer command \"%s\" did not complete."},
    {664, 38, "%zThe printer's paper of %g by %g inches is refused: a side is more than 0 and at most 200 inches."},
    {664, 39, "%zThe printer's resolution of %g by %g dots per inch is refused: it is from 1 to 10000."},
    {664, 40, "%zThe printer's records of %d bytes (its \"Buffer Size\") are refused: PostScript records hold at least %d."},
    {664, 41, "%zThe printer's records of %d bytes (its \"Buffer Size\") are refused: a record holds at most %d."},
    {664, 42, "%2z%d characters were left out: their glyphs would be larger than a PCL character can be (%d dots each way) or than the page."},
    // The kernel's own: registry, files, catalogs and encodings.
    {990, 1, "%zThe registry file %s cannot be read: %s."},
    {990, 2, "%z%s, line %d: expected %s."},
    {990, 3, "%zThe registry file %s cannot be written: %s."},
    {990, 10, "%zThe file %s cannot be opened: %s."},
    {990, 11, "%zDevice %8b would run a program and is refused."},
    {990, 12, "%zDevice %8b is not supported: a fileref names DISK, TEMP or DUMMY."},
    {990, 13, "%zWriting %s failed: %s."},
    {990, 14, "%zReading %s failed: %s."},
    {990, 15, "%zThe directory for temporary files cannot be made: %s."},
    {990, 17,
     "%zThe file %s is already being written by this run; a second output cannot open it."},
    {990, 16, "%2zSome characters of %s have no equivalent in %s and became \"?\"."},
    {990, 18, "%zThe path %s is outside the output directory and is refused."},
    {990, 20, "%zThe catalog directory %s cannot be used: %s."},
    {990, 21, "%zLibrary %s does not exist under the catalog root %s."},
    {990, 22, "%zCatalog %s.%s does not exist."},
    {990, 23, "%zThe catalog member %s cannot be written: %s."},
    {990, 24, "%zThe catalog member %s is damaged."},
    {990, 30, "%2zThe ENCODING option names %s, which is not known; the session encoding stays."},
    {990, 31, "%2zThe DOUBLE_BYTE option names %s, which is not a double-byte encoding; the session stays single-byte."},
    {990, 38, "%zThere is not enough memory for a request of %d bytes."},
    // The template store.
    {990, 40, "%z%s, line %d, column %d: expected %s."},
    {990, 41, "%zThe tagset %s names the parent %s, which the template store does not hold."},
    {990, 42, "%zStyle file %s, at %s: expected %s."},
    // The tagset destination's LaTeX files.
    {990, 50, "%3z%*s: characters beyond the LaTeX base fonts and commands print as [U+XXXX] under pdflatex, the first U+%04X; under lualatex and xelatex they print from the DejaVu, Noto Sans, Lohit or Droid Sans Fallback faces of the machine that typesets the file, and the TeX log names each that none of those faces has (\"Missing character\"); control characters print as their codes in every engine."},
};

// A (set, number) written twice would show the first text for both messages.
constexpr bool each_message_once() {
  // Compares each pair of rows once. The inner loop starts at i + 1 because a row equals itself:
  // starting at i would report a duplicate for every table that has a row. Four rows take 3 + 2 +
  // 1 = 6 comparisons, so the work grows with the square of the table, but it is spent by the
  // compiler and not at run time.
  for (size_t i = 0; i < std::size(catalogue); ++i)
    for (size_t j = i + 1; j < std::size(catalogue); ++j)
      if (catalogue[i].set == catalogue[j].set && catalogue[i].number == catalogue[j].number)
        return false;
  return true;
}
// Turns a repeated pair into a build error. The error does not say which pair it is, so look among
// the rows just added, and search the whole table for the number, as a set's rows need not stand
// together.
static_assert(each_message_once(), "a message number is in the catalogue twice");

// One row of the status table. The key is unsigned because the values have their top bit set:
// 0x80000803 is 2147485699, more than an int32_t can hold, and a braced initializer refuses such a
// narrowing.
struct StatusEntry {
  // Holds the form that host::status_key returns, since status_text compares it with that and not
  // with the code as passed in. A new row therefore needs the value status_key gives for its code.
  uint32_t key;
  // A finished sentence, returned as it stands. Unlike the catalogue's texts it passes through no
  // formatting in status_text, so a directive written here would reach the reader as plain
  // characters.
  const char* text;
};

// The order of the rows carries no meaning: 0x80122043 stands before 0x8000080B. Keys are unique,
// so at most one row can match and a new one may go anywhere.
constexpr StatusEntry status_texts[] = {
    {0x80000000, "The request failed."},
    {0x80000803, "Out of memory."},
    {0x80000804, "The memory pool does not exist."},
    {0x8000100C, "The printer's record is too small for the request."},
    {0x8000200D, "The value is longer than its field."},
    {0x80004819, "The drawing request is not valid."},
    {0x8000481A, "The font or attribute is not known to the printer."},
    {0x80007809, "The colour is not known."},
    {0x80008002, "The object has no such attribute."},
    {0x80008020, "The failure was reported above."},
    {0x80008030, "The option is not known."},
    {0x80008031, "The option is of another kind."},
    {0x80008032, "The resource does not exist."},
    {0x80008033, "The class definition is not valid."},
    {0x80008034, "The object does not exist."},
    {0x80008035, "The request is not valid."},
    {0x80008036, "The module cannot be found."},
    {0x80008037, "The module cannot be loaded: it is not a module of this system."},
    {0x80008040, "The macro variable does not exist."},
    {0x8012213F, "The destination stopped; its messages are above."},
    {0x80122043, "The listing has more columns than a data set can take."},
    {0x8000080B, "The function is not supported."},
    {0x80008001, "The object has no method for this request."},
    {0x80008008, "The class is not known."},
    {0x80008026, "The named task slot does not exist."},
    {0x8000801E, "There is no memory for the file's position record."},
    {0x8000200A, "The translate table index is out of range."},
    {0x8001B001, "The registry key does not exist."},
    {0x8001B002, "The registry value does not exist."},
    {0x8001B003, "The registry key is not open."},
    {0x8001B004, "The registry value has a type or length it cannot have."},
    {0x8001B005, "The registry file cannot be used."},
    {0x8001B006, "The registry key has no more sub-keys or values."},
    {0x8001B008, "The registry value is longer than the buffer."},
    {0x80012001, "The fileref is not assigned."},
    {0x80012002, "The file cannot be opened."},
    {0x80012003, "The device is refused."},
    {0x80012004, "The file is not open."},
    {0x80012005, "The file could not be read or written."},
    {0x80012006, "The file request is not valid."},
    {0x80012007, "The name is longer than the buffer."},
    {0x8001C001, "The library does not exist."},
    {0x8001C002, "The catalog or member is not open."},
    {0x8001C003, "The catalog request is not valid."},
    {0x8001C004, "The catalog member could not be written."},
    {0x8001C005, "The catalog member is damaged."},
    {0x8001C006, "The catalog entry does not exist."},
    {0x8001E001, "The encoding is not known."},
    {0x8001E002, "The text cannot be transcoded."},
    {0x8001E003, "The transcoded text is longer than the buffer."},
    {0x8001F001, "The data set options are not applied."},
    {0x8001F002, "The data set name is one the store keeps for itself."},
    {0x8001F003, "The data set's library is not assigned."},
    {0x8001F004, "The data set's library cannot be read or written."},
    {0x8001F005, "The variable is defined already with the other type."},
    {0x8001F006, "The data set is not open."},
    {0x8001F007, "The data set has no variables."},
    {0x8001F008, "The variable has no name or no type."},
    {0x80122019, "The compiled event stream is damaged."},
    {0x801220E8, "The catalog entry is of the wrong type."},
};
// The same pairwise check as each_message_once, but on a single field, because a status is
// identified by its key alone. Two rows with the same text and different keys are allowed.
constexpr bool each_status_once() {
  for (size_t i = 0; i < std::size(status_texts); ++i)
    for (size_t j = i + 1; j < std::size(status_texts); ++j)
      if (status_texts[i].key == status_texts[j].key) return false;
  return true;
}
// Without this a second row for a key would compile and never be shown, because status_text
// returns at the first match.
static_assert(each_status_once(), "a status is in the table of status texts twice");
}  // namespace

// Answers the raw text with its directives still unfilled, or null when the catalogue has no such
// pair: 205/96 gives "NOTE", 205/99 gives null. Only the catalogue is searched, so the lines that
// message_text takes from colour_line are not found by this route. The pointer refers to a literal
// and must not be freed.
const char* Log::message_format(int32_t set, int32_t number) {
  for (const auto& e : catalogue)
    if (e.set == set && e.number == number) return e.text;
  // Null rather than an empty text, so that a caller can tell a missing row and choose its own
  // substitute, as message_text does.
  return nullptr;
}

// Gives a text for any pair, building it on the first request and keeping it in texts_ for later
// ones. Directives are left unfilled here too. The result is a reference to the kept string and
// not a copy, so it is good only as long as that entry stays in texts_.
const std::string& Log::message_text(int32_t set, int32_t number) {
  // Adds an empty string only when the pair is new, and added tells which case it was. On a
  // repeated request both branches below are skipped and the kept text is returned, so one search
  // serves both the test and the insertion.
  auto [it, added] = texts_.try_emplace({set, number});
  // The colour set is tested before the catalogue so that an empty colour line stays empty. Sent
  // through the other branch, a number past the last line would come back as "Message set/number."
  // and look like a real line.
  if (added && set == host::colour_names_text) {
    it->second = colour_line(number);  // empty past the last line: nothing to read
  } else if (added) {
    const char* f = message_format(set, number);
    // The test for null has to come first, as a std::string cannot be built from a null pointer. A
    // pair without a row, such as 580/999, becomes "Message 580/999.", which holds no directives
    // and so asks for no arguments. This substitute is kept like any other text.
    it->second = f ? f : "Message " + std::to_string(set) + "/" + std::to_string(number) + ".";
  }
  return it->second;
}

// Never answers an empty text: a code without a row is shown by its number. The string is returned
// by value and nothing is kept, so each call searches the table again.
std::string Log::status_text(host::Status code) {
  for (const auto& e : status_texts)
    if (e.key == host::status_key(code)) return e.text;
  // The longest result is "Status 0x", eight digits, a period and the closing null: 9 + 8 + 1 + 1
  // = 19 bytes, well within the 48.
  char buf[48];
  // Prints the code itself and not its status_key, so the reader sees the value that was passed
  // in. The cast gives %X the unsigned argument it needs and shows a negative code as its bit
  // pattern: -1 becomes 0xFFFFFFFF. The width of 08 keeps leading zeros, so 0x12 prints as
  // 0x00000012.
  std::snprintf(buf, sizeof buf, "Status 0x%08X.", static_cast<uint32_t>(code));
  // Converted to a std::string on return, so the characters are copied before buf goes out of
  // scope.
  return buf;
}

}  // namespace kernel
