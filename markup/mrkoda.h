// MARKUP.ODA, the output agent of the markup destinations: its instance data (which the
// agents below it read and write), selectors and attribute codes, and the routines its
// titles file shares with it. The agent never writes markup: it sends document events.
#pragma once
#include <cstdint>
#include <cstring>
#include <string_view>

#include "common/zuntf.h"
#include "host/contents.h"
#include "host/objects.h"
#include "host/output.h"
#include "host/services.h"

namespace kel::markup {

constexpr int32_t max_stored_titles = 10;
constexpr int32_t preference_room = 1024;

// The agent's fields, in one block that shares the start of ZUN.ODA's instance data.
struct OdaFields {
  host::HostWords host;               // trace switch, option bits, output context
  int32_t presented;
  host::Object* style_template;
  host::Object* string_manager;
  void* print_context;                // 1062
  host::Link by_view;                 // owner: the linked by-group view
  host::StringField procedure_name;   // 946
  host::StringField record_separator; // 897
  host::StringField translate_table;  // 898
  host::StringField meta_text;        // 1877
  host::StringField head_text;        // 1878
  host::StringField charset;          // 2020
  host::StringField encoding;         // 2578
  host::ContentsEntry* top_entry;     // set by dirf, cleared by end_dir
  host::Object* document;             // 1139, 765
  host::Object* object_slot;          // 2397
  host::Object* title_object;         // 944
  host::Object* title_lines[max_stored_titles];
  int32_t labelled_pages;             // 945
  int32_t labelled_pages_2;
  int32_t page_count;
  int32_t counted_pages;
  int32_t page_pending;
  int32_t first_page;
  int32_t title_count;
  int32_t value_371;
  int32_t value_619;
  int32_t default_371;
  int32_t default_619;
  int32_t footnotes_written;
  int32_t value_559;
  int32_t value_2327;
  int32_t page_mask;
  int32_t contents_mask;
  int32_t notice_suppressed;
  int32_t value_554;
  int32_t value_1642;                 // attribute 1792
  int32_t graph_view_kind;            // 0 other, 1 grseg_view, 2 graph_view
  uint8_t byline_wanted;
  char preference[preference_room];
  int32_t start_page_mode;            // 948
  TitleList* title_list;
  TitleList* footnote_list;
  int32_t title_list_built;
  int32_t footnote_list_built;
  int32_t value_2803;
  // Set while the agent has its documents write the author's own texts (titles, footnotes,
  // notes), which may be markup on purpose; every other text is cleaned whatever it looks like.
  int32_t author_text;
};

// The agent's part of an object of MARKUP.ODA or a class below it, found by the class name
// so that agents of other modules reach it too; null for anything else.
inline OdaFields* oda_fields(void* object) {
  if (!object) return nullptr;
  for (const host::ClassNode* n = static_cast<host::Object*>(object)->class_node; n;
       n = n->parent) {
    const host::ClassInfo* info = n->info;
    if (info->namespace_length == 6 && info->class_name_length == 3 &&
        std::memcmp(info->name_space, "MARKUP", 6) == 0 &&
        std::memcmp(info->class_name, "ODA", 3) == 0) {
      return reinterpret_cast<OdaFields*>(static_cast<uint8_t*>(object) + info->instance_offset);
    }
  }
  return nullptr;
}

// Whether the job asked for its titles, footnotes and notes to be taken as markup when they
// look like it (option MARKUP_TITLES, off by default): a job's texts are outside input, so
// without that choice every text is cleaned.
inline bool markup_titles_wanted() {
  int32_t value = 0;
  return !host::failed(xoptbgt("MARKUP_TITLES", &value)) && value != 0;
}

// While it lives, the texts the agent's documents clean are the author's own, when the job
// asked for the author's markup to pass.
class AuthorText {
 public:
  explicit AuthorText(OdaFields& f) : f_(f) { f_.author_text = markup_titles_wanted() ? 1 : 0; }
  ~AuthorText() { f_.author_text = 0; }
  AuthorText(const AuthorText&) = delete;
  AuthorText& operator=(const AuthorText&) = delete;

