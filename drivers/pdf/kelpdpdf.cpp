// kelpdpdf: the PDF printer driver. Its main fills an easel's device and aggregate entry
// tables: the driver's own entries, the framework's shared and aggregate entries, and the
// device manager's image services.
#include "common/frame.h"
#include "drivers/common/yugpdev.h"
#include "drivers/common/yugpentry.h"
#include "drivers/pdf/pdfclr.h"
#include "drivers/pdf/pdfdraw.h"
#include "drivers/pdf/pdffnt.h"
#include "host/services.h"

namespace {

// The shared slots first, then the driver's own.
host::Status kelpdpdf(int32_t flag, void* argument) {
  host::DriverTables* tables = driver_tables(flag, argument);
  // With no tables to fill there is nothing to do, and the call still answers 0.
  if (!tables) return 0;
  // This must stay ahead of the assignments below: for a slot that both set, the last one written
  // wins, so filling the shared entries later would replace the driver's own.
  fill_shared_entries(tables);
  namespace de = host::device_entry;
  // The slots are written in the caller's table through this pointer; one not named below keeps
  // what the shared fill or the caller put there.
  host::EaselEntry* t = tables->device_entries;
  // Four slots take the common yugp routines by name (geom, mode, pblt and uime); the others
  // assigned here take the pdf ones.
  t[de::geom] = easel_entry(&yugp::yuggeom);
  t[de::orgn] = easel_entry(&pdf::yugorgn);
  t[de::eras] = easel_entry(&pdf::yugeras);
  t[de::flsh] = easel_entry(&pdf::yugflsh);
  t[de::fesl] = easel_entry(&pdf::yugfesl);
  t[de::sclr] = easel_entry(&pdf::yugsclr);
  t[de::mode] = easel_entry(&yugp::yugmode);
  t[de::styl] = easel_entry(&pdf::yugstyl);
  t[de::clip] = easel_entry(&pdf::yugclip);
  t[de::font] = easel_entry(&pdf::yugfont);
  t[de::dot] = easel_entry(pdf::yugdot);
  t[de::move] = easel_entry(pdf::yugmove);
  t[de::draw] = easel_entry(pdf::yugdraw);
  t[de::line] = easel_entry(&pdf::yugline);
  t[de::rect] = easel_entry(pdf::yugrect);
  t[de::arc] = easel_entry(pdf::yugarc);
  t[de::pie] = easel_entry(pdf::yugpie);
  t[de::text] = easel_entry(&pdf::yugtext);
  t[de::pblt] = easel_entry(&yugp::yugpblt);
  t[de::dagg] = easel_entry(&pdf::yugdagg);
  t[de::bime] = easel_entry(&pdf::yugbime);
  t[de::wime] = easel_entry(&pdf::yugwime);
  t[de::gpre] = easel_entry(&pdf::yuggpre);
  t[de::dqch] = easel_entry(&pdf::yugdqch);
  t[de::dgtf] = easel_entry(&pdf::yugdgtf);
  t[de::dmcl] = easel_entry(&pdf::yugdmcl);
  t[de::dqcl] = easel_entry(&pdf::yugdqcl);
  t[de::dlcl] = easel_entry(&pdf::yugdlcl);
  t[de::dfrf] = easel_entry(&pdf::yugdfrf);
  t[de::drcl] = easel_entry(&pdf::yugdrcl);
  t[de::dtxs] = easel_entry(&pdf::yugdtxs);
  t[de::qtbp] = easel_entry(&pdf::yugqtbp);
  t[de::uime] = easel_entry(&yugp::yuguime);
  return 0;
}

}  // namespace

// The frame ties the module's name to the function above and marks it as a driver, so a rename has
// to be made in both.
KEL_MODULE_FRAME(KELPDPDF, "kelpdpdf", kelpdpdf, host::entry_kind::driver, 0, 0x20,
                 "kelpdpdf: PDF printer driver")
