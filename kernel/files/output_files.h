// The files a run writes: every output, whatever writes it (a fileref, a catalog member's new
// copy, a data-set library, a graph image), is opened here, so that one set of checks stands
// between a run and a file it must not write; and the list of the files it wrote, which is
// what kelhost names at the end.
#pragma once
#include <sys/stat.h>
#include <sys/types.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "kernel/files/output_directory.h"

namespace kernel {

class OutputFiles {
 public:
  using Identity = std::pair<dev_t, ino_t>;
  enum class Access {
    replace,  // written from the start: emptied once it has passed the checks
    update,   // read and written as it stands
  };

  // The run's output directory: below it no symbolic link is followed.
  OutputDirectory& directory() { return directory_; }
  const OutputDirectory& directory() const { return directory_; }

  // A file the run reads: the name a refusal gives it ("the job file job.json"), and the path
  // it was read at. Once that path leads to another file, the file read is gone (a catalog
  // member replaced, say) and its number may be given to a new file: it is no input then.
  struct Input {
    std::string what;
    std::string path;  // absolute
  };
  void protect_inputs(std::map<Identity, Input> inputs) { inputs_ = std::move(inputs); }
  // A file the run has opened to read (a module, a style, a catalog member): no output may
  // be it from now on. A name it already has is kept.
  void add_input(const Identity& identity, const std::string& what, const std::string& path);
  // The same by path; a path that cannot be looked at is no file to protect.
  void add_input_path(const std::string& path, const std::string& what);
  // The input the file st describes is; null when it is none.
  const Input* input_of(const struct stat& st) const;

  // Opens path for output and answers the descriptor, or -1 with the refusal's reason in why.
  // Only a regular file (or a new one) is opened, with one name only, that is none of the
  // run's inputs; nothing is emptied or written before that is known of the open file
  // itself, so that no name changed meanwhile can lead the run into another file. A FIFO or
  // a device is refused without waiting on it.
  int open(const std::string& path, Access access, std::string& why) const;
  // The same checks for a name another writer opens (SQLite's files beside a library),
  // made on the name as it stands; true when it is absent or would pass.
  bool check_name(const std::string& path, std::string& why) const;
  // The reason a file of this kind may not be written; empty when it may.
  std::string refusal(const struct stat& st) const;

  // path (as the run names it), the file open as fd or known by identity, holds output of
  // this run. A later record of the same path replaces its identity.
  void wrote(const std::string& path, int fd);
  void wrote(const std::string& path, const Identity& identity);
  struct Written {
    Identity identity;   // of the file written last under the path
    std::string listed;  // below the output directory: the path under its name as given
  };
  // The paths written, absolute (as key gives them), in the order first written.
  size_t written_count() const { return order_.size(); }
  const std::vector<std::string>& written_order() const { return order_; }
  const std::map<std::string, Written>& written() const { return written_; }
  // Whether path still leads to the file the run wrote under it (no other file put there).
  bool still_written(const std::string& path) const;

  // The absolute, lexically normal form the lists use.
  static std::string key(const std::string& path);

 private:
  OutputDirectory directory_;
  std::map<Identity, Input> inputs_;
  std::map<std::string, Written> written_;
  std::vector<std::string> order_;
};

}  // namespace kernel
