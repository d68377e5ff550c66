// The system's image libraries (libpng, giflib, libjpeg) and SQLite are loaded at the kernel's
// first call into them, not with kelhost: only a job that writes or reads a graph's image
// calls the first three, and only one with a data set (a DS destination, a library of data
// sets) calls SQLite; loading and relocating the four at every start cost a short job some 60
// page faults. The kernel calls the libraries by their own names; each name here is answered
// by the library's function of that name, looked up once in kelsyslibs, a shared object beside
// the modules that carries nothing but its links to the libraries. It stays loaded until the
// process ends.
#include <dlfcn.h>
#include <gif_lib.h>
#include <png.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <string>

// After <cstdio>: the header uses FILE without including it.
#include <jpeglib.h>

#include "kernel/core/shipped_files.h"

namespace {

// The libraries' handle, opened at the first call: from the modules' directory (an installed
// kelhost's, or the build's).
void* system_libraries() {
  static void* const handle = [] {
    const std::string path = kernel::shipped_files().modules + "/kelsyslibs.so";
    void* opened = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!opened) {
      // kelhost is installed without the object that links it to the system's libraries.
      std::fprintf(stderr, "kel: the image and data-set libraries cannot be loaded: %s\n", dlerror());
      std::abort();
    }
    return opened;
  }();
  return handle;
}

void* library_function(const char* name) {
  void* function = dlsym(system_libraries(), name);
  if (!function) {
    std::fprintf(stderr, "kel: the image and data-set libraries have no %s\n", name);
    std::abort();
  }
  return function;
}

}  // namespace

