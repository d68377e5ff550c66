// Checking the destinations and procedures of a job before anything is opened: every key is
// known, every value has its form, and rows, spans and destination names fit, so that a run
// that starts does not stop half way over a mistake in the file.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <string>

#include "common/zuntf.h"
#include "kernel/core/encodings.h"
#include "kernel/core/link_text.h"
#include "kernel/files/files.h"
#include "kernel/graphics/graphplay.h"
#include "kernel/job/job.h"
#include "kernel/job/job_names.h"
#include "kernel/job/job_report.h"
#include "kernel/job/job_run.h"

namespace kernel {

using nlohmann::json;

namespace {

// What a key's value must look like, tested by form_fits. Two forms accept the same JSON but
// differ later: text and file are both strings, yet a file value also goes through file_name_fault
// in keys(). A new form needs a case in form_fits, or values of that form are refused by the
// return at its end.
enum class Form { text, integer, number, boolean, letter, array, texts, numbers, format, file };

// A JSON integer that the run may read as a 32-bit int without wrapping (2^32 must not pass as 0).
bool is_int32(const json& value) {
  // The parser stores a non-negative integer as unsigned and a negative one as signed, so the two
  // are tested apart. 4294967296 arrives unsigned and is refused here; -5 goes on to the signed
  // range below; 3.0 is a floating number and is refused, although its value is whole.
  if (value.is_number_unsigned()) return value.get<uint64_t>() <= INT32_MAX;
  if (!value.is_number_integer()) return false;
  const int64_t n = value.get<int64_t>();
  return n >= INT32_MIN && n <= INT32_MAX;
}

// Texts the view records carry with a 16-bit length (column headers, spanning texts).
constexpr size_t most_record_text = INT16_MAX;

// One row of the tables below: a key, the form its value must have and the wording of the refusal
// when it has another. The name also goes into the list of choices shown for an unknown key, in
// the order of the table.
struct KeySpec {
  const char* name;
  Form form;
  const char* expected;
};

// Form::file also covers directories (path, graph_path), so these get the same name check as
// files. A key added here that names a file the destination writes belongs in output_file_keys
// too: the comparison of output names in validate_run goes by that list, not by the forms here.
constexpr KeySpec destination_keys[] = {
    {"name", Form::text, "the destination's name"},
    {"file", Form::file, "the path of the output file"},
    {"path", Form::file, "the directory of the output files"},
    {"url", Form::text, "a URL text"},
    {"style", Form::text, "a style name"},
    {"encoding", Form::text, "an encoding name"},
    {"charset", Form::text, "a character set name"},
    {"trantab", Form::text, "a translation table name"},
    {"record_separator", Form::text, "a record separator text"},
    {"meta", Form::text, "a META text"},
    {"head", Form::text, "a HEAD text"},
    {"text", Form::text, "a user text"},
    {"tagset", Form::text, "a tagset name"},
    {"contents", Form::file, "the path of the contents file"},
    {"frame", Form::file, "the path of the frame file"},
    {"pages", Form::file, "the path of the pages file"},
    {"base", Form::text, "a reference base text"},
    {"graph_path", Form::file, "the directory of the graph files"},
    {"comment", Form::text, "a comment text"},
    {"stylesheet", Form::file, "the path of the style sheet file"},
    {"code", Form::file, "the path of the code file"},
    {"anchor", Form::text, "an anchor name"},
    {"new_file", Form::integer, "a new-file mode, an integer"},
    {"data_panel", Form::integer, "a DATAPANEL setting, an integer"},
    {"new_page", Form::boolean, "true or false"},
    {"pdfmark", Form::boolean, "true or false"},
    {"printed_contents", Form::boolean, "true or false"},
    {"title", Form::text, "the document's title"},
    {"subject", Form::text, "the document's subject"},
    {"keywords", Form::text, "the document's keywords"},
    {"author", Form::text, "the document's author"},
    {"requests", Form::array, "an array of data-set requests"},
};

// A request of a data-set destination (DS, FIXED_OUTPUT).
constexpr KeySpec request_keys[] = {
    {"select", Form::texts, "an array of the names of the output objects it writes"},
    {"library", Form::text, "a libref of the job's libraries, or WORK"},
    {"member", Form::text, "the data set's name"},
    {"path", Form::file, "the path of a database file"},
    {"match_all", Form::boolean, "true or false"},
    {"macro", Form::text, "the name of a macro variable"},
    {"macro_range", Form::text, "the name of a macro variable"},
    {"persist", Form::text, "run or proc"},
    {"nowarn", Form::boolean, "true or false"},
    {"options", Form::text, "data-set options"},
};


// The table says which keys are allowed, not which are required: validate_run asks for the name
// separately, and a procedure without output passes as one that has no objects to check.
constexpr KeySpec procedure_keys[] = {
    {"name", Form::text, "the procedure's name"},
    {"label", Form::text, "the procedure's label"},
    {"output", Form::array, "an array of output objects"},
};

// The deepest contents path an output object may give.
constexpr size_t most_contents_folders = 100;

// Keys every output object may have besides its kind's own.
constexpr KeySpec common_keys[] = {
    {"kind", Form::text, "table, tree, listing, graph, report or by_group"},
    {"name", Form::text, "the object's name"},
    {"label", Form::text, "the object's label"},
    {"path", Form::texts, "an array of contents folder names"},
    {"titles", Form::texts, "an array of title texts"},
    {"footnotes", Form::texts, "an array of footnote texts"},
    {"complete", Form::boolean, "true or false"},
};
// Used together with common_keys, as are the tables of the tree, listing, graph and by-group
// kinds. No name may stand in both tables of a pair: keys() would take the form of the later one
// and list the name twice in its refusal.
constexpr KeySpec table_keys[] = {
    {"columns", Form::array, "an array of columns"},
    {"spans", Form::array, "an array of spanning headers"},
    {"rows", Form::array, "an array of rows"},
};
constexpr KeySpec tree_keys[] = {
    {"title", Form::text, "the tree's title"},
    {"entries", Form::array, "an array of tree entries"},
};
constexpr KeySpec listing_keys[] = {
    {"lines", Form::array, "an array of listing lines"},
};
// Width and height may be left out; graph() then reckons with 6 by 4 inches. Colours and elements
// are only known to be arrays after the key check, so graph() looks into their items itself.
constexpr KeySpec graph_keys[] = {
    {"width", Form::number, "the graph's width in inches"},
    {"height", Form::number, "the graph's height in inches"},
    {"border", Form::boolean, "true or false"},
    {"colours", Form::array, "an array of [red, green, blue] colours"},
    {"elements", Form::array, "an array of graph elements"},
};
// Points are one flat list, x and y in turn, so a rectangle's two corners are four numbers. Which
// of text and link an element must have depends on its shape, which a table cannot say; graph()
// tests that.
constexpr KeySpec element_keys[] = {
    {"shape", Form::text, "line, rectangle, polygon, text or linked_area"},
    {"part", Form::text, "title, footnote, border, outline or procedure_area"},
    {"colour", Form::integer, "the index of a colour of the graph"},
    {"fill", Form::boolean, "true or false"},
    {"points", Form::numbers, "an array of x, y numbers (percent of the graph)"},
    {"text", Form::text, "the element's text"},
    {"height", Form::number, "the text height in percent of the graph's height"},
    {"font", Form::text, "a typeface name"},
    {"link", Form::text, "the link of a linked area"},
};
constexpr KeySpec by_group_keys[] = {
    {"byline", Form::text, "the by-line text"},
    {"output", Form::array, "an array of output objects"},
    {"by", Form::array, "an array of by variables"},
};

// The form of type, justify and width is looser than what is allowed: table() narrows them to two
// words, to three capital letters and to 0 through most_column_width.
constexpr KeySpec column_keys[] = {
    {"header", Form::text, "the column's header text"},
    {"name", Form::text, "the column's variable name in a data set"},
    {"type", Form::text, "numeric or character"},
    {"format", Form::format, "a format \"w\" or \"w.d\""},
    {"justify", Form::letter, "one of L, C or R"},
    {"width", Form::integer, "a width, an integer"},
    {"hidden", Form::boolean, "true or false"},
    {"id", Form::boolean, "true or false"},
};
// Both indexes are inclusive and count from 0, hidden columns included, so a span over the second
// column alone has first 1 and last 1.
constexpr KeySpec span_keys[] = {
    {"text", Form::text, "the spanning text"},
    {"first", Form::integer, "the index of the first column"},
    {"last", Form::integer, "the index of the last column"},
    {"place", Form::text, "head or foot"},
};
constexpr KeySpec entry_keys[] = {
    {"name", Form::text, "the entry's name"},
    {"value", Form::text, "the entry's value"},
    {"lines", Form::texts, "an array of further value lines"},
};
// The two letter forms limit kind and control to a single byte; listing() does not test which
// letter it is.
constexpr KeySpec line_keys[] = {
    {"text", Form::text, "the line's text"},
    {"kind", Form::letter, "a line kind letter"},
    {"control", Form::letter, "a carriage-control character"},
};

// The state shared by the checks of one validate_run call. It holds references, so it must not
// outlive the job, the file name or the error it was made with. Each check returns true when its
// part is sound, or fills error and returns false, which the callers pass straight up: the first
// problem ends the checking. The whole job is at hand because a request refers to parts outside
// itself, the libraries and the reports of the procedures.
struct Checker {
  const std::string& file;
  const json& job;
  JobError& error;
  const FileRowsMap* file_rows;
  std::vector<JobWarning>* warnings;

