// Images: the run-length form, the image's begin and end marks, indexed images through a
// colour map, greys padded and run-length encoded, bitmaps, true-colour images mapped by the
// host's image services, and the refusals (an unknown kind, the image services failing,
// memory running out) that write nothing of the image.
#include "drivers/postscript/pslimage.h"

#include <string>
#include <utility>
#include <vector>

#include "kernel/printhost/printhost.h"
#include "tests/drivers/postscript/psl_fixture.h"

namespace driver_tests {
namespace {

// The page set-up expected at the start of what after_head returns. Tests compare it exactly, so
// the space before each line end counts.
const std::string setup = "%%Page: 1 ? \n18.0 18.0 translate 0.24 LW 1 LC 1 LJ []0 SD \n";

// Encodes into a scratch buffer and returns only the bytes the encoder says it wrote, widened to
// int so that a failed comparison prints numbers instead of characters.
std::vector<int> encode(const std::vector<uint8_t>& bytes, bool pad_run = true) {
  // Room for the input, a count byte for each full 128 literals, one more for a remainder and two
  // for the pad run. The 136 rising bytes below get 141 and use 138.
  std::vector<uint8_t> out(bytes.size() + bytes.size() / 128 + 4);
  const int32_t n = psl::run_length_encode(bytes.data(), static_cast<int32_t>(bytes.size()), out.data(), pad_run);
  return std::vector<int>(out.begin(), out.begin() + n);
}

TEST(RunLength, RunsLiteralsAndThePadRun) {
  // A repeat of n bytes is written as 256 - n and the byte, a literal of n bytes as n - 1 and the
  // bytes. So 253, 7 is three sevens and 0, 9 a lone nine. The pad run 252, 255 is four bytes of
  // 255, bringing the four input bytes up to eight.
  EXPECT_EQ(encode({7, 7, 7, 9}), (std::vector<int>{253, 7, 0, 9, 252, 255}));
  EXPECT_EQ(encode({7, 7, 7, 9}, false), (std::vector<int>{253, 7, 0, 9}));
  // A repeat holds at most 128 bytes, so 200 splits into 128 (count 256 - 128 = 128) and 72 (count
  // 256 - 72 = 184). As 200 is a multiple of eight, no pad run follows.
  EXPECT_EQ(encode(std::vector<uint8_t>(200, 5)), (std::vector<int>{128, 5, 184, 5}));
  // A literal reaching the second-to-last byte takes the last; one before a repeat stops.
  EXPECT_EQ(encode({1, 2, 3, 4, 5, 6, 7, 8}), (std::vector<int>{7, 1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(encode({1, 2, 2, 2, 3, 4, 4, 4}), (std::vector<int>{0, 1, 253, 2, 0, 3, 253, 4}));
  // One byte needs seven more to reach eight, hence 256 - 7 = 249.
  EXPECT_EQ(encode({9}), (std::vector<int>{0, 9, 249, 255}));
  // Literal runs hold at most 128 bytes.
  std::vector<uint8_t> rising(136);
  for (size_t i = 0; i < rising.size(); ++i) rising[i] = static_cast<uint8_t>(i);
  const std::vector<int> out = encode(rising);
  // Two literals, 1 + 128 and 1 + 8 bytes, make 138; 136 is a multiple of eight, so nothing is
  // padded.
  ASSERT_EQ(out.size(), 138u);
  EXPECT_EQ(out[0], 127);
  EXPECT_EQ(out[129], 7);
  // Not a count: this is input byte 128, the first one carried by the second literal.
  EXPECT_EQ(out[130], 128);
}

// Builds small image records and cuts the image's own lines out of a written document. A record
// only points at its samples and palette, so these live in the fixture or in static storage and
// outlast the drawing call.
class Images : public PostscriptOutput {
 protected:
  // A 2 x 2 indexed image: red, green / green, a sample past the palette.
  host::ImageRecord indexed(int16_t kind = 0) {
    host::ImageRecord image{};
    image.kind = kind;
    // Counted in samples, not bytes: the true-colour images below also use 2, with three bytes to
    // each pixel.
    image.row_stride = 2;
    image.colour_count = 2;
    image.palette = palette;
    image.pixel_count = 4;
    image.samples = indexed_samples;
    image.bits_per_sample = 8;
    return image;
  }
  // A 16 x 2 bitmap of one bit a sample.
  static host::ImageRecord bitmap() {
    // Static because the returned record keeps a pointer to these rows; a plain local array would
    // be gone by the time the image is drawn.
    static const uint8_t rows[4] = {0xF0, 0x0F, 0xFF, 0x00};
    host::ImageRecord image{};
    image.kind = 2;
    image.row_bytes = 2;
    image.samples = rows;
    image.pixel_count = 32;
    image.bits_per_sample = 1;
    return image;
  }
  // The lines between the image's gsave and grestore.
  static std::string image_part(const std::string& text) {
    // Searching from the first page's mark skips any gsave in the document's head. If the page,
    // the gsave or the grestore is not there, the result is empty, so a comparison with expected
    // text fails cleanly.
    const size_t from = text.find("gsave \n", text.find("%%Page: 1"));
    // The image's grestore has no space before its line end, unlike the "grestore \n" that closes
    // a page, so the search cannot run on to the page's own. The 9 below is the length of this
    // mark.
    const size_t to = text.find("grestore\n", from);
    return from == std::string::npos || to == std::string::npos ? "" : text.substr(from, to + 9 - from);
  }

  // Three 16-bit components to a colour, red then green. They reach the output as two hex digits
  // each, 65535 becoming FF.
  const uint16_t palette[6] = {65535, 0, 0, 0, 65535, 0};
  const uint8_t indexed_samples[4] = {0, 1, 1, 7};
};

TEST_F(Images, BeginAndEndMarkTheImage) {
  open_output();
  host::ImageRecord image{};
  EXPECT_EQ(psl::yugbime(handle(), &image), 0);
  EXPECT_EQ(image.driver_link, &image);
  EXPECT_EQ(image.easel_handle, handle());
  EXPECT_EQ(image.easel_kind, 2);
  EXPECT_EQ(document().image_open, 1);
  // The end call is given only the image, no easel handle, yet it must clear the mark on the
  // document as well as the image's link.
  EXPECT_EQ(psl::yuguime(&image), 0);
  EXPECT_EQ(image.driver_link, nullptr);
  EXPECT_EQ(document().image_open, 0);
}

TEST_F(Images, AnIndexedImageOnAColourDeviceGoesThroughItsColourMap) {
  host::ImageRecord image = indexed();
  const std::string text = write_document([&] {
    EXPECT_EQ(psl::yugwime(reinterpret_cast<intptr_t>(&image), 0, 0, handle(), 100, 200, 2, 2, 0), 0);
  });
  EXPECT_NE(text.find("/colorimage where  % in dictionary? \n"), std::string::npos) << "the fallback";
  EXPECT_EQ(text.find("readrlestring"), std::string::npos);
  // A sample past the palette is shown as its last colour.
  EXPECT_EQ(image_part(text),
            "gsave \n24.0 743.52 translate \n0.48 0.48 scale \n/rgbmap 6 string def \n"
            "currentfile rgbmap readhexstring pop \nFF0000    00FF00    \n/picstr 1 string def \n2 2 8\n"
            "[2 0 0 -2 0 2]\n{currentfile picstr readhexstring pop pop rgbmap picstr 0 get 3 mul 3 getinterval }"
            "false 3 colorimage \n00010101\ngrestore\n");
  // The fallback is written once a document; the map clears the image's open mark.
  host::ImageRecord again = indexed();
  const std::string twice = write_document([&] {
    // Only the first of the two draws has a begin before it; the second shows that an image can be
    // drawn without one.
    psl::yugbime(handle(), &again);
    psl::yugwime(reinterpret_cast<intptr_t>(&again), 0, 0, handle(), 100, 200, 2, 2, 0);
    EXPECT_EQ(document().image_open, 0);
    psl::yugwime(reinterpret_cast<intptr_t>(&again), 0, 0, handle(), 100, 200, 2, 2, 0);
  });
  size_t fallbacks = 0;
  // Stepping one character past each match keeps the search from finding the same one again.
  for (size_t at = 0; (at = twice.find("/colorimage where", at)) != std::string::npos; ++at) ++fallbacks;
  EXPECT_EQ(fallbacks, 1u);
}

TEST_F(Images, TheColourMapBreaksItsLinesAfterEveryFifthEntry) {
  // Twelve colours of three components, all black, so that every entry reads the same and only the
  // line breaks matter.
  std::vector<uint16_t> many(3 * 12, 0);
  host::ImageRecord image = indexed();
  image.colour_count = 12;
  image.palette = many.data();
  const std::string part = image_part(write_document([&] {
    psl::yugwime(reinterpret_cast<intptr_t>(&image), 0, 0, handle(), 100, 200, 2, 2, 0);
  }));
  const std::string entry = "000000    ";
  std::string six, five;
  for (int i = 0; i < 6; ++i) six += entry;
  for (int i = 0; i < 5; ++i) five += entry;
  // The breaks follow the entries at index 5 and 10, counting from zero. The first line therefore
  // holds six entries, the second five and the last the one left over.
  EXPECT_NE(part.find("pop \n" + six + "\n" + five + "\n" + entry + "\n/picstr"), std::string::npos) << part;
}

TEST_F(Images, GreysArePaddedAndEncodedWhenThePrinterAsks) {
  // Ten samples a row pad to sixteen with the background's grey; red is grey 77 (0x4D) and
  // green 150 (0x96).
  std::vector<uint8_t> samples = {0, 0, 0, 0, 0, 1, 1, 1, 1, 1};
  host::ImageRecord image = indexed();
  image.row_stride = 10;
  image.samples = samples.data();
  image.pixel_count = 10;
  const std::string text = write_document(
      [&] { psl::yugwime(reinterpret_cast<intptr_t>(&image), 0, 0, handle(), 100, 200, 10, 1, 0); }, true, 255, 0,
      [&] { document().image_encoding = 1; });
  EXPECT_NE(text.find("/readrlestring { \n"), std::string::npos);
  // FB4D is five bytes of 4D (256 - 251 = 5), FB96 five of 96, and FAFF the six of background that
  // fill ten samples up to sixteen.
  EXPECT_EQ(image_part(text),
            "gsave \n24.0 743.76 translate \n2.4 0.24 scale \n/picstr 16 string def \n16 1 8\n[16 0 0 -1 0 1]\n"
            "{ picstr readstring } image \nFB4DFB96FAFF\ngrestore\n");
  // Without the encoding a grey row is its samples' greys.
  const std::string plain = write_document(
      [&] { psl::yugwime(reinterpret_cast<intptr_t>(&image), 0, 0, handle(), 100, 200, 10, 1, 0); }, true, 255, 0);
  EXPECT_EQ(image_part(plain),
            "gsave \n24.0 743.76 translate \n2.4 0.24 scale \n/picstr 1 string def \n10 1 8\n[10 0 0 -1 0 1]\n"
            "{currentfile picstr readhexstring pop }false 1 colorimage \n4D4D4D4D4D9696969696\ngrestore\n");
}

// Draws the whole bitmap and then its second row alone, in one document, with the run-length
// encoding on.
TEST_F(Images, ABitmapIsFilledUnderAndItsRowsEncodedAlone) {
  host::ImageRecord image = bitmap();
  const std::string text = after_head(write_document(
      [&] {
        psl::yugwime(reinterpret_cast<intptr_t>(&image), 0, 0, handle(), 100, 200, 16, 2, 0);
        psl::yugwime(reinterpret_cast<intptr_t>(&image), 0, 1, handle(), 100, 200, 16, 1, 0);
      },
      false, 255, 1, [&] { document().image_encoding = 1; }));
  // The fill covers the same 16 x 2 units as the image: 3.84 by 0.48 points. Each row is a
  // two-byte literal of its own, 01F00F and 01FF00; encoded together they would be one literal,
  // 03F00FFF00. No pad run follows, which for two bytes would have been FAFF.
  const std::string first =
      "24.0 743.52 3.84 0.48 RF \ngsave \n24.0 743.52 translate \n3.84 0.48 scale \n/picstr 2 string def \n16 2 1\n"
      "[16 0 0 -2 0 2]\n{ picstr readstring }\nimage \n01F00F01FF00\ngrestore\n";
  EXPECT_EQ(text.substr(0, setup.size()), setup);
  EXPECT_NE(text.find("/readrlestring"), std::string::npos);
  EXPECT_EQ(text.find("/readrlestring"), text.rfind("/readrlestring")) << "written once";
  EXPECT_NE(text.find(first), std::string::npos) << text;
  // The first image's data starts with 01F00F, so this text can match only the second image, whose
  // source row is 1.
  EXPECT_NE(text.find("image \n01FF00\ngrestore\n"), std::string::npos) << "the second starts at its source row";
}

TEST_F(Images, TrueColourImagesAreMappedByTheImageServices) {
  // Blue, white, blue, blue: two distinct colours, so the map has two entries and the samples
  // become 0, 1, 0, 0.
  const uint8_t rgb[12] = {0, 0, 255, 255, 255, 255, 0, 0, 255, 0, 0, 255};
  host::ImageRecord image{};
  image.kind = 1;
  image.row_stride = 2;
  image.pixel_count = 4;
  image.samples = rgb;
  image.bits_per_sample_2 = 8;
  const std::string text = write_document([&] {
    EXPECT_EQ(psl::yugwime(reinterpret_cast<intptr_t>(&image), 0, 0, handle(), 100, 200, 2, 2, 0), 0);
  });
  EXPECT_NE(image_part(text).find("/rgbmap 6 string def \ncurrentfile rgbmap readhexstring pop \n0000FF    FFFFFF    \n"),
            std::string::npos)
      << text;
  EXPECT_NE(image_part(text).find("false 3 colorimage \n00010000\n"), std::string::npos);
  EXPECT_EQ(k.print_host().live_image_services(), 0u) << "the services object is ended";
}

// Each case draws one image that must be refused, then checks the status, the written text, the
// allocated blocks and the live image services. Rectangles that just fit are drawn at the end, so
// the bounds are tested from both sides.
TEST_F(Images, RefusedImagesWriteNothingOfThemselves) {
  host::ImageRecord kind5 = indexed(5);
  host::ImageRecord true_colour = indexed(1);
  const uint8_t rgb[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  // Four pixels of three bytes need twelve; the four indexed samples the record pointed to would
  // be too short.
  true_colour.samples = rgb;
  host::ImageRecord fine = indexed();
  host::ImageRecord no_samples = indexed();
  no_samples.samples = nullptr;
  host::ImageRecord bits = bitmap();  // each row is read whole from the source column on
  struct Rectangle {
    int32_t x, y, width, height;
  };
  constexpr Rectangle whole{0, 0, 2, 2};
  // A source rectangle is x, y, width, height. The bitmap case {8, 1, 8, 1} would fit by its width
  // alone, but a whole two-byte row is read from byte 1 x 2 + 1 = 3, which ends past the four
  // bytes there are. The true-colour case asks for 2 x 3 = 6 pixels of 4.
  struct Case {
    const char* name;
    host::ImageRecord* image;
    std::function<void()> arrange;
    host::Status status;
    Rectangle source = whole;
  } cases[] = {
      {"kind 5", &kind5, [] {}, host::aggregate_status::bad_aggregate},
      {"image services failing", &true_colour,
       [&] { k.print_host().fail_image_services(host::image_operation::convert); }, host::make_status(0x8000080B)},
      {"image services not starting", &true_colour,
       [&] { k.print_host().fail_image_services(kernel::PrintHost::image_services_start); },
       host::make_status(0x8000080B)},
      {"no memory", &fine, [&] { k.memory().fail_nth(1); }, host::status::no_memory},
      {"no memory for the text", &fine, [&] { k.memory().fail_nth(2); }, host::status::no_memory},
      // Source rectangles reaching outside the image's samples.
      {"columns past the row", &fine, [] {}, host::aggregate_status::bad_aggregate, {1, 0, 2, 2}},
      {"rows past the image", &fine, [] {}, host::aggregate_status::bad_aggregate, {0, 1, 2, 2}},
      {"a column before the first", &fine, [] {}, host::aggregate_status::bad_aggregate, {-1, 0, 2, 2}},
      {"a row before the first", &fine, [] {}, host::aggregate_status::bad_aggregate, {0, -1, 2, 1}},
      {"true colour past its pixels", &true_colour, [] {}, host::aggregate_status::bad_aggregate, {0, 0, 2, 3}},
      {"no samples", &no_samples, [] {}, host::aggregate_status::bad_aggregate},
      {"a bitmap row read past the samples", &bits, [] {}, host::aggregate_status::bad_aggregate, {8, 1, 8, 1}},
      {"a bitmap wider than its rows", &bits, [] {}, host::aggregate_status::bad_aggregate, {0, 0, 17, 1}},
  };
  for (const Case& c : cases) {
    // Starts at a value no case expects, so a draw that is never reached shows up as a wrong
    // status.
    host::Status status = 1;
    const size_t live = live_blocks();
    const std::string text = after_head(write_document(
        [&] {
          // Gets the page set-up written before the image is tried; y 3300 is the foot of the
          // page, hence "0 0 M". Anything after that line would have come from the refused image.
          psl::yugmove(handle(), 0, 3300);
          // Armed only now, so that the counted allocation failures fall on the image's own
          // allocations and not on those of the page set-up.
          c.arrange();
          status = psl::yugwime(reinterpret_cast<intptr_t>(c.image), c.source.x, c.source.y, handle(), 0, 0,
                                c.source.width, c.source.height, 0);
          // Both kinds of failure are lifted before the document is closed, and so cannot reach
          // the closing or the next case.
          k.memory().clear_failures();
          k.print_host().fail_image_services(0);
        },
        false));
    EXPECT_EQ(status, c.status) << c.name;
    EXPECT_EQ(text, setup + "0 0 M \n") << c.name;
    EXPECT_EQ(live_blocks(), live) << c.name;
    EXPECT_EQ(k.print_host().live_image_services(), 0u) << c.name;
  }
  // The rectangles at the image's far edges are drawn.
  for (const auto& [image, source] : {std::pair{&true_colour, Rectangle{1, 1, 1, 1}},
                                      std::pair{&bits, Rectangle{0, 1, 16, 1}}}) {
    host::Status status = 1;
    write_document([&] {
      status = psl::yugwime(reinterpret_cast<intptr_t>(image), source.x, source.y, handle(), 0, 0, source.width,
                            source.height, 0);
    });
    // Both end exactly on the last data: pixel 1 x 2 + 1 = 3 of four, and bytes 2 and 3 of the
    // bitmap's four.
    EXPECT_EQ(status, 0);
  }
}

}  // namespace
}  // namespace driver_tests
