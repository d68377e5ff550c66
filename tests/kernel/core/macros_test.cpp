// Macro variables through the kernel's interface and the services the modules read them
// with: xtanch's read request and give-back request, xjsymgc and xjsymfr.
#include "kernel/core/macros.h"

#include <gtest/gtest.h>

#include <string>

#include "host/services.h"
#include "kernel/core/kernel.h"
#include "kernel/core/log.h"

namespace {

// A test module's reads of macro variables go through a request built by xtanch and answered by
// xjsymgc, and each value read is handed back to xjsymfr in a request of its own. The tests set
// and remove variables directly on the kernel's macro store, then read them through the services.
// The store's outstanding() count ties the two sides together: it rises with a successful read and
// falls when the value is given back.
constexpr int32_t read_form = 78;

class Macros : public ::testing::Test {
 protected:
  Macros() {
    // The services take no kernel argument; this anchor is what leads them to this fixture's
    // kernel.
    v_global_gcb_anchor = k.gcb();
    k.log().set_stream(nullptr);
  }
  // Reads a variable as a module does; the value stays out until given back.
  host::Status read(const std::string& name, const char** value, int32_t* length) {
    return xjsymgc(
        xtanch(0, name.data(), static_cast<int32_t>(name.size()), value, length, read_form, 0));
  }
  kernel::Kernel k;
};

TEST_F(Macros, AValueIsReadByAnyCaseOfItsName) {
  k.macros().set("Banner", "hello");
  for (const char* name : {"Banner", "BANNER", "banner"}) {
    const char* value = nullptr;
    int32_t length = -1;
    ASSERT_EQ(read(name, &value, &length), 0) << name;
    EXPECT_EQ(std::string(value, static_cast<size_t>(length)), "hello") << name;
    EXPECT_EQ(xjsymfr(xtanch(0, value)), 0);
  }
  EXPECT_EQ(k.macros().outstanding(), 0u);
}

TEST_F(Macros, AValueReadIsACopyUntilGivenBack) {
  k.macros().set("m", "first");
  const char* value = nullptr;
  int32_t length = 0;
  ASSERT_EQ(read("m", &value, &length), 0);
  // Setting the variable while its old value is still out must neither change nor free the text
  // the reader holds.
  k.macros().set("m", "second, and longer");
  EXPECT_EQ(std::string(value, static_cast<size_t>(length)), "first");
  EXPECT_EQ(k.macros().outstanding(), 1u);
  EXPECT_EQ(xjsymfr(xtanch(0, value)), 0);
  EXPECT_EQ(k.macros().outstanding(), 0u);
  EXPECT_EQ(k.macros().get("M"), "second, and longer");
}

TEST_F(Macros, AnUnknownNameAnswersNoValue) {
  k.macros().set("gone", "x");
  k.macros().remove("GONE");
  // Both outputs start with values a failure must overwrite, so a stale pointer or length cannot
  // pass for an answer.
  const char* value = "untouched";
  int32_t length = 7;
  EXPECT_EQ(read("gone", &value, &length), kernel::status::no_macro_variable);
  EXPECT_EQ(value, nullptr);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(k.macros().outstanding(), 0u);
}

TEST_F(Macros, AnEmptyValueIsAValue) {
  k.macros().set("e", "");
  const char* value = nullptr;
  int32_t length = -1;
  ASSERT_EQ(read("e", &value, &length), 0);
  // The pointer, not the length, tells an empty value from a missing one, and an empty value still
  // has to be given back.
  EXPECT_NE(value, nullptr);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(xjsymfr(xtanch(0, value)), 0);
}

TEST_F(Macros, RequestsAreRefusedOutOfTurn) {
  k.macros().set("m", "v");
  const char* value = nullptr;
  int32_t length = 0;
  void* request = xtanch(0, "m", 1, &value, &length, 75, 0);
  EXPECT_EQ(xjsymgc(request), host::status::bad_request) << "a form of no known kind";
  request = xtanch(0, "m", 1, "w", 1, 76, 0);
  EXPECT_EQ(xjsymgc(request), host::status::bad_request) << "a setting request is no read";
  request = xtanch(0, "m", 1, &value, &length, read_form, 0);
  ASSERT_EQ(xjsymgc(request), 0);
  EXPECT_EQ(xjsymgc(request), host::status::bad_request) << "a request is answered once";
  EXPECT_EQ(xjsymfr(request), host::status::bad_request) << "a read request gives nothing back";
  // Only a new request carrying the value's own address gives it back; the request that read it
  // cannot be reused for that.
  request = xtanch(0, value);
  EXPECT_EQ(xjsymfr(request), 0);
  EXPECT_EQ(xjsymfr(request), host::status::bad_request) << "given back once";
}

}  // namespace
