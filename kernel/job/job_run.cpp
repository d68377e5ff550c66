// The host's part of a run: each destination's agent is made and opened, every procedure's
// output objects become the host records and views the agents read, and the agents are
// called in the host's order (presentation; init, dirf, add_output, setup, the view's rows,
// end_output and end_dir per object, end_dir, page, term per procedure; end_run and delete
// at the end).
#include "kernel/job/job_run.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "host/formats.h"
#include "host/oda.h"
#include "host/views.h"
#include "kernel/core/formats.h"
#include "kernel/graphics/graphplay.h"
#include "kernel/objects/hostclasses.h"
#include "kernel/job/job.h"
#include "kernel/job/job_report.h"
#include "kernel/job/job_graphs.h"
#include "kernel/job/job_values.h"
#include "kernel/core/kernel.h"
#include "kernel/core/log.h"
#include "kernel/core/memory.h"
#include "kernel/objects/objects.h"
#include "kernel/objects/oda_records.h"
#include "kernel/core/options.h"
#include "kernel/core/encodings.h"
#include "kernel/datasets/dataset_store.h"
#include "kernel/objects/templates.h"
#include "kernel/objects/view_records.h"
#include "kernel/files/files.h"

namespace kernel {

using host::AttributeItem;
using host::Object;
using host::Status;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

using namespace job_values;

// A numeric column's kind: its values are doubles.
constexpr int32_t numeric_kind = host::type::real;
// The missing code of the host's standard missing value ".".
constexpr int32_t missing_dot = -2;

// Presentation items by the destination key that gives them. Paths are of files kelhost
// opens under the output directory.
enum class ItemForm { text, integer, flag };
struct PresentationKey {
  const char* key;
  int16_t code;
  ItemForm form;
};
constexpr PresentationKey presentation_keys[] = {
    {"file", 527, ItemForm::text},        {"url", 551, ItemForm::text},
    {"path", 1870, ItemForm::text},       {"style", 380, ItemForm::text},
    {"encoding", 2578, ItemForm::text},   {"charset", 2020, ItemForm::text},
    {"trantab", 898, ItemForm::text},     {"record_separator", 897, ItemForm::text},
    {"meta", 1877, ItemForm::text},       {"head", 1878, ItemForm::text},
    {"text", 577, ItemForm::text},        {"tagset", 103, ItemForm::text},
    {"contents", 973, ItemForm::text},    {"frame", 971, ItemForm::text},
    {"pages", 975, ItemForm::text},       {"base", 977, ItemForm::text},
    {"graph_path", 1012, ItemForm::text}, {"comment", 558, ItemForm::text},
    {"stylesheet", 1874, ItemForm::text}, {"code", 2070, ItemForm::text},
    {"anchor", 555, ItemForm::text},      {"new_file", 559, ItemForm::integer},
    {"new_page", 372, ItemForm::flag},    {"pdfmark", 2263, ItemForm::flag},
    {"printed_contents", 2524, ItemForm::flag},
    {"title", 292, ItemForm::text},       {"subject", 2609, ItemForm::text},
    {"data_panel", 799, ItemForm::integer},
    {"keywords", 2610, ItemForm::text},   {"author", 2608, ItemForm::text},
};

// The agent's selectors the host sends.
namespace call {
constexpr int32_t init = 298;
constexpr int32_t term = 299;
constexpr int32_t add_output = 422;
constexpr int32_t end_output = 428;
constexpr int32_t page = 435;
constexpr int32_t end_run = 438;
constexpr int32_t presentation = 525;
constexpr int32_t dirf = 529;
constexpr int32_t end_dir = 530;
constexpr int32_t setup = 733;
}  // namespace call
// And those of the views.
namespace view_call {
constexpr int32_t process_data = 766;
constexpr int32_t format_row = 767;
}  // namespace view_call
constexpr int16_t byline_wanted = 444;
constexpr int16_t destination_label = 2701;

AttributeItem item(int16_t code, int16_t type) {
  AttributeItem i{};
  i.code = code;
  i.type = type;
  return i;
}
AttributeItem int_item(int16_t code, int64_t value) {
  AttributeItem i = item(code, host::type::int32);
  i.value.integer = value;
  return i;
}
AttributeItem address_item(int16_t code, int16_t type, void* address) {
  AttributeItem i = item(code, type);
  i.value.address = address;
  return i;
}
AttributeItem text_item(int16_t code, const std::string& text) {
  AttributeItem i = item(code, host::type::string);
  i.pointer = const_cast<char*>(text.data());
  i.length = static_cast<int32_t>(text.size());
  return i;
}

// The files under a directory with their sizes and times, to tell what a run wrote.
using Snapshot = std::map<std::string, std::pair<uintmax_t, fs::file_time_type>>;
Snapshot snapshot(const fs::path& directory) {
  Snapshot files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(directory, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    files[it->path().lexically_relative(directory).string()] = {it->file_size(ec),
                                                                it->last_write_time(ec)};
  }
  return files;
}

class JobRun {
 public:
  JobRun(Kernel& kernel, const json& job, const TableRows* rows, const JobFileRows* file_rows)
      : k_(kernel), job_(job), rows_(rows), file_rows_(file_rows) {}
  ~JobRun() {
    for (auto& d : destinations_)
      if (d->agent) k_.objects().destroy(d->agent);
  }

