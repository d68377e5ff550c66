// kelpdpcl: the PCL printer driver. Its main fills an easel's device and aggregate entry
// tables: the driver's own entries, the framework's shared and aggregate entries, and the
// device manager's image services.
#include "common/frame.h"
#include "drivers/common/yugpagg.h"
#include "drivers/common/yugpdev.h"
#include "drivers/pcl/pclagg.h"
#include "drivers/pcl/pcldraw.h"
#include "drivers/pcl/pclfont.h"
#include "drivers/pcl/pclimage.h"
#include "drivers/pcl/pclopen.h"
#include "host/services.h"

namespace {

template <typename Fn>
host::EaselEntry entry(Fn fn) {
  return reinterpret_cast<host::EaselEntry>(fn);
}

// The device manager calls with 2; any other call (a class load the host tries on every
// module) carries no entry tables.
host::Status kelpdpcl(int32_t flag, void* argument) {
  if (flag != 2 || !argument) return 0;
  auto* tables = static_cast<host::DriverTables*>(argument);
  if (!tables->device_entries || !tables->aggregate_entries) return 0;
  namespace de = host::device_entry;
  host::EaselEntry* t = tables->device_entries;
  t[de::geom] = entry(&pcl::yuggeom);
  t[de::orgn] = entry(&pcl::yugorgn);
  t[de::eras] = entry(&pcl::yugeras);
  t[de::flsh] = entry(&pcl::yugflsh);
  t[de::fesl] = entry(&pcl::yugfesl);
  t[de::info] = entry(&yugp::yuginfo);
  t[de::stat] = entry(&yugp::yugstat);
  t[de::back] = entry(&yugp::yugback);
  t[de::sclr] = entry(&pcl::yugsclr);
  t[de::mode] = entry(&pcl::yugmode);
  t[de::styl] = entry(&pcl::yugstyl);
  t[de::clip] = entry(&pcl::yugclip);
  t[de::font] = entry(&pcl::yugfont);
  t[de::qfat] = entry(&yugp::yugqfat);
  t[de::dot] = entry(&pcl::yugdot);
  t[de::move] = entry(&pcl::yugmove);
  t[de::draw] = entry(&pcl::yugdraw);
  t[de::line] = entry(&pcl::yugline);
  t[de::rect] = entry(&pcl::yugrect);
  t[de::arc] = entry(&pcl::yugarc);
  t[de::pie] = entry(&pcl::yugpie);
  t[de::text] = entry(&pcl::yugtext);
  t[de::pblt] = entry(&pcl::yugpblt);
  t[de::dagg] = entry(&pcl::yugdagg);
  t[de::wagg] = entry(&yugudwag);
  t[de::dbag] = entry(&yugudbag);
  t[de::dmag] = entry(&yugudmag);
  t[de::djag] = entry(&yugudjag);
  t[de::bime] = entry(&pcl::yugbime);
  t[de::rebi] = entry(&yugrebi);
  t[de::scmp] = entry(&yugscmp);
  t[de::wime] = entry(&pcl::yugwime);
  t[de::rdim] = entry(&yugrdim);
  t[de::gpre] = entry(&pcl::yuggpre);
  t[de::dqch] = entry(&pcl::yugdqch);
  t[de::dgtf] = entry(&pcl::yugdgtf);
  t[de::dgft] = entry(&yugp::yugdgft);
  t[de::dlrg] = entry(&yugp::yugdlrg);
  t[de::dfrg] = entry(&yugp::yugdfrg);
  t[de::dmcl] = entry(&pcl::yugdmcl);
  t[de::dqcl] = entry(&pcl::yugdqcl);
  t[de::dlcl] = entry(&pcl::yugdlcl);
  t[de::dfrf] = entry(&pcl::yugdfrf);
  t[de::dfft] = entry(&yugp::yugdfft);
  t[de::drcl] = entry(&pcl::yugdrcl);
  t[de::dqft] = entry(&yugp::yugdqft);
  t[de::dtxs] = entry(&pcl::yugdtxs);
  t[de::dsim] = entry(&yugdsim);
  t[de::qtbp] = entry(&pcl::yugqtbp);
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

KEL_MODULE_FRAME(KELPDPCL, "kelpdpcl", kelpdpcl, host::entry_kind::driver, 0, 0,
                 "kelpdpcl: PCL printer driver")