  // A warning leaves the result of the check alone, and is dropped when the caller gave no list to
  // put it in.
  void warn(const std::string& place, const std::string& text) {
    if (warnings) warnings->push_back({file, place, text});
  }

  // Returns false in every case, so that a check can record the problem and leave in one
  // statement.
  bool fail(const std::string& place, const std::string& expected) {
    error = {file, place, expected};
    return false;
  }

  // Tests the JSON type and, for some forms, the content; it says nothing about whether the key is
  // required. An empty array fits array, texts and numbers, so callers that need at least one item
  // test for that themselves.
  bool form_fits(const json& value, Form form) const {
    switch (form) {
      case Form::text:
      case Form::file:
        return value.is_string();
      case Form::integer:
        return is_int32(value);
      case Form::boolean:
        return value.is_boolean();
      case Form::letter:
        // The size is in bytes: a letter outside ASCII takes two or more in UTF-8 and does not
        // fit.
        return value.is_string() && value.get<std::string>().size() == 1;
      case Form::array:
        return value.is_array();
      case Form::number:
        return value.is_number();
      case Form::numbers:
        if (!value.is_array()) return false;
        for (const json& n : value)
          if (!n.is_number()) return false;
        return true;
      case Form::texts:
        if (!value.is_array()) return false;
        for (const json& t : value)
          if (!t.is_string()) return false;
        return true;
      case Form::format: {
        if (!value.is_string()) return false;
        int width = 0, decimals = 0;
        // The parsed numbers are thrown away; only whether the text parses matters here. "8.2"
        // fits, "8.8" does not, as the decimals must stay below the width.
        return parse_format(value.get<std::string>(), width, decimals);
      }
    }
    return false;
  }

