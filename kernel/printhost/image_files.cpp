// Image files of the image services module: PNG (libpng's simplified reader) and JPEG
// (libjpeg) files read as 8-bit RGB, the shipped default image, and the file names zlnammk
// makes of filerefs and catalog entries.
#include "kernel/printhost/image_files.h"

#include <cctype>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string_view>

#include <jpeglib.h>
#include <png.h>

#include "host/files.h"
#include "host/services.h"
#include "kernel/core/kernel.h"
#include "kernel/core/log.h"
#include "kernel/core/memory.h"
#include "kernel/core/services.h"
#include "kernel/files/catalogs.h"
#include "kernel/files/files.h"

namespace kernel {

namespace {

constexpr const char* help_library = "KELHELP";
constexpr const char* image_catalog = "C0C0C";
// Blank-padded to exactly eight bytes with no terminating zero, so it is copied and passed by its
// size and never treated as a C string.
constexpr char image_member_type[8] = {'I', 'M', 'A', 'G', 'E', ' ', ' ', ' '};
constexpr int32_t fileref_kind = 3;
constexpr int32_t entry_kind = 5;

// A blue disc with a white question mark, 24 by 24 pixels.
constexpr uint8_t question_image[] = {
#include "kernel/printhost/msgquest.inc"
};

// An image whose header claims more pixels than an image may have is refused before a
// sample is decoded: its samples would take memory the file never paid for.
bool too_many_pixels(const std::string& path, uint64_t width, uint64_t height) {
  // The 64-bit parameters keep the product from wrapping for the sizes a header can claim. The
  // limit itself is allowed: 8000 by 5000 is exactly 40,000,000 and passes, 8000 by 5001 is
  // refused.
  if (width * height <= most_image_pixels) return false;
  // Said once: a page reads its images again as it is measured and drawn.
  current().log().literal_once("WARNING: The image file " + visible_text(path) + " is " +
                               std::to_string(width) + " by " + std::to_string(height) +
                               " pixels, more than the " + std::to_string(most_image_pixels) +
                               " an image may have.");
  return true;
}

// Two steps of libpng: the header is read first, so that the pixel limit is checked before the
// samples are allocated, then the rest is decoded. A failure of the second step leaves image with
// its size already set, so a caller must not use image after false.
bool read_png(const std::string& path, RgbImage& image) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
  if (too_many_pixels(path, png.width, png.height)) {
    // A read that has begun but is not finished still holds libpng's state, which has to be freed
    // here. A finish that succeeds frees it itself.
    png_image_free(&png);
    return false;
  }
  png.format = PNG_FORMAT_RGB;
  image.width = static_cast<int32_t>(png.width);
  image.height = static_cast<int32_t>(png.height);
  // The format has to be set before this, since the macro derives the size from it: at three bytes
  // a pixel, 24 by 24 pixels take 1728 bytes.
  image.samples.resize(PNG_IMAGE_SIZE(png));
  png_color white{255, 255, 255};
  // The requested format has no alpha channel, so libpng composes transparent pixels on the given
  // white. A row stride of 0 means rows packed without padding, which is how RgbImage holds them.
  if (!png_image_finish_read(&png, &white, image.samples.data(), 0, nullptr)) {
    png_image_free(&png);
    return false;
  }
  return image.width > 0 && image.height > 0;
}

// The manager must stay the first member: libjpeg hands back only a pointer to it, and jpeg_failed
// casts that pointer to the whole struct to reach the jump buffer.
struct JpegError {
  jpeg_error_mgr manager;
  std::jmp_buf back;
};

// Replaces libjpeg's default error_exit, which would end the process. An error handler of libjpeg
// may not return to it, hence the jump back into decode_jpeg.
[[noreturn]] void jpeg_failed(j_common_ptr info) {
  std::longjmp(reinterpret_cast<JpegError*>(info->err)->back, 1);
}

// Kept free of objects with destructors between setjmp and the reads that may jump back.
bool decode_jpeg(const std::string& path, std::FILE* file, jpeg_decompress_struct& info,
                 RgbImage& image) {
  JpegError error{};
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = &jpeg_failed;
  // The jump target has to be set before the first libjpeg call that can fail. Any error in the
  // calls below arrives here as a nonzero return, and the decompressor's memory is released before
  // the failure is reported.
  if (setjmp(error.back)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, file);
  jpeg_read_header(&info, TRUE);
  if (too_many_pixels(path, info.image_width, info.image_height)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  // Set between reading the header and starting the decompression, because the header read chooses
  // a default and the start fixes it. Three components a pixel are what the sample size and row
  // offsets below rely on.
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  image.width = static_cast<int32_t>(info.output_width);
  image.height = static_cast<int32_t>(info.output_height);
  image.samples.resize(static_cast<size_t>(image.width) * image.height * 3);
  while (info.output_scanline < info.output_height) {
    // The row's offset comes from output_scanline, which libjpeg advances after each read: at 100
    // pixels a row, scanline 2 is written from byte 600.
    JSAMPROW row = image.samples.data() + static_cast<size_t>(info.output_scanline) * image.width * 3;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return image.width > 0 && image.height > 0;
}

// The file handle and the decompressor belong to this frame, which the error jump does not unwind.
// The handle is therefore closed on every way out, and the decompressor's contents stay defined
// after the jump.
bool read_jpeg(const std::string& path, RgbImage& image) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) return false;
  jpeg_decompress_struct info{};
  return decode_jpeg(path, file.get(), info, image);
}

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// The bytes of a catalog entry "library.catalog.entry" (type IMAGE) or
// "library.catalog.entry.type", copied into a file of the run's temporary directory.
std::string entry_file(std::string_view text) {
  // Splits at each dot and keeps empty parts, so "A..C" gives an empty middle part, which the
  // check below refuses.
  std::vector<std::string> parts;
  for (size_t at = 0;;) {
    const size_t dot = text.find('.', at);
    parts.emplace_back(text.substr(at, dot == std::string_view::npos ? dot : dot - at));
    if (dot == std::string_view::npos) break;
    at = dot + 1;
  }
  if (parts.size() < 3 || parts.size() > 4) return {};
  // Names of libraries, catalogs, entries and types: letters, digits and underscores only,
  // so that no part reaches outside the catalogs' root or the temporary directory.
  for (const std::string& part : parts) {
    if (part.empty() || part.size() > 32) return {};
    for (char c : part)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return {};
  }
  Kernel& k = current();
  void* catalog = nullptr;
  if (host::failed(k.catalogs().open_catalog(parts[0], parts[1], host::catalog_mode::read, &catalog)))
    return {};
  host::EntryBlock block{};
  block.catalog = catalog;
  block.name_length = static_cast<int16_t>(parts[2].size());
  std::memcpy(block.name, parts[2].data(), parts[2].size());
  // The type field is blank-filled first, so a type shorter than the field stays padded after its
  // characters are copied in.
  std::memset(block.type, ' ', sizeof block.type);
  if (parts.size() == 4) {
    if (parts[3].size() > sizeof block.type) {
      k.catalogs().close_catalog(catalog);
      return {};
    }
    std::memcpy(block.type, parts[3].data(), parts[3].size());
  } else {
    std::memcpy(block.type, image_member_type, sizeof block.type);
  }
  block.mode = host::member_mode::read;
  void* member = nullptr;
  std::string bytes;
  bool whole = !host::failed(k.catalogs().open_member(&block, &member, false));
  if (whole) {
    std::vector<char> buffer(64 * 1024);
    for (;;) {
      // A fresh block for each read, since length goes in as the buffer's size and comes back as
      // the record's length. Reusing the block would offer the next read only the previous
      // record's length.
      host::RecordBlock record{};
      record.record = buffer.data();
      record.length = static_cast<int32_t>(buffer.size());
      const host::Status status = k.catalogs().read(member, &record);
      if (status == host::status::end_of_records) break;
      // A record longer than the buffer arrives cut, and joining it would damage the image without
      // notice, so it spoils the whole entry just as a read error does.
      if (host::failed(status) || status == host::status::record_cut) {
        whole = false;
        break;
      }
      bytes.append(buffer.data(), static_cast<size_t>(record.length));
    }
    k.catalogs().close_member(member);
  }
  k.catalogs().close_catalog(catalog);
  const std::string& directory = k.files().temporary_directory();
  if (!whole || directory.empty()) return {};
  // The file is named by the whole text in upper case, so different spellings of one name share a
  // file, which is rewritten each time.
  std::string path = directory + "/" + upper(text);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  // The stream is tested after the close, so that a failed open, write or final flush gives an
  // empty path instead of the name of an incomplete file.
  return out ? path : std::string{};
}

// Returns a terminated name allocated from the caller's pool, or null with a length of 0 when no
// file can be named. A fileref answers only when it is assigned to device DISK; an entry is first
// copied to a temporary file by entry_file. The length leaves out the terminating zero.
char* k_zlnammk(void*, host::PoolObject* pool, int32_t kind, int32_t count, const char* const* texts,
                int32_t* length) {
  if (length) *length = 0;
  if (count < 1 || !texts || !texts[0] || !pool) return nullptr;
  const std::string_view text(texts[0]);
  std::string path;
  if (kind == fileref_kind) {
    const Files::Fileref* fileref = current().files().find(text);
    if (fileref && fileref->device == "DISK") path = fileref->path;
  } else if (kind == entry_kind) {
    path = entry_file(text);
  }
  if (path.empty()) return nullptr;
  auto* name = static_cast<char*>(current().memory().allocate(pool, path.size() + 1, 0));
  if (!name) return nullptr;
  std::memcpy(name, path.c_str(), path.size() + 1);
  if (length) *length = static_cast<int32_t>(path.size());
  return name;
}

}  // namespace

