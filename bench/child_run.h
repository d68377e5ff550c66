// Runs a benchmark's measured program in a process of its own and reports that process's
// time and peak resident size.
//
// A process started by fork() begins with its parent's resident pages, and Linux counts them
// in the child's peak even after exec: a benchmark that has written a large job file, or read
// a large output back, would lend its own size to every later run. So the runs are started by
// a launcher forked when the benchmark begins, while it is still small, and kept for its
// whole life; the benchmark sends it each command line and reads back what the run took.
#ifndef KEL_BENCH_CHILD_RUN_H
#define KEL_BENCH_CHILD_RUN_H

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace bench {

struct ChildRun {
  bool exited_ok = false;  // ran and ended with status 0
  std::string output;      // its standard output, when captured
  double wall = 0, cpu = 0;
  long peak_kib = 0;
};

namespace detail {

struct Launcher {
  int request = -1, reply = -1;
};

inline Launcher& launcher() {
  static Launcher l;
  return l;
}

inline bool write_all(int fd, const void* data, size_t size) {
  const char* at = static_cast<const char*>(data);
  while (size) {
    const ssize_t put = ::write(fd, at, size);
    if (put <= 0) return false;
    at += put;
    size -= static_cast<size_t>(put);
  }
  return true;
}

inline bool read_all(int fd, void* data, size_t size) {
  char* at = static_cast<char*>(data);
  while (size) {
    const ssize_t got = ::read(fd, at, size);
    if (got <= 0) return false;
    at += got;
    size -= static_cast<size_t>(got);
  }
  return true;
}

struct Reply {
  int status = -1;  // wait status, or -1 when the run could not start
  double wall = 0, cpu = 0;
  long peak_kib = 0;
};

// One run: stdout and stderr to the files named (empty: left as the launcher's), then
// waited for. The fields are NUL-separated: stdout path, stderr path, then the arguments.
inline Reply launch(const std::vector<std::string>& fields) {
  Reply reply;
  std::vector<char*> args;
  for (size_t i = 2; i < fields.size(); ++i) args.push_back(const_cast<char*>(fields[i].c_str()));
  if (args.empty()) return reply;
  args.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child < 0) return reply;
  if (child == 0) {
    for (int stream : {0, 1}) {
      const std::string& path = fields[static_cast<size_t>(stream)];
      const int target = stream == 0 ? STDOUT_FILENO : STDERR_FILENO;
      if (path.empty()) continue;
      if (stream == 1 && path == fields[0]) {  // both into one file, one offset
        dup2(STDOUT_FILENO, STDERR_FILENO);
        continue;
      }
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd >= 0 && fd != target) {
        dup2(fd, target);
        ::close(fd);
      }
    }
    execvp(args[0], args.data());
    _exit(127);
  }
  rusage usage{};
  int status = 0;
  if (wait4(child, &status, 0, &usage) != child) return reply;
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  reply.status = status;
  reply.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  reply.cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  reply.peak_kib = usage.ru_maxrss;
  return reply;
}

[[noreturn]] inline void serve(int requests, int replies) {
  for (;;) {
    uint32_t size = 0;
    if (!read_all(requests, &size, sizeof size)) _exit(0);
    std::string packed(size, '\0');
    if (!read_all(requests, packed.data(), size)) _exit(0);
    std::vector<std::string> fields;
    for (size_t at = 0; at < packed.size();) {
      const size_t end = packed.find('\0', at);
      fields.push_back(packed.substr(at, end - at));
      at = end + 1;
    }
    const Reply reply = launch(fields);
    if (!write_all(replies, &reply, sizeof reply)) _exit(0);
  }
}

}  // namespace detail

// Starts the launcher: call it first thing in main, before the benchmark grows. Runs asked
// for before it (or if it could not start) are started directly.
inline void start_launcher() {
  detail::Launcher& l = detail::launcher();
  if (l.request >= 0) return;
  int to[2], from[2];
  if (pipe(to) != 0) return;
  if (pipe(from) != 0) {
    ::close(to[0]);
    ::close(to[1]);
    return;
  }
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return;
  if (pid == 0) {
    ::close(to[1]);
    ::close(from[0]);
    detail::serve(to[0], from[1]);
  }
  ::close(to[0]);
  ::close(from[1]);
  l.request = to[1];
  l.reply = from[0];
}

// Runs argv (a program found on PATH or by its path) with its standard error into
// stderr_path (empty: the benchmark's own) and its standard output into stdout_path; an empty
// stdout_path captures the output into the result instead, through a temporary file.
inline ChildRun run_child(const std::vector<std::string>& argv, const std::string& stderr_path,
                          const std::string& stdout_path = {}) {
  std::string out_path = stdout_path;
  if (out_path.empty()) {
    const char* dir = std::getenv("TMPDIR");
    std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/bench-stdout-XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd >= 0) ::close(fd);
    out_path = pattern;
  }
  std::vector<std::string> fields{out_path, stderr_path};
  fields.insert(fields.end(), argv.begin(), argv.end());
  detail::Reply reply;
  detail::Launcher& l = detail::launcher();
  bool asked = false;
  if (l.request >= 0) {
    std::string packed;
    for (const std::string& f : fields) packed.append(f).push_back('\0');
    const uint32_t size = static_cast<uint32_t>(packed.size());
    asked = detail::write_all(l.request, &size, sizeof size) &&
            detail::write_all(l.request, packed.data(), packed.size()) &&
            detail::read_all(l.reply, &reply, sizeof reply);
  }
  if (!asked) reply = detail::launch(fields);
  ChildRun run;
  run.exited_ok = reply.status >= 0 && WIFEXITED(reply.status) && WEXITSTATUS(reply.status) == 0;
  run.wall = reply.wall;
  run.cpu = reply.cpu;
  run.peak_kib = reply.peak_kib;
  if (stdout_path.empty()) {
    std::ifstream in(out_path, std::ios::binary);
    run.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    in.close();
    std::remove(out_path.c_str());
  }
  return run;
}

}  // namespace bench

#endif
