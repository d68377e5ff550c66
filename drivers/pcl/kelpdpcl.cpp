// kelpdpcl: the PCL printer driver. Its main fills an easel's device and aggregate entry
// tables: the driver's own entries, the framework's shared and aggregate entries, and the
// device manager's image services.
#include "common/frame.h"
#include "drivers/common/yugpdev.h"
#include "drivers/common/yugpentry.h"
#include "drivers/pcl/pclagg.h"
#include "drivers/pcl/pcldraw.h"
#include "drivers/pcl/pclfont.h"
#include "drivers/pcl/pclimage.h"
#include "drivers/pcl/pclopen.h"
#include "host/services.h"

namespace {

// The shared slots first, then the driver's own.
host::Status kelpdpcl(int32_t flag, void* argument) {
  host::DriverTables* tables = driver_tables(flag, argument);
  // Without tables there is nothing to fill, and the result is 0 just as after a full run, so the
  // status does not tell the two cases apart.
  if (!tables) return 0;
  // Must run before the assignments below: where both fill the same slot, the driver's own entry
  // has to be the one that stays.
  fill_shared_entries(tables);
  namespace de = host::device_entry;
  // Slots are addressed by their device_entry index, so the order of the assignments among
  // themselves does not matter.
  host::EaselEntry* t = tables->device_entries;
  t[de::geom] = easel_entry(&pcl::yuggeom);
  t[de::orgn] = easel_entry(&pcl::yugorgn);
  t[de::eras] = easel_entry(&pcl::yugeras);
  t[de::flsh] = easel_entry(&pcl::yugflsh);
  t[de::fesl] = easel_entry(&pcl::yugfesl);
  t[de::sclr] = easel_entry(&pcl::yugsclr);
  t[de::mode] = easel_entry(&pcl::yugmode);
  t[de::styl] = easel_entry(&pcl::yugstyl);
  t[de::clip] = easel_entry(&pcl::yugclip);
  t[de::font] = easel_entry(&pcl::yugfont);
  t[de::dot] = easel_entry(&pcl::yugdot);
  t[de::move] = easel_entry(&pcl::yugmove);
  t[de::draw] = easel_entry(&pcl::yugdraw);
  t[de::line] = easel_entry(&pcl::yugline);
  t[de::rect] = easel_entry(&pcl::yugrect);
  t[de::arc] = easel_entry(&pcl::yugarc);
  t[de::pie] = easel_entry(&pcl::yugpie);
  t[de::text] = easel_entry(&pcl::yugtext);
  t[de::pblt] = easel_entry(&pcl::yugpblt);
  // Aggregates call yugmove, yugdraw, yugdot, yugrect, yugarc and yugpie directly, not through
  // this table; putting another routine in one of those slots does not change how aggregates are
  // drawn.
  t[de::dagg] = easel_entry(&pcl::yugdagg);
  t[de::bime] = easel_entry(&pcl::yugbime);
  t[de::wime] = easel_entry(&pcl::yugwime);
  t[de::gpre] = easel_entry(&pcl::yuggpre);
  t[de::dqch] = easel_entry(&pcl::yugdqch);
  t[de::dgtf] = easel_entry(&pcl::yugdgtf);
  t[de::dmcl] = easel_entry(&pcl::yugdmcl);
  t[de::dqcl] = easel_entry(&pcl::yugdqcl);
  t[de::dlcl] = easel_entry(&pcl::yugdlcl);
  t[de::dfrf] = easel_entry(&pcl::yugdfrf);
  t[de::drcl] = easel_entry(&pcl::yugdrcl);
  t[de::dtxs] = easel_entry(&pcl::yugdtxs);
  t[de::qtbp] = easel_entry(&pcl::yugqtbp);
  // The one entry set here that comes from the common yugp code instead of the pcl namespace.
  t[de::uime] = easel_entry(&yugp::yuguime);
  return 0;
}

}  // namespace

// The main has internal linkage, so this frame is where it is handed over as the module's driver
// entry.
KEL_MODULE_FRAME(KELPDPCL, "kelpdpcl", kelpdpcl, host::entry_kind::driver, 0, 0,
                 "kelpdpcl: PCL printer driver")
