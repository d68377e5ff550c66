// The output directory of a run, held open: a file below it is reached from its descriptor
// one folder at a time, and no symbolic link below it is followed, so that no output of a
// run lands outside the directory through a link someone left there.
#pragma once
#include <sys/types.h>

#include <string>

namespace kernel {

class OutputDirectory {
 public:
  OutputDirectory() = default;
  OutputDirectory(const OutputDirectory&) = delete;
  OutputDirectory& operator=(const OutputDirectory&) = delete;
  ~OutputDirectory() { close(); }

  // The directory itself may be a link (the user names it); false, with errno, when it
  // cannot be opened.
  bool open(const std::string& path);
  void close();
  bool is_open() const { return fd_ >= 0; }

  // The part of path below the directory: a relative path, or an absolute one under its
  // absolute path; empty when path is not below it.
  std::string below(const std::string& path) const;

  // Opens the file at relative (as below gives it) with flags and mode, going through each
  // folder without following a link; -1 with errno when it cannot. When a link stopped it,
  // link is its name below the directory.
  int open_file(const std::string& relative, int flags, mode_t mode, std::string& link) const;
  // Opens any path for output: one below the directory as open_file does, another as it
  // stands (O_CLOEXEC added to flags).
  int open_output(const std::string& path, int flags, mode_t mode, std::string& link) const;
  // Whether relative can be reached without passing a link, and is itself no link (a file
  // that is not there yet passes); false names the link in link.
  bool no_link(const std::string& relative, std::string& link) const;

  // The text a refusal gives as its reason.
  static std::string link_reason(const std::string& link);

 private:
  // The descriptor of the folder that holds relative's last part (fd_ itself, or one the
  // caller closes), and that last part; -1 with errno and link as open_file's.
  int parent_of(const std::string& relative, std::string& last, std::string& link) const;

  int fd_ = -1;
  std::string path_;  // absolute, lexically normal
};

}  // namespace kernel
