// A kernel whose printing-graphics vector is served by the real device manager (kelxug,
// loaded on the first call), with test printers in the registry: TESTP and its relatives
// print through the recording driver keltstp, which logs each entry it is called at.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/printing.h"
#include "host/services.h"
#include "kernel/core/kernel.h"
#include "kernel/core/log.h"
#include "kernel/core/memory.h"
#include "kernel/objects/modules.h"
#include "kernel/core/options.h"
#include "kernel/printhost/printhost.h"
#include "kernel/files/registry.h"
#include "kernel/core/tasks.h"

namespace printing_tests {

constexpr char test_printers[] = R"(
[CORE\PRINTING\PRINTERS\TESTP\ADVANCED]
"DRIVER" = "KELTSTP"
"Visual Type" = "True Color"
[CORE\PRINTING\PRINTERS\TESTP\PRINTER SETUP\OUTPUT]
"Device Type" = "disk"
"Destination" = "testp.out"
[CORE\PRINTING\PRINTERS\TESTP\PRINTER SETUP\PAPER SIZES]
"Units" = "MM"
[CORE\PRINTING\PRINTERS\TESTP\PRINTER SETUP\PAPER SIZES\Letter\MARGINS]
"Left" = 6.35
"Right" = 4.5
[CORE\PRINTING\PRINTERS\NODRIVER\ADVANCED]
"Visual Type" = "True Color"
[CORE\PRINTING\PRINTERS\LONGDRIVER\ADVANCED]
"DRIVER" = "KELTSTPXX"
[CORE\PRINTING\PRINTERS\NOMODULE\ADVANCED]
"DRIVER" = "KELNONE"
[CORE\PRINTING\PRINTERS\PATHDRIVER\ADVANCED]
"DRIVER" = "../../x"
[CORE\PRINTING\PRINTERS\BADOPEN\ADVANCED]
"DRIVER" = "KELTSTP"
"Open Status" = -2147483000
)";

class DeviceManager : public ::testing::Test {
 protected:
  DeviceManager() {
    k.log().set_stream(nullptr);
    v_global_gcb_anchor = k.gcb();
    k.modules().set_directories({KEL_MODULE_DIR, KEL_TEST_MODULE_DIR});
    EXPECT_EQ(k.registry().load_text(test_printers, "test printers"), 0);
  }

  host::TaskContext* task() { return k.tasks().task_context(); }
  size_t live_blocks() { return k.memory().live_blocks(task()->pool); }

  // Sets the task's printer name (item 16).
  host::Status use_printer(const std::string& name) {
    host::PrinterOptionItem item{};
    item.code = host::printer_option::printer_name;
    item.length = static_cast<int32_t>(name.size());
    item.buffer = const_cast<char*>(name.data());
    return yugspop(task(), &item, 1);
  }

  // What keltstp logged, each line without its "keltstp: ", from the n-th record on.
  std::vector<std::string> driver_calls(size_t from = 0) {
    std::vector<std::string> out;
    const auto& records = k.log().records();
    for (size_t i = from; i < records.size(); ++i) {
      const std::string& t = records[i].text;
      if (records[i].kind == kernel::LogRecord::Kind::literal && t.rfind("keltstp: ", 0) == 0)
        out.push_back(t.substr(9));
    }
    return out;
  }
  size_t log_mark() { return k.log().records().size(); }

  // A document that a drawing it could not do stopped: the drawing answered the failure as
  // already reported, the close failed and left no file that would pass for the document
  // (file_text's "<no file>"), and memory running out was logged once since mark.
  void expect_stopped_once(host::Status drawn, host::Status closed, const std::string& text, size_t mark) {
    EXPECT_TRUE(host::same_status(drawn, host::status::already_reported));
    EXPECT_TRUE(host::failed(closed));
    EXPECT_EQ(text, "<no file>");
    int32_t logged = 0;
    for (size_t i = mark; i < k.log().records().size(); ++i)
      logged += k.log().records()[i].text.find("Out of memory") != std::string::npos;
    EXPECT_EQ(logged, 1);
  }

  kernel::Kernel k;
};

}  // namespace printing_tests
