// Where the kernel finds the files it ships (the default registry, the default style, the
// shipped tagsets) and the modules it loads: beside an installed kelhost, found from the
// program's own location, or where the build tree keeps them.
#pragma once
#include <string>

namespace kernel {

struct ShippedFiles {
  std::string registry;  // default.reg
  std::string styles;    // default.json
  std::string tagsets;   // the directory of the shipped *.tpl
  std::string modules;   // the directory of the modules (NAME.so)
  std::string docs;      // the directory of the user's documents (kelhost-jobs.md ...)
};

// For a program installed as PREFIX/bin/NAME beside a PREFIX/share/kel or PREFIX/lib/kel:
// PREFIX/share/kel/default.reg, .../styles/default.json, .../tagsets, PREFIX/lib/kel and
// PREFIX/share/doc/kel, whether each is there or not.
// Any other program (the build tree's kelhost, a test) uses the build's own paths.
const ShippedFiles& shipped_files();

// The same choice for a program at the given path (a test's view of an installed kelhost).
ShippedFiles shipped_files_for(const std::string& program);

}  // namespace kernel
