// Writes PCL raster jobs of random rows (runs, noise, blank rows, rows repeating the one
// before) compressed by yugprle, yugppck and yugpdrc, each row falling back to mode 0 when
// its compressor gives up, and the rows themselves in hexadecimal beside each job.
// pcl_rows_consumer.py decodes the jobs with the tests' PCL decoder and compares the rows.
// The seed row follows the printer: every row sent, in any mode, becomes the seed.
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "drivers/pcl/pclrow.h"

namespace {

constexpr int32_t row_bytes = 64;
constexpr int rows = 400;

std::vector<std::vector<uint8_t>> random_rows(std::mt19937& random) {
  std::vector<std::vector<uint8_t>> out;
  std::vector<uint8_t> row(row_bytes);
  for (int r = 0; r < rows; ++r) {
    switch (random() % 5) {
      case 0:  // runs of random lengths
        for (int32_t i = 0; i < row_bytes;) {
          const uint8_t byte = static_cast<uint8_t>(random() % 4 == 0 ? random() : 0);
          for (int32_t n = static_cast<int32_t>(random() % 20) + 1; n > 0 && i < row_bytes; --n) row[i++] = byte;
        }
        break;
      case 1:  // noise
        for (uint8_t& b : row) b = static_cast<uint8_t>(random());
        break;
      case 2:  // blank
        std::fill(row.begin(), row.end(), 0);
        break;
      case 3:  // the row before with a few bytes changed
        for (int n = static_cast<int>(random() % 6); n > 0; --n) row[random() % row_bytes] = static_cast<uint8_t>(random());
        break;
      default:  // the row before
        break;
    }
    out.push_back(row);
  }
  return out;
}

void command(std::string& job, const char* prefix, int32_t value, char letter) {
  job += prefix;
  job += std::to_string(value);
  job += letter;
}

// One job: each row compressed with the method (1, 2 or 3), else sent in mode 0.
std::string job_of(const std::vector<std::vector<uint8_t>>& rows_sent, int method) {
  std::string job = "\x1B" "E";
  command(job, "\x1B*t", 300, 'R');
  command(job, "\x1B*r", row_bytes * 8, 'S');
  job += "\x1B*r1A";
  std::vector<uint8_t> seed(row_bytes, 0), out(row_bytes);
  for (const std::vector<uint8_t>& row : rows_sent) {
    // A delta row equal to its seed is an empty transfer.
    const bool unchanged = method == 3 && std::memcmp(row.data(), seed.data(), row_bytes) == 0;
    int32_t n = 0;
    if (method == 1) n = pcl::yugprle(row.data(), out.data(), row_bytes);
    if (method == 2) n = pcl::yugppck(row.data(), out.data(), row_bytes);
    if (method == 3) n = pcl::yugpdrc(row.data(), out.data(), seed.data(), row_bytes);
    const int mode = n > 0 || unchanged ? method : 0;
    command(job, "\x1B*b", mode, 'm');
    if (mode == 0) {
      command(job, "", row_bytes, 'W');
      job.append(reinterpret_cast<const char*>(row.data()), row_bytes);
    } else {
      command(job, "", n, 'W');
      job.append(reinterpret_cast<const char*>(out.data()), static_cast<size_t>(n));
    }
    seed = row;
  }
  job += "\x1B*rC\x1B&a0G\x1B" "E";
  return job;
}

bool write(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: pcl_rows_consumer DIRECTORY\n");
    return 2;
  }
  const std::string directory = argv[1];
  std::mt19937 random(20261215);
  const std::vector<std::vector<uint8_t>> sent = random_rows(random);
  std::string hex;
  for (const std::vector<uint8_t>& row : sent) {
    for (const uint8_t b : row) {
      char digits[3];
      std::snprintf(digits, sizeof digits, "%02x", b);
      hex += digits;
    }
    hex += '\n';
  }
  if (!write(directory + "/rows.txt", hex)) return 1;
  for (int method = 1; method <= 3; ++method)
    if (!write(directory + "/rows" + std::to_string(method) + ".pcl", job_of(sent, method))) return 1;
  return 0;
}