  // Every agent is made before any is opened, so that a destination whose module is missing
  // stops the run before a file is written.
  bool make_agents() {
    if (!job_.contains("destinations")) return true;
    const json& list = job_["destinations"];
    for (size_t i = 0; i < list.size(); ++i) {
      auto d = std::make_unique<Destination>();
      d->spec = &list[i];
      d->name = list[i]["name"].get<std::string>();
      find_destination(d->name, job_, d->cls);
      d->data_sets = d->cls.name_space == "ds" || d->cls.name_space == "fixed_output";
      std::string name_space = d->cls.name_space, class_name = "oda";
      AttributeItem items[] = {text_item(host::attr::class_namespace, name_space),
                               text_item(host::attr::class_name, class_name),
                               item(host::attr::created_object, host::type::object)};
      const Status status = k_.objects().factory_create(3, items);
      d->agent = static_cast<Object*>(items[2].value.address);
      if (host::failed(status) || !d->agent) {
        std::fprintf(stderr,
                     "kelhost: /destinations/%zu: the destination %s cannot be opened: its agent "
                     "class %s.ODA is not available: %s (status %08X)\n",
                     i, visible_text(d->name).c_str(), visible_text(name_space).c_str(),
                     Log::status_text(status).c_str(), static_cast<unsigned>(status));
        return false;
      }
      destinations_.push_back(std::move(d));
    }
    return true;
  }

  void run() {
    // An error a destination logged and then passed over (a failure it answered with 0, an
    // allocation it went on without) fails the run all the same: the log holds its message.
    const int64_t errors_before = k_.log().errors();
    assign_libraries();
    for (auto& d : destinations_) open(*d);
    if (job_.contains("procedures")) {
      const json& procedures = job_["procedures"];
      for (size_t p = 0; p < procedures.size(); ++p)
        for (auto& d : destinations_) {
          if (!d->open) continue;
          if (d->data_sets) {
            issue_requests(*d, p);
            run_data_set_procedure(*d, procedures[p]);
          } else {
            run_procedure(*d, procedures[p]);
          }
        }
    }
    for (auto& d : destinations_) {
      if (!d->open) continue;
      d->errors_seen = k_.log().errors();
      check(*d, "end_run", send(d->agent, call::end_run, {}));
      if (d->data_sets) end_requests(*d);
    }
    for (auto& d : destinations_) {
      check(*d, "delete", k_.objects().destroy(d->agent));
      d->agent = nullptr;
    }
    // The data sets are on disk only once their libraries are closed: a library that could
    // not be closed fails the run (it logs why), and its data sets are not named.
    k_.data_sets().finish();
    name_data_sets();
    if (k_.log().errors() > errors_before) failed_ = true;
  }

  bool failed() const { return failed_; }
  // A destination could not be opened at all (its body file, say).
  bool not_opened() const { return not_opened_; }

 private:
  struct Destination {
    const json* spec = nullptr;
    std::string name;
    DestinationClass cls;
    Object* agent = nullptr;
    bool open = false;
    int32_t presentation_record[8] = {};  // item 0 of presentation, whose word 4 XML.ODA sets
    Object* style_template = nullptr;
    // A data-set destination: its requests, each on its selection entry with the names of
    // the output objects it selects (upper case); the errors its agent had logged so far.
    bool data_sets = false;
    struct Request {
      host::SelectionEntry* entry;
      std::vector<std::string> select;
      size_t place;       // in the destination's requests
      bool warn;          // not NOWARN
      bool matched = false;
    };
    std::vector<Request> requests;
    std::vector<std::pair<size_t, size_t>> pending;  // (first procedure, request) to issue
    int64_t errors_seen = 0;
  };
  int64_t errors_checked_ = 0;  // the log's error lines at the last failed call

  Status send(Object* object, int32_t selector, std::vector<AttributeItem> items) {
    return k_.objects().send(object, nullptr, selector, static_cast<int32_t>(items.size()),
                             items.empty() ? nullptr : items.data());
  }

  // A failing call has been logged by the agent; the run goes on so that every destination
  // is still closed, and kelhost ends with status 1.
  bool check(Destination& d, const char* what, Status status) {
    if (!host::failed(status)) return true;
    failed_ = true;
    // A quiet failure was logged where it arose, as an error since the last check: a
    // further line would only repeat it.
    const int64_t errors = k_.log().errors();
    const bool logged = status == host::status::quiet_failure && errors > errors_checked_;
    errors_checked_ = errors;
    if (logged) return false;
    std::fprintf(stderr, "kelhost: destination %s: %s failed: %s (status %08X)\n",
                 visible_text(d.name).c_str(), what, Log::status_text(status).c_str(),
                 static_cast<unsigned>(status));
    failed_ = true;
    return false;
  }

  // A record of the host's own (a contents entry, a source, a formatter, an output object)
  // that could not be made: memory ran out here, where no agent saw it, so the run says so.
  bool made(Destination& d, const char* what, bool all_made) {
    return all_made || check(d, what, host::status::no_memory);
  }
  static bool made_records(const OutputObjectSpec& spec, const host::OutputObject* output) {
    for (const auto* lines : {&spec.titles, &spec.footnotes})
      if (std::find(lines->begin(), lines->end(), nullptr) != lines->end()) return false;
    return spec.source && spec.title_object && output;
  }

