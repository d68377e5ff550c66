// The registry through its services: keys opened by path from the root or below a key,
// names without regard to case, typed values, the value-too-long answer, the default
// registry, the file format (round trip, value forms, malformed files) and the job section.
#include "kernel/files/registry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/services.h"
#include "kernel/files/catalogs.h"
#include "kernel/job/job.h"
#include "kernel/core/kernel.h"
#include "kernel/core/log.h"
#include "tests/kernel/temp_dir.h"

namespace {

using namespace std::string_literals;

// Runs the registry through its service calls and, beside them, through the Registry object
// itself, so that what a call answers can be compared with what the tree holds. The fixture builds
// a new kernel for each test and puts its control block in the global anchor before a service is
// called, because the calls carry no kernel of their own. The helpers open, set and get wrap the
// counted-string arguments, and a handle from open has to go back through xaaclos. The file-format
// tests mostly load text into a separate Registry and find its messages in the fixture kernel's
// log. The job tests validate a JSON job first, apply it to the kernel, then read the values back
// through the services.
class RegistryTest : public ::testing::Test {
 protected:
  RegistryTest() {
    v_global_gcb_anchor = k.gcb();
    k.log().set_stream(nullptr);
  }

  // With no parent the path starts at the root, otherwise at the key given. A failed open is
  // recorded by EXPECT and does not stop the test, so a caller that goes on to use the key checks
  // it for null where that matters.
  void* open(const std::string& path, void* parent = nullptr) {
    void* key = nullptr;
    EXPECT_EQ(xaaopen(nullptr, parent, path.data(), static_cast<int32_t>(path.size()), &key), 0) << path;
    return key;
  }
  // Hands the status back unchecked, so that a test can look at a refusal as well as at a success.
  host::Status set(void* key, const std::string& name, int32_t type, const std::string& data) {
    return xaasval(nullptr, key, name.data(), static_cast<int32_t>(name.size()), type, data.data(),
                   static_cast<int32_t>(data.size()), 0, 0);
  }
  // The value's bytes, or the status when the read fails.
  host::Status get(void* key, const std::string& name, std::string& data, int32_t* type = nullptr) {
    // A value longer than these 256 bytes comes back as value_too_long, with the caller's string
    // as it was.
    char buffer[256];
    // The length goes in as the room in the buffer and comes out as the length of the value.
    int32_t length = sizeof buffer;
    int32_t t = 0;
    host::Status s = xaaqval(nullptr, key, name.data(), static_cast<int32_t>(name.size()), &t, buffer,
                             &length, 32, 0);
    // The string is assigned on success alone: after a failed read it still holds what an earlier
    // get put there. The type, by contrast, is written either way and is 0 unless the service set
    // it.
    if (s == 0) data.assign(buffer, length);
    if (type) *type = t;
    return s;
  }

