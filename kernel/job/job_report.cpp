// Reading a job's report: its classes with their values, its analysis variables and
// statistics, the crossings of its page, row and column dimensions by element name, and its
// cells by class values and statistic. Each cell is placed on the crossings of its dimensions
// that take exactly its classes; a cell no crossing takes, or one that repeats another, is
// refused with its place.
#include "kernel/job/job_report.h"

#include <cmath>
#include <map>
#include <set>
#include <tuple>

#include "host/formats.h"
#include "host/gcb.h"
#include "host/views.h"
#include "kernel/core/kernel.h"
#include "kernel/job/job.h"

namespace kernel {

namespace {

using json = nlohmann::json;
using Member = ReportSpec::Member;

// The refusal text report_keys_expected in the header spells out these keys and the common ones by
// hand, so a key added here must be added there too.
constexpr const char* own_keys[] = {"classes", "analysis", "statistics", "page", "row", "column",
                                    "cells", "box", "missing", "continued", "new_body",
                                    "title_in_box", "stacked_rows"};
// These keys pass the key check, but Reader never reads them, so their values are not checked
// here.
constexpr const char* common[] = {"kind", "name", "label", "path", "titles", "footnotes"};

struct StatisticKind {
  const char* name;
  int32_t kind;
};
// "value" comes first with kind 0 and is also what statistics() assumes when a statistic names no
// kind.
constexpr StatisticKind statistic_kinds[] = {
    {"value", 0}, {"count", host::statistic_kind::count}, {"p_value", host::statistic_kind::p_value}};

// The limit counts bytes, not characters. The refusal messages write 256 out in words, so they
// must change along with it.
constexpr size_t most_text = 256;

// Fills spec from one report object, stopping at the first mistake. Classes, analysis variables
// and statistics are read first because they fill the names map, which the dimensions look names
// up in. Cells come last, since placing them needs the finished crossings. place, spec and error
// are borrowed references and must outlive the reader.
struct Reader {
  const std::string& place;
  ReportSpec& spec;
  JobError& error;
  // One map serves classes, analysis variables and statistics, so that a bare name in a crossing
  // can mean one thing alone. The index stored is the position in the spec's list for that kind of
  // member.
  std::map<std::string, ReportSpec::Element> names;

  // Returns false so that a check can record its mistake and leave in one statement. What spec has
  // gathered up to then stays in it.
  bool fail(const std::string& at, const std::string& expected) {
    error.place = place + at;
    error.expected = expected;
    return false;
  }

  // When an optional key is absent, out is left untouched and the result is true. Callers rely on
  // this by putting the default in out before the call.
  bool text(const json& o, const char* key, const std::string& at, std::string& out,
            bool required, const char* expected) {
    if (!o.contains(key)) return !required || fail(at + "/" + key, expected);
    if (!o[key].is_string() || o[key].get<std::string>().size() > most_text)
      return fail(at + "/" + key, std::string(expected) + " of at most 256 bytes");
    out = o[key].get<std::string>();
    return true;
  }

  bool name(const json& o, const std::string& at, std::string& out, Member member, size_t index) {
    if (!text(o, "name", at, out, true, "a name")) return false;
    if (out.empty()) return fail(at + "/name", "a name that is not empty");
    // emplace leaves an existing entry alone and reports false, which is how a class and a
    // statistic with the same name are caught, not just two classes.
    if (!names.emplace(out, ReportSpec::Element{member, index}).second)
      return fail(at + "/name", "a name no other class, analysis variable or statistic has");
    return true;
  }

  // Also checks that o is an object, so it has to run before the keys of o are looked up.
  bool only(const json& o, const std::string& at, std::initializer_list<const char*> keys) {
    if (!o.is_object()) return fail(at, "an object");
    for (const auto& [key, value] : o.items()) {
      bool known = false;
      std::string list;
      for (const char* k : keys) {
        known = known || key == k;
        list += list.empty() ? "" : ", ";
        list += k;
      }
      if (!known) return fail(at + "/" + key, "one of " + list);
    }
    return true;
  }

