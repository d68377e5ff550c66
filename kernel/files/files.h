// Filerefs and files. A fileref names a DISK path, a TEMP file the kernel makes and removes
// at its end, or the DUMMY sink; devices that would run a program are refused, as is any
// other device. A file opens in record form (one write, one record) or as a byte stream.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <unordered_set>
#include <string>
#include <string_view>
#include <utility>

#include "host/files.h"
#include "kernel/files/member_streams.h"
#include "kernel/files/output_files.h"

namespace kernel {

class ServiceTable;

// A file's stream moves its bytes to and from the system this many at a time (a file of
// megabytes in some hundred calls rather than thousands of 4 KiB ones). A write the system
// refuses is answered at the record whose write hands a block over, as a C stream with a
// buffer of this size would answer it.
constexpr size_t file_stream_block = 64 * 1024;

// DISK records are lines; TEMP records keep their length before them, because they may hold
// any byte and only this process reads them back.
class Files {
 public:
  struct Fileref {
    std::string device;  // "DISK", "TEMP" or "DUMMY"
    std::string path;    // empty for DUMMY
    int32_t encoding_id = 0;  // the fileref's ENCODING= option: files open with it by default
  };

  Files();
  ~Files();
  void install(ServiceTable& table);
  // Closes the files still open and removes the temporary files. Runs once.
  void end();

  // fileref: 8 blank-padded characters; blanks get a generated name written back. A null
  // or blank device is DISK.
  host::Status assign(char* fileref, const char* device, std::string_view path,
                      int32_t encoding_id = 0);
  // Assigns a member of the directory that the location fileref names.
  host::Status assign_member(char* fileref, std::string_view location, std::string_view name);
  host::Status deassign(const char* fileref);
  // By name (any case; at most 8 characters, trailing blanks ignored); null when unassigned.
  const Fileref* find(std::string_view name) const;

  host::Status open(host::FileHandle** handle, const char* fileref, host::FileOpenBlock* block);
  host::Status close(host::FileHandle* handle);
  host::Status flush(host::FileHandle* handle);
  host::Status info(host::FileHandle* handle, const char* fileref, host::FileInfo* info);
  host::Status byte_offset(host::FileHandle* handle, double* offset, const void* position);
  size_t open_files() const { return open_.size(); }
  // The member stream collections (kept in the temporary directory).
  MemberStreams& member_streams() { return members_; }
  size_t assigned_filerefs() const { return filerefs_.size(); }

  // With on, a DISK file that one handle has open for output cannot be opened for output by
  // another (kelhost's runs: two outputs of a job never share a file).
  void set_one_writer_per_file(bool on) { one_writer_per_file_ = on; }
  // The run's output files: every file a run writes is opened through them, and they keep
  // the list of what it wrote.
  OutputFiles& outputs() { return outputs_; }
  // The run's output directory (kelhost's): while it is open, a DISK file below it is opened
  // for output through it, and a symbolic link on the way refuses the file.
  OutputDirectory& output_directory() { return outputs_.directory(); }
  // The files the run reads, by device and inode, each with the name a refusal gives it: a
  // file opened for output that is one of them is refused (a name made during the run, such
  // as a new body file's, that is another name of the job file).
  using FileIdentity = OutputFiles::Identity;
  void protect_inputs(std::map<FileIdentity, OutputFiles::Input> inputs) {
    outputs_.protect_inputs(std::move(inputs));
  }

  // Failure switch for tests: the n-th record write from now (1 = the next one), to any file,
  // fails once as a full disk would. 0 clears it.
  void fail_write_nth(int64_t n) { fail_write_at_ = n > 0 ? writes_ + n : -1; }
  // Another: every write to the file at path fails as on a full device (the run's own test of
  // a full disk, now that no output is written into a device). Empty clears it.
  void fail_writes_to(std::string path) { full_file_ = std::move(path); }
  // Counts a write to path; true when a switch says this one fails.
  bool write_fails(const std::string& path);

  // Files whose writing or closing failed: what they hold is not all that was written to them.
  void note_lost(const std::string& path);
  const std::set<std::string>& lost_output() const { return lost_; }
  // The DISK files open for writing now, by the names lost_output uses.
  std::set<std::string> open_output() const;

  struct OpenFile;
  // The open file an entry's argument word leads to; null when it is not open.
  OpenFile* live(void* argument);

  // The directory of the TEMP files, made on first use; empty when it cannot be made.
  const std::string& temporary_directory();

 private:
  static std::string fileref_name(const char* fileref);
  std::string generated_name();
  // Drops a file that is closing from the indexes below.
  void forget(const OpenFile& f);

  MemberStreams members_;
  OutputFiles outputs_;
  std::map<std::string, Fileref> filerefs_;  // by upper-case name
  std::map<host::FileHandle*, std::unique_ptr<OpenFile>> open_;
  // The open files by the argument word of their entries, and the DISK files open for
  // writing by the name lost_output uses: a run of thousands of files finds either at once.
  std::unordered_set<const void*> live_;
  std::multiset<std::string> writing_;
  std::string temporary_directory_;
  std::set<std::string> lost_;  // absolute paths
  bool one_writer_per_file_ = false;
  int64_t writes_ = 0;
  int64_t fail_write_at_ = -1;
  std::string full_file_;
  int32_t generated_ = 0;
  int32_t temporary_files_ = 0;
  bool ended_ = false;
};

// What a file name that a job or a job's registry names may not hold, as the expected form;
// empty when it may be written: it stays under the output directory (relative, no ".."
// part), and a control character would cut it short (NUL) or forge a line of the log.
std::string file_name_fault(std::string_view name);

}  // namespace kernel
