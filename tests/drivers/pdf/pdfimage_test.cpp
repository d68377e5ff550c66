// The PDF driver's images through the device manager: colour-mapped pixels as RGB or grey
// bytes, grey images, the rectangle's columns, names shared with the pattern masks, the
// placement, and a true-colour image mapped by the host's image services.
#include <zlib.h>

#include <vector>

#include "tests/drivers/pdf/pdf_fixture.h"

namespace pdf_tests {
namespace {

class Images : public PdfPrinter {
 protected:
  // A 6 x 2 colour-mapped image: red, green, blue, white, black, green / all green.
  host::ImageRecord indexed() {
    host::ImageRecord image{};
    image.kind = 0;
    image.row_stride = 6;
    image.colour_count = 5;
    image.palette = palette;
    image.pixel_count = 12;
    image.samples = samples;
    image.bits_per_sample = 8;
    return image;
  }
  std::string draw(host::ImageRecord image, int32_t c0, int32_t width, const std::string& advanced = "") {
    copy_printer("IMAGES");
    const std::string file = output_of("IMAGES", "\"Compression Level\" = 0\n" + advanced);
    return document("IMAGES", file, [&](void* h) {
      ASSERT_EQ(yugbime(h, &image), 0);
      EXPECT_EQ(yugwime(reinterpret_cast<intptr_t>(&image), c0, 0, h, 100, 200, width, 2, 0), 0);
      yuguime(&image);
    });
  }

