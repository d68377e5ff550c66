// Opening outputs: the name is looked at first (so that a device or a FIFO is never opened),
// then opened without emptying it and without blocking, and what was opened is checked from
// its descriptor before the first byte of it changes. The look at the name alone could be
// raced; the check of the descriptor cannot.
#include "kernel/files/output_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace kernel {

namespace {
struct FileKind {
  mode_t type;
  const char* text;
};
constexpr FileKind file_kinds[] = {
    {S_IFDIR, "a directory"},       {S_IFIFO, "a FIFO (named pipe)"},
    {S_IFCHR, "a character device"}, {S_IFBLK, "a block device"},
    {S_IFSOCK, "a socket"},         {S_IFLNK, "a symbolic link"},
};

const char* kind_text(mode_t mode) {
  for (const FileKind& kind : file_kinds)
    if ((mode & S_IFMT) == kind.type) return kind.text;
  return "a special file";
}

// The folder a name is opened in, and the name in it: below the output directory, reached
// through no link; elsewhere, the path as it stands.
class Place {
 public:
  Place(const OutputDirectory& directory, const std::string& path) : directory_(directory) {
    relative_ = directory.below(path);
    if (relative_.empty()) {
      last_ = path;
      return;
    }
    folder_ = directory.parent_of(relative_, last_, link_);
    if (folder_ < 0) error_ = errno;
  }
  ~Place() {
    if (folder_ >= 0 && folder_ != directory_.descriptor()) ::close(folder_);
  }
  Place(const Place&) = delete;
  Place& operator=(const Place&) = delete;

  bool below() const { return !relative_.empty(); }
  // Why the folder could not be reached; empty when it was.
  std::string fault() const {
    if (folder_ >= 0 || folder_ == AT_FDCWD) return {};
    return link_.empty() ? std::strerror(error_) : OutputDirectory::link_reason(link_);
  }
  // A folder on the way is not there (and so no link either).
  bool missing() const { return folder_ == -1 && link_.empty() && error_ == ENOENT; }
  int folder() const { return folder_; }
  const std::string& last() const { return last_; }
  const std::string& relative() const { return relative_; }
  int stat(struct stat& st) const {
    return fstatat(folder_, last_.c_str(), &st, below() ? AT_SYMLINK_NOFOLLOW : 0);
  }

 private:
  const OutputDirectory& directory_;
  std::string relative_, last_, link_;
  int folder_ = AT_FDCWD;
  int error_ = 0;
};
}  // namespace

std::string OutputFiles::key(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  return (ec ? std::filesystem::path(path) : absolute).lexically_normal().string();
}

void OutputFiles::add_input(const Identity& identity, const std::string& what,
                            const std::string& path) {
  inputs_.emplace(identity, Input{what, key(path)});
}

void OutputFiles::add_input_path(const std::string& path, const std::string& what) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) add_input(Identity{st.st_dev, st.st_ino}, what, path);
}

const OutputFiles::Input* OutputFiles::input_of(const struct stat& st) const {
  const auto it = inputs_.find({st.st_dev, st.st_ino});
  if (it == inputs_.end()) return nullptr;
  struct stat now;
  if (::stat(it->second.path.c_str(), &now) != 0 || now.st_dev != st.st_dev ||
      now.st_ino != st.st_ino)
    return nullptr;
  return &it->second;
}

std::string OutputFiles::refusal(const struct stat& st) const {
  if (!S_ISREG(st.st_mode))
    return std::string("it is ") + kind_text(st.st_mode) + ", not a regular file";
  if (const Input* input = input_of(st)) return "it is " + input->what + ", which the run reads";
  if (st.st_nlink > 1)
    return "it has " + std::to_string(st.st_nlink) +
           " names (hard links), and writing it would change the file under the others too";
  return {};
}

bool OutputFiles::check_name(const std::string& path, std::string& why) const {
  why.clear();
  const Place place(directory_, path);
  if (place.missing()) return true;
  why = place.fault();
  if (!why.empty()) return false;
  struct stat st;
  if (place.stat(st) != 0) return true;  // not there: whatever makes it makes a new file
  if (place.below() && S_ISLNK(st.st_mode)) {
    why = OutputDirectory::link_reason(place.relative());
    return false;
  }
  why = refusal(st);
  return why.empty();
}

int OutputFiles::open(const std::string& path, Access access, std::string& why) const {
  why.clear();
  const Place place(directory_, path);
  why = place.fault();
  if (!why.empty()) return -1;
  // The name first: a device or a FIFO is refused unopened (opening one may act on it).
  struct stat st;
  if (place.stat(st) == 0) {
    why = place.below() && S_ISLNK(st.st_mode) ? OutputDirectory::link_reason(place.relative())
                                                : refusal(st);
    if (!why.empty()) return -1;
  } else if (errno != ENOENT) {
    why = std::strerror(errno);
    return -1;
  }
  const int flags = (access == Access::update ? O_RDWR : O_WRONLY) | O_CREAT | O_NONBLOCK |
                    O_NOCTTY | O_CLOEXEC | (place.below() ? O_NOFOLLOW : 0);
  const int fd = openat(place.folder(), place.last().c_str(), flags, 0666);
  if (fd < 0) {
    const int error = errno;
    // Something else was put in its place since it was looked at: say what.
    if (place.stat(st) == 0) {
      why = place.below() && S_ISLNK(st.st_mode) ? OutputDirectory::link_reason(place.relative())
                                                  : refusal(st);
    }
    if (why.empty()) why = std::strerror(error);
    return -1;
  }
  // What was opened decides: a name changed since the look above changes nothing here.
  if (fstat(fd, &st) != 0) {
    why = std::strerror(errno);
  } else {
    why = refusal(st);
  }
  // Writes wait again as any file's do.
  const int status_flags = why.empty() ? fcntl(fd, F_GETFL) : 0;
  if (why.empty() && (status_flags < 0 || fcntl(fd, F_SETFL, status_flags & ~O_NONBLOCK) != 0))
    why = std::strerror(errno);
  if (why.empty() && access == Access::replace && st.st_size > 0 && ftruncate(fd, 0) != 0)
    why = std::strerror(errno);
  if (!why.empty()) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void OutputFiles::wrote(const std::string& path, int fd) {
  struct stat st;
  if (fstat(fd, &st) == 0) wrote(path, Identity{st.st_dev, st.st_ino});
}

void OutputFiles::wrote(const std::string& path, const Identity& identity) {
  const std::string name = key(path);
  // The output directory as the user named it (it may be a link), not where it leads.
  const std::string relative = directory_.below(path);
  std::string listed;
  if (!relative.empty()) listed = (std::filesystem::path(directory_.path()) / relative).string();
  const auto [it, added] = written_.insert_or_assign(name, Written{identity, std::move(listed)});
  if (added) order_.push_back(name);
}

bool OutputFiles::still_written(const std::string& path) const {
  const auto it = written_.find(key(path));
  struct stat st;
  return it != written_.end() && lstat(it->first.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         Identity{st.st_dev, st.st_ino} == it->second.identity;
}

}  // namespace kernel
