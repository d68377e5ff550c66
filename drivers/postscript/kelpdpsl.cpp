// kelpdpsl: the PostScript printer driver. Its main fills an easel's device and aggregate
// entry tables: the driver's own entries, the framework's shared and aggregate entries, and
// the device manager's image services.
#include "common/frame.h"
#include "drivers/common/yugpagg.h"
#include "drivers/common/yugpdev.h"
#include "drivers/postscript/pslclr.h"
#include "drivers/postscript/psldraw.h"
#include "drivers/postscript/pslfont.h"
#include "drivers/postscript/pslimage.h"
#include "drivers/postscript/pslopen.h"
#include "host/services.h"

namespace {

template <typename Fn>
host::EaselEntry entry(Fn fn) {
  return reinterpret_cast<host::EaselEntry>(fn);
}

// The device manager calls with 2; any other call (a class load the host tries on every
// module) carries no entry tables.
host::Status kelpdpsl(int32_t flag, void* argument) {
  if (flag != 2 || !argument) return 0;
  auto* tables = static_cast<host::DriverTables*>(argument);
  if (!tables->device_entries || !tables->aggregate_entries) return 0;
  namespace de = host::device_entry;
  host::EaselEntry* t = tables->device_entries;
  t[de::geom] = entry(&yugp::yuggeom);
  t[de::orgn] = entry(&psl::yugorgn);
  t[de::eras] = entry(&psl::yugeras);
  t[de::flsh] = entry(&psl::yugflsh);
  t[de::fesl] = entry(&psl::yugfesl);
  t[de::info] = entry(&yugp::yuginfo);
  t[de::stat] = entry(&yugp::yugstat);
  t[de::back] = entry(&yugp::yugback);
  t[de::sclr] = entry(&psl::yugsclr);
  t[de::mode] = entry(&yugp::yugmode);
  t[de::styl] = entry(&psl::yugstyl);
  t[de::clip] = entry(&psl::yugclip);
  t[de::font] = entry(&psl::yugfont);
  t[de::qfat] = entry(&yugp::yugqfat);
  t[de::dot] = entry(&psl::yugdot);
  t[de::move] = entry(&psl::yugmove);
  t[de::draw] = entry(&psl::yugdraw);
  t[de::line] = entry(&psl::yugline);
  t[de::rect] = entry(&psl::yugrect);
  t[de::arc] = entry(&psl::yugarc);
  t[de::pie] = entry(&psl::yugpie);
  t[de::text] = entry(&psl::yugtext);
  t[de::pblt] = entry(&yugp::yugpblt);
  t[de::dagg] = entry(&psl::yugdagg);
  t[de::wagg] = entry(&yugudwag);
  t[de::dbag] = entry(&yugudbag);
  t[de::dmag] = entry(&yugudmag);
  t[de::djag] = entry(&yugudjag);
  t[de::bime] = entry(&psl::yugbime);
  t[de::rebi] = entry(&yugrebi);
  t[de::scmp] = entry(&yugscmp);
  t[de::wime] = entry(&psl::yugwime);
  t[de::rdim] = entry(&yugrdim);
  t[de::gpre] = entry(&psl::yuggpre);
  t[de::dqch] = entry(&psl::yugdqch);
  t[de::dgtf] = entry(&psl::yugdgtf);
  t[de::dgft] = entry(&yugp::yugdgft);
  t[de::dlrg] = entry(&yugp::yugdlrg);
  t[de::dfrg] = entry(&yugp::yugdfrg);
  t[de::dmcl] = entry(&psl::yugdmcl);
  t[de::dqcl] = entry(&psl::yugdqcl);
  t[de::dlcl] = entry(&psl::yugdlcl);
  t[de::dfrf] = entry(&psl::yugdfrf);
  t[de::dfft] = entry(&yugp::yugdfft);
  t[de::drcl] = entry(&psl::yugdrcl);
  t[de::dqft] = entry(&yugp::yugdqft);
  t[de::dtxs] = entry(&psl::yugdtxs);
  t[de::dsim] = entry(&yugdsim);
  t[de::qtbp] = entry(&psl::yugqtbp);
  t[de::uime] = entry(&psl::yuguime);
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

KEL_MODULE_FRAME(KELPDPSL, "kelpdpsl", kelpdpsl, host::entry_kind::driver, 0, 0,
                 "kelpdpsl: PostScript printer driver")
