// The template store: the store object the output layer names as its template context,
// the host template class TEMPLATE.TEMPLATE whose part opens every template object, and
// zungstl, which finds a template by name in the store or a member in a template. Each
// family of templates (tagsets here; styles join the same way) is a kind of the store.
#pragma once
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "host/status.h"
#include "host/templates.h"

namespace kernel {

class ObjectSystem;
class ServiceTable;
class StyleStore;
class TagsetStore;

class Templates {
 public:
  // One family of templates.
  class Kind {
   public:
    virtual ~Kind() = default;
    // The template of this kind called name (case ignored), made on first use; null when
    // the kind has none of that name.
    virtual host::Object* find(std::string_view name) = 0;
    // The member called name of a container of this kind (null when it has none); false
    // when the container is not of this kind.
    virtual bool member(void* container, std::string_view name, host::Object** found) = 0;
    // The host classes of this kind's templates.
    virtual host::Status define(ObjectSystem&) { return host::status::ok; }
  };

  // The kind whose templates TEMPLATE.TEMPLATE restores, exports and parses: the tagsets.
  class TagsetKind : public Kind {
   public:
    virtual host::Status restore_parts(host::Object* tagset) = 0;
    virtual host::Status export_interface(host::Object* tagset, int32_t count,
                                          host::AttributeItem* list) = 0;
    virtual host::Status parse(std::string_view source, std::string_view file_name) = 0;
  };

  Templates();
  ~Templates();
  Templates(const Templates&) = delete;
  Templates& operator=(const Templates&) = delete;

  // TEMPLATE.TEMPLATE, TEMPLATE.STORE and the template classes of the kinds.
  host::Status define(ObjectSystem& objects);
  // zungstl, and zuntini and zunggcb: the output layer's control block (the output context
  // of the host words) with the store object as its context word, ready after zuntini.
  void install(ServiceTable& table);

  // The kinds live in the rooms above the store: whoever builds the kernel makes them and
  // hands them over here, the tagsets first (lookups try the kinds in that order).
  template <typename Store>
  Store& adopt(std::unique_ptr<Store> kind) {
    Store& store = *kind;
    kinds_.push_back(std::move(kind));
    return store;
  }
  void attach(TagsetStore& tagsets, TagsetKind& tagset_kind, StyleStore& styles) {
    tagsets_ = &tagsets;
    tagset_kind_ = &tagset_kind;
    styles_ = &styles;
  }
  TagsetStore& tagsets() { return *tagsets_; }
  StyleStore& styles() { return *styles_; }
  TagsetKind& tagset_kind() { return *tagset_kind_; }

  // The store object: the template context of the output layer, made on first use.
  host::Object* store();
  // What zungstl answers: a template of the store when the container is the store object,
  // else a member of the container.
  host::Object* lookup(void* container, std::string_view name);

  // The pool template objects are made in.
  host::PoolObject* pool();
  // The host part of a template object; null for anything else.
  host::TemplatePart* part_of(void* object) const;
  host::ClassNode* template_class() const { return template_class_; }
  // Templates made from now on trace their methods (flag bit 0).
  void set_trace(bool on) { trace_ = on; }
  bool trace() const { return trace_; }

 private:
  std::vector<std::unique_ptr<Kind>> kinds_;
  TagsetStore* tagsets_ = nullptr;
  TagsetKind* tagset_kind_ = nullptr;
  StyleStore* styles_ = nullptr;
  host::ClassNode* template_class_ = nullptr;
  host::Object* store_ = nullptr;
  host::PoolObject* pool_ = nullptr;
  bool trace_ = false;
};

// The text of a text reference (empty for none), through the string services.
std::string_view reference_text(void* reference);
// The reference of a string id in a string manager, through the string services.
void* restore_reference(host::Object* string_manager, int32_t id);

}  // namespace kernel
