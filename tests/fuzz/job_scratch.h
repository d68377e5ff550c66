// What the fuzz targets that run kelhost jobs share: a scratch directory the process works
// in, holding the files a job may name there (style files whose images are the scratch
// directory's PNG, JPEG and GIF files, a missing file and a directory), the modules held open
// for the fuzzer, the run of one job into an output directory emptied after each run, and the
// kernel kept for the process on which a target hands its input to a reader directly.
#pragma once
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "host/services.h"
#include "kernel/core/kernel.h"
#include "kernel/core/log.h"
#include "kernel/files/catalogs.h"
#include "kernel/job/job.h"
#include "tests/kernel/temp_dir.h"
#ifndef KEL_FUZZER
#include "tests/fuzz/replay.h"
#endif

namespace fuzz_support {

// The last run's file is removed rather than truncated: a file system may write a truncated
// file's new bytes through to the disk when it is closed (ext4 does, for files that replace
// others), which would be most of a short run's time.
inline void write(const std::string& path, std::string_view bytes) {
  std::error_code ec;
  std::filesystem::remove(path, ec);
  std::ofstream file(path, std::ios::binary);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The job text with its destinations in place of the "{}" it holds.
inline std::string job_with(std::string_view job, std::string_view destinations) {
  std::string text(job);
  text.replace(text.find("{}"), 2, destinations);
  return text;
}

// A catalog member file ("KELCAT 1", then a length line and the bytes of each record) of the
// text cut into records at its line ends, or into pieces of chunk bytes when chunk is not 0.
inline std::string member_file(std::string_view text, size_t chunk = 0) {
  std::string file = "KELCAT 1\n";
  while (!text.empty()) {
    size_t length = chunk ? std::min(chunk, text.size()) : std::min(text.find('\n'), text.size());
    file += "1 " + std::to_string(length) + "\n";
    file.append(text.substr(0, length));
    file += '\n';
    text.remove_prefix(std::min(text.size(), length + (chunk ? 0 : 1)));
  }
  return file;
}

// Each run's kernel closes the modules it opened. The fuzzer goes on reading the coverage
// counters of every module it has seen, so under the fuzzer each module is held open once for
// the program's life: the kernel's opens find it loaded, and no close unmaps it.
inline void hold_modules() {
#ifdef KEL_FUZZER
  for (const auto& entry : std::filesystem::directory_iterator(KEL_MODULE_DIR))
    if (entry.path().extension() == ".so")
      dlopen(entry.path().c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
#endif
}

// The style templates a job may name by its scratch file "images.json": each element that
// takes an image names one of the scratch images, and links and notes stand in titles,
// headers and cells.
inline std::string images_style(const std::string& dir) {
  const auto at = [&](const char* name) { return "\"" + dir + "/" + name + "\""; };
  return R"({"templates": {
  "Styles.Images": {
    "SystemTitle": {"preimage": )" + at("image.png") + R"(, "url": "http://example.org/a.html"},
    "SystemFooter": {"postimage": )" + at("image.jpg") + R"(, "url": "#Print"},
    "ProcTitle": {"preimage": )" + at("image.gif") + R"(},
    "Header": {"postimage": )" + at("missing.png") + R"(, "url": "other.pdf#Part2"},
    "Data": {"flyover": "a note", "url": "mailto:a@example.org"},
    "Table": {"preimage": )" + at("directory") + R"(, "postimage": )" + at("image.png") + R"(},
    "Body": {"leftmargin": "0.5in", "rightmargin": "0.5in"}},
  "Styles.Fuzzed": {
    "SystemTitle": {"preimage": )" + at("fuzzed.img") + R"(},
    "Table": {"postimage": )" + at("fuzzed.img") + R"(}}}})";
}

class Scratch {
 public:
  // Makes the scratch directory, works in it and writes its files; images come from
  // KEL_FUZZ_FILES (the tree's tests/fuzz/files).
  Scratch() {
    hold_modules();
    const std::string& dir = dir_.path();
    std::filesystem::current_path(dir);
    std::error_code ec;
    for (const char* name : {"image.png", "image.jpg", "image.gif"})
      std::filesystem::copy_file(std::string(KEL_FUZZ_FILES) + "/" + name, dir + "/" + name, ec);
    std::filesystem::create_directories(dir + "/directory");
    write(dir + "/images.json", images_style(dir));
  }
  std::string file(const std::string& name) const { return dir_.file(name); }

