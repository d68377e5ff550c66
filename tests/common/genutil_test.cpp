// Object pointer lists (growth, removal, and a failed growth that keeps what the list held),
// font families of face names, the visited tree, special signs and image paragraphs.
#include "common/genutil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/attrs.h"
#include "host/services.h"
#include "kernel/core/kernel.h"
#include "kernel/core/log.h"
#include "kernel/core/memory.h"
#include "kernel/objects/objects.h"
#include "kernel/core/text.h"

namespace {

using host::AttributeItem;
using host::Object;
using host::Status;

// The functions under test take no kernel, so the constructor points v_global_gcb_anchor at this
// test's own kernel before any of them runs. A new kernel for each test keeps armed failures and
// log records from reaching the next one.
class GenUtil : public ::testing::Test {
 protected:
  GenUtil() {
    k.log().set_stream(nullptr);
    v_global_gcb_anchor = k.gcb();
    pool = k.gcb()->task_pool;
  }
  kernel::Kernel k;
  host::PoolObject* pool = nullptr;
  int slots[100] = {};  // addresses to store
};

// A full list grows to 2 x capacity + 25: 0 gives 25 on the first add, and the 26th entry gives 2
// x 25 + 25 = 75. add_gen_obj answers the new number of entries.
TEST_F(GenUtil, ListsGrowToTwiceTheirCapacityAndTwentyFive) {
  kel::ObjectList list;
  EXPECT_EQ(init_gen_objs(&list, 0, pool), 0);
  EXPECT_EQ(list.capacity, 0);
  EXPECT_EQ(add_gen_obj(&list, &slots[0]), 1);
  EXPECT_EQ(list.capacity, 25);
  for (int i = 1; i < 25; ++i) EXPECT_EQ(add_gen_obj(&list, &slots[i]), i + 1);
  EXPECT_EQ(list.capacity, 25);
  EXPECT_EQ(add_gen_obj(&list, &slots[25]), 26);
  EXPECT_EQ(list.capacity, 75);
  for (int i = 0; i < 26; ++i) EXPECT_EQ(list.items[i], &slots[i]) << "growth keeps the pointers";
  term_gen_objs(&list);
  EXPECT_EQ(list.items, nullptr);
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(list.capacity, 0);
}

TEST_F(GenUtil, AFailedGrowthKeepsEveryPointer) {
  kel::ObjectList list;
  init_gen_objs(&list, 2, pool);
  add_gen_obj(&list, &slots[0]);
  add_gen_obj(&list, &slots[1]);
  void** items = list.items;
  // Armed after the two adds, so the refused allocation is the growth: the list is full at 2 of 2
  // and a third entry needs a new array.
  k.memory().fail_nth(1);
  EXPECT_EQ(add_gen_obj(&list, &slots[2]), host::status::no_memory);
  EXPECT_EQ(list.count, 2);
  EXPECT_EQ(list.capacity, 2);
  // The same address shows that the old array stays until a larger one has been had; giving it up
  // first would lose the caller's pointers.
  EXPECT_EQ(list.items, items);
  EXPECT_EQ(list.items[1], &slots[1]);
  EXPECT_TRUE(k.log().records().back().kind == kernel::LogRecord::Kind::status)
      << "the memory message";
  EXPECT_EQ(add_gen_obj(&list, &slots[2]), 3) << "a later growth succeeds";
  EXPECT_EQ(list.capacity, 2 * 2 + 25);
  term_gen_objs(&list);
}

TEST_F(GenUtil, AnInitialCapacityThatCannotBeHadIsZero) {
  kel::ObjectList list;
  k.memory().fail_nth(1);
  EXPECT_EQ(init_gen_objs(&list, 10, pool), 0);
  EXPECT_EQ(list.capacity, 0);
  EXPECT_EQ(add_gen_obj(&list, &slots[0]), 1);
  term_gen_objs(&list);
}

// Every entry of lists of 0 to 11 entries is found at its first place (a list looked through
// four entries a step, and the last few one by one), and one not there nowhere.
TEST_F(GenUtil, AnEntryIsFoundAtItsFirstPlaceWhateverTheListsLength) {
  // Lengths 0 to 11 give no, one and two whole steps of four, each with 0 to 3 entries left over.
  for (int n = 0; n < 12; ++n) {
    kel::ObjectList list;
    init_gen_objs(&list, 2, pool);
    for (int i = 0; i < n; ++i) add_gen_obj(&list, &slots[i]);
    for (int i = 0; i < n; ++i) EXPECT_EQ(find_gen_obj(&list, &slots[i]), i) << n;
    EXPECT_EQ(find_gen_obj(&list, &slots[n]), -1) << n;
    if (n > 0) {
      add_gen_obj(&list, &slots[n - 1]);  // the last one again, past it
      EXPECT_EQ(find_gen_obj(&list, &slots[n - 1]), n - 1) << n;
      // The first match alone is set to null and the count stays, so the second copy keeps its
      // place. For n = 5, slot 4 is at 4 and 5: cleared at 4, it is next found at 5.
      EXPECT_EQ(zero_gen_obj(&list, &slots[n - 1]), n - 1) << n;
      EXPECT_EQ(find_gen_obj(&list, &slots[n - 1]), n) << n;
    }
    term_gen_objs(&list);
  }
}

TEST_F(GenUtil, EntriesAreFoundClearedRemovedAndPopped) {
  kel::ObjectList list;
  init_gen_objs(&list, 4, pool);
  for (int i = 0; i < 6; ++i) add_gen_obj(&list, &slots[i]);
  add_gen_obj(&list, &slots[2]);  // a second time
  EXPECT_EQ(find_gen_obj(&list, &slots[2]), 2);
  EXPECT_EQ(find_gen_obj(&list, &slots[50]), -1);
  EXPECT_EQ(zero_gen_obj(&list, &slots[2]), 2);
  EXPECT_EQ(list.items[2], nullptr);
  EXPECT_EQ(find_gen_obj(&list, &slots[2]), 6) << "the first equal entry";
  EXPECT_EQ(zero_gen_obj(&list, &slots[50]), -1);
  // Two entries from index 1 go and the rest move down: slots 0, 1, null, 3, 4, 5, 2 become 0, 3,
  // 4, 5, 2. A null left by zero_gen_obj counts as an entry until it is removed.
  EXPECT_EQ(lose_gen_objs(&list, 1, 2), 5);
  EXPECT_EQ(list.items[0], &slots[0]);
  EXPECT_EQ(list.items[1], &slots[3]);
  EXPECT_EQ(list.items[3], &slots[5]);
  EXPECT_EQ(lose_gen_objs(&list, 3, 10), 3) << "at most the entries there are";
  EXPECT_EQ(pop_gen_obj(&list), &slots[4]);
  EXPECT_EQ(list.count, 2);
  pop_gen_obj(&list);
  pop_gen_obj(&list);
  EXPECT_EQ(pop_gen_obj(&list), nullptr);
  term_gen_objs(&list);
}

TEST_F(GenUtil, FaceNamesGiveTheirFamilies) {
  struct Case {
    const char* text;
    int32_t abbreviations;
    int32_t family;
  };
  // Neighbouring cases show where the limits lie: with abbreviations Helv gives -2 but Helvet 2,
  // and cour gives -1 but Courier New 3. Without them Times alone gives -1, while times roman
  // gives 1.
  const Case cases[] = {
      {"Times", 1, 1},
      {"Helv", 1, -2},
      {"Helvet", 1, 2},
      {"dingbats", 1, 10},
      {"chancery", 1, 9},
      {"avant", 1, 5},
      {"Arial", 1, -2},
      {"Courier New", 1, 3},
      {"cour", 1, -1},
      {"bookman old", 1, 6},
      {"Palatino", 1, 8},
      {"Symbol", 1, 4},
      {"ARIAL", 0, -1},
      {"COURIER", 0, 3},
      {"Helv", 0, -1},
      {"Times", 0, -1},
      {"ITC Bookman", 0, 6},
      {"times roman", 0, 1},
      {"new century schoolbook", 0, 7},
  };
  for (const auto& c : cases)
    EXPECT_EQ(get_fam(c.text, static_cast<int32_t>(std::string(c.text).size()), c.abbreviations),
              c.family)
        << c.text << " " << c.abbreviations;
}

// The fourth argument is the least length the text must have and the fifth the offset into the
// name. From offset 4, past the ITC and its blank, zaph matches Zaph whatever the case, while zap
// has 3 characters where 4 are needed.
TEST_F(GenUtil, MatchComparesFromTheOffset) {
  EXPECT_EQ(match("zaph", 4, "ITC Zaph chancery", 4, 4, 1), 1);
  EXPECT_EQ(match("zap", 3, "ITC Zaph chancery", 4, 4, 1), 0) << "too short";
  EXPECT_EQ(match("arial", 5, "arial", 5, -1, 1), 1) << "offset -1 counts as 0";
  EXPECT_EQ(match("arial", 5, "arial", 5, -1, 0), 0) << "never without abbreviations";
}

// A 0 means the entry was not in the tree; with a pool the same call also adds it, so asking again
// gives 1. The identities 3 and 11 lie below and above the first one's 7.
TEST_F(GenUtil, TheVisitedTreeRemembersEntries) {
  host::ContentsEntry entries[3] = {};
  entries[0].identity = 7;
  entries[1].identity = 3;
  entries[2].identity = 11;
  host::LookupNode* tree = nullptr;
  EXPECT_EQ(have_visited_dir(&entries[0], nullptr, &tree), 0);
  EXPECT_EQ(tree, nullptr) << "without a pool it only looks";
  EXPECT_EQ(have_visited_dir(&entries[0], pool, &tree), 0);
  EXPECT_EQ(have_visited_dir(&entries[0], pool, &tree), 1);
  EXPECT_EQ(have_visited_dir(&entries[1], nullptr, &tree), 0);
  EXPECT_EQ(have_visited_dir(&entries[1], pool, &tree), 0);
  EXPECT_EQ(have_visited_dir(&entries[2], pool, &tree), 0);
  for (const auto& e : entries) EXPECT_EQ(have_visited_dir(&e, nullptr, &tree), 1) << e.identity;
}

TEST_F(GenUtil, SpecialSignsAreTranscodedIntoTheSessionEncoding) {
  char section = '\xA7';
  fix_ascii(&section);
  EXPECT_EQ(section, '\xA7') << "Latin-1 session";
  k.text().set_encoding_id(31);  // ISO-8859-5
  fix_ascii(&section);
  EXPECT_EQ(section, '\xFD');
  char copyright = '\xA9';  // no such sign in ISO-8859-5: left as it is
  fix_ascii(&copyright);
  EXPECT_EQ(copyright, '\xA9');
}

// ---- image paragraphs

std::vector<std::string> sent;
// Plays the document's method 2164 and notes the message as one line. std::to_string writes a
// double with six decimals, hence 0.200000 in the expected text.
Status document_spacing(void*, void*, int32_t, int32_t count, AttributeItem* list) {
  std::string line = "2164";
  for (int32_t i = 0; i < count; ++i)
    line += " " + std::to_string(list[i].code) + "=" + std::to_string(kel::item_double(list[i]));
  sent.push_back(line);
  return 0;
}
// Attribute 153 holds text and the others integers, so the code decides how the value is read. The
// 5 differs from the 0 of document_spacing, which lets the test see whose status put_image hands
// on.
Status document_paragraph(void*, void*, int32_t, int32_t count, AttributeItem* list) {
  std::string line = "816";
  for (int32_t i = 0; i < count; ++i) {
    line += " " + std::to_string(list[i].code) + "=";
    line += list[i].code == 153 ? std::string(kel::item_text(list[i]))
                                : std::to_string(kel::item_int(list[i]));
  }
  sent.push_back(line);
  return 5;
}
constexpr kernel::ObjectSystem::HostMethod document_methods[] = {{2164, &document_spacing},
                                                                 {816, &document_paragraph}};

TEST_F(GenUtil, AnImageParagraphGoesToTheDocument) {
  ASSERT_EQ(k.objects().define_host_class({"test", "document", "", 0, document_methods, {}, {}}),
            0);
  Object* document = nullptr;
  ASSERT_EQ(k.objects().create("test", "document", 0, nullptr, &document), 0);
  kel::PrintContext context{};
  context.document = document;
  // The vector is shared by the whole program run, so it is emptied before the call whose messages
  // are compared.
  sent.clear();
  EXPECT_EQ(put_image(&context, "logo.png", 8), 5) << "the last status";
  EXPECT_EQ(sent, (std::vector<std::string>{"2164 2164=0.200000 2165=0.000000",
                                            "816 153=logo.png 396=-129 2801=8"}));
}

}  // namespace
