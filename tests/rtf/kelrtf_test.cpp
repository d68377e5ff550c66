// The RTF module's main: class names of the namespace "rtf" in any case load their class;
// any other name, or any other namespace, is no class of the module.
#include <string>

#include "kernel/objects/modules.h"
#include "tests/rtf/rtf_fixture.h"

namespace rtf_tests {
namespace {

class ClassTable : public RtfTest {
 protected:
  // Calls the module's main as a class lookup and leaves the answer in the member request, where
  // loaded() reads it. The names travel as pointer and length, so they need no terminator.
  Status load(std::string_view name_space, std::string_view class_name, int32_t flag = 1) {
    kernel::Modules::Module* module = nullptr;
    EXPECT_EQ(k.modules().load("kelrtf", &module), 0);
    // Cleared on each call, so a class found by an earlier case cannot pass for the answer of this
    // one.
    request = {};
    request.class_name = class_name.data();
    request.class_name_length = static_cast<int32_t>(class_name.size());
    request.name_space = name_space.data();
    request.namespace_length = static_cast<int32_t>(name_space.size());
    host::ClassLoadRequest* word = &request;
    // Main takes the address of a word that holds the request's address, not the request itself.
    // With flag 0 it gets a null pointer instead.
    return k.modules().call_main(*module, flag, flag ? static_cast<void*>(&word) : nullptr);
  }
  // Empty when the last load found no class; otherwise namespace and name joined by a dot, as the
  // class itself spells them.
  std::string loaded() const {
    if (!request.class_info) return "";
    const host::ClassInfo* info = request.class_info;
    return std::string(info->name_space, static_cast<size_t>(info->namespace_length)) + "." +
           std::string(info->class_name, static_cast<size_t>(info->class_name_length));
  }
  host::ClassLoadRequest request{};
};

TEST_F(ClassTable, NamesOfTheNamespaceLoadTheirClassInAnyCase) {
  struct Case {
    std::string_view name_space, class_name;
    Status status;
    std::string loaded;
  };
  // Found classes answer in upper case however they were asked for. "documents" and "rtfx" show
  // that a name merely beginning with a known one does not match.
  const Case cases[] = {
      {"RTF", "Document", 0, "RTF.DOCUMENT"},
      {"rtf", "ENV_MGR", 0, "RTF.ENV_MGR"},
      {"Rtf", "environment", 0, "RTF.ENVIRONMENT"},
      {"rtf", "color", 0, "RTF.COLOR"},
      {"rtf", "font", 0, "RTF.FONT"},
      {"rtf", "documents", host::status::no_class, ""},
      {"rtfx", "document", host::status::no_class, ""},
      {"markup", "document", host::status::no_class, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name_space) + "." + std::string(c.class_name));
    EXPECT_EQ(load(c.name_space, c.class_name), c.status) << k.log().all_text();
    EXPECT_EQ(loaded(), c.loaded);
  }
}

TEST_F(ClassTable, FlagZeroAnswersZeroEvenForAKnownClass) {
  EXPECT_EQ(load("rtf", "document", 0), 0);
  EXPECT_EQ(loaded(), "");
}

}  // namespace
}  // namespace rtf_tests
