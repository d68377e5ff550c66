// The writing of the core fonts' members of KELHELP.coreprn that are absent: from the members
// packed at build time, or made from a directory of AFM files.
#include <functional>

#include "host/files.h"
#include "kernel/core/kernel.h"
#include "kernel/core/log.h"
#include "kernel/files/catalogs.h"
#include "kernel/files/source_file.h"
#include "kernel/printhost/core_metrics.h"

namespace kernel {

namespace {

constexpr const char* help_library = "KELHELP";
constexpr const char* metrics_catalog = "coreprn";
constexpr char member_type[8] = {'P', 'S', 'L', ' ', ' ', ' ', ' ', ' '};
constexpr char pcl_member_type[8] = {'P', 'C', 'L', ' ', ' ', ' ', ' ', ' '};

// Writes the records, each its own record, and closes the member; the first failure.
template <class Records>
host::Status write_member(Catalogs& catalogs, void* member, const Records& records) {
  host::Status status = 0;
  for (std::string_view line : records) {
    host::RecordBlock record{};
    record.record = const_cast<char*>(line.data());
    record.length = static_cast<int32_t>(line.size());
    record.type = 1;
    status = catalogs.write(member, &record);
    if (host::failed(status)) break;
  }
  const host::Status closed = catalogs.close_member(member);
  return host::failed(status) ? status : closed;
}

// The records of a packed member: its lines.
std::vector<std::string_view> packed_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// The PCL member in records of at most 1024 bytes.
std::vector<std::string_view> pcl_records(std::string_view tagged) {
  std::vector<std::string_view> records;
  for (size_t at = 0; at < tagged.size(); at += 1024) records.push_back(tagged.substr(at, 1024));
  return records;
}

struct FontMembers {
  std::vector<std::string_view> records, pcl;
};

// Writes the absent members of each core font, those of font i answered by members(i, out)
// (false: not to be had, the status answered).
host::Status ship(Catalogs& catalogs, const std::function<host::Status(size_t, FontMembers&)>& members) {
  void* catalog = nullptr;
  host::Status status = catalogs.open_catalog(help_library, metrics_catalog, host::catalog_mode::create, &catalog);
  if (host::failed(status)) return status;
  const std::span<const CoreFont> fonts = core_fonts();
  for (size_t i = 0; i < fonts.size(); ++i) {
    const CoreFont& font = fonts[i];
    void* member = nullptr;
    status = catalogs.open_absent_member(catalog, font.name, member_type, &member);
    if (host::failed(status)) break;
    if (!member) continue;
    FontMembers made;
    status = members(i, made);
    if (host::failed(status)) {
      catalogs.abandon_member(member);
      break;
    }
    status = write_member(catalogs, member, made.records);
    if (host::failed(status)) break;
    // A text face's tagged PCL metrics.
    if (!font.text_face) continue;
    status = catalogs.open_absent_member(catalog, font.name, pcl_member_type, &member);
    if (host::failed(status)) break;
    if (!member) continue;
    status = write_member(catalogs, member, made.pcl);
    if (host::failed(status)) break;
  }
  catalogs.close_catalog(catalog);
  return status;
}

}  // namespace

host::Status ship_core_metrics(Catalogs& catalogs) {
  return ship(catalogs, [](size_t i, FontMembers& made) {
    const PackedCoreFont& packed = packed_core_fonts()[i];
    made.records = packed_lines(packed.records);
    made.pcl = pcl_records(packed.pcl);
    return host::Status{0};
  });
}

host::Status ship_core_metrics(Catalogs& catalogs, const std::string& directory) {
  CoreFontMembers members;
  return ship(catalogs, [&](size_t i, FontMembers& made) {
    const CoreFont& font = core_fonts()[i];
    std::string text, reason;
    const std::string path = directory + "/" + font.name + ".afm";
    if (!read_source_file(path, text, reason)) {
      current().log().literal("ERROR: The metrics of the font " + std::string(font.name) + " cannot be read from " +
                              path + ": " + reason + ".");
      return host::Status{host::status::file_not_opened};
    }
    members = core_font_members(text, font);
    made.records.assign(members.records.begin(), members.records.end());
    made.pcl = pcl_records(members.pcl);
    return host::Status{0};
  });
}

}  // namespace kernel
