// The output directory of a run, held open: a file below it is reached from its descriptor
// one folder at a time, and no symbolic link below it is followed, so that no output of a
// run lands outside the directory through a link someone left there (output_files opens the
// files themselves).
#pragma once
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
  // Absolute and lexically normal, as the user named it (links in it not followed).
  const std::string& path() const { return path_; }

  // The part of path below the directory: a relative path, or an absolute one under its
  // absolute path; empty when path is not below it.
  std::string below(const std::string& path) const;

  // The text a refusal gives as its reason.
  static std::string link_reason(const std::string& link);

  // The descriptor of the folder that holds relative's last part (descriptor() itself, or
  // one the caller closes), and that last part; -1 with errno when it cannot be reached, and
  // then, when a symbolic link stopped it, link is the link's name below the directory.
  int parent_of(const std::string& relative, std::string& last, std::string& link) const;
  int descriptor() const { return fd_; }

 private:
  int fd_ = -1;
  std::string path_;  // absolute, lexically normal
};

}  // namespace kernel
