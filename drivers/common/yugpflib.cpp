// The system's face libraries (fontconfig, FreeType, HarfBuzz and its subsetter, FriBidi, ICU)
// are loaded at a driver's first call into them, not with the driver: most jobs draw no text
// beyond their printers' code pages and never call them, and loading them (a dozen shared
// objects, with their relocations) was a fifth of a short job's processor time. The drivers
// call the libraries by their own names; each name here is answered by the library's function
// of that name, looked up once in kelpdfaces, a shared object that carries nothing but its
// links to the libraries. It is opened from the directory of the module calling (or the
// build's module directory, for the tests linked with the drivers' code) and stays loaded
// until the process ends: fontconfig's configuration and the font list it reads belong to the
// process, and a driver module unloaded would otherwise leave the next driver to read the
// system's fonts again.
#include <dlfcn.h>
#include <fontconfig/fontconfig.h>
#include <fribidi.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <hb-subset.h>
#include <hb.h>
#include <unicode/uchar.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void* open_faces(const std::string& path) {
  return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
}

// The libraries' handle, opened at the first call.
void* faces() {
  static void* const handle = [] {
    void* opened = nullptr;
    Dl_info self{};
    if (dladdr(reinterpret_cast<void*>(&faces), &self) && self.dli_fname) {
      const std::string module = self.dli_fname;
      const size_t slash = module.rfind('/');
      opened = open_faces((slash == std::string::npos ? "." : module.substr(0, slash)) +
                          "/kelpdfaces.so");
    }
    if (!opened) opened = open_faces(KEL_MODULE_DIR "/kelpdfaces.so");
    if (!opened) {
      // The drivers are installed without the object that links them to the system's libraries.
      std::fprintf(stderr, "kel: the face libraries cannot be loaded: %s\n", dlerror());
      std::abort();
    }
    return opened;
  }();
  return handle;
}

void* face_function(const char* name) {
  void* function = dlsym(faces(), name);
  if (!function) {
    std::fprintf(stderr, "kel: the face libraries have no %s\n", name);
    std::abort();
  }
  return function;
}

}  // namespace

// ICU's names carry its version (u_charName is u_charName_72): the name looked up is the
// one the header makes.
#define KEL_FACE_NAME(name) KEL_FACE_NAME_TEXT(name)
#define KEL_FACE_NAME_TEXT(name) #name
#define KEL_FACE_CALL(result, name, parameters, arguments)                                   \
  extern "C" result name parameters {                                                        \
    using Function = decltype(&name);                                                        \
    static const auto call = reinterpret_cast<Function>(face_function(KEL_FACE_NAME(name))); \
    return call arguments;                                                                   \
  }

KEL_FACE_CALL(FT_Error, FT_Done_Face, (FT_Face a), (a))
KEL_FACE_CALL(FT_Error, FT_Done_FreeType, (FT_Library a), (a))
KEL_FACE_CALL(FT_UInt, FT_Get_Char_Index, (FT_Face a, FT_ULong b), (a, b))
KEL_FACE_CALL(const char*, FT_Get_Postscript_Name, (FT_Face a), (a))
KEL_FACE_CALL(void*, FT_Get_Sfnt_Table, (FT_Face a, FT_Sfnt_Tag b), (a, b))
KEL_FACE_CALL(FT_Error, FT_Init_FreeType, (FT_Library* a), (a))
KEL_FACE_CALL(FT_Error, FT_Load_Glyph, (FT_Face a, FT_UInt b, FT_Int32 c), (a, b, c))
KEL_FACE_CALL(FT_Error, FT_New_Face, (FT_Library a, const char* b, FT_Long c, FT_Face* d),
              (a, b, c, d))
KEL_FACE_CALL(FT_Error, FT_Render_Glyph, (FT_GlyphSlot a, FT_Render_Mode b), (a, b))
KEL_FACE_CALL(FT_Error, FT_Set_Char_Size,
              (FT_Face a, FT_F26Dot6 b, FT_F26Dot6 c, FT_UInt d, FT_UInt e), (a, b, c, d, e))
