// The PDF driver's images: each drawn rectangle of an image becomes an image object written
// at once (Flate-compressed when the document compresses) and placed on the page with "cm"
// and "Do". Colour-mapped pixels become RGB bytes, or greys on a device without colour; a
// true-colour image is first mapped by the host's image services.
#include <algorithm>
#include <cstring>

#include "drivers/common/yugpimg.h"
#include "drivers/pdf/pdfclr.h"
#include "drivers/pdf/pdfdraw.h"
#include "drivers/pdf/pdfwrite.h"
#include "host/services.h"

namespace pdf {
namespace {

constexpr host::Status bad_image = host::aggregate_status::bad_aggregate;

struct Rgb {
  uint8_t red, green, blue;
};

// The grey of 8-bit components, rounded, at most 255.
uint8_t grey_of(Rgb c) {
  const double g = 0.3 * c.red + 0.59 * c.green + 0.11 * c.blue + 0.5;
  return static_cast<uint8_t>(std::min(g, 255.0));
}

// The colour of a map entry: a palette entry's high bytes, or a device colour's shown
// components.
Rgb entry_colour(const DocumentBlock* d, const host::ImageRecord* image, int32_t i) {
  if (image->kind == 3) {
    const auto* record = static_cast<const ColourRecord*>(yugprsget(d->colours, image->colour_handles[i]));
    if (!record) return {0, 0, 0};
    return {static_cast<uint8_t>(record->actual.red >> 8), static_cast<uint8_t>(record->actual.green >> 8),
            static_cast<uint8_t>(record->actual.blue >> 8)};
  }
  const uint16_t* p = image->palette + 3 * i;
  return {static_cast<uint8_t>(p[0] >> 8), static_cast<uint8_t>(p[1] >> 8), static_cast<uint8_t>(p[2] >> 8)};
}

}  // namespace

host::Status yugbime(void* handle, host::ImageRecord* image) {
  image->easel_kind = 2;
  image->driver_link = image;
  image->easel_handle = handle;
  return 0;
}

host::Status yugwime(intptr_t image_word, intptr_t c0_word, intptr_t r0_word, void* handle, intptr_t x_word,
                     intptr_t y_word, intptr_t width_word, intptr_t height_word) {
  auto* image = reinterpret_cast<host::ImageRecord*>(image_word);
  host::Easel* easel = easel_of(handle);
  DriverBlock* block = driver_block(easel);
  if (!block || !block->document.output) return 0;
  // An image of a kind without pixels the driver can read is refused before anything of it
  // is written.
  if (!image || image->kind < 0 || image->kind > 3 || !image->samples ||
      ((image->kind == 0 || image->kind == 3) &&
       (image->colour_count <= 0 || (image->kind == 0 ? !image->palette : !image->colour_handles))))
    return bad_image;
  const auto c0 = static_cast<int32_t>(c0_word), r0 = static_cast<int32_t>(r0_word);
  const auto x = static_cast<int32_t>(x_word), y = static_cast<int32_t>(y_word);
  const auto width = static_cast<int32_t>(width_word), height = static_cast<int32_t>(height_word);
  DocumentBlock* d = &block->document;
  // 1.
  preamble(easel);
  end_pending_path(d);
  if (width <= 0 || height <= 0 || c0 < 0 || r0 < 0) return 0;
  // 2.
  const bool grey_device = !easel->options.colour;
  // 3. The pixel buffer holds every row of the rectangle, three bytes a pixel.
  host::PoolObject* pool = d->context->pool;
  const int64_t size = int64_t{height} * 3 * width;
  if (size > INT32_MAX) return host::status::no_memory;
  auto* pixels = static_cast<uint8_t*>(vmalcp_handler(pool, static_cast<size_t>(size), 6));
  if (!pixels) return host::status::no_memory;
  host::ImageServices* services = nullptr;
  void* module = nullptr;
  auto finish = [&](host::Status status) {
    if (services) services->end(services);
    if (module) widelet(module, 0);
    vmfree_handler(pool, pixels, 0, 4);
    return status;
  };
  // 4.
  int32_t length = 0;
  int32_t bits = 8;
  bool grey_bytes = grey_device;
  if (image->kind == 2) {
    d->procedure_sets.grey_image = 1;
    grey_bytes = true;
    bits = std::clamp<int32_t>(image->bits_per_sample, 1, 8);
    // Each row of the rectangle from its column on, within the image's row.
    const int32_t row_bytes = std::max<int32_t>(image->row_bytes, 0);
    const int32_t out_bytes = (width * bits + 7) / 8;
    const int32_t from = c0 * bits / 8;
    const int32_t n = std::clamp(row_bytes - from, 0, out_bytes);
    for (int32_t r = 0; r < height; ++r, length += out_bytes)
      if (n > 0) std::memcpy(pixels + length, image->samples + int64_t{r0 + r} * row_bytes + from, static_cast<size_t>(n));
  } else {
    d->procedure_sets.colour_image = 1;
    if (image->kind == 1) {
      // A direct-colour image that cannot be mapped is not drawn.
      if (host::failed(yugpmapimage(&image, &services, &module))) return finish(0);
      if (image->kind != 0 || image->colour_count <= 0 || !image->palette) return finish(0);
    }
    const int32_t colours = image->colour_count;
    const int32_t stride = std::max<int32_t>(image->row_stride, 0);
    const int32_t columns = std::clamp(stride - c0, 0, width);
    for (int32_t r = 0; r < height; ++r) {
      const uint8_t* row = image->samples + int64_t{r0 + r} * stride + c0;
      for (int32_t i = 0; i < width; ++i) {
        const Rgb c = i < columns ? entry_colour(d, image, std::min<int32_t>(row[i], colours - 1)) : Rgb{0, 0, 0};
        if (grey_device) {
          pixels[length++] = grey_of(c);
        } else {
          pixels[length++] = c.red;
          pixels[length++] = c.green;
          pixels[length++] = c.blue;
        }
      }
    }
  }
  // 5.
  ImageEntry* e = add_image(d);
  if (!e) return finish(host::status::no_memory);
  e->object_number = d->next_object++;
  e->width = width;
  e->height = height;
  e->bits = bits;
  // The samples are greys whenever one byte holds a pixel.
  e->colour_space = grey_bytes ? 2 : 1;
  e->page = d->page_number;
  // 6.
  uint8_t* compressed = nullptr;
  e->data = pixels;
  e->data_length = length;
  if (d->compression_method == 3) {
    int32_t n = 0;
    const host::Status s = compress(d, pixels, length, &compressed, &n);
    if (!compressed) {
      std::memset(e, 0, sizeof *e);
      --d->next_object;
      return finish(s);
    }
    e->data = compressed;
    e->data_length = n;
    set_counted(e->filter, "/Filter /FlateDecode ");
  }
  // 7, 8.
  write_image_object(d, e);
  e->data = nullptr;
  ++d->image_count;
  if (compressed) vmfree_handler(pool, compressed, 0, 4);
  // 9.
  const int32_t shown_width = image->destination_width ? image->destination_width : width;
  const int32_t shown_height = image->destination_height ? image->destination_height : height;
  put_literal(d, "q ");
  yupxpdf(d, shown_width);
  put_literal(d, "0 0 ");
  yupxpdf(d, shown_height);
  yupxpdf(d, x);
  yupxpdf(d, d->page_base - y - shown_height);
  put_literal(d, "cm ");
  put_literal(d, counted_text(e->name));
  put_literal(d, " Do ");
  put_literal(d, "Q");
  put_literal(d, " ");
  // 10.
  return finish(0);
}

}  // namespace pdf