  bool classes(const json& list) {
    if (!list.is_array() || list.empty()) return fail("/classes", "an array of classes");
    for (size_t i = 0; i < list.size(); ++i) {
      const std::string at = "/classes/" + std::to_string(i);
      const json& c = list[i];
      if (!only(c, at, {"name", "label", "values", "format"})) return false;
      // The entry is added before its checks, so index i stays equal to its position in
      // spec.classes. The reference holds for this pass, as the list grows again only in the next
      // one.
      ReportSpec::ClassVariable& v = spec.classes.emplace_back();
      if (!name(c, at, v.name, Member::class_variable, i)) return false;
      v.label = v.name;
      if (!text(c, "label", at, v.label, false, "the class's label")) return false;
      if (!c.contains("values") || !c["values"].is_array() || c["values"].empty())
        return fail(at + "/values", "an array of the class's values");
      const json& values = c["values"];
      // The first value decides the type of the whole class. A later value of the other type is
      // refused, not converted: [1, "2"] fails at values/1.
      v.numeric = values[0].is_number();
      for (size_t j = 0; j < values.size(); ++j) {
        const std::string vat = at + "/values/" + std::to_string(j);
        if (v.numeric) {
          if (!values[j].is_number() || !std::isfinite(values[j].get<double>()))
            return fail(vat, "a number, as the class's first value is");
          v.numbers.push_back(values[j].get<double>());
        } else {
          if (!values[j].is_string() || values[j].get<std::string>().size() > most_text)
            return fail(vat, "a text of at most 256 bytes, as the class's first value is");
          v.texts.push_back(values[j].get<std::string>());
        }
      }
      // One of the two sets is empty, as a class fills either texts or numbers. A repeated value
      // shrinks its set: [1, 2, 1.0] leaves 2 numbers for 3 values and is refused. Cells find a
      // class value by comparison, so equal values could not be told apart.
      const std::set<std::string> texts(v.texts.begin(), v.texts.end());
      const std::set<double> numbers(v.numbers.begin(), v.numbers.end());
      if (texts.size() + numbers.size() != v.size()) return fail(at + "/values", "values that differ");
      if (c.contains("format")) {
        int width = 0, decimals = 0;
        if (!v.numeric || !c["format"].is_string() ||
            !parse_format(c["format"].get<std::string>(), width, decimals) || width > 32)
          return fail(at + "/format", "a format \"w\" or \"w.d\" of at most 32 places, for numeric values");
        v.width = width;
        v.decimals = decimals;
      } else if (v.numeric) {
        // Without a format, whole numbers show in 12 places with no decimals, and a single
        // fractional value gives the entire class 2 decimals: [1, 2.5] gets width 12 and decimals
        // 2.
        v.width = 12;
        v.decimals = 0;
        for (double n : v.numbers)
          if (n != std::floor(n)) v.decimals = 2;
      }
    }
    return true;
  }

  // Unlike classes and statistics, an empty array is accepted here.
  bool analyses(const json& list) {
    if (!list.is_array()) return fail("/analysis", "an array of analysis variables");
    for (size_t i = 0; i < list.size(); ++i) {
      const std::string at = "/analysis/" + std::to_string(i);
      if (!only(list[i], at, {"name", "label"})) return false;
      ReportSpec::Analysis& a = spec.analyses.emplace_back();
      if (!name(list[i], at, a.name, Member::analysis, i)) return false;
      a.label = a.name;
      if (!text(list[i], "label", at, a.label, false, "the variable's label")) return false;
    }
    return true;
  }

