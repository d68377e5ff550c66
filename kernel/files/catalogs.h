// Catalogs: libraries and catalogs kept as directories under a root, members as files named
// by member and type that hold typed records. Host files (xhoopen) are members of the host's
// own catalog, KELUSER.PROFILE under the same root.
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/files.h"

namespace kernel {

class ServiceTable;

// Names compare without regard to case: directories and files are named in lower case. The
// root is a kernel setting that a job can name; without one the kernel keeps its catalogs in
// a temporary directory that it removes at its end.
//
// A member file holds the line "KELCAT 1", then for each record a line "<type> <length>",
// the record's bytes and a line feed, so that a member of text records stays readable. A
// member being written is kept beside its old copy and replaces it when it is closed.
class Catalogs {
 public:
  Catalogs();
  ~Catalogs();
  void install(ServiceTable& table);
  // Closes the members still open (members being written are kept) and removes the
  // temporary root. Runs once.
  void end();

  void set_root(std::string path);
  // The root, made on first use when none was set; empty when it cannot be made.
  const std::string& root();

  // mode: host::catalog_mode. A library or catalog that does not exist is reported.
  host::Status open_catalog(std::string_view library, std::string_view catalog, int32_t mode,
                            void** handle);
  host::Status close_catalog(void* handle);
  // host_file: a block without a catalog names the host's own catalog.
  host::Status open_member(host::EntryBlock* block, void** handle, bool host_file);
  host::Status read(void* member, host::RecordBlock* record);
  host::Status write(void* member, const host::RecordBlock* record);
  host::Status position(void* member, int32_t record, int32_t whence);
  host::Status close_member(void* member);
  // Closes a member being written without keeping what was written; its old copy stays.
  void abandon_member(void* member);
  host::Status find_member(const host::MemberRequest* request, double* date);
  host::Status member_name(void* member, char* buffer, int32_t* length);

  // Opens the named member of the catalog for writing when the catalog does not hold it yet
  // (the kernel's shipped members); 0 with a null member when it does. type: 8 characters.
  host::Status open_absent_member(void* catalog, std::string_view name, const char* type, void** member);

  // A catalog whose members the kernel ships: fill writes those that are absent. It runs
  // before the first open of the catalog under each root, and may open the catalog itself.
  using Filler = std::function<host::Status(Catalogs&)>;
  void fill_on_first_open(std::string library, std::string catalog, Filler fill);

  // A member the kernel holds in itself: its bytes, read as lines (record_size 0: each record
  // a line, its line feed left out) or as pieces of record_size bytes, each of type 1.
  struct BuiltInMember {
    std::string_view name;  // compared without regard to case
    std::string_view type;  // without trailing blanks
    std::string_view bytes;
    size_t record_size = 0;
  };
  // Members of a catalog that are found, opened and read under every root without being
  // written there: a member file of the same name and type under the root (a site's own) is
  // read instead, and the catalog opens for reading even where the root has no directory
  // for it. The bytes must outlive the catalogs.
  void add_built_in(std::string library, std::string catalog, std::vector<BuiltInMember> members);

  size_t open_catalogs() const { return catalogs_.size(); }
  size_t open_members() const { return members_.size(); }

 private:
  struct Catalog;
  struct Member;
  host::Status member_directory(const host::EntryBlock& block, bool host_file, bool create,
                                std::string& directory, std::string& library, std::string& catalog);

  std::map<void*, std::unique_ptr<Catalog>> catalogs_;
  std::map<void*, std::unique_ptr<Member>> members_;
  void* last_read_ = nullptr;  // a member of members_, or null
  struct BuiltInCatalog {
    std::string library, catalog;  // upper case
    std::vector<BuiltInMember> members;
  };
  const BuiltInCatalog* built_in_catalog(std::string_view library, std::string_view catalog) const;
  const BuiltInMember* built_in_member(void* catalog, const std::string& name, const std::string& type) const;
  std::vector<BuiltInCatalog> built_in_;
 public:
  // Where each record of a built-in member starts (then one past the last record's line feed,
  // or past its end), worked out at its first open; and its longest record.
  struct BuiltInIndex {
    std::vector<uint32_t> starts;
    size_t longest = 0;
  };

 private:
  const BuiltInIndex& built_in_index(const BuiltInMember& m);
  std::map<const BuiltInMember*, BuiltInIndex> built_in_index_;
  struct ShippedCatalog {
    std::string library;  // upper case
    std::string catalog;
    Filler fill;
    std::string filled_root;  // the root it was last filled under
  };
  std::vector<ShippedCatalog> shipped_;
  std::string root_;
  std::string temporary_root_;  // the root the kernel made, removed at the end
  bool ended_ = false;
};

}  // namespace kernel
