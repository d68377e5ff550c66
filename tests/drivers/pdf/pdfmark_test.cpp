// pdfmark requests in the PDF driver, sent as the printer destination sends them (the request
// record as text of length -1): the kinds only named in a debug line, the document
// information and catalog entries, named destinations with their sorted name tree, the
// outline's entries and links, annotations with file specifications, and requests that find
// no memory. The pages are those of the PDF printer at 300 dots an inch: a point is 0.24
// dot, the page is moved 75 dots right, and its base is 3224 dots.
#include <algorithm>

#include "common/pdfmark.h"
#include "kernel/core/encodings.h"
#include "tests/drivers/pdf/pdf_fixture.h"

namespace pdf_tests {
namespace {

using kel::PdfmarkItem;
using kel::PdfmarkRequest;
namespace kind = kel::pdfmark_kind;
namespace value = kel::pdfmark_value;

// An item of a kind under a key; the value words follow.
PdfmarkItem keyed(const char* key, int32_t k) {
  // Clears the whole item first, so value words that a kind does not use are zero. The key length
  // of -1 stands for a key that ends with a nul.
  PdfmarkItem item{};
  item.key = key;
  item.key_length = -1;
  item.kind = k;
  return item;
}
// The item points into the given text and does not copy it, so that text has to live until the
// request has been sent. The length is explicit; one case below sets it to -1 to send a nul-ended
// text.
PdfmarkItem string_item(const char* key, std::string_view t, int32_t k = value::text) {
  PdfmarkItem item = keyed(key, k);
  item.text = t.data();
  item.length = static_cast<int32_t>(t.size());
  return item;
}
PdfmarkItem name(const char* key, std::string_view t) { return string_item(key, t, value::name); }
PdfmarkItem integer(const char* key, int32_t v) {
  PdfmarkItem item = keyed(key, value::integer);
  item.integer = v;
  return item;
}
// Position and size are in dots, with y measured down from the top of the page; the driver turns
// them into two corners in points, measured up from the bottom.
PdfmarkItem rectangle(const char* key, int32_t x, int32_t y, int32_t width, int32_t height) {
  PdfmarkItem item = keyed(key, value::rectangle);
  item.x = x;
  item.y = y;
  item.width = width;
  item.height = height;
  return item;
}
// Holds the address of the caller's array, not a copy, so the array must outlive the request. This
// is why the rectangles and page items used in groups are named constants.
PdfmarkItem group(const char* key, const PdfmarkItem* items, int32_t count) {
  PdfmarkItem item = keyed(key, value::group);
  item.items = items;
  item.count = count;
  return item;
}
PdfmarkItem colour(const char* key, const host::DeviceColourRequest* record) {
  PdfmarkItem item = keyed(key, value::colour);
  item.colour = record;
  return item;
}

// The rectangle whose points are 42 701 138 725 (destinations) and 42 702 138 726
// (annotations: their y values are rounded).
const PdfmarkItem fit = rectangle("FitR", 103, 201, 400, 100);
// The corners work out as (103 + 75) * 0.24 = 42.72 and (103 + 400 + 75) * 0.24 = 138.72 across,
// and (3224 - 201 - 100) * 0.24 = 701.52 and (3224 - 201) * 0.24 = 725.52 up. A destination cuts
// the fractions off.
const PdfmarkItem view = group("View", &fit, 1);
// The same rectangle under the key that annotations use: 701.52 and 725.52 are rounded to 702 and
// 726, while the x values are still cut to 42 and 138.
const PdfmarkItem area = rectangle("Rect", 103, 201, 400, 100);

// Sends requests through the text call and reads the finished file back. Expected object numbers
// follow from the pages: the first page takes 5 and 6, the second 7 and 8, the third 9 and 10, and
// the objects made by requests go on from there.
class Marks : public PdfPrinter {
 protected:
  void SetUp() override { file = plain_printer(); }

  // The request record and its item array are gone when this returns, while most of the output is
  // written at the close, so the driver has to take what it needs during the call. An empty list
  // is sent with a count of 0.
  static void mark(void* h, int32_t k, std::vector<PdfmarkItem> items) {
    const PdfmarkRequest request{k, nullptr, 0, items.data(), static_cast<int32_t>(items.size())};
    EXPECT_EQ(yugtext(h, 0, 0, reinterpret_cast<const char*>(&request), -1), 0);
  }
  // A page ended, so that the next call begins the next page.
  static void next_page(void* h) {
    // The dot gives the page some content before the flush ends it. The next page begins with the
    // next call that draws or marks.
    yugdot(h, 0, 0);
    yugflsh(h);
  }
  // The first dot begins page 1, so a request always finds a page being drawn. For a printer other
  // than PLAIN the output is the last one registered, so output_of for that printer must be the
  // latest such call before this.
  std::string run(const std::function<void(void*)>& draw, const std::string& printer = "PLAIN") {
    return document(printer, printer == "PLAIN" ? file : files.back(), [&](void* h) {
      yugdot(h, 0, 0);
      draw(h);
    });
  }
  // The driver's debug lines, without the module's name.
  std::vector<std::string> debug_lines() {
    // The log grows over the whole test, so a case that compares these lines clears it first. The
    // prefix and its colon are 9 characters, which the substr drops.
    std::vector<std::string> out;
    for (const kernel::LogRecord& r : k.log().records())
      if (r.text.rfind("kelpdpdf:", 0) == 0) out.push_back(r.text.substr(9));
    return out;
  }
  // The object whose text starts with the given bytes after "n 0 obj\r<<\r", or "".
  static std::string object_with(const std::string& text, const std::string& start) {
    const size_t at = text.find(" 0 obj\r<<\r" + start);
    if (at == std::string::npos) return "";
    const size_t begin = text.rfind('\r', at) + 1;
    return text.substr(begin, text.find("endobj\r", at) + 7 - begin);
  }

