// The PCL job header and the raster writers. Command bytes go through the channel's fourth
// transcoder when the output is in the session encoding; data blocks (raster rows, the
// palette's and the colour treatment's bytes) go as they stand.
//
// The driver keeps a copy of the printer's raster state and follows it as a PCL printer
// does: every row transfer, in any mode, becomes its plane's seed; ESC*r1A, ESC*b#Y and
// ESC*rC zero the seeds and ESC*rC sets the mode to 0; a row sent in another mode than the
// printer's announces its mode; delta rows cover the whole plane row.
#include "drivers/pcl/pclout.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#include "common/wzstr.h"
#include "drivers/common/yugpreg.h"
#include "drivers/pcl/pclrow.h"
#include "host/files.h"
#include "host/gcb.h"
#include "host/services.h"

namespace pcl {
namespace {

// The choice is made anew at every call, so a change of the block's encoding takes effect at the
// next command. A null result means the bytes are packed as they stand.
host::Transcoder* command_transcoder(const OutputControlBlock* out) {
  return out->output_encoding == v_global_gcb_anchor->encoding->current_id ? out->transcoders[3] : nullptr;
}

void put(OutputControlBlock* out, std::string_view bytes) {
  yugppack(out, bytes.data(), static_cast<int32_t>(bytes.size()), command_transcoder(out));
}

// Eleven characters hold the longest int32_t text, a sign and ten digits. The length comes from
// wzcichr's result.
void put_number(OutputControlBlock* out, int32_t value) {
  char digits[11];
  put(out, std::string_view(digits, static_cast<size_t>(wzcichr(value, digits))));
}

// A command of one value through the command transcoder: without one, packed whole.
void command(OutputControlBlock* out, std::string_view prefix, int32_t value, char letter) {
  // Both ways send the same characters. Without a transcoder they go in one call from one buffer;
  // with one, the prefix, the digits and the letter each pass through it in turn.
  if (!command_transcoder(out)) {
    pack_command(out, prefix, value, letter);
    return;
  }
  put(out, prefix);
  put_number(out, value);
  put(out, std::string_view(&letter, 1));
}

// A length of zero is ordinary here: a row equal to its seed is sent as a transfer of no bytes,
// and then nothing may follow the command.
void data(OutputControlBlock* out, const uint8_t* bytes, int32_t length) {
  if (length > 0) yugppack(out, reinterpret_cast<const char*>(bytes), length, nullptr);
}

// The literal is in two pieces because E is a hexadecimal digit: written together, the escape
// would take it in and no longer be ESC followed by E.
constexpr std::string_view reset = "\x1B" "E";
constexpr std::string_view uel = "\x1B%-12345X";
constexpr std::string_view setdpi = "@PJL SET RESOLUTION=";
constexpr std::string_view crlf = "\r\n";
constexpr std::string_view language = "@PJL ENTER LANGUAGE=PCL";
constexpr std::string_view colour_treatment = "\x1B*o3W";
constexpr std::string_view esc_amp_l = "\x1B&l";
constexpr std::string_view esc_star_t = "\x1B*t";
constexpr std::string_view esc_amp_u = "\x1B&u";
constexpr std::string_view raster_rotate = "\x1B*r0F";
constexpr std::string_view esc_star_r = "\x1B*r";
constexpr std::string_view top_margin = "\x1B&l0E";
constexpr std::string_view left_margin = "\x1B&a0L";
constexpr std::string_view perfskip = "\x1B&l0L";
constexpr std::string_view esc_star_v = "\x1B*v";
constexpr std::string_view start_raster = "\x1B*r1A";
constexpr std::string_view end_raster = "\x1B*rC";
constexpr std::string_view esc_star_b = "\x1B*b";
constexpr std::string_view esc_star_p = "\x1B*p";

// The printer's raster state: the seeds zeroed (ESC*r1A, ESC*b#Y, ESC*rC).
void zero_seeds(PclDevice* device) {
  // The whole buffer is cleared, max_planes plane rows, however many planes the page uses. A
  // device without seeds is passed over.
  if (device->printer_seeds)
    std::memset(device->printer_seeds, 0, static_cast<size_t>(max_planes) * device->plane_row_bytes);
}

// Sends the pending blank rows as one raster y offset.
void send_blank_rows(PclDevice* device, RowBuffers* rows) {
  // Must run before the next inked row and at the band's end, or later rows would print too high.
  // Five pending rows go out as ESC*b5Y; the printer clears its seeds on that command, so the copy
  // is cleared with it.
  if (rows->blank_rows <= 0) return;
  pcl_cmv(device, 0, rows->blank_rows, cursor::raster_y);
  rows->blank_rows = 0;
  zero_seeds(device);
}

}  // namespace

// Goes round the command transcoder, so it suits only output that needs none; pcl_command makes
// that choice itself.
void pack_command(OutputControlBlock* out, std::string_view prefix, int32_t value, char letter) {
  char bytes[32];
  // Twelve bytes are kept for the number, at most eleven characters, and the letter. A prefix of
  // up to 20 characters is therefore packed in one call, and a longer one goes in three.
  if (prefix.size() > sizeof bytes - 12) {
    yugppack(out, prefix.data(), static_cast<int32_t>(prefix.size()), nullptr);
    char digits[11];
    yugppack(out, digits, wzcichr(value, digits), nullptr);
    yugppack(out, &letter, 1, nullptr);
    return;
  }
  prefix.copy(bytes, prefix.size());
  int32_t n = static_cast<int32_t>(prefix.size());
  n += wzcichr(value, bytes + n);
  bytes[n++] = letter;
  yugppack(out, bytes, n, nullptr);
}

void pcl_command(OutputControlBlock* out, std::string_view prefix, int32_t value, char letter) {
  command(out, prefix, value, letter);
}

// Rounds up to a multiple of 75, except that 200 stays, which would otherwise become 225. For
// example 300 gives 374 / 75 * 75 = 300, and 310 gives 384 / 75 * 75 = 375.
int32_t raster_resolution(int32_t dpi) { return dpi == 200 ? 200 : (dpi + 74) / 75 * 75; }

// Until both resolution and unit are positive the fixed factor serves. Afterwards the result is
// rounded to the nearest unit, halves away from zero: 3 dots at 200 dpi with a unit of 300 are
// 4.5, so 5.
int32_t pcl_units(const PclDevice* device, int32_t dots) {
  if (device->resolution <= 0 || device->unit <= 0) return dots * device->unit_factor;
  if (device->unit == device->resolution) return dots;
  return static_cast<int32_t>(std::lround(static_cast<double>(dots) * device->unit / device->resolution));
}

host::Status pcl_init(host::Easel* easel, PclDevice* d) {
  OutputControlBlock* out = d->output;
  const int32_t r = raster_resolution(d->resolution);
  // 1.
  if (d->level < 50) {
    put(out, reset);
  } else {
    // From level 50 the PJL lines come first: the resolution must be set before ENTER LANGUAGE
    // hands the stream to PCL, where PJL text would no longer be read as commands.
    put(out, uel);
    put(out, setdpi);
    put_number(out, r);
    put(out, crlf);
    put(out, language);
    put(out, crlf);
    // The PCL job itself starts from the printer's defaults, whatever the job before it left.
    put(out, reset);
  }
  // 2.
  if (d->level == 52) {
    put(out, colour_treatment);
    // Values 640 to 646 become 0 to 6 and anything else becomes 6: 642 gives 2, 700 gives 6. The
    // three bytes below must match the 3 in ESC*o3W.
    const uint8_t treatment = static_cast<uint8_t>(
        d->colour_treatment >= 640 && d->colour_treatment <= 646 ? d->colour_treatment - 640 : 6);
    const uint8_t bytes[3] = {6, 4, treatment};
    data(out, bytes, 3);
  }
  // 3.
  if (d->level >= 50) command(out, esc_amp_l, d->paper_size, 'A');
  // 4, 5. Positions are written in the unit of measure set here.
  command(out, esc_star_t, r, 'R');
  // Stored in the device because pcl_units reads it for every later position. A 1200 dpi page
  // therefore has its positions in 600ths, two dots to a unit.
  d->unit = r > 599 ? 600 : 300;
  command(out, esc_amp_u, d->unit, 'D');
  // 6.
  if (d->printer_copies && d->copies > 1) command(out, esc_amp_l, d->copies, 'X');
  // 7.
  if (d->raster_rotate) put(out, raster_rotate);
  // 8. The printer's own duplex command when the registry gives one as text.
  bool duplex_sent = false;
  if (d->duplex) {
    RegistryValueItem item{"YES", 3, 0, nullptr, 0};
    const host::CountedText<256>& printer = easel->options.printer_name;
    constexpr std::string_view key = "PRINTER SETUP\\DUPLEX";
    const host::Status s = yugpgrg(easel->context, printer.text, printer.length, &item, 1, key.data(),
                                   static_cast<int32_t>(key.size()));
    // Lack of memory is the one status that ends the job here. After any other, a missing buffer
    // just leads to the standard duplex command below.
    if (host::same_status(s, host::status::no_memory)) return s;
    if (item.buffer) {
      if (item.type == host::registry_type::text && item.length > 0) {
        yugppack(out, static_cast<const char*>(item.buffer), item.length, nullptr);
        duplex_sent = true;
      }
      // The buffer is freed whether or not its value was of the text type and used.
      vmfree_handler(easel->context->pool, item.buffer, 0, 4);
    }
  }
  if (!duplex_sent) command(out, esc_amp_l, d->duplex ? d->duplex_binding : 0, 'S');
  // 9-11.
  command(out, esc_amp_l, d->orientation, 'O');
  // This is the page's raster size, which pcl_image replaces for its own block and then has to
  // send again.
  pcl_raster_size(d);
  put(out, top_margin);
  put(out, left_margin);
  put(out, perfskip);
  return 0;
}

bool pcl_plain_commands(const OutputControlBlock* out) { return !command_transcoder(out); }

// Writes the characters untranscoded and without a terminator, so the caller packs them by the
// returned length and only where pcl_plain_commands holds. The lower-case x keeps the sequence
// open for the y part. Signs are dropped, since PCL reads a signed value as a relative move.
int32_t pcl_cursor_bytes(const PclDevice* device, int32_t x, int32_t y, char* out) {
  char* p = out;
  esc_star_p.copy(p, esc_star_p.size());
  p += esc_star_p.size();
  p += wzcichr(std::abs(pcl_units(device, x)), p);
  *p++ = 'x';
  p += wzcichr(std::abs(pcl_units(device, y)), p);
  *p++ = 'Y';
  return static_cast<int32_t>(p - out);
}

// An absolute move converts dots to units; a raster_y move ignores x and takes y as a plain count
// of rows. The caller must clear the seeds after raster_y, as send_blank_rows does. Any other kind
// sends nothing.
void pcl_cmv(PclDevice* device, int32_t x, int32_t y, int32_t kind) {
  OutputControlBlock* out = device->output;
  if (kind == cursor::absolute && pcl_plain_commands(out)) {
    char bytes[cursor_room];
    yugppack(out, bytes, pcl_cursor_bytes(device, x, y, bytes), nullptr);
  } else if (kind == cursor::absolute) {
    command(out, esc_star_p, std::abs(pcl_units(device, x)), 'x');
    // The prefix is empty because the lower-case x before it left the ESC*p sequence open.
    command(out, {}, std::abs(pcl_units(device, y)), 'Y');
  } else if (kind == cursor::raster_y) {
    command(out, esc_star_b, std::abs(y), 'Y');
  }
}

void pcl_sclr(PclDevice* device, int32_t colour) {
  const auto* record = static_cast<const ColourRecord*>(yugprsget(device->printer->document.colours, colour));
  // A colour without a record sends nothing, so the pen in force stays.
  if (record) command(device->output, esc_star_v, record->pen_index, 'S');
}

void pcl_lclr(PclDevice* device, const ColourRecord* first) {
  OutputControlBlock* out = device->output;
  // 1. Configure image data: colour space 0, encoding 0, 8 bits an index and a component.
  put(out, "\x1B*v6W");
  const uint8_t configure[6] = {0, 0, 8, 8, 8, 8};
  data(out, configure, 6);
  if (!first) first = static_cast<const ColourRecord*>(device->printer->colours);
  // Leaves before ESC*v is sent, since without a record no upper-case letter would follow to close
  // that sequence.
  if (!first) return;
  // 2.
  put(out, esc_star_v);
  for (const ColourRecord* r = first; r; r = static_cast<const ColourRecord*>(r->older)) {
    put_number(out, r->requested.red >> 8);
    put(out, "a");
    put_number(out, r->requested.green >> 8);
    put(out, "b");
    put_number(out, r->requested.blue >> 8);
    put(out, "c");
    put_number(out, r->pen_index);
    put(out, r->older ? "i" : "I");
  }
}

void pcl_raster_size(PclDevice* d) {
  command(d->output, esc_star_r, d->raster_width, 's');
  put_number(d->output, d->raster_height);
  put(d->output, "T");
}

// Returns false only when the work buffers cannot be had; an image with nothing to draw counts as
// done. Pixels are one byte each. Rows lie row_bytes apart, but only row_stride of them are sent:
// with 100, 104 and 5000 pixels there are 50 rows, and row 2 starts at byte 208.
bool pcl_image(PclDevice* d, const host::ImageRecord& image, int32_t x, int32_t y) {
  OutputControlBlock* out = d->output;
  const int32_t width = image.row_stride;
  const int32_t stride = image.row_bytes;
  if (width <= 0 || stride < width || !image.samples) return true;
  const int32_t rows = image.pixel_count / width;
  host::PoolObject* pool = d->easel->context->pool;
  auto* compressed = static_cast<uint8_t*>(vmalcp_handler(pool, static_cast<uint32_t>(stride), 6));
  auto* seed = static_cast<uint8_t*>(vmalcp_handler(pool, static_cast<uint32_t>(stride), 6));
  if (!compressed || !seed) {
    if (compressed) vmfree_handler(pool, compressed, 0, 4);
    if (seed) vmfree_handler(pool, seed, 0, 4);
    ymemmsg(stride);
    return false;
  }
  // 1, 2. The image's own palette, indexed by pixel at 8 bits.
  put(out, "\x1B*p0P");
  command(out, esc_star_r, width, 's');
  put_number(out, rows);
  put(out, "T");
  put(out, "\x1B*v6W");
  const uint8_t configure[6] = {0, 1, 8, 8, 8, 8};
  data(out, configure, 6);
  // 3. Black is the foreground; a palette without black gets it as one more entry.
  const int32_t colours = std::max(image.colour_count, 0);
  int32_t black = -1;
  put(out, esc_star_v);
  for (int32_t k = 0; k < colours && image.palette; ++k) {
    const uint16_t* c = image.palette + 3 * k;
    const int32_t r = c[0] >> 8, g = c[1] >> 8, b = c[2] >> 8;
    // Tested on the 8 bits the printer receives, so a component of 0x00FF counts as zero too. The
    // first black entry is kept.
    if (black < 0 && r == 0 && g == 0 && b == 0) black = k;
    command(out, "", r, 'a');
    command(out, "", g, 'b');
    command(out, "", b, 'c');
    put_number(out, k);
    // The sequence stays open after the last colour while no black has been found, because the
    // extra entry is still to come. Two colours without black end in 1i0a0b0c2I; with black among
    // them they end in 1I.
    put(out, k + 1 < colours || black < 0 ? "i" : "I");
  }
  if (black < 0) {
    put(out, "0a0b0c");
    put_number(out, colours);
    put(out, "I");
    black = colours;
  }
  // 4.
  pcl_cmv(d, x + d->left_offset, y + d->top_offset, cursor::absolute);
  command(out, esc_star_v, black, 'S');
  put(out, start_raster);
  // 5. The printer's mode carries over from the page's raster; every row sent becomes the
  // seed, and the block starts with the seed cleared.
  int32_t in_force = d->printer_mode;
  for (int32_t i = 0; i < rows; ++i) {
    const uint8_t* row = image.samples + int64_t{i} * stride;
    int32_t mode = 0, sent = width;
    const uint8_t* bytes = row;
    // Whatever the method, a row its encoder gives no positive length for goes uncompressed in
    // mode 0 with its full width.
    if (d->compression == compression::delta_row) {
      if (std::memcmp(row, seed, static_cast<size_t>(width)) == 0) {
        mode = 3;
        sent = 0;
      } else if (const int32_t c = yugpdrc(row, compressed, seed, width); c > 0) {
        mode = 3, sent = c, bytes = compressed;
      }
    } else if (d->compression == compression::run_length) {
      if (const int32_t c = yugprle(row, compressed, width); c > 0) mode = 1, sent = c, bytes = compressed;
    } else if (d->compression == compression::packbits) {
      if (const int32_t c = yugppck(row, compressed, width); c > 0) mode = 2, sent = c, bytes = compressed;
    }
    // In mode 3 the copy is skipped: an unchanged row already equals the seed, and for a coded one
    // the seed is left to yugpdrc, which was given it.
    if (mode != 3) std::memcpy(seed, row, static_cast<size_t>(width));
    put(out, esc_star_b);
    // A change of mode joins the same sequence: going from mode 0 to a 5-byte delta row sends
    // ESC*b3m5W, and the next delta row sends only its length.
    if (mode != in_force) {
      put_number(out, mode);
      put(out, "m");
      in_force = mode;
    }
    put_number(out, sent);
    put(out, "W");
    data(out, bytes, sent);
  }
  // 6. The page's raster size again: the image's would cut the page raster sent later.
  put(out, end_raster);
  zero_seeds(d);
  // pcl_scan takes its starting mode from here. A stale value would make it leave out an
  // announcement the printer needs.
  d->printer_mode = 0;
  put(out, "\x1B*p1P");
  pcl_raster_size(d);
  vmfree_handler(pool, compressed, 0, 4);
  vmfree_handler(pool, seed, 0, 4);
  return true;
}

// Returns the length without the trailing bytes that have no bit of the mask; zeros further in
// stay. With mask 0x11 the bytes 80 01 22 give 2, and a row without such bits gives 0.
int32_t optimiz(const uint8_t* row, int32_t length, uint8_t mask) {
  // A blank row's end is passed eight bytes at a time.
  if (mask == 0xFF) {
    // Stops at the first word that holds anything and leaves it to the byte loop. A blank row of
    // 20 bytes goes to 12, then 4, then byte by byte to 0. The copy into word avoids an unaligned
    // read.
    for (uint64_t word = 0; length >= 8; length -= 8) {
      std::memcpy(&word, row + length - 8, sizeof word);
      if (word) break;
    }
  }
  while (length > 0 && (row[length - 1] & mask) == 0) --length;
  return length;
}

// Gathers one bit from each of eight pixels into a byte, leftmost pixel highest. At 4 bits the
// high nibble is the left pixel: bytes 10 01 with mask 1 start the output with 1001. Whole output
// bytes are built, so the row must be readable for count * 8 pixels, even past its trimmed length.
void scanrow(const uint8_t* row, uint8_t plane_mask, uint8_t* out, int32_t count, int32_t bits_per_pixel) {
  for (int32_t i = 0; i < count; ++i) {
    uint8_t byte = 0;
    for (int32_t p = 0; p < 8; ++p) {
      const int32_t pixel = i * 8 + p;
      uint8_t value;
      if (bits_per_pixel == 4) {
        const uint8_t b = row[pixel / 2];
        value = pixel % 2 ? (b & 0x0F) : static_cast<uint8_t>(b >> 4);
      } else {
        value = row[pixel];
      }
      if (value & plane_mask) byte |= static_cast<uint8_t>(0x80 >> p);
    }
    out[i] = byte;
  }
}

// Returns -1 when the mode is already in force, because 0 is itself a mode that may need
// announcing.
int32_t setcompressmode(RowBuffers* rows, int32_t mode) {
  if (mode == rows->announced_mode) return -1;
  rows->announced_mode = mode;
  return mode;
}

// Bands must come in order: the first places the cursor and starts the raster, the last ends it.
// Between calls the printer's mode and seeds live in the device, so other output that changes them
// has to update both, as pcl_image does.
void pcl_scan(PclDevice* device) {
  OutputControlBlock* out = device->output;
  BandRaster* raster = device->raster;
  RowBuffers* rows = raster->rows;
  const BandGeometry* g = raster->geometry;
  // 1. The printer keeps its mode from band to band.
  rows->blank_rows = 0;
  rows->announced_mode = device->printer_mode;
  // A depth other than 4 or 8 is handled as 1. Each bit of a pixel is one plane, hence as many
  // planes as bits.
  const int32_t bits = raster->bits_per_pixel == 4 || raster->bits_per_pixel == 8 ? raster->bits_per_pixel : 1;
  const int32_t planes = bits;
  const int32_t plane_bytes = device->plane_row_bytes;
  // 2.
  if (g->current_band == 1) {
    // The cursor goes first because ESC*r1A starts the raster at the current position.
    pcl_cmv(device, device->left_offset, device->top_offset, cursor::absolute);
    if (device->level == 52) command(out, esc_star_v, device->raster_foreground, 'S');
    put(out, start_raster);
    zero_seeds(device);
  }
  // 3. The band's rows; the short last band has fewer.
  const int32_t band_rows = g->last_row - g->first_row + 1;
  const int32_t row_length = rows->row_bytes;
  for (int32_t r = 0; r < band_rows && g->first_row + r < raster->page_height; ++r) {
    const uint8_t* row = drawn_row(raster, r);
    const int32_t n = row ? optimiz(row, row_length, 255) : 0;
    if (n == 0) {
      // In mode 3 a blank row is sent at once; in other modes it is counted. The mode changes only
      // after the count has been sent, so none are pending here.
      if (rows->announced_mode == 3) {
        put(out, "\x1B*b1Y");
        zero_seeds(device);
      } else {
        ++rows->blank_rows;
      }
      continue;
    }
    send_blank_rows(device, rows);
    for (int32_t plane = 0; plane < planes; ++plane) {
      const uint8_t* source;
      int32_t length;
      if (bits == 1) {
        source = row;
        length = n;
      } else {
        // At 4 bits a byte holds two pixels, so the trim mask has the plane's bit in both nibbles:
        // plane 1 gives 0x22. scanrow takes the single bit, as it has already split the pixels.
        const uint8_t mask = bits == 8 ? static_cast<uint8_t>(1 << plane)
                                       : static_cast<uint8_t>((1 << plane) | (1 << (plane + 4)));
        const int32_t t = optimiz(row, n, mask);
        // Turns row bytes into plane bytes, rounding up: 17 bytes are 17 pixels at 8 bits, so 3,
        // and 34 pixels at 4 bits, so 5.
        length = (t * (8 / bits) + 7) / 8;
        std::memset(rows->scan, 0, static_cast<size_t>(plane_bytes));
        scanrow(row, static_cast<uint8_t>(1 << plane), rows->scan, length, bits);
        source = rows->scan;
      }
      // A delta row covers the whole plane row: the printer's seed beyond the trimmed
      // length may hold ink.
      uint8_t* seed = device->printer_seeds + int64_t{plane} * plane_bytes;
      int32_t mode = 0;
      int32_t sent = length;
      const uint8_t* bytes = source;
      if (device->compression == compression::delta_row) {
        if (source != rows->scan) {
          // A one-bit row comes straight from the band, so it is copied and padded with zeros
          // before the comparison and coding over the full plane row.
          std::memset(rows->scan, 0, static_cast<size_t>(plane_bytes));
          std::memcpy(rows->scan, source, static_cast<size_t>(length));
          source = rows->scan;
        }
        if (std::memcmp(source, seed, static_cast<size_t>(plane_bytes)) == 0) {
          mode = 3;
          sent = 0;
        } else {
          const int32_t c = yugpdrc(source, rows->compressed, seed, plane_bytes);
          if (c > 0) {
            mode = 3;
            sent = c;
            bytes = rows->compressed;
          } else {
            // The encoder gave no length, so the row goes in mode 0, trimmed of its trailing
            // zeros.
            sent = optimiz(source, plane_bytes, 255);
            bytes = source;
          }
        }
      } else if (device->compression == compression::run_length && length > 0) {
        // An empty plane skips the encoder and goes as a mode 0 transfer of no bytes. It can't be
        // left out, since the planes are told apart by their order.
        const int32_t c = yugprle(source, rows->compressed, length);
        if (c > 0) mode = 1, sent = c, bytes = rows->compressed;
      } else if (device->compression == compression::packbits && length > 0) {
        const int32_t c = yugppck(source, rows->compressed, length);
        if (c > 0) mode = 2, sent = c, bytes = rows->compressed;
      }
      // Every transfer becomes the plane's seed, as the printer takes it.
      if (mode != 3) {
        // The printer fills a short row with zeros, so the rest of the seed is cleared too. Mode 3
        // leaves the seed as it is or to yugpdrc.
        std::memset(seed, 0, static_cast<size_t>(plane_bytes));
        std::memcpy(seed, source, static_cast<size_t>(std::min(length, plane_bytes)));
      }
      // e.
      put(out, esc_star_b);
      if (const int32_t announced = setcompressmode(rows, mode); announced >= 0) {
        put_number(out, announced);
        put(out, "m");
      }
      put_number(out, sent);
      // V sends a plane and stays on the row; W sends the last one and moves down. Four planes go
      // as V, V, V, W.
      put(out, plane + 1 < planes ? "V" : "W");
      data(out, bytes, sent);
    }
  }
  // 4.
  send_blank_rows(device, rows);
  device->printer_mode = rows->announced_mode;
  // 5.
  if (g->current_band >= g->band_count) {
    put(out, end_raster);
    zero_seeds(device);
    device->printer_mode = 0;
  }
}

}  // namespace pcl
