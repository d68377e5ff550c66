// Module loading through the kernel: each of the ten modules by name, its image information
// block and program control node, its main's answer to a class it does not know; classes
// loaded on first use through the namespace table, a parent from another module first; the
// refusals of missing and damaged modules; and the module services.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "common/attrs.h"
#include "common/wobmth.h"
#include "host/modules.h"
#include "host/services.h"
#include "kernel/objects/hostclasses.h"
#include "kernel/core/services.h"
#include "kernel/core/kernel.h"
#include "kernel/core/log.h"
#include "kernel/objects/modules.h"
#include "kernel/objects/objects.h"
#include "tests/modules/testclasses.h"

namespace {

using host::Status;

// Stops at the first null but never reads past size, so a character array filled to its last byte
// with no terminator is still read within its bounds.
std::string field(const char* text, size_t size) { return std::string(text, strnlen(text, size)); }

bool log_has(kernel::Kernel& k, const std::string& part) {
  return k.log().all_text().find(part) != std::string::npos;
}

// gtest builds a new fixture for each test, so every test has a kernel of its own, and nothing
// loaded, logged or exported in one is seen in the next.
class Modules : public ::testing::Test {
 protected:
  Modules() {
    k.log().set_stream(nullptr);
    // Services such as wiloadv and wiinstl take no kernel argument, so the global anchor has to
    // point at this fixture's kernel before a test body calls them.
    v_global_gcb_anchor = k.gcb();
    k.modules().set_directories({KEL_MODULE_DIR, KEL_TEST_MODULE_DIR});
  }

  // An ASSERT needs a function returning void, so a failed load is only recorded here and null
  // comes back; callers check for null before they use the module.
  kernel::Modules::Module* load(const char* name) {
    kernel::Modules::Module* module = nullptr;
    EXPECT_EQ(k.modules().load(name, &module), 0) << name;
    return module;
  }

  // Selector 147 on the class factory, as a module sends it.
  Status create(std::string_view name_space, std::string_view class_name, host::Object** object) {
    // The first two items carry the names in and the third is the place for the answer; the
    // factory fills list[2] in the call below, and it is read back from there.
    kel::ItemList list{kel::string_item(host::attr::class_namespace, name_space),
                       kel::string_item(host::attr::class_name, class_name),
                       kel::result_item(host::attr::created_object, host::type::object)};
    // The status does not decide whether the answer is copied: after a refusal the caller gets
    // what the result item holds, which the failing cases below expect to be null.
    Status status = wobmth(wobggcb()->factory, nullptr, host::selector::create, list.count(),
                           list.data());
    *object = static_cast<host::Object*>(kel::item_object(list[2]));
    return status;
  }

