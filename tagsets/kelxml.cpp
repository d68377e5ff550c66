// kelxml: the module of the tagset-driven markup destination. Its main routes class-load
// requests for the namespaces "xml", "latex" and "template" to the loaders of their classes.
#include "common/frame.h"
#include "tagsets/ltxenv.h"
#include "tagsets/xmldoc.h"
#include "tagsets/xmloda.h"
#include "tagsets/xmlstyle.h"
#include "tagsets/xmlview.h"
#include "tagsets/zunevt.h"

namespace {

// Tried in table order: "xml", then "latex", then "template". The loaders join as their
// classes are built. TEMPLATE.TAGSET is not routed: the host loads it through zuntagl.
constexpr kel::ClassRoute routes[] = {
    {"xml", "oda", &xmloda},
    {"xml", "document", &xmldoc},
    {"xml", "table", &xmltbl},
    {"xml", "trow", &xmltrow},
    {"xml", "tcell", &xmltcell},
    {"xml", "font", &xmlfont},
    {"xml", "color", &xmlclr},
    {"xml", "environment", &xmlenv},
    {"xml", "env_mgr", &xmlenvm},
    {"xml", "table_view", &xmltbvl},
    {"xml", "tree_view", &xmltrel},
    {"xml", "by_view", &xmlbyv},
    {"xml", "report_view", &xmlrptv},
    {"xml", "batch_view", &xmlbchv},
    {"xml", "grseg_view", &xmlgsgvl},
    {"xml", "rep_view", &xmlrepv},
    {"xml", "freq_view", &xmlfrev},
    {"xml", "print_view", &xmlprtv},
    {"latex", "font", &ltxfont},
    {"latex", "color", &ltxclr},
    {"latex", "environment", &ltxenv},
    {"latex", "env_mgr", &ltxenvm},
    {"template", "event", &zunevt},
};

host::Status kelxml(int32_t flag, void* argument) {
  return kel::route_class(flag, argument, routes, "KELXML  ");
}

}  // namespace

KEL_MODULE_FRAME(KELXML, "kelxml  ", kelxml, host::entry_kind::class_router, 0, 0,
                 "kelxml: tagset-driven markup destination")
