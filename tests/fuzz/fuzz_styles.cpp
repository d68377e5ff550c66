// Fuzz target of the style-file reader: the input is a style file. What it stores is then
// asked for as the destinations ask: each template by name, and its elements.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "kernel/core/kernel.h"
#include "kernel/core/log.h"
#include "kernel/styles/style_store.h"
#include "kernel/objects/templates.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // The store keeps every template it was given for the kernel's life: a new kernel now and
  // then holds memory to what a few hundred files need.
  static std::unique_ptr<kernel::Kernel> k;
  static int inputs = 0;
  if (inputs++ % 256 == 0) {
    k.reset();
    k = std::make_unique<kernel::Kernel>();
    k->log().set_stream(nullptr);
  }
  k->log().clear();
  kernel::StyleStore& styles = k->templates().styles();
  if (styles.load(text, "fuzz.json") != 0) return 0;
  const auto document = nlohmann::ordered_json::parse(text, nullptr, false, true);
  if (!document.is_object() || !document.contains("templates")) return 0;
  for (const auto& [name, elements] : document["templates"].items()) {
    host::Object* object = styles.find(name);
    if (!object) continue;
    host::AttributeItem result{};
    result.code = host::attr::positional;
    styles.elements(object, 1, &result);
  }
  return 0;
}