  std::string file;
};

// The rectangles expected in the other cases rest on these three values. 0.24 is 72 points divided
// by 300 dots; if one of the values changes, the coordinates below have to be worked out again.
TEST_F(Marks, ThePageGeometryTheCasesAssume) {
  host::Easel* easel = open("PLAIN");
  ASSERT_NE(easel, nullptr);
  EXPECT_EQ(doc(easel).page_base, 3224);
  EXPECT_EQ(doc(easel).x_offset, 75);
  EXPECT_NEAR(doc(easel).points_per_dot, 0.24, 1e-9);
  yugfesl(h(easel));
}

// The reference document sends a request without items. Comparing whole files shows more than the
// absence of new text: an object number used up by one of these kinds would shift later numbers
// and the cross-reference table.
TEST_F(Marks, KindsTheDriverDoesNotWriteGiveOnlyTheirDebugLine) {
  // The text entry marks the page as one with text whatever the request.
  const std::string plain = run([](void* h) { mark(h, kind::document_view, {}); });
  const struct {
    int32_t kind;
    const char* line;
  } cases[] = {
      {kind::article, "Article Requested: Values count = 3"},
      {kind::postscript, "PassThrough Requested: Values count = 3"},
      {kind::pages, "PageCrop Requested: Values count = 3"},
      {kind::object, "COSObject Requested: Values count = 3"},
      {kind::begin_picture, "BP: Values count = 3"},
      {kind::end_picture, "EP: Values count = 3"},
      {kind::set_picture, "SP Requested: Values count = 3"},
      {12, "UNKNOWN VALUE Requested: Values count = 3"},
      {-1, "UNKNOWN VALUE Requested: Values count = 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // Drops the lines of the reference run or of the case before, so that the comparison sees one
    // line from this request.
    k.log().clear();
    const std::string text =
        run([&](void* h) { mark(h, c.kind, {name("Title", "x"), integer("Page", 1), view}); });
    EXPECT_EQ(debug_lines(), std::vector<std::string>{c.line});
    EXPECT_EQ(text, plain);
  }
}

TEST_F(Marks, DocumentInformationLinesFollowTheRequestsAndReplaceThePrintersAuthor) {
  // Lines are added in the order sent, and a second title does not replace the first. "title"
  // still counts as Title, and the beginnings "Auth" and "" count as Author, while "Authors",
  // "AUTHOR" and an integer value are dropped. Parentheses and the backslash are escaped.
  const std::string text = run([](void* h) {
    mark(h, kind::document_information, {string_item("Title", "Sales (2026) \\ East"), string_item("Author", "Ann")});
    mark(h, kind::document_information,
         {string_item("title", "Second"), string_item("Auth", "A"), string_item("Authors", "no"), string_item("AUTHOR", "no"),
          integer("Subject", 5), string_item("", "empty key"), string_item("Keywords", "k1, k2", value::name)});
  });
  EXPECT_NE(object(text, 7).find("/Creator  (KEL Version 8.2-BB97)\r\n"
                                 "/Title    (Sales \\(2026\\) \\\\ East)\r/Author   (Ann)\r"
                                 "/Title    (Second)\r/Author   (A)\r/Author   (empty key)\r"
                                 "/Keywords (k1, k2)\r>>\r\nendobj"),
            std::string::npos)
      << object(text, 7);
}

// The registry's author is a default: it stays when a request brings a title alone and gives way
// as soon as an Author item arrives.
TEST_F(Marks, TheRegistrysAuthorStandsWithoutAnAuthorItem) {
  copy_printer("WRITER");
  // Must come before the runs, which take their file from the last output registered.
  const std::string out = output_of("WRITER", "\"Compression Level\" = 0\n\"Author\" = \"Reg\"\n");
  const std::string text = run([](void* h) { mark(h, kind::document_information, {string_item("Title", "T")}); }, "WRITER");
  EXPECT_NE(text.find("/Author   (Reg)\r\n/Title    (T)\r>>"), std::string::npos) << object(text, 7);
  const std::string given = run(
      [](void* h) { mark(h, kind::document_information, {string_item("Author", "Me")}); }, "WRITER");
  EXPECT_EQ(given.find("(Reg)"), std::string::npos);
}

// A later PageMode replaces the earlier one, and a request without one leaves it alone. Dests and
// Names leave nothing in the catalog but a debug line each. As a name the value has its delimiters
// written in hex, so "Use (Two)" becomes Use#20#28Two#29.
TEST_F(Marks, DocumentViewRequestsSetThePageMode) {
  const struct {
    const char* name;
    std::vector<std::vector<PdfmarkItem>> requests;
    const char* entries;  // after "/Outlines 2 0 R\r"
    std::vector<std::string> lines;
  } cases[] = {
      {"page mode", {{name("PageMode", "UseOutlines")}}, "/PageMode /UseOutlines\r", {}},
      {"replaced", {{name("PageMode", "UseOutlines")}, {name("PageMode", "UseNone")}}, "/PageMode /UseNone\r", {}},
      {"kept", {{name("PageMode", "UseOutlines")}, {name("OpenAction", "x")}}, "/PageMode /UseOutlines\r", {}},
      {"dests", {{name("Dests", "x")}, {name("Names", "y")}}, "", {"*Named Destinations Requested*", "*List of Names Requested*"}},
      {"a name's delimiters", {{name("PageMode", "Use (Two)")}}, "/PageMode /Use#20#28Two#29\r", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    k.log().clear();
    const std::string text = run([&](void* h) {
      // Each inner list goes out as a request of its own, which is what lets "replaced" and "kept"
      // test state that lasts from one request to the next.
      for (const auto& items : c.requests) mark(h, kind::document_view, items);
    });
    EXPECT_EQ(object(text, 1),
              std::string("1 0 obj\r<<\r/Type /Catalog\r/Pages 3 0 R\r/Outlines 2 0 R\r") + c.entries + ">>\rendobj");
    EXPECT_EQ(debug_lines(), c.lines);
  }
}

// Three pages are begun, so the destination made on the last of them points to object 9. The
// catalog leads to the name in steps: /Names 12, its /Dests 13, and there the pair of name and
// destination 11.
TEST_F(Marks, ADestinationNamesItsPageAndTheCatalogFindsTheNames) {
  const std::string text = run([](void* h) {
    next_page(h);
    next_page(h);
    mark(h, kind::destination, {name("Dest", "IDX"), view});
    mark(h, kind::document_view, {name("PageMode", "UseOutlines")});
  });
  // Pages 5, 7, 9; the destination 11; the names 12 and 13; the information 14.
  EXPECT_EQ(object(text, 11), "11 0 obj\r<<\r/D [9 0 R /FitR 42 701 138 725]\r>>\rendobj");
  EXPECT_EQ(object(text, 1),
            "1 0 obj\r<<\r/Type /Catalog\r/Pages 3 0 R\r/Outlines 2 0 R\r/Names 12 0 R\r"
            "/PageMode /UseOutlines\r>>\rendobj");
  EXPECT_EQ(object(text, 12), "12 0 obj\r<<\r/Dests 13 0 R\r>>\rendobj");
  EXPECT_EQ(object(text, 13), "13 0 obj\r<<\r/Names [(IDX) 11 0 R ]\r>>\r\nendobj");
  EXPECT_NE(object(text, 14).find("/Producer"), std::string::npos);
  // The names come between the catalog and the outline root.
  EXPECT_LT(text.find("1 0 obj\r"), text.find("12 0 obj\r"));
  EXPECT_LT(text.find("13 0 obj\r"), text.find("2 0 obj\r<<\r/Type /Outlines"));
}

TEST_F(Marks, DestinationItemsBuildTheDestinationArray) {
  // Reaches past the lower edge: (3224 - 3300) * 0.24 = -18.24 and (3224 - 3200) * 0.24 = 5.76.
  // Both are cut towards zero, giving -18 and 5, and nothing is clipped to the page.
  const PdfmarkItem low = rectangle("FitR", 103, 3200, 400, 100);
  // The page stands before the rectangle because the page reference is settled when the rectangle
  // is read. A page item that follows the view comes too late, as one case below shows.
  const PdfmarkItem page_one[] = {integer("Page", 1), fit};
  // Two pages exist in these cases, so page 9 has no object to point to and the destination falls
  // back to the page being drawn, 7. Page 0 is treated alike.
  const PdfmarkItem too_far[] = {integer("Page", 9), fit};
  const struct {
    const char* name;
    std::vector<PdfmarkItem> items;
    const char* body;  // after "/D "
  } cases[] = {
      {"the page being drawn", {name("Dest", "a"), view}, "[7 0 R /FitR 42 701 138 725]\r"},
      {"a page item first", {name("Dest", "a"), integer("Page", 1), view}, "[5 0 R /FitR 42 701 138 725]\r"},
      {"a page item inside the view", {name("Dest", "a"), group("View", page_one, 2)}, "[5 0 R /FitR 42 701 138 725]\r"},
      {"a page item after", {name("Dest", "a"), view, integer("Page", 1)}, "[7 0 R /FitR 42 701 138 725]\r"},
      {"a page not begun", {name("Dest", "a"), group("View", too_far, 2)}, "[7 0 R /FitR 42 701 138 725]\r"},
      {"page 0", {integer("Page", 0), view}, "[7 0 R /FitR 42 701 138 725]\r"},
      {"below the page", {name("Dest", "a"), group("View", &low, 1)}, "[7 0 R /FitR 42 -18 138 5]\r"},
      {"a border",
       {keyed("Border", value::array_start), integer("Border", 0), integer("Border", 0), integer("Border", 1),
        keyed("Border", value::array_end)},
       "/Border [ 0 0 1]\r"},
      {"an array under another key",
       {keyed("Dash", value::array_start), integer("Dash", 3), keyed("Dash", value::array_end)},
       "/Dash [ 3]\r"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = run([&](void* h) {
      // Gives the cases a page 1 (object 5) that differs from the current page 2 (object 7), so
      // that a page item which is ignored can be told from one that is used.
      next_page(h);
      mark(h, kind::destination, c.items);
    });
    EXPECT_EQ(object(text, 9), std::string("9 0 obj\r<<\r/D ") + c.body + ">>\rendobj");
  }
}

// Names sort by byte value, so the capital B (0x42) comes before a (0x61), and the empty name of
// the request without a Dest comes first. The two destinations called b are both kept, in the
// order they were made: 7, then 10.
TEST_F(Marks, TheNameTreeIsSortedByBytesAndItsStringsEscaped) {
  const char nul_ended[] = "mid";
  const std::string text = run([&](void* h) {
    mark(h, kind::destination, {name("Dest", "b"), view});
    mark(h, kind::destination, {string_item("Dest", "a)\\"), view});
    mark(h, kind::destination, {view});
    mark(h, kind::destination, {name("Dest", "b"), view});
    PdfmarkItem given = name("Dest", nul_ended);
    // Makes the driver find the end of the text by its nul; the tree must then show "mid" with
    // nothing after it.
    given.length = -1;
    mark(h, kind::destination, {given, view});
    mark(h, kind::destination, {string_item("Dest", "B", value::raw), view});
  });
  // Destinations 7 to 12, names 13 and 14.
  EXPECT_EQ(object(text, 14),
            "14 0 obj\r<<\r/Names [() 9 0 R (B) 12 0 R (a\\)\\\\) 8 0 R (b) 7 0 R (b) 10 0 R (mid) 11 0 R ]\r"
            ">>\r\nendobj");
  for (int k = 7; k <= 12; ++k) EXPECT_NE(object(text, k).find("/D [5 0 R /FitR"), std::string::npos) << k;
}

// The catalog has no /Names entry when no destination was made, even if another catalog entry was
// asked for.
TEST_F(Marks, WithoutDestinationsThereAreNoNames) {
  const std::string text = run([](void* h) { mark(h, kind::document_view, {name("PageMode", "UseOutlines")}); });
  EXPECT_EQ(text.find("/Names"), std::string::npos);
  EXPECT_EQ(text.find("/Dests"), std::string::npos);
}

// The outline's entries, each a title, a count and a page as the printer destination sends them.
class Outline : public Marks {
 protected:
  // A count of 0 is left out, which is how a leaf is sent. The page must go before the view,
  // because a page item after it is not used.
  static void entry(void* h, std::string_view title, int32_t count, int32_t page = 1) {
    std::vector<PdfmarkItem> items{string_item("Title", title)};
    if (count) items.push_back(integer("Count", count));
    items.push_back(integer("Page", page));
    items.push_back(view);
    mark(h, kind::outline, items);
  }
  // Object k's lines after its body: from "/Parent" on.
  static std::string links(const std::string& text, int k) {
    const std::string o = object(text, k);
    const size_t at = o.find("/Parent");
    return at == std::string::npos ? o : o.substr(at);
  }
};

TEST_F(Outline, WithoutEntriesTheRootCountsNone) {
  const std::string text = run([](void*) {});
  EXPECT_EQ(object(text, 2), "2 0 obj\r<<\r/Type /Outlines\r/Count 0\r>>\rendobj");
}

// A count in a request announces direct children, while the /Count written is the number of
// entries below. For P 1, Q 2, x, y, the entry P has one child but three entries under it, so it
// gets /Count 3, and the root counts all 4.
TEST_F(Outline, EntriesAreLinkedIntoTheirTree) {
  const struct {
    const char* name;
    std::vector<std::pair<const char*, int32_t>> entries;  // numbered from 7
    const char* root;
    std::vector<std::string> links;
  } cases[] = {
      {"two with children",
       {{"A", 2}, {"a1", 0}, {"a2", 0}, {"B", 1}, {"b1", 0}},
       "/Count 5\r/First 7 0 R\r/Last 10 0 R\r",
       {"/Parent 2 0 R\r/Next 10 0 R\r/First 8 0 R\r/Last 9 0 R\r/Count 2\r", "/Parent 7 0 R\r/Next 9 0 R\r",
        "/Parent 7 0 R\r/Prev 8 0 R\r", "/Parent 2 0 R\r/Prev 7 0 R\r/First 11 0 R\r/Last 11 0 R\r/Count 1\r",
        "/Parent 10 0 R\r"}},
      {"nested counts",
       {{"P", 1}, {"Q", 2}, {"x", 0}, {"y", 0}},
       "/Count 4\r/First 7 0 R\r/Last 7 0 R\r",
       {"/Parent 2 0 R\r/First 8 0 R\r/Last 8 0 R\r/Count 3\r", "/Parent 7 0 R\r/First 9 0 R\r/Last 10 0 R\r/Count 2\r",
        "/Parent 8 0 R\r/Next 10 0 R\r", "/Parent 8 0 R\r/Prev 9 0 R\r"}},
      {"a chain",
       {{"1", 0}, {"2", 0}, {"3", 0}},
       "/Count 3\r/First 7 0 R\r/Last 9 0 R\r",
       {"/Parent 2 0 R\r/Next 8 0 R\r", "/Parent 2 0 R\r/Prev 7 0 R\r/Next 9 0 R\r", "/Parent 2 0 R\r/Prev 8 0 R\r"}},
      // Announced counts that the entries do not meet: links name only entries written.
      {"fewer children than announced",
       {{"A", 3}, {"a1", 0}},
       "/Count 2\r/First 7 0 R\r/Last 7 0 R\r",
       {"/Parent 2 0 R\r/First 8 0 R\r/Last 8 0 R\r/Count 1\r", "/Parent 7 0 R\r"}},
      {"children announced, none come", {{"A", 2}}, "/Count 1\r/First 7 0 R\r/Last 7 0 R\r", {"/Parent 2 0 R\r"}},
      {"a negative count",
       {{"A", -1}, {"a1", 0}, {"B", 0}},
       "/Count 3\r/First 7 0 R\r/Last 9 0 R\r",
       {"/Parent 2 0 R\r/Next 9 0 R\r/First 8 0 R\r/Last 8 0 R\r/Count 1\r", "/Parent 7 0 R\r",
        "/Parent 2 0 R\r/Prev 7 0 R\r"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Entries take their numbers in the order sent, from 7: A, a1, a2, B and b1 are 7 to 11. So
    // A's /Next is 10, past its two children, and link i belongs to object 7 + i.
    const std::string text = run([&](void* h) {
      for (const auto& [title, count] : c.entries) entry(h, title, count);
    });
    EXPECT_EQ(object(text, 2), std::string("2 0 obj\r<<\r/Type /Outlines\r") + c.root + ">>\rendobj");
    for (size_t i = 0; i < c.links.size(); ++i)
      EXPECT_EQ(links(text, 7 + static_cast<int>(i)), c.links[i] + ">>\rendobj") << i;
  }
}

// The title is written in octal escapes: \376\377 is the byte order mark of big-endian UTF-16, and
// \000\101 is the letter A. The page item 1 takes the destination back to object 5 although page 2
// is being drawn.
TEST_F(Outline, AnEntryCarriesItsTitleAndDestination) {
  const std::string text = run([](void* h) {
    next_page(h);
    entry(h, "A", 0, 1);
  });
  // A 1.4 header: the title as two-byte Unicode.
  EXPECT_EQ(object(text, 9),
            "9 0 obj\r<<\r/Title (\\376\\377\\000\\101)\r/Dest [5 0 R /FitR 42 701 138 725]\r/Parent 2 0 R\r>>\rendobj");
}

// Level 1 with version 3 sums to 4 and gives Unicode; with version 2 the sum is 3 and the title is
// an ordinary string with its parentheses and backslash escaped.
TEST_F(Outline, TitlesAreUnicodeAboveVersionSumThree) {
  const struct {
    const char* version;  // level 1 and this
    const char* title;
    const char* written;
  } cases[] = {
      {"3", "A", "/Title (\\376\\377\\000\\101)\r"},
      {"2", "A", "/Title (A)\r"},
      {"2", "a (b) \\", "/Title (a \\(b\\) \\\\)\r"},
      {"3", "(\xC3\xA9)", "/Title (\\376\\377\\000\\050\\000\\351\\000\\051)\r"},  // UTF-8 session text
  };
  // The last case holds the two UTF-8 bytes C3 A9, one character, U+00E9, written \000\351. Under
  // a single-byte session encoding they would count as two characters.
  k.options().set_character("ENCODING", "utf-8");
  // Applies the changed option to the session; it has to come after the option is set and before
  // the titles are converted.
  kernel::sync_session_encoding(k);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    copy_printer("V", {"Language Level", "Version"});
    output_of("V", std::string("\"Compression Level\" = 0\n\"Language Level\" = 1\n\"Version\" = ") + c.version + "\n");
    const std::string text = run([&](void* h) { mark(h, kind::outline, {string_item("Title", c.title)}); }, "V");
    EXPECT_EQ(object(text, 7), std::string("7 0 obj\r<<\r") + c.written + "/Parent 2 0 R\r>>\rendobj");
  }
}

// Three ways to miss a page: the item stands after the view, the number is beyond the two pages
// begun, or it is negative. All fall back to the page being drawn, object 7.
TEST_F(Outline, PagesOutsideThePagesBegunAreThePageBeingDrawn) {
  const std::string text = run([](void* h) {
    next_page(h);
    mark(h, kind::outline, {string_item("Title", "early"), view, integer("Page", 1)});
    mark(h, kind::outline, {string_item("Title", "far"), integer("Page", 3), view});
    mark(h, kind::outline, {string_item("Title", "none"), integer("Page", -4), view});
  });
  for (int k = 9; k <= 11; ++k) EXPECT_NE(object(text, k).find("/Dest [7 0 R /FitR"), std::string::npos) << object(text, k);
}

TEST_F(Outline, ColoursOfTheColourListAndArrays) {
  host::DeviceColourRequest red{};
  const std::string text = run([&](void* h) {
    red.red = 65535;
    red.blue = 32768;
    // Defining the colour fills in its handle, which the request then sends as a plain integer.
    // The items are therefore built after this call, inside the lambda.
    yugdlcl(h, &red, 1);
    mark(h, kind::outline,
         {integer("Color", red.handle), keyed("Border", value::array_start), integer("Border", 2),
          keyed("Border", value::array_end), keyed("Style", value::array_start), integer("Style", 1),
          keyed("Style", value::array_end)});
    mark(h, kind::outline, {integer("Color", 4321)});
  });
  // Components are divided by 65535, so 32768 is written 0.500. Each array goes under its own key,
  // and the order of the lines follows the order of the items.
  EXPECT_EQ(object(text, 7),
            "7 0 obj\r<<\r/C [1.000   0.000   0.500]\r/Border [ 2]\r/Style [ 1]\r/Parent 2 0 R\r/Next 8 0 R\r>>\rendobj");
  EXPECT_EQ(object(text, 8), "8 0 obj\r<<\r/Parent 2 0 R\r/Prev 7 0 R\r>>\rendobj") << "an unknown colour";
}

// Annotations: flyover notes and links.
class Annotations : public Marks {
 protected:
  // Takes the list by value and adds five items, a start, three times 2 and an end, which the
  // driver writes as /Border [ 2 2 2].
  static std::vector<PdfmarkItem> border(std::vector<PdfmarkItem> items) {
    items.push_back(keyed("Border", value::array_start));
    for (int i = 0; i < 3; ++i) items.push_back(integer("Border", 2));
    items.push_back(keyed("Border", value::array_end));
    return items;
  }
  static constexpr char head[] = " 0 obj\r<<\r/Type /Annot\r";
};

// The note is made on page 2, so the /Annots list belongs to page object 7 and page object 5 must
// have none.
TEST_F(Annotations, AFlyoverNoteIsListedOnItsPageOnly) {
  const std::string text = run([](void* h) {
    next_page(h);
    mark(h, kind::annotation, {string_item("Title", "Flyover"), string_item("Contents", "Note (1) \\"), area});
    yugdot(h, 0, 0);
  });
  EXPECT_EQ(object(text, 9),
            "9 0 obj\r<<\r/Type /Annot\r/Subtype /Text\r/Contents (Note \\(1\\) \\\\)\r/Rect [42 702 138 726]\r>>\rendobj");
  EXPECT_EQ(object(text, 5).find("/Annots"), std::string::npos);
  EXPECT_NE(object(text, 7).find(">>\r/Annots [9 0 R ]\r/MediaBox"), std::string::npos) << object(text, 7);
}

// The items decide the form: a Title makes a note, a Dest or an Action a link. A raw action is
// copied as it stands, with its escapes. GoToR refers to its file by a separate object 8, while
// Launch holds the file name itself. Without a Dest, GoToR aims at page 0, the first page.
TEST_F(Annotations, LinksReachTheirTargets) {
  host::DeviceColourRequest blue{};
  const struct {
    const char* name;
    std::vector<PdfmarkItem> items;
    std::vector<std::string> objects;  // the annotation, then the file specification if any
  } cases[] = {
      {"a named destination",
       border({name("Dest", "IDX2"), area}),
       {"/Dest (IDX2) /Subtype /Link\r/Rect [42 702 138 726]\r/Border [ 2 2 2]\r"}},
      {"a web address",
       border({string_item("Action", "<< /S /URI /URI (http://x.org/a\\)b)>>", value::raw)}),
       {"/Subtype /Link\r/A << /S /URI /URI (http://x.org/a\\)b)>>\r/Border [ 2 2 2]\r"}},
      {"a PDF file",
       {name("Action", "GoToR"), string_item("File", "report.pdf")},
       {"/Subtype /Link\r/A << /S /GoToR /D [ 0 /XYZ null null null ] /F 8 0 R >>\r",
        "8 0 obj\r<</Type /Filespec\r/F (report.pdf)\r>>\rendobj"}},
      {"a place in a PDF file",
       {name("Action", "GoToR"), string_item("File", "PDFreport"), name("Dest", "T2")},
       {"/Subtype /Link\r/A << /S /GoToR /D (T2) /F 8 0 R >>\r", "8 0 obj\r<</Type /Filespec\r/F (PDFreport)\r>>\rendobj"}},
      {"a place named first",
       {name("Action", "GoToR"), name("Dest", "T2"), string_item("File", "a(1).pdf")},
       {"/Subtype /Link\r/A << /S /GoToR /D (T2) /F 8 0 R >>\r", "8 0 obj\r<</Type /Filespec\r/F (a\\(1\\).pdf)\r>>\rendobj"}},
      {"another file", {name("Action", "Launch"), string_item("File", "notes.txt")}, {"/Subtype /Link\r/A << /S /Launch /F (notes.txt)>>\r"}},
      {"an action without its file", {name("Action", "GoToR")}, {"/Subtype /Link\r/A << /S /GoToR >>\r"}},
      {"a file without an action", {string_item("File", "x.pdf")}, {""}},
      {"a note without its title", {string_item("Contents", "n")}, {"/Contents (n)\r"}},
      {"a title without its note", {string_item("Title", "Flyover")}, {"/Subtype /Text\r/Contents ()\r"}},
      {"no items", {}, {""}},
      {"a colour without its record", {colour("Color", nullptr)}, {""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = run([&](void* h) { mark(h, kind::annotation, c.items); });
    EXPECT_EQ(object(text, 7), "7" + std::string(head) + c.objects[0] + ">>\rendobj");
    // For cases with no file object of their own, number 8 may belong to something else, so the
    // check is that it is not a file specification.
    if (c.objects.size() > 1)
      EXPECT_EQ(object(text, 8), c.objects[1]);
    else
      EXPECT_EQ(object(text, 8).find("Filespec"), std::string::npos);
  }
  // The link colour.
  const std::string text = run([&](void* h) {
    blue.blue = 65535;
    // The colour is defined first so that the device holds it when the annotation refers to its
    // record.
    yugdlcl(h, &blue, 1);
    mark(h, kind::annotation, {name("Dest", "a"), colour("Color", &blue)});
  });
  EXPECT_EQ(object(text, 7), "7" + std::string(head) + "/Dest (a) /Subtype /Link\r/C [0.000   0.000   1.000]\r>>\rendobj");
  // A colour the device does not hold (a printer without colour defines none): its own
  // components.
  const host::DeviceColourRequest undefined{4321, 65535, 32768, 0, 0, 0};
  const std::string own = run([&](void* h) { mark(h, kind::annotation, {name("Dest", "a"), colour("Color", &undefined)}); });
  EXPECT_EQ(object(own, 7), "7" + std::string(head) + "/Dest (a) /Subtype /Link\r/C [1.000   0.500   0.000]\r>>\rendobj");
}

// File names are compared whole: report.pdf.pdf begins with report.pdf but gets an object of its
// own. The third link finds object 8 again and takes one number instead of two, so it is 11.
TEST_F(Annotations, OneFileSpecificationServesEveryLinkToItsFile) {
  const std::string text = run([](void* h) {
    mark(h, kind::annotation, {name("Action", "GoToR"), string_item("File", "report.pdf")});
    mark(h, kind::annotation, {name("Action", "GoToR"), string_item("File", "report.pdf.pdf")});
    mark(h, kind::annotation, {name("Action", "GoToR"), string_item("File", "report.pdf")});
  });
  // Annotation 7, its file 8; annotation 9, its file 10; annotation 11.
  EXPECT_NE(object(text, 7).find("/F 8 0 R >>"), std::string::npos);
  EXPECT_NE(object(text, 9).find("/F 10 0 R >>"), std::string::npos);
  EXPECT_NE(object(text, 11).find("/F 8 0 R >>"), std::string::npos);
  EXPECT_NE(object(text, 10).find("/F (report.pdf.pdf)"), std::string::npos);
  EXPECT_NE(object(text, 5).find("/Annots [7 0 R 9 0 R 11 0 R ]\r"), std::string::npos);
  // The order of the close: annotations, then file specifications.
  EXPECT_LT(text.find("11 0 obj"), text.find("8 0 obj"));
}

// Sends 5000 characters through each kind of text the driver stores, so that a buffer of fixed
// size would show as a cut. The annotations are 7 and 8, the outline entry 9 and the destination
// 10.
TEST_F(Marks, LongTextsComeThroughWhole) {
  const std::string long_text(5000, 'x');
  const std::string url = "<< /S /URI /URI (http://x.org/" + std::string(5000, 'u') + ")>>";
  const std::string text = run([&](void* h) {
    mark(h, kind::document_information, {string_item("Title", long_text)});
    mark(h, kind::annotation, {string_item("Title", "Flyover"), string_item("Contents", long_text), fit});
    mark(h, kind::annotation, {string_item("Action", url, value::raw), fit});
    mark(h, kind::outline, {string_item("Title", long_text), view});
    mark(h, kind::destination, {name("Dest", long_text), view});
  });
  EXPECT_NE(text.find("/Title    (" + long_text + ")\r"), std::string::npos);
  EXPECT_NE(object(text, 7).find("/Contents (" + long_text + ")\r"), std::string::npos);
  EXPECT_NE(object(text, 8).find(url), std::string::npos);
  // Each x becomes 8 bytes, \000\170, so the title takes 8 * 5000 = 40000 bytes after its byte
  // order mark; the two strings give the length of what stands around it.
  EXPECT_EQ(object(text, 9).size(), std::string("9 0 obj\r<<\r/Title (\\376\\377)\r").size() + 8 * 5000 +
                                        std::string("/Dest [5 0 R /FitR 42 701 138 725]\r/Parent 2 0 R\r>>\rendobj").size());
  EXPECT_NE(text.find("/Names [(" + long_text + ") 10 0 R ]"), std::string::npos);
}

// A request that finds no memory is dropped whole, logged once, and the document is written.
TEST_F(Marks, ARequestWithoutMemoryIsDropped) {
  const PdfmarkItem note[] = {string_item("Title", "Flyover"), string_item("Contents", "n"), fit};
  const PdfmarkItem link[] = {name("Action", "GoToR"), string_item("File", "r.pdf"), name("Dest", "x"), fit};
  const PdfmarkItem entry[] = {string_item("Title", "T"), integer("Page", 1), view};
  const PdfmarkItem dest[] = {name("Dest", "d"), view};
  const PdfmarkItem info[] = {string_item("Title", "T")};
  const PdfmarkItem page_mode[] = {name("PageMode", "UseOutlines")};
  const struct {
    int32_t kind;
    std::vector<PdfmarkItem> items;
    const char* made;  // in the file when the request was recorded
  } cases[] = {
      {kind::annotation, {std::begin(note), std::end(note)}, "/Contents (n)"},
      {kind::annotation, {std::begin(link), std::end(link)}, "/Filespec"},
      {kind::outline, {std::begin(entry), std::end(entry)}, "/Title ("},
      {kind::destination, {std::begin(dest), std::end(dest)}, "/Names [(d)"},
      {kind::document_information, {std::begin(info), std::end(info)}, "/Title    (T)"},
      {kind::document_view, {std::begin(page_mode), std::end(page_mode)}, "/PageMode"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.made);
    // How many allocations a request takes when it is the document's first (and second).
    host::Easel* easel = open("PLAIN");
    ASSERT_NE(easel, nullptr);
    yugdot(h(easel), 0, 0);
    // Counted from after the first dot, so that the allocations for opening the document and
    // beginning the page are left out.
    const int64_t before = k.memory().allocation_count();
    mark(h(easel), c.kind, c.items);
    mark(h(easel), c.kind, c.items);
    const int64_t count = k.memory().allocation_count() - before;
    yugfesl(h(easel));
    ASSERT_GT(count, 1);
    // Failure n falls within the first two requests as measured: the low values strike the first
    // request, which sets up the lists, and the higher ones a request that adds to them.
    for (int64_t n = 1; n <= count; ++n) {
      SCOPED_TRACE(n);
      k.log().clear();
      easel = open("PLAIN");
      ASSERT_NE(easel, nullptr);
      yugdot(h(easel), 0, 0);
      // Armed after the page has begun, so the counting starts at the same point as in the
      // measuring run above.
      k.memory().fail_nth(n);
      mark(h(easel), c.kind, c.items);
      mark(h(easel), c.kind, c.items);
      // The third request is there so that at least one comes after the failure, proving that the
      // driver still records requests once one has been dropped.
      mark(h(easel), c.kind, c.items);
      // Lifted before the close, which allocates for its own work and is not what this test is
      // about.
      k.memory().clear_failures();
      EXPECT_EQ(yugfesl(h(easel)), 0);
      EXPECT_EQ(live_blocks(), baseline);
      const std::string text = file_text(file);
      EXPECT_NE(text.find(c.made), std::string::npos) << "the other requests are recorded";
      EXPECT_EQ(text.substr(text.size() - 7), "%%EOF\r\n");
      const auto& records = k.log().records();
      // Exactly one no_memory status is expected: the failed request reports once, not again on
      // its way out, and the other two report nothing.
      EXPECT_EQ(std::count_if(records.begin(), records.end(),
                              [](const kernel::LogRecord& r) {
                                return r.kind == kernel::LogRecord::Kind::status && r.code == host::status::no_memory;
                              }),
                1);
    }
  }
}

}  // namespace
}  // namespace pdf_tests
