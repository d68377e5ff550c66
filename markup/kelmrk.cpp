// kelmrk: the module of the markup destination base, which also carries the generic document
// layout. Its main routes class-load requests for the namespaces "zun", "markup" and
// "gendoc" to the loaders of their classes.
#include "common/frame.h"
#include "gendoc/envmgr.h"
#include "gendoc/genclr.h"
#include "gendoc/gendoc.h"
#include "gendoc/genenv.h"
#include "gendoc/genfont.h"
#include "gendoc/gengrh.h"
#include "gendoc/gentbl.h"
#include "gendoc/gentcell.h"
#include "gendoc/gentrow.h"
#include "markup/mrkdoc.h"
#include "markup/mrkelem.h"
#include "markup/mrkoda.h"
#include "markup/mrkrep.h"
#include "markup/mrkenv.h"
#include "markup/mrksect.h"
#include "markup/mrkstr.h"
#include "markup/mrkview.h"

namespace {

// Tried in table order: the namespaces "zun", "markup" and "gendoc", each with its classes.
// The loaders join as their classes are built.
constexpr kel::ClassRoute routes[] = {
    {"zun", "stream", &mrkstrld},
    {"zun", "stream_memory", &mrkstrmld},
    {"zun", "stream_flatfile", &mrkstrfld},
    {"zun", "stream_objectserver", &mrkstrold},
    {"zun", "stream_catalog", &mrkstrcld},
    {"markup", "document", &mrkdoc},
    {"markup", "section", &mrksect},
    {"markup", "table", &mrktbl},
    {"markup", "trow", &mrktrow},
    {"markup", "tcell", &mrktcell},
    {"markup", "font", &mrkfont},
    {"markup", "color", &mrkclr},
    {"markup", "env_mgr", &mrkenvm},
    {"markup", "oda", &mrkoda},
    {"markup", "environment", &mrkenv},
    {"markup", "table_view", &mrktbvl},
    {"markup", "tree_view", &mrktrel},
    {"markup", "batch_view", &mrkbchv},
    {"markup", "by_view", &mrkbyv},
    {"markup", "report_view", &mrkrptv},
    {"markup", "report_node", &mrkrnode},
    {"gendoc", "document", &gendoc},
    {"gendoc", "table", &gentbl},
    {"gendoc", "trow", &gentrow},
    {"gendoc", "tcell", &gentcell},
    {"gendoc", "font", &genfont},
    {"gendoc", "color", &genclr},
    {"gendoc", "environment", &genenv},
    {"gendoc", "env_mgr", &envmgr},
    {"gendoc", "graph", &gengrh},
};

host::Status kelmrk(int32_t flag, void* argument) {
  return kel::route_class(flag, argument, routes, "KELMRK  ");
}

}  // namespace

KEL_MODULE_FRAME(KELMRK, "kelmrk  ", kelmrk, host::entry_kind::class_router, 0x11E28E, 0,
                 "kelmrk: markup destination base and generic document layout")
