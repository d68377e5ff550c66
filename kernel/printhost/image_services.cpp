// The host image services module KELZIMG, carried by the kernel: a module object per entry
// call, which maps a true-colour image to an image of at most 256 colours for the printer
// drivers, and keeps the images the printer destination reads from files by number. Tests
// can make a start or an operation fail.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

#include "host/imageservices.h"
#include "kernel/core/kernel.h"
#include "kernel/objects/modules.h"
#include "kernel/printhost/image_files.h"
#include "kernel/printhost/printhost.h"

namespace kernel {

namespace {

// The most colours that a one-byte index can tell apart.
constexpr int32_t whole_palette = 256;
// The colour cube of an image of more colours: six levels a component, 51 apart.
constexpr int cube_side = 6;
// Five steps of 51 reach exactly 255, so both black and white are in the cube.
constexpr int cube_step = 51;
constexpr host::Status refused = host::status::bad_request;

// The record points into the two vectors beside it, so the struct has to stay in place for as long
// as a caller may use the record. This is why it is held by unique_ptr.
struct MappedImage {
  host::ImageRecord record{};
  std::vector<uint16_t> palette;  // red, green, blue per colour
  std::vector<uint8_t> samples;
};

// An image read from a file, under its number; its size is the last scale's.
struct NumberedImage {
  RgbImage pixels;
  double width = 0;
  double height = 0;
  // Filled by the picture operation, with its samples pointing into pixels. Reading another file
  // under the same number replaces those samples and leaves an earlier answer dangling.
  host::ImageRecord record{};
};

// The image given to 9302 as the printer drivers prepare it: scaled (5008), gamma-corrected
// (5003) and reduced to one bit (5101), then answered by 9301. Pixels are red, green, blue.
struct WorkImage {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> rgb;
  bool one_bit = false;
  std::vector<uint8_t> bits;  // the rows at one bit (1 light), each (width + 7) / 8 bytes
  // Points into rgb or bits. A later scaling replaces rgb, so the record has to be asked for again
  // after it.
  host::ImageRecord record{};
};

}  // namespace

// The state behind one service block. An image given by prepare is served through work or made,
// and images read from files through numbered and selected. Everything here goes when the block is
// ended, including the records handed out to the caller.
struct PrintHost::ImageServicesObject {
  // Its address is both the caller's handle and the key under which PrintHost finds this object.
  host::ImageServices block{};
  bool started = false;
  // Borrowed from the caller and not copied. Its samples are read only at a later operation, so
  // the caller has to keep them until then.
  const host::ImageRecord* image = nullptr;
  // Chooses between two meanings of convert: the palette mapping when set, the work image's record
  // when not.
  bool colour_map = false;
  // Keeps each mapped image until the object ends, because the caller holds pointers to its
  // record.
  std::vector<std::unique_ptr<MappedImage>> made;
  // Nodes of a std::map do not move when others are added, which keeps selected valid as more
  // numbers come into use.
  std::map<double, NumberedImage> numbered;
  NumberedImage* selected = nullptr;
  std::unique_ptr<WorkImage> work;
};

namespace {

// Gives null for a block that was never made or has already been ended, so callers test the result
// before they read the block.
PrintHost::ImageServicesObject* object_of(host::ImageServices* services) {
  return current().print_host().image_services_object(services);
}

// The image's colours by first appearance, or when there are more than 256, every colour
// taken to the nearest of a fixed cube of 6 x 6 x 6 colours.
std::unique_ptr<MappedImage> map_colours(const host::ImageRecord& image) {
  const int32_t width = image.row_stride;
  if (width <= 0 || image.pixel_count <= 0 || !image.samples) return nullptr;
  // An incomplete last row is dropped: 1050 pixels in rows of 100 become 1000.
  const int64_t pixels = image.pixel_count - image.pixel_count % width;
  auto mapped = std::make_unique<MappedImage>();
  mapped->samples.resize(static_cast<size_t>(pixels));
  std::map<uint32_t, uint8_t> index;
  bool cut = false;
  for (int64_t i = 0; i < pixels && !cut; ++i) {
    const uint8_t* p = image.samples + 3 * i;
    const uint32_t rgb = uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
    auto it = index.find(rgb);
    if (it == index.end()) {
      // A new colour after 256 known ones cannot have an index, so the first pass stops here and
      // the cube takes over.
      if (index.size() == whole_palette) {
        cut = true;
        break;
      }
      // The index is the map's size before the insertion, so the colours are numbered from 0 in
      // step with the palette entries. Multiplying by 257 spreads 8 bits over 16: 255 becomes
      // 65535 and 128 becomes 32896.
      it = index.emplace(rgb, static_cast<uint8_t>(index.size())).first;
      for (int shift : {16, 8, 0}) mapped->palette.push_back(static_cast<uint16_t>(((rgb >> shift) & 0xFF) * 257));
    }
    mapped->samples[static_cast<size_t>(i)] = it->second;
  }
  if (cut) {
    // Throws away the partial palette and lays out all 216 cube colours, red changing slowest.
    // Entry 198 has levels 5, 3 and 0, that is 65535, 39321 and 0. The second pass then overwrites
    // every sample, including those of the first.
    mapped->palette.clear();
    for (int c = 0; c < cube_side * cube_side * cube_side; ++c)
      for (int v : {c / (cube_side * cube_side), c / cube_side % cube_side, c % cube_side})
        mapped->palette.push_back(static_cast<uint16_t>(v * cube_step * 257));
    // Rounds to the nearest level by adding half a step: 25 gives 0 and 26 gives 1. The colour
    // 255, 128, 0 has levels 5, 3 and 0, so its sample is (5 x 6 + 3) x 6 + 0 = 198, the matching
    // palette entry.
    auto level = [](uint8_t component) { return (component + cube_step / 2) / cube_step; };
    for (int64_t i = 0; i < pixels; ++i) {
      const uint8_t* p = image.samples + 3 * i;
      mapped->samples[static_cast<size_t>(i)] =
          static_cast<uint8_t>((level(p[0]) * cube_side + level(p[1])) * cube_side + level(p[2]));
    }
  }
  host::ImageRecord& r = mapped->record;
  // Starts from a copy so that fields not set below, such as the destination size, carry over from
  // the source. The fields that describe the pixels then have to be replaced, or they would still
  // point to the true-colour samples.
  r = image;
  r.kind = 0;
  r.row_stride = static_cast<int16_t>(width);
  r.row_bytes = static_cast<int16_t>(width);
  r.colour_count = static_cast<int32_t>(mapped->palette.size() / 3);
  r.palette = mapped->palette.data();
  r.pixel_count = static_cast<int32_t>(pixels);
  r.samples = mapped->samples.data();
  r.bits_per_sample = 8;
  r.bits_per_sample_2 = 0;
  return mapped;
}

// The pixels of a prepared image: true colour, indexed through its palette, or grey at 8
// bits; null for anything else.
std::unique_ptr<WorkImage> work_image(const host::ImageRecord& image) {
  const int32_t width = image.row_stride;
  if (width <= 0 || image.pixel_count < width || !image.samples) return nullptr;
  const int32_t height = image.pixel_count / width;
  // Without a row_bytes, rows are taken as one byte a pixel; the true-colour branch widens that to
  // at least three.
  const int32_t stride = image.row_bytes > 0 ? image.row_bytes : width;
  auto work = std::make_unique<WorkImage>();
  work->width = width;
  work->height = height;
  work->rgb.resize(static_cast<size_t>(width) * height * 3);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      uint8_t* out = &work->rgb[(static_cast<size_t>(y) * width + x) * 3];
      if (image.kind == 1) {
        // A row_bytes too small for three bytes a pixel is read as packed rows. The picture
        // operation caps the field at 32767, so a row of 12000 pixels is still stepped over by its
        // real 36000 bytes.
        const uint8_t* p = image.samples + int64_t{y} * std::max(stride, 3 * width) + 3 * x;
        out[0] = p[0], out[1] = p[1], out[2] = p[2];
      } else if (image.kind == 0 && image.bits_per_sample == 8) {
        const uint8_t index = image.samples[int64_t{y} * stride + x];
        // A single index beyond the palette refuses the whole image instead of reading past the
        // palette's end.
        if (!image.palette || index >= image.colour_count) return nullptr;
        // The high byte of a 16-bit component, which undoes the multiplication by 257 in
        // map_colours.
        for (int c = 0; c < 3; ++c) out[c] = static_cast<uint8_t>(image.palette[3 * index + c] >> 8);
      } else if (image.kind == 2 && image.bits_per_sample == 8) {
        out[0] = out[1] = out[2] = image.samples[int64_t{y} * stride + x];
      } else {
        return nullptr;
      }
    }
  return work;
}

// Nearest neighbour: each target pixel takes the source pixel its centre falls on.
void scale_work(WorkImage& w, int32_t width, int32_t height) {
  // The target needs its own buffer, since the source pixels are read until the last row is done.
  std::vector<uint8_t> out(static_cast<size_t>(width) * height * 3);
  for (int32_t y = 0; y < height; ++y) {
    // The half pixel aims at centres and keeps the result below the source height. From 4 rows to
    // 2, the targets take rows 1 and 3; from 2 rows to 4, they take 0, 0, 1 and 1.
    const int32_t sy = static_cast<int32_t>((y + 0.5) * w.height / height);
    for (int32_t x = 0; x < width; ++x) {
      const int32_t sx = static_cast<int32_t>((x + 0.5) * w.width / width);
      const uint8_t* p = &w.rgb[(static_cast<size_t>(sy) * w.width + sx) * 3];
      std::copy(p, p + 3, &out[(static_cast<size_t>(y) * width + x) * 3]);
    }
  }
  w.rgb = std::move(out);
  w.width = width;
  w.height = height;
}

// 255 x (c / 255) ^ (1 / gamma) for every component.
void gamma_work(WorkImage& w, double gamma) {
  // One table serves all three components, so the power is computed 256 times however large the
  // image is. With gamma 2, 64 becomes 128, while 0 and 255 stay as they are. The caller makes
  // sure that gamma is above 0.
  uint8_t table[256];
  for (int c = 0; c < 256; ++c)
    table[c] = static_cast<uint8_t>(std::lround(255 * std::pow(c / 255.0, 1 / gamma)));
  for (uint8_t& c : w.rgb) c = table[c];
}

// One bit a pixel, 1 where the grey (30% red, 59% green, 11% blue) is at least half.
void reduce_work(WorkImage& w) {
  // Rows start on a byte boundary: 10 pixels take 2 bytes, with the spare bits left at 0.
  const int32_t bytes = (w.width + 7) / 8;
  w.bits.assign(static_cast<size_t>(bytes) * w.height, 0);
  for (int32_t y = 0; y < w.height; ++y)
    for (int32_t x = 0; x < w.width; ++x) {
      const uint8_t* p = &w.rgb[(static_cast<size_t>(y) * w.width + x) * 3];
      // The weights add up to 100, so the comparison stays in whole numbers, scaled by 100. Pure
      // green gives 15045 and turns light, pure red gives 7650 and stays dark. The leftmost pixel
      // is the highest bit: pixel 10 sets 0x20 in the row's second byte.
      if (30 * p[0] + 59 * p[1] + 11 * p[2] >= 100 * 128)
        w.bits[static_cast<size_t>(y) * bytes + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
  w.one_bit = true;
}

// The prepared image's record: one bit a pixel (kind 2, row_bytes a row) after 5101, true
// colour (kind 1) before.
host::ImageRecord* work_record(WorkImage& w) {
  host::ImageRecord& r = w.record;
  // Built anew at each request, because scaling and reduction change the size and the buffer it
  // has to point to.
  r = host::ImageRecord{};
  r.row_stride = static_cast<int16_t>(w.width);
  r.pixel_count = w.width * w.height;
  if (w.one_bit) {
    r.kind = 2;
    r.row_bytes = static_cast<int16_t>((w.width + 7) / 8);
    r.samples = w.bits.data();
    r.bits_per_sample = 1;
  } else {
    r.kind = 1;
    r.row_bytes = static_cast<int16_t>(3 * w.width);
    r.samples = w.rgb.data();
    r.bits_per_sample = r.bits_per_sample_2 = 8;
  }
  return &r;
}

// The operations on the image given to 9302, for the printer drivers; false when the
// operation is not one of them.
bool prepared_operation(PrintHost::ImageServicesObject* object, int32_t operation, int32_t count, void** arguments,
                        host::Status* status) {
  // The return value says whether the operation belongs here, and status says how it went. With no
  // image prepared, or with colour mapping on, operate handles the operation itself, so scale then
  // means the selected numbered image.
  if (!object->image || object->colour_map) return false;
  if (operation != host::image_operation::scale && operation != host::image_operation::gamma &&
      operation != host::image_operation::one_bit && operation != host::image_operation::convert)
    return false;
  *status = refused;
  // The working copy is made at the first operation that needs it and is then kept, so scaling,
  // gamma and reduction build on one another and the caller's samples stay untouched.
  if (!object->work) object->work = work_image(*object->image);
  WorkImage* w = object->work.get();
  // True with the status still refused: an image of an unusable form is a failure of this
  // operation, and must not send it on to the numbered images.
  if (!w) return true;
  switch (operation) {
    case host::image_operation::scale: {
      // Refused after the reduction, since scaling changes only rgb and the size, and bits would
      // no longer fit them.
      if (count < 2 || !arguments[0] || !arguments[1] || w->one_bit) return true;
      const double width = std::round(*static_cast<const double*>(arguments[0]));
      const double height = std::round(*static_cast<const double*>(arguments[1]));
      // The record holds the width in 16 bits, and the area limit keeps three bytes a pixel within
      // a 32-bit count. Written as a negated range, the test also refuses a NaN.
      if (!(width >= 1 && width <= INT16_MAX && height >= 1 && height <= INT16_MAX) ||
          width * height > INT32_MAX / 3)
        return true;
      scale_work(*w, static_cast<int32_t>(width), static_cast<int32_t>(height));
      break;
    }
    case host::image_operation::gamma: {
      if (!arguments[0] || w->one_bit) return true;
      const double gamma = *static_cast<const double*>(arguments[0]);
      if (gamma > 0) gamma_work(*w, gamma);
      break;
    }
    case host::image_operation::one_bit:
      reduce_work(*w);
      break;
    // Only convert gets here, as the test at the top lets no other operation through.
    default:
      if (w->width > INT16_MAX) return true;
      // The answer takes the place of the caller's argument and belongs to the work image.
      arguments[0] = work_record(*w);
      break;
  }
  *status = 0;
  return true;
}

// The operations on the selected image.
host::Status numbered_operation(PrintHost::ImageServicesObject* object, int32_t operation, int32_t count,
                                void** arguments) {
  NumberedImage* image = object->selected;
  // Nothing can be done before a select has chosen a number.
  if (!image) return refused;
  switch (operation) {
    case host::image_operation::read: {
      const auto* name = static_cast<const char*>(arguments[0]);
      if (!name || !read_image_file(name, image->pixels)) {
        *image = NumberedImage{};
        // A failed read may have set part of the image, so the entry is reset. The other
        // operations then see a width of 0 and refuse.
        return refused;
      }
      // The output size starts as the file's own, so a picture asked for without a scale keeps its
      // natural size.
      image->width = image->pixels.width;
      image->height = image->pixels.height;
      return 0;
    }
    case host::image_operation::dimension: {
      if (count < 2 || !arguments[0] || !arguments[1] || image->pixels.width <= 0) return refused;
      const std::string_view which(static_cast<const char*>(arguments[0]));
      auto* answer = static_cast<double*>(arguments[1]);
      if (which == "WIDTH") *answer = image->pixels.width;
      else if (which == "HEIGHT") *answer = image->pixels.height;
      else return refused;
      return 0;
    }
    case host::image_operation::scale: {
      if (count < 2 || !arguments[0] || !arguments[1] || image->pixels.width <= 0) return refused;
      const double width = *static_cast<const double*>(arguments[0]);
      const double height = *static_cast<const double*>(arguments[1]);
      if (!(width > 0) || !(height > 0)) return refused;
      // Only the wanted size is noted and no pixel is resampled. The picture operation passes it
      // on as the destination size with the fraction cut off, so 48.7 becomes 48.
      image->width = width;
      image->height = height;
      return 0;
    }
    case host::image_operation::picture: {
      const RgbImage& p = image->pixels;
      if (p.width <= 0 || p.width > INT16_MAX) return refused;
      host::ImageRecord& r = image->record;
      r = host::ImageRecord{};
      r.kind = 1;
      r.row_stride = static_cast<int16_t>(p.width);
      // Three bytes a pixel can exceed the 16-bit field from a width of 10923 on, so the value is
      // capped there. The rows themselves stay packed at 3 x width bytes.
      r.row_bytes = static_cast<int16_t>(std::min<int64_t>(3 * int64_t{p.width}, INT16_MAX));
      // Cannot overflow, since read_image_file refuses images above 40 million pixels.
      r.pixel_count = p.width * p.height;
      r.samples = p.samples.data();
      r.bits_per_sample = 8;
      r.bits_per_sample_2 = 8;
      r.destination_width = static_cast<int32_t>(image->width);
      r.destination_height = static_cast<int32_t>(image->height);
      arguments[0] = &r;
      return 0;
    }
    default:
      return refused;
  }
}

host::Status start(host::ImageServices* services, intptr_t) {
  PrintHost::ImageServicesObject* object = object_of(services);
  // The object is looked up before the flags are read, so an unknown block is not dereferenced.
  // Until this succeeds, operate refuses every operation.
  if (!object || !(services->flags & host::image_services_started) ||
      current().print_host().image_services_fail(PrintHost::image_services_start))
    return refused;
  object->started = true;
  return 0;
}

// Destroys the object together with the block itself, so neither the block nor any record it
// answered with may be used afterwards.
host::Status end(host::ImageServices* services) {
  return current().print_host().end_image_services(services) ? 0 : refused;
}

host::Status operate(host::ImageServices* services, int32_t operation, int32_t count, void** arguments) {
  PrintHost::ImageServicesObject* object = object_of(services);
  if (!object || !object->started || count < 1 || !arguments ||
      current().print_host().image_services_fail(operation))
    return refused;
  // The prepared image is asked first, because scale and convert have a second meaning in the code
  // below.
  if (host::Status status = 0; prepared_operation(object, operation, count, arguments, &status)) return status;
  switch (operation) {
    case host::image_operation::prepare:
      object->image = static_cast<const host::ImageRecord*>(arguments[0]);
      // Drops the working copy of the previous image; otherwise the next operation would go on
      // with the old pixels.
      object->work.reset();
      return object->image ? 0 : refused;
    case host::image_operation::attach:
      // Compares addresses, not contents: the caller has to pass the very record it gave to
      // prepare.
      return arguments[0] && arguments[0] == object->image ? 0 : refused;
    case host::image_operation::options: {
      const auto* text = static_cast<const char*>(arguments[0]);
      // Any other text switches the mapping off again and is refused.
      object->colour_map = text && std::string_view(text) == "TYPE=CMAP";
      return object->colour_map ? 0 : refused;
    }
    case host::image_operation::convert: {
      const auto* image = static_cast<const host::ImageRecord*>(arguments[0]);
      // Expects the order prepare, options with TYPE=CMAP, then convert with the same record,
      // which must be true colour.
      if (!image || image != object->image || !object->colour_map || image->kind != 1) return refused;
      std::unique_ptr<MappedImage> mapped = map_colours(*image);
      if (!mapped) return refused;
      arguments[0] = &mapped->record;
      // Moving the pointer does not move the image, so the record address just answered stays
      // good.
      object->made.push_back(std::move(mapped));
      return 0;
    }
    case host::image_operation::before_select:
      return 0;
    case host::image_operation::select: {
      const auto* number = static_cast<const double*>(arguments[0]);
      if (!number) return refused;
      // A number's first use creates an empty image, which refuses everything but a read until a
      // file has been read into it.
      object->selected = &object->numbered[*number];
      return 0;
    }
    default:
      return numbered_operation(object, operation, count, arguments);
  }
}

host::ImageServices* kelzimg(intptr_t, intptr_t) { return current().print_host().new_image_services(); }

}  // namespace

void PrintHost::add_image_services(Modules& modules) {
  // The entry has its own signature; the caller calls it as host::ImageServicesEntry.
  modules.add_builtin("KELZIMG", reinterpret_cast<host::ModuleMain>(reinterpret_cast<void (*)()>(&kelzimg)));
}

host::ImageServices* PrintHost::new_image_services() {
  auto object = std::make_shared<ImageServicesObject>();
  host::ImageServices* block = &object->block;
  block->start = &start;
  block->end = &end;
  block->operate = &operate;
  // The map's reference keeps the object, and so the returned block, alive until
  // end_image_services erases it.
  image_services_[block] = object;
  return block;
}

PrintHost::ImageServicesObject* PrintHost::image_services_object(host::ImageServices* services) {
  // The pointer is only compared with the keys and not followed, so a stale or null block gives
  // null.
  auto it = image_services_.find(services);
  return it == image_services_.end() ? nullptr : it->second.get();
}

bool PrintHost::end_image_services(host::ImageServices* services) { return image_services_.erase(services) > 0; }

}  // namespace kernel
