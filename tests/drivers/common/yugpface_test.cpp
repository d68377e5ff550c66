// The fallback faces: a call's text cut into code-page runs and runs in the system's faces,
// the face chosen by the family's kind, marks kept on their letters, Arabic joined, right-to-
// left runs in visual order, widths from the face's own metrics, and the subset of a face.
#include "drivers/common/yugpface.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "host/services.h"
#include "kernel/core/encodings.h"
#include "kernel/core/options.h"
#include "tests/drivers/common/colour_face.h"
#include "tests/drivers/common/driver_fixture.h"
#include "tests/kernel/temp_dir.h"

namespace driver_tests {
namespace {

using fallback::Faces;
using fallback::FaceRequest;
using fallback::Line;
using TextRun = fallback::Run;

class FallbackFaces : public DriverKernel {
 protected:
  FallbackFaces() {
    k.options().set_character("ENCODING", "utf-8");
    kernel::sync_session_encoding(k);
    const host::TranscoderOptions options{0, 256, 0};
    EXPECT_EQ(wztxtri(task(), &easel.transcoders[0], 20, 29, &options), 0);
    easel.context = task();
    faces = std::make_unique<Faces>(&easel);
  }
  ~FallbackFaces() override {
    faces.reset();
    wztxtrt(easel.transcoders[0]);
  }

  Line lay_out(const std::string& text, FaceRequest request = {"Helvetica"}) {
    Line line;
    EXPECT_EQ(faces->lay_out(text.data(), static_cast<int32_t>(text.size()), request, scale, &line), 0);
    return line;
  }
  // What each run stands for, in visual order: a code-page run's bytes, a fallback run's text
  // in brackets.
  static std::vector<std::string> pieces(const std::string& text, const Line& line) {
    std::vector<std::string> out;
    for (const TextRun& r : line.runs) {
      const std::string& from = r.kind == TextRun::code_page ? text : line.text;
      const std::string piece = from.substr(static_cast<size_t>(r.start), static_cast<size_t>(r.length));
      out.push_back(r.kind == TextRun::code_page ? piece : "[" + piece + "]");
    }
    return out;
  }
  // The text of each glyph of a run, left to right.
  static std::vector<std::string> glyph_texts(const Line& line, const TextRun& run) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < run.glyph_count; ++i) {
      const fallback::Glyph& g = line.glyphs[static_cast<size_t>(run.first_glyph + i)];
      out.push_back(line.text.substr(static_cast<size_t>(g.text_start), static_cast<size_t>(g.text_length)));
    }
    return out;
  }
  static std::string line_glyph_text(const Line& line, size_t glyph) {
    const fallback::Glyph& g = line.glyphs.at(glyph);
    return line.text.substr(static_cast<size_t>(g.text_start), static_cast<size_t>(g.text_length));
  }
  const fallback::Face& face_of(const Line& line, size_t run) {
    return faces->face(line.runs.at(run).face);
  }

  host::Easel easel{};
  std::unique_ptr<Faces> faces;
  double scale = 0.05;  // 12 points at 300 dots an inch: 12 / 1000 x 4.1667
};

TEST_F(FallbackFaces, TextTheCodePageHoldsIsOneRunOfItsOwnBytes) {
  for (const std::string text : {"Age 65 years", "caf\xC3\xA9 \xE2\x80\x9Cq\xE2\x80\x9D \xE2\x82\xAC" "5", "?", ""}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(Faces::may_need(&easel, "Age 65", 6));
    EXPECT_TRUE(faces->plain(text.data(), static_cast<int32_t>(text.size())));
    const Line line = lay_out(text);
    ASSERT_EQ(line.runs.size(), 1u);
    EXPECT_EQ(line.runs[0].kind, TextRun::code_page);
    EXPECT_EQ(line.runs[0].start, 0);
    EXPECT_EQ(line.runs[0].length, static_cast<int32_t>(text.size()));
    EXPECT_FALSE(line.mixed());
  }
  EXPECT_EQ(faces->face_count(), 0);  // nothing opened for them
}