  bool statistics(const json& list) {
    if (!list.is_array() || list.empty()) return fail("/statistics", "an array of statistics");
    for (size_t i = 0; i < list.size(); ++i) {
      const std::string at = "/statistics/" + std::to_string(i);
      const json& s = list[i];
      if (!only(s, at, {"name", "label", "format", "kind"})) return false;
      ReportSpec::Statistic& st = spec.statistics.emplace_back();
      if (!name(s, at, st.name, Member::statistic, i)) return false;
      st.label = st.name;
      if (!text(s, "label", at, st.label, false, "the statistic's label")) return false;
      // The default goes through the same parse and width check as a format the job gives.
      std::string format = "8.2";
      if (!text(s, "format", at, format, false, "a format")) return false;
      int width = 0, decimals = 0;
      if (!parse_format(format, width, decimals) || width > host::report_text_size)
        return fail(at + "/format", "a format \"w\" or \"w.d\" of at most 64 places");
      st.width = width;
      st.decimals = decimals;
      std::string kind = "value";
      if (!text(s, "kind", at, kind, false, "value, count or p_value")) return false;
      const StatisticKind* found = nullptr;
      for (const StatisticKind& k : statistic_kinds)
        if (kind == k.name) found = &k;
      if (!found) return fail(at + "/kind", "value, count or p_value");
      st.kind = found->kind;
    }
    return true;
  }

  // A crossing as the job writes it: names, and groups whose alternatives are crossings.
  struct Term {
    ReportSpec::Element element;
    std::string at;
    // Empty for a plain name. terms() refuses a group without alternatives, so play() can tell a
    // name from a group by this alone.
    std::vector<std::vector<Term>> alternatives;
  };
  // A crossing played, with the place in the job of each of its elements.
  struct Played {
    ReportSpec::Crossing crossing;
    // Runs parallel to crossing, one place per element, so the two must grow together. dimension()
    // uses it to point at the exact element that repeats a name.
    std::vector<std::string> places;
  };
  // Applies twice: to each array as written, in terms(), and to each crossing after its groups are
  // played, in dimension(), where the group elements count too.
  static constexpr size_t most_elements = 64;
  // Crossings at the top have level 0 and those inside a group one more, so a group at level 7 is
  // still taken and one at level 8 is refused. This also bounds the recursion of terms() and
  // play().
  static constexpr int32_t deepest_group = 8;
  static constexpr size_t most_played = 256;

  // Turns the written crossing into terms, recursing into each group's alternatives. node is
  // shared by the whole recursion and numbers elements in the order they are written: ["A",
  // {"group": [["B"], ["C"]]}] gives A 0, the group 1, B 2 and C 3, with B and C one level deeper.
  bool terms(const json& x, const std::string& at, int32_t level, int32_t& node, std::vector<Term>& out) {
    if (!x.is_array() || x.empty() || x.size() > most_elements)
      return fail(at, "a crossing: an array of 1 to 64 element names and groups");
    for (size_t j = 0; j < x.size(); ++j) {
      const std::string eat = at + "/" + std::to_string(j);
      // The recursive call below appends to t.alternatives and not to out, so this reference stays
      // valid through it.
      Term& t = out.emplace_back();
      t.at = eat;
      if (x[j].is_string()) {
        auto it = names.find(x[j].get<std::string>());
        if (it == names.end())
          return fail(eat, "the name of a class, analysis variable or statistic, or a group");
        t.element = it->second;
        t.element.level = level;
        t.element.node = node++;
        continue;
      }
      if (!x[j].is_object() || !x[j].contains("group"))
        return fail(eat, "the name of a class, analysis variable or statistic, or a group {\"group\": [crossings]}");
      if (!only(x[j], eat, {"group"})) return false;
      if (level + 1 > deepest_group) return fail(eat, "a group inside at most 7 others");
      const json& group = x[j]["group"];
      if (!group.is_array() || group.empty())
        return fail(eat + "/group", "an array of crossings, the group's alternatives");
      // The index 0 is a placeholder; play() replaces it with the number of the alternative taken.
      t.element = ReportSpec::Element{Member::group, 0, level, node++};
      for (size_t a = 0; a < group.size(); ++a) {
        if (!terms(group[a], eat + "/group/" + std::to_string(a), level + 1, node,
                   t.alternatives.emplace_back()))
          return false;
      }
    }
    return true;
  }

