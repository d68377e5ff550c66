// The RTF destination's tables and views: the loaders of RTF.TABLE, RTF.TROW and RTF.TCELL
// (rtftbl.cpp, rtftrow.cpp, rtftcell.cpp), which write a whole table at its end panel by
// panel, and of the views (rtfview.cpp), which add a few methods to the markup views and the
// host's graph view.
#pragma once
#include <cstdint>

#include "host/objects.h"

namespace kel::rtf {
// The number of decimal digits of x (the width of a table number in a frequency table's
// title): divisions by 10 until x falls below 1, at most 98; 0 beyond that.
int32_t fresize3(double x);
}  // namespace kel::rtf

host::Status rtftbl(host::ClassLoadRequest* request);    // "rtf"."table"
host::Status rtftrow(host::ClassLoadRequest* request);   // "rtf"."trow"
host::Status rtftcell(host::ClassLoadRequest* request);  // "rtf"."tcell"

host::Status rtftbvl(host::ClassLoadRequest* request);   // "rtf"."table_view"
host::Status rtftrel(host::ClassLoadRequest* request);   // "rtf"."tree_view"
host::Status rtfbyv(host::ClassLoadRequest* request);    // "rtf"."by_view"
host::Status rtfgsgvl(host::ClassLoadRequest* request);  // "rtf"."grseg_view"
host::Status rtfbchvl(host::ClassLoadRequest* request);  // "rtf"."batch_view"
host::Status rtfrptv(host::ClassLoadRequest* request);   // "rtf"."report_view"
host::Status rtfprtv(host::ClassLoadRequest* request);   // "rtf"."print_view"
host::Status rtfrepv(host::ClassLoadRequest* request);   // "rtf"."rep_view"
host::Status rtffrev(host::ClassLoadRequest* request);   // "rtf"."freq_view"