  // Every key of the object is one of the tables' and has its form.
  bool keys(const json& object, const std::string& place, const char* what,
            std::initializer_list<std::span<const KeySpec>> tables) {
    // Must come first, since the loop below reads the value as an object. Callers rely on this
    // whole method in turn: once it returns true, they read present keys with get() and value()
    // without testing types again, which would otherwise throw on a mismatch.
    if (!object.is_object()) return fail(place, std::string("an object: ") + what);
    // The JSON library keeps an object's keys sorted, so with several mistakes in one object the
    // one reported is that of the first key in byte order, not the first in the file.
    for (const auto& [key, value] : object.items()) {
      const KeySpec* spec = nullptr;
      std::string names;
      for (std::span<const KeySpec> table : tables) {
        for (const KeySpec& k : table) {
          // The loop goes on after a match on purpose, because it also collects the names of all
          // the tables for the refusal below.
          if (key == k.name) spec = &k;
          names += names.empty() ? "" : ", ";
          names += k.name;
        }
      }
      if (!spec) {
        std::vector<std::string> known;
        for (std::span<const KeySpec> table : tables)
          for (const KeySpec& k : table) known.emplace_back(k.name);
        return fail(place + "/" + key, "one of " + names + did_you_mean(key, known));
      }
      // The form is settled before the file name is looked at: the get() further down needs a
      // string, which Form::file guarantees once this test has passed.
      if (!form_fits(value, spec->form)) return fail(place + "/" + key, spec->expected);
      if (spec->form != Form::file) continue;
      const std::string fault = file_name_fault(value.get<std::string>());
      // file_name_fault gives an empty text when it finds nothing to object to; otherwise its text
      // is used as the expectation in the error.
      if (!fault.empty()) return fail(place + "/" + key, fault);
    }
    return true;
  }

  // Tests presence alone, so it is called after keys() wherever the type matters too. The place it
  // reports ends in the missing key, and so points to where the value should be rather than to
  // something in the file.
  bool needs(const json& object, const std::string& place, const char* key, const char* expected) {
    if (object.contains(key)) return true;
    return fail(place + "/" + key, expected);
  }

  // Runs in a fixed order: the keys' forms first, as the reads after them depend on it, then the
  // name, which yields the class that the later tests on the required file and on requests go by.
  bool destination(const json& d, const std::string& place) {
    if (!keys(d, place, "a destination", {destination_keys})) return false;
    if (!needs(d, place, "name", "the destination's name")) return false;
    const std::string name = d["name"].get<std::string>();
    DestinationClass found;
    // Fills found on success. The lookup takes the job as well because a name such as tagsets.NAME
    // can refer to a tagset the job brings along.
    if (!find_destination(name, job, found)) {
      const std::vector<std::string> names = destination_names(job);
      std::string list;
      for (const std::string& n : names) list += (list.empty() ? "" : ", ") + n;
      return fail(place + "/name", "a known destination (" + list +
                                       ", or tagsets.NAME for a tagset of the job's tagsets), "
                                       "not \"" + name + "\"" + did_you_mean(name, names));
    }
    if (found.refused)
      return fail(place + "/name",
                  "a destination kelhost can run: " + name + " is refused (" + found.refused + ")");
    // Links the destination writes: no scheme that runs code where it is followed.
    for (const char* key : {"base", "url"}) {
      if (!d.contains(key)) continue;
      // link_fault follows the same convention as file_name_fault: an empty text means no
      // objection.
      const std::string fault = link_fault(d[key].get<std::string>());
      if (!fault.empty()) return fail(place + "/" + key, fault);
    }
    // The document's texts go into the PDF document information and the PostScript DOCINFO,
    // where a control character has no meaning and a NUL ends the text early.
    for (const char* key : {"title", "subject", "keywords", "author"}) {
      if (!d.contains(key)) continue;
      // Read as unsigned so that the bytes of UTF-8 characters, 0x80 and above, are not taken for
      // negative numbers, which would be below 0x20 and refused. A tab or a line break is refused.
      for (const unsigned char c : d[key].get<std::string>())
        if (c < 0x20 || c == 0x7f)
          return fail(place + "/" + key, std::string("a text without control characters (the ") +
                                             "document's " + key + ")");
    }
    // A file's encoding is one the kernel converts to: an unknown name would leave the
    // destination's stream unopened, and its first message would be about closing it.
    if (d.contains("encoding")) {
      const std::string given = d["encoding"].get<std::string>();
      if (!find_encoding(given)) {
        std::vector<std::string> names;
        // The known encodings are numbered from 0, so asking for their count is enough to walk
        // them by id. An id without an encoding is skipped. This list is built only once the name
        // has failed, for the message and the suggestion.
        int32_t count = 0;
        encoding_descriptions(&count);
        for (int32_t id = 0; id < count; ++id)
          if (const Encoding* e = find_encoding(id)) names.emplace_back(e->canonical);
        std::string list;
        for (const std::string& n : names) list += (list.empty() ? "" : ", ") + n;
        return fail(place + "/encoding", "an encoding the file can be written in (" + list +
                                             "), not \"" + given + "\"" + did_you_mean(given, names));
      }
    }
    // A printed destination and RTF write one file, which the job names.
    if ((found.printer_kind || found.name_space == "rtf") && !d.contains("file"))
      return fail(place + "/file", "the path of the output file: " + name + " writes one");
    // Requests come last, after the class is known: any destination outside the two data-set name
    // spaces is refused for having the key at all, even with an empty array.
    if (!d.contains("requests")) return true;
    if (found.name_space != "ds" && found.name_space != "fixed_output")
      return fail(place + "/requests", "no requests: only the data-set destinations DS and "
                                       "FIXED_OUTPUT take them");
    const json& requests = d["requests"];
    for (size_t i = 0; i < requests.size(); ++i)
      if (!request(requests[i], place + "/requests/" + std::to_string(i))) return false;
    return true;
  }

