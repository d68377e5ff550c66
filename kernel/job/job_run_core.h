// What the parts of a job's run share: the items and selectors of the host's calls, a
// destination's state, the calls with the checks of what they answer, and a table's rows from
// wherever they are; and the run's part for the data-set destinations (DS, FIXED_OUTPUT),
// whose calls are in job_data_sets.cpp. For kelhost's job run alone.
#pragma once
#include <cstdint>
#include <cstdio>
#include <deque>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/oda.h"
#include "kernel/core/kernel.h"
#include "kernel/core/memory.h"
#include "kernel/core/log.h"
#include "kernel/files/files.h"
#include "kernel/job/job_rows.h"
#include "kernel/job/job_run.h"
#include "kernel/objects/objects.h"
#include "kernel/objects/oda_records.h"

namespace kernel::job_run {

using host::AttributeItem;
using host::Object;
using host::Status;
using nlohmann::json;

// The missing code of the host's standard missing value ".".
constexpr int32_t missing_dot = -2;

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

inline AttributeItem item(int16_t code, int16_t type) {
  AttributeItem i{};
  i.code = code;
  i.type = type;
  return i;
}
inline AttributeItem int_item(int16_t code, int64_t value) {
  AttributeItem i = item(code, host::type::int32);
  i.value.integer = value;
  return i;
}
inline AttributeItem address_item(int16_t code, int16_t type, void* address) {
  AttributeItem i = item(code, type);
  i.value.address = address;
  return i;
}
inline AttributeItem text_item(int16_t code, const std::string& text) {
  AttributeItem i = item(code, host::type::string);
  i.pointer = const_cast<char*>(text.data());
  i.length = static_cast<int32_t>(text.size());
  return i;
}

// The run's state and calls every part uses.
class RunCore {
 public:
  RunCore(Kernel& kernel, const json& job, const TableRows* rows, const JobFileRows* file_rows)
      : k_(kernel), job_(job), rows_(rows), file_rows_(file_rows),
        files_seen_(kernel.files().outputs().written_count()),
        failures_seen_(kernel.memory().failure_count()) {}

  bool failed() const { return failed_; }

 protected:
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
    // The files the run wrote while calls to it were made, and whether it stopped, or memory
    // ran out in one of its calls: then what it wrote may be damaged (a page left black), and
    // none of it is listed as written.
    std::vector<std::string> files;
    bool damaged = false;
  };
  int64_t errors_checked_ = 0;  // the log's error lines at the last failed call


  Status send(Object* object, int32_t selector, std::vector<AttributeItem> items) {
    return k_.objects().send(object, nullptr, selector, static_cast<int32_t>(items.size()),
                             items.empty() ? nullptr : items.data());
  }

  // A failing call has been logged by the agent; the run goes on so that every destination
  // is still closed, and kelhost ends with status 1.
  bool check(Destination& d, const char* what, Status status) {
    account(d, what, status);
    if (!host::failed(status)) return true;
    failed_ = true;
    // A quiet failure was logged where it arose, as an error since the last check, and so
    // was a failure whose message is the log's last line (a file that cannot be opened, with
    // its name and why): a further line would only repeat it.
    const int64_t errors = k_.log().errors();
    const bool logged = (status == host::status::quiet_failure && errors > errors_checked_) ||
                        k_.log().was_reported(status);
    errors_checked_ = errors;
    if (logged) return false;
    std::fprintf(stderr, "kelhost: destination %s: %s failed: %s (status %08X)\n",
                 visible_text(d.name).c_str(), what, Log::status_text(status).c_str(),
                 static_cast<unsigned>(status));
    failed_ = true;
    return false;
  }

