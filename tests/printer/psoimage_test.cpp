// The printer's images: PREIMAGE texts resolved through the host image module (a catalog
// entry, a fileref, a file that cannot be read and falls back on the default image), their
// drawing through the device manager's image entries, and the module's failures.
#include <cstdio>
#include <fstream>

#include "kernel/files/files.h"
#include "kernel/printhost/printhost.h"
#include "tests/printer/printer_fixture.h"

namespace printer_tests {
namespace {

constexpr const char* default_image = "ENTRY:KELHELP.C0C0C.MSGQUEST";

class Images : public PrinterTest {
 protected:
  Images() {
    k.options().set_boolean("GENERIC", true);
    easel.settings.colour_count = 256;
    easel.settings.colour_depth = 8;
  }

  // A started colour document that prints one paragraph per image text (PREIMAGE, or
  // another image slot's code), then ends.
  void print(const std::vector<std::string>& images, int16_t code = 696) {
    easel.calls.clear();
    Object* d = document({kel::int_item(627, 1)});
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(send(d, 805), 0) << k.log().all_text();
    for (const std::string& image : images)
      EXPECT_EQ(send(d, 816, {kel::string_item(153, "Pictured"), kel::string_item(code, image)}), 0)
          << k.log().all_text();
    EXPECT_EQ(send(d, 806), 0) << k.log().all_text();
    EXPECT_EQ(k.objects().destroy(d), 0);
  }

