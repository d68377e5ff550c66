// The registry: a tree of keys holding typed values (text, 32-bit, double, bytes), loaded
// from text files a person can read and edit (the format is described at the top of
// registry.cpp), from the default file the kernel ships, and from a job.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "host/status.h"

namespace kernel {

class ServiceTable;

// Key and value names compare without regard to case and keep the spelling they were made
// with.
class Registry {
 public:
  struct Value {
    std::string name;
    int32_t type;      // host::registry_type
    std::string data;  // the value's bytes: 4 for an integer, 8 for a double
  };
  struct Key {
    std::string name;
    Key* parent = nullptr;
    std::vector<std::unique_ptr<Key>> keys;
    std::vector<Value> values;
  };

  Registry();
  ~Registry();

  Key* root() { return &root_; }
  // A path is backslash-separated key names; empty names stay at the key reached so far.
  Key* find(Key* from, std::string_view path);
  Key* make(Key* from, std::string_view path);
  Value* value(Key* key, std::string_view name);
  // Sets a value, replacing one of the same name; a type the registry does not know, or an
  // integer or double of the wrong length, gives registry_bad_value.
  host::Status set(Key* key, std::string_view name, int32_t type, std::string data);

  // Adds the keys and values of a registry file. A file that cannot be read or is malformed
  // is reported (with the line) and adds nothing.
  host::Status load(const std::string& path);
  host::Status load_text(std::string_view text, const std::string& source);
  // The whole tree in the file format; loading it into an empty registry gives the tree again.
  std::string text() const;
  host::Status save(const std::string& path) const;

  // Open keys, as the services hand them out. A null parent or handle is the root.
  host::Status open(void* parent, std::string_view path, void** handle);
  host::Status close(void* handle);
  Key* key_of(void* handle);
  size_t open_keys() const { return open_.size(); }

  // The "registry" section of a job: an object of key paths, each an object of value names
  // with a text, an integer (32-bit), a number (double) or an array of bytes.
  static bool check_job(const nlohmann::json& section, std::string& place, std::string& expected);
  void apply_job(const nlohmann::json& section);

  void install(ServiceTable& table);

 private:
  struct OpenKey {
    Key* key;
  };
  Key root_;
  std::map<void*, std::unique_ptr<OpenKey>> open_;
};

}  // namespace kernel