  void open(Destination& d) {
    const json& spec = *d.spec;
    std::deque<std::string> texts;  // the items point into them
    std::vector<AttributeItem> items{
        address_item(host::attr::positional, host::type::address, d.presentation_record)};
    // The destination's label, which its messages name.
    items.push_back(text_item(destination_label, d.name));
    // A printed destination says which printer it prints on.
    if (d.cls.printer_kind) items.push_back(int_item(d.cls.printer_kind, 1));
    if (!d.cls.tagset.empty() && !spec.contains("tagset")) {
      texts.push_back(d.cls.tagset);
      items.push_back(text_item(103, texts.back()));
    }
    for (const PresentationKey& key : presentation_keys) {
      if (!spec.contains(key.key)) continue;
      const json& value = spec[key.key];
      switch (key.form) {
        case ItemForm::text:
          texts.push_back(value.get<std::string>());
          items.push_back(text_item(key.code, texts.back()));
          break;
        case ItemForm::integer:
          items.push_back(int_item(key.code, value.get<int32_t>()));
          break;
        case ItemForm::flag:
          if (value.get<bool>()) items.push_back(int_item(key.code, 1));
          break;
      }
    }
    // A style that is there but could not be made (memory ran out) is no missing style: the
    // destination is not opened unstyled.
    const int64_t failures = k_.memory().failure_count();
    d.style_template = find_style(spec.value("style", ""));
    if (!made(d, "style", k_.memory().failure_count() == failures)) {
      not_opened_ = true;
      return;
    }
    d.errors_seen = k_.log().errors();
    d.open = check(d, "presentation", send(d.agent, call::presentation, items));
    if (!d.open) not_opened_ = true;
    if (d.open && d.data_sets && spec.contains("requests")) {
      // Each request is issued as the host's statement would be: before the first procedure
      // that makes an object it selects; one that selects none is issued now.
      const json& requests = spec["requests"];
      for (size_t i = 0; i < requests.size(); ++i) {
        const size_t first = first_procedure(requests[i]);
        if (first == no_procedure) {
          send_request(d, requests[i], i);
        } else {
          d.pending.push_back({first, i});
        }
      }
    }
    passed_over(d);
  }

  // The style the destination will use, for the style elements the views' records name.
  Object* find_style(const std::string& name) {
    Templates& t = k_.templates();
    Object* store = t.store();
    if (!name.empty()) {
      if (Object* found = t.lookup(store, name)) return found;
      if (Object* found = t.lookup(store, "Styles." + name)) return found;
    }
    return t.lookup(store, "Styles.Default");
  }
  Object* element(Destination& d, std::string_view name) {
    return d.style_template ? k_.templates().lookup(d.style_template, name) : nullptr;
  }

  // What one procedure makes the agents read, in the order they read it.
  struct Place {
    host::ContentsEntry* procedure = nullptr;
    host::ContentsEntry* group = nullptr;
    bool in_group = false;
    // The contents folders of the last object's path, outermost first, still open.
    std::vector<std::pair<std::string, host::ContentsEntry*>> folders;
  };

  void run_procedure(Destination& d, const json& procedure) {
    const std::string name = procedure["name"].get<std::string>();
    if (!check(d, "init", send(d.agent, call::init, {text_item(host::attr::name, name)}))) return;
    Place place;
    place.procedure =
        contents_entry(name, procedure.value("label", ""), nullptr, host::contents_flags::written);
    if (!made(d, "contents entry", place.procedure)) {
      check(d, "term", send(d.agent, call::term, {}));
      return;
    }
    check(d, "dirf",
          send(d.agent, call::dirf, {address_item(0, host::type::host_pointer, place.procedure)}));
    bool first = true;
    if (procedure.contains("output")) {
      for (const json& object : procedure["output"]) {
        if (object["kind"] == "by_group") {
          end_folders(d, place, 0);
          run_by_group(d, object, place, first);
        } else {
          run_object(d, object, place);
        }
        first = false;
      }
    }
    end_folders(d, place, 0);
    check(
        d, "end_dir",
        send(d.agent, call::end_dir, {address_item(0, host::type::host_pointer, place.procedure)}));
    check(d, "term", send(d.agent, call::term, {}));
  }

  // A by-group asks for a page of its own after the procedure's first output, links its view
  // (whose by-line the agent writes), and holds its objects between dirf and end_dir.
  void run_by_group(Destination& d, const json& group, Place place, bool first) {
    const std::string byline = group["byline"].get<std::string>();
    ++groups_;
    place.group = contents_entry(group.value("name", "ByGroup" + std::to_string(groups_)),
                                 group.value("label", byline), place.procedure,
                                 host::contents_flags::written | host::contents_flags::by_group);
    place.in_group = true;
    place.folders.clear();
    OutputObjectSpec spec;
    spec.source = k_.oda_records().make_source(0);
    spec.title_object = k_.oda_records().make_formatter();
    spec.contents = place.group;
    host::OutputObject* output = k_.oda_records().make_output_object(spec);
    Object* view = k_.oda_records().make_by_view(byline);
    if (!made(d, "by-group records", place.group && made_records(spec, output) && view) ||
        (!first && !check(d, "page", send(d.agent, call::page, {int_item(byline_wanted, 1)})))) {
      if (view) k_.objects().destroy(view);
      return;
    }
    check(d, "dirf",
          send(d.agent, call::dirf, {address_item(0, host::type::host_pointer, place.group)}));
    check(d, "setup",
          send(d.agent, call::setup,
               {address_item(0, host::type::address, output),
                address_item(0, host::type::object, view)}));
    if (group.contains("output"))
      for (const json& object : group["output"]) run_object(d, object, place);
    end_folders(d, place, 0);
    check(d, "end_dir",
          send(d.agent, call::end_dir, {address_item(0, host::type::host_pointer, place.group)}));
    // Gone with the group: the agent's link to it is cleared, so later objects get no by-line.
    if (view) check(d, "by-group view delete", k_.objects().destroy(view));
  }

  std::vector<Object*> lines(const json& object, const char* key) {
    std::vector<Object*> made;
    if (!object.contains(key)) return made;
    for (const json& text : object[key])
      made.push_back(k_.oda_records().make_title_line('c', 0, text.get<std::string>()));
    return made;
  }

  // The object's contents entry, below the by-group's or the procedure's and its path's
  // folders; first_child chains the procedure, the by-group and the folders. Entries are told
  // apart by their identity (the key an agent's visited tree keeps them under), so a folder
  // shared by consecutive objects is one entry, written once and ended once.
  host::ContentsEntry* contents_entry(const std::string& name, const std::string& label,
                                      host::ContentsEntry* parent, int32_t flags) {
    host::ContentsEntry* entry = k_.oda_records().make_contents_entry(name, label, parent, flags);
    if (entry) entry->identity = ++entries_;
    return entry;
  }

