// The host image services module KELZIMG, carried by the kernel: a module object per entry
// call, which maps a true-colour image to an image of at most 256 colours for the printer
// drivers, and keeps the images the printer destination reads from files by number. Tests
// can make a start or an operation fail.
#include <algorithm>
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

constexpr int32_t whole_palette = 256;
// The colour cube of an image of more colours: six levels a component, 51 apart.
constexpr int cube_side = 6;
constexpr int cube_step = 51;
constexpr host::Status refused = host::status::bad_request;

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
  host::ImageRecord record{};
};

}  // namespace

struct PrintHost::ImageServicesObject {
  host::ImageServices block{};
  bool started = false;
  const host::ImageRecord* image = nullptr;
  bool colour_map = false;
  std::vector<std::unique_ptr<MappedImage>> made;
  std::map<double, NumberedImage> numbered;
  NumberedImage* selected = nullptr;
};

namespace {

PrintHost::ImageServicesObject* object_of(host::ImageServices* services) {
  return current().print_host().image_services_object(services);
}

// The image's colours by first appearance, or when there are more than 256, every colour
// taken to the nearest of a fixed cube of 6 x 6 x 6 colours.
std::unique_ptr<MappedImage> map_colours(const host::ImageRecord& image) {
  const int32_t width = image.row_stride;
  if (width <= 0 || image.pixel_count <= 0 || !image.samples) return nullptr;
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
      if (index.size() == whole_palette) {
        cut = true;
        break;
      }
      it = index.emplace(rgb, static_cast<uint8_t>(index.size())).first;
      for (int shift : {16, 8, 0}) mapped->palette.push_back(static_cast<uint16_t>(((rgb >> shift) & 0xFF) * 257));
    }
    mapped->samples[static_cast<size_t>(i)] = it->second;
  }
  if (cut) {
    mapped->palette.clear();
    for (int c = 0; c < cube_side * cube_side * cube_side; ++c)
      for (int v : {c / (cube_side * cube_side), c / cube_side % cube_side, c % cube_side})
        mapped->palette.push_back(static_cast<uint16_t>(v * cube_step * 257));
    auto level = [](uint8_t component) { return (component + cube_step / 2) / cube_step; };
    for (int64_t i = 0; i < pixels; ++i) {
      const uint8_t* p = image.samples + 3 * i;
      mapped->samples[static_cast<size_t>(i)] =
          static_cast<uint8_t>((level(p[0]) * cube_side + level(p[1])) * cube_side + level(p[2]));
    }
  }
  host::ImageRecord& r = mapped->record;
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

// The operations on the selected image.
host::Status numbered_operation(PrintHost::ImageServicesObject* object, int32_t operation, int32_t count,
                                void** arguments) {
  NumberedImage* image = object->selected;
  if (!image) return refused;
  switch (operation) {
    case host::image_operation::read: {
      const auto* name = static_cast<const char*>(arguments[0]);
      if (!name || !read_image_file(name, image->pixels)) {
        *image = NumberedImage{};
        return refused;
      }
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
      r.row_bytes = static_cast<int16_t>(std::min<int64_t>(3 * int64_t{p.width}, INT16_MAX));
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
  if (!object || !(services->flags & host::image_services_started) ||
      current().print_host().image_services_fail(PrintHost::image_services_start))
    return refused;
  object->started = true;
  return 0;
}

host::Status end(host::ImageServices* services) {
  return current().print_host().end_image_services(services) ? 0 : refused;
}

host::Status operate(host::ImageServices* services, int32_t operation, int32_t count, void** arguments) {
  PrintHost::ImageServicesObject* object = object_of(services);
  if (!object || !object->started || count < 1 || !arguments ||
      current().print_host().image_services_fail(operation))
    return refused;
  switch (operation) {
    case host::image_operation::prepare:
      object->image = static_cast<const host::ImageRecord*>(arguments[0]);
      return object->image ? 0 : refused;
    case host::image_operation::attach:
      return arguments[0] && arguments[0] == object->image ? 0 : refused;
    case host::image_operation::options: {
      const auto* text = static_cast<const char*>(arguments[0]);
      object->colour_map = text && std::string_view(text) == "TYPE=CMAP";
      return object->colour_map ? 0 : refused;
    }
    case host::image_operation::convert: {
      const auto* image = static_cast<const host::ImageRecord*>(arguments[0]);
      if (!image || image != object->image || !object->colour_map || image->kind != 1) return refused;
      std::unique_ptr<MappedImage> mapped = map_colours(*image);
      if (!mapped) return refused;
      arguments[0] = &mapped->record;
      object->made.push_back(std::move(mapped));
      return 0;
    }
    case host::image_operation::before_select:
      return 0;
    case host::image_operation::select: {
      const auto* number = static_cast<const double*>(arguments[0]);
      if (!number) return refused;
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
  image_services_[block] = object;
  return block;
}

PrintHost::ImageServicesObject* PrintHost::image_services_object(host::ImageServices* services) {
  auto it = image_services_.find(services);
  return it == image_services_.end() ? nullptr : it->second.get();
}

bool PrintHost::end_image_services(host::ImageServices* services) { return image_services_.erase(services) > 0; }

}  // namespace kernel