 private:
  OdaFields& f_;
};

// A document's no_clean answer: a text that, blanks aside, starts with '<' and ends with '>'
// is markup and is written as it stands, but only while the agent writes the author's own
// texts. A data value such as "<script>...</script>" is never taken for markup by its look.
inline int32_t author_markup(const OdaFields* agent, std::string_view text) {
  if (!agent || !agent->author_text) return 0;
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text.size() >= 2 && text.front() == '<' && text.back() == '>' ? 1 : 0;
}

namespace oda_selector {
constexpr int32_t title = 292;
constexpr int32_t init = 298;
constexpr int32_t term = 299;
constexpr int32_t end_output = 428;
constexpr int32_t page = 435;
constexpr int32_t end_run = 438;
constexpr int32_t new_title = 439;
constexpr int32_t byline = 444;
constexpr int32_t presentation = 525;
constexpr int32_t dirf = 529;
constexpr int32_t end_dir = 530;
constexpr int32_t setup = 733;
constexpr int32_t system_titles = 779;
constexpr int32_t make_dir = 780;
constexpr int32_t put_string = 820;
constexpr int32_t format_text = 838;
constexpr int32_t new_body = 947;
constexpr int32_t new_page = 948;
constexpr int32_t unnamed_952 = 952;
constexpr int32_t add_object = 953;
constexpr int32_t end_object = 957;
constexpr int32_t default_style = 2269;
constexpr int32_t default_color = 2295;
constexpr int32_t renew = 2358;
constexpr int32_t has_after_notes = 2464;
}  // namespace oda_selector

namespace oda_attr {
constexpr int16_t print_now = 358;          // title: type 13, print when the pointer word is set
constexpr int16_t page_writes_titles = 292;
constexpr int16_t title_object = 284;       // new_title
constexpr int16_t skip = 371;
constexpr int16_t new_page_at_start = 372;
constexpr int16_t end_of_procedure = 295;
constexpr int16_t byline_wanted = 444;
constexpr int16_t close_page = 494;
constexpr int16_t graph_titles = 554;
constexpr int16_t new_file_mode = 559;
constexpr int16_t user_text = 577;
constexpr int16_t keep = 619;
constexpr int16_t title_lines = 944;
constexpr int16_t labelled_pages = 945;
constexpr int16_t procedure_name = 946;
constexpr int16_t start_page_mode = 948;
constexpr int16_t begin_page = 949;
constexpr int16_t finish_page = 950;
constexpr int16_t first_of_procedure = 951;
constexpr int16_t document_view = 765;
constexpr int16_t document = 1139;
constexpr int16_t graph_footnotes_in = 1642;
constexpr int16_t graph_footnotes = 1792;
constexpr int16_t meta_text = 1877;
constexpr int16_t head_text = 1878;
constexpr int16_t charset = 2020;
constexpr int16_t body_start = 2128;
constexpr int16_t layer_context = 2327;
constexpr int16_t object_slot = 2397;
constexpr int16_t titles = 2418;
constexpr int16_t footnotes = 2419;
constexpr int16_t page_value = 2460;
constexpr int16_t document_text = 2700;
constexpr int16_t start_page_0 = 2703;
constexpr int16_t start_page_always = 2704;
constexpr int16_t start_page_minus = 2705;
constexpr int16_t first_body_page = 2726;
constexpr int16_t bottom_up = 1587;
constexpr int16_t written = 2778;
constexpr int16_t paragraph_mode = 2780;
constexpr int16_t reserved_width = 2802;
constexpr int16_t titles_in_body = 2803;
constexpr int16_t document_failed = 2648;
}  // namespace oda_attr

namespace oda_message {
constexpr int32_t set = 580;
constexpr int32_t no_style = 225;          // (length, name)
constexpr int32_t no_default_style = 226;
constexpr int32_t severity_set = 205;
}  // namespace oda_message

// The frame every framed routine runs in: trace, the document's failure check, the
// logging of a failure once and the quiet code for every failure.
struct OdaFrame {
  host::Object* agent;
  OdaFields* fields;
  host::ClassInfo* info;
  int32_t selector;
};
// Steps 1 and 2: false when the routine must end with *status at once; a failed read of the
// document leaves its status in *status for step 4.
bool frame_enter(const OdaFrame& frame, host::Status* status);
// Step 4.
host::Status frame_leave(const OdaFrame& frame, host::Status status);

// A routine's work inside the frame.
template <typename Work>
host::Status framed(const OdaFrame& frame, Work work) {
  host::Status status = host::status::ok;
  if (!frame_enter(frame, &status)) return status;
  if (!host::failed(status)) status = work();
  return frame_leave(frame, status);
}

// The titles routines (mrktitle.cpp).
host::Status oda_title(void* object, void* class_argument, int32_t selector, int32_t count,
                       host::AttributeItem* list);
host::Status oda_new_title(void* object, void* class_argument, int32_t selector, int32_t count,
                           host::AttributeItem* list);
host::Status oda_system_titles(void* object, void* class_argument, int32_t selector, int32_t count,
                               host::AttributeItem* list);

// The label of the first page of a procedure: the current top-level contents entry's label,
// when it has one.
bool entry_label(const host::ContentsEntry* entry, const char** text, int32_t* length);

// The document's failure word (2648); a failed read answers its status.
host::Status document_failed(host::Object* document, int32_t* failed);

}  // namespace kel::markup

host::Status mrkoda(host::ClassLoadRequest* request);
