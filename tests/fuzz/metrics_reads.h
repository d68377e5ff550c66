// The font metrics readers as the printer drivers call them, for the fuzz targets that hand
// a metrics member to its reader before they run a job: the Courier member of the metrics
// catalog (KELHELP.coreprn under the reader kernel's catalogs), opened through the printers'
// font keys, read by the AFM reader as the PostScript and the PDF drivers read it, or by the
// tagged PCL metrics reader as the PCL driver reads it. What a reading leaves is freed as a
// device's close frees it.
#pragma once
#include <cstring>
#include <string_view>

#include "drivers/common/yugpfont.h"
#include "drivers/common/yugpomc.h"
#include "drivers/pcl/pcltfm.h"
#include "drivers/postscript/readps.h"
#include "kernel/core/kernel.h"
#include "kernel/core/tasks.h"

namespace fuzz_support {

// The printers name Courier's metrics member "Courier" by its font code 104.
inline FontKey courier_key(std::string_view printer) {
  FontKey key{};
  set_counted(key.printer, printer);
  set_counted(key.typeface, "Courier");
  set_counted(key.font_code, "104");
  return key;
}

// One reading of the AFM member, the PDF driver's when pdf is given: true when it was read
// through to EndFontMetrics and gave a width table (a member that is no AFM text at all, or
// has no character metrics, leaves a driver measuring with nothing of it).
inline bool read_afm(kernel::Kernel& k, std::string_view printer, psl::PdfMetrics* pdf) {
  psl::FontRecord font{};
  font.task_context = k.tasks().task_context();
  font.request.font.size = 100;  // ten points
  font.dots_per_point = 25.4 * 300 / 72;  // as a 300 dots an inch device sets it
  const FontKey key = courier_key(printer);
  if (yugpomc(&key, &font.metrics_member, font.task_context, "PSL     ") != 0) return false;
  const bool took = psl::readps(&font, pdf) == 0 && font.width_table;
  yugpcmc(font.metrics_member);
  host::PoolObject* pool = font.task_context->pool;
  for (psl::WidthEntry* table : {font.width_table, font.metrics_table})
    if (table) pool->release(pool, table, 0, 4);
  yugpfreefnt(font.task_context, &font.key_request);
  if (pdf) psl::release_characters(pool, pdf);
  return took;
}

// The AFM member read as the PostScript and the PDF drivers read it: true when both readings
// took it, so that a job would print with its metrics.
inline bool afm_member_read(kernel::Kernel& k) {
  const bool ps = read_afm(k, "POSTSCRIPT", nullptr);
  psl::PdfMetrics pdf{};
  return read_afm(k, "PDF", &pdf) && ps;
}

// The tagged PCL member read as the PCL driver reads Courier in its Western character set
// (symbol set 19U) at 300 dots an inch: true when the reader took it.
inline bool pcl_member_read(kernel::Kernel& k) {
  const FontKey key = courier_key("PCL5");
  MetricsCatalogBlock* member = nullptr;
  host::TaskContext* context = k.tasks().task_context();
  if (yugpomc(&key, &member, context, "PCL     ") != 0) return false;
  pcl::FontMetrics metrics{};
  metrics.context = context;
  metrics.size = 100;
  const host::Status status = pcl::readtfm(&metrics, member, 300, "19U", 3);
  yugpcmc(member);
  pcl::free_metrics(&metrics);
  return status == 0;
}

}  // namespace fuzz_support