  // Every crossing the terms stand for: each group in turn by its alternatives, the first
  // term's alternatives changing slowest.
  bool play(const std::vector<Term>& list, const std::string& at, std::vector<Played>& out) {
    // Starts from one empty crossing, because names are appended to the crossings already there
    // and groups multiply them. Groups of 2 and 3 alternatives turn this 1 into 2 and then 6.
    out = {Played{}};
    for (const Term& t : list) {
      if (t.alternatives.empty()) {
        for (Played& p : out) {
          p.crossing.push_back(t.element);
          p.places.push_back(t.at);
        }
        continue;
      }
      std::vector<Played> longer;
      for (const Played& p : out) {
        for (size_t a = 0; a < t.alternatives.size(); ++a) {
          std::vector<Played> inner;
          if (!play(t.alternatives[a], at, inner)) return false;
          for (const Played& i : inner) {
            // Tested before each addition, so exactly 256 crossings pass and a product of many
            // groups stops early instead of filling memory. The limit is per written crossing, not
            // per dimension.
            if (longer.size() >= most_played)
              return fail(at, "a crossing whose groups stand for at most 256 crossings");
            Played& q = longer.emplace_back(p);
            ReportSpec::Element group = t.element;
            // The group's element stays in the played crossing, ahead of the elements of its
            // alternative, and its index tells which alternative was taken. ["A", {"group":
            // [["B"], ["C"]]}] plays as A, group 0, B and as A, group 1, C.
            group.index = a;
            q.crossing.push_back(group);
            q.places.push_back(t.at);
            q.crossing.insert(q.crossing.end(), i.crossing.begin(), i.crossing.end());
            q.places.insert(q.places.end(), i.places.begin(), i.places.end());
          }
        }
      }
      out = std::move(longer);
    }
    return true;
  }

  bool dimension(const json& o, const char* key, std::vector<ReportSpec::Crossing>& out,
                 bool required) {
    if (!o.contains(key)) return !required || fail(std::string("/") + key, "an array of crossings");
    const json& list = o[key];
    const std::string at = std::string("/") + key;
    if (!list.is_array() || list.empty()) return fail(at, "an array of crossings");
    // Declared outside the loop so that node numbers go on from one crossing to the next and stay
    // distinct within the dimension.
    int32_t node = 0;
    for (size_t i = 0; i < list.size(); ++i) {
      const std::string xat = at + "/" + std::to_string(i);
      std::vector<Term> written;
      if (!terms(list[i], xat, 0, node, written)) return false;
      std::vector<Played> played;
      if (!play(written, xat, played)) return false;
      for (const Played& p : played) {
        if (p.crossing.size() > most_elements)
          return fail(xat, "a crossing whose groups stand for crossings of at most 64 elements");
        // Names are checked after playing, so two alternatives of one group may share a name, as
        // they never meet in one crossing. ["A", {"group": [["A"]]}] as the first row crossing is
        // refused at /row/0/1/group/0/0. Group elements are exempt, since two groups may both be
        // at alternative 0.
        std::set<std::pair<Member, size_t>> seen;
        for (size_t j = 0; j < p.crossing.size(); ++j) {
          const ReportSpec::Element& e = p.crossing[j];
          if (e.member != Member::group && !seen.emplace(e.member, e.index).second)
            return fail(p.places[j], "a name the crossing has not named before");
        }
        // The dimension holds played crossings, so the indexes place_in() gives a cell count these
        // and not the crossings as the job wrote them.
        out.push_back(p.crossing);
      }
    }
    return true;
  }

  // The classes of a crossing.
  std::set<size_t> classes_of(const ReportSpec::Crossing& x) const {
    std::set<size_t> found;
    for (const ReportSpec::Element& e : x)
      if (e.member == Member::class_variable) found.insert(e.index);
    return found;
  }

  // The crossing of a dimension whose classes are among the cell's, the one with most; -1 none.
  // A crossing with a statistic fits only a cell of that statistic, when the cell names one.
  int32_t place_in(const std::vector<ReportSpec::Crossing>& dimension, const std::set<size_t>& named,
                   std::set<size_t>& used, int32_t statistic) const {
    int32_t best = -1;
    size_t most = 0;
    for (size_t i = 0; i < dimension.size(); ++i) {
      const std::set<size_t> c = classes_of(dimension[i]);
      bool fits = true;
      for (const ReportSpec::Element& e : dimension[i])
        fits = fits && (statistic < 0 || e.member != Member::statistic ||
                        e.index == static_cast<size_t>(statistic));
      // A class taken by an earlier dimension cannot be taken again, and a crossing that needs a
      // class the cell does not name is out.
      for (size_t k : c) fits = fits && named.count(k) && !used.count(k);
      // The best < 0 test lets in a crossing without classes, whose count of 0 could not exceed
      // most. On equal counts the earlier crossing stays. For a cell naming classes 0 and 1, a
      // crossing of both beats one of class 0 alone.
      if (fits && (best < 0 || c.size() > most)) {
        best = static_cast<int32_t>(i);
        most = c.size();
      }
    }
    // The classes are marked once the choice is final, so that candidates passed over do not use
    // any up.
    if (best >= 0)
      for (size_t k : classes_of(dimension[static_cast<size_t>(best)])) used.insert(k);
    return best;
  }