// Clears image first, so that nothing of an earlier picture survives, then chooses the decoder by
// content and not by the file's extension. A file shorter than eight bytes is refused even if it
// starts like a JPEG.
bool read_image_file(const std::string& path, RgbImage& image) {
  image = RgbImage{};
  unsigned char head[8]{};
  {
    std::ifstream in(path, std::ios::binary);
    if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return false;
  }
  if (png_sig_cmp(head, 0, sizeof head) == 0) return read_png(path, image);
  if (head[0] == 0xFF && head[1] == 0xD8) return read_jpeg(path, image);
  return false;
}

// An existing member is left alone: open_absent_member then succeeds with a null member, and the
// function returns success without writing. Once the catalog is open, it is closed on each path.
host::Status ship_default_image(Catalogs& catalogs) {
  void* catalog = nullptr;
  host::Status status = catalogs.open_catalog(help_library, image_catalog, host::catalog_mode::create, &catalog);
  if (host::failed(status)) return status;
  void* member = nullptr;
  status = catalogs.open_absent_member(catalog, "MSGQUEST", image_member_type, &member);
  if (!host::failed(status) && member) {
    host::RecordBlock record{};
    record.record = const_cast<uint8_t*>(question_image);
    record.length = static_cast<int32_t>(sizeof question_image);
    record.type = 1;
    status = catalogs.write(member, &record);
    const host::Status closed = catalogs.close_member(member);
    // The first failure is the one reported: the close's status counts only when the write
    // succeeded.
    if (!host::failed(status)) status = closed;
  }
  catalogs.close_catalog(catalog);
  return status;
}

void install_image_names(ServiceTable& table) { KERNEL_INSTALL(table, zlnammk, &k_zlnammk); }

}  // namespace kernel
