// Translate tables: entries written with zputtab and read with zgettab through the host
// files, the other names tried for NORWEGIA and FINNISH, entries with one table only, and
// the answers for absent and empty entries.
#include "common/ztrttab.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "host/services.h"
#include "kernel/files/catalogs.h"
#include "kernel/core/kernel.h"
#include "kernel/core/log.h"

namespace {

using Table = std::array<uint8_t, 256>;

// The whole field is blanked before the text goes in, and the length is kept beside it. The copy
// has no bound of its own, so the text must fit the field; the longest one used here has 9
// characters.
TranslateTableName table_name(const std::string& text) {
  TranslateTableName name{};
  name.length = static_cast<int16_t>(text.size());
  std::memset(name.text, ' ', sizeof name.text);
  std::memcpy(name.text, text.data(), text.size());
  return name;
}

// The cast wraps around, so shifted(-1) starts with 255 and shifted(1) ends with 0. The two differ
// at every index, which makes swapped tables show up.
Table shifted(int by) {
  Table t;
  for (int i = 0; i < 256; ++i) t[i] = static_cast<uint8_t>(i + by);
  return t;
}

// Each test stores tables under a name and reads them back into got_first and got_second, all
// within the fixture's own kernel. record_types() looks at the stored records without zgettab, so
// a mistake made alike in writing and reading would still be noticed.
class Ztrttab : public ::testing::Test {
 protected:
  Ztrttab() {
    v_global_gcb_anchor = k.gcb();
    k.log().set_stream(nullptr);
  }
  // The record types of an entry, read through the host files.
  std::vector<int16_t> record_types(const std::string& name) {
    host::EntryBlock block{};
    block.name_length = static_cast<int16_t>(name.size());
    std::memcpy(block.name, name.data(), name.size());
    // The type is exactly 8 characters, filled with a blank and without a NUL.
    std::memcpy(block.type, "TRANTAB ", 8);
    block.mode = host::member_mode::read;
    void* member = nullptr;
    std::vector<int16_t> types;
    // An entry that cannot be opened gives an empty list, the same as one without records.
    if (xhoopen(0, &block, &member) != 0) return types;
    uint8_t buffer[256];
    for (;;) {
      // Built anew for each read, so the length and type of the previous record cannot carry over.
      host::RecordBlock record{buffer, 256};
      // Any nonzero status ends the loop, whether it is the end of the entry or a failure.
      if (xhoread(member, &record) != 0) break;
      EXPECT_EQ(record.length, 256);
      types.push_back(record.type);
    }
    xhoclos(member);
    return types;
  }