  // A data-set request: what it selects, where its data sets go, and how they are named.
  bool request(const json& r, const std::string& place) {
    // The store applies no data-set option: a request that asks for some is refused here,
    // before anything is written.
    if (r.is_object() && r.contains("options"))
      return fail(place + "/options", "no data-set options: the data-set store applies none");
    // From here on the values have their forms. The test above runs before that is known, which is
    // why it asks first whether the request is an object.
    if (!keys(r, place, "a data-set request", {request_keys})) return false;
    if (!needs(r, place, "select", "an array of the names of the output objects it writes"))
      return false;
    // An empty array has the form texts and passes the key check, yet would select nothing.
    if (r["select"].empty())
      return fail(place + "/select", "the name of at least one output object");
    // The data-set destinations have no report view: a report a request selects is refused.
    for (size_t i = 0; i < r["select"].size(); ++i) {
      // The get() is sound because Form::texts has already shown every item to be a string.
      const std::string selected = r["select"][i].get<std::string>();
      // Compared with the reports of the whole job, not of one procedure. A name that a report and
      // a table share is refused as well, since the search looks for reports and stops at the
      // first match.
      if (names_a_report(selected))
        return fail(place + "/select/" + std::to_string(i),
                    "the name of a table, tree, listing or graph: " + selected +
                        " is a report, which the data-set destinations (DS, FIXED_OUTPUT) do not "
                        "write");
    }
    // Three pairs of keys exclude one another: a path stands alone, without member or library, and
    // a request takes one of the two macro forms. The refusal points at the second key of the
    // pair, whichever order the file has them in.
    if (r.contains("member") && r.contains("path"))
      return fail(place + "/path", "a member or a path, not both");
    if (r.contains("library") && r.contains("path"))
      return fail(place + "/path", "a library or a path, not both");
    if (r.contains("macro") && r.contains("macro_range"))
      return fail(place + "/macro_range", "one macro variable form, macro or macro_range");
    if (r.contains("library")) {
      const std::string libref = r["library"].get<std::string>();
      // Needs the libraries to have been checked already, which validate_run does before it comes
      // to the destinations.
      if (!library_mapped(libref))
        return fail(place + "/library",
                    "WORK or a libref of the job's libraries, not \"" + libref + "\"");
    }
    if (r.contains("member")) {
      const std::string member = r["member"].get<std::string>();
      // The length is in bytes, so a name with characters outside ASCII reaches the limit with
      // fewer than 32 characters.
      if (member.empty() || member.size() > 32)
        return fail(place + "/member", "a data set name of 1 to 32 characters");
      for (unsigned char c : member)
        if (c < 0x20 || c == 0x7f)
          return fail(place + "/member", "a data set name without control characters");
    }
    for (const char* key : {"macro", "macro_range"}) {
      if (!r.contains(key)) continue;
      const std::string name = r[key].get<std::string>();
      // The emptiness test stands first so that the look at the first character happens only when
      // there is one. "_total1" passes, "1total" does not.
      bool plain = !name.empty() && name.size() <= 32 &&
                   !std::isdigit(static_cast<unsigned char>(name[0]));
      for (unsigned char c : name) plain = plain && (std::isalnum(c) || c == '_');
      if (!plain)
        return fail(place + "/" + key, "a macro variable name of at most 32 letters, digits "
                                       "and underscores, not beginning with a digit");
    }
    if (r.contains("persist")) {
      const std::string p = r["persist"].get<std::string>();
      // Compared exactly: "Run" is refused, unlike librefs and report names, where case does not
      // count.
      if (p != "run" && p != "proc") return fail(place + "/persist", "run or proc");
    }
    return true;
  }

  // Whether a report of the job's procedures (or of their by-groups) has the name, in any
  // case, as a request selects it (a report without a name is "report").
  bool names_a_report(const std::string& name) const {
    const auto same = [&](std::string_view other) {
      return std::ranges::equal(other, name, [](unsigned char a, unsigned char b) {
        return std::toupper(a) == std::toupper(b);
      });
    };
    // The lambda receives itself as a parameter because it cannot name itself while its own type
    // is still being deduced; that is how it descends into a by-group's output.
    const auto any_report = [&](const json& outputs, const auto& self) -> bool {
      if (!outputs.is_array()) return false;
      for (const json& o : outputs) {
        // Destinations are checked before procedures, so nothing here has been through keys() yet.
        // Types are therefore tested by hand, and a malformed object is passed over without a
        // message; outputs() reports it later.
        if (!o.is_object() || !o.contains("kind") || !o["kind"].is_string()) continue;
        const std::string kind = o["kind"].get<std::string>();
        if (kind == "by_group" && o.contains("output") && self(o["output"], self)) return true;
        // An object without a usable name goes by its kind. A report with no name is thus found by
        // a request that selects "report" or "REPORT", and a name that is not a text counts as
        // none.
        const json& named = o.contains("name") && o["name"].is_string() ? o["name"] : o["kind"];
        if (kind == "report" && same(named.get<std::string>())) return true;
      }
      return false;
    };
    if (!job.contains("procedures") || !job["procedures"].is_array()) return false;
    for (const json& p : job["procedures"])
      if (p.is_object() && p.contains("output") && any_report(p["output"], any_report)) return true;
    return false;
  }

