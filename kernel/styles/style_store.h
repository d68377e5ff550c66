// The style templates of the template store, read from JSON style files. A template holds
// style elements by name, in file order; an element holds style settings by keyword and may
// name a parent element of the same template whose settings it starts from. Names of
// templates and elements compare without regard to case. A template may name a parent
// template, whose elements it holds where it defines none of the same name.
// "Styles.Default" ships with the kernel and is read on first use, before any file a job
// names.
#pragma once
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kernel/core/job_error.h"
#include "kernel/objects/templates.h"

namespace kernel {

// One element of a style template as its file gives it: its name and its parent element's
// (empty for none) as written, and its settings in file order.
struct StyleElementSpec {
  std::string name;
  std::string parent;
  std::vector<std::pair<int16_t, std::string>> settings;  // keyword code, value text
};

// A template's elements, its parent template's included, in order, with their positions by
// upper-case name. Templates share what they inherit: the element specs always, and the
// whole list when a template defines no element of its own.
struct StyleElementList {
  std::vector<std::shared_ptr<const StyleElementSpec>> elements;
  std::unordered_map<std::string, size_t> index;
};

struct ResolvedTemplate {
  std::string name;  // as written
  std::shared_ptr<const StyleElementList> list;
};
using ResolvedTemplates = std::vector<ResolvedTemplate>;
// Templates read before a file, by upper-case name: those a file may name as a parent.
using KnownTemplates = std::map<std::string, ResolvedTemplate>;

class StyleStore : public Templates::Kind {
 public:
  // What a job's check has read of the templates by upper-case name: the shipped ones, then
  // those of each style file checked so far, each with its inherited elements.
  using CheckedTemplates = KnownTemplates;

  explicit StyleStore(Templates& templates) : templates_(templates) {}

  // TEMPLATE.STYLES, the class of style template objects (selector 1900 and its delete).
  host::Status define(ObjectSystem& objects) override;

  // Reads the file and stores every template it defines in place of those of the same
  // names. A file that breaks its form is logged (message 990/42) and also answered in
  // *error; nothing of it is stored then.
  host::Status load_file(const std::string& path, JobError* error = nullptr);
  host::Status load(std::string_view json_text, std::string_view file_name,
                    JobError* error = nullptr);
  // The shipped default style, read once before any other; its failure stays the answer.
  host::Status load_default();
  // The same checks without storing anything, for a job to make before it runs, and one more:
  // each element a file defines is one a destination asks for, or one that an element of the
  // file or of its template names as its parent (a misspelt element would style nothing).
  // earlier carries the templates of the files before this one (the shipped ones when
  // empty), and takes this file's; the names of the templates the file defines are added to
  // *templates when asked for.
  static bool check_file(const std::string& path, JobError& error,
                         CheckedTemplates* earlier = nullptr,
                         std::vector<std::string>* templates = nullptr);

  // Templates::Kind: the template object of that name; an element of a style template.
  host::Object* find(std::string_view name) override;
  bool member(void* container, std::string_view name, host::Object** found) override;

  // What TEMPLATE.STYLES serves.
  host::Status elements(host::Object* object, int32_t count, host::AttributeItem* list);
  void forget(host::Object* object);

 private:
  // A template's element objects and their names, in the order of its element list.
  struct Members {
    std::vector<host::Object*> elements;  // the store's for the life of the kernel
    std::vector<void*> names;             // their text references
  };
  struct Record {
    ResolvedTemplate resolved;  // for a later file's template to inherit
    std::shared_ptr<const Members> members;
  };

  host::Status build(const ResolvedTemplates& resolved);
  host::Status make_members(const StyleElementList& list, Members& members);
  const Record* record_of(const host::Object* object) const;

  Templates& templates_;
  bool default_loaded_ = false;
  host::Status default_status_ = host::status::ok;
  host::ClassNode* class_ = nullptr;
  // Replaced records stay: environments may still point at their elements' values.
  std::deque<std::unique_ptr<Record>> records_;
  std::map<std::string, const Record*> by_name_;  // upper-case name
  KnownTemplates resolved_;                        // the same templates, as a file names them
  std::map<const Record*, host::Object*> objects_;
  // Element objects are shared: one for each element spec and parent object, and one member
  // list for each element list. The keys' specs and lists are kept alive here.
  struct MadeElement {
    std::shared_ptr<const StyleElementSpec> spec;
    host::Object* object;
  };
  std::map<std::pair<const StyleElementSpec*, host::Object*>, MadeElement> made_;
  std::map<const StyleElementList*,
           std::pair<std::shared_ptr<const StyleElementList>, std::shared_ptr<const Members>>>
      members_;
};

}  // namespace kernel
