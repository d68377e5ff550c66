// Cost of one wobmth dispatch for a class registering 4, 64 or 1024 selectors: the buckets
// grow with the registrations, so the cost should stay flat. Every registered selector is
// sent in turn, so no lucky bucket decides the figure.
#include <benchmark/benchmark.h>

#include <vector>

#include "common/attrs.h"
#include "common/wobmth.h"
#include "host/services.h"
#include "kernel/core/kernel.h"
#include "kernel/core/log.h"
#include "kernel/objects/objects.h"

namespace {

host::Status answer(void*, void*, int32_t selector, int32_t, host::AttributeItem*) {
  return selector & 1;
}

void BM_Dispatch(benchmark::State& state) {
  kernel::Kernel k;
  k.log().set_stream(nullptr);
  v_global_gcb_anchor = k.gcb();
  const auto count = static_cast<int32_t>(state.range(0));

  host::ClassLoadRequest* request = k.objects().make_request("bench", "many");
  host::ClassDefinitionBlock block{};
  block.request = request;
  block.name_space = "BENCH";
  block.namespace_length = 5;
  block.class_name = "MANY";
  block.class_name_length = 4;
  block.class_flags = 1;
  block.version = host::class_block_version;
  block.entry_size = host::class_table_entry_size;
  if (xobmkcl(request, &block) != 0) state.SkipWithError("class not defined");

  // Selectors as classes use them: scattered over the hundreds and thousands.
  std::vector<int32_t> selectors;
  auto code = reinterpret_cast<host::RoutineCode>(&answer);
  for (int32_t i = 0; i < count; ++i) {
    const int32_t selector = 200 + i * 7;
    host::RoutineRecord* handle = nullptr;
    virv2g(&code, &handle, 1, nullptr, nullptr);
    xobasse(request, selector, handle, host::registration::instance_method, wobggcb());
    selectors.push_back(selector);
  }

  kel::ItemList list{kel::string_item(host::attr::class_namespace, "bench"),
                     kel::string_item(host::attr::class_name, "many"),
                     kel::result_item(host::attr::created_object, host::type::object)};
  wobmth(wobggcb()->factory, nullptr, host::selector::create, list.count(), list.data());
  void* object = kel::item_object(list[2]);
  if (!object) state.SkipWithError("object not created");

  size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(wobmth(object, nullptr, selectors[next], 0, nullptr));
    next = next + 1 == selectors.size() ? 0 : next + 1;
  }
  state.SetLabel(std::to_string(count) + " selectors");
}

BENCHMARK(BM_Dispatch)->Arg(4)->Arg(64)->Arg(1024);

}  // namespace

BENCHMARK_MAIN();