  kernel::Kernel k;
};

// The bytes as they lie in memory, which is the form the services take and give: int_bytes(3) is
// four bytes, 03 00 00 00 on a little-endian machine. Comparing these strings compares the stored
// values bit for bit.
std::string int_bytes(int32_t v) { return std::string(reinterpret_cast<const char*>(&v), sizeof v); }
std::string real_bytes(double v) { return std::string(reinterpret_cast<const char*>(&v), sizeof v); }

// ---- keys and values

TEST_F(RegistryTest, DefaultRegistryHoldsThePrintingTreeAndPreferences) {
  for (const char* path : {"CORE\\PRINTING\\PRINTERS", "CORE\\PRINTING\\PROTOCOLS", "ZUN\\PREFERENCES"}) {
    void* key = open(path);
    ASSERT_NE(key, nullptr) << path;
    EXPECT_EQ(xaaclos(nullptr, key), 0);
  }
  std::string messages;
  void* printing = open("CORE\\PRINTING");
  ASSERT_EQ(get(printing, "Messages", messages), 0);
  EXPECT_EQ(messages, int_bytes(1));
  xaaclos(nullptr, printing);
  // The count of open handles is back at zero, so the closes above released all that was opened,
  // the loop's keys included.
  EXPECT_EQ(k.registry().open_keys(), 0u);
}

TEST_F(RegistryTest, KeyAndValueNamesCompareWithoutCase) {
  // The last name is made in mixed case and then opened in capitals under a lower-case path, so
  // both the walk down the path and the later look at the stored name are tested.
  k.registry().make(k.registry().root(), "ZUN\\PREFERENCES\\Markup");
  void* key = open("zun\\preferences\\MARKUP");
  ASSERT_NE(key, nullptr);
  ASSERT_EQ(set(key, "DEFAULT PRINTER", host::registry_type::text, "PDF"), 0);
  std::string value;
  ASSERT_EQ(get(key, "Default Printer", value), 0);
  EXPECT_EQ(value, "PDF");
  // A second set under another spelling replaces the value and keeps the first spelling.
  ASSERT_EQ(set(key, "default printer", host::registry_type::text, "PS"), 0);
  // Looks at the tree directly, since get would answer the same whether the second set replaced
  // the value or added another one behind it.
  auto* markup = k.registry().find(k.registry().root(), "ZUN\\PREFERENCES\\MARKUP");
  ASSERT_EQ(markup->values.size(), 1u);
  EXPECT_EQ(markup->values[0].name, "DEFAULT PRINTER");
  EXPECT_EQ(markup->values[0].data, "PS");
  EXPECT_EQ(markup->name, "Markup");
  xaaclos(nullptr, key);
}

TEST_F(RegistryTest, KeysOpenOneAtATimeOrByPath) {
  void* core = open("CORE");
  // The name is looked up below the handle of CORE and not from the root.
  void* printing = open("PRINTING", core);
  ASSERT_NE(printing, nullptr);
  ASSERT_EQ(set(printing, "Buffer Size", host::registry_type::integer, int_bytes(512)), 0);
  // A second handle to the key that printing already names. The value set through the one is read
  // through the other, so it belongs to the key and not to the handle.
  void* whole = open("CORE\\PRINTING");
  std::string value;
  ASSERT_EQ(get(whole, "Buffer Size", value), 0);
  EXPECT_EQ(value, int_bytes(512));
  // An empty last name stays at the key reached: the protocol values of the key itself.
  void* protocols = open("CORE\\PRINTING\\PROTOCOLS\\");
  // key_of turns the handle into the key in the tree. Comparing it with the result of find shows
  // that the trailing separator neither failed nor made a sub-key with an empty name.
  EXPECT_EQ(k.registry().key_of(protocols), k.registry().find(k.registry().root(), "CORE\\PRINTING\\PROTOCOLS"));
  // Each handle is closed by itself, even though printing and whole lead to the same key.
  for (void* key : {core, printing, whole, protocols}) EXPECT_EQ(xaaclos(nullptr, key), 0);
  EXPECT_EQ(k.registry().open_keys(), 0u);
}

// The description in what also serves as the value's name, so the cases live side by side under
// one key and do not overwrite each other.
struct TypedCase {
  const char* what;
  int32_t type;
  std::string data;
  host::Status expected;
};

TEST_F(RegistryTest, ValuesKeepTheirTypeAndBytes) {
  // An integer must be 4 bytes long and a real 8. The s suffix matters for the bytes case: its
  // first byte is zero, and a plain literal would end there.
  const TypedCase cases[] = {
      {"text", host::registry_type::text, "Times Roman"s, 0},
      {"empty text", host::registry_type::text, ""s, 0},
      {"32-bit", host::registry_type::integer, int_bytes(-42), 0},
      {"double", host::registry_type::real, real_bytes(25.4), 0},
      {"bytes", host::registry_type::bytes, "\x00\xFF\x10"s, 0},
      {"32-bit of 3 bytes", host::registry_type::integer, "abc"s, host::status::registry_bad_value},
      {"double of 4 bytes", host::registry_type::real, "abcd"s, host::status::registry_bad_value},
      {"unknown type", 9, "x"s, host::status::registry_bad_value},
  };
  void* key = open("CORE\\PRINTING");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(set(key, c.what, c.type, c.data), c.expected);
    std::string value;
    int32_t type = 0;
    host::Status read = get(key, c.what, value, &type);
    if (c.expected != 0) {
      // A refused set leaves nothing behind, not even a value with its name and no data.
      EXPECT_EQ(read, host::status::registry_no_value);
      continue;
    }
    ASSERT_EQ(read, 0);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(value, c.data);
  }
  xaaclos(nullptr, key);
}

