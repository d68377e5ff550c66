// The printer module's main and class table, its debug switch test, and the graphics options
// block the documents find through gzcomget.
#include <cstring>

#include "common/ggzutil.h"
#include "host/graphics.h"
#include "kernel/core/printing.h"
#include "kernel/graphics/graphics.h"
#include "printer/psobug.h"
#include "tests/printer/printer_fixture.h"

namespace printer_tests {
namespace {

// Fixture for calling the module main directly. load() sends a class name and namespace through
// the request member, and loaded() then reads the answer from that same member, so loaded()
// describes the latest load() only.
class ClassTable : public PrinterTest {
 protected:
  // Calls the module main with a request for the class name in the namespace.
  Status load(std::string_view name_space, std::string_view class_name, int32_t flag = 1) {
    kernel::Modules::Module* module = nullptr;
    EXPECT_EQ(k.modules().load("kelpso", &module), 0);
    // Cleared before each call: a class_info left by an earlier case would make loaded() report a
    // class for a name that was refused.
    request = {};
    // The request only points at the caller's characters and carries their length separately, so
    // the views must outlive the call.
    request.class_name = class_name.data();
    request.class_name_length = static_cast<int32_t>(class_name.size());
    request.name_space = name_space.data();
    request.namespace_length = static_cast<int32_t>(name_space.size());
    // The main is handed the address of a word that holds the request's address, not the request
    // itself; with flag 0 it gets null instead.
    host::ClassLoadRequest* word = &request;
    return k.modules().call_main(*module, flag, flag ? static_cast<void*>(&word) : nullptr);
  }
  std::string loaded() const {
    if (!request.class_info) return "";
    const host::ClassInfo* info = request.class_info;
    return std::string(info->name_space, static_cast<size_t>(info->namespace_length)) + "." +
           std::string(info->class_name, static_cast<size_t>(info->class_name_length));
  }
  host::ClassLoadRequest request{};
};

TEST_F(ClassTable, NamesLoadTheirClassWhateverTheNamespace) {
  struct Case {
    std::string_view name_space, class_name;
    Status status;
    std::string loaded;
  };
  // Case is ignored and the namespace does not decide: "html" with "document" still gives
  // PRINTER.DOCUMENT. The name asked for can differ from the class's own: "trow" loads
  // PRINTER.ROW, while "row" is refused.
  const Case cases[] = {
      {"printer", "TCELL", 0, "PRINTER.TCELL"},
      {"printer", "trow", 0, "PRINTER.ROW"},
      {"html", "document", 0, "PRINTER.DOCUMENT"},
      {"printer", "Env_Mgr", 0, "PRINTER.ENV_MGR"},
      {"printer", "color", 0, "PRINTER.COLOR"},
      {"printer", "row", host::status::no_class, ""},
      {"printer", "tables", host::status::no_class, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.class_name));
    EXPECT_EQ(load(c.name_space, c.class_name), c.status) << k.log().all_text();
    EXPECT_EQ(loaded(), c.loaded);
  }
}

// The unknown name would otherwise be refused, and the argument is null, so a zero answer shows
// that neither was looked at.
TEST_F(ClassTable, FlagZeroAnswersZeroWithoutReadingTheRequest) {
  EXPECT_EQ(load("printer", "no such class", 0), 0);
}

// ---- debug switches

TEST_F(PrinterTest, DebugSwitchesFollowTheLastMatchingEntry) {
  struct Case {
    const char* list;  // null: option 4142 unset
    const char* word;
    int32_t value;
  };
  // An entry must match the whole word unless it ends in "*", so "pso_no" does not switch on
  // "-pso_no_proctitle". With "pso_*=2 pso_no_proctitle", "-pso_no_proctitle" matches both entries
  // and takes 1 from the last, while "-pso_skip_explicit" matches only the first and gets 2.
  const Case cases[] = {
      {nullptr, "-pso_no_proctitle", 0},
      {"", "-pso_no_proctitle", 0},
      {"PSO_NO_PROCTITLE", "-pso_no_proctitle", 1},
      {"PSO_NO_PROCTITLE", "-pso_skip_explicit", 0},
      {"pso_*", "-pso_no_proctitle", 1},
      {"pso_*", "-pso_skip_explicit", 1},
      {"*", "-anything", 1},
      {"pso_no", "-pso_no_proctitle", 0},
      {"pso_no_proctitle2", "-pso_no_proctitle", 0},
      {"pso_no_proctitle_x", "-pso_no_proctitle", 0},
      {"pso_skip_explicit=5", "-pso_skip_explicit", 5},
      {"pso_skip_explicit=0", "-pso_skip_explicit", 0},
      {"pso_*=2 pso_no_proctitle", "-pso_no_proctitle", 1},
      {"pso_*=2 pso_no_proctitle", "-pso_skip_explicit", 2},
      {"pso_no_proctitle", "pso_no_proctitle", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.list ? c.list : "(unset)") + " " + c.word);
    // The option stays set for later cases, so the unset case has to come first in the table.
    if (c.list) k.options().set_character("4142", c.list, 4142);
    // Calls pile up over the loop, so each case counts from here.
    const size_t before = k.printing().option_set_calls().size();
    EXPECT_EQ(zbugi(c.word), c.value);
    // A switch that is on selects the host's print option set; nothing else does.
    const auto& calls = k.printing().option_set_calls();
    if (c.value) {
      ASSERT_EQ(calls.size(), before + 3);
      EXPECT_EQ(calls[before].service, "xpselec");
      EXPECT_EQ(calls[before].arguments[1], -1);
      EXPECT_EQ(calls[before + 1].service, "xpopset");
      EXPECT_EQ(calls[before + 1].arguments[1], 28);
      // Stays 1 even where the switch's value is 5 or 2.
      EXPECT_EQ(calls[before + 1].arguments[2], 1);
      EXPECT_EQ(calls[before + 2].service, "xpselec");
      EXPECT_EQ(calls[before + 2].arguments[1], 0);
    } else {
      EXPECT_EQ(calls.size(), before);
    }
  }
}

// ---- gzcomget

TEST_F(PrinterTest, TheOptionsBlockIsMadeOncePerScopeAndCached) {
  host::GraphicsOptions* first = kel::gzcomget();
  ASSERT_NE(first, nullptr);
  // ggzinit filled it: the default device names.
  EXPECT_EQ(std::string(first->setting_320, 8), "DEFAULT ");
  first->setting_320[0] = 'X';  // a second ggzinit would put it back
  EXPECT_EQ(kel::gzcomget(), first);
  EXPECT_EQ(first->setting_320[0], 'X');
  EXPECT_EQ(k.graphics().state().options, first);
}

TEST_F(PrinterTest, AGraphicsKernelThatCannotBePreparedGivesNoBlockEachTime) {
  k.graphics().set_preparation_fails(true);
  EXPECT_EQ(kel::gzcomget(), nullptr);
  // The second call shows that a failure is not remembered: it tries again and logs its own line,
  // hence two lines below.
  EXPECT_EQ(kel::gzcomget(), nullptr);
  int lines = 0;
  for (const auto& r : k.log().records())
    lines += r.text.find("Could not initialize GRAPH.") != std::string::npos;
  EXPECT_EQ(lines, 2);
}

}  // namespace
}  // namespace printer_tests