  // Ends the open folders past the first keep, innermost first.
  void end_folders(Destination& d, Place& place, size_t keep) {
    while (place.folders.size() > keep) {
      check(d, "end_dir",
            send(d.agent, call::end_dir,
                 {address_item(0, host::type::host_pointer, place.folders.back().second)}));
      place.folders.pop_back();
    }
  }

  // The folders an object's path names: those the last object left open stay while the path
  // begins with them; the rest end, and the path's remaining folders open below.
  host::ContentsEntry* contents(Destination& d, const json& object, Place& place,
                                const std::string& kind) {
    std::vector<std::string> path;
    if (object.contains("path"))
      for (const json& folder : object["path"]) path.push_back(folder.get<std::string>());
    size_t shared = 0;
    while (shared < path.size() && shared < place.folders.size() &&
           place.folders[shared].first == path[shared])
      ++shared;
    end_folders(d, place, shared);
    host::ContentsEntry* parent = place.group ? place.group : place.procedure;
    if (!place.folders.empty()) parent = place.folders.back().second;
    for (size_t i = shared; i < path.size(); ++i) {
      host::ContentsEntry* folder =
          contents_entry(path[i], path[i], parent, host::contents_flags::written);
      if (!folder) return nullptr;
      place.folders.emplace_back(path[i], folder);
      parent = folder;
    }
    host::ContentsEntry* entry =
        contents_entry(object.value("name", kind), object.value("label", ""), parent,
                       host::contents_flags::written | host::contents_flags::leaf);
    if (!entry) return nullptr;
    std::vector<host::ContentsEntry*> chain{place.procedure};
    if (place.group) chain.push_back(place.group);
    for (const auto& folder : place.folders) chain.push_back(folder.second);
    // The procedure's, by-group's and folders' entries are shared: the chain is made anew.
    for (size_t i = 0; i < chain.size(); ++i)
      if (chain[i]) chain[i]->next = i + 1 < chain.size() ? chain[i + 1] : nullptr;
    entry->first_child = chain.front();
    return entry;
  }

  static const char* view_class(const std::string& kind) {
    if (kind == "table") return "table_view";
    if (kind == "tree") return "tree_view";
    if (kind == "graph") return "grseg_view";
    if (kind == "report") return "report_view";
    return "batch_view";
  }
  // The tagset, HTML, printer and RTF destinations have views of their own; the other markup
  // destinations use the markup views, and for graphs, which no markup view plays, the host's
  // graph view.
  static const char* view_namespace(const Destination& d, const std::string& kind) {
    if (d.cls.name_space == "xml") return "xml";
    if (d.cls.name_space == "html") return "html";
    if (d.cls.name_space == "printer") return "printer";
    if (d.cls.name_space == "rtf") return "rtf";
    return kind == "graph" ? "zun" : "markup";
  }

  Object* make_view(Destination& d, const char* class_name, const char* view_space) {
    std::string name_space = view_space, name = class_name;
    AttributeItem items[] = {text_item(host::attr::class_namespace, name_space),
                             text_item(host::attr::class_name, name),
                             item(host::attr::created_object, host::type::object),
                             address_item(host::attr::output_agent, host::type::object, d.agent),
                             address_item(host::attr::style, host::type::object, d.style_template)};
    if (!check(d, class_name, k_.objects().factory_create(5, items))) return nullptr;
    return static_cast<Object*>(items[2].value.address);
  }

  void run_object(Destination& d, const json& object, Place& place) {
    const std::string kind = object["kind"].get<std::string>();
    OutputObjectSpec spec;
    spec.source = k_.oda_records().make_source(place.in_group ? host::output_flags::by_line : 0);
    spec.title_object = k_.oda_records().make_formatter();
    spec.titles = lines(object, "titles");
    spec.footnotes = lines(object, "footnotes");
    spec.contents = contents(d, object, place, kind);
    spec.name = object.value("name", kind);
    spec.label = object.value("label", "");
    spec.contents_label = spec.label.empty() ? spec.name : spec.label;
    host::OutputObject* output = k_.oda_records().make_output_object(spec);
    if (!made(d, "output object", spec.contents && made_records(spec, output))) return;
    Object* view = make_view(d, view_class(kind), view_namespace(d, kind));
    if (!view) return;
    if (kind == "graph" && !check(d, "set_graph_names",
                                  set_graph_names(view, graph_library, graph_catalog,
                                                  object["name"].get<std::string>()))) {
      k_.objects().destroy(view);
      return;
    }
    // An agent without the operation (MARKUP.ODA's own subclasses) has nothing to do for it.
    const Status added =
        send(d.agent, call::add_output, {address_item(0, host::type::address, output)});
    if (!host::same_status(added, host::status::no_method)) check(d, "add_output", added);
    if (check(d, "setup",
              send(d.agent, call::setup,
                   {address_item(0, host::type::address, output),
                    address_item(0, host::type::object, view)}))) {
      if (kind == "table") {
        fill_table(d, view, object);
      } else if (kind == "tree") {
        fill_tree(d, view, object);
      } else if (kind == "graph") {
        play_graph(d, view);
      } else if (kind == "report") {
        run_report_object(d, view, object);
        view = nullptr;  // the report's run deletes its view
      } else {
        fill_listing(d, view, object);
      }
    }
    if (view) check(d, "view delete", k_.objects().destroy(view));
    check(d, "end_output",
          send(d.agent, call::end_output, {address_item(0, host::type::address, output)}));
    // The object's own entry ends as the procedure's and the by-group's do, so that the
    // contents of the next object stand beside it, not below it.
    if (spec.contents)
      check(d, "end_dir",
            send(d.agent, call::end_dir,
                 {address_item(0, host::type::host_pointer, spec.contents)}));
  }

