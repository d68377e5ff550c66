// kelpdpdf: the PDF printer driver. Its main fills an easel's device and aggregate entry
// tables: the driver's own entries, the framework's shared and aggregate entries, and the
// device manager's image services.
#include "common/frame.h"
#include "drivers/common/yugpagg.h"
#include "drivers/common/yugpdev.h"
#include "drivers/pdf/pdfclr.h"
#include "drivers/pdf/pdfdraw.h"
#include "drivers/pdf/pdffnt.h"
#include "host/services.h"

namespace {

template <typename Fn>
host::EaselEntry entry(Fn fn) {
  return reinterpret_cast<host::EaselEntry>(fn);
}

// The device manager calls with 2; any other call (a class load the host tries on every
// module) carries no entry tables.
host::Status kelpdpdf(int32_t flag, void* argument) {
  if (flag != 2 || !argument) return 0;
  auto* tables = static_cast<host::DriverTables*>(argument);
  if (!tables->device_entries || !tables->aggregate_entries) return 0;
  namespace de = host::device_entry;
  host::EaselEntry* t = tables->device_entries;
  t[de::geom] = entry(&yugp::yuggeom);
  t[de::orgn] = entry(&pdf::yugorgn);
  t[de::eras] = entry(&pdf::yugeras);
  t[de::flsh] = entry(&pdf::yugflsh);
  t[de::fesl] = entry(&pdf::yugfesl);
  t[de::info] = entry(&yugp::yuginfo);
  t[de::stat] = entry(&yugp::yugstat);
  t[de::back] = entry(&yugp::yugback);
  t[de::sclr] = entry(&pdf::yugsclr);
  t[de::mode] = entry(&yugp::yugmode);
  t[de::styl] = entry(&pdf::yugstyl);
  t[de::clip] = entry(&pdf::yugclip);
  t[de::font] = entry(&pdf::yugfont);
  t[de::qfat] = entry(&yugp::yugqfat);
  t[de::dot] = entry(&pdf::yugdot);
  t[de::move] = entry(&pdf::yugmove);
  t[de::draw] = entry(&pdf::yugdraw);
  t[de::line] = entry(&pdf::yugline);
  t[de::rect] = entry(&pdf::yugrect);
  t[de::arc] = entry(&pdf::yugarc);
  t[de::pie] = entry(&pdf::yugpie);
  t[de::text] = entry(&pdf::yugtext);
  t[de::pblt] = entry(&yugp::yugpblt);
  t[de::dagg] = entry(&pdf::yugdagg);
  t[de::wagg] = entry(&yugudwag);
  t[de::dbag] = entry(&yugudbag);
  t[de::dmag] = entry(&yugudmag);
  t[de::djag] = entry(&yugudjag);
  t[de::bime] = entry(&pdf::yugbime);
  t[de::rebi] = entry(&yugrebi);
  t[de::scmp] = entry(&yugscmp);
  t[de::wime] = entry(&pdf::yugwime);
  t[de::rdim] = entry(&yugrdim);
  t[de::gpre] = entry(&pdf::yuggpre);
  t[de::dqch] = entry(&pdf::yugdqch);
  t[de::dgtf] = entry(&pdf::yugdgtf);
  t[de::dgft] = entry(&yugp::yugdgft);
  t[de::dlrg] = entry(&yugp::yugdlrg);
  t[de::dfrg] = entry(&yugp::yugdfrg);
  t[de::dmcl] = entry(&pdf::yugdmcl);
  t[de::dqcl] = entry(&pdf::yugdqcl);
  t[de::dlcl] = entry(&pdf::yugdlcl);
  t[de::dfrf] = entry(&pdf::yugdfrf);
  t[de::dfft] = entry(&yugp::yugdfft);
  t[de::drcl] = entry(&pdf::yugdrcl);
  t[de::dqft] = entry(&yugp::yugdqft);
  t[de::dtxs] = entry(&pdf::yugdtxs);
  t[de::dsim] = entry(&yugdsim);
  t[de::qtbp] = entry(&pdf::yugqtbp);
  t[de::uime] = entry(&yugp::yuguime);
  t[de::sime] = entry(&yugp::yugsime);
  namespace ae = host::aggregate_entry;
  host::EaselEntry* a = tables->aggregate_entries;
  a[ae::apnt] = entry(&yuguapnt);
  a[ae::alin] = entry(&yugualin);
  a[ae::abox] = entry(&yuguabox);
  a[ae::aarc] = entry(&yuguaarc);
  a[ae::enda] = entry(&yuguenda);
  a[ae::fagg] = entry(&yugufagg);
  a[ae::gbox] = entry(&yugugbox);
  return 0;
}

}  // namespace

KEL_MODULE_FRAME(KELPDPDF, "kelpdpdf", kelpdpdf, host::entry_kind::driver, 0, 0x20,
                 "kelpdpdf: PDF printer driver")
