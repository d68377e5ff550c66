// Colour names in every notation a user can write (hexadecimal, HLS and HSV codes, grey
// levels, CMYK, display-manager names, basic colour words, colour-naming phrases such as
// "light grayish blue", abbreviated codes such as "VPAV", and site names from the registry):
// ggcolor recognises the notation and answers the colour in the model the caller asks for.
// The recognisers, converters and model conversions it is built from stand beside it.
#pragma once
#include <cstdint>

namespace kel {

namespace colour_model {
constexpr int32_t rgb = 0;
constexpr int32_t cmy = 1;
constexpr int32_t cmyk = 2;
constexpr int32_t hls = 3;        // hue 0 = blue, 120 = red, 240 = green
constexpr int32_t hsv = 4;        // hue 0 = red
constexpr int32_t hsv_also = 5;
constexpr int32_t grey = 6;
constexpr int32_t rgb_bytes = 7;  // red, green, blue bytes in the first three bytes of component[0]
}  // namespace colour_model

// What ggcolor recognised.
namespace colour_kind {
constexpr int32_t unknown = 0;      // mid grey
constexpr int32_t cx = 1;           // "CXrrggbb"
constexpr int32_t hls = 2;          // "Hhhhllss"
constexpr int32_t grey = 3;         // "GRAYgg", "GREYgg"
constexpr int32_t cmyk = 4;         // "ccmmyykk"
constexpr int32_t hsv = 5;          // "Vhhhssvv"
constexpr int32_t phrase = 6;       // "light grayish blue"
constexpr int32_t display = 7;      // "DMRED"
constexpr int32_t basic = 8;        // "RED"
constexpr int32_t abbreviated = 9;  // "VPAV"
constexpr int32_t hash = 10;        // "#rrggbb"
constexpr int32_t site = 11;        // a name in the registry's COLORNAMES
}  // namespace colour_kind

// The caller's colour request: the model wanted, the black generation factor used when
// converting to CMYK, and up to four components (0.0-1.0; a hue in degrees) in component
// order of the model's name (HLS: hue, lightness, saturation).
struct ColourRequest {
  int32_t model;
  double black_generation;
  union {
    double component[4];
    uint8_t rgb[3];  // model 7
  };
};

// Recognises the text (any case, trailing blanks ignored) and fills the request's
// components in its model; answers the colour kind. The fourth argument is not read.
int32_t ggcolor(const char* text, int32_t length, ColourRequest* request, void* unused);
// ggcolor with model 7; on success red, green and blue go to bytes 8, 9 and 10 of out.
int32_t getcolor(const char* text, int32_t length, uint8_t* out);
// 1 when the registry names the colour (COLORNAMES, the subkey its value ACTIVE names, a
// 3-byte value of byte type named by the text): red, green, blue into out's components.
int32_t regcolor(const char* text, int32_t length, ColourRequest* out);

// Recognisers: a 1-based table index or a packed code, 0 when the text is not of the kind.
// The text is upper case.
int32_t is_BASIC_clr(const char* text, int32_t length);
int32_t is_DM_clr(const char* text, int32_t length);
int32_t is_CNS_clr(const char* text, int32_t length);
int32_t is_TERSCOL_clr(const char* text, int32_t length);
// Converters: RGB components (CNS_id2clr: hue, lightness, saturation) of a recogniser's answer.
void BASIC_id2clr(int32_t index, double* rgb);
void DM_id2clr(int32_t index, double* rgb);
void CNS_id2clr(int32_t code, double* hls);
void TERSCOL_id2clr(int32_t code, double* rgb);
// The prefix matcher of the phrase and code tables: the 1-based index of the first entry
// that the text continues with at *position (which moves past it), 0 when none does.
int32_t ggclkup(const char* text, int32_t length, int32_t* position, const char* const* table, int32_t count);
// The value of count hexadecimal digits (upper case).
int32_t gdcvhex(const char* text, int32_t count);

// Model conversions on component arrays (hue in degrees).
void gray2rgb(double level, double* rgb);
// The grey level of a colour; when the colour was not grey already and a name is given,
// message 249/121 says which grey it became.
double rgb2gray(const double* rgb, const char* name, int32_t length);
void hls2rgb(const double* hls, double* rgb);
void rgb2hls(const double* rgb, double* hls);
void hsv2rgb(const double* hsv, double* rgb);
void rgb2hsv(const double* rgb, double* hsv);
void cmyk2rgb(const double* cmyk, double* rgb);
void cmyk2cmy(const double* cmyk, double* cmy);
void rgb2cmyk(const double* rgb, double black_generation, double* cmyk);
void rgb2cmy(const double* rgb, double* cmy);
// The HLS segment value at hue x (degrees, wrapped once into 0-360).
double rgb(double m1, double m2, double x);

// Release routine of the per-task colour cache.
void ggcchln(void* cache);

}  // namespace kel
