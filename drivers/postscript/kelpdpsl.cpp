// kelpdpsl: the PostScript printer driver. Its main fills an easel's device and aggregate
// entry tables: the driver's own entries, the framework's shared and aggregate entries, and
// the device manager's image services.
#include "common/frame.h"
#include "drivers/common/yugpdev.h"
#include "drivers/common/yugpentry.h"
#include "drivers/postscript/pslclr.h"
#include "drivers/postscript/psldraw.h"
#include "drivers/postscript/pslfont.h"
#include "drivers/postscript/pslimage.h"
#include "drivers/postscript/pslopen.h"
#include "host/services.h"

namespace {

// The shared slots first, then the driver's own.
host::Status kelpdpsl(int32_t flag, void* argument) {
  host::DriverTables* tables = driver_tables(flag, argument);
  // With no tables to fill, the call ends with 0, the same answer as after a full fill.
  if (!tables) return 0;
  // This has to run before the assignments below: a slot that both write then keeps the driver's
  // function, while a later call could put a shared one over it.
  fill_shared_entries(tables);
  namespace de = host::device_entry;
  host::EaselEntry* t = tables->device_entries;
  // Of the slots set here, geom, mode and pblt take yugp functions; the others take functions from
  // psl.
  t[de::geom] = easel_entry(&yugp::yuggeom);
  t[de::orgn] = easel_entry(&psl::yugorgn);
  t[de::eras] = easel_entry(&psl::yugeras);
  t[de::flsh] = easel_entry(&psl::yugflsh);
  t[de::fesl] = easel_entry(&psl::yugfesl);
  t[de::sclr] = easel_entry(&psl::yugsclr);
  t[de::mode] = easel_entry(&yugp::yugmode);
  t[de::styl] = easel_entry(&psl::yugstyl);
  t[de::clip] = easel_entry(&psl::yugclip);
  t[de::font] = easel_entry(&psl::yugfont);
  t[de::dot] = easel_entry(psl::yugdot);
  t[de::move] = easel_entry(psl::yugmove);
  t[de::draw] = easel_entry(psl::yugdraw);
  t[de::line] = easel_entry(&psl::yugline);
  t[de::rect] = easel_entry(psl::yugrect);
  t[de::arc] = easel_entry(psl::yugarc);
  t[de::pie] = easel_entry(psl::yugpie);
  t[de::text] = easel_entry(&psl::yugtext);
  t[de::pblt] = easel_entry(&yugp::yugpblt);
  t[de::dagg] = easel_entry(&psl::yugdagg);
  t[de::bime] = easel_entry(&psl::yugbime);
  t[de::wime] = easel_entry(&psl::yugwime);
  t[de::gpre] = easel_entry(&psl::yuggpre);
  t[de::dqch] = easel_entry(&psl::yugdqch);
  t[de::dgtf] = easel_entry(&psl::yugdgtf);
  // dmcl, dqcl, dlcl and drcl work on the same colour lists in the easel's printer block, so they
  // belong together: what dlcl loads is what the others query, change and release.
  t[de::dmcl] = easel_entry(&psl::yugdmcl);
  t[de::dqcl] = easel_entry(&psl::yugdqcl);
  t[de::dlcl] = easel_entry(&psl::yugdlcl);
  t[de::dfrf] = easel_entry(&psl::yugdfrf);
  t[de::drcl] = easel_entry(&psl::yugdrcl);
  t[de::dtxs] = easel_entry(&psl::yugdtxs);
  t[de::qtbp] = easel_entry(&psl::yugqtbp);
  t[de::uime] = easel_entry(&psl::yuguime);
  return 0;
}

}  // namespace

// kelpdpsl has internal linkage, so the frame that names it must stay in this source file.
KEL_MODULE_FRAME(KELPDPSL, "kelpdpsl", kelpdpsl, host::entry_kind::driver, 0, 0,
                 "kelpdpsl: PostScript printer driver")
