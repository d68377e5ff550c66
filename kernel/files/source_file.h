// Reading a whole file that a job or the kernel names as input: a style file, tagset
// source, a registry file. Only a regular file is read, and only up to a bound, so that a
// device (/dev/zero), a pipe or a file that never ends cannot hang a run or fill memory.
#pragma once
#include <cstddef>
#include <string>

namespace kernel {

// Far above any style, tagset or registry file a person writes.
inline constexpr size_t most_source_file_bytes = size_t{16} << 20;

// The file's bytes in text; false with the reason ("it is not a regular file", "it is
// larger than 16777216 bytes", or the system's text) when it cannot be read whole.
bool read_source_file(const std::string& path, std::string& text, std::string& reason,
                      size_t limit = most_source_file_bytes);

}  // namespace kernel
