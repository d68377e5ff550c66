// The host image services module KELZIMG: loaded by name as the drivers load it, started
// only with the flag 4, mapping a true-colour image to one of at most 256 colours in the
// order of the calls the drivers make, ending with everything it made, and failing at the
// test's choice.
#include <gtest/gtest.h>

#include <vector>

#include "host/imageservices.h"
#include "host/services.h"
#include "kernel/core/kernel.h"
#include "kernel/core/log.h"
#include "kernel/printhost/printhost.h"

namespace {

class ImageServices : public ::testing::Test {
 protected:
  ImageServices() {
    k.log().set_stream(nullptr);
    v_global_gcb_anchor = k.gcb();
  }

  // A new module object through wiloadv and viidb2g, as a driver gets one.
  host::ImageServices* object() {
    void* module = nullptr;
    EXPECT_EQ(wiloadv(&module, host::image_services_module, 0x4000, 1, 0, 1), 0);
    void* entry = nullptr;
    EXPECT_EQ(viidb2g(module, &entry), 0);
    if (!entry) return nullptr;
    return reinterpret_cast<host::ImageServicesEntry>(entry)(0, 0);
  }

  // A true-colour image of width x height pixels, red, green, blue each.
  host::ImageRecord true_colour(std::vector<uint8_t>& rgb, int16_t width) {
    host::ImageRecord image{};
    image.kind = 1;
    image.row_stride = width;
    image.pixel_count = static_cast<int32_t>(rgb.size() / 3);
    image.samples = rgb.data();
    image.bits_per_sample_2 = 24;
    image.destination_width = 40;
    return image;
  }

  // The driver's calls; the image answered, or null.
  const host::ImageRecord* map(host::ImageServices* s, const host::ImageRecord* image, host::Status* failed) {
    void* argument[1] = {const_cast<host::ImageRecord*>(image)};
    const char* cmap = "TYPE=CMAP";
    *failed = s->operate(s, host::image_operation::prepare, 1, argument);
    if (*failed == 0) *failed = s->operate(s, host::image_operation::attach, 1, argument);
    void* text[1] = {const_cast<char*>(cmap)};
    if (*failed == 0) *failed = s->operate(s, host::image_operation::options, 1, text);
    if (*failed == 0) *failed = s->operate(s, host::image_operation::convert, 1, argument);
    return *failed == 0 ? static_cast<const host::ImageRecord*>(argument[0]) : nullptr;
  }

  kernel::Kernel k;
};

TEST_F(ImageServices, ATrueColourImageBecomesAnIndexedOne) {
  host::ImageServices* s = object();
  ASSERT_NE(s, nullptr);
  EXPECT_LT(s->start(s, s->argument), 0) << "not started without the flag 4";
  s->flags |= host::image_services_started;
  ASSERT_EQ(s->start(s, s->argument), 0);
  // 3 x 2 pixels: red, green, red / blue, red, green.
  std::vector<uint8_t> rgb = {255, 0, 0, 0, 255, 0, 255, 0, 0, 0, 0, 255, 255, 0, 0, 0, 255, 0};
  const host::ImageRecord image = true_colour(rgb, 3);
  host::Status status = 1;
  const host::ImageRecord* mapped = map(s, &image, &status);
  ASSERT_EQ(status, 0);
  ASSERT_NE(mapped, &image);
  EXPECT_EQ(mapped->kind, 0);
  EXPECT_EQ(mapped->bits_per_sample, 8);
  EXPECT_EQ(mapped->row_stride, 3);
  EXPECT_EQ(mapped->colour_count, 3);
  EXPECT_EQ(mapped->pixel_count, 6);
  EXPECT_EQ(mapped->destination_width, 40) << "the rest of the record is the image's";
  EXPECT_EQ(std::vector<uint8_t>(mapped->samples, mapped->samples + 6), (std::vector<uint8_t>{0, 1, 0, 2, 0, 1}));
  EXPECT_EQ(std::vector<uint16_t>(mapped->palette, mapped->palette + 9),
            (std::vector<uint16_t>{65535, 0, 0, 0, 65535, 0, 0, 0, 65535}));
  EXPECT_EQ(k.print_host().live_image_services(), 1u);
  EXPECT_EQ(s->end(s), 0);
  EXPECT_EQ(k.print_host().live_image_services(), 0u) << "the end frees the object and its images";
}

TEST_F(ImageServices, MoreThan256ColoursAreCutTo332) {
  host::ImageServices* s = object();
  s->flags |= host::image_services_started;
  ASSERT_EQ(s->start(s, 0), 0);
  std::vector<uint8_t> rgb;
  for (int i = 0; i < 300; ++i) {
    rgb.push_back(static_cast<uint8_t>(i));
    rgb.push_back(static_cast<uint8_t>(i / 2));
    rgb.push_back(200);
  }
  const host::ImageRecord image = true_colour(rgb, 30);
  host::Status status = 1;
  const host::ImageRecord* mapped = map(s, &image, &status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(mapped->colour_count, 256);
  // Pixel 299: red 43 (299 mod 256), green 149, blue 200 cut to 1, 4 and 3.
  EXPECT_EQ(mapped->samples[299], (1 << 5) | (4 << 2) | 3);
  s->end(s);
}

TEST_F(ImageServices, RefusalsAndTheFailureSwitch) {
  std::vector<uint8_t> rgb = {1, 2, 3};
  host::ImageRecord image = true_colour(rgb, 1);
  struct Case {
    const char* name;
    int32_t failing;
    int16_t kind;
  } cases[] = {
      {"the start", kernel::PrintHost::image_services_start, 1},
      {"prepare", host::image_operation::prepare, 1},
      {"attach", host::image_operation::attach, 1},
      {"options", host::image_operation::options, 1},
      {"convert", host::image_operation::convert, 1},
      {"not true colour", 0, 0},
  };
  for (const Case& c : cases) {
    k.print_host().fail_image_services(c.failing);
    image.kind = c.kind;
    host::ImageServices* s = object();
    s->flags |= host::image_services_started;
    host::Status status = s->start(s, 0);
    if (status == 0) map(s, &image, &status);
    EXPECT_LT(status, 0) << c.name;
    s->end(s);
  }
  k.print_host().fail_image_services(0);
  EXPECT_EQ(k.print_host().live_image_services(), 0u);
}

}  // namespace