TEST_F(FallbackFaces, CharactersBeyondTheCodePageMakeRunsBetweenTheHeldOnes) {
  struct Case {
    std::string text;
    std::vector<std::string> pieces;
  };
  const Case cases[] = {
      {"Age \xE2\x89\xA5 65 years", {"Age ", "[\xE2\x89\xA5]", " 65 years"}},
      {"\xCE\xB1\xCE\xB2 < 5", {"[\xCE\xB1\xCE\xB2]", " < 5"}},
      {"x \xE4\xB8\xAD\xE6\x96\x87", {"x ", "[\xE4\xB8\xAD\xE6\x96\x87]"}},
      // A letter the code page holds, with a mark it does not: the two go together.
      {"cafe\xCC\x81!", {"caf", "[e\xCC\x81]", "!"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_TRUE(Faces::may_need(&easel, c.text.data(), static_cast<int32_t>(c.text.size())));
    EXPECT_FALSE(faces->plain(c.text.data(), static_cast<int32_t>(c.text.size())));
    const Line line = lay_out(c.text);
    EXPECT_EQ(pieces(c.text, line), c.pieces);
    EXPECT_TRUE(line.mixed());
    for (const TextRun& r : line.runs) {
      if (r.kind != TextRun::fallback) continue;
      EXPECT_GT(r.glyph_count, 0);
      EXPECT_GT(r.width, 0);
      EXPECT_FALSE(r.right_to_left);
    }
  }
}

TEST_F(FallbackFaces, AFaceIsChosenByTheFamilysKind) {
  const std::string alpha = "\xCE\xB1";
  struct Case {
    FaceRequest request;
    const char* kind;  // what the family's name holds
  };
  const Case cases[] = {{{"Helvetica"}, "Sans"},   {{"Arial"}, "Sans"},         {{"Times-Roman"}, "Serif"},
                        {{"Courier"}, "Mono"},     {{"Courier-Bold", true}, "Mono"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.request.typeface));
    const Line line = lay_out(alpha, c.request);
    ASSERT_EQ(line.runs.size(), 1u);
    const fallback::Face& face = face_of(line, 0);
    EXPECT_NE(face.family.find(c.kind), std::string::npos) << face.family;
    if (std::string(c.kind) == "Sans") {
      EXPECT_EQ(face.family.find("Serif"), std::string::npos) << face.family;
    }
    if (c.request.bold) {
      EXPECT_NE(face.file.find("Bold"), std::string::npos) << face.file;
    }
  }
  EXPECT_EQ(fallback::kind_of("Times-BoldItalic"), fallback::Kind::serif);
  EXPECT_EQ(fallback::kind_of("Helvetica-Oblique"), fallback::Kind::sans);
  EXPECT_EQ(fallback::kind_of("Courier-Oblique"), fallback::Kind::mono);
  EXPECT_EQ(fallback::family_of("Helvetica-BoldOblique"), "Helvetica");
}

TEST_F(FallbackFaces, AFaceIsOpenedOnceForTheDocument) {
  lay_out("\xCE\xB1");
  lay_out("\xCE\xB2\xCE\xB3");
  lay_out("\xCE\xB1 and \xCE\xB4");
  EXPECT_EQ(faces->face_count(), 1);
}

TEST_F(FallbackFaces, MarksSitOnTheirLetters) {
  // q, a combining dot below and a combining acute: one cluster, the marks adding no advance.
  const Line line = lay_out("q\xCC\xA3\xCC\x81");
  ASSERT_EQ(line.runs.size(), 1u);
  const TextRun& run = line.runs[0];
  ASSERT_EQ(run.kind, TextRun::fallback);
  const std::vector<std::string> texts = glyph_texts(line, run);
  EXPECT_EQ(texts[0], "q\xCC\xA3\xCC\x81");  // the first glyph stands for the whole cluster
  const fallback::Face& face = faces->face(run.face);
  FT_Fixed q_advance = 0;
  FT_Get_Advance(face.ft, FT_Get_Char_Index(face.ft, 'q'), FT_LOAD_NO_SCALE, &q_advance);
  EXPECT_NEAR(run.width, line.device(face, static_cast<double>(q_advance)), 1e-6);
  for (int32_t i = 1; i < run.glyph_count; ++i) {
    const fallback::Glyph& g = line.glyphs[static_cast<size_t>(run.first_glyph + i)];
    EXPECT_EQ(g.advance, 0);
    EXPECT_TRUE(g.x_offset != 0 || g.y_offset != 0);  // placed on the letter by the face's anchors
  }
  EXPECT_EQ(run.glyph_count, 3);
}

TEST_F(FallbackFaces, ArabicIsJoinedAndRunsRightToLeft) {
  const std::string word = "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85";  // salam: seen, lam, alef, meem
  const Line line = lay_out(word);
  ASSERT_EQ(line.runs.size(), 1u);
  const TextRun& run = line.runs[0];
  ASSERT_EQ(run.kind, TextRun::fallback);
  EXPECT_TRUE(run.right_to_left);
  const fallback::Face& face = faces->face(run.face);
  // Joined: the seen at the start of the word is not the face's isolated seen.
  uint32_t isolated_seen = FT_Get_Char_Index(face.ft, 0x0633);
  std::vector<uint32_t> ids;
  for (int32_t i = 0; i < run.glyph_count; ++i) ids.push_back(line.glyphs[static_cast<size_t>(run.first_glyph + i)].id);
  EXPECT_EQ(std::find(ids.begin(), ids.end(), isolated_seen), ids.end());
  // Visual order: the last letter (meem) stands leftmost, the first (seen) rightmost.
  const std::vector<std::string> texts = glyph_texts(line, run);
  EXPECT_EQ(texts.front(), "\xD9\x85");
  EXPECT_EQ(texts.back(), "\xD8\xB3");
}

TEST_F(FallbackFaces, MixedRightToLeftTextIsInVisualOrder) {
  struct Case {
    std::string text;
    std::vector<std::string> pieces;
  };
  const std::string first = "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7";  // marhaba
  const std::string second = "\xD8\xA8\xD9\x83";                            // bik
  const Case cases[] = {
      // A Latin word, then Arabic and a number: the number after Arabic belongs to it, and
      // stands left of it (the blank before it too, shaped with the Arabic).
      {"Total " + first + " 5", {"Total ", "5", "[" + first + " ]"}},
      // Two Arabic words: the second stands left of the first, the blank between them
      // shaped with them.
      {first + " " + second, {"[" + first + " " + second + "]"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(pieces(c.text, lay_out(c.text)), c.pieces);
  }
  const Line two = lay_out(first + " " + second);
  const std::vector<std::string> texts = glyph_texts(two, two.runs[0]);
  EXPECT_EQ(texts.front(), "\xD9\x83");  // kaf, the last letter of the second word, leftmost
  EXPECT_EQ(texts.back(), "\xD9\x85");   // meem, the first of the first word, rightmost

  // An Arabic paragraph with a Latin word inside: the Latin word keeps its own order and
  // stands between the Arabic words, the first Arabic word at the right.
  const std::string inside = first + " ABC " + second;
  const Line line = lay_out(inside);
  std::vector<std::string> got = pieces(inside, line);
  ASSERT_GE(got.size(), 3u);
  EXPECT_NE(got.front().find(second), std::string::npos);
  EXPECT_NE(got.back().find(first), std::string::npos);
  EXPECT_NE(std::find_if(got.begin(), got.end(), [](const std::string& p) { return p.find("ABC") != std::string::npos; }),
            got.end());
}

TEST_F(FallbackFaces, EmbeddedRunsReverseOnlyFromTheLowestOddLevelUp) {
  // Explicit embeddings give levels whose lowest odd one is above 1, or even levels beside
  // odd ones: each run stands where the reordering of its levels puts it, and the Latin
  // inside a right-to-left embedding keeps its own order.
  const std::string lre = "\xE2\x80\xAA", rle = "\xE2\x80\xAB", pdf = "\xE2\x80\xAC";
  const std::string shalom = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D";
  struct Case {
    std::string text;
    std::vector<std::string> visible;  // the pieces without the embedding controls
  };
  const std::string olam = "\xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D", alpha = "\xCE\xB1";
  const Case cases[] = {
      // Levels 0, 2, 3 and 4 (a number in the Hebrew): the Hebrew words and the number
      // between them are turned round, the Latin around them is not.
      {"x " + lre + "y " + shalom + " 5 " + olam + pdf + " z",
       {"x ", "y ", "[ " + olam + "]", "5", "[" + shalom + " ]", " z"}},
      // Levels 0, 2, 0 and 1: the Latin and Greek at level 2 are turned twice, so stay as
      // they were.
      {"a " + rle + "b " + alpha + " c" + pdf + " d " + shalom,
       {"a ", "b ", "[" + alpha + "]", " c", " d ", "[" + shalom + "]"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Line line = lay_out(c.text);
    std::vector<std::string> visible;
    for (std::string piece : pieces(c.text, line)) {
      for (const std::string& control : {lre, rle, pdf})
        for (size_t at; (at = piece.find(control)) != std::string::npos;) piece.erase(at, control.size());
      if (!piece.empty() && piece != "[]") visible.push_back(piece);
    }
    EXPECT_EQ(visible, c.visible);
    for (const TextRun& r : line.runs) {
      if (r.kind != TextRun::fallback || line.text.substr(static_cast<size_t>(r.start), static_cast<size_t>(r.length)).find(shalom) == std::string::npos)
        continue;
      EXPECT_TRUE(r.right_to_left);
      std::vector<std::string> texts = glyph_texts(line, r);
      std::erase_if(texts, [&](const std::string& t) { return t.empty() || t == " " || t == pdf; });
      ASSERT_FALSE(texts.empty());
      EXPECT_EQ(texts.front(), "\xD7\x9D");  // final mem, the last letter, leftmost
      EXPECT_EQ(texts.back(), "\xD7\xA9");   // shin, the first, rightmost
    }
  }
}

TEST_F(FallbackFaces, WidthsAreTheFacesOwnAdvancesAtTheScale) {
  const std::string text = "\xE4\xB8\xAD\xE6\x96\x87\xD0\x96";  // two CJK characters, then a Cyrillic zhe
  const Line line = lay_out(text);
  double total = 0;
  for (const TextRun& r : line.runs) {
    ASSERT_EQ(r.kind, TextRun::fallback);
    const fallback::Face& face = faces->face(r.face);
    double units = 0;
    for (int32_t i = 0; i < r.glyph_count; ++i) {
      FT_Fixed advance = 0;
      ASSERT_EQ(FT_Get_Advance(face.ft, line.glyphs[static_cast<size_t>(r.first_glyph + i)].id, FT_LOAD_NO_SCALE, &advance), 0);
      units += static_cast<double>(advance);
    }
    EXPECT_NEAR(r.width, units * scale * 1000 / face.units_per_em, 1e-6);
    EXPECT_GT(r.ascent, 0);
    total += r.width;
  }
  // At twice the scale, twice the widths.
  Line twice;
  ASSERT_EQ(faces->lay_out(text.data(), static_cast<int32_t>(text.size()), {"Helvetica"}, 2 * scale, &twice), 0);
  double twice_total = 0;
  for (const TextRun& r : twice.runs) twice_total += r.width;
  EXPECT_NEAR(twice_total, 2 * total, 1e-6);
}

TEST_F(FallbackFaces, AFontThatFitsItsLineDrawsEachFaceWithinIt) {
  // CJK, an Arabic word and a Devanagari letter with a mark below, between held text.
  const std::string text =
      "a \xE6\xBC\xA2\xE5\xAD\x97 \xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 "
      "\xE0\xA4\x95\xE0\xA5\x81\xE0\xA4\x9B z";
  const Line full = lay_out(text, {"Courier"});
  FaceRequest request{"Courier"};
  request.fit_ascent = 0.6 * scale * 1000;  // 0.6 and 0.16 em
  request.fit_descent = 0.16 * scale * 1000;
  const Line fitted = lay_out(text, request);
  ASSERT_EQ(fitted.runs.size(), full.runs.size());
  int32_t fallback_runs = 0;
  for (size_t i = 0; i < fitted.runs.size(); ++i) {
    SCOPED_TRACE(i);
    const TextRun& r = fitted.runs[i];
    const TextRun& was_run = full.runs[i];
    // What is measured does not change: every run keeps its width.
    EXPECT_NEAR(r.width, was_run.width, 1e-9);
    if (r.kind != TextRun::fallback) continue;
    ++fallback_runs;
    const fallback::Face& face = faces->face(r.face);
    // The face's own line and the glyphs drawn stay within the line asked for.
    EXPECT_LT(r.scale, 1);
    EXPECT_LE(r.scale * fitted.device(face, face.ascender), request.fit_ascent + 1e-9);
    EXPECT_LE(r.scale * fitted.device(face, -face.descender), request.fit_descent + 1e-9);
    EXPECT_LE(r.ascent, request.fit_ascent + 1e-9);
    EXPECT_LE(r.descent, request.fit_descent + 1e-9);
    // The run shrinks as a whole toward its middle: each glyph stands where the full size put
    // it, drawn in toward the run's middle, so that joined letters stay joined.
    double advance = 0;
    for (int32_t k = 0; k < was_run.glyph_count; ++k)
      advance += full.glyphs[static_cast<size_t>(was_run.first_glyph + k)].advance;
    double pen = 0;
    ASSERT_EQ(r.glyph_count, was_run.glyph_count);
    for (int32_t k = 0; k < r.glyph_count; ++k) {
      const fallback::Glyph& g = fitted.glyphs[static_cast<size_t>(r.first_glyph + k)];
      const fallback::Glyph& was = full.glyphs[static_cast<size_t>(was_run.first_glyph + k)];
      EXPECT_EQ(g.id, was.id);
      EXPECT_EQ(g.advance, was.advance);
      EXPECT_NEAR(pen + g.x_offset, (1 - r.scale) * advance / 2 + r.scale * (pen + was.x_offset), 0.5);
      EXPECT_NEAR(g.y_offset, r.scale * was.y_offset, 0.5);
      pen += g.advance;
    }
  }
  EXPECT_EQ(fallback_runs, 3);
  // A line that leaves room for the faces keeps their size.
  request.fit_ascent = request.fit_descent = 2 * scale * 1000;
  for (const TextRun& r : lay_out(text, request).runs) EXPECT_EQ(r.scale, 1);
}

TEST_F(FallbackFaces, ACharacterNoFaceHasStaysInTheCodePagesRun) {
  const std::string text = "a\xCD\xB8" "b";  // U+0378, no character of Unicode
  const Line line = lay_out(text);
  EXPECT_EQ(pieces(text, line), std::vector<std::string>{text});
  EXPECT_EQ(faces->unshown(), std::u32string(1, U'\u0378'));
}

// A colour face of bitmaps (Noto Color Emoji's CBDT) has no glyph a printed file can draw:
// it is passed over for the next face that draws the character with an outline, and a
// character only it has stays a "?" of the code page, noted.
TEST_F(FallbackFaces, AFaceWithoutOutlinesIsPassedOver) {
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("Noto Color Emoji"));
  FcObjectSet* family = FcObjectSetBuild(FC_FAMILY, nullptr);
  FcFontSet* installed = FcFontList(nullptr, pattern, family);
  const int colour_faces = installed ? installed->nfont : 0;
  FcFontSetDestroy(installed);
  FcObjectSetDestroy(family);
  FcPatternDestroy(pattern);
  ASSERT_GT(colour_faces, 0) << "scripts/setup.sh installs fonts-noto-color-emoji";

  const std::string pill = "pill \xF0\x9F\x92\x8A";
  Line line = lay_out(pill);
  EXPECT_EQ(pieces(pill, line), std::vector<std::string>{pill});
  EXPECT_EQ(faces->unshown(), std::u32string(1, U'\U0001F48A'));
  // Asked for first by name, the colour face still gives way to one with outlines.
  const std::string heart = "\xE2\x9D\xA4";
  line = lay_out(heart, {"Noto Color Emoji"});
  ASSERT_EQ(line.runs.size(), 1u);
  ASSERT_EQ(line.runs[0].kind, TextRun::fallback);
  EXPECT_NE(face_of(line, 0).family, "Noto Color Emoji");
  EXPECT_GT(line.runs[0].width, 0);
  for (int32_t i = 0; i < faces->face_count(); ++i) EXPECT_NE(faces->face(i).family, "Noto Color Emoji");
}

// A colour face of layers whose own glyphs are empty draws a character only where its glyph
// has an outline: the others go to the next face that draws them, or stay a noted "?".
TEST_F(FallbackFaces, AColourFaceOfEmptyGlyphsIsPassedOverForThem) {
  testing_support::TempDir folder;
  const std::string path = folder.path() + "/colour-layers.ttf";
  std::ofstream(path, std::ios::binary) << colour_layers_face();
  ASSERT_TRUE(FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(path.c_str())));
  faces = std::make_unique<Faces>(&easel);
  const FaceRequest colour{"Kel Colour Layers"};
  struct Case {
    std::string text;
    const char* family;  // of the face drawing it; null: none, a "?"
  };
  const Case cases[] = {
      {"\xE2\x96\xA0", "Kel Colour Layers"},  // the square, whose glyph has its outline
      {"\xE2\x9D\xA4", "DejaVu Sans"},        // the heart, an empty glyph there
      {"\xF0\x9F\x92\x8A", nullptr},           // the pill: empty there, bitmaps in the other colour face
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Line line = lay_out(c.text, colour);
    ASSERT_EQ(line.runs.size(), 1u);
    if (!c.family) {
      EXPECT_EQ(line.runs[0].kind, TextRun::code_page);
      continue;
    }
    ASSERT_EQ(line.runs[0].kind, TextRun::fallback);
    EXPECT_EQ(face_of(line, 0).family, c.family);
  }
  EXPECT_EQ(faces->unshown(), std::u32string(1, U'\U0001F48A'));
}

// Characters that show nothing of their own are shaped with their neighbours in a face, or
// left out where the code page prints the text: never a "?", never noted.
TEST_F(FallbackFaces, InvisibleCharactersAreShapedOrLeftOut) {
  const std::string zwj = "\xE2\x80\x8D", zwsp = "\xE2\x80\x8B", vs16 = "\xEF\xB8\x8F";
  const std::string woman = "\xF0\x9F\x91\xA9", microscope = "\xF0\x9F\x94\xAC", heart = "\xE2\x9D\xA4";
  struct Case {
    std::string text;
    std::vector<std::string> pieces;
    std::u32string unshown;
  };
  const Case cases[] = {
      {woman + zwj + microscope, {woman, microscope}, U"\U0001F469\U0001F52C"},
      {"a" + zwsp + "b c" + zwj + "d", {"a", "b c", "d"}, U""},
      {"\xE2\x80\x8Eleft\xE2\x80\x8F", {"left"}, U""},  // left-to-right and right-to-left marks
      {heart + vs16 + " x", {"[" + heart + vs16 + "]", " x"}, U""},
      {zwsp, {""}, U""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    faces = std::make_unique<Faces>(&easel);
    const Line line = lay_out(c.text);
    EXPECT_EQ(pieces(c.text, line), c.pieces);
    EXPECT_EQ(faces->unshown(), c.unshown);
    EXPECT_TRUE(line.mixed()) << "the driver's own path would print the text whole";
  }
  // The selector is shaped away: the heart is as wide as without it.
  const Line with = lay_out(heart + vs16), without = lay_out(heart);
  ASSERT_EQ(with.runs.size(), 1u);
  ASSERT_EQ(without.runs.size(), 1u);
  EXPECT_EQ(with.runs[0].face, without.runs[0].face);
  EXPECT_NEAR(with.runs[0].width, without.runs[0].width, 1e-9);
  EXPECT_EQ(with.runs[0].glyph_count, 1) << "the selector's blank glyph is not drawn";
  EXPECT_EQ(line_glyph_text(with, 0), heart + vs16) << "the heart's glyph stands for both";
  // A joiner after an Arabic letter joins it: the beh takes its initial form.
  const std::string beh = "\xD8\xA8";
  const Line joined = lay_out(beh + zwj), alone = lay_out(beh);
  ASSERT_EQ(joined.runs.size(), 1u);
  ASSERT_EQ(joined.runs[0].kind, TextRun::fallback);
  const auto first_ink = [](const Line& l) {
    for (const fallback::Glyph& g : l.glyphs)
      if (g.advance > 0) return g.id;
    return 0u;
  };
  EXPECT_NE(first_ink(joined), first_ink(alone));
}

// A letter takes at most 30 marks into its cluster; the marks after them are shaped as runs
// of their own, so that a letter with thousands of marks is not one shaping of them all.
TEST_F(FallbackFaces, ALetterTakesAtMostThirtyMarks) {
  const std::string dot_below = "\xCC\xA3";
  struct Case {
    int marks;
    std::vector<int> run_marks;  // the marks of each run, the first run's letter besides
  };
  const Case cases[] = {{30, {30}}, {31, {30, 1}}, {61, {30, 31}}, {70, {30, 31, 9}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.marks);
    std::string text = "q";
    for (int i = 0; i < c.marks; ++i) text += dot_below;
    const Line line = lay_out(text);
    ASSERT_EQ(line.runs.size(), c.run_marks.size());
    size_t glyphs = 0;
    for (size_t r = 0; r < line.runs.size(); ++r) {
      const TextRun& run = line.runs[r];
      ASSERT_EQ(run.kind, TextRun::fallback);
      const std::string expected = (r == 0 ? "q" : "") + [&] {
        std::string marks;
        for (int i = 0; i < c.run_marks[r]; ++i) marks += dot_below;
        return marks;
      }();
      EXPECT_EQ(line.text.substr(static_cast<size_t>(run.start), static_cast<size_t>(run.length)), expected);
      EXPECT_EQ(glyph_texts(line, run).front(), expected) << "one cluster a run";
      glyphs += static_cast<size_t>(run.glyph_count);
    }
    EXPECT_EQ(glyphs, static_cast<size_t>(c.marks + 1));
  }
}

TEST_F(FallbackFaces, ASubsetHoldsTheGlyphsUsedAndNoMore) {
  const Line line = lay_out("\xE4\xB8\xAD\xE6\x96\x87");
  ASSERT_EQ(line.runs.size(), 1u);
  std::vector<uint32_t> used;
  for (const fallback::Glyph& g : line.glyphs) used.push_back(g.id);
  std::string file;
  std::vector<uint32_t> ids;
  ASSERT_TRUE(faces->subset(line.runs[0].face, used, &file, &ids));
  ASSERT_EQ(ids.size(), used.size());
  FT_Library library = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  FT_Face subset = nullptr;
  ASSERT_EQ(FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(file.data()), static_cast<FT_Long>(file.size()),
                               0, &subset),
            0);
  EXPECT_EQ(subset->num_glyphs, 3);  // .notdef and the two
  const fallback::Face& face = faces->face(line.runs[0].face);
  for (size_t i = 0; i < used.size(); ++i) {
    FT_Fixed original = 0, kept = 0;
    FT_Get_Advance(face.ft, used[i], FT_LOAD_NO_SCALE, &original);
    FT_Get_Advance(subset, ids[i], FT_LOAD_NO_SCALE, &kept);
    EXPECT_EQ(kept, original);
    EXPECT_EQ(FT_Load_Glyph(subset, ids[i], FT_LOAD_NO_SCALE), 0);
    EXPECT_GT(subset->glyph->outline.n_points, 0);
  }
  FT_Done_Face(subset);
  FT_Done_FreeType(library);
  EXPECT_LT(file.size(), 20000u);
}

}  // namespace
}  // namespace driver_tests
