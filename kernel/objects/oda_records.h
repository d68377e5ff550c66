// The host's side of the output road: ZUN.ODA, the parent of every output agent; the
// output-layer context class whose object (the template store) takes the output and
// contents notices; and the records an agent reads, which tests and the job runner build
// here: output objects, contents entries, source, title-line, formatter and by-group view
// objects.
#pragma once
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/datasets.h"
#include "host/oda.h"
#include "host/views.h"

namespace kernel {

class ObjectSystem;

// One item of a notice the output-layer context received, copied.
struct NoticeItem {
  int16_t type = 0;
  int64_t integer = 0;
  void* address = nullptr;
  std::string text;  // of a string item
};

struct LayerNotice {
  int32_t selector = 0;  // 531, 543, or 545 (select)
  std::vector<NoticeItem> items;
};

// What an output object is made of; lines may be null.
struct OutputObjectSpec {
  host::Object* source = nullptr;
  host::Object* title_object = nullptr;
  std::vector<host::Object*> titles;
  std::vector<host::Object*> footnotes;
  std::vector<host::Object*> objects;
  host::ContentsEntry* contents = nullptr;
  std::string name, label, contents_label;
  std::string view_kind;  // "TABLE_VIEW", "BY_VIEW" ...; empty: none
  host::PathRecord* path = nullptr;
};

class OdaRecords {
 public:
  OdaRecords() = default;
  OdaRecords(const OdaRecords&) = delete;
  OdaRecords& operator=(const OdaRecords&) = delete;

  // ZUN.ODA, ZUN.OUTPUT_LAYER, ZUN.BY_VIEW and the record classes; after the host classes.
  host::Status define(ObjectSystem& objects);

  // The last view an agent made (selector 125 to ZUN.ODA), taken once.
  void set_made_view(host::Object* view) { made_view_ = view; }
  host::Object* take_made_view() {
    host::Object* view = made_view_;
    made_view_ = nullptr;
    return view;
  }

  // The notices the output-layer context object took, in order.
  const std::vector<LayerNotice>& notices() const { return notices_; }
  void clear_notices() { notices_.clear(); }
  void add_notice(LayerNotice notice) { notices_.push_back(std::move(notice)); }

  // The records. Null when memory or the object system fails.
  // A source answering export_interface with these flags; 371 and 619 unanswered when absent.
  host::Object* make_source(int32_t flags, std::optional<int32_t> skip = std::nullopt,
                            std::optional<int32_t> keep = std::nullopt);
  // A title or footnote line: justification letters (0 for none) and its text.
  host::Object* make_title_line(char justification, char second, std::string_view text);
  // A formatter: texts as they are, numbers in the w.d field (width 0: 12.2).
  host::Object* make_formatter(int32_t width = 0, int32_t decimals = 0);
  host::Object* make_by_view(std::string_view byline);
  // A data-set view's source: attribute 313 (the object's state), 335 (a record's size), and
  // 331/330 the columns of a data set appended to (a list of column definitions, or of a
  // listing's columns; its count).
  host::Object* make_data_source(int32_t state, int32_t record_size, void* columns = nullptr,
                                 int32_t count = 0);
  // A template whose 263 answers the data set's type (none for an empty one).
  host::Object* make_data_template(std::string_view type);
  // An entry with a label has the label flag; flags are added to it. The path links (next,
  // first) are the caller's to set.
  host::ContentsEntry* make_contents_entry(std::string_view name, std::string_view label,
                                           host::ContentsEntry* parent = nullptr,
                                           int32_t flags = 0);
  host::OutputObject* make_output_object(const OutputObjectSpec& spec);

  // ZUN.ODA's own data in an agent (null for an object below no ZUN.ODA): a test may point
  // its namespace elsewhere, so that the agent makes views of another module.
  host::AgentHostData* agent_data(host::Object* agent);
  // ZUN.BY_VIEW's words in a by-group view: its source, formatter, agent and by-variables.
  host::ByViewHostData* by_view_data(host::Object* view);
  // The selection list of a destination by its name (any case), made on first use; entries
  // stay valid while the records live, also after they leave the list.
  host::SelectionList* selection_list(std::string_view destination);
  host::SelectionEntry* add_selection(std::string_view destination, int32_t persistence,
                                      host::PathRecord* path = nullptr);      // at the head
  host::SelectionEntry* append_selection(std::string_view destination, int32_t persistence,
                                         host::PathRecord* path = nullptr);   // at the end
  host::Status remove_selection(std::string_view destination, host::SelectionEntry* entry);

 private:
  static std::string destination_key(std::string_view destination);
  host::PoolObject* pool();
  host::Object* make(std::string_view class_name);

  std::vector<LayerNotice> notices_;
  host::Object* made_view_ = nullptr;
  host::PoolObject* pool_ = nullptr;
  std::map<std::string, std::unique_ptr<host::SelectionList>> selections_;
  std::deque<host::SelectionEntry> entries_;
};

}  // namespace kernel
