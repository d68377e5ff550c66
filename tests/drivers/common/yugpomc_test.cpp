// The font metrics catalog: members that a test writes into the catalog the printer names
// open, read record by record and close; after a failed open no catalog or member stays open
// and no block remains.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "drivers/common/yugpomc.h"
#include "host/services.h"
#include "kernel/files/catalogs.h"
#include "tests/drivers/common/driver_fixture.h"
#include "tests/drivers/common/metrics_members.h"
#include "tests/kernel/temp_dir.h"

namespace driver_tests {
namespace {

constexpr char printers[] = R"(
[CORE\PRINTING\PRINTERS\PLAIN\PRINTER SETUP\FONTS\Helvetica\CODE\10400]
"Metrics" = "HELV"
[CORE\PRINTING\PRINTERS\PLAIN\PRINTER SETUP\FONTS\Helvetica\CODE\10700]
"Width" = 1
[CORE\PRINTING\PRINTERS\MINE\ADVANCED]
"Metrics Catalog" = "MYLIB.FONTS"
[CORE\PRINTING\PRINTERS\MINE\PRINTER SETUP\FONTS\Helvetica\CODE\10400]
"Metrics" = "HELVB"
[CORE\PRINTING\PRINTERS\BARE\ADVANCED]
"Metrics Catalog" = "FONTS"
[CORE\PRINTING\PRINTERS\BARE\PRINTER SETUP\FONTS\Helvetica\CODE\10400]
"Metrics" = "HELV"
[CORE\PRINTING\PRINTERS\LONGLIB\ADVANCED]
"Metrics Catalog" = "VERYLONGLIB.FONTS"
[CORE\PRINTING\PRINTERS\LONGLIB\PRINTER SETUP\FONTS\Helvetica\CODE\10400]
"Metrics" = "HELV"
)";

class MetricsCatalog : public DriverKernel {
 protected:
  MetricsCatalog() {
    k.catalogs().set_root(root.path());
    load(printers);
  }
  static FontKey key(const std::string& printer, const std::string& code) {
    return font_key(printer, "Helvetica", code);
  }
  // Every record of the key's member, or the open's failure.
  std::vector<std::string> read_all(const FontKey& k, host::Status* status) {
    MetricsCatalogBlock* block = reinterpret_cast<MetricsCatalogBlock*>(1);
    *status = yugpomc(&k, &block, task(), "PSL     ");
    std::vector<std::string> out;
    if (*status != 0) {
      EXPECT_EQ(block, nullptr);
      return out;
    }
    EXPECT_EQ(std::string(block->eye_catcher, 8), "yugCIOCB");
    const char* record = nullptr;
    int32_t length = 0;
    while (yugprmc(block, &record, &length) == 0) out.emplace_back(record, static_cast<size_t>(length));
    EXPECT_EQ(record, nullptr);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(yugpcmc(block), 0);
    return out;
  }
  void expect_nothing_open() {
    EXPECT_EQ(k.catalogs().open_catalogs(), 0u);
    EXPECT_EQ(k.catalogs().open_members(), 0u);
  }

  testing_support::TempDir root;
};

TEST_F(MetricsCatalog, MembersOpenInTheCatalogThePrinterNames) {
  const std::vector<std::string> afm = {"StartFontMetrics 4.1", "FontName Helvetica", "EndFontMetrics"};
  write_member("KELHELP", "coreprn", "HELV", afm);
  write_member("MYLIB", "FONTS", "HELVB", {"Bold"});
  write_member("KELHELP", "FONTS", "HELV", {"from KELHELP.FONTS"});
  write_member("VERYLONG", "FONTS", "HELV", {"a library name cut to 8"});
  const size_t live = live_blocks();
  struct Case {
    const char* printer;
    std::vector<std::string> records;
  };
  const Case cases[] = {
      {"PLAIN", afm},  // no "Metrics Catalog": KELHELP.coreprn
      {"MINE", {"Bold"}},
      {"BARE", {"from KELHELP.FONTS"}},  // no full stop: a catalog of KELHELP
      {"LONGLIB", {"a library name cut to 8"}},
  };
  for (const Case& c : cases) {
    host::Status status = -1;
    EXPECT_EQ(read_all(key(c.printer, "10400"), &status), c.records) << c.printer;
    EXPECT_EQ(status, 0) << c.printer;
    expect_nothing_open();
  }
  EXPECT_EQ(live_blocks(), live);
}

TEST_F(MetricsCatalog, AFailedOpenLeavesNothingOpen) {
  write_member("KELHELP", "coreprn", "HELV", {"x"});
  const size_t live = live_blocks();
  host::Status status = 0;
  // A code without "Metrics": the registry's status.
  read_all(key("PLAIN", "10700"), &status);
  EXPECT_TRUE(host::same_status(status, host::status::registry_no_value));
  // A code the printer does not have; a member the catalog does not have; a missing catalog.
  read_all(key("PLAIN", "99999"), &status);
  EXPECT_TRUE(host::failed(status));
  read_all(key("MINE", "10400"), &status);
  EXPECT_TRUE(host::failed(status)) << "MYLIB.FONTS does not exist";
  expect_nothing_open();
  // No memory for the block, then for the record buffer.
  for (int64_t n : {1, 2}) {
    k.memory().fail_nth(n);
    read_all(key("PLAIN", "10400"), &status);
    k.memory().clear_failures();
    EXPECT_EQ(status, host::status::no_memory) << n;
    expect_nothing_open();
  }
  EXPECT_EQ(live_blocks(), live);
}

}  // namespace
}  // namespace driver_tests
