// A build tool: packs the core fonts' members, made from their AFM files, into a C++ source
// that defines packed_core_fonts(), so that a run writes them without reading or re-encoding
// the AFM files.
//
//   core_metrics_pack AFM_DIRECTORY OUTPUT.cpp
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "kernel/printhost/core_metrics.h"

namespace {

// bytes as a string literal's lines: printable ASCII as itself, the rest as three-digit octal
// escapes (which no following digit can extend).
void write_literal(std::ostream& out, std::string_view bytes) {
  out << "    \"";
  size_t column = 0;
  for (unsigned char c : bytes) {
    if (c == '"' || c == '\\') {
      out << '\\' << c;
      column += 2;
    } else if (c >= 32 && c < 127 && c != '?') {  // '?' would start a trigraph
      out << c;
      ++column;
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\%03o", c);
      out << escape;
      column += 4;
    }
    if (column >= 100) {
      out << "\"\n    \"";
      column = 0;
    }
  }
  out << "\"";
}

// Writes the packed members of the AFM files of directory into the source output.
bool pack(const std::string& directory, const char* output) {
  std::ostringstream out;
  out << "// Made by core_metrics_pack from the core fonts' AFM files when the kernel was built.\n"
         "#include \"kernel/printhost/core_metrics.h\"\n\n"
         "namespace kernel {\n\nnamespace {\n\n";
  std::string entries;
  int index = 0;
  for (const kernel::CoreFont& font : kernel::core_fonts()) {
    const std::string path = directory + "/" + font.name + ".afm";
    std::ifstream in(path, std::ios::binary);
    const std::string afm((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) {
      std::fprintf(stderr, "core_metrics_pack: %s cannot be read\n", path.c_str());
      return false;
    }
    if (afm.empty()) {
      std::fprintf(stderr, "core_metrics_pack: %s is empty or missing\n", path.c_str());
      return false;
    }
    const kernel::CoreFontMembers members = kernel::core_font_members(afm, font);
    std::string records;
    for (const std::string& record : members.records) records.append(record).push_back('\n');
    out << "// " << font.name << "\nconstexpr char records_" << index << "[] =\n";
    write_literal(out, records);
    out << ";\nconstexpr char pcl_" << index << "[] =\n";
    write_literal(out, members.pcl);
    out << ";\n\n";
    const std::string n = std::to_string(index);
    entries += "    {{records_" + n + ", sizeof records_" + n + " - 1}, {pcl_" + n + ", sizeof pcl_" + n + " - 1}},\n";
    ++index;
  }
  out << "constexpr PackedCoreFont packed[] = {\n" << entries << "};\n\n}  // namespace\n\n"
      << "std::span<const PackedCoreFont> packed_core_fonts() { return packed; }\n\n}  // namespace kernel\n";
  std::ofstream file(output, std::ios::binary);
  file << out.str();
  if (!file.flush()) {
    std::fprintf(stderr, "core_metrics_pack: %s cannot be written\n", output);
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3) return pack(argv[1], argv[2]) ? 0 : 1;
  std::fputs("usage: core_metrics_pack AFM_DIRECTORY OUTPUT.cpp\n", stderr);
  return 2;
}
