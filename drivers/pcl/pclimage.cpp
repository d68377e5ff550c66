// The PCL driver's image entry. An image is drawn while band 1 is current: a raster image
// goes straight into the output; a one-bit image goes into the bitmap and, on a page of
// several bands, into the journal as its prepared rows, so that every band gets its part.
#include "drivers/pcl/pclimage.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/wzstr.h"
#include "drivers/common/yugpimg.h"
#include "drivers/pcl/pcldraw.h"
#include "drivers/pcl/pcljournal.h"
#include "drivers/pcl/pclout.h"
#include "host/imageservices.h"
#include "host/services.h"

namespace pcl {
namespace {

// The image services of one call: released however the call ends.
struct Services {
  // Both pairs start null so that a return at any step ends and unloads just what that step had
  // obtained.
  host::ImageServices* object = nullptr;
  void* module = nullptr;
  host::ImageServices* mapping = nullptr;
  void* mapping_module = nullptr;
  ~Services() {
    // The mapping goes before the services object. Within a pair the object is ended first,
    // because its end entry is called through the object, and the module is given up after that.
    for (auto [s, m] : {std::pair{mapping, mapping_module}, std::pair{object, module}}) {
      if (s) s->end(s);
      if (m) widelet(m, 0);
    }
  }
  host::Status operate(int32_t operation, int32_t count, void** arguments) const {
    return object->operate(object, operation, count, arguments);
  }
};

}  // namespace

int32_t one_bit_rows(const host::ImageRecord& image, int32_t sx, int32_t sy, int32_t width, int32_t height,
                     uint8_t* out, int32_t* count) {
  *count = 0;
  if (sx != 0) width -= 8 - sx % 8;
  if (width <= 0 || height <= 0 || sx < 0 || sy < 0 || image.row_bytes <= 0 || !image.samples) return 0;
  const int32_t bytes = (width + 7) / 8;
  // The mask covers the pixels used in the last byte: a width of 10 takes 2 bytes, and 0xFF00 >> 2
  // is 0x3FC0, cut to 0xC0 for the two leftmost pixels. A multiple of 8 uses the whole byte. The
  // XOR below inverts the bits under the mask and carries the others over as they are.
  const auto end_mask = static_cast<uint8_t>(width % 8 ? 0xFF00 >> (width % 8) : 0xFF);
  const int32_t columns = image.row_stride > 0 ? image.row_stride : 1;
  // The source's size in bytes, counted in whole rows: 6400 pixels at a stride of 640 are 10 rows,
  // or 800 bytes at 80 bytes a row. The 64-bit type keeps the product and the offsets compared
  // with it from overflowing.
  const int64_t available = int64_t{image.pixel_count / columns} * image.row_bytes;
  for (int32_t i = 0; i < height; ++i) {
    const int64_t from = (int64_t{sy} + i) * image.row_bytes + (sx + 7) / 8;
    if (from + bytes > available) break;
    const uint8_t* source = image.samples + from;
    // The output is packed at bytes a row, whatever the source's row length, so the caller must
    // provide height * bytes.
    uint8_t* to = out + int64_t{i} * bytes;
    for (int32_t k = 0; k + 1 < bytes; ++k) to[k] = static_cast<uint8_t>(~source[k]);
    to[bytes - 1] = static_cast<uint8_t>(end_mask ^ source[bytes - 1]);
    ++*count;
  }
  return bytes;
}

host::Status yugwime(intptr_t image_word, intptr_t sx_word, intptr_t sy_word, void* handle, intptr_t x_word,
                     intptr_t y_word, intptr_t width_word, intptr_t height_word, intptr_t) {
  auto* image = reinterpret_cast<host::ImageRecord*>(image_word);
  PrinterBlock* block = printer_block_of(handle);
  if (!block || !block->device.output || !block->device.raster || !image) return 0;
  PclDevice* d = &block->device;
  host::Easel* easel = d->easel;
  auto width = static_cast<int32_t>(width_word), height = static_cast<int32_t>(height_word);
  // 1.
  Services services;
  // The module is stored in services even when no object comes back, so the destructor can still
  // give it up.
  services.object = yugploadimage(&services.module);
  if (!services.object) return 1;
  services.object->flags |= host::image_services_started;
  void* taken[1] = {image};
  if (host::failed(services.object->start(services.object, services.object->argument)) ||
      host::failed(services.operate(host::image_operation::prepare, 1, taken)))
    return 0;
  // 2.
  if (image->destination_width > 0 || image->destination_height > 0) {
    double size[2] = {static_cast<double>(image->destination_width), static_cast<double>(image->destination_height)};
    void* sizes[2] = {&size[0], &size[1]};
    if (host::failed(services.operate(host::image_operation::scale, 2, sizes))) return 0;
    // The scaled size replaces the caller's when either side is given. A destination of 200 by 0
    // therefore leaves height at 0, and step 7 then copies nothing.
    width = image->destination_width;
    height = image->destination_height;
  }
  // 3.
  if (d->colour_depth <= 1 && image->kind != 2) {
    double gamma = d->gamma;
    // About 1.1e-13 for a gamma near 1, so a value that differs from 1 by rounding alone does not
    // cost a correction pass.
    const double tolerance = 500 * std::numeric_limits<double>::epsilon() * std::max(std::fabs(gamma), 1.0);
    if (std::fabs(gamma - 1) > tolerance) {
      void* argument[1] = {&gamma};
      if (const host::Status s = services.operate(host::image_operation::gamma, 1, argument); host::failed(s)) return s;
    }
    void* none[1] = {nullptr};
    // A failed gamma or one-bit request hands its status to the caller, whereas a failed prepare,
    // scale or convert ends quietly with 0.
    if (const host::Status s = services.operate(host::image_operation::one_bit, 1, none); host::failed(s)) return s;
  }
  // 4.
  void* answer[1] = {nullptr};
  if (host::failed(services.operate(host::image_operation::convert, 1, answer)) || !answer[0]) return 0;
  auto* descriptor = static_cast<host::ImageRecord*>(answer[0]);
  const int32_t x = static_cast<int32_t>(x_word) - easel->status.origin_x;
  const int32_t y = static_cast<int32_t>(y_word) - easel->status.origin_y;
  // 5.
  if (descriptor->kind == 1 &&
      host::failed(yugpmapimage(&descriptor, &services.mapping, &services.mapping_module)))
    return image_services_failed;
  // From here the page counts as drawn on, even if step 7 finds no rows to copy. yugfesl consults
  // the flag when it chooses the copy count.
  d->page_blank = 0;
  // 6.
  if (descriptor->kind == 0 || descriptor->kind == 3) {
    // This path writes no journal record, so the replay into later bands does not repeat it.
    pcl_image(d, *descriptor, x, y);
    return 0;
  }
  // 7.
  if (descriptor->kind != 2 || width <= 0 || height <= 0) return 0;
  const int64_t size = int64_t{height} * ((width + 7) / 8);
  // The 18 bytes are the journal record's opcode (2) and its four integers (16). With them the
  // record's length must still fit in 32 bits.
  if (size > INT32_MAX - 18) return 0;
  host::PoolObject* pool = easel->context->pool;
  auto* rows = static_cast<uint8_t*>(vmalcp_handler(pool, static_cast<uint32_t>(size), 6));
  if (!rows) {
    ymemmsg(static_cast<int32_t>(size));
    return 0;
  }
  int32_t count = 0;
  // one_bit_rows can only narrow the width, so a buffer sized from the full width is large enough.
  // count may come back below height when the source runs out.
  const int32_t bytes = one_bit_rows(*descriptor, static_cast<int32_t>(sx_word), static_cast<int32_t>(sy_word), width,
                                     height, rows, &count);
  if (bytes > 0 && count > 0) {
    // The position is cut down to a whole byte: with a shift of 3, x = 21 gives byte 2.
    const int32_t x_byte = x >> d->raster->state->byte_shift;
    copy_rows(d->raster, x_byte, y, count, bytes, rows);
    if (journaling(d)) {
      // The order of the four integers is the one yugprje reads back. The rows are stored after
      // inversion, so the replay can pass them to copy_rows as they stand.
      const JournalItem items[6] = {{18, journal_op::bitmap_rows}, {9, x_byte}, {9, y}, {9, count}, {9, bytes},
                                    {24, 0, rows, count * bytes}};
      yugpwje(static_cast<host::FileHandle*>(d->journal), items, 6, 18 + count * bytes);
    }
  }
  // The rows can go now, because yugpwje has put them into its own buffer and written that before
  // it returns.
  vmfree_handler(pool, rows, 0, 4);
  return 0;
}

}  // namespace pcl