  // The job was checked: the report reads as it did then.
  void run_report_object(Destination& d, Object* view, const json& object) {
    ReportSpec spec;
    JobError error;
    if (!read_report(object, "", spec, error)) {
      check(d, "report", host::status::bad_request);
      k_.objects().destroy(view);
      return;
    }
    check(d, "report", run_report(view, spec, [&](std::string_view name) { return element(d, name); }));
  }

  void fill_table(Destination& d, Object* view, const json& table) {
    host::TableViewPart* part = table_view_part(view);
    part->table.style = element(d, "Table");
    part->formatter = k_.oda_records().make_formatter();
    if (!made(d, "formatter", part->formatter)) return;
    const json& columns = table["columns"];
    std::vector<host::ColumnRecord*> records;
    std::vector<CellForm> forms;
    for (const json& c : columns) {
      host::ColumnRecord* r =
          add_table_column(view, c.value("header", ""), c.value("hidden", false));
      if (!check(d, "add_table_column", r ? host::status::ok : host::status::no_memory)) return;
      const CellForm& form = forms.emplace_back(cell_form(c));
      r->kind = form.numeric ? numeric_kind : 1;
      r->justification = c.value("justify", form.numeric ? "R" : "L")[0];
      r->width_a = c.value("width", 0);
      // An ID column: the columns up to the last one stand in every panel of a wide table.
      if (c.value("id", false)) r->cell_flags |= host::column_bits::cell_922;
      if (form.width > 0) {
        r->format_object = k_.oda_records().make_formatter(form.width, form.decimals);
        if (!made(d, "formatter", r->format_object)) return;
      }
      r->data_style = element(d, "Data");
      r->header_style = element(d, "Header");
      records.push_back(r);
    }
    if (table.contains("spans")) {
      for (const json& s : table["spans"]) {
        const SpanPlace where =
            s.value("place", "head") == "foot" ? SpanPlace::foot : SpanPlace::head;
        host::SpanRecord* r =
            add_spanning_text(view, where, s["text"].get<std::string>(),
                              records[s["first"].get<size_t>()], records[s["last"].get<size_t>()]);
        if (!check(d, "add_spanning_text", r ? host::status::ok : host::status::no_memory)) return;
        r->style = element(d, "Header");
      }
    }
    if (!check(d, "view setup", send(view, call::setup, {}))) return;
    // A numeric cell also carries its value as the 8 bytes of a double, which a destination
    // may write beside the formatted text; a missing value is the host's "." missing value.
    std::vector<double> values(columns.size());
    // One text a cell, its room kept from row to row.
    std::vector<std::string> numbers(columns.size());
    // Each cell's text: a number's in its string above, a text where the row holds it.
    std::vector<std::string_view> cells(columns.size());
    auto put_row = [&](const auto& row) {
      // Values left off the end of a row are missing values.
      for (size_t c = 0; c < columns.size(); ++c) {
        const auto& value = value_at(row, c);
        cells[c] = cell_text(value, forms[c], numbers[c]);
        if (records[c]->kind != numeric_kind) continue;
        values[c] = is_null(value) ? host::make_missing(missing_dot) : number_of(value);
        records[c]->data_pointer = &values[c];
        records[c]->value_2543 = sizeof(double);
      }
      return check(d, "set_table_row", set_table_row(view, part, cells)) &&
             check(d, "format_row", send(view, view_call::format_row, {}));
    };
    // Rows read again are those checked unless the file changed meanwhile: one that no longer
    // fits its columns stops the table.
    auto fits = [&](const auto& row) {
      if (row.size() > columns.size()) return false;
      for (size_t c = 0; c < row.size(); ++c)
        if (!is_null(row[c]) &&
            (records[c]->kind == numeric_kind ? !is_number(row[c]) : !is_text(row[c])))
          return false;
      return true;
    };
    if (!play_rows(table, fits, put_row)) return;
    end_table_rows(view);
  }

  void fill_tree(Destination& d, Object* view, const json& tree) {
    host::TreeViewPart* part = tree_view_part(view);
    part->tree.style = element(d, "Table");
    if (tree.contains("title") &&
        !check(d, "set_tree_title", set_tree_title(view, tree["title"].get<std::string>())))
      return;
    int32_t count = 0;
    if (tree.contains("entries")) {
      for (const json& e : tree["entries"]) {
        host::TreeEntry* entry =
            add_tree_entry(view, e["name"].get<std::string>(), e.value("value", ""));
        if (!check(d, "add_tree_entry", entry ? host::status::ok : host::status::no_memory)) return;
        ++count;
        if (!e.contains("lines")) continue;
        for (const json& line : e["lines"])
          if (!check(d, "add_tree_line",
                     add_tree_line(view, entry, line.get<std::string>()) ? 0
                                                                         : host::status::no_memory))
            return;
      }
    }
    check(d, "process_data", send(view, view_call::process_data, {int_item(0, count)}));
  }

  // A graph view answers setup and shows its graph in one format_row; the host's own graph
  // view has neither, and the agent's setup is all it gets.
  void play_graph(Destination& d, Object* view) {
    for (const auto& [what, selector] :
         {std::pair{"view setup", call::setup}, {"format_row", view_call::format_row}}) {
      const Status status = send(view, selector, {});
      if (!host::same_status(status, host::status::no_method) && !check(d, what, status)) return;
    }
  }

  void fill_listing(Destination& d, Object* view, const json& listing) {
    if (!check(d, "view setup", send(view, call::setup, {}))) return;
    if (!listing.contains("lines")) return;
    for (const json& line : listing["lines"]) {
      const std::string kind = line.value("kind", "d"), control = line.value("control", " ");
      if (!check(d, "set_batch_line",
                 set_batch_line(view, kind[0], control + line.value("text", ""))))
        return;
      if (!check(d, "format_row", send(view, view_call::format_row, {}))) return;
    }
  }

