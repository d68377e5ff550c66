// Filerefs, files and their services (xxrasgn, xxrasgl, xxrdasg, xxrinfo, xxropen, xxpos2b,
// xxflush, xxclose, xxmclos, xxdclos, xxname, xxname2). An open file is served through its
// handle's entry table; one with an encoding other than the session's is transcoded.
#include "kernel/files/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdio_ext.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "kernel/core/encodings.h"
#include "kernel/core/kernel.h"
#include "kernel/core/log.h"
#include "kernel/core/services.h"

namespace kernel {

namespace {
// Messages of set 990 that files log.
constexpr int32_t message_set = 990;
// The parentheses list the values each message takes, in order. Device names go out blank-padded
// to eight characters.
constexpr int32_t cannot_open = 10;            // (path, reason)
constexpr int32_t command_device = 11;         // (device, 8 characters)
constexpr int32_t unknown_device = 12;         // (device, 8 characters)
constexpr int32_t write_failed = 13;           // (path, reason)
constexpr int32_t read_failed = 14;            // (path, reason)
constexpr int32_t no_temporary_directory = 15; // (reason)
constexpr int32_t characters_replaced = 16;    // (path, encoding name)
constexpr int32_t already_written = 17;        // (path)

// Used when an open names no record length or one too large for int32_t, and reported for a
// fileref that is not open.
constexpr int32_t default_record_length = 8192;
// A position is an int64_t byte offset. The code moves it with memcpy, so the caller's eight bytes
// need no alignment.
constexpr int32_t position_size = sizeof(int64_t);

constexpr const char* devices[] = {"DISK", "TEMP", "DUMMY"};
// Devices that would run a program; refused with their own message.
constexpr const char* command_devices[] = {"PIPE", "PRINTER", "PLOTTER", "UPRINTER", "EMAIL"};

// Compares exactly, so the caller must pass a name already in upper case and without blanks, as
// fileref_name gives it.
bool listed(const std::string& name, const auto& table) {
  for (const char* entry : table)
    if (name == entry) return true;
  return false;
}

// Cuts or fills to exactly eight characters: "DISK" becomes "DISK" and four blanks.
std::string padded8(std::string_view name) {
  std::string out(name.substr(0, 8));
  out.resize(8, ' ');
  return out;
}

// A negative length means the text ends at a NUL. The answer is a view into the caller's text, so
// it is good only as long as that text is; null or all-blank text gives an empty view.
std::string_view trimmed(const char* text, int32_t length) {
  if (!text) return {};
  std::string_view s = length < 0 ? std::string_view(text) : std::string_view(text, length);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// Reads errno, so it has to run before another library call can change it. An errno of zero gives
// the general text.
const char* reason() { return errno ? std::strerror(errno) : "input or output error"; }

// Stores text in (buffer, room *length) with a NUL when there is room for one; answers the
// need with name_too_long when it does not fit.
host::Status answer_name(const std::string& text, char* buffer, int32_t* length) {
  // The room is read before the same variable takes the need. A text of 5 characters with room 6
  // is copied with a NUL, with room 5 without one, and with room 4 only the need, 5, is answered.
  if (!length) return host::status::bad_file_request;
  int32_t room = *length;
  *length = static_cast<int32_t>(text.size());
  if (text.size() > static_cast<size_t>(std::max(room, 0))) return host::status::name_too_long;
  if (!buffer) return text.empty() ? 0 : host::status::bad_file_request;
  std::memcpy(buffer, text.data(), text.size());
  if (text.size() < static_cast<size_t>(room)) buffer[text.size()] = '\0';
  return 0;
}

Files& files() { return current().files(); }
}  // namespace

// State of one open file. The handle given to the caller lies inside this object and its argument
// points back to the object, so the object must stay at one address from open to close; open_
// finds it by handle and live_ by argument.
struct Files::OpenFile {
  enum class Last { none, read, write };
  host::FileHandle handle{};
  std::string fileref, device, path;
  std::FILE* stream = nullptr;  // null for DUMMY
  // A file only written has an unbuffered stream: pending is its block, handed over whole once
  // it passes file_stream_block bytes (where a stream with a buffer of that size would write),
  // so the bytes are copied once on their way. Any other file's stream reads through a buffer
  // of file_stream_block bytes.
  bool direct = false;
  // The stream uses this memory but does not own it, so the stream must be closed before the
  // buffer is freed.
  std::unique_ptr<char[]> stream_buffer;
  int32_t mode = 0, record_format = 0, record_length = 0, encoding_id = 0;
  // Taken from the record format at open. Without it the file is a plain run of bytes, and a read
  // may answer any part of it.
  bool records = false;   // one write, one record
  bool prefixed = false;  // records kept with their length before them
  Last last = Last::none;
  std::string buffer;     // what the last read answered
  // Records written and not yet handed to the stream, and how many bytes its buffer takes
  // before it writes: one call of the C library for a block of records, not two a record.
  std::string pending;
  // Starts at zero, so the first write to a buffered stream is handed over at once and hand_over
  // then learns the real room.
  size_t room = 0;
  // A record file only read: blocks of it read at once and records taken from them.
  bool blocks = false;
  // Bytes before block_at have been answered already; those from block_at on were read ahead of
  // the caller.
  std::string block;
  size_t block_at = 0;
  std::unique_ptr<Transcoder> to_file, from_file;
  std::string decoded;    // converted bytes not yet read (a byte stream with an encoding)
  size_t decoded_at = 0;
  bool failure_logged = false;
  bool replaced_logged = false;
  // Empty when the file has no entry in writing_; forget relies on that.
  std::string writing_key;  // a DISK file written: its path as one name, while it is open
};

namespace {
using OpenFile = Files::OpenFile;

// Logs the first failure of each open file and stays silent after it, but marks the path as lost
// at every failed write. The text comes from errno, so the failing call must be the last one made.
host::Status io_failure(OpenFile& f, int32_t number) {
  if (!f.failure_logged) current().log().message(message_set, number, f.path.c_str(), reason());
  f.failure_logged = true;
  if (number == write_failed) current().files().note_lost(f.path);
  return host::status::file_io;
}

// Hands the records kept to the stream. They are kept only while the stream's buffer would
// hold them, so the stream writes, and a write fails, at the same record as if each had gone
// to it at once.
host::Status hand_over(OpenFile& f) {
  if (f.pending.empty()) return 0;
  const size_t n = f.pending.size();
  const bool written = std::fwrite(f.pending.data(), 1, n, f.stream) == n;
  // The records are dropped whether or not the write succeeded, so a failed block is not written a
  // second time by a later call.
  f.pending.clear();
  // An unbuffered stream holds nothing, so the limit is the same after every block. The added 1
  // makes a block go out when it passes file_stream_block bytes, not when it reaches them.
  if (f.direct) {
    f.room = file_stream_block + 1;
  } else {
    // Asks the C library how full its buffer is. With a buffer of 65536 bytes and 1000 held, the
    // next 64536 bytes can be kept here before they must be handed over.
    const size_t size = __fbufsize(f.stream), held = __fpending(f.stream);
    f.room = size > held ? size - held : 0;
  }
  return written ? 0 : io_failure(f, write_failed);
}

// A path as one name for one file, whatever the directory it was given from.
std::string same_file_key(const std::string& path) { return OutputFiles::key(path); }

// One message for each open file, however many characters are replaced.
void note_replaced(OpenFile& f, bool replaced) {
  if (!replaced || f.replaced_logged) return;
  f.replaced_logged = true;
  const Encoding* e = find_encoding(f.encoding_id);
  current().log().message(message_set, characters_replaced, f.path.c_str(), e ? e->canonical : "?");
}

// The C library wants a position call between a read and a write of one stream.
void switch_to(OpenFile& f, OpenFile::Last next) {
  // Records still in pending are unknown to the stream, so they must reach it before it reads or
  // its position would be behind what was written.
  if (next == OpenFile::Last::read) hand_over(f);
  // A seek by zero satisfies the library without moving. The first use of a stream needs none, nor
  // does one right after apply_entry, which sets last back to none.
  if (f.last != OpenFile::Last::none && f.last != next) std::fseek(f.stream, 0, SEEK_CUR);
  f.last = next;
}

// Makes at least want bytes of a block-read file ready, reading as many as the stream's
// buffer holds at a time (where the stream itself would have read); false when the file ends
// or fails first.
bool ready(OpenFile& f, size_t want) {
  // Drops the bytes already answered, so afterwards block_at is 0 and the sizes below count unread
  // bytes only. Offsets and pointers into block taken before the call no longer hold.
  if (f.block_at > 0) {
    f.block.erase(0, f.block_at);
    f.block_at = 0;
  }
  while (f.block.size() < want) {
    const size_t have = f.block.size();
    // With 500 bytes ready, 10004 wanted and a stream buffer of 4096, the step is 9504, the part
    // still missing. A small want still reads a whole buffer, which serves the records after it.
    const size_t step = std::max<size_t>(__fbufsize(f.stream), 4096);
    f.block.resize(have + std::max(step, want - have));
    const size_t got = std::fread(f.block.data() + have, 1, f.block.size() - have, f.stream);
    // Cuts block back to what really arrived. A short read goes round again, and only a read of
    // nothing ends the loop.
    f.block.resize(have + got);
    if (got == 0) return false;
  }
  return true;
}

// The next record of a block-read file (one kept with its length before it).
host::Status read_block_record(OpenFile& f, std::string& out) {
  // ready has moved any unread bytes to the front, so an empty block means the file ended between
  // two records. One to three bytes left over are a length cut short, which is a read failure.
  if (f.block.size() - f.block_at < 4 && !ready(f, 4)) {
    if (f.block.empty() && !std::ferror(f.stream)) return host::status::end_of_file;
    return io_failure(f, read_failed);
  }
  const auto* size = reinterpret_cast<const unsigned char*>(f.block.data() + f.block_at);
  // The length is stored low byte first: the bytes 4, 1, 0, 0 give 4 + 256 = 260. The top byte is
  // widened before its shift so that a value of 128 or more does not reach the sign bit of an int.
  const size_t n = size[0] | size[1] << 8 | size[2] << 16 | static_cast<size_t>(size[3]) << 24;
  // n must be worked out before this call, since ready may move the block and leave size pointing
  // at old memory. The lines after it use block_at afresh for the same reason.
  if (f.block.size() - f.block_at < 4 + n && !ready(f, 4 + n)) return io_failure(f, read_failed);
  out.assign(f.block, f.block_at + 4, n);
  f.block_at += 4 + n;
  return 0;
}

// The next record's bytes, as stored: a line, or a length and the bytes.
host::Status read_record(OpenFile& f, std::string& out) {
  // Files with a length before each record that are also written come through the code below:
  // reading ahead in blocks would leave the stream beyond the record the caller is at.
  if (f.blocks) return read_block_record(f, out);
  out.clear();
  if (f.prefixed) {
    unsigned char size[4];
    size_t got = std::fread(size, 1, sizeof size, f.stream);
    // No byte at all without an error is the ordinary end. One to three bytes, or an error, fall
    // through to the failure below.
    if (got == 0 && !std::ferror(f.stream)) return host::status::end_of_file;
    if (got != sizeof size) return io_failure(f, read_failed);
    size_t n = size[0] | size[1] << 8 | size[2] << 16 | static_cast<size_t>(size[3]) << 24;
    out.resize(n);
    if (std::fread(out.data(), 1, n, f.stream) != n) return io_failure(f, read_failed);
    return 0;
  }
  int c;
  // Tells an empty line from the end of the file. "a", an empty line and "b" without a line feed
  // answer three records, the second empty, and only the fourth read answers end_of_file.
  bool any = false;
  while ((c = getc_unlocked(f.stream)) != EOF) {
    any = true;
    if (c == '\n') return 0;
    out += static_cast<char>(c);
  }
  if (std::ferror(f.stream)) return io_failure(f, read_failed);
  return any ? 0 : host::status::end_of_file;
}

// A byte stream read through an encoding: converted bytes are kept until asked for.
host::Status read_decoded(OpenFile& f, size_t want, const char** data, int32_t* count) {
  // Removes what the previous call answered; the rest stays at the front for this one.
  if (f.decoded_at > 0) {
    f.decoded.erase(0, f.decoded_at);
    f.decoded_at = 0;
  }
  while (f.decoded.size() < want) {
    char raw[8192];
    size_t got = std::fread(raw, 1, sizeof raw, f.stream);
    if (got == 0 && std::ferror(f.stream)) return io_failure(f, read_failed);
    bool replaced = false;
    // The read of zero bytes at the end is passed on too, with the fourth argument true, so that
    // what the converter still holds can come out before the loop stops.
    f.from_file->convert(raw, got, f.decoded, got == 0, true, &replaced);
    note_replaced(f, replaced);
    if (got == 0) break;
  }
  // The last answer may be short: with 30 bytes left and 100 wanted it gives 30, and the call
  // after it end_of_file.
  size_t n = std::min(want, f.decoded.size());
  if (n == 0) return host::status::end_of_file;
  // The caller gets a pointer into buffer, so its data holds until the next read of the same file.
  f.buffer.assign(f.decoded, 0, n);
  f.decoded_at = n;
  *data = f.buffer.data();
  *count = static_cast<int32_t>(n);
  return 0;
}

host::Status read_entry(void* argument, const char** data, int32_t* count, int32_t) {
  // The argument is looked up in live_ before it is used as a pointer, so a handle of a closed
  // file is refused without touching its memory.
  OpenFile* f = files().live(argument);
  if (!f || !data || !count) return host::status::bad_file_handle;
  // count carries the wanted size in and the answered size out. A zero or negative value means the
  // record length. Record files answer a whole record whatever was wanted, even a longer one.
  size_t want = *count > 0 ? *count : f->record_length;
  *data = nullptr;
  *count = 0;
  if (!(f->mode & (host::file_mode::input | host::file_mode::update)))
    return host::status::bad_file_request;
  // A DUMMY file has no stream and is at its end from the first read.
  if (!f->stream) return host::status::end_of_file;
  switch_to(*f, OpenFile::Last::read);
  if (f->from_file && !f->records) return read_decoded(*f, want, data, count);
  if (f->records) {
    host::Status status = read_record(*f, f->buffer);
    if (status != 0) return status;
    // Each record is converted as a complete text, so nothing is carried from one record into the
    // next.
    if (f->from_file) {
      std::string converted;
      bool replaced = false;
      f->from_file->convert(f->buffer.data(), f->buffer.size(), converted, true, true, &replaced);
      note_replaced(*f, replaced);
      f->buffer = std::move(converted);
    }
  } else {
    f->buffer.resize(want);
    size_t got = std::fread(f->buffer.data(), 1, want, f->stream);
    if (got == 0) return std::ferror(f->stream) ? io_failure(*f, read_failed) : host::status::end_of_file;
    f->buffer.resize(got);
  }
  *data = f->buffer.data();
  *count = static_cast<int32_t>(f->buffer.size());
  return 0;
}

// Writes past pending, straight to the stream, so hand_over must have run first or the bytes would
// come out of order.
host::Status put_bytes(OpenFile& f, const char* bytes, size_t n) {
  if (n && std::fwrite(bytes, 1, n, f.stream) != n) return io_failure(f, write_failed);
  return 0;
}

host::Status write_entry(void* argument, const char* data, int32_t count, int32_t) {
  OpenFile* f = files().live(argument);
  if (!f) return host::status::bad_file_handle;
  if (count < 0 || (!data && count > 0)) return host::status::bad_file_request;
  if (!(f->mode & (host::file_mode::output | host::file_mode::update)))
    return host::status::bad_file_request;
  // Asked before the test for a stream, so writes to DUMMY files count too and can fail.
  if (files().write_fails(f->path)) {
    // Sets the reason that io_failure logs, as for a full disk.
    errno = ENOSPC;
    return io_failure(*f, write_failed);
  }
  if (!f->stream) return 0;
  switch_to(*f, OpenFile::Last::write);
  std::string converted;
  const char* bytes = data;
  size_t n = count;
  if (f->to_file) {
    bool replaced = false;
    // A record ends its conversion here. A byte stream may leave part of a character with the
    // converter for the next write, and finish writes what is left.
    f->to_file->convert(data, n, converted, f->records, true, &replaced);
    note_replaced(*f, replaced);
    bytes = converted.data();
    n = converted.size();
  }
  if (f->records && f->prefixed) {
    // Taken after the conversion, because the length must count the bytes stored and not those the
    // caller passed. 260 is stored as 4, 1, 0, 0, which the read side puts together again.
    const char size[4] = {static_cast<char>(n), static_cast<char>(n >> 8), static_cast<char>(n >> 16),
                          static_cast<char>(n >> 24)};
    f->pending.append(size, sizeof size);
  }
  f->pending.append(bytes, n);
  // The record "AB" is stored as A, B and a line feed on DISK, but as 2, 0, 0, 0, A, B on TEMP,
  // where a record can therefore hold line feeds itself.
  if (f->records && !f->prefixed) f->pending += '\n';
  // Zero may mean only that the bytes were kept. A failure to store them can show at a later
  // write, a flush or the close.
  return f->pending.size() >= f->room ? hand_over(*f) : 0;
}

// Positions are byte offsets of the file. They would not match what a transcoded file
// answers, so such a file has none.
host::Status fill_entry(void* argument, void* position) {
  OpenFile* f = files().live(argument);
  if (!f || !position) return host::status::bad_file_handle;
  if (f->to_file || f->from_file) return host::status::bad_file_request;
  // Kept records must be in the stream before its position is asked, or they would not be counted.
  if (f->stream) hand_over(*f);
  // Takes off the bytes read ahead. With the stream at 8192, a block of 8192 bytes and 300 of them
  // answered, the caller is at 8192 - 7892 = 300.
  int64_t at = f->stream ? ftello(f->stream) - static_cast<int64_t>(f->block.size() - f->block_at) : 0;
  std::memcpy(position, &at, sizeof at);
  return 0;
}

host::Status apply_entry(void* argument, const void* position) {
  OpenFile* f = files().live(argument);
  if (!f || !position) return host::status::bad_file_handle;
  if (f->to_file || f->from_file) return host::status::bad_file_request;
  int64_t at;
  std::memcpy(&at, position, sizeof at);
  if (!f->stream) return 0;
  // Records written before the move belong at the old position, so they go out first.
  hand_over(*f);
  // Bytes read ahead belong to the old position; kept, they would be answered as the next record
  // after the move.
  f->block.clear();
  f->block_at = 0;
  if (at < 0 || fseeko(f->stream, at, SEEK_SET) != 0) return host::status::bad_file_request;
  f->last = OpenFile::Last::none;
  return 0;
}

// Builds a position without moving the file; apply_entry does the move.
host::Status set_entry(void* argument, void* position, double offset) {
  OpenFile* f = files().live(argument);
  if (!f || !position) return host::status::bad_file_handle;
  // Written this way round so that a NaN is refused along with negative offsets.
  if (!(offset >= 0)) return host::status::bad_file_request;
  int64_t at = static_cast<int64_t>(offset);
  std::memcpy(position, &at, sizeof at);
  return 0;
}

// One table serves all open files; what differs between them is reached through the handle's
// argument.
constexpr host::FileEntries file_entries = {nullptr, &read_entry, &write_entry, &fill_entry, &apply_entry, &set_entry};

// Writes what a transcoder still holds and closes the stream.
host::Status finish(OpenFile& f) {
  // A stream closed earlier leaves nothing to do, so calling this again does no harm.
  if (!f.stream) return 0;
  host::Status status = hand_over(f);
  // Records ended their conversion one by one, so only a byte stream can have a tail.
  if (f.to_file && !f.records) {
    std::string tail;
    bool replaced = false;
    f.to_file->convert(nullptr, 0, tail, true, true, &replaced);
    note_replaced(f, replaced);
    switch_to(f, OpenFile::Last::write);
    const host::Status written = put_bytes(f, tail.data(), tail.size());
    if (status == 0) status = written;
  }
  // Closes even after an earlier failure, which keeps its status. Bytes still in the library's
  // buffer are written here, so this call can be the first to report a full disk.
  if (std::fclose(f.stream) != 0 && status == 0) status = io_failure(f, write_failed);
  f.stream = nullptr;
  return status;
}

void fill_info(host::FileInfo& info, const std::string& path, const std::string& device,
               int32_t format, int32_t record_length, int32_t mode, double size, int32_t encoding) {
  // Points at the path held by the open file or the fileref, not at a copy, so the name holds only
  // as long as that does.
  info.name = path.c_str();
  info.name_length = static_cast<int32_t>(path.size());
  info.record_format = format;
  info.write_size = record_length;
  info.record_length = record_length;
  info.mode = mode;
  info.size = size;
  info.position_size = position_size;
  // Exactly eight characters, without a NUL.
  std::memcpy(info.device_type, padded8(device).data(), 8);
  info.encoding_id = encoding;
}

// ---- services

host::Status k_xxrasgn(char* fileref, void*, const char* device, const char* path, int32_t length, void*) {
  return files().assign(fileref, device, trimmed(path, length));
}

host::Status k_xxrasgl(char* fileref, void*, const char*, const char* location, int32_t location_length,
                       const char* name, int32_t name_length, int32_t location_is_fileref, int32_t, const char*) {
  // The location can only be given as a fileref; other forms are not served.
  if (location_is_fileref != 1) return host::status::not_supported;
  return files().assign_member(fileref, trimmed(location, location_length), trimmed(name, name_length));
}

host::Status k_xxrdasg(const char* fileref, void*) { return files().deassign(fileref); }

host::Status k_xxrinfo(host::FileHandle* handle, const char* fileref, void*, int32_t, intptr_t, host::FileInfo* info) {
  return files().info(handle, fileref, info);
}

host::Status k_xxropen(host::FileHandle** handle, const char* fileref, void*, host::FileOpenBlock* block) {
  return files().open(handle, fileref, block);
}

host::Status k_xxpos2b(host::FileHandle* handle, double* offset, const void* position) {
  return files().byte_offset(handle, offset, position);
}

host::Status k_xxflush(host::FileHandle* handle) { return files().flush(handle); }
host::Status k_xxclose(host::FileHandle* handle) { return files().close(handle); }
host::Status k_xxmclos(host::FileHandle* handle) { return files().close(handle); }
// The kernel opens no directories, so only a null directory handle is valid.
host::Status k_xxdclos(void* directory) { return directory ? host::status::bad_file_handle : 0; }

host::Status k_xxname(char* buffer, int32_t* length, const char* name, int32_t name_length,
                      const char* extension, const char* directory, int32_t directory_length) {
  std::string joined(trimmed(name, name_length));
  // Reads the extension as a field of eight blank-padded characters, so a shorter one must be
  // padded.
  std::string_view ext = extension ? trimmed(extension, 8) : std::string_view();
  if (!ext.empty()) joined += "." + std::string(ext);
  std::string_view dir = trimmed(directory, directory_length);
  // "report", "lst" and "/out" give "/out/report.lst". A name that begins with a slash keeps its
  // own directory.
  if (!dir.empty() && (joined.empty() || joined.front() != '/'))
    joined = std::string(dir) + (dir.back() == '/' ? "" : "/") + joined;
  return answer_name(joined, buffer, length);
}

host::Status k_xxname2(const char* name, int32_t name_length, char* path, int32_t* path_length,
                       char* directory, int32_t* directory_length) {
  std::string_view text = trimmed(name, name_length);
  if (text.empty()) return host::status::bad_file_request;
  std::string file(text);
  // Only a name that could be a fileref is looked up: "REPORT" may be one, "a.txt" is a path. A
  // short name that is not assigned is taken as a path too.
  if (text.size() <= 8 && text.find_first_of("/.") == std::string_view::npos) {
    if (const Files::Fileref* ref = files().find(text)) file = ref->path;
  }
  // A DUMMY fileref is found but has no path.
  if (file.empty()) return host::status::bad_file_request;
  std::error_code ec;
  // Works on the text of the path and does not follow symbolic links: "/a/b/../c.txt" becomes
  // "/a/c.txt", with directory "/a". A relative name starts from the current directory.
  std::filesystem::path full = std::filesystem::absolute(file, ec).lexically_normal();
  if (ec) return host::status::bad_file_request;
  host::Status status = answer_name(full.string(), path, path_length);
  if (host::failed(status) || !directory_length) return status;
  return answer_name(full.parent_path().string(), directory, directory_length);
}
}  // namespace

Files::Files() = default;
Files::~Files() { end(); }

void Files::end() {
  if (ended_) return;
  // Set before the work, so the destructor does nothing after an explicit end.
  ended_ = true;
  members_.end();
  // Streams are closed before the temporary directory is removed, as some may write there. A
  // failure is logged through current(), which must still answer at this point.
  for (auto& [handle, f] : open_) finish(*f);
  open_.clear();
  live_.clear();
  writing_.clear();
  filerefs_.clear();
  if (temporary_directory_.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(temporary_directory_, ec);
}

// Reads at most eight characters and stops at a NUL, so it takes both C strings and padded fields
// without one. Folds a to z only, whatever the locale: " out" gives "OUT". Device names are put in
// form by it too.
std::string Files::fileref_name(const char* fileref) {
  if (!fileref) return {};
  std::string name;
  for (int i = 0; i < 8 && fileref[i]; ++i) {
    char c = fileref[i];
    name += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  }
  while (!name.empty() && name.back() == ' ') name.pop_back();
  while (!name.empty() && name.front() == ' ') name.erase(0, 1);
  return name;
}

std::string Files::generated_name() {
  for (;;) {
    char name[16];
    // Always eight characters: a count of 42 gives "#LN00042". The count wraps after 99999, so
    // names still assigned are passed over.
    std::snprintf(name, sizeof name, "#LN%05d", ++generated_ % 100000);
    if (!filerefs_.count(name)) return name;
  }
}

const std::string& Files::temporary_directory() {
  if (!temporary_directory_.empty()) return temporary_directory_;
  const char* base = std::getenv("TMPDIR");
  // mkdtemp replaces the six X in place, so the pattern must be a string of our own.
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/kelXXXXXX";
  if (mkdtemp(pattern.data())) {
    temporary_directory_ = pattern;
  } else {
    // The name stays empty, so callers must test for that, and the next call tries again.
    current().log().message(message_set, no_temporary_directory, reason());
  }
  return temporary_directory_;
}

// Checks everything before it touches filerefs_, so a refused assignment leaves an earlier one of
// the same name as it was.
host::Status Files::assign(char* fileref, const char* device, std::string_view path,
                           int32_t encoding_id) {
  if (!fileref) return host::status::bad_file_request;
  std::string kind = fileref_name(device);
  if (kind.empty()) kind = "DISK";
  if (listed(kind, command_devices)) {
    current().log().message(message_set, command_device, padded8(kind).c_str());
    return host::status::device_refused;
  }
  if (!listed(kind, devices)) {
    current().log().message(message_set, unknown_device, padded8(kind).c_str());
    return host::status::device_refused;
  }
  Fileref ref{kind, {}, encoding_id};
  if (kind == "DISK") {
    if (path.empty()) return host::status::bad_file_request;
    // A path that begins or ends with a bar would be a pipe on this host.
    if (path.front() == '|' || path.back() == '|') {
      current().log().message(message_set, command_device, "PIPE    ");
      return host::status::device_refused;
    }
    // A file in a directory that does not exist can never be written. It is refused here, so
    // that a destination that writes its file only when it closes fails as it opens instead
    // of after it has drawn every page.
    std::error_code ec;
    const std::filesystem::path directory = std::filesystem::path(path).parent_path();
    // A bare name such as "a.txt" has an empty parent and lies in the current directory, so there
    // is nothing to check.
    if (!directory.empty() && !std::filesystem::is_directory(directory, ec)) {
      current().log().message(message_set, cannot_open, std::string(path).c_str(),
                              "its directory does not exist");
      current().log().reported(host::status::file_not_opened);
      return host::status::file_not_opened;
    }
    ref.path = std::string(path);
  } else if (kind == "TEMP") {
    const std::string& dir = temporary_directory();
    if (dir.empty()) return host::status::file_not_opened;
    // Only names the file; it comes into being when it is opened for writing. The running number
    // keeps two TEMP files apart even when a fileref is assigned again.
    ref.path = dir + "/temp" + std::to_string(++temporary_files_) + ".tmp";
  }
  std::string name = fileref_name(fileref);
  if (name.empty()) {
    name = generated_name();
    // The caller learns the generated name through this field, which must have room for eight
    // characters; no NUL is added.
    std::memcpy(fileref, padded8(name).data(), 8);
  }
  // Goes through deassign so that an old TEMP file is removed from disk. The new path has another
  // number, so the removal cannot hit it.
  if (filerefs_.count(name)) deassign(padded8(name).c_str());
  filerefs_[name] = std::move(ref);
  return 0;
}

host::Status Files::assign_member(char* fileref, std::string_view location, std::string_view name) {
  const Fileref* dir = find(location);
  if (!dir) return host::status::fileref_not_assigned;
  // A DISK fileref has a path that is not empty, since assign refuses one, so back() below is
  // valid.
  if (dir->device != "DISK" || name.empty()) return host::status::bad_file_request;
  // A copy of its own, because assigning to the same fileref erases the entry dir points to.
  std::string path = dir->path + (dir->path.back() == '/' ? "" : "/") + std::string(name);
  // Without a device assign takes DISK, and its checks of bars and of the directory apply to the
  // joined path.
  return assign(fileref, nullptr, path);
}

host::Status Files::deassign(const char* fileref) {
  auto it = filerefs_.find(fileref_name(fileref));
  if (it == filerefs_.end()) return host::status::fileref_not_assigned;
  // Files opened through the fileref hold copies of its name and path and stay open; on this host
  // an open stream outlives the removal of its name.
  if (it->second.device == "TEMP") std::remove(it->second.path.c_str());
  filerefs_.erase(it);
  return 0;
}

const Files::Fileref* Files::find(std::string_view name) const {
  // fileref_name would cut a longer name, and "REPORTFILE" would then find "REPORTFI".
  if (name.size() > 8) return nullptr;
  auto it = filerefs_.find(fileref_name(std::string(name).c_str()));
  return it == filerefs_.end() ? nullptr : &it->second;
}

// Compares addresses only, so it may be given any pointer, valid or not.
Files::OpenFile* Files::live(void* argument) {
  return live_.count(argument) ? static_cast<OpenFile*>(argument) : nullptr;
}

host::Status Files::open(host::FileHandle** handle, const char* fileref, host::FileOpenBlock* block) {
  if (!handle || !block) return host::status::bad_file_request;
  *handle = nullptr;
  std::string name = fileref_name(fileref);
  auto it = filerefs_.find(name);
  if (it == filerefs_.end()) return host::status::fileref_not_assigned;
  const Fileref& ref = it->second;
  int32_t mode = block->mode;
  bool input = mode & host::file_mode::input, output = mode & host::file_mode::output;
  // Input and output together count as an update, which keeps one stream for both.
  bool update = (mode & host::file_mode::update) || (input && output);
  if (!input && !output && !update) return host::status::bad_file_request;

  auto f = std::make_unique<OpenFile>();
  f->fileref = name;
  f->device = ref.device;
  f->path = ref.path;
  f->mode = mode;
  f->record_format = block->record_format;
  f->records = (block->record_format & host::record_format::record) != 0;
  f->prefixed = f->records && ref.device == "TEMP";
  // Reading ahead is limited to files that are never written, since a write would otherwise land
  // after the block and not after the record.
  f->blocks = f->prefixed && input && !output && !update;
  int64_t length = block->record_length;
  // The sign is dropped: -80 gives 80, and 0 gives 8192. The 64-bit type keeps the negation from
  // overflowing. The caller gets the result back in its block.
  if (length < 0) length = -length;
  if (length == 0 || length > INT32_MAX) length = default_record_length;
  f->record_length = static_cast<int32_t>(length);
  block->record_length = f->record_length;

  const int32_t encoding =
      (mode & host::file_mode::encoding) && block->encoding_id != 0 ? block->encoding_id
                                                                     : ref.encoding_id;
  if (encoding != 0) {
    if (!find_encoding(encoding)) return host::status::unknown_encoding;
    f->encoding_id = encoding;
    int32_t session = current().gcb()->encoding->current_id;
    // Without a session encoding, or with the same one on both sides, bytes pass as they are and
    // positions can be used.
    if (session != 0 && session != f->encoding_id) {
      host::Status status = 0;
      f->to_file = Transcoder::open(session, f->encoding_id, &status);
      if (f->to_file) f->from_file = Transcoder::open(f->encoding_id, session, &status);
      // One test covers both directions: from_file is also null when to_file could not be opened.
      if (!f->from_file) return status;
    }
  }

  // Two outputs of one run into one file would overwrite each other: the second is refused.
  const bool writes_disk = ref.device == "DISK" && (output || update);
  const std::string key = writes_disk ? same_file_key(ref.path) : std::string();
  // Decided before the file is opened, so that the refusal does not touch what the first writer
  // has written.
  if (one_writer_per_file_ && writes_disk && writing_.count(key)) {
    current().log().message(message_set, already_written, ref.path.c_str());
    return host::status::file_not_opened;
  }
  if (ref.device != "DUMMY") {
    std::string why;
    if (output || update) {
      // Every file written goes through the run's checks of its outputs.
      const int fd = outputs_.open(
          ref.path, update ? OutputFiles::Access::update : OutputFiles::Access::replace, why);
      if (fd >= 0 && !(f->stream = fdopen(fd, update ? "r+b" : "wb"))) {
        // The reason is taken before close, which may change errno.
        why = reason();
        ::close(fd);
      }
      // Registered only once a stream exists, so a failed open leaves no entry that would block
      // the next writer.
      if (f->stream && writes_disk) {
        outputs_.wrote(ref.path, fd);
        f->writing_key = key;
        writing_.insert(key);
      }
    } else {
      struct stat st;
      // A directory can be opened for reading on this host and would fail only at the first read,
      // so it is refused here. Setting errno to 0 otherwise clears what stat left, and the reason
      // is then that of fopen.
      errno = stat(ref.path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? EISDIR : 0;
      if (!errno) f->stream = std::fopen(ref.path.c_str(), "rb");
      if (!f->stream) why = reason();
    }
    if (!f->stream) {
      current().log().message(message_set, cannot_open, ref.path.c_str(), why.c_str());
      current().log().reported(host::status::file_not_opened);
      return host::status::file_not_opened;
    }
    if (output && !input && !update) {
      // The buffering must be chosen before the first transfer on the stream. If the library
      // refuses, direct stays false and the file gets a buffer below.
      f->direct = std::setvbuf(f->stream, nullptr, _IONBF, 0) == 0;
      if (f->direct) f->room = file_stream_block + 1;
    }
    if (!f->direct) {
      f->stream_buffer.reset(new char[file_stream_block]);
      std::setvbuf(f->stream, f->stream_buffer.get(), _IOFBF, file_stream_block);
    }
  }
  f->handle.argument = f.get();
  f->handle.entries = &file_entries;
  *handle = &f->handle;
  live_.insert(f.get());
  // std::move is only a cast here, so the key is taken while f still owns the object. The object
  // itself does not move, and the handle already given out stays valid.
  open_.emplace(&f->handle, std::move(f));
  return 0;
}

void Files::note_lost(const std::string& path) { lost_.insert(same_file_key(path)); }

void Files::forget(const OpenFile& f) {
  // Must run before open_ gives up the file, because it reads the file's key.
  live_.erase(&f);
  if (f.writing_key.empty()) return;
  // Erases a single entry, so that where writing_ holds the same key for another open file, that
  // one stays.
  if (auto it = writing_.find(f.writing_key); it != writing_.end()) writing_.erase(it);
}

bool Files::write_fails(const std::string& path) {
  // Counts the writes of all files together and fails exactly the one whose number is
  // fail_write_at_. The count goes up even when the path decides the answer.
  if (++writes_ == fail_write_at_) return true;
  return !full_file_.empty() && same_file_key(path) == same_file_key(full_file_);
}

std::set<std::string> Files::open_output() const {
  return {writing_.begin(), writing_.end()};
}

host::Status Files::close(host::FileHandle* handle) {
  auto it = open_.find(handle);
  if (it == open_.end()) return host::status::bad_file_handle;
  // The handle is dead after this call even when the status is a failure, since the file is
  // removed either way.
  host::Status status = finish(*it->second);
  forget(*it->second);
  open_.erase(it);
  return status;
}

host::Status Files::flush(host::FileHandle* handle) {
  auto it = open_.find(handle);
  if (it == open_.end()) return host::status::bad_file_handle;
  OpenFile& f = *it->second;
  if (!f.stream) return 0;
  // Two stages: kept records go to the stream, then the stream's buffer goes to the system. A
  // failure of the first ends the call.
  if (host::Status status = hand_over(f)) return status;
  if (std::fflush(f.stream) != 0) return io_failure(f, write_failed);
  return 0;
}

host::Status Files::info(host::FileHandle* handle, const char* fileref, host::FileInfo* info) {
  if (!info) return host::status::bad_file_request;
  struct stat st;
  // An open handle takes precedence, and the fileref is then not looked at.
  if (handle) {
    auto it = open_.find(handle);
    if (it == open_.end()) return host::status::bad_file_handle;
    OpenFile& f = *it->second;
    double size = 0;
    // Everything written so far must reach the system before fstat can count it. If a step fails,
    // or the file is DUMMY, the size answered is 0.
    if (f.stream && hand_over(f) == 0 && std::fflush(f.stream) == 0 && fstat(fileno(f.stream), &st) == 0)
      size = static_cast<double>(st.st_size);
    fill_info(*info, f.path, f.device, f.record_format, f.record_length, f.mode, size, f.encoding_id);
    return 0;
  }
  auto it = filerefs_.find(fileref_name(fileref));
  if (it == filerefs_.end()) return host::status::fileref_not_assigned;
  const Fileref& ref = it->second;
  // A file that does not exist yet has size 0 and is no error.
  double size = !ref.path.empty() && stat(ref.path.c_str(), &st) == 0 ? static_cast<double>(st.st_size) : 0;
  fill_info(*info, ref.path, ref.device, 0, default_record_length, 0, size, 0);
  return 0;
}

host::Status Files::byte_offset(host::FileHandle* handle, double* offset, const void* position) {
  // The handle only has to be open; the answer comes from the position alone and is the offset
  // that fill_entry stored.
  if (!open_.count(handle)) return host::status::bad_file_handle;
  if (!offset || !position) return host::status::bad_file_request;
  int64_t at;
  std::memcpy(&at, position, sizeof at);
  *offset = static_cast<double>(at);
  return 0;
}

void Files::install(ServiceTable& table) {
  KERNEL_INSTALL(table, xxrasgn, &k_xxrasgn);
  KERNEL_INSTALL(table, xxrasgl, &k_xxrasgl);
  KERNEL_INSTALL(table, xxrdasg, &k_xxrdasg);
  KERNEL_INSTALL(table, xxrinfo, &k_xxrinfo);
  KERNEL_INSTALL(table, xxropen, &k_xxropen);
  KERNEL_INSTALL(table, xxpos2b, &k_xxpos2b);
  KERNEL_INSTALL(table, xxflush, &k_xxflush);
  KERNEL_INSTALL(table, xxclose, &k_xxclose);
  // The yx names share the functions of their xx counterparts.
  KERNEL_INSTALL(table, yxropen, &k_xxropen);
  KERNEL_INSTALL(table, yxrinfo, &k_xxrinfo);
  KERNEL_INSTALL(table, yxclose, &k_xxclose);
  KERNEL_INSTALL(table, xxmclos, &k_xxmclos);
  KERNEL_INSTALL(table, xxdclos, &k_xxdclos);
  KERNEL_INSTALL(table, xxname, &k_xxname);
  KERNEL_INSTALL(table, xxname2, &k_xxname2);
  members_.install(table);
}

// Answers what the name should have been, to be put into a message, or an empty string when the
// name is accepted.
std::string file_name_fault(std::string_view name) {
  // Read as unsigned so that bytes of 0x80 and above, as in UTF-8 names, do not count as control
  // characters.
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7f) return "a file name without control characters";
  const std::filesystem::path path(name);
  if (path.is_absolute() || path.has_root_name() || path.has_root_directory())
    return "a file name relative to the output directory, not an absolute path";
  // Compares whole parts of the path: "a/../b" is refused, while "a..b" is an ordinary name.
  for (const auto& part : path)
    if (part == "..") return "a file name inside the output directory, without \"..\"";
  return "";
}

}  // namespace kernel
