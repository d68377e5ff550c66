// Image files of the image services module: PNG and JPEG files read as 8-bit RGB, the
// default image the help catalog ships (KELHELP.C0C0C.MSGQUEST), and zlnammk, which makes
// the file name of a "FILEREF:" or "ENTRY:" image text.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/status.h"

namespace kernel {

class Catalogs;
class ServiceTable;

struct RgbImage {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> samples;  // red, green, blue per pixel, row after row
};

// The most pixels an image file may hold (a 600 dots per inch scan of a letter page has 34
// million); a file whose header claims more is refused with a warning before it is
// decoded, and the reader shows the default image in its place.
inline constexpr uint64_t most_image_pixels = 40'000'000;

// Reads a PNG or a JPEG file (told apart by their first bytes); false when it is neither or
// cannot be read. Transparent pixels are laid on white.
bool read_image_file(const std::string& path, RgbImage& image);

// Writes the default image into KELHELP.C0C0C where it is absent.
host::Status ship_default_image(Catalogs& catalogs);

void install_image_names(ServiceTable& table);

}  // namespace kernel