KEL_FACE_CALL(FcCharSet*, FcCharSetCopy, (FcCharSet* a), (a))
KEL_FACE_CALL(void, FcCharSetDestroy, (FcCharSet* a), (a))
KEL_FACE_CALL(FcBool, FcCharSetHasChar, (const FcCharSet* a, FcChar32 b), (a, b))
KEL_FACE_CALL(FcBool, FcConfigSubstitute, (FcConfig* a, FcPattern* b, FcMatchKind c), (a, b, c))
KEL_FACE_CALL(void, FcDefaultSubstitute, (FcPattern* a), (a))
KEL_FACE_CALL(void, FcFontSetDestroy, (FcFontSet* a), (a))
KEL_FACE_CALL(FcFontSet*, FcFontSort,
              (FcConfig* a, FcPattern* b, FcBool c, FcCharSet** d, FcResult* e), (a, b, c, d, e))
KEL_FACE_CALL(FcBool, FcPatternAddInteger, (FcPattern* a, const char* b, int c), (a, b, c))
KEL_FACE_CALL(FcBool, FcPatternAddString, (FcPattern* a, const char* b, const FcChar8* c),
              (a, b, c))
KEL_FACE_CALL(FcPattern*, FcPatternCreate, (), ())
KEL_FACE_CALL(void, FcPatternDestroy, (FcPattern* a), (a))
KEL_FACE_CALL(FcResult, FcPatternGetBool, (const FcPattern* a, const char* b, int c, FcBool* d),
              (a, b, c, d))
KEL_FACE_CALL(FcResult, FcPatternGetCharSet,
              (const FcPattern* a, const char* b, int c, FcCharSet** d), (a, b, c, d))
KEL_FACE_CALL(FcResult, FcPatternGetInteger, (const FcPattern* a, const char* b, int c, int* d),
              (a, b, c, d))
KEL_FACE_CALL(FcResult, FcPatternGetString, (const FcPattern* a, const char* b, int c, FcChar8** d),
              (a, b, c, d))
KEL_FACE_CALL(FriBidiCharType, fribidi_get_bidi_type, (FriBidiChar a), (a))
KEL_FACE_CALL(void, fribidi_get_bidi_types,
              (const FriBidiChar* a, const FriBidiStrIndex b, FriBidiCharType* c), (a, b, c))
KEL_FACE_CALL(void, fribidi_get_bracket_types,
              (const FriBidiChar* a, const FriBidiStrIndex b, const FriBidiCharType* c,
               FriBidiBracketType* d),
              (a, b, c, d))
KEL_FACE_CALL(FriBidiLevel, fribidi_get_par_embedding_levels_ex,
              (const FriBidiCharType* a, const FriBidiBracketType* b, const FriBidiStrIndex c,
               FriBidiParType* d, FriBidiLevel* e),
              (a, b, c, d, e))
KEL_FACE_CALL(hb_blob_t*, hb_blob_create_from_file_or_fail, (const char* a), (a))
KEL_FACE_CALL(void, hb_blob_destroy, (hb_blob_t* a), (a))
KEL_FACE_CALL(const char*, hb_blob_get_data, (hb_blob_t* a, unsigned int* b), (a, b))
KEL_FACE_CALL(unsigned int, hb_blob_get_length, (hb_blob_t* a), (a))
KEL_FACE_CALL(void, hb_buffer_add_utf8,
              (hb_buffer_t* a, const char* b, int c, unsigned int d, int e), (a, b, c, d, e))
KEL_FACE_CALL(void, hb_buffer_clear_contents, (hb_buffer_t* a), (a))
KEL_FACE_CALL(hb_buffer_t*, hb_buffer_create, (), ())
KEL_FACE_CALL(void, hb_buffer_destroy, (hb_buffer_t* a), (a))
KEL_FACE_CALL(hb_glyph_info_t*, hb_buffer_get_glyph_infos, (hb_buffer_t* a, unsigned int* b),
              (a, b))
KEL_FACE_CALL(hb_glyph_position_t*, hb_buffer_get_glyph_positions,
              (hb_buffer_t* a, unsigned int* b), (a, b))
KEL_FACE_CALL(void, hb_buffer_guess_segment_properties, (hb_buffer_t* a), (a))
KEL_FACE_CALL(void, hb_buffer_set_direction, (hb_buffer_t* a, hb_direction_t b), (a, b))
KEL_FACE_CALL(void, hb_buffer_set_flags, (hb_buffer_t* a, hb_buffer_flags_t b), (a, b))
KEL_FACE_CALL(hb_face_t*, hb_face_create, (hb_blob_t* a, unsigned int b), (a, b))
KEL_FACE_CALL(hb_face_t*, hb_face_create_for_tables,
              (hb_reference_table_func_t a, void* b, hb_destroy_func_t c), (a, b, c))
