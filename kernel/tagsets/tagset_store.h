// The tagsets of the template store: compiled tagsets kept by name (case ignored), and the
// TEMPLATE.TAGSET objects restored from them. A tagset's parent is restored for it alone,
// so that resolving the parent's events against the child touches no other tagset.
#pragma once
#include <cstdint>
#include <deque>
#include <map>
#include <vector>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "kernel/tagsets/tagset_compiler.h"
#include "kernel/objects/templates.h"

namespace kernel {

class TagsetStore : public Templates::TagsetKind {
 public:
  explicit TagsetStore(Templates& templates) : templates_(templates) {}

  // Compiles the source and, when it has no error, stores every tagset it defines in place
  // of those of the same names. An error is logged (message 990/40) and also answered in
  // *error; nothing of the source is stored then.
  host::Status compile(std::string_view source, std::string_view file_name,
                       CompileError* error = nullptr);
  host::Status compile_file(const std::string& path, CompileError* error = nullptr);
  // The tagsets the system ships (kernel/tagsets: default.tpl first, then the others by
  // name); a job's own tagsets are compiled after them and may replace them. A shipped file
  // is compiled when a tagset it could define is first looked up (a file that does not hold
  // the name cannot define it), so a run compiles only the files its tagsets need; a tagset
  // of a later file still replaces one of the same name of an earlier file, and none replaces
  // a tagset compiled from another source.
  host::Status load_shipped(CompileError* error = nullptr);

  // The compiled tagset of that name (case ignored), compiling the shipped files that could
  // define it first; null when there is none or such a file does not compile (logged).
  const CompiledTagset* compiled(std::string_view name) const;

  // Templates::Kind: the restored tagset of that name; an event of a tagset or its parents.
  host::Object* find(std::string_view name) override;
  bool member(void* container, std::string_view name, host::Object** found) override;

  // A new TEMPLATE.TAGSET object restored from a compiled tagset; with leave_unresolved its
  // events' TRIGGER statements stay unbound.
  host::Status restore(const CompiledTagset& tagset, bool leave_unresolved, host::Object** object);
  // What TEMPLATE.TEMPLATE's restore does for a tagset: its stored attributes, its parent
  // and its events, each event restored from its compiled stream.
  host::Status restore_parts(host::Object* tagset) override;
  // The tagset attributes of TEMPLATE.TEMPLATE's export_interface (selector 263).
  host::Status export_interface(host::Object* tagset, int32_t count,
                                host::AttributeItem* list) override;
  // TEMPLATE.TEMPLATE's parse: the source compiled into the store.
  host::Status parse(std::string_view source, std::string_view file_name) override {
    return compile(source, file_name);
  }

 private:
  // Compiles every shipped file not compiled yet whose text holds the name.
  void compile_shipped_naming(std::string_view name);
  host::Status compile_ranked(std::string_view source, std::string_view file_name, int rank, CompileError* error);
  host::Status load_tagset_class();
  host::Object* string_manager(const CompiledTagset& tagset);
  host::Status send_restore(host::Object* object, std::span<const uint8_t> stream,
                            host::Object* manager, bool leave_unresolved);
  host::Status restore_event(host::Object* tagset, const CompiledEvent& event,
                             host::Object** object);

  Templates& templates_;
  std::deque<std::unique_ptr<CompiledTagset>> records_;   // kept while any template points at them
  // The rank of the source a tagset came from: a shipped file's place in the order, or
  // other_source for every other source (which replaces whatever came before it).
  static constexpr int other_source = 1 << 30;
  struct Named {
    const CompiledTagset* tagset;
    int rank;
  };
  std::map<std::string, Named> by_name_;  // upper-case name
  struct ShippedFile {
    std::string path;
    std::string text;   // read when a name is first looked for
    std::string upper;  // the same, ASCII letters in upper case
    bool read = false, compiled = false;
  };
  std::vector<ShippedFile> shipped_;
  size_t shipped_left_ = 0;             // not compiled yet
  std::set<std::string> looked_for_;    // upper-case names the shipped files were searched for
  std::map<const CompiledTagset*, host::Object*> restored_;
  std::map<const CompiledTagset*, host::Object*> managers_;
  bool shipped_loaded_ = false;
};

}  // namespace kernel
