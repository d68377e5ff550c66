// The host image services module KELZIMG: loaded by name as the drivers load it, started
// only with the flag 4, mapping a true-colour image to one of at most 256 colours in the
// order of the calls the drivers make, ending with everything it made, and failing at the
// test's choice.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "host/imageservices.h"
#include "host/services.h"
#include "kernel/core/kernel.h"
#include "kernel/core/log.h"
#include "kernel/core/memory.h"
#include "kernel/files/files.h"
#include "kernel/printhost/printhost.h"

namespace {

// Fixture that owns a kernel for each test, so live-object counts and the failure switch start
// afresh. A test gets an object, sets its started flag, calls start, runs operations and calls
// end. Records an object answers belong to it and must be read before end.
class ImageServices : public ::testing::Test {
 protected:
  ImageServices() {
    k.log().set_stream(nullptr);
    // The loader calls in object() are handed no kernel, so the anchor must point at this one
    // before a test body runs.
    v_global_gcb_anchor = k.gcb();
  }

  // A new module object through wiloadv and viidb2g, as a driver gets one.
  host::ImageServices* object() {
    void* module = nullptr;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one. A missing entry therefore needs the null check below.
    EXPECT_EQ(wiloadv(&module, host::image_services_module, 0x4000, 1, 0, 1), 0);
    void* entry = nullptr;
    EXPECT_EQ(viidb2g(module, &entry), 0);
    if (!entry) return nullptr;
    return reinterpret_cast<host::ImageServicesEntry>(entry)(0, 0);
  }

  // A true-colour image of width x height pixels, red, green, blue each.
  host::ImageRecord true_colour(std::vector<uint8_t>& rgb, int16_t width) {
    // The record only borrows the pixels: samples points into the caller's vector, which must
    // outlive the record and not be resized. No height is stored; it follows from the counts, so
    // 18 bytes with width 3 give 6 pixels and thus 2 rows.
    host::ImageRecord image{};
    image.kind = 1;
    image.row_stride = width;
    image.pixel_count = static_cast<int32_t>(rgb.size() / 3);
    image.samples = rgb.data();
    image.bits_per_sample_2 = 24;
    // An arbitrary value the mapping does not need; a test looks for it afterwards to see that
    // unrelated fields are carried over.
    image.destination_width = 40;
    return image;
  }