TEST_F(RegistryTest, ShortBufferAnswersTheNeededLengthAndLeavesTheBuffer) {
  void* key = open("CORE\\PRINTING");
  ASSERT_EQ(set(key, "Destination", host::registry_type::text, "/tmp/out.ps"), 0);
  char buffer[8];
  // The buffer has 8 bytes but the call is told of 4. The filling shows a partial copy inside the
  // 4 as well as a write past them.
  std::memset(buffer, '#', sizeof buffer);
  int32_t length = 4;
  EXPECT_EQ(xaaqval(nullptr, key, "destination", 11, nullptr, buffer, &length, 32, 0), host::status::value_too_long);
  // The text /tmp/out.ps has 11 characters, and the needed length is that number with no
  // terminating zero counted in.
  EXPECT_EQ(length, 11);
  EXPECT_EQ(std::string(buffer, sizeof buffer), "########");
  // The callers that size their buffer ask with none first.
  length = 0;
  EXPECT_EQ(xaaqval(nullptr, key, "Destination", 11, nullptr, nullptr, &length, 32, 0), host::status::value_too_long);
  EXPECT_EQ(length, 11);
  // Room for exactly the 11 bytes is enough, so the service adds no terminator and the caller has
  // to use the length.
  char exact[11];
  length = sizeof exact;
  EXPECT_EQ(xaaqval(nullptr, key, "Destination", 11, nullptr, exact, &length, 32, 0), 0);
  EXPECT_EQ(std::string(exact, length), "/tmp/out.ps");
  xaaclos(nullptr, key);
}

TEST_F(RegistryTest, AbsentKeysAndValuesAnswerTheirStatus) {
  // Starts as something other than null, so that the check below proves the failed open cleared
  // it.
  void* key = reinterpret_cast<void*>(1);
  EXPECT_EQ(xaaopen(nullptr, nullptr, "CORE\\NOWHERE", 12, &key), host::status::registry_no_key);
  EXPECT_EQ(key, nullptr);
  void* printing = open("CORE\\PRINTING");
  char buffer[16];
  int32_t length = sizeof buffer;
  EXPECT_EQ(xaaqval(nullptr, printing, "Absent", 6, nullptr, buffer, &length, 32, 0), host::status::registry_no_value);
  // A value that is absent sets the length to 0, which a caller can tell from the needed length
  // that a short buffer gets.
  EXPECT_EQ(length, 0);
  EXPECT_EQ(xaaclos(nullptr, printing), 0);
  // A handle ends with its first close. Closing it again, or reading through it as below, answers
  // registry_bad_handle.
  EXPECT_EQ(xaaclos(nullptr, printing), host::status::registry_bad_handle);
  // The call above left 0 here, so the room has to be given again.
  length = sizeof buffer;
  EXPECT_EQ(xaaqval(nullptr, printing, "Messages", 8, nullptr, buffer, &length, 32, 0),
            host::status::registry_bad_handle);
  EXPECT_EQ(length, 0);
}

TEST_F(RegistryTest, KeyQueryAnswersCountsAndLongestLengths) {
  auto* reg = &k.registry();
  // make builds the whole path, TEST included, which the default registry need not hold.
  auto* key = reg->make(reg->root(), "TEST\\Q");
  reg->make(key, "ab");
  reg->make(key, "abcdef");
  reg->set(key, "n", host::registry_type::text, "1234567");
  reg->set(key, "longer name", host::registry_type::integer, int_bytes(1));
  void* handle = open("TEST\\Q");
  // All start at -1, a number no count or length can have, so an answer the service failed to
  // write would show.
  int32_t subkeys = -1, longest_subkey = -1, values = -1, longest_name = -1, longest_value = -1;
  ASSERT_EQ(xaaqkey(nullptr, handle, &subkeys, &longest_subkey, &values, &longest_name, &longest_value, 0, 0), 0);
  EXPECT_EQ(subkeys, 2);
  // The lengths are those of abcdef (6), longer name (11) and the text 1234567 (7). The last one
  // wins over the 4 bytes of the integer, so the longest value is measured in bytes over all
  // types.
  EXPECT_EQ(longest_subkey, 6);
  EXPECT_EQ(values, 2);
  EXPECT_EQ(longest_name, 11);
  EXPECT_EQ(longest_value, 7);
  xaaclos(nullptr, handle);
}

