// Reaching folders below the output directory without following links: openat from the
// directory's descriptor for each folder, O_NOFOLLOW on each.
#include "kernel/files/output_directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <vector>

namespace kernel {

namespace fs = std::filesystem;

namespace {
// The parts of a relative path, "." parts left out.
std::vector<std::string> parts_of(const std::string& relative) {
  std::vector<std::string> parts;
  // The path's iterator yields an empty part for a trailing slash, so "a/./b/" gives a and b.
  for (const fs::path& part : fs::path(relative))
    if (!part.empty() && part != ".") parts.push_back(part.string());
  return parts;
}

std::string joined(const std::vector<std::string>& parts, size_t count) {
  fs::path path;
  for (size_t i = 0; i < count; ++i) path /= parts[i];
  return path.string();
}

// Looks at the name itself, not at what a link leads to. A name that cannot be looked at counts as
// no link, so the caller reports its own errno instead.
bool is_link(int directory, const std::string& name) {
  struct stat st;
  return fstatat(directory, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}
}  // namespace

bool OutputDirectory::open(const std::string& path) {
  // A second open gives up the descriptor held before it; when it then fails, the object is left
  // closed with an empty path.
  close();
  fd_ = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) return false;
  std::error_code ec;
  path_ = fs::absolute(path, ec).lexically_normal().string();
  while (path_.size() > 1 && path_.back() == '/') path_.pop_back();
  return true;
}

void OutputDirectory::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  path_.clear();
}

std::string OutputDirectory::below(const std::string& path) const {
  if (fd_ < 0 || path.empty()) return {};
  const fs::path given(path);
  fs::path relative;
  if (given.is_absolute()) {
    // With the directory /out, "/out/a/../b.txt" becomes "b.txt", while "/other/x" becomes
    // "../other/x" and is refused below.
    relative = given.lexically_normal().lexically_relative(path_);
  } else {
    relative = given.lexically_normal();
  }
  const std::string text = relative.string();
  if (text.empty() || text == "." || text.starts_with("..") || relative.is_absolute()) return {};
  return text;
}

int OutputDirectory::parent_of(const std::string& relative, std::string& last,
                               std::string& link) const {
  const std::vector<std::string> parts = parts_of(relative);
  if (parts.empty()) {
    // The path names the directory itself, so there is no last part to open in it.
    errno = EISDIR;
    return -1;
  }
  int current = fd_;
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    // O_NOFOLLOW covers just the last name of a path, which is why each folder is opened by a call
    // of its own.
    const int next =
        openat(current, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // Kept because the link check and the close may both change errno before it is returned.
    const int error = errno;
    if (next < 0 && is_link(current, parts[i])) link = joined(parts, i + 1);
    // Closes the folder just left, but not fd_, which belongs to the object.
    if (current != fd_) ::close(current);
    if (next < 0) {
      errno = error;
      return -1;
    }
    current = next;
  }
  last = parts.back();
  return current;
}

std::string OutputDirectory::link_reason(const std::string& link) {
  return link + " is a symbolic link, and no output follows a link below the output directory";
}

}  // namespace kernel