  // The driver's calls; the image answered, or null.
  const host::ImageRecord* map(host::ImageServices* s, const host::ImageRecord* image, host::Status* failed) {
    // The slot works both ways: it carries the source image in, and convert replaces the pointer
    // with that of the mapped image, which is why it is read again at the end.
    void* argument[1] = {const_cast<host::ImageRecord*>(image)};
    const char* cmap = "TYPE=CMAP";
    *failed = s->operate(s, host::image_operation::prepare, 1, argument);
    // Each later step runs only while the status is 0, so the caller gets the status of the first
    // step that failed.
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
  // The refused start leaves the object usable: the same object is started again once the flag is
  // set.
  EXPECT_LT(s->start(s, s->argument), 0) << "not started without the flag 4";
  s->flags |= host::image_services_started;
  ASSERT_EQ(s->start(s, s->argument), 0);
  // 3 x 2 pixels: red, green, red / blue, red, green.
  std::vector<uint8_t> rgb = {255, 0, 0, 0, 255, 0, 255, 0, 0, 0, 0, 255, 255, 0, 0, 0, 255, 0};
  // Indexes are given in order of first appearance: red is 0, green 1 and blue 2, so the six
  // pixels become 0 1 0 2 0 1.
  const host::ImageRecord image = true_colour(rgb, 3);
  // Starts nonzero so that only a status really set to 0 by the calls passes the check.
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
  // Palette entries are three 16-bit values per colour, so an 8-bit 255 is widened to 255 * 257 =
  // 65535.
  EXPECT_EQ(std::vector<uint16_t>(mapped->palette, mapped->palette + 9),
            (std::vector<uint16_t>{65535, 0, 0, 0, 65535, 0, 0, 0, 65535}));
  EXPECT_EQ(k.print_host().live_image_services(), 1u);
  EXPECT_EQ(s->end(s), 0);
  EXPECT_EQ(k.print_host().live_image_services(), 0u) << "the end frees the object and its images";
}

// The printer drivers' preparation of an image given to 9302: scaled by nearest neighbour
// (5008), gamma-corrected (5003), reduced to one bit (5101) and answered by 9301 as it
// stands; an indexed image is read through its palette.
TEST_F(ImageServices, AnImageIsScaledCorrectedAndReducedForTheDrivers) {
  // One row per preparation. Since 0 in gamma means the call is left out, a negative value stands
  // for making the call with gamma 0. The stride is compared with row_bytes: 2 pixels of 3 bytes
  // make 6, while up to 8 one-bit pixels fit in 1.
  struct Case {
    const char* name;
    double width, height;  // 0: no scaling
    double gamma;          // 0: no correction
    bool reduce;
    int16_t kind, stride;
    int32_t pixels;
    std::vector<uint8_t> samples;
  };
  // 2 x 2: black, grey 100, grey 200, white.
  std::vector<uint8_t> rgb = {0, 0, 0, 100, 100, 100, 200, 200, 200, 255, 255, 255};
  // Gamma 2 takes the square root of the share of 255: 100 gives 255 * sqrt(100 / 255), about 160,
  // and 200 gives about 226. One-bit rows fill from the high bit, so two light pixels are 0xC0 and
  // three are 0xE0. After gamma 2 the grey 100 has become 160 and counts as light, so the first
  // row, black then light, is 0x40.
  const Case cases[] = {
      {"as given", 0, 0, 0, false, 1, 6, 4, rgb},
      {"twice as wide", 4, 2, 0, false, 1, 12, 8,
       {0, 0, 0, 0, 0, 0, 100, 100, 100, 100, 100, 100, 200, 200, 200, 200, 200, 200, 255, 255, 255, 255, 255, 255}},
      {"gamma 2", 0, 0, 2, false, 1, 6, 4, {0, 0, 0, 160, 160, 160, 226, 226, 226, 255, 255, 255}},
      {"gamma 0 leaves it", 0, 0, -1, false, 1, 6, 4, rgb},
      // Light where the grey is at least half: the second row's two pixels.
      {"one bit", 0, 0, 0, true, 2, 1, 4, {0x00, 0xC0}},
      {"gamma 2, then one bit", 0, 0, 2, true, 2, 1, 4, {0x40, 0xC0}},
      {"three wide, one bit", 3, 2, 0, true, 2, 1, 6, {0x00, 0xE0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new object for each case, so that no scaling, gamma or reduction carries over from the
    // case before.
    host::ImageServices* s = object();
    s->flags |= host::image_services_started;
    ASSERT_EQ(s->start(s, 0), 0);
    host::ImageRecord image = true_colour(rgb, 2);
    void* argument[1] = {&image};
    ASSERT_EQ(s->operate(s, host::image_operation::prepare, 1, argument), 0);
    if (c.width > 0) {
      // Operands are passed by address as doubles, so these locals have to live until the call
      // returns.
      double w = c.width, h = c.height;
      void* size[2] = {&w, &h};
      ASSERT_EQ(s->operate(s, host::image_operation::scale, 2, size), 0);
    }
    if (c.gamma != 0) {
      double g = c.gamma < 0 ? 0 : c.gamma;
      void* gamma[1] = {&g};
      ASSERT_EQ(s->operate(s, host::image_operation::gamma, 1, gamma), 0);
    }
    void* none[1] = {nullptr};
    if (c.reduce) {
      ASSERT_EQ(s->operate(s, host::image_operation::one_bit, 1, none), 0);
    }
    // Unlike in map, the slot goes in empty and neither attach nor options is called, so the
    // answer can only come from the image the object prepared.
    void* answer[1] = {nullptr};
    ASSERT_EQ(s->operate(s, host::image_operation::convert, 1, answer), 0);
    const auto* got = static_cast<const host::ImageRecord*>(answer[0]);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->kind, c.kind);
    EXPECT_EQ(got->row_bytes, c.stride);
    EXPECT_EQ(got->pixel_count, c.pixels);
    const size_t bytes = c.samples.size();
    // The samples are copied out and compared before end, which frees the object's images.
    EXPECT_EQ(std::vector<uint8_t>(got->samples, got->samples + bytes), c.samples);
    EXPECT_EQ(s->end(s), 0);
  }
  // An indexed image through its palette; a scale to nothing is refused.
  host::ImageServices* s = object();
  s->flags |= host::image_services_started;
  ASSERT_EQ(s->start(s, 0), 0);
  // Entry 0 is red and entry 1 is blue. The indexes 1, 0 therefore read as blue, then red: 0 0 255
  // 255 0 0 in 8-bit samples.
  const uint16_t palette[6] = {65535, 0, 0, 0, 0, 65535};
  const uint8_t indexes[2] = {1, 0};
  // Zero initialisation leaves kind at 0, an indexed image. With one byte to a pixel, row_stride
  // and row_bytes are the same.
  host::ImageRecord indexed{};
  indexed.row_stride = 2;
  indexed.row_bytes = 2;
  indexed.pixel_count = 2;
  indexed.colour_count = 2;
  indexed.palette = palette;
  indexed.samples = indexes;
  indexed.bits_per_sample = 8;
  void* argument[1] = {&indexed};
  ASSERT_EQ(s->operate(s, host::image_operation::prepare, 1, argument), 0);
  double zero = 0, one = 1;
  void* nothing[2] = {&zero, &one};
  EXPECT_LT(s->operate(s, host::image_operation::scale, 2, nothing), 0);
  void* answer[1] = {nullptr};
  // The refused scale must leave the prepared image as it was: both pixels still come back at
  // their own size.
  ASSERT_EQ(s->operate(s, host::image_operation::convert, 1, answer), 0);
  const auto* got = static_cast<const host::ImageRecord*>(answer[0]);
  EXPECT_EQ(std::vector<uint8_t>(got->samples, got->samples + 6), (std::vector<uint8_t>{0, 0, 255, 255, 0, 0}));
  EXPECT_EQ(s->end(s), 0);
}

TEST_F(ImageServices, MoreThan256ColoursTakeTheNearestOfASixLevelCube) {
  host::ImageServices* s = object();
  s->flags |= host::image_services_started;
  ASSERT_EQ(s->start(s, 0), 0);
  std::vector<uint8_t> rgb;
  // All 300 colours differ: red wraps to 0 at pixel 256, but by then green is 128 or more, where
  // the first pixels with those reds had 21 or less. That is past the 256 an exact palette can
  // hold.
  for (int i = 0; i < 300; ++i) {
    rgb.push_back(static_cast<uint8_t>(i));
    rgb.push_back(static_cast<uint8_t>(i / 2));
    rgb.push_back(200);
  }
  const host::ImageRecord image = true_colour(rgb, 30);
  host::Status status = 1;
  const host::ImageRecord* mapped = map(s, &image, &status);
  ASSERT_EQ(status, 0);
  // Six levels for each of three channels, 6 * 6 * 6 = 216, whatever colours the image uses.
  EXPECT_EQ(mapped->colour_count, 216);
  // Pixel 299: red 43 (299 mod 256), green 149, blue 200 at the levels 1 (51), 3 (153) and
  // 4 (204).
  EXPECT_EQ(mapped->samples[299], (1 * 6 + 3) * 6 + 4);
  // The index is (red * 6 + green) * 6 + blue in levels, here (1 * 6 + 3) * 6 + 4 = 58, and its
  // three palette values start at 3 * 58. Each level is a multiple of 51, widened to 16 bits by
  // 257.
  EXPECT_EQ(std::vector<uint16_t>(mapped->palette + 3 * 58, mapped->palette + 3 * 59),
            (std::vector<uint16_t>{51 * 257, 153 * 257, 204 * 257}));
  EXPECT_EQ(std::vector<uint16_t>(mapped->palette + 3 * 215, mapped->palette + 3 * 216),
            (std::vector<uint16_t>{65535, 65535, 65535}));
  s->end(s);
}

TEST_F(ImageServices, RefusalsAndTheFailureSwitch) {
  std::vector<uint8_t> rgb = {1, 2, 3};
  host::ImageRecord image = true_colour(rgb, 1);
  // The first five cases force one step to fail through the switch. The last leaves the switch off
  // and passes a record of kind 0 without palette or colours, so the refusal must come from the
  // image itself.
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
    // Called even when start was refused; the count of live objects after the loop shows that no
    // failure leaves one behind.
    s->end(s);
  }
  k.print_host().fail_image_services(0);
  EXPECT_EQ(k.print_host().live_image_services(), 0u);
}

// ---- images kept by number

// A width x height image of one colour, as a PNG or a JPEG file.
void write_png(const std::string& path, int width, int height, uint8_t r, uint8_t g, uint8_t b) {
  // ASSERT in this void helper ends only the helper, so a caller goes on and fails later, when it
  // reads the file.
  std::vector<uint8_t> rgb;
  for (int i = 0; i < width * height; ++i) rgb.insert(rgb.end(), {r, g, b});
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(width);
  png.height = static_cast<png_uint_32>(height);
  png.format = PNG_FORMAT_RGB;
  // A row stride of 0 tells libpng that the rows are packed without padding, as the vector holds
  // them.
  ASSERT_TRUE(png_image_write_to_file(&png, path.c_str(), 0, rgb.data(), 0, nullptr));
}

void write_jpeg(const std::string& path, int width, int height) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  jpeg_compress_struct info{};
  jpeg_error_mgr error{};
  // The error handler has to be in place before jpeg_create_compress, which may already report
  // through it.
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, file);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // The defaults depend on the input colour space, so in_color_space must be set before this call.
  jpeg_set_defaults(&info);
  jpeg_start_compress(&info, TRUE);
  // One grey row serves for every scanline; the library advances next_scanline, which ends the
  // loop at the image height.
  std::vector<uint8_t> row(static_cast<size_t>(width) * 3, 128);
  while (info.next_scanline < info.image_height) {
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&info, &r, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::fclose(file);
}

// Adds a started object and a directory for the image files. The derived destructor runs before
// the base's members go, so the object is ended while its kernel still exists.
class NumberedImages : public ImageServices {
 protected:
  NumberedImages() {
    // The fixture's address keeps the directories of fixtures alive together in one process apart.
    directory = std::filesystem::temp_directory_path() /
                ("kel_images_" + std::to_string(reinterpret_cast<uintptr_t>(this)));
    std::filesystem::create_directories(directory);
    s = object();
    s->flags |= host::image_services_started;
    EXPECT_EQ(s->start(s, s->argument), 0);
  }
  ~NumberedImages() override {
    if (s) s->end(s);
    std::filesystem::remove_all(directory);
  }
  // The argument vector is a copy, so values written through its pointers reach the caller, but a
  // slot the operation replaces is lost. Operations that answer in the slot, such as picture, are
  // called directly.
  host::Status op(int32_t operation, std::vector<void*> arguments) {
    return s->operate(s, operation, static_cast<int32_t>(arguments.size()), arguments.data());
  }
  host::Status select(double number) { return op(host::image_operation::select, {&number}); }
  host::Status read(const std::string& path) {
    return op(host::image_operation::read, {const_cast<char*>(path.c_str())});
  }
  double dimension(const char* which) {
    double answer = -1;
    EXPECT_EQ(op(host::image_operation::dimension, {const_cast<char*>(which), &answer}), 0) << which;
    return answer;
  }
  std::string file(const char* name) { return (directory / name).string(); }