// Enumeration hands out sub-keys and values in the key's order, the need when a room is too
// small, and registry_no_more past the last.
TEST_F(RegistryTest, EnumerationAnswersNamesAndValuesInTheirOrder) {
  auto* reg = &k.registry();
  auto* key = reg->make(reg->root(), "TEST\E");
  reg->make(key, "Zeta");
  reg->make(key, "alpha");
  reg->set(key, "Normal", host::registry_type::integer, int_bytes(4));
  reg->set(key, "Bold", host::registry_type::integer, int_bytes(9));
  reg->set(key, "Name", host::registry_type::text, "Courier");
  void* handle = open("TEST\E");
  char name[16];
  int32_t length = sizeof name;
  std::vector<std::string> keys;
  // The length is set back to the full room before each call, because the call before replaced it
  // with the length of a name. Without that, alpha (5) would be asked for with the 4 left by Zeta.
  for (int32_t i = 0; (length = sizeof name, yaaekey(nullptr, handle, i, name, &length)) == 0; ++i)
    keys.emplace_back(name, static_cast<size_t>(length));
  EXPECT_EQ(keys, (std::vector<std::string>{"Zeta", "alpha"}));
  // The call that ended the loop set the length to 0.
  EXPECT_EQ(length, 0);
  // alpha needs 5 bytes. With room for 3 the answer is the need, and the index can be asked for
  // again with a larger buffer.
  length = 3;
  EXPECT_EQ(yaaekey(nullptr, handle, 1, name, &length), host::status::value_too_long);
  EXPECT_EQ(length, 5);
  // A negative index is answered like one past the end.
  EXPECT_EQ(yaaekey(nullptr, handle, -1, name, &length), host::status::registry_no_more);

  // The defaulted comparison lets the whole list be checked at once, order included.
  struct Value {
    std::string name;
    int32_t type;
    std::string data;
    bool operator==(const Value&) const = default;
  };
  std::vector<Value> values;
  // The end comes from the service's status. Any other status, or an end before or after the third
  // value, fails in the branch below, which leaves the loop in either case.
  for (int32_t i = 0;; ++i) {
    char data[16];
    // Both lengths are room on the way in and size on the way out, hence fresh ones for each pass.
    int32_t name_length = sizeof name, data_length = sizeof data, type = -1;
    const host::Status s = yaaeval(nullptr, handle, i, name, &name_length, &type, data, &data_length);
    if (s != 0) {
      EXPECT_EQ(s, host::status::registry_no_more);
      EXPECT_EQ(i, 3);
      break;
    }
    values.push_back({std::string(name, static_cast<size_t>(name_length)), type,
                      std::string(data, static_cast<size_t>(data_length))});
  }
  EXPECT_EQ(values, (std::vector<Value>{{"Normal", host::registry_type::integer, int_bytes(4)},
                                        {"Bold", host::registry_type::integer, int_bytes(9)},
                                        {"Name", host::registry_type::text, "Courier"}}));
  // Courier has 7 bytes and there is room for 4. The name fits, so the value's room is what fails
  // the call.
  char small[4];
  int32_t name_length = sizeof name, data_length = sizeof small, type = 0;
  EXPECT_EQ(yaaeval(nullptr, handle, 2, name, &name_length, &type, small, &data_length), host::status::value_too_long);
  EXPECT_EQ(data_length, 7);
  xaaclos(nullptr, handle);
  EXPECT_EQ(yaaekey(nullptr, handle, 0, name, &length), host::status::registry_bad_handle);
}

// ---- the file format

