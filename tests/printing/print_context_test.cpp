// The print context printing through the device manager: a document naming the test printer
// gets its easel and device block from the recording driver, and its release closes them.
#include <gtest/gtest.h>

#include <string>

#include "common/prtctx.h"
#include "kernel/files/files.h"
#include "tests/printing/devmgr_fixture.h"
#include "tests/support/fake_display.h"

namespace printing_tests {
namespace {

class PrintContexts : public DeviceManager {};

TEST_F(PrintContexts, APrinterPathNamingTheTestPrinterPrintsThroughItsDriver) {
  kel::GlobalArguments a;
  a.flags = kel::print_flags::path_given;
  a.output = "printed.ps";
  a.printer = "TESTP";
  a.label = "PROC";
  host::Status status = 0;
  int32_t host_printing = 0;
  const size_t mark = log_mark();
  kel::PrintContext* c = init_global(a, &status, &host_printing);
  ASSERT_NE(c, nullptr) << k.log().all_text();
  ASSERT_EQ(status, 0);
  // The easel is a printer easel over keltstp, and the device block came from its open.
  ASSERT_NE(c->easel, nullptr);
  const auto* easel = static_cast<const host::Easel*>(c->easel);
  EXPECT_EQ(easel->kind, host::easel_kind::printer);
  // The printer path the binding set reached the device manager's items while it opened.
  EXPECT_EQ(std::string(easel->options.printer_name.text, easel->options.printer_name.length), "TESTP");
  EXPECT_EQ(std::string(easel->options.output_fileref, 8), std::string(c->fileref_name, 8));
  EXPECT_EQ(std::string(easel->driver_name, 8), "KELTSTP ");
  EXPECT_EQ(std::string(c->device_block.eye_catcher, 8), "KELPRINT");
  EXPECT_EQ(c->device_block.flags, host::device_flags::true_color | 0x8u);
  const auto calls = driver_calls(mark);
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front().rfind("gpre ", 0), 0u);
  // The release closes the device.
  const size_t closing = log_mark();
  EXPECT_EQ(term_global(c), 0);
  const auto closed = driver_calls(closing);
  ASSERT_FALSE(closed.empty());
  EXPECT_EQ(closed.back(), "fesl " + testing_support::pointer_text(easel));
}

}  // namespace
}  // namespace printing_tests