  std::filesystem::path directory;
  host::ImageServices* s = nullptr;
};

TEST_F(NumberedImages, PngAndJpegFilesAreReadUnderTheirNumbers) {
  write_png(file("a.png"), 30, 20, 255, 0, 0);
  write_jpeg(file("b.jpg"), 16, 8);
  ASSERT_EQ(select(1), 0);
  ASSERT_EQ(read(file("a.png")), 0);
  ASSERT_EQ(select(2), 0);
  ASSERT_EQ(read(file("b.jpg")), 0);
  EXPECT_EQ(dimension("WIDTH"), 16);
  EXPECT_EQ(dimension("HEIGHT"), 8);
  // Selecting the first again answers its own size; 4030 changes nothing.
  double first = 1;
  EXPECT_EQ(op(host::image_operation::before_select, {&first}), 0);
  ASSERT_EQ(select(1), 0);
  EXPECT_EQ(dimension("WIDTH"), 30);
  EXPECT_EQ(dimension("HEIGHT"), 20);
  double width = 60, height = 40;
  ASSERT_EQ(op(host::image_operation::scale, {&width, &height}), 0);
  void* answer[1] = {nullptr};
  // Here scale only sets the destination size: the picture keeps its 30 x 20 = 600 pixels and
  // carries 60 x 40 as the size to draw. An image given through prepare is resampled instead.
  ASSERT_EQ(s->operate(s, host::image_operation::picture, 1, answer), 0);
  const auto* picture = static_cast<const host::ImageRecord*>(answer[0]);
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->kind, 1);
  EXPECT_EQ(picture->row_stride, 30);
  EXPECT_EQ(picture->pixel_count, 600);
  EXPECT_EQ(picture->destination_width, 60);
  EXPECT_EQ(picture->destination_height, 40);
  EXPECT_EQ(std::vector<uint8_t>(picture->samples, picture->samples + 6), (std::vector<uint8_t>{255, 0, 0, 255, 0, 0}));
  // The drivers' colour mapping takes the picture as it takes any true-colour image.
  host::Status status = 1;
  const host::ImageRecord* mapped = map(s, picture, &status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(mapped->colour_count, 1);
}

TEST_F(NumberedImages, FailuresAreNegative) {
  // The name ends in .png but the content is plain text, so the read has to fail on what the file
  // holds.
  std::ofstream(file("text.png")) << "not an image at all";
  write_png(file("whole.png"), 10, 10, 0, 0, 0);
  {
    std::ifstream in(file("whole.png"), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // The temporary stream is closed at the end of the statement, so the shortened file is
    // complete on disk before it is read.
    std::ofstream(file("cut.png"), std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  }
  double answer = 0, size = 5;
  EXPECT_LT(read(file("whole.png")), 0) << "no image selected";
  ASSERT_EQ(select(7), 0);
  EXPECT_LT(op(host::image_operation::dimension, {const_cast<char*>("WIDTH"), &answer}), 0) << "nothing read";
  EXPECT_LT(op(host::image_operation::scale, {&size, &size}), 0) << "nothing read";
  for (const char* name : {"missing.png", "text.png", "cut.png"}) {
    EXPECT_LT(read(file(name)), 0) << name;
    // A failed read must leave the number without an image, so asking for a dimension still fails.
    EXPECT_LT(op(host::image_operation::dimension, {const_cast<char*>("HEIGHT"), &answer}), 0) << name;
  }
  // The same number accepts a good file after the failures, so the refusals below are due to their
  // own arguments.
  ASSERT_EQ(read(file("whole.png")), 0);
  EXPECT_LT(op(host::image_operation::dimension, {const_cast<char*>("DEPTH"), &answer}), 0);
  double zero = 0;
  EXPECT_LT(op(host::image_operation::scale, {&zero, &size}), 0);
  EXPECT_LT(op(999, {&size}), 0);
  // Selecting 7 succeeded above, so this failure can only come from the switch.
  k.print_host().fail_image_services(host::image_operation::select);
  EXPECT_LT(select(7), 0);
  k.print_host().fail_image_services(0);
}

// zlnammk: a fileref's path, or a catalog entry's bytes in a file of their own; the shipped
// default image reads as a 24 x 24 PNG.
TEST_F(NumberedImages, ImageNamesOfFilerefsAndCatalogEntries) {
  host::PoolObject* pool = k.gcb()->task_pool;
  write_png(file("logo.png"), 12, 6, 0, 0, 255);
  // The fileref is blank-padded to eight characters, with one more byte for the terminator.
  char fileref[9] = "LOGO    ";
  ASSERT_EQ(k.files().assign(fileref, "DISK    ", file("logo.png")), 0);
  // Kind 3 takes a fileref and kind 5 a catalog entry, both in either letter case; kind 4 is
  // refused even for a name that exists. An entry name needs three parts and a member, and may end
  // in its type. Fewer than three parts before the member, a fifth part or a slash inside a part
  // gives no name.
  struct Case {
    int32_t kind;
    const char* text;
    bool named;
  } cases[] = {
      {3, "LOGO", true},
      {3, "logo", true},
      {3, "NOSUCH", false},
      {5, "KELHELP.C0C0C.MSGQUEST", true},
      {5, "kelhelp.c0c0c.msgquest.image", true},
      {5, "KELHELP.C0C0C.NOSUCH", false},
      {5, "KELHELP.C0C0C", false},
      {5, "KELHELP.C0C0C.MSGQUEST.IMAGE.X", false},
      {5, "KELHELP.C0C0C.../MSGQUEST", false},
      {5, "KELHELP.C0C0C.a/b", false},
      {4, "LOGO", false},
  };
  for (const Case& c : cases) {
    const char* texts[1] = {c.text};
    // Starts at -1 so that the 0 expected with a null name is shown to have been written by the
    // call.
    int32_t length = -1;
    char* name = zlnammk(s, pool, c.kind, 1, texts, &length);
    EXPECT_EQ(name != nullptr, c.named) << c.text;
    if (!name) {
      EXPECT_EQ(length, 0) << c.text;
      continue;
    }
    EXPECT_EQ(length, static_cast<int32_t>(std::string(name).size()));
    // The kind merely doubles as an image number here; any number would do.
    ASSERT_EQ(select(c.kind), 0);
    EXPECT_EQ(read(name), 0) << c.text;
    EXPECT_EQ(dimension("WIDTH"), c.kind == 3 ? 12 : 24) << c.text;
    // The name was allocated from the pool passed in, and the caller has to give it back there.
    k.memory().free(pool, name);
  }
}

}  // namespace
