// Links a job may give: the schemes a report links to pass, a scheme that runs code where
// the link is followed does not, however it is spelt; and a linked area's HREF keeps its
// link inside its quotes.
#include "kernel/core/link_text.h"

#include <gtest/gtest.h>

namespace {

TEST(LinkText, ReportSchemesRelativeReferencesAndFragmentsPass) {
  for (const char* link :
       {"", "detail.html", "../other/page.html#top", "#Table1", "sub/a:b.html", "page.html?q=a:b",
        "http://example.com/x", "HTTPS://example.com", "mailto:someone@example.com",
        "ftp://files.example.com/r.txt", "file:///home/user/report.pdf", "  http://x"}) {
    EXPECT_EQ(kernel::link_fault(link), "") << link;
  }
}

TEST(LinkText, SchemesThatRunCodeAndControlCharactersAreRefused) {
  const struct {
    const char* link;
    const char* named;
  } cases[] = {
      {"javascript:alert(1)", "\"javascript:\""},
      {"JaVaScRiPt:alert(1)", "\"JaVaScRiPt:\""},
      {"  javascript:alert(1)", "\"javascript:\""},
      {"vbscript:msgbox", "\"vbscript:\""},
      {"data:text/html,<script>x</script>", "\"data:\""},
      {"c:\\reports\\x.html", "\"c:\""},
      {"java\tscript:alert(1)", "without control characters"},
      {"\x01javascript:alert(1)", "without control characters"},
      {"http://x/\n", "without control characters"},
  };
  for (const auto& c : cases) {
    const std::string fault = kernel::link_fault(c.link);
    EXPECT_NE(fault.find(c.named), std::string::npos) << c.link << ": " << fault;
  }
}

TEST(LinkText, AnAreasLinkStaysInsideItsQuotes) {
  EXPECT_EQ(kernel::area_attributes("a.html"), "HREF=\"a.html\"");
  EXPECT_EQ(kernel::area_attributes("x\" onmouseover=\"y()\" <b>&"),
            "HREF=\"x&quot; onmouseover=&quot;y()&quot; &lt;b&gt;&amp;\"");
}

}  // namespace