  // Runs the job text as kelhost runs a job file, into out/, emptied afterwards; the named
  // files are written into out/ first.
  int run(std::string_view job,
          std::initializer_list<std::pair<const char*, std::string_view>> files = {}) const {
    const std::string path = dir_.file("job.json");
    const std::string out = dir_.file("out");
    write(path, job);
    std::filesystem::create_directories(out);
    for (const auto& [name, bytes] : files) write(out + "/" + name, bytes);
    const int status = kernel::run_job_file(path, out);
    std::error_code ec;
    std::filesystem::remove_all(out, ec);
    return status;
  }

 private:
  testing_support::TempDir dir_;
};

inline const Scratch& scratch() {
  static const Scratch made;
  return made;
}

// The kernel a target reads its input with before it decides whether a whole job is worth
// running: built once (a kernel's building is most of a small job's time), its catalogs those
// of the scratch directory, as the jobs name them. A job builds and takes down a kernel of its
// own, and a module's start points the program's control block anchor at it, so both are
// made this kernel's again at every call. Its log is cleared, so that it does not grow.
//
// It is taken down when the program ends, before the scratch directory goes (it was made after
// it): a kernel removes the temporary directory it made (where the image services copy a
// catalog's image, for one) only when it ends, and a fuzzer runs many programs.
class ReaderKernel {
 public:
  ReaderKernel() {
    const std::string root = scratch_.file("catalogs");
    kernel_.log().set_stream(nullptr);
    std::filesystem::create_directories(root);
    kernel_.catalogs().set_root(root);
  }
  // Made current for its end, which reaches its parts through the current kernel: the last
  // job's was current last.
  ~ReaderKernel() { current(); }
  ReaderKernel(const ReaderKernel&) = delete;
  ReaderKernel& operator=(const ReaderKernel&) = delete;

  kernel::Kernel& current() {
    kernel_.make_current();
    v_global_gcb_anchor = kernel_.gcb();
    return kernel_;
  }

 private:
  const Scratch& scratch_ = scratch();  // made first, so that it goes last
  kernel::Kernel kernel_;
};

inline kernel::Kernel& reader_kernel() {
  static ReaderKernel made;
  kernel::Kernel& k = made.current();
  k.log().clear();
  return k;
}

// Whether this program replays a corpus (the test suite's plain build) rather than fuzzing:
// a replay runs each input's whole job as well, so that every path an input reached before
// its target read it directly is still reached; unless it was asked to give each input to
// its reader alone.
#ifdef KEL_FUZZER
inline bool replaying() { return false; }
inline void reader_verdict(const std::string&) {}
#else
inline bool replaying() { return !fuzz_replay::readers_only; }
// What the reader made of this input, for the replay program to print.
inline void reader_verdict(const std::string& verdict) { fuzz_replay::verdict = verdict; }
#endif

// Whether an input its reader took is also printed by a whole job while fuzzing: one input in
// `share`, picked by a hash of its bytes, so that an input that failed in a job fails again
// when it is run alone. A job costs some thirty to a hundred times a reading (the kernel
// built, the modules' classes defined, each printer's fonts and metrics set up), and most
// inputs a reader takes differ from the last only in what the reader itself looks at:
// printing each of them would keep the readers at a tenth of their pace for little the
// printers have not seen. Each target picks its share by what a job costs it against a
// reading, so that its jobs take about half its time. A replay prints every input.
inline bool printed([[maybe_unused]] const uint8_t* data, [[maybe_unused]] size_t size,
                    [[maybe_unused]] uint32_t share) {
#ifdef KEL_FUZZER
  uint32_t hash = 2166136261u;  // FNV-1a
  for (size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 16777619u;
  return hash % share == 0;
#else
  return replaying();
#endif
}

}  // namespace fuzz_support
