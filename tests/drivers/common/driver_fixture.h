// A kernel with printers in its registry, for the printer-driver framework's tests: the
// registry readers run on it directly; the channel's tests open easels over the recording
// driver through the device manager fixture.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "host/gcb.h"
#include "kernel/core/kernel.h"
#include "kernel/core/log.h"
#include "kernel/core/memory.h"
#include "kernel/core/tasks.h"
#include "kernel/files/registry.h"

namespace driver_tests {

class DriverKernel : public ::testing::Test {
 protected:
  DriverKernel() {
    k.log().set_stream(nullptr);
    v_global_gcb_anchor = k.gcb();
  }
  void load(const std::string& text) { ASSERT_EQ(k.registry().load_text(text, "test"), 0); }
  host::TaskContext* task() { return k.tasks().task_context(); }
  size_t live_blocks() { return k.memory().live_blocks(task()->pool); }

  kernel::Kernel k;
};

}  // namespace driver_tests