TEST_F(RegistryTest, RegistryFileRoundTrips) {
  testing_support::TempDir dir;
  kernel::Registry& reg = k.registry();
  auto* printer = reg.make(reg.root(), "CORE\\PRINTING\\PRINTERS\\My Printer (Colour)\\ADVANCED");
  reg.set(printer, "Driver", host::registry_type::text, "KELPDPDF");
  // Quotes, backslashes, a line break, a tab and a carriage return would each break a file of one
  // value per line if they were written as they are.
  reg.set(printer, "Quoted \"name\"\\", host::registry_type::text, "line 1\nline 2\t\r\"end\"\\");
  // One byte above ASCII and one control character; both must come back as the same single bytes.
  reg.set(printer, "Latin-1", host::registry_type::text, "caf\xE9\x01");
  reg.set(printer, "Empty", host::registry_type::text, "");
  // The lowest 32-bit number, reached by subtraction because 2147483648 itself does not fit an
  // int.
  reg.set(printer, "Count", host::registry_type::integer, int_bytes(-2147483647 - 1));
  // A real without a fraction has to be written so that it does not come back as an integer: the
  // reader takes 300.0 as a real but 12 as an integer.
  reg.set(printer, "Whole", host::registry_type::real, real_bytes(300.0));
  // 0.1 has no exact binary form, so the file must carry enough digits to give back the same eight
  // bytes.
  reg.set(printer, "Tenth", host::registry_type::real, real_bytes(0.1));
  reg.set(printer, "Mask", host::registry_type::bytes, "\x00\x1B\xFF"s);
  reg.set(printer, "No bytes", host::registry_type::bytes, "");
  reg.set(reg.root(), "At the root", host::registry_type::text, "r");
  std::string path = dir.file("saved.reg");
  ASSERT_EQ(reg.save(path), 0);

  kernel::Registry copy;
  ASSERT_EQ(copy.load(path), 0);
  // Equal text compares the two trees in one step. The loop below then compares the fields
  // themselves, which catches a loss that text() would show the same way on both sides.
  EXPECT_EQ(copy.text(), reg.text());
  auto* loaded = copy.find(copy.root(), "core\\printing\\printers\\MY PRINTER (COLOUR)\\advanced");
  ASSERT_NE(loaded, nullptr);
  // Stops the test on a difference, because the loop indexes both lists by the count of the first.
  ASSERT_EQ(loaded->values.size(), printer->values.size());
  for (size_t i = 0; i < printer->values.size(); ++i) {
    EXPECT_EQ(loaded->values[i].name, printer->values[i].name);
    EXPECT_EQ(loaded->values[i].type, printer->values[i].type) << printer->values[i].name;
    EXPECT_EQ(loaded->values[i].data, printer->values[i].data) << printer->values[i].name;
  }
}

struct LineCase {
  const char* line;
  int32_t type;  // 0: the line is malformed
  std::string data;
};

TEST_F(RegistryTest, ValueLinesGiveTheirType) {
  // The form of the value decides its type: 12 and +5 are integers, while a fraction or an
  // exponent makes a real. 4294967296 is 2 to the 32nd, too large for the integer type, and is
  // refused instead of becoming a real. Bytes need two hex digits each, and anything left over
  // after a value makes the line malformed, blanks excepted.
  const LineCase cases[] = {
      {"\"v\" = \"a\\tb\\x41\"", host::registry_type::text, "a\tbA"},
      {"\"v\"=\"\"", host::registry_type::text, ""},
      {"\"v\" = 12", host::registry_type::integer, int_bytes(12)},
      {"\"v\" = -7  ", host::registry_type::integer, int_bytes(-7)},
      {"\"v\" = 1.5", host::registry_type::real, real_bytes(1.5)},
      {"\"v\" = 300.0", host::registry_type::real, real_bytes(300.0)},
      {"\"v\" = 1e3", host::registry_type::real, real_bytes(1000.0)},
      {"\"v\" = bytes:0a 1B", host::registry_type::bytes, "\x0A\x1B"},
      {"\"v\" = 4294967296", 0, ""},
      {"\"v\" = +5", host::registry_type::integer, int_bytes(5)},
      {"\"v\" = 12abc", 0, ""},
      {"\"v\" = \"unterminated", 0, ""},
      {"\"v\" = \"a\" trailing", 0, ""},
      {"\"v\" = bytes:0", 0, ""},
      {"\"v\" = bytes:zz", 0, ""},
      {"\"v\" = \"\\q\"", 0, ""},
      {"\"v\" 12", 0, ""},
      {"v = 12", 0, ""},
      {"\"v\" =", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    kernel::Registry reg;
    // The registry is new in each pass but the log is the fixture's, so a message of an earlier
    // case would otherwise satisfy the checks.
    k.log().clear();
    host::Status s = reg.load_text("# a comment\n[K]\n"s + c.line + "\n", "test.reg");
    auto* key = reg.find(reg.root(), "K");
    if (c.type == 0) {
      EXPECT_EQ(s, host::status::registry_bad_file);
      // [K] stood in front of the bad line and was well formed, yet it is absent: the tree changes
      // only when the whole text has been read.
      EXPECT_EQ(key, nullptr) << "a malformed file adds nothing";
      ASSERT_TRUE(k.log().has_message(990, 2));
      EXPECT_NE(k.log().all_text().find("test.reg, line 3"), std::string::npos) << k.log().all_text();
      continue;
    }
    ASSERT_EQ(s, 0);
    ASSERT_NE(key, nullptr);
    // Written as v and asked for as V, so the lookup without case holds for loaded names too.
    auto* v = reg.value(key, "V");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->type, c.type);
    EXPECT_EQ(v->data, c.data);
  }
}

