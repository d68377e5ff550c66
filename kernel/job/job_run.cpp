// The host's part of a run: each destination's agent is made and opened, every procedure's
// output objects become the host records and views the agents read, and the agents are
// called in the host's order (presentation; init, dirf, add_output, setup, the view's rows,
// end_output and end_dir per object, end_dir, page, term per procedure; end_run and delete
// at the end).
#include "kernel/job/job_run.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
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
#include "kernel/job/job_run_core.h"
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

using namespace job_run;
using namespace job_values;

// A numeric column's kind: its values are doubles.
constexpr int32_t numeric_kind = host::type::real;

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

constexpr int16_t byline_wanted = 444;
constexpr int16_t destination_label = 2701;

class JobRun : public DataSetRun {
 public:
  JobRun(Kernel& kernel, const json& job, const TableRows* rows, const JobFileRows* file_rows)
      : DataSetRun(kernel, job, rows, file_rows) {}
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
      closing(*d, "end_run", [&] { return send(d->agent, call::end_run, {}); });
      if (d->data_sets) end_requests(*d);
    }
    for (auto& d : destinations_) {
      closing(*d, "delete", [&] { return k_.objects().destroy(d->agent); });
      d->agent = nullptr;
    }
    for (auto& d : destinations_)
      if (d->damaged)
        for (const std::string& path : d->files) k_.files().note_lost(path);
    // The data sets are on disk only once their libraries are closed: a library that could
    // not be closed fails the run (it logs why), and its data sets are not named.
    k_.data_sets().finish();
    name_data_sets();
    if (k_.log().errors() > errors_before) failed_ = true;
  }

  // A destination could not be opened at all (its body file, say).
  bool not_opened() const { return not_opened_; }

 private:
  // A destination's end_run or delete, which may finish a file it joins only at its end (an
  // RTF document copies its parts in then): a file that the failing call closed holds what
  // was written of it, not the whole, though its own writes never failed.
  template <class Call>
  void closing(Destination& d, const char* what, const Call& call) {
    Files& files = k_.files();
    const std::set<std::string> open_before = files.open_output();
    if (check(d, what, call())) return;
    const std::set<std::string> open_after = files.open_output();
    for (const std::string& path : open_before)
      if (!open_after.count(path)) files.note_lost(path);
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
    const OutputFiles& outputs = k_.files().outputs();
    const size_t written_before = outputs.written_count();
    d.open = check(d, "presentation", send(d.agent, call::presentation, items));
    if (!d.open) {
      not_opened_ = true;
      // A file it began before it failed (memory ran out in its head, say) holds only that.
      for (size_t i = written_before; i < outputs.written_count(); ++i)
        k_.files().note_lost(outputs.written_order()[i]);
    }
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
    if (!play_rows(d, table, fits, put_row)) return;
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

  std::vector<std::unique_ptr<Destination>> destinations_;
  int groups_ = 0;
  int32_t entries_ = 0;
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
  kernel.files().set_one_writer_per_file(true);
  // Every output below the directory is opened through it, following no link.
  if (!kernel.files().output_directory().open(directory.string())) {
    std::fprintf(stderr, "kelhost: %s: cannot use the output directory (%s)\n",
                 visible_text(out_dir).c_str(), std::strerror(errno));
    fs::current_path(back, ec);
    return 2;
  }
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
  // written, named as incomplete, never listed as written, and the run fails. So is a file
  // that a destination began before it failed to open (memory ran out in its head, say).
  const std::set<std::string>& lost = kernel.files().lost_output();
  if (!lost.empty() && status == 0) status = 1;
  for (const std::string& path : lost)
    std::fprintf(stderr, "kelhost: %s was not written whole\n", visible_text(path).c_str());
  // The files the run opened and wrote, not whatever else changed in the directory meanwhile
  // (a log the user's shell sends into it). Only a file below the output directory is named,
  // and only while its name still leads to the file the run wrote: one that another process
  // removed or put another file in the place of is not the run's.
  const OutputFiles& outputs = kernel.files().outputs();
  for (const auto& [path, written] : outputs.written()) {
    if (written.listed.empty() || lost.count(path) || !outputs.still_written(path)) continue;
    std::printf("kelhost: wrote %s\n", visible_text(written.listed).c_str());
  }
  kernel.files().output_directory().close();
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
