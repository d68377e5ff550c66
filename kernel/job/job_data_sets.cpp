// The data-set destinations' part of kelhost's job run (DS, FIXED_OUTPUT): the job's
// librefs assigned, each request sent on a selection entry of its own and ended at the run's
// end, and each output object a request selects handed to the agent, whose view the host
// fills with the object's values (a table's columns and rows, a tree's named values, a
// listing's lines, a graph's names) and deletes.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "host/views.h"
#include "kernel/core/encodings.h"
#include "kernel/datasets/dataset_store.h"
#include "kernel/job/job_graphs.h"
#include "kernel/job/job_run_core.h"
#include "kernel/job/job_values.h"
#include "kernel/objects/hostclasses.h"
#include "kernel/objects/view_records.h"

namespace kernel::job_run {

namespace fs = std::filesystem;
using namespace job_values;

namespace {

// Folds names so that a request's select list and an object's name compare without regard to case.
// The cast to unsigned char is needed because toupper is undefined for negative values, which a
// plain char can hold for bytes above 127.
std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Any kind not named here becomes a BATCH_VIEW. A report has a view kind of its own, but
// fill_data_view still fills it through fill_data_listing, so a new kind has to be considered in
// both places.
const char* data_view_kind(const std::string& kind) {
  if (kind == "table") return "TABLE_VIEW";
  if (kind == "tree") return "TREE_VIEW";
  if (kind == "graph") return "GRSEG_VIEW";
  if (kind == "report") return "REPORT_VIEW";
  return "BATCH_VIEW";
}

}  // namespace

// A library that cannot be assigned marks the run failed, yet the loop goes on, so one run reports
// each bad libref.
void DataSetRun::assign_libraries() {
  if (!job_.contains("libraries")) return;
  for (const auto& [libref, file] : job_["libraries"].items()) {
    std::error_code ec;
    // A relative file is resolved against the current directory. The error codes from this line
    // and the next are not examined: the result of assign_library alone decides whether the libref
    // is reported.
    const fs::path path = fs::absolute(fs::path(file.get<std::string>()), ec);
    if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
    if (host::failed(k_.data_sets().assign_library(libref, path.string()))) {
      std::fprintf(stderr, "kelhost: /libraries/%s: the library cannot be assigned\n",
                   visible_text(libref).c_str());
      failed_ = true;
    }
  }
}

// Works on the rise in the log's error count since the last look: with errors_seen at 2 and the
// log now at 3, the run is marked failed and errors_seen becomes 3, so the same error is not
// counted again at the next step.
void DataSetRun::passed_over(Destination& d) {
  const int64_t errors = k_.log().errors();
  if (errors > d.errors_seen) failed_ = true;
  d.errors_seen = errors;
}

// Finds the earliest procedure with an output object the request selects, looking one level into
// an object's own output as well. An object without a name goes by its kind, so an unnamed table
// answers to TABLE. The result is no_procedure when the job has no procedures or nothing matches.
size_t DataSetRun::first_procedure(const json& request) const {
  if (!job_.contains("procedures")) return no_procedure;
  std::set<std::string> names;
  for (const json& name : request["select"]) names.insert(upper(name.get<std::string>()));
  const json& procedures = job_["procedures"];
  for (size_t p = 0; p < procedures.size(); ++p) {
    if (!procedures[p].contains("output")) continue;
    for (const json& object : procedures[p]["output"]) {
      if (names.count(upper(object.value("name", object["kind"].get<std::string>())))) return p;
      if (!object.contains("output")) continue;
      for (const json& inner : object["output"])
        if (names.count(upper(inner.value("name", inner["kind"].get<std::string>())))) return p;
    }
  }
  return no_procedure;
}

// Sends the pending requests whose first matching procedure is this one; place is the request's
// index in the specification. The error count is taken first so that errors logged before this
// point are not charged to these requests.
void DataSetRun::issue_requests(Destination& d, size_t procedure) {
  d.errors_seen = k_.log().errors();
  for (const auto& [first, place] : d.pending)
    if (first == procedure) send_request(d, (*d.spec)["requests"][place], place);
  passed_over(d);
}

// Adds a selection entry, sends the request's options to the agent, then keeps the entry with its
// folded names. run_data_set_object later finds matches in d.requests, so a request that was not
// kept can select nothing.
void DataSetRun::send_request(Destination& d, const json& r, size_t place) {
  host::AgentHostData* data = k_.oda_records().agent_data(d.agent);
  if (!data) {
    check(d, "dataset", host::status::bad_request);
    return;
  }
  // The length is passed explicitly, so the namespace need not end in a null character.
  const std::string list(data->name_space, static_cast<size_t>(data->namespace_length));
  host::SelectionEntry* entry = k_.oda_records().add_selection(list, 0, &paths_.emplace_back());
  // A deque leaves its elements where they are when more are added at the end, so references to
  // earlier texts stay good while items is being built. A vector could move them as it grows.
  std::deque<std::string> texts;
  std::vector<AttributeItem> items;
  // Adds an item only for a key the request has; an absent key is left out rather than sent as
  // empty text.
  auto text = [&](int16_t code, const char* key) {
    if (!r.contains(key)) return;
    texts.push_back(r[key].get<std::string>());
    items.push_back(text_item(code, texts.back()));
  };
  text(305, "library");
  text(306, "member");
  text(527, "path");
  text(544, "macro");
  text(625, "macro_range");
  // Unlike the text options, this item is sent with each request, as 0 when match_all is absent.
  AttributeItem all = item(300, host::type::answered_string);
  all.pointer_as_integer = r.value("match_all", false) ? 1 : 0;
  items.push_back(all);
  const std::string persist = r.value("persist", "");
  // The persistence value and the nowarn bit share one integer: persist "proc" with nowarn gives
  // host::persistence::proc | 4. Any persist text other than "run" or "proc" counts as none.
  const int32_t flags = (persist == "run" ? host::persistence::run
                         : persist == "proc" ? host::persistence::proc
                                             : host::persistence::none) |
                        (r.value("nowarn", false) ? 4 : 0);
  items.push_back(int_item(326, flags));
  // A refused request is reported by check and not kept, so end_requests does not also warn that
  // it selected nothing.
  if (!check(d, "dataset", send(d.agent, 286, items))) return;
  Destination::Request kept{entry, {}, place, !r.value("nowarn", false)};
  // Folded to upper case because run_data_set_object looks for the folded object name in this
  // list.
  for (const json& name : r["select"]) kept.select.push_back(upper(name.get<std::string>()));
  d.requests.push_back(std::move(kept));
}

// Belongs after the last procedure, since r.matched is set as objects are run and an earlier call
// would warn about requests still to be met.
void DataSetRun::end_requests(Destination& d) {
  // A request that selected no object of its procedure is named, unless it said NOWARN.
  for (const Destination::Request& r : d.requests)
    if (r.warn && !r.matched)
      std::fprintf(stderr,
                   "kelhost: WARNING: destination %s: /requests/%zu selected no output object\n",
                   visible_text(d.name).c_str(), r.place);
  AttributeItem final_item = item(573, host::type::answered_string);
  final_item.pointer_as_integer = 1;
  check(d, "sel", send(d.agent, 545, {final_item}));
  passed_over(d);
}

// Prints the data sets that were really written, first from the agent's notices in the order they
// came, then from the store's own list. The set named stops a name already printed from being
// printed again.
void DataSetRun::name_data_sets() {
  std::set<std::string> named;
  for (const LayerNotice& n : k_.oda_records().notices()) {
    // The size test comes first, so the items indexed here and in the three-item branch below are
    // known to exist.
    if (n.selector != 543 || n.items.size() < 3 || n.items[0].integer != 6) continue;
    std::string name;
    // With three items the third holds the whole name; with more, the third is the libref and the
    // fourth the member.
    if (n.items.size() == 3) {
      name = n.items[2].text;
      if (!k_.data_sets().written_path(name)) continue;
    } else {
      // Trailing blanks and nulls are padding and are cut before the store is asked: "WORK    " is
      // looked up as "WORK".
      std::string libref = n.items[2].text;
      while (!libref.empty() && (libref.back() == ' ' || libref.back() == '\0')) libref.pop_back();
      std::string member = n.items[3].text;
      while (!member.empty() && (member.back() == ' ' || member.back() == '\0')) member.pop_back();
      // A request without a member: the store names the data set (below).
      if (member.empty() || !k_.data_sets().written(libref, member)) continue;
      name = (libref.empty() ? "WORK" : libref) + "." + n.items[3].text;
    }
    if (named.insert(name).second)
      std::printf("kelhost: data set %s\n", visible_text(name).c_str());
  }
  // Picks up the data sets whose names the store chose, which the loop above passes over because
  // their notices have no member.
  for (const std::string& name : k_.data_sets().named_written())
    if (named.insert(name).second)
      std::printf("kelhost: data set %s\n", visible_text(name).c_str());
}

// Runs one procedure as init, its objects in job order, then term. When init fails the objects are
// skipped, but term is still sent and the errors are still counted.
void DataSetRun::run_data_set_procedure(Destination& d, const json& procedure) {
  d.errors_seen = k_.log().errors();
  const std::string name = procedure["name"].get<std::string>();
  if (check(d, "init", send(d.agent, call::init, {text_item(host::attr::name, name)})) &&
      procedure.contains("output")) {
    for (const json& object : procedure["output"]) {
      if (object["kind"] == "by_group") {
        run_data_set_group(d, object);
      } else {
        run_data_set_object(d, object);
      }
    }
  }
  check(d, "term", send(d.agent, call::term, {}));
  passed_over(d);
}

// Opens one directory level for each by variable, adds an object for the by line, runs the group's
// objects inside, then deletes the by-line view and closes the levels, innermost first.
void DataSetRun::run_data_set_group(Destination& d, const json& group) {
  // The agent is given addresses of these records, in dirf and again in end_dir, and a long value
  // points into texts. Both are deques because adding an element to a vector could move the
  // earlier ones and leave those addresses dangling.
  std::deque<host::ByGroupVariable> records;
  std::deque<std::string> texts;
  if (group.contains("by")) {
    for (const json& b : group["by"]) {
      host::ByGroupVariable& r = records.emplace_back();
      r.name = k_.host_classes().intern(b["name"].get<std::string>());
      r.flags = host::by_flags::by_variable;
      const json& value = b["value"];
      if (value.is_number()) {
        r.flags |= host::by_flags::numeric;
        r.value = value.get<double>();
        r.length = 8;
      } else {
        const std::string& t = texts.emplace_back(value.get<std::string>());
        // An empty value still gets a length of 1, while its short_length stays 0.
        r.length = std::max<int32_t>(static_cast<int32_t>(t.size()), 1);
        // Text that fits is copied into the record without a terminator, so short_length is what
        // marks its end; a value of exactly sizeof short_text bytes still fits. Longer text stays
        // in texts and is pointed to.
        if (t.size() <= sizeof r.short_text) {
          std::memcpy(r.short_text, t.data(), t.size());
          r.short_length = static_cast<int32_t>(t.size());
        } else {
          r.flags |= host::by_flags::long_value;
          r.long_text = t.data();
          r.long_length = static_cast<int32_t>(t.size());
        }
      }
      check(d, "dirf", send(d.agent, call::dirf, {address_item(0, host::type::host_pointer, &r)}));
    }
  }
  std::string byline = group["byline"].get<std::string>();
  OutputObjectSpec spec;
  spec.source = k_.oda_records().make_source(0);
  spec.title_object = k_.oda_records().make_formatter();
  spec.name = group.value("name", "ByGroup");
  spec.view_kind = "BY_VIEW";
  host::OutputObject* output = k_.oda_records().make_output_object(spec);
  // The levels opened above must be closed before leaving here too, or each dirf would lack its
  // end_dir.
  if (!made(d, "by-group output object", made_records(spec, output))) {
    for (auto r = records.rbegin(); r != records.rend(); ++r)
      check(d, "end_dir", send(d.agent, call::end_dir, {address_item(0, host::type::host_pointer, &*r)}));
    passed_over(d);
    return;
  }
  host::SelectionList* list = selections(d);
  // No selection entry is current while the by-line object is added, so it is not tied to an entry
  // belonging to a request.
  if (list) list->current = nullptr;
  // The result is dropped on purpose: it clears a view left from earlier, so that the call after
  // add_output yields the one made for this object.
  k_.oda_records().take_made_view();
  check(d, "add_output", send(d.agent, call::add_output, {address_item(0, host::type::address, output)}));
  Object* view = k_.oda_records().take_made_view();
  // The pointer is tested against the object table before use; one that is no longer an object is
  // treated as no view, and the group's objects still run.
  if (view && !k_.objects().is_object(view)) view = nullptr;
  if (view) {
    host::ByViewHostData* h = k_.oda_records().by_view_data(view);
    if (h) {
      h->source = k_.oda_records().make_data_source(0, static_cast<int32_t>(byline.size()));
      h->formatter = k_.oda_records().make_formatter();
    }
    // A view without by-view host data passes this test, since there are no records to make; with
    // host data, both records must exist before setup. process_data is sent only if setup
    // succeeds.
    if (made(d, "by-group view records", !h || (h->source && h->formatter)) &&
        check(d, "by-group view setup", send(view, call::setup, {})))
      check(d, "by-group view process_data",
            send(view, view_call::process_data,
                 {address_item(0, host::type::host_pointer, byline.data()), int_item(0, 1)}));
  }
  passed_over(d);
  if (group.contains("output"))
    for (const json& object : group["output"]) run_data_set_object(d, object);
  // The view is deleted after the group's objects have run and before the levels close. byline and
  // the records it was given are still alive here.
  if (view) check(d, "by-group view delete", k_.objects().destroy(view));
  for (auto r = records.rbegin(); r != records.rend(); ++r)
    check(d, "end_dir", send(d.agent, call::end_dir, {address_item(0, host::type::host_pointer, &*r)}));
  passed_over(d);
}

// Null when the agent has no host data, so callers test the result before using it.
host::SelectionList* DataSetRun::selections(Destination& d) {
  host::AgentHostData* data = k_.oda_records().agent_data(d.agent);
  return data ? data->selections : nullptr;
}

// Makes a path of one element. The element's address is taken after the second emplace_back, so
// paths_ must be a container that keeps its elements in place as it grows.
host::PathRecord* DataSetRun::object_path(bool complete) {
  host::PathRecord& element = paths_.emplace_back();
  element.flags = host::path_flags::walk_value;
  host::PathRecord& path = paths_.emplace_back();
  path.first = &element;
  path.flags = complete ? host::path_flags::complete : 0;
  return &path;
}

// Hands the object over once for each request that selects it: with two requests naming the same
// table, two output objects are made and up to two views are filled and deleted. An object no
// request selects is passed over without a message.
void DataSetRun::run_data_set_object(Destination& d, const json& object) {
  const std::string kind = object["kind"].get<std::string>();
  const std::string name = upper(object.value("name", kind));
  std::vector<host::SelectionEntry*> matched;
  for (Destination::Request& r : d.requests) {
    // An entry whose request is gone can no longer select anything, and is skipped before
    // r.matched is set.
    if (!r.entry->request) continue;
    if (std::find(r.select.begin(), r.select.end(), name) == r.select.end()) continue;
    r.matched = true;
    matched.push_back(r.entry);
  }
  host::SelectionList* list = selections(d);
  for (host::SelectionEntry* entry : matched) {
    // Tested again because matched was gathered before the loop, and an add_output for an earlier
    // entry may have changed this one.
    if (!entry->request || !list) continue;
    OutputObjectSpec spec;
    spec.source = k_.oda_records().make_source(0);
    spec.title_object = k_.oda_records().make_formatter();
    spec.name = object.value("name", kind);
    spec.label = object.value("label", "");
    spec.view_kind = data_view_kind(kind);
    spec.path = object_path(object.value("complete", true));
    host::OutputObject* output = k_.oda_records().make_output_object(spec);
    if (!made(d, "output object", made_records(spec, output))) continue;
    // The current entry is how the agent learns which request this object is for, so it is set
    // just before add_output and cleared straight after, keeping it from applying to a later call.
    list->current = entry;
    k_.oda_records().take_made_view();
    check(d, "add_output", send(d.agent, call::add_output, {address_item(0, host::type::address, output)}));
    list->current = nullptr;
    Object* view = k_.oda_records().take_made_view();
    if (view && k_.objects().is_object(view)) fill_data_view(d, view, object, kind, output);
    passed_over(d);
  }
}

// Takes over the view: each way out of this function destroys it, so the caller must not use it
// afterwards. The output object's title formatter is reused as the view's formatter.
void DataSetRun::fill_data_view(Destination& d, Object* view, const json& object, const std::string& kind,
                                host::OutputObject* output) {
  host::DataViewWords* words = data_view_words(view);
  if (!words) {
    check(d, "view", host::status::bad_request);
    k_.objects().destroy(view);
    return;
  }
  words->formatter = output->title_object;
  words->source = k_.oda_records().make_data_source(3, 0);
  if (!made(d, "data source", words->source)) {
    k_.objects().destroy(view);
    return;
  }
  // Points at the view's own list of handed items rather than a copy, so it is good only while the
  // view lives. The fill functions pass it on with setup.
  AttributeItem handed = item(0, host::type::item_list);
  handed.pointer = &words->handed;
  handed.length = words->handed_count;
  // A step that fails has been reported; the view is ended and deleted all the same.
  if (kind == "table") {
    fill_data_table(d, view, object, handed);
  } else if (kind == "tree") {
    fill_data_tree(d, view, object, handed);
  } else if (kind == "graph") {
    if (check(d, "set_graph_names",
              set_graph_names(view, graph_library, graph_catalog, object["name"].get<std::string>())))
      check(d, "view setup", send(view, call::setup, {handed}));
  } else {
    fill_data_listing(d, view, object, handed);
  }
  // end_output has to come before the delete below, while the view can still receive it; other
  // destinations go straight to the delete.
  if (d.cls.name_space == "fixed_output") check(d, "end_output", send(view, call::end_output, {}));
  check(d, "view delete", k_.objects().destroy(view));
}

// The order matters: template, table, columns, then setup, and only then rows, which are written
// into the column records made before setup. Returns false at the first step that fails.
bool DataSetRun::fill_data_table(Destination& d, Object* view, const json& table, const AttributeItem& handed) {
  host::TableViewPart* part = table_view_part(view);
  part->data.template_object = k_.oda_records().make_data_template("");
  if (!made(d, "data template", part->data.template_object)) return false;
  if (!check(d, "set_data_table",
             set_data_table(view, table.value("name", "table"), table.value("label", ""))))
    return false;
  const json& columns = table["columns"];
  std::vector<host::DataColumn*> records;
  std::vector<CellForm> forms;
  const std::vector<int32_t> lengths = character_lengths(table);
  for (size_t i = 0; i < columns.size(); ++i) {
    const json& c = columns[i];
    const CellForm& form = forms.emplace_back(cell_form(c));
    DataColumnSpec spec;
    const std::string header = c.value("header", "");
    // The name falls back to the header, then to the position counted from 1: a third column with
    // neither is called "Column3".
    std::string name = c.value("name", header);
    if (name.empty()) name = "Column" + std::to_string(i + 1);
    spec.header = header;
    spec.name = name;
    spec.hidden = c.value("hidden", false);
    if (form.numeric) {
      spec.type = host::type::real;
      spec.length = sizeof(double);
      // A width above 0 selects the F format, so width 8 with 2 decimals gives format_kind 2,
      // width 8 and format "F". Without a width the column has no format name and a width of 12.
      spec.format_kind = form.width > 0 ? form.decimals : 40;
      spec.width = static_cast<int16_t>(form.width > 0 ? form.width : 12);
      spec.format = form.width > 0 ? "F" : "";
    } else {
      spec.type = 1;
      spec.length = lengths[i];
    }
    host::DataColumn* r = add_data_column(view, spec);
    if (!check(d, "add_data_column", r ? host::status::ok : host::status::no_memory)) return false;
    records.push_back(r);
  }
  if (!check(d, "view setup", send(view, call::setup, {handed}))) return false;
  // Each row overwrites the same column buffers, so format_row must be sent before the next row is
  // put.
  auto put_row = [&](const auto& row) {
    for (size_t c = 0; c < records.size(); ++c) {
      const auto& value = value_at(row, c);
      host::DataColumn& r = *records[c];
      if (forms[c].numeric) {
        // A cell without a number becomes a missing value; the buffer must be written even then,
        // or it would keep the previous row's number.
        const double number = is_number(value) ? number_of(value) : host::make_missing(missing_dot);
        std::memcpy(r.value, &number, sizeof number);
        continue;
      }
      auto* text = static_cast<char*>(r.value);
      // Blanks go in first, so a short or absent text leaves nothing of the previous row: "ab" in
      // a column of length 5 is stored as "ab" and three blanks.
      std::memset(text, ' ', static_cast<size_t>(r.length));
      if (!is_text(value)) continue;
      const std::string_view s = text_of(value);
      const size_t n = character_cut(s, static_cast<size_t>(r.length));
      std::memcpy(text, s.data(), n);
    }
    return check(d, "format_row", send(view, view_call::format_row, {}));
  };
  // A row may have fewer cells than there are columns, but not more. A null cell suits any column;
  // otherwise numbers go with numeric columns and text with character ones.
  auto fits = [&](const auto& row) {
    if (row.size() > columns.size()) return false;
    for (size_t c = 0; c < row.size(); ++c)
      if (!is_null(row[c]) && (forms[c].numeric ? !is_number(row[c]) : !is_text(row[c])))
        return false;
    return true;
  };
  return play_rows(d, table, fits, put_row);
}

// Gives a length in bytes for each column, though fill_data_table uses it just for character ones.
// "Al" and "Barbara" in one column give 7. The minimum of 1 keeps an all-empty column from having
// no length.
std::vector<int32_t> DataSetRun::character_lengths(const json& table) {
  const json& columns = table["columns"];
  std::vector<size_t> longest(columns.size(), 1);
  auto measure = [&](const auto& row) {
    for (size_t i = 0; i < row.size() && i < longest.size(); ++i)
      if (is_text(row[i])) longest[i] = std::max(longest[i], text_of(row[i]).size());
    return true;
  };
  // Rows left in the job's file are measured by reading them from there; otherwise the rows held
  // in the job are used.
  const FileRows* kept = file_rows_ ? find_file_rows(file_rows_->tables, table) : nullptr;
  if (kept) {
    read_row_values(*file_rows_->in, kept->start, [&](RowValues row) { return measure(row); });
  } else if (table.contains("rows")) {
    for (const json& row : table["rows"]) measure(row);
  } else {
    // With no rows to measure, the declared width is used, or 200 where there is none.
    for (size_t i = 0; i < columns.size(); ++i) {
      const int width = columns[i].value("width", 0);
      longest[i] = width > 0 ? static_cast<size_t>(width) : 200;
    }
  }
  std::vector<int32_t> lengths;
  // The cap of 32767 applies to measured and declared lengths alike; fill_data_table cuts longer
  // text to fit.
  for (size_t n : longest) lengths.push_back(static_cast<int32_t>(std::min<size_t>(n, 32767)));
  return lengths;
}

// Each entry becomes a top-level name node, with its value and then its lines as children. The
// whole tree is built before setup, and process_data then receives its address.
bool DataSetRun::fill_data_tree(Destination& d, Object* view, const json& tree, const AttributeItem& handed) {
  host::TreeViewPart* part = tree_view_part(view);
  if (tree.contains("entries")) {
    for (const json& e : tree["entries"]) {
      host::DataTreeNode* name = add_data_tree_node(view, nullptr, e["name"].get<std::string>());
      if (!check(d, "add_data_tree_node", name ? host::status::ok : host::status::no_memory)) return false;
      const std::string value = e.value("value", "");
      double number = 0;
      const char* end = value.data() + value.size();
      const auto parsed = std::from_chars(value.data(), end, number);
      // A value counts as a number only if the parse uses all of it: "12.5" does, while "12.5kg"
      // stops early and stays text. from_chars takes no leading blank or plus sign, so " 12" and
      // "+5" stay text too.
      host::DataTreeNode* node = !value.empty() && parsed.ec == std::errc() && parsed.ptr == end
                                     ? add_data_tree_node(view, name, number)
                                     : add_data_tree_node(view, name, value);
      if (!check(d, "add_data_tree_node", node ? host::status::ok : host::status::no_memory)) return false;
      if (!e.contains("lines")) continue;
      for (const json& line : e["lines"])
        if (!check(d, "add_data_tree_node",
                   add_data_tree_node(view, name, line.get<std::string>()) ? host::status::ok
                                                                           : host::status::no_memory))
          return false;
    }
  }
  if (!check(d, "view setup", send(view, call::setup, {handed}))) return false;
  return check(d, "process_data",
               send(view, view_call::process_data,
                    {address_item(0, host::type::host_pointer, &part->data.tree)}));
}

// Both columns are set before setup and each line is sent as a row of its own. A listing without
// lines is still set up and counts as success.
bool DataSetRun::fill_data_listing(Destination& d, Object* view, const json& listing, const AttributeItem& handed) {
  size_t longest = 1;
  if (listing.contains("lines"))
    for (const json& line : listing["lines"])
      longest = std::max(longest, line.value("text", "").size());
  ListingColumnSpec control{"Control", "", "", 1, -1};
  // The extra byte is for the control character put in front of each text below: a longest line of
  // 80 gives 81. Capping at 32766 before adding it keeps the length within 32767.
  ListingColumnSpec text{"Line", "", "", static_cast<int32_t>(std::min<size_t>(longest, 32766)) + 1, -1};
  if (!check(d, "set_listing_columns",
             set_listing_columns(view, control, text, listing.value("label", ""))))
    return false;
  if (!check(d, "view setup", send(view, call::setup, {handed}))) return false;
  if (!listing.contains("lines")) return true;
  for (const json& line : listing["lines"]) {
    // A line without a control character gets a blank, so the text starts at the same position in
    // lines with and without one.
    const std::string kind = line.value("kind", "d"), mark = line.value("control", " ");
    if (!check(d, "set_batch_line", set_batch_line(view, kind[0], mark + line.value("text", ""))))
      return false;
    if (!check(d, "format_row", send(view, view_call::format_row, {}))) return false;
  }
  return true;
}

}  // namespace kernel::job_run