// Each value goes to the key of the section it stands in, a key named again (in another
// case) being the same key, a sub-key's section between two of its parent's; sub-keys
// follow their parent's section (an empty name in a path is no key), a key whose name only
// begins with another's is not below it; a path that shares the start of the one before in
// another case goes down the same keys, and [] is the root.
TEST_F(RegistryTest, SectionsNamedAgainAddToTheirKey) {
  kernel::Registry reg;
  // Traced for A: v comes from [A] and x from [a], with the sections of C, CD, E and F in between.
  // C gets w and w2 from [A\C] and y from the later [A\c]. The doubled separator before E leaves
  // an empty name, which is skipped, so e ends up in A\CD\E.
  ASSERT_EQ(reg.load_text("[A]\n\"v\" = 1\n[A\\C]\n\"w\" = 2\n\"w2\" = 5\n[A\\CD]\n\"f\" = 8\n"
                          "[A\\CD\\\\E]\n\"e\" = 7\n[A\\CD\\F]\n\"z\" = 6\n[a]\n\"x\" = 3\n"
                          "[B]\n[A\\c]\n\"y\" = 4\n[a\\cd\\f\\G]\n\"g\" = 9\n[]\n\"r\" = 1\n[A\\CD\\F\\G\\H]\n",
                          "test.reg"),
            0);
  // The names are expected in the order of the text, so a key named again gets its new values
  // behind the old ones. The empty path at the end finds the root.
  const struct {
    const char* key;
    std::vector<std::string> values;
  } expected[] = {{"A", {"v", "x"}},       {"A\\C", {"w", "w2", "y"}}, {"A\\CD", {"f"}},
                  {"A\\CD\\E", {"e"}}, {"A\\CD\\F", {"z"}},       {"B", {}},
                  {"A\\CD\\F\\G", {"g"}}, {"A\\CD\\F\\G\\H", {}}, {"", {"r"}}};
  for (const auto& e : expected) {
    SCOPED_TRACE(e.key);
    auto* key = reg.find(reg.root(), e.key);
    ASSERT_NE(key, nullptr);
    std::vector<std::string> names;
    for (const auto& v : key->values) names.push_back(v.name);
    EXPECT_EQ(names, e.values);
  }
  // A and B: the sections [a] and [a\cd\f\G] made no second key beside A.
  EXPECT_EQ(reg.root()->keys.size(), 2u);
  EXPECT_EQ(reg.find(reg.root(), "A\\CD\\F")->keys.size(), 1u) << "G made once";
}

TEST_F(RegistryTest, ValueBeforeAnyKeyIsMalformed) {
  kernel::Registry reg;
  // Values of the root need the section [] in front of them; without any section the same line is
  // refused.
  EXPECT_EQ(reg.load_text("\"v\" = 1\n", "x.reg"), host::status::registry_bad_file);
  EXPECT_TRUE(k.log().has_message(990, 2));
}

TEST_F(RegistryTest, MissingRegistryFileIsReported) {
  testing_support::TempDir dir;
  kernel::Registry reg;
  EXPECT_EQ(reg.load(dir.file("absent.reg")), host::status::registry_bad_file);
  // Both failures answer registry_bad_file. The message tells them apart: 990-1 for a file that
  // cannot be read, 990-2 for one whose text is malformed.
  ASSERT_TRUE(k.log().has_message(990, 1));
  EXPECT_NE(k.log().all_text().find("absent.reg"), std::string::npos);
  // A Registry made on its own starts empty, without the default tree that the kernel's registry
  // has.
  EXPECT_TRUE(reg.root()->keys.empty());
}

