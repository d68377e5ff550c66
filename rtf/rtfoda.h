// RTF.ODA, the RTF destination's output agent: its fields after MARKUP.ODA's, the routines
// its two files share (rtfoda.cpp its life, files and bookmarks; rtfpage.cpp its pages,
// titles, bylines and blank lines) and the writer of pieces both use.
#pragma once
#include <cstdarg>
#include <cstdint>
#include <string_view>

#include "common/attrs.h"
#include "common/putit.h"
#include "host/lookup.h"
#include "host/objects.h"
#include "markup/mrkoda.h"

namespace kel::rtf {

constexpr int32_t anchor_room = 40;

struct OdaFields {
  markup::OdaFields markup;
  host::Object* object_295;   // 295
  PutBlock* put;              // the document's (1777), from presentation
  int32_t value_836;          // 836: from presentation's 2507; the keep setting of tables
  int32_t data_panel;         // 799: DATAPANEL; -1 is taken as -3
  int32_t fresh;              // the document has had no section since it was made or renewed
  int32_t titles_changed;     // a title request without lines came since titles were written
  int32_t file_attribute;     // 526, 527 or 1866 of the last presentation that named a file
  int32_t anchor_length;
  int32_t anchor_base_length;
  int32_t anchor_number;
  int32_t page_start;         // the fifth item of init: bylines as each page starts
  int32_t byline_pending;
  int32_t skip_pard;          // the last line ended with \keepn
  int32_t byline_count;       // bylines since the last section start or init
  int32_t vspace_state;       // -1 after a page-starting section, 0 after setup, else 2418
  int32_t graph_flags;        // graph_flag bits, while a graph view's setup runs
  int32_t bookmark_written;
  int32_t value_1880;         // 1880
  int32_t page_started;       // from a section start to the first blank lines
  int32_t objects_on_page;
  host::StringField path_1870;  // 1870
  host::StringField stem;       // 1008
  host::StringField extension;  // 1009
  char anchor[anchor_room];     // not terminated
  host::LookupNode* visited;
};

namespace graph_flag {
constexpr int32_t titles = 0x1;     // the graph draws its titles
constexpr int32_t footnotes = 0x2;  // the graph draws its footnotes
}  // namespace graph_flag

namespace agent_selector {
constexpr int32_t vspace = 2164;
constexpr int32_t get_anchor = 2646;
constexpr int32_t paragraph = 996;
constexpr int32_t env_start = 803;
constexpr int32_t env_end = 804;
constexpr int32_t doc_end = 806;
constexpr int32_t close = 494;
constexpr int32_t table_start = 823;
constexpr int32_t table_end = 825;
constexpr int32_t row_start = 835;
constexpr int32_t row_end = 837;
constexpr int32_t format_cell = 839;
constexpr int32_t title_query = 263;
}  // namespace agent_selector

// The agent's part of an RTF.ODA object.
OdaFields& oda_fields(void* object, const void* class_argument);
bool traced(const OdaFields& f);
// The routine of the agent's parent class for the selector.
host::Status agent_parent(void* object, void* class_argument, int32_t selector, int32_t count,
                          host::AttributeItem* list);
// A trace line of the routine when the agent traces.
void agent_trace(const OdaFields& f, void* class_argument, int32_t selector, const char* what);
host::Status send_self(host::Object* agent, int32_t selector, ItemList items = {});

// Pieces written into the document's put block and flushed to the body member. Formatted
// texts are kept in the writer until its pieces are flushed; a full list or store is
// flushed first.
class PieceWriter {
 public:
  explicit PieceWriter(PutBlock* block);
  PieceWriter(const PieceWriter&) = delete;
  PieceWriter& operator=(const PieceWriter&) = delete;
  // Each answers 0 or the failure of a flush; after a failure nothing more is written.
  host::Status add(std::string_view text, int32_t flags);
  host::Status format(int32_t flags, const char* format, ...) __attribute__((format(printf, 3, 4)));
  host::Status flush();
  host::Status status() const { return status_; }

 private:
  static constexpr int32_t store_room = 2048;
  static constexpr int32_t piece_room = 199;
  PutBlock* block_;
  host::Status status_ = 0;
  int32_t used_ = 0;
  char store_[store_room];
};

// Page routines (rtfpage.cpp).
host::Status oda_vspace(void* object, void* class_argument, int32_t selector, int32_t count,
                        host::AttributeItem* list);
host::Status oda_byline(void* object, void* class_argument, int32_t selector, int32_t count,
                        host::AttributeItem* list);
host::Status oda_title(void* object, void* class_argument, int32_t selector, int32_t count,
                       host::AttributeItem* list);
host::Status oda_new_title(void* object, void* class_argument, int32_t selector, int32_t count,
                           host::AttributeItem* list);
host::Status oda_new_page(void* object, void* class_argument, int32_t selector, int32_t count,
                          host::AttributeItem* list);
// Blank lines before an output object, as vspace writes them.
host::Status write_vspace(host::Object* agent, OdaFields& f, int32_t lines);

}  // namespace kel::rtf

host::Status rtfoda(host::ClassLoadRequest* request);  // "rtf"."oda"