  kernel::Kernel k;
};

struct ModuleCase {
  const char* name;
  int32_t entry_kind;
  uint32_t flags;
  uint32_t module_word;
  const char* wrmksub_name;  // null: the main is no class router
};

// The names in the last column are compared byte for byte, padding included: five are filled with
// blanks to eight characters, while KELPSO stands without them.
constexpr ModuleCase ten_modules[] = {
    {"kelmrk", 4, 0, 0x11E28E, "KELMRK  "}, {"kelxml", 4, 0, 0, "KELXML  "},
    {"kelhtm", 4, 0, 0, "KELHTM  "},        {"kelrtf", 4, 0, 0, "KELRTF  "},
    {"keldat", 4, 0, 0, "KELDAT  "},        {"kelpso", 1, 0, 0, "KELPSO"},
    {"kelxug", 1, 0, 0, nullptr},           {"kelpdpsl", 1, 0, 0, nullptr},
    {"kelpdpdf", 1, 0x20, 0, nullptr},      {"kelpdpcl", 1, 0, 0, nullptr},
};

TEST_F(Modules, EachModuleCarriesItsImageBlockAndControlNode) {
  // The shape of the standard __DATE__ text, where a day below ten has a blank in front, as in
  // "Jan  5 2002"; that is why the day may begin with a space.
  const std::regex build_date("[A-Z][a-z]{2} [ 123][0-9] [0-9]{4}");
  for (const ModuleCase& m : ten_modules) {
    SCOPED_TRACE(m.name);
    kernel::Modules::Module* module = load(m.name);
    ASSERT_NE(module, nullptr);
    const host::ImageInformation& image = *module->image;
    // The marker is 22 characters and two nulls. Comparing 24 bytes checks the filling too, which
    // a string comparison would not reach.
    EXPECT_EQ(std::memcmp(image.marker, "KEL_Image_Information=\0\0", 24), 0);
    EXPECT_EQ(image.magic, 0xB0BDEBEDu);
    EXPECT_EQ(image.format, 8u);
    EXPECT_EQ(std::memcmp(image.level, "8.00\0\0", 6), 0);
    // The text takes 16 of the 20 bytes; the next check looks at the last byte on its own, because
    // field() accepts a text without a terminator.
    EXPECT_EQ(field(image.version, 20), "8.02.02M0P020601");
    EXPECT_EQ(image.version[19], '\0');
    EXPECT_TRUE(std::regex_match(field(image.build_date, 26), build_date)) << image.build_date;
    EXPECT_EQ(image.build_date[25], '\0');
    ASSERT_NE(image.notice, nullptr);
    EXPECT_GT(std::strlen(image.notice), 0u);
    EXPECT_EQ(std::memcmp(image.sequence, "001", 4), 0);
    ASSERT_NE(image.nodes, nullptr);
    // The list of nodes holds one node pointer and is closed by a null, so each module has exactly
    // one control node.
    EXPECT_EQ(image.nodes->end, nullptr);

    const host::ProgramControlNode& node = *image.nodes->node;
    EXPECT_EQ(module->node, &node);
    EXPECT_EQ(node.eye_catcher, 0xFFFF0000u);
    EXPECT_EQ(node.word_1, 0x400u);
    EXPECT_EQ(node.word_2, 0x400u);
    // The node's name is eight bytes with no terminator counted on. The expected text is padded
    // and then cut: "kelmrk" gains two blanks, "kelpdpsl" already fills all eight.
    EXPECT_EQ(std::string(node.name, 8), (std::string(m.name) + "        ").substr(0, 8));
    EXPECT_EQ(node.flags, m.flags);
    EXPECT_NE(node.main, nullptr);
    EXPECT_EQ(node.entry_kind, m.entry_kind);
    EXPECT_EQ(node.word_8, 0x25D3u);
    EXPECT_EQ(node.module_word, m.module_word);
    EXPECT_EQ(node.word_10, 15u);
  }
}

TEST_F(Modules, ClassRoutersAnswerAnUnknownClassWithWrmksubAndNoClass) {
  for (const ModuleCase& m : ten_modules) {
    if (!m.wrmksub_name) continue;
    SCOPED_TRACE(m.name);
    kernel::Modules::Module* module = load(m.name);
    ASSERT_NE(module, nullptr);
    // Emptied for each module, so that texts left by the one before cannot satisfy the check
    // below.
    k.log().set_substitutions({});
    host::ClassLoadRequest* request = k.objects().make_request("nowhere", "nothing");
    // The main takes the address of a pointer to the request, not the request itself, hence this
    // second variable.
    host::ClassLoadRequest* holder = request;
    EXPECT_EQ(k.modules().call_main(*module, 1, &holder), host::status::no_class);
    // The texts reach the kernel only through the anchors mcn_main kept.
    EXPECT_EQ(k.log().substitutions(), (std::vector<std::string>{"nothing", m.wrmksub_name}));
    EXPECT_EQ(request->class_info, nullptr);
    // Flag 0 answers at once, without reading the request.
    EXPECT_EQ(k.modules().call_main(*module, 0, nullptr), 0);
  }
}

TEST_F(Modules, TheDeviceManagersMainExportsThePrintingVector) {
  kernel::Modules::Module* module = load("kelxug");
  ASSERT_NE(module, nullptr);
  // Loading alone exports nothing; the vector appears only once the main has been called with flag
  // 0.
  EXPECT_FALSE(k.services().exported(host::printing_vector));
  EXPECT_EQ(k.modules().call_main(*module, 0, nullptr), 0);
  EXPECT_TRUE(k.services().exported(host::printing_vector));
}

TEST_F(Modules, ThePrinterDriversFillEverySlotOfBothTables) {
  for (const char* name : {"kelpdpsl", "kelpdpdf", "kelpdpcl"}) {
    SCOPED_TRACE(name);
    kernel::Modules::Module* module = load(name);
    ASSERT_NE(module, nullptr);
    // Both tables start as nulls, so a slot the main leaves out is still null afterwards and is
    // reported with its number.
    host::EaselEntry device[host::device_entry::count] = {};
    host::EaselEntry aggregate[host::aggregate_entry::count] = {};
    host::DriverTables tables{device, aggregate};
    EXPECT_EQ(k.modules().call_main(*module, 2, &tables), 0);
    for (int i = 0; i < host::device_entry::count; ++i) EXPECT_NE(device[i], nullptr) << "device slot " << i;
    for (int i = 0; i < host::aggregate_entry::count; ++i) EXPECT_NE(aggregate[i], nullptr) << "aggregate slot " << i;
    host::DriverTables none{};
    EXPECT_EQ(k.modules().call_main(*module, 2, &none), 0) << "no tables: nothing is filled";
  }
}

TEST_F(Modules, AModuleIsLoadedOnceWhateverTheCaseAndPaddingOfItsName) {
  kernel::Modules::Module* first = load("kelmrk");
  EXPECT_EQ(load("KELMRK  "), first);
  EXPECT_EQ(load("KelMrk"), first);
  // The module keeps its name in lower case without padding, whichever spelling asked for it
  // first.
  EXPECT_EQ(first->name, "kelmrk");
}

TEST_F(Modules, MissingAndDamagedModulesAreRefused) {
  struct Case {
    const char* name;
    Status expected;
    const char* logged;
  };
  const Case cases[] = {
      {"kelnone", host::status::no_module, "Module kelnone was not found"},
      {"keltstx", host::status::bad_module, "keltstx is not usable"},
      {"keltsty", host::status::bad_module, "exports no mcn_main"},
      {"        ", host::status::bad_request, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts as a pointer that is not null, to show that a refused load clears the caller's
    // variable instead of leaving it alone.
    kernel::Modules::Module* module = reinterpret_cast<kernel::Modules::Module*>(1);
    EXPECT_EQ(k.modules().load(c.name, &module), c.expected);
    EXPECT_EQ(module, nullptr);
    if (c.logged) {
      EXPECT_TRUE(log_has(k, c.logged)) << k.log().all_text();
    }
  }
  // A refused module is not remembered: the next attempt looks again and is refused again.
  k.log().clear();
  kernel::Modules::Module* again = nullptr;
  // The log was emptied just before, so finding the message again proves that the second attempt
  // was judged anew.
  EXPECT_EQ(k.modules().load("keltstx", &again), host::status::bad_module);
  EXPECT_TRUE(log_has(k, "keltstx is not usable"));
}

TEST_F(Modules, NamespacesLeadToTheirModules) {
  // Several namespaces share a module, and upper, lower and mixed case spellings are all looked up
  // alike.
  const std::pair<const char*, const char*> table[] = {
      {"zun", "kelmrk"},    {"MARKUP", "kelmrk"},       {"GenDoc", "kelmrk"},
      {"xml", "kelxml"},    {"latex", "kelxml"},        {"template", "kelxml"},
      {"html", "kelhtm"},   {"rtf", "kelrtf"},          {"printer", "kelpso"},
      {"DS", "keldat"},     {"fixed_output", "keldat"}, {"OUTPUT_8_1", "keldat"},
      {"collection", ""},   {"nowhere", ""},
  };
  for (const auto& [name_space, module] : table) {
    EXPECT_EQ(k.modules().module_of(name_space), module) << name_space;
  }
}

TEST_F(Modules, FactoryLoadsTheParentsModuleBeforeTheChild) {
  // One module name is given in capitals with padding and the other in lower case; the creation
  // below needs both to resolve.
  k.modules().add_namespace("tsta", "KELTSTA ");
  k.modules().add_namespace("TSTB", "keltstb");
  host::Object* object = nullptr;
  ASSERT_EQ(create("TstB", "Child", &object), 0);
  ASSERT_NE(object, nullptr);

  host::ClassNode* child = k.objects().find_class("tstb", "child");
  host::ClassNode* base = k.objects().find_class("tsta", "base");
  ASSERT_NE(child, nullptr);
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(object->class_node, child);
  // The parent link crosses modules: child comes from keltstb, while its parent is the very node
  // registered for tsta's base.
  EXPECT_EQ(child->parent, base);
  EXPECT_EQ(base->parent, k.objects().find_class("zun", "zun"));

  // Both new routines ran, the parent's first; ZUN.ZUN gave the output context.
  kel::ItemList reads{kel::result_item(testclasses::made_by_base, host::type::int32),
                      kel::result_item(testclasses::made_by_child, host::type::int32),
                      kel::result_item(testclasses::output_context, host::type::address)};
  // The get goes straight to the slot in the class node, without passing through dispatch; all
  // three answers come from one list.
  ASSERT_EQ(host::call_slot(object->class_node->get_slot, object, host::selector::get, reads.count(),
                            reads.data()),
            0);
  EXPECT_EQ(kel::item_int(reads[0]), 1);
  EXPECT_EQ(kel::item_int(reads[1]), 2);
  EXPECT_EQ(kel::item_object(reads[2]), &k.host_classes().output_context());

  // The child's override extends the parent's routine of the other module.
  kel::ItemList answer{kel::int_item(0, 0)};
  ASSERT_EQ(wobmth(object, nullptr, testclasses::describe, answer.count(), answer.data()), 0);
  EXPECT_EQ(kel::item_int(answer[0]), 101);
  EXPECT_EQ(k.objects().destroy(object), 0);
}

TEST_F(Modules, AClassItsModuleDoesNotKnowIsReportedWithTheModulesTexts) {
  host::Object* object = nullptr;
  EXPECT_EQ(create("markup", "nothing", &object), host::status::no_class);
  EXPECT_EQ(object, nullptr);
  // The substitutions are the class name as the caller wrote it, then the module's own padded
  // name.
  EXPECT_EQ(k.log().substitutions(), (std::vector<std::string>{"nothing", "KELMRK  "}));
  EXPECT_TRUE(log_has(k, "Class nothing is not defined in module KELMRK")) << k.log().all_text();
  // A parent its module does not know fails the child, and is reported once.
  k.modules().add_namespace("tstb", "keltstb");
  // The refusal above also logged a "not defined" text, which would spoil the count of messages
  // below.
  k.log().clear();
  EXPECT_EQ(create("tstb", "orphan", &object), host::status::no_class);
  EXPECT_EQ(k.objects().find_class("tstb", "orphan"), nullptr);
  const std::string text = k.log().all_text();
  EXPECT_NE(text.find("Class NOTHING is not defined in module KELMRK"), std::string::npos) << text;
  // The first and the last occurrence are at the same position, so the text appears exactly once.
  EXPECT_EQ(text.find("not defined"), text.rfind("not defined")) << text;
  // A namespace no module defines never reaches a module.
  k.log().set_substitutions({});
  EXPECT_EQ(create("nowhere", "nothing", &object), host::status::no_class);
  EXPECT_TRUE(k.log().substitutions().empty());
}

TEST_F(Modules, WiloadvAndViidb2gGiveAModulesMain) {
  void* handle = nullptr;
  ASSERT_EQ(kernel::wiloadv(&handle, "KELPDPDF", 0x4000, 1, 0, 1), 0);
  ASSERT_NE(handle, nullptr);
  void* entry = nullptr;
  ASSERT_EQ(kernel::viidb2g(handle, &entry), 0);
  // The handle is the Module pointer itself, and viidb2g answers the main held by that module's
  // control node.
  EXPECT_EQ(entry, reinterpret_cast<void*>(static_cast<kernel::Modules::Module*>(handle)->node->main));
  // An ordinary load finds the same module, so wiloadv shares the kernel's table and makes no
  // second copy.
  EXPECT_EQ(handle, load("kelpdpdf"));

  // Given an address that is not null, so the check for null below shows that a failed load clears
  // the handle.
  handle = &entry;
  EXPECT_EQ(kernel::wiloadv(&handle, "KELNONE ", 256, 1, 0, 0), host::status::no_module);
  EXPECT_EQ(handle, nullptr);
  EXPECT_EQ(kernel::wiloadv(nullptr, "KELMRK  ", 0, 1, 0, 0), host::status::bad_request);
  EXPECT_EQ(kernel::viidb2g(nullptr, &entry), host::status::bad_request);
  EXPECT_EQ(kernel::viidb2g(&entry, &entry), host::status::bad_request);  // no module's handle
}

TEST_F(Modules, WiinstlInstallsOnlyHostModulesTheKernelProvides) {
  EXPECT_EQ(wiinstl(0x4010C, "KELNONE ", 2), host::status::no_module);
  EXPECT_TRUE(log_has(k, "Host module kelnone is not available"));

  std::vector<std::pair<int32_t, int32_t>> calls;
  // The callback records its arguments, which shows that wiinstl passes the id and the mode on
  // unchanged.
  k.modules().add_host_module("KELXGSUB", [&](int32_t id, int32_t mode) {
    calls.emplace_back(id, mode);
    return host::status::ok;
  });
  EXPECT_EQ(wiinstl(0x40074, "KELXGSUB", 1), 0);
  EXPECT_EQ(wiinstl(0x40074, "kelxgsub", 1), 0);
  // Two installs give two calls: the routine runs on every request, and the name is matched in
  // either case.
  EXPECT_EQ(calls, (std::vector<std::pair<int32_t, int32_t>>{{0x40074, 1}, {0x40074, 1}}));
  EXPECT_EQ(wiinstl(0x40074, nullptr, 1), host::status::bad_request);
}

int32_t exported_slot_1(int32_t value) { return value * 2; }

TEST_F(Modules, AnExportedVectorServesUntilItIsWithdrawn) {
  // The low part of the id picks the vector: 0xDE is 222, the index used in the table of vectors
  // below.
  constexpr int32_t interface_id = 0x200DE;  // vector 222
  // Room for the header words and two slots; slot 1 is therefore the second entry after the
  // header, and slot 0 stays null.
  host::ServiceEntry table[host::export_table_header_words + 2] = {};
  table[host::export_table_header_words + 1] = reinterpret_cast<host::ServiceEntry>(&exported_slot_1);
  // Kept so the test can tell that withdrawing puts back what the vector held before the export.
  host::ServiceEntry* const before = k.gcb()->vectors[222];

  ASSERT_EQ(kernel::hiexprt(interface_id, table, &k), 0);
  // Index 1 reaches the function stored after the header, so the published pointer starts at slot
  // 0, past the header words. The cast restores the function's real type before it is called.
  auto slot_1 = reinterpret_cast<int32_t (*)(int32_t)>(k.gcb()->vectors[222][1]);
  EXPECT_EQ(slot_1(21), 42);

  ASSERT_EQ(kernel::wideprt(interface_id), 0);
  EXPECT_EQ(k.gcb()->vectors[222], before);
  // Nothing is exported under this id any more, so a second withdrawal is refused.
  EXPECT_EQ(kernel::wideprt(interface_id), host::status::bad_request);
  EXPECT_EQ(kernel::hiexprt(0xFFFF, table, &k), host::status::bad_request);
  EXPECT_EQ(kernel::hiexprt(interface_id, nullptr, &k), host::status::bad_request);
}

}  // namespace