#define KEL_LIBRARY_CALL(result, name, parameters, arguments)                              \
  extern "C" result name parameters {                                                      \
    using Function = decltype(&name);                                                      \
    static const auto call = reinterpret_cast<Function>(library_function(#name));          \
    return call arguments;                                                                 \
  }

// libpng
KEL_LIBRARY_CALL(png_infop, png_create_info_struct, (png_const_structrp a), (a))
KEL_LIBRARY_CALL(png_structp, png_create_write_struct,
                 (png_const_charp a, png_voidp b, png_error_ptr c, png_error_ptr d), (a, b, c, d))
KEL_LIBRARY_CALL(void, png_destroy_write_struct, (png_structpp a, png_infopp b), (a, b))
KEL_LIBRARY_CALL(void, png_init_io, (png_structrp a, png_FILE_p b), (a, b))
KEL_LIBRARY_CALL(void, png_set_IHDR,
                 (png_const_structrp a, png_inforp b, png_uint_32 c, png_uint_32 d, int e, int f,
                  int g, int h, int i),
                 (a, b, c, d, e, f, g, h, i))
KEL_LIBRARY_CALL(void, png_set_PLTE, (png_structrp a, png_inforp b, png_const_colorp c, int d),
                 (a, b, c, d))
KEL_LIBRARY_CALL(jmp_buf*, png_set_longjmp_fn, (png_structrp a, png_longjmp_ptr b, size_t c),
                 (a, b, c))
KEL_LIBRARY_CALL(void, png_write_end, (png_structrp a, png_inforp b), (a, b))
KEL_LIBRARY_CALL(void, png_write_info, (png_structrp a, png_const_inforp b), (a, b))
KEL_LIBRARY_CALL(void, png_write_row, (png_structrp a, png_const_bytep b), (a, b))
KEL_LIBRARY_CALL(int, png_image_begin_read_from_file, (png_imagep a, const char* b), (a, b))
KEL_LIBRARY_CALL(int, png_image_finish_read,
                 (png_imagep a, png_const_colorp b, void* c, png_int_32 d, void* e), (a, b, c, d, e))
KEL_LIBRARY_CALL(void, png_image_free, (png_imagep a), (a))
KEL_LIBRARY_CALL(int, png_sig_cmp, (png_const_bytep a, size_t b, size_t c), (a, b, c))

// giflib
KEL_LIBRARY_CALL(GifFileType*, EGifOpenFileHandle, (const int a, int* b), (a, b))
KEL_LIBRARY_CALL(int, EGifCloseFile, (GifFileType* a, int* b), (a, b))
KEL_LIBRARY_CALL(int, EGifPutScreenDesc,
                 (GifFileType* a, const int b, const int c, const int d, const int e,
                  const ColorMapObject* f),
                 (a, b, c, d, e, f))
KEL_LIBRARY_CALL(int, EGifPutImageDesc,
                 (GifFileType* a, const int b, const int c, const int d, const int e, const bool f,
                  const ColorMapObject* g),
                 (a, b, c, d, e, f, g))
KEL_LIBRARY_CALL(int, EGifPutLine, (GifFileType* a, GifPixelType* b, int c), (a, b, c))
KEL_LIBRARY_CALL(ColorMapObject*, GifMakeMapObject, (int a, const GifColorType* b), (a, b))
KEL_LIBRARY_CALL(void, GifFreeMapObject, (ColorMapObject* a), (a))

// libjpeg
KEL_LIBRARY_CALL(struct jpeg_error_mgr*, jpeg_std_error, (struct jpeg_error_mgr* a), (a))
KEL_LIBRARY_CALL(void, jpeg_CreateCompress, (j_compress_ptr a, int b, size_t c), (a, b, c))
KEL_LIBRARY_CALL(void, jpeg_CreateDecompress, (j_decompress_ptr a, int b, size_t c), (a, b, c))
KEL_LIBRARY_CALL(void, jpeg_destroy_compress, (j_compress_ptr a), (a))
KEL_LIBRARY_CALL(void, jpeg_destroy_decompress, (j_decompress_ptr a), (a))
KEL_LIBRARY_CALL(void, jpeg_stdio_dest, (j_compress_ptr a, FILE* b), (a, b))
KEL_LIBRARY_CALL(void, jpeg_stdio_src, (j_decompress_ptr a, FILE* b), (a, b))
KEL_LIBRARY_CALL(void, jpeg_set_defaults, (j_compress_ptr a), (a))
KEL_LIBRARY_CALL(void, jpeg_set_quality, (j_compress_ptr a, int b, boolean c), (a, b, c))
KEL_LIBRARY_CALL(void, jpeg_start_compress, (j_compress_ptr a, boolean b), (a, b))
KEL_LIBRARY_CALL(JDIMENSION, jpeg_write_scanlines, (j_compress_ptr a, JSAMPARRAY b, JDIMENSION c),
                 (a, b, c))
KEL_LIBRARY_CALL(void, jpeg_finish_compress, (j_compress_ptr a), (a))
KEL_LIBRARY_CALL(int, jpeg_read_header, (j_decompress_ptr a, boolean b), (a, b))
KEL_LIBRARY_CALL(boolean, jpeg_start_decompress, (j_decompress_ptr a), (a))
KEL_LIBRARY_CALL(JDIMENSION, jpeg_read_scanlines, (j_decompress_ptr a, JSAMPARRAY b, JDIMENSION c),
                 (a, b, c))
KEL_LIBRARY_CALL(boolean, jpeg_finish_decompress, (j_decompress_ptr a), (a))

// SQLite
KEL_LIBRARY_CALL(int, sqlite3_open_v2, (const char* a, sqlite3** b, int c, const char* d),
                 (a, b, c, d))
KEL_LIBRARY_CALL(int, sqlite3_close, (sqlite3* a), (a))
KEL_LIBRARY_CALL(int, sqlite3_close_v2, (sqlite3* a), (a))
KEL_LIBRARY_CALL(const char*, sqlite3_errmsg, (sqlite3* a), (a))
KEL_LIBRARY_CALL(int, sqlite3_exec,
                 (sqlite3* a, const char* b, int (*c)(void*, int, char**, char**), void* d, char** e),
                 (a, b, c, d, e))
KEL_LIBRARY_CALL(int, sqlite3_prepare_v2,
                 (sqlite3* a, const char* b, int c, sqlite3_stmt** d, const char** e), (a, b, c, d, e))
KEL_LIBRARY_CALL(int, sqlite3_step, (sqlite3_stmt* a), (a))
KEL_LIBRARY_CALL(int, sqlite3_reset, (sqlite3_stmt* a), (a))
KEL_LIBRARY_CALL(int, sqlite3_finalize, (sqlite3_stmt* a), (a))
KEL_LIBRARY_CALL(int, sqlite3_bind_double, (sqlite3_stmt* a, int b, double c), (a, b, c))
KEL_LIBRARY_CALL(int, sqlite3_bind_int64, (sqlite3_stmt* a, int b, sqlite3_int64 c), (a, b, c))
KEL_LIBRARY_CALL(int, sqlite3_bind_null, (sqlite3_stmt* a, int b), (a, b))
KEL_LIBRARY_CALL(int, sqlite3_bind_text, (sqlite3_stmt* a, int b, const char* c, int d, void (*e)(void*)),
                 (a, b, c, d, e))
KEL_LIBRARY_CALL(int, sqlite3_column_int, (sqlite3_stmt* a, int b), (a, b))
KEL_LIBRARY_CALL(const unsigned char*, sqlite3_column_text, (sqlite3_stmt* a, int b), (a, b))
