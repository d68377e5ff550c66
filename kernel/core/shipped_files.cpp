// The shipped files' places, chosen once per process from /proc/self/exe.
#include "kernel/core/shipped_files.h"

#include <filesystem>
#include <system_error>

namespace kernel {

namespace fs = std::filesystem;

ShippedFiles shipped_files_for(const std::string& program) {
  std::error_code ec;
  const fs::path bin = fs::path(program).parent_path();
  const fs::path prefix = bin.parent_path();
  const fs::path data = prefix / "share" / "kel";
  // An installed kelhost uses its prefix alone: a file missing there is missing, and is named
  // as such, never taken from the build tree instead.
  if (!program.empty() && bin.filename() == "bin" &&
      (fs::is_directory(data, ec) || fs::is_directory(prefix / "lib" / "kel", ec)))
    return {(data / "default.reg").string(), (data / "styles" / "default.json").string(),
            (data / "tagsets").string(), (prefix / "lib" / "kel").string(),
            (prefix / "share" / "doc" / "kel").string()};
  return {KEL_DEFAULT_REGISTRY, KEL_DEFAULT_STYLES, KEL_SHIPPED_TAGSETS, KEL_MODULE_DIR,
          KEL_DOCS};
}

const ShippedFiles& shipped_files() {
  static const ShippedFiles files = [] {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return shipped_files_for(ec ? std::string() : self.string());
  }();
  return files;
}

}  // namespace kernel
