// The module frame every module carries: its program control node and image information
// block built at compile time, the body of mcn_main, and the class-load router that the
// destination modules' mains run over a table of (namespace, class name, loader).
#pragma once
#include <cstdint>
#include <span>
#include <string_view>

#include "host/modules.h"
#include "host/objects.h"

// mcn_main is the one symbol a module exports; everything else stays hidden.
#define KEL_MODULE_EXPORT extern "C" __attribute__((visibility("default")))

// A module's frame: its program control node pcn_NAME naming the module main MAIN, the list
// mcn_pcns, the image information block vi_mcn with the build date of the module, and the
// exported mcn_main that keeps the anchors and answers the block. LOWER_NAME is the name in
// lower case, blank-padded to 8 characters.
#define KEL_MODULE_FRAME(NAME, LOWER_NAME, MAIN, ENTRY_KIND, MODULE_WORD, FLAGS, NOTICE)         \
  namespace {                                                                                   \
  constexpr host::ProgramControlNode pcn_##NAME =                                               \
      kel::program_control_node(LOWER_NAME, &MAIN, ENTRY_KIND, MODULE_WORD, FLAGS);              \
  constexpr host::ProgramControlNodeList mcn_pcns{&pcn_##NAME, nullptr};                        \
  constexpr host::ImageInformation vi_mcn = kel::image_information(&mcn_pcns, NOTICE, __DATE__); \
  }                                                                                             \
  KEL_MODULE_EXPORT const host::ImageInformation* mcn_main(host::GlobalControlBlock* gcb_anchor, \
                                                           void* pidb_anchor) {                 \
    return kel::enter_module(gcb_anchor, pidb_anchor, &vi_mcn);                                 \
  }

namespace kel {

namespace detail {
// Copies text into a field, NUL-padding the rest; a text longer than the field is cut.
template <size_t N>
constexpr void fill_field(char (&field)[N], const char* text) {
  size_t i = 0;
  for (; i < N && text[i] != '\0'; ++i) field[i] = text[i];
  for (; i < N; ++i) field[i] = '\0';
}
}  // namespace detail

// name: the module name in lower case, blank-padded to 8 characters ("kelmrk  ").
constexpr host::ProgramControlNode program_control_node(const char (&name)[9], host::ModuleMain main,
                                                        int32_t entry_kind, uint32_t module_word,
                                                        uint32_t flags = 0) {
  host::ProgramControlNode node{};
  node.eye_catcher = host::image::node_eye_catcher;
  node.word_1 = host::image::node_word_1;
  node.word_2 = host::image::node_word_2;
  for (int i = 0; i < 8; ++i) node.name[i] = name[i];
  node.flags = flags;
  node.main = main;
  node.entry_kind = entry_kind;
  node.word_8 = host::image::node_word_8;
  node.module_word = module_word;
  node.word_10 = host::image::node_word_10;
  return node;
}

// build_date: the compiler's __DATE__ of the module's frame, already in the "Feb  2 2004" form.
constexpr host::ImageInformation image_information(const host::ProgramControlNodeList* nodes,
                                                   const char* notice, const char* build_date) {
  host::ImageInformation block{};
  detail::fill_field(block.marker, host::image::marker);
  block.magic = host::image::magic;
  block.format = host::image::format;
  detail::fill_field(block.level, host::image::level);
  detail::fill_field(block.version, host::image::version);
  detail::fill_field(block.build_date, build_date);
  block.nodes = nodes;
  block.notice = notice;
  detail::fill_field(block.sequence, host::image::sequence);
  return block;
}

// What mcn_main does: keeps both anchors, runs the module's hook, answers the block.
const host::ImageInformation* enter_module(host::GlobalControlBlock* gcb_anchor, void* pidb_anchor,
                                           const host::ImageInformation* image);

using ClassLoaderRoutine = host::Status (*)(host::ClassLoadRequest* request);

struct ClassRoute {
  std::string_view name_space;  // empty: any namespace (the mains that do not test it)
  std::string_view class_name;
  ClassLoaderRoutine loader;
};

// A class-routing module main: flag 0 answers 0 without reading the request; otherwise the
// first route whose namespace and class name equal the request's (same length, case
// ignored) runs its loader. No match: wrmksub(2, class name, its length, module name, its
// length) and 0x80008008. module_name is the text the module gives wrmksub ("KELMRK  ").
host::Status route_class(int32_t flag, void* argument, std::span<const ClassRoute> routes,
                         std::string_view module_name);

}  // namespace kel