  kernel::Kernel k;
  Table first = shifted(1), second = shifted(-1);
  // Zeroed at the start, which neither shifted table equals, so a table that was not delivered is
  // recognizable.
  Table got_first{}, got_second{};
};

TEST_F(Ztrttab, BothTablesRoundTrip) {
  auto name = table_name("MYTAB");
  ASSERT_EQ(zputtab(&name, first.data(), second.data()), 0);
  // The first table is stored as type 94 and the second as type 95, in that order.
  EXPECT_EQ(record_types("MYTAB"), (std::vector<int16_t>{94, 95}));
  ASSERT_EQ(zgettab(&name, got_first.data(), got_second.data()), 0);
  EXPECT_EQ(got_first, first);
  EXPECT_EQ(got_second, second);
  // Cleared so that the result of the earlier read cannot satisfy the next check.
  got_first = {};
  ASSERT_EQ(zgettab(&name, got_first.data(), nullptr), 0);
  EXPECT_EQ(got_first, first);
  EXPECT_EQ(k.catalogs().open_members(), 0u) << "the entry is closed";
}

TEST_F(Ztrttab, NamesAreUpperCasedForReading) {
  auto name = table_name("MYTAB");
  ASSERT_EQ(zputtab(&name, first.data(), nullptr), 0);
  auto lower = table_name("mytab");
  ASSERT_EQ(zgettab(&lower, got_first.data(), nullptr), 0);
  EXPECT_EQ(got_first, first);
}

TEST_F(Ztrttab, NorwegianAndFinnishFallBackToDanishAndSwedish) {
  auto danish = table_name("DANISH");
  auto swedish = table_name("SWEDISH");
  ASSERT_EQ(zputtab(&danish, first.data(), nullptr), 0);
  ASSERT_EQ(zputtab(&swedish, second.data(), nullptr), 0);
  // Lower case on purpose: the name must be upper-cased before it is compared with the names that
  // have a substitute. DANISH and SWEDISH hold different tables, so the contents tell which entry
  // was read.
  auto norwegian = table_name("norwegia");
  ASSERT_EQ(zgettab(&norwegian, got_first.data(), nullptr), 0);
  EXPECT_EQ(got_first, first);
  auto finnish = table_name("FINNISH");
  ASSERT_EQ(zgettab(&finnish, got_first.data(), nullptr), 0);
  EXPECT_EQ(got_first, second);
  // Only the exact 8 and 7 characters are tried again.
  auto norwegian_long = table_name("NORWEGIAN");
  EXPECT_TRUE(host::same_status(zgettab(&norwegian_long, got_first.data(), nullptr), 0x8001C006));
}

TEST_F(Ztrttab, EntryWithOneTableOnly) {
  auto only_second = table_name("ONLY2");
  ASSERT_EQ(zputtab(&only_second, nullptr, second.data()), 0);
  EXPECT_EQ(record_types("ONLY2"), (std::vector<int16_t>{95})) << "first null: only type 95 is written";
  // The result 1 says that the first table was asked for but is absent; the second is still
  // delivered.
  EXPECT_EQ(zgettab(&only_second, got_first.data(), got_second.data()), 1);
  EXPECT_EQ(got_second, second);
  EXPECT_EQ(got_first, Table{}) << "the first table is left alone";
  got_second = {};
  // The same entry now gives 0, since only tables that were asked for count as missing.
  EXPECT_EQ(zgettab(&only_second, nullptr, got_second.data()), 0);
  EXPECT_EQ(got_second, second);

  auto only_first = table_name("ONLY1");
  ASSERT_EQ(zputtab(&only_first, first.data(), nullptr), 0);
  got_first = {};
  // The second table is the absent one here, which has a status of its own, and the first is
  // delivered all the same.
  EXPECT_EQ(zgettab(&only_first, got_first.data(), got_second.data()), 0x1C00A);
  EXPECT_EQ(got_first, first);
}

TEST_F(Ztrttab, AbsentEmptyAndUnaskedEntries) {
  auto absent = table_name("ABSENT");
  EXPECT_TRUE(host::same_status(zgettab(&absent, got_first.data(), nullptr), 0x8001C006));
  EXPECT_EQ(zgettab(&absent, nullptr, nullptr), 0) << "nothing asked, nothing opened";
  auto empty = table_name("EMPTY");
  ASSERT_EQ(zputtab(&empty, nullptr, nullptr), 0);
  // The entry exists but holds no records, so the answer is 2 and not the status of an absent
  // entry.
  EXPECT_EQ(zgettab(&empty, got_first.data(), got_second.data()), 2);
  EXPECT_EQ(k.catalogs().open_members(), 0u);
}

TEST_F(Ztrttab, EightCharacterForms) {
  // These forms take a blank-padded name of 8 characters and no length. The entry is stored
  // without the padding, as the lookup by the 6 characters of LATIN2 shows.
  ASSERT_EQ(zputttb("LATIN2  ", first.data(), second.data()), 0);
  EXPECT_EQ(record_types("LATIN2"), (std::vector<int16_t>{94, 95}));
  ASSERT_EQ(zgetttb("latin2  ", got_first.data(), got_second.data()), 0);
  EXPECT_EQ(got_first, first);
  EXPECT_EQ(got_second, second);
}

}  // namespace
