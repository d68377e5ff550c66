// A kernel with the recording fake easel and a print context made by hand around one of its
// easels, for the tests of the routines that draw and measure through a context (text lines,
// pdfmarks) without the printer binding.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/handles.h"
#include "common/prtctx.h"
#include "host/services.h"
#include "kernel/core/kernel.h"
#include "kernel/core/log.h"
#include "tests/support/fake_easel.h"

namespace testing_support {

class EaselContext : public ::testing::Test {
 protected:
  EaselContext() {
    k.log().set_stream(nullptr);
    v_global_gcb_anchor = k.gcb();
    void* handle = nullptr;
    EXPECT_EQ(yuggpre(&handle, -1, -1, -1, -1, 0, nullptr), 0);
    easel.calls.clear();
    c = std::make_unique<kel::PrintContext>();
    c->easel = c->drawing_easel = handle;
    c->pool = k.gcb()->session_pool;
    c->handles.pool = c->pool;
    c->x_scale = c->y_scale = 1.0;
    // 300 dots per inch on a letter page.
    c->x_resolution = c->y_resolution = 300;
    c->page_height = 3300;
  }

  ~EaselContext() override { kel::free_handles(&c->handles); }

  bool literal_logged(const std::string& text) {
    for (const auto& r : k.log().records())
      if (r.kind == kernel::LogRecord::Kind::literal && r.text.find(text) != std::string::npos)
        return true;
    return false;
  }

  kernel::Kernel k;
  FakeEasel easel;
  std::unique_ptr<kel::PrintContext> c;
};

}  // namespace testing_support
