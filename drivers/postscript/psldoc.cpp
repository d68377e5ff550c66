// The PostScript document head: header comments, prolog and setup section, in the order a
// document structuring reader expects them.
#include "drivers/postscript/psldoc.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "common/wzstr.h"
#include "drivers/common/yugpreg.h"
#include "drivers/postscript/pslcode.h"
#include "drivers/postscript/pslctl.h"
#include "drivers/postscript/pslout.h"
#include "host/services.h"
#include "host/sysinfo.h"

namespace psl {
namespace {

// Builds the opening text of a print job from the easel's options, the host's system data and code
// looked up for the chosen printer. initdoc drives it all: it writes the header lines and prolog
// itself, then passes one Setup to setup_section, whose helpers fill the shared request, look up
// code and write what comes back. Since the request is reused, a found code has to be written
// before the next lookup. The collate lookup comes before the copy counts because it can clear
// document->copies. An encapsulated document gets no gsave, page count or setup section.
constexpr int32_t line_room = 80;  // the longest head line made in a buffer
// What a duplex lookup answers for a value that is missing or empty.
constexpr host::Status no_code = 2;

// The view points into t, so t must outlive it. A negative length gives an empty text.
std::string_view text_of(const host::CountedText<256>& t) {
  return {t.text, static_cast<size_t>(std::clamp<int16_t>(t.length, 0, 256))};
}

// Text beyond the buffer is dropped without notice, and no terminator is stored: readers must go
// by length.
void set_text(host::CountedText<256>& t, std::string_view text) {
  const size_t n = std::min(text.size(), sizeof t.text);
  std::memcpy(t.text, text.data(), n);
  t.length = static_cast<int16_t>(n);
}

// A head line: its label's first 15 characters, then the texts, cut at 80 characters.
void write_cut(OutputControlBlock* out, std::string line) {
  if (line.size() > static_cast<size_t>(line_room)) line.resize(line_room);
  write(out, line);
  end_line(out);
}

void write_line(OutputControlBlock* out, std::string_view text) {
  write(out, text);
  end_line(out);
}

// initdoc sets request.printer once; the helpers change only the choice and setting, so each
// lookup stays with the same printer.
struct Setup {
  host::Easel* easel;
  DocumentBlock* document;
  OutputControlBlock* out;
  CodeRequest request;
};

// A code found in the registry as one or more lines.
void write_code(Setup& s) {
  buffcode(s.out, s.request.code.text, s.request.code.length);
  end_line(s.out);
}

// 3. One paper choice: the comment with the choice, then its code.
void paper_code(Setup& s, const host::CountedText<256>& choice, std::string_view setting,
                std::string_view comment, bool by_key) {
  if (choice.length <= 0) return;
  s.request.choice = choice;
  set_text(s.request.setting, setting);
  const host::Status r = by_key ? Get_PSCodeL(&s.request, s.document->context)
                                : Get_PSCodeS(&s.request, s.document->context);
  // Leaving before the comment is written keeps a "%% Paper..." line from standing without its
  // code.
  if (r != 0 || s.request.code.length < 1) return;
  write(s.out, comment);
  write(s.out, text_of(choice));
  end_line(s.out);
  write_code(s);
}

// A value of PRINTER SETUP\DUPLEX or \BINDING: 1 when the key cannot be opened, 0 with a
// code, anything else for a missing or empty value.
host::Status duplex_value(Setup& s, std::string_view key, std::string_view value) {
  // The fields swap roles here: the key path goes into choice and the value name into setting,
  // while paper_code puts the path into setting.
  set_text(s.request.choice, key);
  set_text(s.request.setting, value);
  const host::Status r = Get_PSCodeValue(&s.request, s.document->context);
  // Mapping an empty code to 2 lets callers take 0 as proof that there is something to write.
  if (r == 0 && s.request.code.length < 1) return no_code;
  return r;
}

// 4.
void duplex_code(Setup& s) {
  const bool level1 = s.document->language_level == 1;
  // Level 1 fetches the operator from statusdict and runs it on the boolean already on the stack;
  // other levels pass a dictionary to setpagedevice.
  const std::string_view on = level1 ? "true statusdict /setduplexmode get exec "
                                     : "<< /Duplex true >> setpagedevice ";
  const std::string_view off = level1 ? "false statusdict /setduplexmode get exec "
                                      : "<< /Duplex false >> setpagedevice ";
  const host::PrinterOptionBlock& options = s.easel->options;
  if (!options.duplex) {
    const host::Status r = duplex_value(s, "PRINTER SETUP\\DUPLEX", "No");
    // Without the key nothing at all is written, not even the generic form.
    if (r == 1) return;
    if (r != 0) {
      write_line(s.out, "%% Simplex Mode - Generic");
      write_line(s.out, off);
      return;
    }
    write_line(s.out, "%% Simplex Mode: ");
    write_code(s);
    return;
  }
  const host::Status r = duplex_value(s, "PRINTER SETUP\\DUPLEX", "Yes");
  if (r == 1) return;
  if (options.binding != 0) {
    // This lookup replaces the "Yes" answer in the request, so with a binding set only the
    // binding's code is written. Here any nonzero answer, 1 included, leads to the generic form.
    if (duplex_value(s, "PRINTER SETUP\\BINDING", options.binding == 2 ? "Short Edge" : "Long Edge") != 0) {
      write_line(s.out, "%% Generic Duplex: ");
      write_line(s.out, on);
      return;
    }
    write_line(s.out, "%% Duplex Mode: ");
    write_code(s);
    return;
  }
  if (r != 0) {
    write_line(s.out, "%% Duplex Mode - Generic ");
    write_line(s.out, on);
    return;
  }
  write_line(s.out, "%% Duplex Mode: ");
  write_code(s);
}

// 5. The printer's ADVANCED code settings, in table order.
host::Status advanced_code(Setup& s) {
  const PrinterValues values(s.document->context, s.easel->options.printer_name, advanced_names, advanced_count);
  if (host::failed(values.status())) return values.status();
  // The bounds 3 and 12 are positions in advanced_names, from "OutputMode" to "TKImageSmoothing";
  // reordering that table changes what is sent to the printer as code.
  for (int i = first_code_setting; i <= last_code_setting; ++i) {
    if (!values.present(i)) continue;
    buffcode(s.out, static_cast<const char*>(values[i].buffer), values[i].length);
    end_line(s.out);
  }
  return 0;
}

host::Status setup_section(Setup& s, bool copies) {
  const host::PrinterOptionBlock& options = s.easel->options;
  write_line(s.out, "%%BeginSetup ");
  if (copies) {
    // For 3 copies, level 1 gets "/#copies" with 3 and "def"; other levels get "/NumCopies" with 3
    // in a setpagedevice dictionary.
    if (s.document->language_level == 1) {
      write(s.out, "/#copies ");
      write_integer(s.out, options.copies);
      write(s.out, " def ");
    } else {
      write(s.out, "<</NumCopies ");
      write_integer(s.out, options.copies);
      write(s.out, " >> setpagedevice ");
    }
    end_line(s.out);
  }
  paper_code(s, options.paper_name, "PRINTER SETUP\\PAPER SIZES", "%% PaperSize: ", true);
  paper_code(s, options.paper_destination, "PRINTER SETUP\\PAPER DESTINATIONS", "%% PaperDestination: ", false);
  paper_code(s, options.paper_source, "PRINTER SETUP\\PAPER SOURCES", "%% PaperSource: ", false);
  paper_code(s, options.paper_type, "PRINTER SETUP\\PAPER TYPES", "%% PaperType: ", false);
  duplex_code(s);
  // A paper or duplex lookup that fails is passed over, but a failure here ends the section before
  // its "%%EndSetup" line.
  if (const host::Status status = advanced_code(s); host::failed(status)) return status;
  write_line(s.out, "%%EndSetup ");
  return 0;
}

}  // namespace

host::Status initdoc(host::Easel* easel) {
  PrinterBlock* block = printer_block(easel);
  DocumentBlock* document = &block->document;
  OutputControlBlock* out = document->output;
  const host::PrinterOptionBlock& options = easel->options;
  // 1.
  int32_t generic = 0;
  // If the option cannot be read, the version, host, date and time lines are still written.
  if (host::failed(xoptbgt("GENERIC", &generic))) generic = 0;
  // 2.-4.
  write(out, document->language_level == 1 ? "%!PS-Adobe-2.0 " : "%!PS-Adobe-3.0 ");
  if (document->encapsulated) write(out, "EPSF-3.0 ");
  end_line(out);
  // enddoc writes the matching grestore under the same encapsulated test, so the two conditions
  // must change together.
  if (!document->encapsulated) write_line(out, "gsave ");
  write_line(out, "%%Title:       Composite Printer");
  write_line(out, "%%Creator:     Orvelle Tessar Co. ");
  // 5.
  if (!generic) {
    host::SystemInformation info{};
    wzosinf(&info);
    write_cut(out, std::string("%%Version:     ") + std::string(info.long_version, sizeof info.long_version) + " ");
    std::string host_line = "%%Host:        ";
    // A null text is skipped and a negative length counts as zero; the blank after it is added
    // either way.
    if (info.host_text) host_line.append(info.host_text, static_cast<size_t>(std::max(info.host_length, 0)));
    host_line += ' ';
    if (info.operator_text)
      host_line.append(info.operator_text, static_cast<size_t>(std::max(info.operator_length, 0)));
    write_cut(out, host_line);
    char when[32];
    setdate(when);
    write_cut(out, std::string("%%CreationDate: ") + when);
    settime(when);
    write_cut(out, std::string("%%Time:         ") + when);
  }
  // 6.
  write(out, "%%LanguageLevel: ");
  write_integer(out, document->language_level);
  end_line(out);
  // 7.
  const host::DeviceInfo& info = easel->info;
  const auto llx = static_cast<int32_t>(options.left_margin * info.x_dots_per_mm);
  const auto lly = static_cast<int32_t>(options.bottom_margin * info.y_dots_per_mm);
  // A quarter turn swaps the page's sides: with llx 59 and a page 2480 wide and 3508 high,
  // rotation 90 gives urx 59 + 3508 = 3567.
  const bool turned = document->rotation == 90 || document->rotation == 270;
  const int32_t urx = llx + (turned ? info.page_height : info.page_width);
  const int32_t ury = lly + (turned ? info.page_width : info.page_height);
  write(out, "%%BoundingBox: ");
  // Rounding the lower corner down and the upper corner up keeps the page inside the box: at 0.24
  // points per dot, 59 dots (14.16) become 14 and 3567 dots (856.08) become 857.
  document->number_mode = round_down;
  yupxpsl(out, document->points_per_dot, document->number_mode, llx);
  yupxpsl(out, document->points_per_dot, document->number_mode, lly);
  document->number_mode = round_up;
  yupxpsl(out, document->points_per_dot, document->number_mode, urx);
  yupxpsl(out, document->points_per_dot, document->number_mode, ury);
  // Later writers such as page_setup read this same field, so the box's rounding must not stay in
  // force.
  document->number_mode = decimals;
  end_line(out);
  // 8.
  Setup setup{easel, document, out, {}};
  setup.request.printer = options.printer_name;
  if (!document->encapsulated) {
    // enddoc supplies the count in its closing "%%Pages: " line, once the last page is known.
    write_line(out, "%%Pages: (atend) ");
    bool collated = false;
    if (options.collate) {
      set_text(setup.request.choice, "PRINTER SETUP\\COLLATE");
      set_text(setup.request.setting, "Yes");
      collated = Get_PSCodeValue(&setup.request, document->context) == 0;
      // With 3 collated copies wanted and no collate code, clearing this drops the count from both
      // the header and the setup section, and enddoc answers 3 instead of 1 for a document with
      // something drawn.
      if (!collated) document->copies = 0;
    }
    if (document->copies && options.copies > 1) {
      write(out, "%%Requirements: ");
      write(out, "numcopies(");
      write_integer(out, options.copies);
      write(out, ") ");
      // The request still holds the collate code, as no other lookup has run since.
      if (collated) write(out, text_of(setup.request.code));
      end_line(out);
    }
  }
  // 9.-13.
  write_line(out, "%%Endcomments ");
  write_line(out, "%%BeginProlog ");
  bool first = true;
  for (std::string_view piece : procedure_set) {
    // Room is asked for the whole piece so that a record's end does not cut a name; the first
    // piece needs none, as it follows a finished line.
    if (!first) make_room(out, static_cast<int32_t>(piece.size()) + 1);
    first = false;
    write(out, piece);
  }
  end_line(out);
  make_room(out, 20);
  write_line(out, "%%ISOLatin1Encoding");
  for (std::string_view piece : isolatin1_procedure) {
    make_room(out, static_cast<int32_t>(piece.size()) + 1);
    write(out, piece);
  }
  end_line(out);
  write_line(out, "%%EndProlog ");
  // 14.
  if (!document->encapsulated) {
    const host::Status s = setup_section(setup, document->copies && options.copies > 1);
    // On this path the page comment is not opened and page_pending is not set here.
    if (host::failed(s)) return s;
  }
  // 15.
  write(out, "%%Page: ");
  document->page_pending = 1;
  return out->status;
}

}  // namespace psl