  // WORK is there without the job listing it, and librefs are compared without regard to case:
  // with a library "Sales" in the job, a request may say "SALES".
  bool library_mapped(const std::string& libref) const {
    const auto same = [&](std::string_view name) {
      return std::ranges::equal(name, libref, [](unsigned char a, unsigned char b) {
        return std::toupper(a) == std::toupper(b);
      });
    };
    if (same("WORK")) return true;
    if (!job.contains("libraries")) return false;
    for (const auto& [name, path] : job["libraries"].items())
      if (same(name)) return true;
    return false;
  }

  // The libref is the key itself, so a bad one is reported at its own place, in the same way as a
  // bad path. No form table is used because the keys are the job's own choice.
  bool libraries(const json& list) {
    for (const auto& [name, path] : list.items()) {
      const std::string at = "/libraries/" + name;
      if (!is_member_name(name)) return fail(at, "a libref of 1 to 8 letters, digits and "
                                                 "underscores, not beginning with a digit");
      if (!path.is_string()) return fail(at, "the path of a database file");
      const std::string fault = file_name_fault(path.get<std::string>());
      if (!fault.empty()) return fail(at, fault);
    }
    return true;
  }

  // Written out rather than done with a key table, because a value may be a number or a text and
  // no Form stands for either one.
  bool by_variables(const json& list, const std::string& place) {
    for (size_t i = 0; i < list.size(); ++i) {
      const std::string at = place + "/" + std::to_string(i);
      const json& b = list[i];
      if (!b.is_object()) return fail(at, "an object: a by variable");
      for (const auto& [key, value] : b.items()) {
        // A key that is right moves on to the next; anything else falls through to one refusal
        // whose wording depends on the key. An empty name ends there too, so it is reported as a
        // bad name, not as a missing one.
        if (key == "name" && value.is_string() && !value.get<std::string>().empty()) continue;
        if (key == "value" && (value.is_string() || value.is_number())) continue;
        return fail(at + "/" + key, key == "name"    ? "the by variable's name"
                                    : key == "value" ? "its value, a number or a text"
                                                     : "one of name, value");
      }
      if (!needs(b, at, "name", "the by variable's name")) return false;
      if (!needs(b, at, "value", "its value, a number or a text")) return false;
    }
    return true;
  }

  // Expects keys() to have passed for the table. Columns are checked first, since the spans need
  // their number and hidden flags and the rows need their types.
  bool table(const json& t, const std::string& place) {
    if (!needs(t, place, "columns", "an array of columns")) return false;
    const json& columns = t["columns"];
    if (columns.empty()) return fail(place + "/columns", "at least one column");
    // One flag per column in column order, handed to the rows check at the end so that each cell
    // can be held against the type of its column.
    std::vector<bool> numeric;
    for (size_t i = 0; i < columns.size(); ++i) {
      const std::string at = place + "/columns/" + std::to_string(i);
      if (!keys(columns[i], at, "a column", {column_keys})) return false;
      // A column without a type is a character column, so its flag below is false.
      const std::string type = columns[i].value("type", "character");
      if (type != "numeric" && type != "character")
        return fail(at + "/type", "numeric or character");
      if (columns[i].contains("header") &&
          columns[i]["header"].get<std::string>().size() > most_record_text)
        return fail(at + "/header", "a header of at most " + std::to_string(most_record_text) +
                                        " bytes");
      // Reading the width as int cannot wrap: Form::integer has already limited it to 32 bits.
      // Zero is allowed here, whereas the width in a format starts at 1.
      if (columns[i].contains("width") && (columns[i]["width"].get<int>() < 0 ||
                                           columns[i]["width"].get<int>() > most_column_width))
        return fail(at + "/width", "a width from 0 to " + std::to_string(most_column_width));
      // Capitals only: "l" is refused. The search relies on the value being exactly one byte,
      // which Form::letter assures; an empty text would be found at position 0 and pass.
      if (columns[i].contains("justify") &&
          std::string("LCR").find(columns[i]["justify"].get<std::string>()) == std::string::npos)
        return fail(at + "/justify", "one of L, C or R");
      numeric.push_back(type == "numeric");
    }
    const int count = static_cast<int>(columns.size());
    if (t.contains("spans")) {
      const json& spans = t["spans"];
      for (size_t i = 0; i < spans.size(); ++i) {
        const std::string at = place + "/spans/" + std::to_string(i);
        if (!keys(spans[i], at, "a spanning header", {span_keys})) return false;
        for (const char* key : {"text", "first", "last"})
          if (!needs(spans[i], at, key, "the span's text, first and last column")) return false;
        if (spans[i]["text"].get<std::string>().size() > most_record_text)
          return fail(at + "/text",
                      "a text of at most " + std::to_string(most_record_text) + " bytes");
        const int first = spans[i]["first"].get<int>(), last = spans[i]["last"].get<int>();
        // Columns count from 0: the refusal gives the range allowed and the value given.
        const std::string table_columns =
            " (the table has " + std::to_string(count) + " column" + (count == 1 ? "" : "s") + ")";
        if (first < 0 || first >= count)
          return fail(at + "/first", "a column index from 0 to " + std::to_string(count - 1) +
                                         table_columns + ", not " + spans[i]["first"].dump());
        // Tested after first, whose value it uses as its lower bound. In a table of 3 columns, a
        // span with first 1 may have last 1 or 2; 0 and 3 are refused.
        if (last < first || last >= count)
          return fail(at + "/last", "a column index from the span's first, " +
                                        std::to_string(first) + ", to " +
                                        std::to_string(count - 1) + table_columns + ", not " +
                                        spans[i]["last"].dump());
        const std::string where = spans[i].value("place", "head");
        if (where != "head" && where != "foot") return fail(at + "/place", "head or foot");
        // The header grid places a spanning text by the shown columns at its edges: one
        // whose edge is a hidden column gets no cells and is left out of the table.
        const auto hidden = [&](int column) {
          return columns[static_cast<size_t>(column)].value("hidden", false);
        };
        // When both edges are hidden only the first is reported, so a span gives at most one
        // warning. A hidden column strictly inside gives none: a span from 0 to 2 with column 1
        // hidden still has shown edges.
        const char* edge = hidden(first) ? "first" : hidden(last) ? "last" : nullptr;
        if (edge)
          warn(at + "/" + edge, "column " + spans[i][edge].dump() +
                                    " is hidden, so the spanning header " + spans[i]["text"].dump() +
                                    " is not shown: let it start and end on shown columns");
      }
    }
    if (!t.contains("rows")) return true;
    // Not null when the rows of this table stayed in the file; their RowsCheck is then already at
    // hand. Otherwise the rows in memory are fed to one of the same kind here, so both ways end in
    // the same fault() test with the same messages.
    const FileRows* kept = find_file_rows(file_rows, t);
    RowsCheck listed;
    if (!kept) {
      for (const json& row : t["rows"]) {
        // A row that is not an array is still begun and ended, with no values in between, so that
        // the collector keeps count of it and learns that its shape is wrong.
        listed.begin_row(row.is_array());
        if (row.is_array())
          for (const json& v : row)
            listed.value(v.is_null()     ? RowsCheck::Value::null
                         : v.is_number() ? RowsCheck::Value::number
                         : v.is_string() ? RowsCheck::Value::text
                                         : RowsCheck::Value::other);
        listed.end_row();
      }
    }
    std::string at, expected;
    // The sense is the reverse of the other checks: fault() returns true when there is a problem,
    // and fills in the place below "/rows" and the expectation.
    if ((kept ? kept->check : listed).fault(numeric, at, expected))
      return fail(place + "/rows" + at, expected);
    return true;
  }

