// Printer font keys: what a font request comes to on one printer (printer, typeface, font
// code, character set), read from the printer's registry.
#pragma once
#include <cstdint>

#include "host/printing.h"

struct FontKey {
  host::CountedText<256> printer;
  host::CountedText<256> typeface;
  host::CountedText<256> font_code;
  host::CountedText<256> character_set;
};
