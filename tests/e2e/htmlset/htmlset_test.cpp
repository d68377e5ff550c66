// A job through kelhost's HTMLSET destination in the new-file modes 0, 1, 2 and 5: a table with
// spanning headers, a tree, by-groups, a graph with linked areas, a report and a listing become
// body, contents, pages, frame, style-sheet and code files. With GENERIC on the files are
// compared byte for byte with tests/e2e/htmlset/expected/modeN (a file the same as mode 0's is
// kept there only), and the output notices the run sent (event, file kind, file) with the
// notices.txt there. KEL_HTML_PIN set: the expected files are written afresh instead.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "kel_source_dir.h"
#include "kernel/core/kernel.h"
#include "kernel/core/log.h"
#include "kernel/core/printing.h"
#include "kernel/graphics/graphics.h"
#include "kernel/job/job.h"
#include "kernel/job/job_run.h"
#include "kernel/objects/hostclasses.h"
#include "kernel/objects/modules.h"
#include "tests/kernel/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const fs::path source = fs::path(KEL_SOURCE_DIR) / "tests/e2e/htmlset";

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct JobRun {
  int status = -1;
  std::map<std::string, std::string> files;  // by name; a picture by its name only (empty)
  std::string notices;
  std::string log;
};

JobRun run_mode(int mode, const fs::path& out) {
  std::ifstream in(source / "htmlset.json");
  json job = json::parse(in);
  job["destinations"][0]["new_file"] = mode;
  kernel::Kernel k;
  k.log().set_stream(nullptr);
  v_global_gcb_anchor = k.gcb();
  k.modules().set_directories({KEL_MODULE_DIR});
  JobRun run;
  if (!kernel::apply_job(k, job)) return run;
  k.graphics().open_devices();
  // Output notices on, as the host's results window asks for them.
  k.host_classes().agent_options() = 0x100;
  run.status = kernel::run_job(k, job, out.string());
  for (const auto& entry : fs::directory_iterator(out)) {
    const std::string name = entry.path().filename().string();
    run.files[name] = entry.path().extension() == ".png" ? std::string() : read_file(entry.path());
  }
  for (const auto& n : k.printing().notices()) {
    int32_t which = 0;
    std::memcpy(&which, n.packet.data() + 4, 4);
    // A text line names its text; a file notice its file.
    const std::string name = n.event == 256 ? n.packet.substr(12, n.packet.size() - 17)
                                            : fs::path(n.file()).filename().string();
    run.notices += std::to_string(n.event) + " " + std::to_string(which) + " " + name + "\n";
  }
  run.log = k.log().all_text();
  return run;
}

class HtmlSet : public ::testing::TestWithParam<int> {};

TEST_P(HtmlSet, FilesAndNoticesAsPinned) {
  testing_support::TempDir dir;
  const JobRun run = run_mode(GetParam(), dir.path());
  ASSERT_EQ(run.status, 0) << run.log;
  const fs::path expected = source / "expected" / ("mode" + std::to_string(GetParam()));
  // Each mode keeps the names of its files, its notices, and those of its files that are not
  // the same as mode 0's (the style sheet, the code and the frame file mostly are).
  const fs::path first = source / "expected" / "mode0";
  std::string names;
  for (const auto& [name, text] : run.files) names += name + "\n";
  if (std::getenv("KEL_HTML_PIN")) {
    fs::remove_all(expected);
    fs::create_directories(expected);
    for (const auto& [name, text] : run.files) {
      if (GetParam() != 0 && fs::exists(first / name) && read_file(first / name) == text) continue;
      std::ofstream(expected / name, std::ios::binary) << text;
    }
    std::ofstream(expected / "files.txt", std::ios::binary) << names;
    std::ofstream(expected / "notices.txt", std::ios::binary) << run.notices;
    return;
  }
  ASSERT_EQ(names, read_file(expected / "files.txt")) << run.log;
  for (const auto& [name, text] : run.files) {
    SCOPED_TRACE(name);
    const fs::path pinned = fs::exists(expected / name) ? expected / name : first / name;
    EXPECT_EQ(text, read_file(pinned));
  }
  EXPECT_EQ(run.notices, read_file(expected / "notices.txt"));
  // Every body file ends whole, the graph's among them.
  for (const auto& [name, text] : run.files) {
    if (name.rfind("body", 0) != 0) continue;
    EXPECT_EQ(text.substr(text.size() - 16), "</BODY>\n</HTML>\n") << name;
  }
}

INSTANTIATE_TEST_SUITE_P(NewFileModes, HtmlSet, ::testing::Values(0, 1, 2, 5),
                         [](const auto& info) { return "Mode" + std::to_string(info.param); });

// The body files each mode makes: mode 0 one for the run; mode 1 one a procedure; mode 2 one an
// output object and one a page; mode 5 one a by-group and one a procedure after output.
TEST(HtmlSetBodies, EachModeStartsItsOwnBodyFiles) {
  const std::map<int, size_t> bodies = {{0, 1}, {1, 5}, {2, 11}, {5, 6}};
  for (const auto& [mode, count] : bodies) {
    SCOPED_TRACE(mode);
    testing_support::TempDir dir;
    const JobRun run = run_mode(mode, dir.path());
    ASSERT_EQ(run.status, 0) << run.log;
    size_t made = 0;
    for (const auto& [name, text] : run.files) made += name.rfind("body", 0) == 0;
    EXPECT_EQ(made, count);
  }
}

}  // namespace
