// A kernel with the recording fake easel serving the printing-graphics vector, for the print
// context and printer binding tests: opening contexts with creation arguments, reading the
// printer path option and the set 580 messages logged.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/prtctx.h"
#include "kernel/files/files.h"
#include "kernel/core/kernel.h"
#include "kernel/core/log.h"
#include "kernel/core/options.h"
#include "kernel/core/printing.h"
#include "kernel/files/registry.h"
#include "kernel/core/tasks.h"
#include "tests/kernel/temp_dir.h"
#include "tests/support/fake_easel.h"

namespace testing_support {

class PrintFixture : public ::testing::Test {
 protected:
  PrintFixture() {
    k.log().set_stream(nullptr);
    v_global_gcb_anchor = k.gcb();
  }

  // Opens a context; the status and host-printing flag land in the fixture.
  kel::PrintContext* open(const kel::GlobalArguments& arguments) {
    return init_global(arguments, &status, &host_printing);
  }
  // A paged context for the PostScript printer writing to a file of the temporary directory.
  kel::GlobalArguments to_file(const std::string& name,
                               uint32_t flags = kel::print_flags::postscript) {
    files.push_back(dir.file(name));
    kel::GlobalArguments a;
    a.flags = flags | kel::print_flags::path_given;
    a.output = files.back();
    a.label = "PROC";
    return a;
  }

  std::string printer_path() { return k.options().find(4265)->text; }
  void set_printer_path(const std::string& value) {
    ASSERT_EQ(xyrcset(4265, value.data(), static_cast<int32_t>(value.size()), 0, nullptr), 0);
  }

  // The records of message 580/number, in order.
  std::vector<kernel::LogRecord> messages(int32_t number) {
    std::vector<kernel::LogRecord> out;
    for (const auto& r : k.log().records())
      if (r.kind == kernel::LogRecord::Kind::message && r.set == 580 && r.number == number)
        out.push_back(r);
    return out;
  }
  // Every set 580 message number logged, in order.
  std::vector<int32_t> message_numbers() {
    std::vector<int32_t> out;
    for (const auto& r : k.log().records())
      if (r.kind == kernel::LogRecord::Kind::message && r.set == 580) out.push_back(r.number);
    return out;
  }
  bool literal_logged(const std::string& text) {
    for (const auto& r : k.log().records())
      if (r.kind == kernel::LogRecord::Kind::literal && r.text.find(text) != std::string::npos)
        return true;
    return false;
  }

  kel::PrintContext* named(const char* name, host::TaskContext* scope = nullptr) {
    void* value = nullptr;
    k.tasks().get(kernel::Tasks::Space::pointer, scope ? scope : k.tasks().task_context(), 2, name,
                  &value, nullptr);
    return static_cast<kel::PrintContext*>(value);
  }
  void* named_pointer(const char* name) {
    void* value = nullptr;
    k.tasks().get(kernel::Tasks::Space::pointer, k.tasks().task_context(), 0, name, &value,
                  nullptr);
    return value;
  }

  static std::string text(const kel::GenString& s) {
    return s.data ? std::string(s.data, s.length) : std::string();
  }

  kernel::Kernel k;
  FakeEasel easel;
  TempDir dir;
  std::vector<std::string> files;
  host::Status status = 0;
  int32_t host_printing = -1;
};

}  // namespace testing_support
