// keldat as a host procedure meets it: opened with dlopen, its table-building functions
// found by their names, and a table built through them on the kernel's "zun"."data".
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "datasets/datquote.h"
#include "datasets/zunlib.h"
#include "host/modules.h"
#include "host/services.h"
#include "kernel/core/kernel.h"
#include "kernel/core/log.h"
#include "kernel/objects/data_tables.h"
#include "kernel/objects/hostclasses.h"

namespace {

namespace ds = kel::dataset;

// These names are looked up as plain text at run time, so each function must be exported unmangled
// under exactly this spelling.
constexpr const char* interface_names[] = {
    "zuntab", "zuninsc", "zunaddf", "zunadvl", "zunscvl", "zunmat",   "zunmatv",
    "zunvec", "zunqbit", "zunbdf",  "zunbdf2", "quote_me", "wzstcsp",
};

class KeldatExports : public ::testing::Test {
 protected:
  // RTLD_NOW makes an unresolved symbol fail the load itself, and RTLD_LOCAL keeps the module's
  // symbols out of the global scope, so they are reached through dlsym. A failed load leaves
  // library null, which each test asserts against before using it.
  KeldatExports() {
    k.log().set_stream(nullptr);
    v_global_gcb_anchor = k.gcb();
    library = dlopen(KEL_MODULE_DIR "/keldat.so", RTLD_NOW | RTLD_LOCAL);
  }
  // The body runs before the members are destroyed, so the module is unloaded while the kernel
  // still exists.
  ~KeldatExports() override {
    if (library) dlclose(library);
  }

  // The cast is unchecked. Callers take the type from the header's declaration, which keeps it in
  // step with the function.
  template <typename Function>
  Function* find(const char* name) {
    return reinterpret_cast<Function*>(dlsym(library, name));
  }

  kernel::Kernel k;
  void* library = nullptr;
};

TEST_F(KeldatExports, EveryFunctionOfTheInterfaceIsFoundByName) {
  ASSERT_NE(library, nullptr) << dlerror();
  for (const char* name : interface_names) {
    EXPECT_NE(dlsym(library, name), nullptr) << name;
  }
  // The column letters' table stays inside the module.
  EXPECT_EQ(dlsym(library, "get_format"), nullptr);
}

TEST_F(KeldatExports, ATableBuiltThroughTheLoadedFunctions) {
  ASSERT_NE(library, nullptr) << dlerror();
  // The module keeps the kernel's anchors, as when the host loads it.
  auto* entry = find<const host::ImageInformation*(host::GlobalControlBlock*, void*)>("mcn_main");
  ASSERT_NE(entry, nullptr);
  // This has to come before the table functions are called, since it hands the module the kernel's
  // control block.
  ASSERT_NE(entry(k.gcb(), nullptr), nullptr);

  auto* zuntab = find<decltype(ds::zuntab)>("zuntab");
  auto* zunaddf = find<decltype(ds::zunaddf)>("zunaddf");
  auto* zunscvl = find<decltype(ds::zunscvl)>("zunscvl");
  auto* quote_me = find<decltype(ds::quote_me)>("quote_me");
  ASSERT_TRUE(zuntab && zunaddf && zunscvl && quote_me);

  void* references[] = {zuntxt("Ref.Est", -1), zuntxt("Ref.P", -1)};
  const char* names[] = {"Estimate", "Probt"};
  double estimate = 1.25, p = 0.04;
  void* data[] = {&estimate, &p};
  // The arrays run in parallel, one place per column, and "np" holds one letter for each: n for
  // Estimate and p for Probt, which gives the second column its PVALUE format.
  const ds::TableDescription description{zuntxt("Ref.Table", -1), "ParameterEstimates", references,
                                         names, "np", data, 2};
  host::Object* table = zuntab(&description, wobggcb()->factory);
  ASSERT_NE(table, nullptr) << k.log().all_text();
  const kernel::DataTable* t = kernel::data_table(table);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->name, "ParameterEstimates");
  ASSERT_EQ(t->columns.size(), 2u);
  EXPECT_EQ(t->columns[1].format, "PVALUE");
  EXPECT_TRUE(t->initialized);

  // Stores a single named value in the table and reads it back under the same name, as a real
  // number.
  ASSERT_EQ(zunaddf(table, zuntxt("Cell.1", -1), &estimate, "n"), 0);
  const host::AttributeItem got = zunscvl(table, zuntxt("Cell.1", -1), 0);
  EXPECT_EQ(got.type, host::type::real);
  EXPECT_EQ(got.value.real, 1.25);

  // The text is quoted in place and grows from 4 to 8 characters, with the apostrophe doubled, so
  // the buffer needs room beyond the text. The result is read by the returned length.
  char buffer[32] = "it's";
  EXPECT_EQ(quote_me(buffer, 4, ds::quote_name_literal, 0), 8);
  EXPECT_EQ(std::string(buffer, 8), "'it''s'n");
}

}  // namespace