  // The image entries' calls, in order.
  std::vector<std::string> image_calls() const {
    std::vector<std::string> out;
    for (const std::string& call : easel.calls)
      for (const char* name : {"yugbime", "yugsime", "yugwime", "yuguime"})
        if (call.rfind(name, 0) == 0) out.push_back(call);
    return out;
  }
  int drawn(const char* size) const {
    int n = 0;
    for (const std::string& call : image_calls())
      n += call.rfind("yugwime", 0) == 0 && call.find(size) != std::string::npos;
    return n;
  }
};

// The default image is 24 x 24 pixels: its placement record holds twice that, the size it is
// drawn at, its top 48 units above the baseline of the text beside it.
TEST_F(Images, ACatalogEntryIsDrawnAtTwiceItsSizeWhereItsEscapeStands) {
  print({default_image});
  const std::vector<std::string> calls = image_calls();
  ASSERT_EQ(calls.size(), 4u) << k.log().all_text();
  EXPECT_EQ(calls[0], "yugbime #1");
  EXPECT_EQ(calls[1], "yugsime 48 48");
  EXPECT_EQ(calls[3], "yuguime");
  // The image's top is its height above the baseline the text is drawn on.
  const std::string& wime = calls[2];
  ASSERT_EQ(wime.rfind("yugwime #1 0 0 ", 0), 0u) << wime;
  EXPECT_NE(wime.find(" 24 24 48 48"), std::string::npos) << wime;
  int x = 0, top = 0;
  ASSERT_EQ(std::sscanf(wime.c_str(), "yugwime #1 0 0 %d %d", &x, &top), 2);
  bool beside = false;
  for (const std::string& call : easel.calls_of("yugtext")) {
    int tx = 0, ty = 0;
    if (call.find("Pictured") == std::string::npos || std::sscanf(call.c_str(), "yugtext #1 %d %d", &tx, &ty) != 2)
      continue;
    beside = true;
    EXPECT_EQ(ty, top + 48) << call;
    EXPECT_GE(tx, x + 48) << "the text follows the image: " << call;
  }
  EXPECT_TRUE(beside);
  EXPECT_EQ(messages(580, 500), 0);
}

TEST_F(Images, AnUnreadableImageIsToldOncePerTextAndTheDefaultIsShown) {
  const std::string missing = dir.file("missing.png");
  print({missing, missing, dir.file("other.png")});
  EXPECT_EQ(messages(580, 500), 2) << k.log().all_text();
  EXPECT_EQ(drawn(" 24 24 48 48"), 3) << "each paragraph shows the default image";
  EXPECT_EQ(messages(580, 501), 0);
  EXPECT_NE(k.log().all_text().find(missing), std::string::npos);
}

TEST_F(Images, AFilerefNamesTheImageFile) {
  // The shipped default image, copied out of its catalog under a fileref of the test's.
  print({default_image});
  std::string copy;
  {
    const char* texts[1] = {"KELHELP.C0C0C.MSGQUEST"};
    int32_t length = 0;
    char* name = zlnammk(nullptr, k.gcb()->task_pool, 5, 1, texts, &length);
    ASSERT_NE(name, nullptr);
    copy = dir.file("question.png");
    std::ifstream in(name, std::ios::binary);
    std::ofstream(copy, std::ios::binary) << in.rdbuf();
  }
  char fileref[9] = "PICTURE ";
  ASSERT_EQ(k.files().assign(fileref, "DISK    ", copy), 0);
  print({"fileref:picture", "FILEREF:NOSUCH"});
  EXPECT_EQ(drawn(" 24 24 48 48"), 2);
  EXPECT_EQ(messages(580, 500), 1) << "only the unassigned fileref fails";
}

TEST_F(Images, ImageModuleFailuresLeaveTheTextWithoutImage) {
  struct Case {
    const char* name;
    int32_t failing;
    int32_t set, number;
  } cases[] = {
      {"the start", kernel::PrintHost::image_services_start, 580, 503},
      {"select", 2020, 580, 543},
      {"dimension", 3010, 580, 543},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    k.log().clear();
    k.print_host().fail_image_services(c.failing);
    print({default_image});
    k.print_host().fail_image_services(0);
    EXPECT_EQ(image_calls().size(), 0u);
    EXPECT_GE(messages(c.set, c.number), 1) << k.log().all_text();
    EXPECT_EQ(easel.calls_of("yugtext").empty(), false) << "the paragraph is printed";
  }
  // A default image that cannot be read either: (580, 501).
  k.log().clear();
  k.print_host().fail_image_services(4010);
  print({dir.file("missing.png")});
  k.print_host().fail_image_services(0);
  EXPECT_EQ(messages(580, 500), 1);
  EXPECT_EQ(messages(580, 501), 1);
  EXPECT_EQ(image_calls().size(), 0u);
}

// A BACKGROUNDIMAGE is scaled to the paragraph's box and drawn in pass 1, its bottom left
// corner at the box's, before the text.
TEST_F(Images, ABackgroundImageFillsTheBoxBeforeTheText) {
  print({default_image}, 678);
  const std::vector<std::string> calls = image_calls();
  ASSERT_EQ(calls.size(), 4u) << k.log().all_text();
  int sx = 0, sy = 0, w = 0, h = 0, dw = 0, dh = 0;
  ASSERT_EQ(std::sscanf(calls[2].c_str(), "yugwime #1 0 0 %d %d %d %d %d %d", &sx, &sy, &w, &h, &dw, &dh), 6)
      << calls[2];
  EXPECT_EQ(w, 24);
  EXPECT_EQ(h, 24);
  EXPECT_EQ(calls[1], "yugsime " + std::to_string(dw) + " " + std::to_string(dh));
  // The box holds the text: wider than one glyph, as high as the line.
  EXPECT_GT(dw, 25);
  EXPECT_GE(dh, 40);
  size_t image_at = 0, text_at = 0;
  for (size_t i = 0; i < easel.calls.size(); ++i) {
    if (easel.calls[i].rfind("yugwime", 0) == 0) image_at = i;
    if (easel.calls[i].find("Pictured") != std::string::npos && easel.calls[i].rfind("yugtext", 0) == 0) text_at = i;
  }
  EXPECT_LT(image_at, text_at);
  int tx = 0, ty = 0;
  ASSERT_EQ(std::sscanf(easel.calls[text_at].c_str(), "yugtext #1 %d %d", &tx, &ty), 2);
  EXPECT_LE(sx, tx);
  EXPECT_LT(sy, ty) << "the image's top is above the baseline";
  EXPECT_GE(sy + dh, ty) << "and its bottom below it";
}

}  // namespace
}  // namespace printer_tests