// ---- the job section

TEST_F(RegistryTest, JobAddsKeysAndValues) {
  // The text is a raw literal, so the doubled backslashes and the \n are JSON escapes: the paths
  // hold single separators and RS holds one line break. The JSON type picks the registry type: a
  // string gives text, 3 an integer, 0.5 a real and a list of numbers bytes.
  auto job = nlohmann::json::parse(R"({
    "registry": {
      "CORE\\PRINTING": { "Default Printer": "PDF" },
      "ZUN\\PREFERENCES\\HTML": { "RS": "\n" },
      "KEL\\TYPES": { "Count": 3, "Scale": 0.5, "Mask": [0, 27, 255] }
    }
  })");
  kernel::JobError error;
  // apply_job has no way to report an error, so the job has to pass validation before it.
  ASSERT_TRUE(kernel::validate_job(job, "job.json", error)) << error.text();
  kernel::apply_job(k, job);
  void* html = open("ZUN\\PREFERENCES\\html");
  std::string value;
  int32_t type = 0;
  ASSERT_EQ(get(html, "rs", value, &type), 0);
  EXPECT_EQ(type, host::registry_type::text);
  EXPECT_EQ(value, "\n");
  xaaclos(nullptr, html);
  void* types = open("KEL\\TYPES");
  ASSERT_EQ(get(types, "Count", value, &type), 0);
  EXPECT_EQ(type, host::registry_type::integer);
  EXPECT_EQ(value, int_bytes(3));
  ASSERT_EQ(get(types, "Scale", value, &type), 0);
  EXPECT_EQ(type, host::registry_type::real);
  EXPECT_EQ(value, real_bytes(0.5));
  ASSERT_EQ(get(types, "Mask", value, &type), 0);
  EXPECT_EQ(type, host::registry_type::bytes);
  EXPECT_EQ(value, "\x00\x1B\xFF"s);
  xaaclos(nullptr, types);
  void* printing = open("CORE\\PRINTING");
  ASSERT_EQ(get(printing, "Default Printer", value), 0);
  EXPECT_EQ(value, "PDF");
  ASSERT_EQ(get(printing, "Messages", value), 0) << "the default registry's values stay";
  xaaclos(nullptr, printing);
}

TEST_F(RegistryTest, JobRegistryErrorsNameThePlace) {
  struct Case {
    const char* job;
    const char* place;
  };
  // The numbers lie just outside what a value can hold: 4294967296 does not fit 32 bits, and 256
  // and -1 do not fit a byte. For a bad list the place names the value, not the element within the
  // list.
  const Case cases[] = {
      {R"({"registry": {"K": 1}})", "/registry/K"},
      {R"({"registry": {"K": {"v": {"a": 1}}}})", "/registry/K/v"},
      {R"({"registry": {"K": {"v": 4294967296}}})", "/registry/K/v"},
      {R"({"registry": {"K": {"v": [1, 256]}}})", "/registry/K/v"},
      {R"({"registry": {"K": {"v": [-1]}}})", "/registry/K/v"},
      {R"({"registry": {"K": {"v": true}}})", "/registry/K/v"},
      {R"({"registry": {"K\nL": {}}})", "/registry/K\nL"},
      {R"({"catalogs": 3})", "/catalogs"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.job);
    kernel::JobError error;
    // parse throws on text that is not JSON, so the cases are all well formed and can be refused
    // by validation alone.
    EXPECT_FALSE(kernel::validate_job(nlohmann::json::parse(c.job), "job.json", error));
    EXPECT_EQ(error.place, c.place);
  }
}

TEST_F(RegistryTest, JobNamesTheCatalogRoot) {
  testing_support::TempDir dir;
  // The path goes into the JSON text as it stands, which works as long as it holds no quote or
  // backslash.
  auto job = nlohmann::json::parse("{\"catalogs\": \"" + dir.path() + "\"}");
  kernel::JobError error;
  ASSERT_TRUE(kernel::validate_job(job, "job.json", error)) << error.text();
  kernel::apply_job(k, job);
  EXPECT_EQ(k.catalogs().root(), dir.path());
}

}  // namespace