  // A name is the one thing an entry must have; value and lines may be missing, and a tree without
  // entries passes.
  bool tree(const json& t, const std::string& place) {
    if (!t.contains("entries")) return true;
    const json& entries = t["entries"];
    for (size_t i = 0; i < entries.size(); ++i) {
      const std::string at = place + "/entries/" + std::to_string(i);
      if (!keys(entries[i], at, "a tree entry", {entry_keys})) return false;
      if (!needs(entries[i], at, "name", "the entry's name")) return false;
    }
    return true;
  }

  // No key of a line is required, so an empty object is accepted as a line.
  bool listing(const json& t, const std::string& place) {
    if (!t.contains("lines")) return true;
    const json& lines = t["lines"];
    for (size_t i = 0; i < lines.size(); ++i) {
      const std::string at = place + "/lines/" + std::to_string(i);
      if (!keys(lines[i], at, "a listing line", {line_keys})) return false;
    }
    return true;
  }

  bool graph(const json& g, const std::string& place) {
    // The name is optional among the common keys but needed for a graph, and must also fit a
    // catalog member's rules below, which are narrower than those for other objects' names.
    if (!needs(g, place, "name", "the graph's name, which names its catalog entry")) return false;
    if (!is_member_name(g["name"].get<std::string>()))
      return fail(place + "/name",
                  "a name of 1 to 8 letters, digits or underscores, not starting with a digit");
    for (const char* size : {"width", "height"})
      if (g.contains(size) &&
          (g[size].get<double>() <= 0 || g[size].get<double>() > most_graph_inches))
        return fail(place + "/" + size, "a size above 0 and at most 200 inches");
    // Each side can be within bounds while the area is not: 200 by 200 inches at 96 to the inch is
    // 19200 by 19200, or 368640000 pixels, far over the limit. The default 6 by 4 comes to 576 by
    // 384, or 221184.
    if (!graph_size_fits(g.value("width", 6.0), g.value("height", 4.0), true))
      return fail(place, "a graph of at most 33554432 pixels at 96 to the inch");
    // Stays 0 when the graph lists no colours, which leaves -1 as the one colour index an element
    // may then give.
    size_t colours = 0;
    if (g.contains("colours")) {
      colours = g["colours"].size();
      if (colours > 256) return fail(place + "/colours", "at most 256 colours");
      for (size_t i = 0; i < colours; ++i) {
        const json& c = g["colours"][i];
        bool fits = c.is_array() && c.size() == 3;
        // The loop stops as soon as fits is false, so an item that is not an array of three is
        // never indexed.
        for (size_t j = 0; fits && j < 3; ++j)
          fits = c[j].is_number_integer() && c[j].get<int>() >= 0 && c[j].get<int>() <= 255;
        if (!fits)
          return fail(place + "/colours/" + std::to_string(i), "[red, green, blue], each 0 to 255");
      }
    }
    if (!g.contains("elements")) return true;
    const json& elements = g["elements"];
    for (size_t i = 0; i < elements.size(); ++i) {
      const std::string at = place + "/elements/" + std::to_string(i);
      const json& e = elements[i];
      if (!keys(e, at, "a graph element", {element_keys})) return false;
      if (!needs(e, at, "shape", "line, rectangle, polygon, text or linked_area")) return false;
      // Points into the table in job.h. Its row supplies the limits on points and the wording used
      // below, so a new shape needs a row there rather than a case here.
      const GraphShapeName* shape = find_graph_shape(e["shape"].get<std::string>());
      if (!shape) return fail(at + "/shape", "line, rectangle, polygon, text or linked_area");
      if (e.contains("part") && !find_graph_part(e["part"].get<std::string>()))
        return fail(at + "/part", "title, footnote, border, outline or procedure_area");
      // Counts numbers, not points. A missing key gives 0, which falls short of the least number
      // of points of every shape in the table, so points are in effect required.
      const size_t points = e.value("points", json::array()).size();
      // An odd count leaves an x without its y. For a rectangle the least and most are both 2, so
      // exactly 4 numbers pass; a line has a least of 2 and a most of 0, meaning no limit, so 4,
      // 6, 8 and so on pass.
      if (points % 2 || points / 2 < static_cast<size_t>(shape->least_points) ||
          (shape->most_points && points / 2 > static_cast<size_t>(shape->most_points)))
        return fail(at + "/points", std::string("x, y pairs: ") + shape->points_expected);
      for (size_t p = 0; p < points; ++p)
        if (!graph_percent_fits(e["points"][p].get<double>()))
          return fail(at + "/points/" + std::to_string(p), "a number from -10000 to 10000");
      if (e.contains("height") &&
          (e["height"].get<double>() < 0 || !graph_percent_fits(e["height"].get<double>())))
        return fail(at + "/height", "a text height from 0 to 10000 percent");
      // The count is cast to int because a comparison with the unsigned size would turn -1 into a
      // huge number and refuse the default.
      if (e.contains("colour") &&
          (e["colour"].get<int>() < -1 || e["colour"].get<int>() >= static_cast<int>(colours)))
        return fail(at + "/colour", "-1 (the default) or the index of one of the graph's colours");
      // The element's record holds its points and its text (or link) whole.
      const size_t record_room = graph_element_room - sizeof(host::GraphElementRecord);
      // Must stay ahead of the subtraction below: with more numbers than fit, the unsigned room
      // for the text would wrap round to a huge value and let any text pass.
      if (points > record_room / sizeof(double))
        return fail(at + "/points",
                    "at most " + std::to_string(record_room / sizeof(double)) + " numbers");
      // A link is measured as area_attributes writes it out, not by its length in the job. When an
      // element has a link, that is what is measured, and its text is not.
      const size_t text = e.contains("link") ? area_attributes(e["link"].get<std::string>()).size()
                                             : e.value("text", std::string()).size();
      const size_t room = record_room - points * sizeof(double);
      if (text > room)
        return fail(at + (e.contains("text") ? "/text" : "/link"),
                    "a text of at most " + std::to_string(room) + " bytes");
      // Required by shape, after the general tests: a text element needs its text, a linked area
      // its link. The texts themselves may be empty as far as these two tests go.
      if (shape->shape == host::graph_shape::text && !e.contains("text"))
        return fail(at + "/text", "the text a text element shows");
      if (shape->shape == host::graph_shape::linked_area && !e.contains("link"))
        return fail(at + "/link", "the link of a linked area");
      // Applies to any shape that has a link, not just to linked areas.
      if (e.contains("link")) {
        const std::string fault = link_fault(e["link"].get<std::string>());
        if (!fault.empty()) return fail(at + "/link", fault);
      }
    }
    return true;
  }