KEL_FACE_CALL(void, hb_face_destroy, (hb_face_t* a), (a))
KEL_FACE_CALL(unsigned int, hb_face_get_glyph_count, (const hb_face_t* a), (a))
KEL_FACE_CALL(unsigned int, hb_face_get_upem, (const hb_face_t* a), (a))
KEL_FACE_CALL(hb_face_t*, hb_face_reference, (hb_face_t* a), (a))
KEL_FACE_CALL(hb_blob_t*, hb_face_reference_blob, (hb_face_t* a), (a))
KEL_FACE_CALL(hb_blob_t*, hb_face_reference_table, (const hb_face_t* a, hb_tag_t b), (a, b))
KEL_FACE_CALL(void, hb_face_set_glyph_count, (hb_face_t* a, unsigned int b), (a, b))
KEL_FACE_CALL(void, hb_face_set_upem, (hb_face_t* a, unsigned int b), (a, b))
KEL_FACE_CALL(hb_font_t*, hb_font_create, (hb_face_t* a), (a))
KEL_FACE_CALL(void, hb_font_destroy, (hb_font_t* a), (a))
KEL_FACE_CALL(hb_bool_t, hb_font_get_glyph_extents,
              (hb_font_t* a, hb_codepoint_t b, hb_glyph_extents_t* c), (a, b, c))
KEL_FACE_CALL(hb_position_t, hb_font_get_glyph_h_advance, (hb_font_t* a, hb_codepoint_t b), (a, b))
KEL_FACE_CALL(void, hb_font_set_scale, (hb_font_t* a, int b, int c), (a, b, c))
KEL_FACE_CALL(hb_codepoint_t, hb_map_get, (const hb_map_t* a, hb_codepoint_t b), (a, b))
KEL_FACE_CALL(void, hb_set_add, (hb_set_t* a, hb_codepoint_t b), (a, b))
KEL_FACE_CALL(void, hb_set_clear, (hb_set_t* a), (a))
KEL_FACE_CALL(void, hb_shape,
              (hb_font_t* a, hb_buffer_t* b, const hb_feature_t* c, unsigned int d), (a, b, c, d))
KEL_FACE_CALL(hb_subset_input_t*, hb_subset_input_create_or_fail, (), ())
KEL_FACE_CALL(void, hb_subset_input_destroy, (hb_subset_input_t* a), (a))
KEL_FACE_CALL(hb_set_t*, hb_subset_input_glyph_set, (hb_subset_input_t* a), (a))
KEL_FACE_CALL(hb_set_t*, hb_subset_input_set, (hb_subset_input_t* a, hb_subset_sets_t b), (a, b))
KEL_FACE_CALL(void, hb_subset_input_set_flags, (hb_subset_input_t* a, unsigned b), (a, b))
KEL_FACE_CALL(hb_set_t*, hb_subset_input_unicode_set, (hb_subset_input_t* a), (a))
KEL_FACE_CALL(hb_subset_plan_t*, hb_subset_plan_create_or_fail,
              (hb_face_t* a, const hb_subset_input_t* b), (a, b))
KEL_FACE_CALL(void, hb_subset_plan_destroy, (hb_subset_plan_t* a), (a))
KEL_FACE_CALL(hb_face_t*, hb_subset_plan_execute_or_fail, (hb_subset_plan_t* a), (a))
KEL_FACE_CALL(const hb_map_t*, hb_subset_plan_old_to_new_glyph_mapping, (const hb_subset_plan_t* a),
              (a))
KEL_FACE_CALL(hb_tag_t, hb_tag_from_string, (const char* a, int b), (a, b))
KEL_FACE_CALL(hb_unicode_funcs_t*, hb_unicode_funcs_get_default, (), ())
KEL_FACE_CALL(hb_unicode_general_category_t, hb_unicode_general_category,
              (hb_unicode_funcs_t* a, hb_codepoint_t b), (a, b))
KEL_FACE_CALL(int32_t, u_charName,
              (UChar32 a, UCharNameChoice b, char* c, int32_t d, UErrorCode* e), (a, b, c, d, e))
KEL_FACE_CALL(UBool, u_hasBinaryProperty, (UChar32 a, UProperty b), (a, b))
