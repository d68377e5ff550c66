// Bounded reads of input files. The file is opened without blocking (a FIFO would otherwise
// wait for a writer) and its kind is taken from the open descriptor, so that what is checked
// is what is read.
#include "kernel/files/source_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "kernel/core/kernel.h"
#include "kernel/core/log.h"
#include "kernel/files/files.h"

namespace kernel {

bool read_source_file(const std::string& path, std::string& text, std::string& reason,
                      size_t limit) {
  text.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    reason = std::strerror(errno);
    return false;
  }
  struct stat info {};
  bool ok = ::fstat(fd, &info) == 0;
  if (!ok) {
    reason = std::strerror(errno);
  } else if (!S_ISREG(info.st_mode)) {
    reason = "it is not a regular file";
    ok = false;
  } else if (has_current()) {
    // What the run reads is none of its outputs.
    current().files().outputs().add_input(OutputFiles::Identity{info.st_dev, info.st_ino},
                                          "the file " + visible_text(path), path);
  }
  // One byte past the limit tells a file at the limit from a longer one, however the file
  // changes while it is read.
  char buffer[64 * 1024];
  while (ok) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      reason = std::strerror(errno);
      ok = false;
    } else if (text.size() + static_cast<size_t>(n) > limit) {
      reason = "it is larger than " + std::to_string(limit) + " bytes";
      ok = false;
    } else {
      text.append(buffer, static_cast<size_t>(n));
    }
  }
  ::close(fd);
  if (!ok) text.clear();
  return ok;
}

}  // namespace kernel