  bool cell_value(const json& v, const std::string& at, double& out) {
    if (v.is_null()) {
      // The job is checked before any kernel is made: the ordinary missing value then.
      out = has_current() ? current().gcb()->missing->numeric : host::make_missing(-2);
      return true;
    }
    if (v.is_number() && std::isfinite(v.get<double>())) {
      out = v.get<double>();
      return true;
    }
    if (v.is_string()) {
      const std::string t = v.get<std::string>();
      if (t.size() == 2 && t[0] == '.') {
        // Tries the missing codes downwards from -1 until one has the character after the dot. The
        // comparison is exact, with no folding of case.
        for (int32_t code = -1; code > -host::missing_character_count; --code) {
          if (host::missing_character(code) == t[1]) {
            out = host::make_missing(code);
            return true;
          }
        }
      }
      // A lone dot is the ordinary missing value whatever kernel is current, whereas null follows
      // the current kernel's own missing setting.
      if (t == ".") {
        out = host::make_missing(-2);
        return true;
      }
    }
    return fail(at, "a number, null, or a special missing value \".\", \"._\" or \".A\" to \".Z\"");
  }

  bool cells(const json& list) {
    if (!list.is_array()) return fail("/cells", "an array of cells");
    // The key is the cell's crossings and its class values. The statistic is left out because it
    // is worked out from the crossings.
    std::set<std::tuple<int32_t, int32_t, int32_t, std::vector<int32_t>>> seen;
    for (size_t i = 0; i < list.size(); ++i) {
      const std::string at = "/cells/" + std::to_string(i);
      const json& c = list[i];
      if (!only(c, at, {"values", "statistic", "value"})) return false;
      ReportSpec::Cell& cell = spec.cells.emplace_back();
      // One slot per class of the report, with -1 for a class the cell does not name. The fixed
      // length lets cells be compared slot by slot.
      cell.values.assign(spec.classes.size(), -1);
      std::set<size_t> named;
      if (c.contains("values")) {
        if (!c["values"].is_object()) return fail(at + "/values", "an object of class values by class name");
        for (const auto& [key, value] : c["values"].items()) {
          const std::string vat = at + "/values/" + key;
          auto it = names.find(key);
          if (it == names.end() || it->second.member != Member::class_variable)
            return fail(vat, "the name of a class of the report");
          const ReportSpec::ClassVariable& cv = spec.classes[it->second.index];
          int32_t found = -1;
          for (size_t j = 0; j < cv.size() && found < 0; ++j) {
            // Numbers are compared as doubles, so 1 and 1.0 name the same class value; texts must
            // match exactly, case included.
            if (cv.numeric ? value.is_number() && value.get<double>() == cv.numbers[j]
                           : value.is_string() && value.get<std::string>() == cv.texts[j])
              found = static_cast<int32_t>(j);
          }
          if (found < 0) return fail(vat, "one of the values of the class " + cv.name);
          cell.values[it->second.index] = found;
          named.insert(it->second.index);
        }
      }
      int32_t asked = -1;
      if (c.contains("statistic")) {
        auto it = c["statistic"].is_string() ? names.find(c["statistic"].get<std::string>()) : names.end();
        if (it == names.end() || it->second.member != Member::statistic)
          return fail(at + "/statistic", "the name of a statistic of the report");
        asked = static_cast<int32_t>(it->second.index);
      }
      // Shared by the three calls below, so their order matters: the page takes its classes first,
      // then the row, and the column chooses from what is left. An absent page or row dimension is
      // skipped, while dimension() has already made sure that a column crossing exists.
      std::set<size_t> used;
      if (!spec.page.empty() && (cell.page = place_in(spec.page, named, used, asked)) < 0)
        return fail(at + "/values", "the classes and statistic of a page crossing");
      if (!spec.row.empty() && (cell.row = place_in(spec.row, named, used, asked)) < 0)
        return fail(at + "/values", "the classes and statistic of a row crossing");
      if ((cell.column = place_in(spec.column, named, used, asked)) < 0)
        return fail(at + "/values", "the classes and statistic of a column crossing");
      // place_in() takes only named classes, so a difference means one was left over. With classes
      // 0 and 1 named, a row taking 0 and a column taking none leave 1 unplaced, and the cell is
      // refused.
      if (used != named)
        return fail(at + "/values", "no class that the cell's page, row and column crossings do not take");
      const size_t statistic = cell_statistic(spec, spec.page.empty() ? -1 : 0, cell.row, cell.column);
      // Needed besides the test in place_in(), which passes over crossings naming another
      // statistic but accepts those that name none.
      if (asked >= 0 && static_cast<size_t>(asked) != statistic)
        return fail(at + "/statistic", "the statistic of the cell's crossings, " +
                                           spec.statistics[statistic].name);
      // null counts as present and means a missing value; leaving the key out is a mistake.
      if (!c.contains("value")) return fail(at + "/value", "the cell's value");
      if (!cell_value(c["value"], at + "/value", cell.value)) return false;
      if (!seen.emplace(cell.page, cell.row, cell.column, cell.values).second)
        return fail(at, "a cell that no earlier cell repeats");
    }
    return true;
  }