  // Checks a list of output objects, that of a procedure or, through its call to itself, that of a
  // by-group. inside_group is true in the second case and shuts out a further by-group, so the
  // recursion goes one level deep.
  bool outputs(const json& list, const std::string& place, bool inside_group) {
    for (size_t i = 0; i < list.size(); ++i) {
      const std::string at = place + "/" + std::to_string(i);
      const json& o = list[i];
      if (!o.is_object()) return fail(at, "an object: an output object");
      if (!o.contains("kind") || !o["kind"].is_string())
        return fail(at + "/kind", "table, tree, listing, graph, report or by_group");
      // The printed destinations walk a contents entry's folders on the stack.
      if (o.contains("path") && o["path"].is_array() && o["path"].size() > most_contents_folders)
        return fail(at + "/path",
                    "at most " + std::to_string(most_contents_folders) + " contents folders");
      // The kind is read before the keys are checked because it decides which table of keys
      // applies. That is why its type, and that of path, are tested by hand above.
      const std::string kind = o["kind"].get<std::string>();
      if (kind == "table") {
        // The order in the condition matters: the key check runs first, and the kind's own check,
        // which reads values without testing their types, is reached only if it passed. The next
        // three kinds are built the same way.
        if (!keys(o, at, "a table", {common_keys, table_keys}) || !table(o, at)) return false;
      } else if (kind == "tree") {
        if (!keys(o, at, "a tree", {common_keys, tree_keys}) || !tree(o, at)) return false;
      } else if (kind == "listing") {
        if (!keys(o, at, "a listing", {common_keys, listing_keys}) || !listing(o, at)) return false;
      } else if (kind == "graph") {
        if (!keys(o, at, "a graph", {common_keys, graph_keys}) || !graph(o, at)) return false;
      } else if (kind == "report") {
        // A report has its own reader, which does the key checks as well. What it reads is dropped
        // here; only its verdict counts.
        ReportSpec report;
        if (!read_report(o, at, report, error)) {
          // read_report is not told the name of the job file, so the name is put into the error it
          // filled.
          error.file = file;
          return false;
        }
      } else if (kind == "by_group" && !inside_group) {
        if (!keys(o, at, "a by-group", {common_keys, by_group_keys})) return false;
        if (!needs(o, at, "byline", "the by-line text")) return false;
        if (o.contains("by") && !by_variables(o["by"], at + "/by")) return false;
        // Passes true, which makes a by-group in this inner list end in the refusal below.
        if (o.contains("output") && !outputs(o["output"], at + "/output", true)) return false;
      } else {
        // Two cases end up here: a kind that is unknown, and a by-group inside another. The list
        // of choices differs so that by_group is not offered where it cannot stand.
        return fail(at + "/kind", inside_group
                                      ? "table, tree, listing, graph or report (by-groups do not nest)"
                                      : "table, tree, listing, graph, report or by_group");
      }
    }
    return true;
  }
};

}  // namespace

// Used for librefs and for graph names. An underscore may come first: "_G1" passes, while "1G" and
// the nine characters of "QUARTERLY" do not.
bool is_member_name(const std::string& name) {
  if (name.empty() || name.size() > 8 || std::isdigit(static_cast<unsigned char>(name[0])))
    return false;
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  return true;
}

// Null for an unknown name. The comparison is exact, case included, and the pointer leads into a
// constant table, so it stays good for the whole run and must not be freed.
const GraphShapeName* find_graph_shape(const std::string& name) {
  for (const GraphShapeName& s : graph_shapes)
    if (name == s.name) return &s;
  return nullptr;
}

// Works as find_graph_shape does, on the table of parts; null means that the name is not in it.
const GraphPartName* find_graph_part(const std::string& name) {
  for (const GraphPartName& p : graph_parts)
    if (name == p.name) return &p;
  return nullptr;
}

// Both numbers are cleared first and may be left partly filled on failure, so they mean something
// only when the result is true. "8.2" gives 8 and 2, "12" gives 12 and 0.
bool parse_format(const std::string& text, int& width, int& decimals) {
  width = 0;
  decimals = 0;
  size_t i = 0;
  // Reads up to three digits from the shared position i and says whether there were any. The cap
  // keeps a number at 999 or below without a separate test: in "1000" it stops after "100", and
  // the digit left over fails the test at the end.
  auto digits = [&](int& into) {
    const size_t start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < 3)
      into = into * 10 + (text[i++] - '0');
    return i > start;
  };
  if (!digits(width) || width < 1) return false;
  if (i < text.size() && text[i] == '.') {
    ++i;
    // Whether any digits followed the point is not looked at, so "8." passes with 0 decimals.
    digits(decimals);
  }
  // The whole text must be used up, so trailing characters such as those in "8.2x" are refused.
  // "2.2" fails on the decimals, since 2 is not below 2.
  return i == text.size() && decimals < width;
}