  // ---- the data-set destinations (DS, FIXED_OUTPUT)

  // The job's librefs, as database files under the output directory (the working directory
  // of the run).
  void assign_libraries() {
    if (!job_.contains("libraries")) return;
    for (const auto& [libref, file] : job_["libraries"].items()) {
      std::error_code ec;
      const fs::path path = fs::absolute(fs::path(file.get<std::string>()), ec);
      if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
      if (host::failed(k_.data_sets().assign_library(libref, path.string()))) {
        std::fprintf(stderr, "kelhost: /libraries/%s: the library cannot be assigned\n",
                     visible_text(libref).c_str());
        failed_ = true;
      }
    }
  }

  // An error the agent logged and passed over (its add_output and sel answer 0 after logging)
  // fails the run all the same. Each run of the destination's calls starts its count afresh,
  // so that no other destination's errors are taken for its own.
  void passed_over(Destination& d) {
    const int64_t errors = k_.log().errors();
    if (errors > d.errors_seen) failed_ = true;
    d.errors_seen = errors;
  }

  static std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
  }

  static constexpr size_t no_procedure = static_cast<size_t>(-1);

  // The index of the first procedure with an object (a by-group's included) that the request
  // selects by name.
  size_t first_procedure(const json& request) const {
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

  void issue_requests(Destination& d, size_t procedure) {
    d.errors_seen = k_.log().errors();
    for (const auto& [first, place] : d.pending)
      if (first == procedure) send_request(d, (*d.spec)["requests"][place], place);
    passed_over(d);
  }

  // A request goes on a new first selection entry, and the agent records it there.
  void send_request(Destination& d, const json& r, size_t place) {
    host::AgentHostData* data = k_.oda_records().agent_data(d.agent);
    if (!data) {
      check(d, "dataset", host::status::bad_request);
      return;
    }
    const std::string list(data->name_space, static_cast<size_t>(data->namespace_length));
    host::SelectionEntry* entry = k_.oda_records().add_selection(list, 0, &paths_.emplace_back());
    std::deque<std::string> texts;
    std::vector<AttributeItem> items;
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
    AttributeItem all = item(300, host::type::answered_string);
    all.pointer_as_integer = r.value("match_all", false) ? 1 : 0;
    items.push_back(all);
    const std::string persist = r.value("persist", "");
    const int32_t flags = (persist == "run" ? host::persistence::run
                           : persist == "proc" ? host::persistence::proc
                                               : host::persistence::none) |
                          (r.value("nowarn", false) ? 4 : 0);
    items.push_back(int_item(326, flags));
    if (!check(d, "dataset", send(d.agent, 286, items))) return;
    Destination::Request kept{entry, {}, place, !r.value("nowarn", false)};
    for (const json& name : r["select"]) kept.select.push_back(upper(name.get<std::string>()));
    d.requests.push_back(std::move(kept));
  }

  // A persisting request outlives the run's last boundary: the host ends every request of the
  // destination (sel with final set) before the agent goes.
  void end_requests(Destination& d) {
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

  // The names of the data sets the run wrote, from the notices the views gave. A view gives
  // its notice when it sets the data set up: one whose close did not put it in place (no
  // variables, a failed definition or write) is not named.
  void name_data_sets() {
    std::set<std::string> named;
    for (const LayerNotice& n : k_.oda_records().notices()) {
      if (n.selector != 543 || n.items.size() < 3 || n.items[0].integer != 6) continue;
      std::string name;
      if (n.items.size() == 3) {
        name = n.items[2].text;
        if (!k_.data_sets().written_path(name)) continue;
      } else {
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
    for (const std::string& name : k_.data_sets().named_written())
      if (named.insert(name).second)
        std::printf("kelhost: data set %s\n", visible_text(name).c_str());
  }

  void run_data_set_procedure(Destination& d, const json& procedure) {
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

  // The by variables' records go with dirf before the group's objects and with end_dir, last
  // first, after them; the by-group's own output object goes to the agent, which makes its
  // by-group view, and its by-line to that view.
  void run_data_set_group(Destination& d, const json& group) {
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
          r.length = std::max<int32_t>(static_cast<int32_t>(t.size()), 1);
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
    if (!made(d, "by-group output object", made_records(spec, output))) {
      for (auto r = records.rbegin(); r != records.rend(); ++r)
        check(d, "end_dir", send(d.agent, call::end_dir, {address_item(0, host::type::host_pointer, &*r)}));
      passed_over(d);
      return;
    }
    host::SelectionList* list = selections(d);
    if (list) list->current = nullptr;
    k_.oda_records().take_made_view();
    check(d, "add_output", send(d.agent, call::add_output, {address_item(0, host::type::address, output)}));
    Object* view = k_.oda_records().take_made_view();
    if (view && !k_.objects().is_object(view)) view = nullptr;
    if (view) {
      host::ByViewHostData* h = k_.oda_records().by_view_data(view);
      if (h) {
        h->source = k_.oda_records().make_data_source(0, static_cast<int32_t>(byline.size()));
        h->formatter = k_.oda_records().make_formatter();
      }
      if (made(d, "by-group view records", !h || (h->source && h->formatter)) &&
          check(d, "by-group view setup", send(view, call::setup, {})))
        check(d, "by-group view process_data",
              send(view, view_call::process_data,
                   {address_item(0, host::type::host_pointer, byline.data()), int_item(0, 1)}));
    }
    passed_over(d);
    if (group.contains("output"))
      for (const json& object : group["output"]) run_data_set_object(d, object);
    if (view) check(d, "by-group view delete", k_.objects().destroy(view));
    for (auto r = records.rbegin(); r != records.rend(); ++r)
      check(d, "end_dir", send(d.agent, call::end_dir, {address_item(0, host::type::host_pointer, &*r)}));
    passed_over(d);
  }

  host::SelectionList* selections(Destination& d) {
    host::AgentHostData* data = k_.oda_records().agent_data(d.agent);
    return data ? data->selections : nullptr;
  }

  static const char* data_view_kind(const std::string& kind) {
    if (kind == "table") return "TABLE_VIEW";
    if (kind == "tree") return "TREE_VIEW";
    if (kind == "graph") return "GRSEG_VIEW";
    if (kind == "report") return "REPORT_VIEW";
    return "BATCH_VIEW";
  }

  // An output object's path record: complete in itself unless the job says not, with one
  // element, whose data set the view names in its notice.
  host::PathRecord* object_path(bool complete) {
    host::PathRecord& element = paths_.emplace_back();
    element.flags = host::path_flags::walk_value;
    host::PathRecord& path = paths_.emplace_back();
    path.first = &element;
    path.flags = complete ? host::path_flags::complete : 0;
    return &path;
  }

  // Each request that selects the object by name takes it, in the order of the selection
  // list: its entry is marked current, the agent makes the view and hands it the request, and
  // the host fills the view and deletes it when the object is done.
  void run_data_set_object(Destination& d, const json& object) {
    const std::string kind = object["kind"].get<std::string>();
    const std::string name = upper(object.value("name", kind));
    std::vector<host::SelectionEntry*> matched;
    for (Destination::Request& r : d.requests) {
      if (!r.entry->request) continue;
      if (std::find(r.select.begin(), r.select.end(), name) == r.select.end()) continue;
      r.matched = true;
      matched.push_back(r.entry);
    }
    host::SelectionList* list = selections(d);
    for (host::SelectionEntry* entry : matched) {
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
      list->current = entry;
      k_.oda_records().take_made_view();
      check(d, "add_output", send(d.agent, call::add_output, {address_item(0, host::type::address, output)}));
      list->current = nullptr;
      Object* view = k_.oda_records().take_made_view();
      if (view && k_.objects().is_object(view)) fill_data_view(d, view, object, kind, output);
      passed_over(d);
    }
  }

  void fill_data_view(Destination& d, Object* view, const json& object, const std::string& kind,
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
    if (d.cls.name_space == "fixed_output") check(d, "end_output", send(view, call::end_output, {}));
    check(d, "view delete", k_.objects().destroy(view));
  }

  bool fill_data_table(Destination& d, Object* view, const json& table, const AttributeItem& handed) {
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
      std::string name = c.value("name", header);
      if (name.empty()) name = "Column" + std::to_string(i + 1);
      spec.header = header;
      spec.name = name;
      spec.hidden = c.value("hidden", false);
      if (form.numeric) {
        spec.type = host::type::real;
        spec.length = sizeof(double);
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
    auto put_row = [&](const auto& row) {
      for (size_t c = 0; c < records.size(); ++c) {
        const auto& value = value_at(row, c);
        host::DataColumn& r = *records[c];
        if (forms[c].numeric) {
          const double number = is_number(value) ? number_of(value) : host::make_missing(missing_dot);
          std::memcpy(r.value, &number, sizeof number);
          continue;
        }
        auto* text = static_cast<char*>(r.value);
        std::memset(text, ' ', static_cast<size_t>(r.length));
        if (!is_text(value)) continue;
        const std::string_view s = text_of(value);
        const size_t n = character_cut(s, static_cast<size_t>(r.length));
        std::memcpy(text, s.data(), n);
      }
      return check(d, "format_row", send(view, view_call::format_row, {}));
    };
    auto fits = [&](const auto& row) {
      if (row.size() > columns.size()) return false;
      for (size_t c = 0; c < row.size(); ++c)
        if (!is_null(row[c]) && (forms[c].numeric ? !is_number(row[c]) : !is_text(row[c])))
          return false;
      return true;
    };
    return play_rows(table, fits, put_row);
  }

  // The character columns' lengths: each column's longest text when the rows are in the job
  // (its tree or its file, read once more for this), else its width, else 200.
  std::vector<int32_t> character_lengths(const json& table) {
    const json& columns = table["columns"];
    std::vector<size_t> longest(columns.size(), 1);
    auto measure = [&](const auto& row) {
      for (size_t i = 0; i < row.size() && i < longest.size(); ++i)
        if (is_text(row[i])) longest[i] = std::max(longest[i], text_of(row[i]).size());
      return true;
    };
    const FileRows* kept = file_rows_ ? find_file_rows(file_rows_->tables, table) : nullptr;
    if (kept) {
      read_row_values(*file_rows_->in, kept->start, [&](RowValues row) { return measure(row); });
    } else if (table.contains("rows")) {
      for (const json& row : table["rows"]) measure(row);
    } else {
      for (size_t i = 0; i < columns.size(); ++i) {
        const int width = columns[i].value("width", 0);
        longest[i] = width > 0 ? static_cast<size_t>(width) : 200;
      }
    }
    std::vector<int32_t> lengths;
    for (size_t n : longest) lengths.push_back(static_cast<int32_t>(std::min<size_t>(n, 32767)));
    return lengths;
  }

  // The table's rows from wherever they are (the job file read again, the job's tree, or made
  // as the run asks), each through put; false when one stopped the table.
  template <class Fits, class Put>
  bool play_rows(const json& table, const Fits& fits, const Put& put) {
    if (const FileRows* kept = file_rows_ ? find_file_rows(file_rows_->tables, table) : nullptr) {
      bool stopped = false, changed = false;
      const bool read = read_row_values(*file_rows_->in, kept->start, [&](RowValues row) {
        if (!fits(row)) {
          changed = true;
          return false;
        }
        if (put(row)) return true;
        stopped = true;
        return false;
      });
      if (!read || changed) {
        std::fprintf(stderr, "kelhost: %s: the rows of a table are no longer those checked\n",
                     file_rows_->path.c_str());
        failed_ = true;
        return false;
      }
      return !stopped;
    }
    if (table.contains("rows")) {
      for (const json& row : table["rows"])
        if (!put(row)) return false;
    } else if (rows_) {
      json row;
      for (size_t index = 0; (*rows_)(index, row); ++index)
        if (!put(row)) return false;
    }
    return true;
  }

  // A tree of named values: each entry's name a text node, its value below it (a double when
  // the value is a number, else a text), its further lines texts below it too.
  bool fill_data_tree(Destination& d, Object* view, const json& tree, const AttributeItem& handed) {
    host::TreeViewPart* part = tree_view_part(view);
    if (tree.contains("entries")) {
      for (const json& e : tree["entries"]) {
        host::DataTreeNode* name = add_data_tree_node(view, nullptr, e["name"].get<std::string>());
        if (!check(d, "add_data_tree_node", name ? host::status::ok : host::status::no_memory)) return false;
        const std::string value = e.value("value", "");
        double number = 0;
        const char* end = value.data() + value.size();
        const auto parsed = std::from_chars(value.data(), end, number);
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

  // A listing's two columns: "Control" (the line's kind letter) and "Line" (its text, as long
  // as its longest line).
  bool fill_data_listing(Destination& d, Object* view, const json& listing, const AttributeItem& handed) {
    size_t longest = 1;
    if (listing.contains("lines"))
      for (const json& line : listing["lines"])
        longest = std::max(longest, line.value("text", "").size());
    ListingColumnSpec control{"Control", "", "", 1, -1};
    ListingColumnSpec text{"Line", "", "", static_cast<int32_t>(std::min<size_t>(longest, 32766)) + 1, -1};
    if (!check(d, "set_listing_columns",
               set_listing_columns(view, control, text, listing.value("label", ""))))
      return false;
    if (!check(d, "view setup", send(view, call::setup, {handed}))) return false;
    if (!listing.contains("lines")) return true;
    for (const json& line : listing["lines"]) {
      const std::string kind = line.value("kind", "d"), mark = line.value("control", " ");
      if (!check(d, "set_batch_line", set_batch_line(view, kind[0], mark + line.value("text", ""))))
        return false;
      if (!check(d, "format_row", send(view, view_call::format_row, {}))) return false;
    }
    return true;
  }

  Kernel& k_;
  const json& job_;
  const TableRows* rows_;  // null: tables have only the rows their job lists
  const JobFileRows* file_rows_;  // null: the rows a job lists are in its tree
  std::vector<std::unique_ptr<Destination>> destinations_;
  int groups_ = 0;
  int32_t entries_ = 0;
  std::deque<host::PathRecord> paths_;  // the selections' and data-set objects' path records
  bool failed_ = false;
  bool not_opened_ = false;
};

}  // namespace

namespace {
int run_checked_job(Kernel& kernel, const json& job, const std::string& out_dir, const TableRows* rows,
            const JobFileRows* file_rows) {
  std::error_code ec;
  fs::create_directories(out_dir, ec);
  const fs::path directory = fs::absolute(out_dir, ec);
  const fs::path back = fs::current_path(ec);
  // Destination files are named relative to the output directory.
  fs::current_path(directory, ec);
  if (ec) {
    std::fprintf(stderr, "kelhost: %s: cannot use the output directory (%s)\n",
                 visible_text(out_dir).c_str(),
                 ec.message().c_str());
    return 2;
  }
  const Snapshot before = snapshot(directory);
  kernel.files().set_one_writer_per_file(true);
  // The output layer starts as zuntini starts it: its context is the template store.
  Object* store = kernel.templates().store();
  kernel.host_classes().output_context().layer_context = store;
  if (!store)
    std::fprintf(stderr, "kelhost: the template store cannot be made: memory ran out\n");
  int status = 0;
  {
    JobRun run(kernel, job, rows, file_rows);
    if (!store || !store_graphs(kernel, job) || !run.make_agents()) {
      status = 2;
    } else {
      run.run();
      status = run.not_opened() ? 2 : run.failed() ? 1 : 0;
    }
  }
  // A file whose writing failed holds less than the run sent it: it is kept as far as it was
  // written, named as incomplete, never listed as written, and the run fails.
  const std::set<std::string>& lost = kernel.files().lost_output();
  if (!lost.empty() && status == 0) status = 1;
  for (const std::string& path : lost)
    std::fprintf(stderr, "kelhost: %s was not written whole\n", visible_text(path).c_str());
  for (const auto& [file, stamp] : snapshot(directory)) {
    auto it = before.find(file);
    if (it != before.end() && it->second == stamp) continue;
    const fs::path path = directory / file;
    if (lost.count(path.lexically_normal().string())) continue;
    std::printf("kelhost: wrote %s\n", visible_text(path.string()).c_str());
  }
  fs::current_path(back, ec);
  return status;
}
}  // namespace

int run_job(Kernel& kernel, const json& job, const std::string& out_dir) {
  return run_checked_job(kernel, job, out_dir, nullptr, nullptr);
}

int run_job(Kernel& kernel, const json& job, const std::string& out_dir, const TableRows& rows) {
  return run_checked_job(kernel, job, out_dir, rows ? &rows : nullptr, nullptr);
}

int run_job(Kernel& kernel, const json& job, const std::string& out_dir,
            const JobFileRows& file_rows) {
  return run_checked_job(kernel, job, out_dir, nullptr, &file_rows);
}

}  // namespace kernel