  // Absent classes or statistics are read as an empty array, which their readers refuse with the
  // right place. Absent cells are read the same way but accepted, giving a report without cells.
  bool read(const json& o) {
    if (!classes(o.contains("classes") ? o["classes"] : json::array())) return false;
    if (o.contains("analysis") && !analyses(o["analysis"])) return false;
    if (!statistics(o.contains("statistics") ? o["statistics"] : json::array())) return false;
    if (!dimension(o, "page", spec.page, false) || !dimension(o, "row", spec.row, false) ||
        !dimension(o, "column", spec.column, true))
      return false;
    if (o.contains("box")) {
      if (!text(o, "box", "", spec.box_label, false, "the box label")) return false;
      // Set apart from the text so that an empty box label the job gives differs from no label at
      // all.
      spec.has_box_label = true;
    }
    if (!text(o, "missing", "", spec.missing_text, false, "the missing-value text")) return false;
    // A flag the job leaves out keeps the value it has in a fresh ReportSpec.
    for (auto [key, flag] : {std::pair{"continued", &spec.continued}, std::pair{"new_body", &spec.new_body},
                             std::pair{"title_in_box", &spec.title_in_box},
                             std::pair{"stacked_rows", &spec.stacked_rows}}) {
      if (!o.contains(key)) continue;
      if (!o[key].is_boolean()) return fail(std::string("/") + key, "true or false");
      *flag = o[key].get<bool>();
    }
    return cells(o.contains("cells") ? o["cells"] : json::array());
  }
};

}  // namespace

bool is_report_key(const std::string& key) {
  for (const char* k : own_keys)
    if (key == k) return true;
  for (const char* k : common)
    if (key == k) return true;
  return false;
}

bool read_report(const json& object, const std::string& place, ReportSpec& spec, JobError& error) {
  // Clears whatever the caller's spec held, since the reader appends to its lists. After a failure
  // spec may be partly filled and should not be used.
  spec = ReportSpec{};
  // All keys are checked before any value is read, so a misspelt key is reported ahead of mistakes
  // elsewhere in the report.
  for (const auto& [key, value] : object.items()) {
    if (!is_report_key(key)) {
      error.place = place + "/" + key;
      error.expected = report_keys_expected;
      return false;
    }
  }
  Reader reader{place, spec, error, {}};
  return reader.read(object);
}

}  // namespace kernel