// Goes through the job in an order the checks depend on: libraries before destinations, whose
// requests look them up, and procedures last.
bool validate_run(const json& job, const std::string& file, JobError& error,
                  const FileRowsMap* file_rows, std::vector<JobWarning>* warnings) {
  // Filled by position, so these must stay in the order of the Checker's fields.
  Checker check{file, job, error, file_rows, warnings};
  // A title or footnote line of the job is set in a title segment of segment_text_room
  // bytes: what is longer is shown cut (at a character's start), so the check says so.
  constexpr size_t segment_room = static_cast<size_t>(kel::segment_text_room);
  for (const char* list : {"titles", "footnotes"}) {
    if (!job.contains(list) || !job[list].is_array()) continue;
    for (size_t i = 0; i < job[list].size(); ++i) {
      const json& text = job[list][i];
      // A line of exactly segment_room bytes is still shown whole and gets no warning. Anything
      // but a text is passed over here, as validate_job refuses it.
      if (!text.is_string() || text.get_ref<const std::string&>().size() <= segment_room) continue;
      check.warn("/" + std::string(list) + "/" + std::to_string(i),
                 "a line of " + std::to_string(text.get_ref<const std::string&>().size()) +
                     " bytes: only its first " + std::to_string(segment_room) + " are shown");
    }
  }
  if (job.contains("libraries") && !check.libraries(job["libraries"])) return false;
  if (job.contains("destinations")) {
    const json& list = job["destinations"];
    // Each file a destination names, under its directory, by the place that names it first:
    // two outputs of one name would overwrite each other.
    std::map<std::string, std::string> named;
    for (size_t i = 0; i < list.size(); ++i) {
      const std::string at = "/destinations/" + std::to_string(i);
      if (!check.destination(list[i], at)) return false;
      // Safe to read because destination() has just confirmed that path, if given, is a text.
      // Without one the directory is empty and the file names stand by themselves.
      const std::filesystem::path directory(list[i].value("path", ""));
      for (const char* key : output_file_keys) {
        if (!list[i].contains(key)) continue;
        // Names are compared after tidying them as text, without looking at the disk: "out" with
        // "a/../b.html" and "out" with "b.html" both become "out/b.html" and clash. An absolute
        // file name replaces the directory when the two are joined.
        const std::string path =
            (directory / list[i][key].get<std::string>()).lexically_normal().string();
        // emplace leaves an existing entry as it is, so on a clash first still leads to the
        // earlier place, which the refusal quotes. Two keys of one destination can clash just as
        // those of two destinations can.
        const auto [first, added] = named.emplace(path, at + "/" + key);
        if (!added)
          return check.fail(at + "/" + key,
                            "a file no other output writes (" + first->second + " names " + path +
                                ")");
      }
    }
  }
  if (!job.contains("procedures")) return true;
  const json& list = job["procedures"];
  for (size_t i = 0; i < list.size(); ++i) {
    const std::string at = "/procedures/" + std::to_string(i);
    if (!check.keys(list[i], at, "a procedure", {procedure_keys})) return false;
    if (!check.needs(list[i], at, "name", "the procedure's name")) return false;
    // The list belongs to the procedure itself, hence false: by-groups are allowed at this level.
    if (list[i].contains("output") && !check.outputs(list[i]["output"], at + "/output", false))
      return false;
  }
  return true;
}

}  // namespace kernel