  // What the call to d just made did besides its status: the files it wrote are its, and
  // memory that ran out in it is said with the destination and the step, since the module's
  // own message ("Out of memory.") names neither.
  void account(Destination& d, const char* what, Status status) {
    const OutputFiles& outputs = k_.files().outputs();
    for (; files_seen_ < outputs.written_count(); ++files_seen_)
      d.files.push_back(outputs.written_order()[files_seen_]);
    const int64_t failures = k_.memory().failure_count();
    const bool ran_out = failures != failures_seen_;
    failures_seen_ = failures;
    if (ran_out || host::same_status(status, host::status::quiet_failure)) d.damaged = true;
    if (ran_out)
      std::fprintf(stderr, "kelhost: destination %s: memory ran out in %s\n",
                   visible_text(d.name).c_str(), what);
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

  // The table's rows from wherever they are (the job file read again, the job's tree, or made
  // as the run asks), each through put; false when one stopped the table. A row read again
  // from the file is held in the standard library's strings: memory that runs out there
  // stops the table as the destination's own failures do.
  template <class Fits, class Put>
  bool play_rows(Destination& d, const json& table, const Fits& fits, const Put& put) {
    if (const FileRows* kept = file_rows_ ? find_file_rows(file_rows_->tables, table) : nullptr) {
      bool stopped = false, changed = false;
      bool read = false;
      try {
        read = read_row_values(*file_rows_->in, kept->start, [&](RowValues row) {
          if (!fits(row)) {
            changed = true;
            return false;
          }
          if (put(row)) return true;
          stopped = true;
          return false;
        });
      } catch (const std::bad_alloc&) {
        return check(d, "table rows", host::status::no_memory);
      }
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

  Kernel& k_;
  const json& job_;
  const TableRows* rows_;  // null: tables have only the rows their job lists
  const JobFileRows* file_rows_;  // null: the rows a job lists are in its tree
  std::deque<host::PathRecord> paths_;  // the selections' and data-set objects' path records
  bool failed_ = false;
  size_t files_seen_;       // the files written that a destination's call has claimed
  int64_t failures_seen_;   // the allocations refused by the last call's end
};

// The data-set destinations' part of the run: their librefs, their requests (each on a
// selection entry of its own), and for each object a request selects, the view the agent
// makes, filled with the object's values.
class DataSetRun : public RunCore {
 public:
  using RunCore::RunCore;

 protected:
  static constexpr size_t no_procedure = static_cast<size_t>(-1);

  // The job's librefs, as database files under the output directory (the working directory
  // of the run).
  void assign_libraries();
  // The index of the first procedure with an object (a by-group's included) that the request
  // selects by name.
  size_t first_procedure(const json& request) const;
  void issue_requests(Destination& d, size_t procedure);
  // A request goes on a new first selection entry, and the agent records it there.
  void send_request(Destination& d, const json& r, size_t place);
  // A persisting request outlives the run's last boundary: the host ends every request of the
  // destination (sel with final set) before the agent goes.
  void end_requests(Destination& d);
  // The names of the data sets the run wrote, from the notices the views gave. A view gives
  // its notice when it sets the data set up: one whose close did not put it in place (no
  // variables, a failed definition or write) is not named.
  void name_data_sets();
  void run_data_set_procedure(Destination& d, const json& procedure);

  // An error the agent logged and passed over (its add_output and sel answer 0 after logging)
  // fails the run all the same. Each run of the destination's calls starts its count afresh,
  // so that no other destination's errors are taken for its own.
  void passed_over(Destination& d);

 private:
  // The by variables' records go with dirf before the group's objects and with end_dir, last
  // first, after them; the by-group's own output object goes to the agent, which makes its
  // by-group view, and its by-line to that view.
  void run_data_set_group(Destination& d, const json& group);
  host::SelectionList* selections(Destination& d);
  // An output object's path record: complete in itself unless the job says not, with one
  // element, whose data set the view names in its notice.
  host::PathRecord* object_path(bool complete);
  // Each request that selects the object by name takes it, in the order of the selection
  // list: its entry is marked current, the agent makes the view and hands it the request, and
  // the host fills the view and deletes it when the object is done.
  void run_data_set_object(Destination& d, const json& object);
  void fill_data_view(Destination& d, Object* view, const json& object, const std::string& kind,
                      host::OutputObject* output);
  bool fill_data_table(Destination& d, Object* view, const json& table, const AttributeItem& handed);
  // The character columns' lengths: each column's longest text when the rows are in the job
  // (its tree or its file, read once more for this), else its width, else 200.
  std::vector<int32_t> character_lengths(const json& table);
  // A tree of named values: each entry's name a text node, its value below it (a double when
  // the value is a number, else a text), its further lines texts below it too.
  bool fill_data_tree(Destination& d, Object* view, const json& tree, const AttributeItem& handed);
  // A listing's two columns: "Control" (the line's kind letter) and "Line" (its text, as long
  // as its longest line).
  bool fill_data_listing(Destination& d, Object* view, const json& listing, const AttributeItem& handed);
};

}  // namespace kernel::job_run