  const uint16_t palette[15] = {65535, 0, 0, 0, 65535, 0, 0, 0, 65535, 65535, 65535, 65535, 0, 0, 0};
  const uint8_t samples[12] = {0, 1, 2, 3, 4, 1, 1, 1, 1, 1, 1, 1};
};

TEST_F(Images, AColourMappedImageIsWrittenAsRgbBytes) {
  const std::string text = draw(indexed(), 0, 4);
  EXPECT_NE(object(text, 7).find("/Name /IM0\r/Width 4\r/Height 2\r/BitsPerComponent 8\r/ColorSpace /DeviceRGB\r\r"
                                 "/Length 24>>\rstream\r\n"),
            std::string::npos)
      << object(text, 7);
  EXPECT_EQ(stream(text, 0), std::string("\xFF\0\0\0\xFF\0\0\0\xFF\xFF\xFF\xFF", 12) +
                                 std::string("\0\xFF\0\0\xFF\0\0\xFF\0\0\xFF\0", 12));
  // Placed at one device unit a pixel, its lower left corner at page base - y - height.
  EXPECT_NE(stream(text, 1).find("q 0.96 0 0 0.48 24 725.28 cm /IM0 Do Q "), std::string::npos) << stream(text, 1);
  EXPECT_NE(object(text, 5).find("/ProcSet [/PDF /ImageC ]"), std::string::npos);
}

TEST_F(Images, AGreyDeviceWritesGreyBytesFromTheRectanglesColumns) {
  // From column 3: white, black, green.
  const std::string text = draw(indexed(), 3, 3, "\"Color Space\" = \"Grayscale\"\n");
  EXPECT_NE(object(text, 7).find("/Width 3\r/Height 2\r/BitsPerComponent 8\r/ColorSpace /DeviceGray\r"),
            std::string::npos);
  // Pure green is 0.59 x 255 + 0.5, truncated.
  EXPECT_EQ(stream(text, 0), std::string("\xFF\x00\x96\x96\x96\x96", 6));
}

TEST_F(Images, AGreyImageStaysGreyAndWithinItsRows) {
  const uint8_t rows[6] = {10, 20, 30, 40, 50, 60};
  host::ImageRecord grey{};
  grey.kind = 2;
  grey.row_bytes = 3;
  grey.pixel_count = 6;
  grey.samples = rows;
  grey.bits_per_sample = 8;
  // From column 1, two wide: the rows' own bytes, never the next row's.
  const std::string text = draw(grey, 1, 2);
  EXPECT_NE(object(text, 7).find("/ColorSpace /DeviceGray\r"), std::string::npos);
  EXPECT_EQ(stream(text, 0), std::string("\x14\x1E\x32\x3C", 4));
  EXPECT_NE(object(text, 5).find("/ProcSet [/PDF /ImageB ]"), std::string::npos);
}

TEST_F(Images, ImagesAndMasksAreNumberedTogether) {
  copy_printer("IMAGES");
  const std::string file = output_of("IMAGES");  // compressed
  host::ImageRecord image = indexed();
  image.destination_width = 60;
  image.destination_height = 20;
  const std::string text = document("IMAGES", file, [&](void* h) {
    yugbime(h, &image);
    yugwime(reinterpret_cast<intptr_t>(&image), 0, 0, h, 0, 0, 6, 2, 0);
    yugrect(h, 0, 0, 10, 10, 25);
    yugflsh(h);
    yugwime(reinterpret_cast<intptr_t>(&image), 0, 0, h, 0, 0, 6, 2, 0);
    yuguime(&image);
  });
  EXPECT_NE(text.find("/Name /IM0\r"), std::string::npos);
  EXPECT_NE(text.find("/Name /IM1\r"), std::string::npos);
  EXPECT_NE(text.find("/Name /IM2\r"), std::string::npos);
  EXPECT_NE(text.find("/Filter /FlateDecode \r/Length "), std::string::npos);
}

TEST_F(Images, ATrueColourImageIsMappedFirstAndDroppedWithoutServices) {
  const uint8_t rgb[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
  host::ImageRecord image{};
  image.kind = 1;
  image.row_stride = 2;
  image.pixel_count = 4;
  image.samples = rgb;
  image.bits_per_sample = 8;
  image.bits_per_sample_2 = 8;
  const std::string text = draw(image, 0, 2);
  EXPECT_EQ(stream(text, 0), std::string("\xFF\0\0\0\xFF\0\0\0\xFF\xFF\xFF\xFF", 12));
  // The services' start fails: nothing is drawn and the call answers 0.
  k.print_host().fail_image_services(kernel::PrintHost::image_services_start);
  const std::string none = draw(image, 0, 2);
  EXPECT_EQ(none.find("/Subtype /Image"), std::string::npos);
}

// A compressed image is the zlib stream zlib itself makes of its pixels, whose sum the reader
// checks: pixel runs shorter than, equal to and longer than the sum's steps (16 and 64 bytes)
// and its blocks (the most bytes summed before a reduction), all bytes 255
// (the largest sums) or of many values, each read back and made again.
TEST_F(Images, CompressedPixelsAreZlibsStreamOfThem) {
  struct Case {
    const char* name;
    int32_t width, rows;
    bool all_ones;
  } cases[] = {{"one pixel", 1, 1, false},     {"fifteen", 15, 1, true},           {"sixteen", 16, 1, false},
               {"seventeen", 17, 1, true},     {"a block", 2776, 2, true},         {"a block and one", 2777, 2, false},
               {"blocks of 255", 3000, 9, true}, {"blocks of many values", 2999, 9, false},
               {"sixty-three", 63, 1, true},   {"sixty-four", 64, 1, false},       {"sixty-five", 65, 1, true},
               {"127", 127, 1, false},         {"a wide block less one", 5503, 1, true},
               {"a wide block and one", 5505, 1, false}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> pixels(static_cast<size_t>(c.width) * c.rows);
    uint32_t seed = 12345;
    for (uint8_t& p : pixels) {
      seed = seed * 1103515245 + 12345;
      p = c.all_ones ? 255 : static_cast<uint8_t>(seed >> 16);
    }
    host::ImageRecord grey{};
    grey.kind = 2;
    grey.row_bytes = c.width;
    grey.pixel_count = static_cast<int32_t>(pixels.size());
    grey.samples = pixels.data();
    grey.bits_per_sample = 8;
    const std::string printer = "PACKED" + std::to_string(n++);
    copy_printer(printer);
    const std::string file = output_of(printer);
    const std::string text = document(printer, file, [&](void* h) {
      ASSERT_EQ(yugbime(h, &grey), 0);
      EXPECT_EQ(yugwime(reinterpret_cast<intptr_t>(&grey), 0, 0, h, 100, 200, c.width, c.rows, 0), 0);
      yuguime(&grey);
    });
    const std::string packed = stream(text, 0);
    std::string read(pixels.size() + 1, '\0');
    uLongf length = read.size();
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(read.data()), &length,
                         reinterpret_cast<const Bytef*>(packed.data()), packed.size()),
              Z_OK);
    read.resize(length);
    EXPECT_EQ(read, std::string(pixels.begin(), pixels.end()));
    std::string again(compressBound(pixels.size()), '\0');
    uLongf again_length = again.size();
    ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(again.data()), &again_length, pixels.data(), pixels.size(), 3), Z_OK);
    again.resize(again_length);
    EXPECT_EQ(packed, again);
  }
}

}  // namespace
}  // namespace pdf_tests
