// Printer registry access: paths opened one name at a time with only the last key left open,
// printers' keys and subkeys, single values, and value lists read into buffers that fit.
#include "drivers/common/yugpreg.h"

#include <cstring>
#include <string>
#include <string_view>

#include "common/wzstr.h"
#include "host/services.h"
#include "tests/drivers/common/driver_fixture.h"

namespace driver_tests {
namespace {

constexpr char printers[] = R"(
[CORE\PRINTING\PRINTERS\P1]
"Where" = "own key"
[CORE\PRINTING\PRINTERS\P1\ADVANCED]
"Where" = "advanced"
"First" = "one"
"Third" = "three"
"Number" = 42
"Empty" = ""
"Short" = "ab"
"Color Space" = "Grayscale"
[CORE\PRINTING\PRINTERS\P3\ADVANCED]
"Color Space" = "Gray"
[CORE\PRINTING\PRINTERS\P1\PRINTER SETUP\ORIENTATION]
"Landscape" = 90
"ReversePortrait" = 180
[CORE\PRINTING\PROTOCOLS]
"Where" = "protocols"
[CORE\PRINTING\PROTOCOLS\HEX]
"Where" = "hex"
)";

class Registry : public DriverKernel {
 protected:
  void SetUp() override { load(printers); }

  // The text value "Where" of an open key.
  std::string where(void* key) {
    char text[64];
    int32_t type = 0, length = sizeof text;
    if (yaaqval(task(), key, "Where", 5, &type, text, &length, 0, 0) != 0) return "<none>";
    return std::string(text, length);
  }
  // Opens a path, answers where it landed and closes the key; the open keys must come back
  // to what they were.
  std::string open_path(const std::string& path, host::Status* status) {
    size_t before = k.registry().open_keys();
    void* key = reinterpret_cast<void*>(1);
    *status = yugpregistryopen(task(), nullptr, path.data(), static_cast<int32_t>(path.size()), &key);
    if (host::failed(*status)) {
      EXPECT_EQ(key, nullptr);
      EXPECT_EQ(k.registry().open_keys(), before) << path << ": a failed walk leaves nothing open";
      return "<failed>";
    }
    EXPECT_EQ(k.registry().open_keys(), before + 1) << path << ": only the last key stays open";
    std::string at = where(key);
    EXPECT_EQ(yaaclos(task(), key), 0);
    return at;
  }
};

TEST_F(Registry, APathIsWalkedToItsLastKey) {
  struct Case {
    const char* path;
    host::Status status;
    const char* where;
  } cases[] = {
      {"CORE\\PRINTING\\PROTOCOLS\\HEX", 0, "hex"},
      {"core\\printing\\protocols\\hex", 0, "hex"},
      {"CORE\\PRINTING\\PRINTERS\\P1", 0, "own key"},
      // An empty last name stays at the key before it.
      {"CORE\\PRINTING\\PROTOCOLS\\", 0, "protocols"},
      // A path that begins with a backslash is one name for the registry to read whole.
      {"\\CORE\\PRINTING\\PROTOCOLS", 0, "protocols"},
      {"CORE\\PRINTING\\NOWHERE\\HEX", host::status::registry_no_key, "<failed>"},
      {"CORE\\PRINTING\\PROTOCOLS\\NONE", host::status::registry_no_key, "<failed>"},
  };
  for (const Case& c : cases) {
    host::Status status = 1;
    EXPECT_EQ(open_path(c.path, &status), c.where) << c.path;
    EXPECT_EQ(status, c.status) << c.path;
  }
}

TEST_F(Registry, APrinterKeyOrOneOfItsSubkeysOpens) {
  void* key = nullptr;
  ASSERT_EQ(yugporg(task(), "P1", 2, &key, "ADVANCED", 0), 0);
  EXPECT_EQ(where(key), "own key") << "subkey length 0 opens the printer's own key";
  yaaclos(task(), key);
  ASSERT_EQ(yugporg(task(), "p1", 2, &key, "ADVANCED", 8), 0);
  EXPECT_EQ(where(key), "advanced");
  yaaclos(task(), key);
  EXPECT_EQ(yugporg(task(), "P2", 2, &key, nullptr, 0), host::status::registry_no_key);
  EXPECT_EQ(key, nullptr);
  EXPECT_EQ(k.registry().open_keys(), 0u);
}

TEST_F(Registry, APrinterPathTooLongForTheRoomIsRefusedNotCut) {
  // CORE\PRINTING\PRINTERS\ and 231 characters fill the 254 exactly.
  const std::string fits(231, 'X');
  load("[CORE\\PRINTING\\PRINTERS\\" + fits + "]\n\"Where\" = \"long\"\n");
  void* key = nullptr;
  ASSERT_EQ(yugporg(task(), fits.data(), 231, &key, nullptr, 0), 0);
  EXPECT_EQ(where(key), "long");
  yaaclos(task(), key);
  // One more character would be cut off and land on the key above.
  const std::string longer = fits + "Y";
  EXPECT_EQ(yugporg(task(), longer.data(), 232, &key, nullptr, 0), host::status::registry_no_key);
  EXPECT_EQ(key, nullptr);
  EXPECT_EQ(yugporg(task(), fits.data(), 231, &key, "A", 1), host::status::registry_no_key);
  EXPECT_EQ(k.registry().open_keys(), 0u);
}

TEST_F(Registry, OneValueIsReadIntoTheCallersBuffer) {
  char text[16];
  RegistryValueItem item{"First", 5, 0, text, sizeof text};
  ASSERT_EQ(yugpvrg(task(), "P1", 2, &item, "ADVANCED", 8), 0);
  EXPECT_EQ(std::string(text, item.length), "one");
  EXPECT_EQ(item.type, host::registry_type::text);

  RegistryValueItem small{"Where", 5, 0, text, 3};
  EXPECT_EQ(yugpvrg(task(), "P1", 2, &small, "ADVANCED", 8), host::status::value_too_long);
  EXPECT_EQ(small.length, 8) << "the need is answered";

  RegistryValueItem missing{"Second", 6, 0, text, sizeof text};
  EXPECT_EQ(yugpvrg(task(), "P1", 2, &missing, "ADVANCED", 8), host::status::registry_no_value);
  EXPECT_EQ(yugpvrg(task(), "P1", 2, &item, "SETUP", 5), host::status::registry_no_key);
  EXPECT_EQ(k.registry().open_keys(), 0u);
}

TEST_F(Registry, AValueListGetsBuffersThatFitAndTheLastStatus) {
  const size_t live = live_blocks();
  RegistryValueItem items[] = {
      {"First", 5, 0, reinterpret_cast<void*>(8), 99},
      {"Second", 6, 0, reinterpret_cast<void*>(8), 99},
      {"Number", 6, 0, nullptr, 0},
      {"Third", 5, 0, nullptr, 0},
  };
  ASSERT_EQ(yugpgrg(task(), "P1", 2, items, 4, "ADVANCED", 8), 0) << "the last value was read";
  ASSERT_NE(items[0].buffer, nullptr);
  EXPECT_EQ(std::string(static_cast<char*>(items[0].buffer), items[0].length), "one");
  EXPECT_EQ(items[1].buffer, nullptr) << "a missing value leaves its buffer empty";
  EXPECT_EQ(items[1].length, 0);
  ASSERT_EQ(items[2].length, 4);
  int32_t number = 0;
  std::memcpy(&number, items[2].buffer, 4);
  EXPECT_EQ(number, 42);
  EXPECT_EQ(items[2].type, host::registry_type::integer);
  EXPECT_EQ(std::string(static_cast<char*>(items[3].buffer), items[3].length), "three");
  EXPECT_EQ(live_blocks(), live + 3) << "one buffer per value read, the caller's to free";
  for (auto& item : items)
    if (item.buffer) vmfree_handler(task()->pool, item.buffer, 0, 4);
  EXPECT_EQ(k.registry().open_keys(), 0u);

  // The last value missing: its status is the result; an empty value has no buffer.
  RegistryValueItem tail[] = {{"Empty", 5, 0, nullptr, 0}, {"Second", 6, 0, nullptr, 0}};
  EXPECT_EQ(yugpgrg(task(), "P1", 2, tail, 2, "ADVANCED", 8), host::status::registry_no_value);
  EXPECT_EQ(tail[0].buffer, nullptr);
  EXPECT_EQ(tail[0].length, 0);
  EXPECT_EQ(live_blocks(), live);

  // No printer key: every buffer empty, the open's status.
  EXPECT_EQ(yugpgrg(task(), "P9", 2, items, 4, "ADVANCED", 8), host::status::registry_no_key);
  for (const auto& item : items) EXPECT_EQ(item.buffer, nullptr);
}

host::PrinterName printer_name(const char* name) {
  host::PrinterName printer{};
  printer.length = static_cast<int32_t>(std::strlen(name));
  std::memcpy(printer.text, name, printer.length);
  return printer;
}

// Each allocation of the read failing in turn: the read is no_memory, whichever value lost
// its buffer (the first one's failure once gave way to the last value's good status, so a
// printer setting read as missing), and nothing is left behind.
TEST_F(Registry, AValueBufferThatCannotBeHadIsNoMemory) {
  const size_t live = live_blocks();
  bool whole = false;
  for (int64_t n = 1; n < 20 && !whole; ++n) {
    SCOPED_TRACE(n);
    RegistryValueItem items[] = {{"First", 5, 0, nullptr, 0}, {"Third", 5, 0, nullptr, 0}};
    const int64_t failures = k.memory().failure_count();
    k.memory().fail_nth(n);
    const host::Status s = yugpgrg(task(), "P1", 2, items, 2, "ADVANCED", 8);
    whole = k.memory().failure_count() == failures;
    k.memory().clear_failures();
    EXPECT_EQ(s, whole ? 0 : host::status::no_memory);
    EXPECT_EQ(items[0].buffer != nullptr && items[1].buffer != nullptr, whole);
    for (auto& item : items) {
      if (item.buffer) {
        vmfree_handler(task()->pool, item.buffer, 0, 4);
      } else {
        EXPECT_EQ(item.length, 0);
      }
    }
    EXPECT_EQ(live_blocks(), live);
    EXPECT_EQ(k.registry().open_keys(), 0u);
  }
  EXPECT_TRUE(whole);
}

// The reader says so when memory ran out, so that a driver's open fails instead of taking
// the printer's defaults; its buffers still go with it.
TEST_F(Registry, PrinterValuesThatRanOutOfMemorySaySo) {
  const size_t live = live_blocks();
  constexpr std::string_view names[] = {"First", "Number", "Short", "Missing"};
  bool whole = false;
  for (int64_t n = 1; n < 20 && !whole; ++n) {
    SCOPED_TRACE(n);
    {
      const int64_t failures = k.memory().failure_count();
      k.memory().fail_nth(n);
      const PrinterValues values(task(), printer_name("P1"), names, 4);
      whole = k.memory().failure_count() == failures;
      k.memory().clear_failures();
      EXPECT_EQ(values.status(), whole ? 0 : host::status::no_memory);
      if (whole) {
        EXPECT_EQ(values.text(0), "one");
      }
    }
    EXPECT_EQ(live_blocks(), live);
    EXPECT_EQ(k.registry().open_keys(), 0u);
  }
  EXPECT_TRUE(whole);
  // Missing values and keys are no failure.
  EXPECT_EQ(PrinterValues(task(), printer_name("P9"), names, 4).status(), 0);
}

TEST_F(Registry, PrinterValuesAreReadTogetherAndReleasedWithTheReader) {
  const size_t live = live_blocks();
  constexpr std::string_view names[] = {"First", "Number", "Short", "Empty", "Missing", "Color Space"};
  {
    const PrinterValues values(task(), printer_name("P1"), names, 6);
    EXPECT_EQ(live_blocks(), live + 4) << "a buffer for each value that holds bytes";
    struct Case {
      int index;
      bool present;
      std::string_view text;
      int32_t integer;  // with 7 when absent
    };
    const Case cases[] = {
        {0, true, "one", 7},  // three bytes are not a number
        {1, true, std::string_view("\x2a\0\0\0", 4), 42},
        {2, true, "ab", 7},
        {3, false, "", 7},
        {4, false, "", 7},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(names[c.index]);
      EXPECT_EQ(values.present(c.index), c.present);
      EXPECT_EQ(values.text(c.index), c.text);
      EXPECT_EQ(values.integer(c.index, 7), c.integer);
    }
    EXPECT_TRUE(values.grayscale(5));
    EXPECT_FALSE(values.grayscale(0));
    EXPECT_FALSE(values.grayscale(4));
  }
  EXPECT_EQ(live_blocks(), live) << "every buffer goes with the reader";
  EXPECT_EQ(k.registry().open_keys(), 0u);
  // Not every grey name is grey: only "Grayscale" asks for it; another subkey can be read.
  const PrinterValues other(task(), printer_name("P3"), names + 5, 1);
  EXPECT_FALSE(other.grayscale(0));
  const PrinterValues own(task(), printer_name("P1"), names, 1, "PRINTER SETUP\\ORIENTATION");
  EXPECT_FALSE(own.present(0));
}

TEST_F(Registry, TheOrientationsRotationComesFromThePrintersSetup) {
  struct Case {
    const char* printer;
    int32_t orientation;
    int32_t rotation;
  };
  const Case cases[] = {
      {"P1", 1, 90},  {"P1", 2, 180}, {"P1", 0, 0},  // no "Portrait" value
      {"P1", 3, 0},                                   // no "ReverseLandscape" value
      {"P1", 7, 0},                                   // out of range reads "Portrait"
      {"P3", 1, 0},                                   // no ORIENTATION key
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.printer) + " " + std::to_string(c.orientation));
    host::Easel easel{};
    easel.context = task();
    easel.options.printer_name = printer_name(c.printer);
    easel.options.orientation = c.orientation;
    EXPECT_EQ(registry_rotation(&easel), c.rotation);
    EXPECT_EQ(k.registry().open_keys(), 0u);
  }
}

}  // namespace
}  // namespace driver_tests
