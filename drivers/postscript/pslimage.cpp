// The PostScript driver's images. The run-length procedures and the colorimage fallback go
// into the document the first time an image needs them.
#include "drivers/postscript/pslimage.h"

#include <algorithm>
#include <string_view>

#include "common/wzstr.h"
#include "drivers/common/yugpdev.h"
#include "drivers/common/yugpimg.h"
#include "drivers/postscript/pslclr.h"
#include "drivers/postscript/psldraw.h"
#include "drivers/postscript/pslout.h"
#include "drivers/postscript/pslpath.h"
#include "host/imageservices.h"
#include "host/services.h"

namespace psl {
namespace {

// The answer for an image that is refused: an unknown kind, missing colours, a source rectangle
// outside the samples, or a mapping that did not give an indexed image.
constexpr host::Status bad_image = host::aggregate_status::bad_aggregate;

// readrlestring reads one packet from the document into the string it is given and leaves the
// number of bytes stored. A first byte up to 127 is followed by that many plus one literal bytes;
// a larger one, say 253, repeats the next byte 256 - 253 = 3 times. The readstring defined here
// takes just a string, unlike the operator of that name, and loops until the string is full.
// Packets must therefore end exactly where the string ends, which is why rows are encoded one by
// one.
constexpr std::string_view run_length_procedures[] = {
    "/rlestr1 1 string def ",
    "/readrlestring { ",
    "   /rlestr exch def ",
    "   currentfile rlestr1 readhexstring pop 0 get ",
    "   dup 127 le {  ",
    "      currentfile rlestr 0 4 3 roll 1 add getinterval",
    "      readhexstring pop length ",
    "      } ",
    "   { ",
    "      256 exch sub dup ",
    "      currentfile rlestr1 readhexstring pop ",
    "      0 get ",
    "      exch 0 exch 1 exch 1 sub { ",
    "         rlestr exch 2 index put ",
    "         } for ",
    "      pop ",
    "      } ifelse ",
    "    } bind def ",
    "/readstring { ",
    "   dup length 0 { ",
    "      3 copy exch 1 index sub getinterval ",
    "      readrlestring add ",
    "      2 copy le { exit } if ",
    "      } loop ",
    "   pop pop ",
    "   } bind def ",
};

// Defines colorimage where the interpreter lacks it. mergeprocs joins colortogray behind the
// image's data procedure, so that image receives one grey byte for three colour bytes. The weights
// are 20, 32 and 12 parts of 64: pure red gives 255 * 20 / 64 = 79 after the integer division.
constexpr std::string_view colour_image_fallback[] = {
    "%  ",
    "/colorimage where  % in dictionary? ",
    "  { pop }          % yes: pop ",
    "  {                % no: define it ",
    "   /colortogray { ",
    "     /rgbdata exch store ",
    "     rgbdata length 3 idiv ",
    "     /npixls exch store ",
    "     /rgbindx 0 store ",
    "     /grays npixls string store ",
    "     0 1 npixls 1 sub { ",
    "       grays exch  ",
    "       rgbdata rgbindx       get 20 mul ",
    "       rgbdata rgbindx 1 add get 32 mul ",
    "       rgbdata rgbindx 2 add get 12 mul ",
    "       add add 64 idiv ",
    "       put ",
    "       /rgbindx rgbindx 3 add store ",
    "     } for ",
    "     grays ",
    "   } bind def ",
    "  ",
    "   /mergeprocs { ",
    "     dup length ",
    "     3 -1 roll ",
    "     dup ",
    "     length ",
    "     dup ",
    "     5 1 roll ",
    "     3 -1 roll ",
    "     add ",
    "     array cvx ",
    "     dup ",
    "     3 -1 roll ",
    "     0 exch ",
    "     putinterval ",
    "     dup ",
    "     4 2 roll ",
    "     putinterval ",
    "   } bind def ",
    "  ",
    "   /colorimage { ",
    "     pop pop ",
    "     {colortogray} mergeprocs ",
    "     image ",
    "   } bind def ",
    " } ifelse ",
    "  ",
};

host::Easel* easel_of(void* handle) { return static_cast<host::EaselHandle*>(handle)->easel; }

// The line end after each text matters: some of them hold a PostScript comment, which would
// otherwise swallow the code that follows.
void write_lines(OutputControlBlock* out, const std::string_view* lines, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    write(out, lines[i]);
    end_line(out);
  }
}

// The grey of 8-bit components, with the weights every driver grey uses.
uint8_t grey_of(uint8_t red, uint8_t green, uint8_t blue) {
  // The added half turns the cast's truncation into rounding: pure red is 76.5 + 0.5, so 77. The
  // cap keeps the value within a byte.
  const double g = static_cast<double>(0.3f) * red + static_cast<double>(0.59f) * green +
                   static_cast<double>(0.11f) * blue + 0.5;
  return static_cast<uint8_t>(std::min(g, 255.0));
}

struct Rgb {
  uint8_t red, green, blue;
};

// The colour bytes of a map entry: a palette entry's high bytes, or a device colour's shown
// components.
Rgb entry_colour(const DocumentBlock* d, const host::ImageRecord* image, int32_t i) {
  // Kind 3 finds its colours through handles in the document's colour table; a missing table or
  // record gives black. Other kinds read three 16-bit words per palette entry. The index is not
  // checked here, so callers keep it below colour_count.
  if (image->kind == 3) {
    const auto* record = image->colour_handles
                             ? static_cast<const ColourRecord*>(yugprsget(d->colours, image->colour_handles[i]))
                             : nullptr;
    if (!record) return {0, 0, 0};
    return {static_cast<uint8_t>(record->actual.red >> 8), static_cast<uint8_t>(record->actual.green >> 8),
            static_cast<uint8_t>(record->actual.blue >> 8)};
  }
  const uint16_t* p = image->palette + 3 * i;
  return {static_cast<uint8_t>(p[0] >> 8), static_cast<uint8_t>(p[1] >> 8), static_cast<uint8_t>(p[2] >> 8)};
}

// Bytes as hexadecimal text.
void write_hex(OutputControlBlock* out, const uint8_t* bytes, int32_t n, char* text) {
  // A byte becomes two characters, so text must have room for 2 * n of them.
  for (int32_t i = 0; i < n; ++i) wzfmhc(bytes[i], text + 2 * i);
  write(out, std::string_view(text, static_cast<size_t>(2 * n)));
}

void number(DocumentBlock* d, double value) { yupxpsl(d->output, d->points_per_dot, d->number_mode, value); }

// Whether the source rectangle's samples lie inside the image: the columns inside a row, the
// rows inside the samples; a bitmap row is read as all of its row bytes from the source x on,
// so those bytes must lie inside the samples too.
bool source_within(const host::ImageRecord& image, int32_t sx, int32_t sy, int32_t width, int32_t height) {
  // The sums and products below are made in 64 bits, so large coordinates cannot overflow and slip
  // through the tests.
  if (width <= 0 || height <= 0) return true;  // nothing is read
  if (sx < 0 || sy < 0 || !image.samples) return false;
  const int32_t bits = image.kind == 1 ? image.bits_per_sample_2 : image.bits_per_sample;
  const bool bitmap = image.kind == 2;
  if (bitmap && (bits <= 0 || bits > 8 || image.row_bytes <= 0)) return false;
  // The row's length in samples: 4 row bytes at 1 bit give 32 columns. The other kinds hold a byte
  // per sample and use the stride as it is.
  const int64_t row = bitmap ? int64_t{image.row_bytes} * 8 / bits : image.row_stride;
  if (row <= 0) return false;
  const int64_t rows = image.pixel_count / row;
  if (int64_t{sx} + width > row || int64_t{sy} + height > rows) return false;
  if (!bitmap) return true;
  // A start column moves the whole read along. With 10 rows of 4 bytes at 1 bit and sx = 8,
  // reading all 10 rows would end at byte 41 of 40 and is refused, while 9 rows end at 37 and
  // pass.
  const int64_t last_read = (int64_t{sy} + height) * image.row_bytes + int64_t{sx} * bits / 8;
  return last_read <= rows * image.row_bytes;
}

}  // namespace

// For example 5 5 5 7 9 becomes 253 5 (a run of three) and 1 7 9 (two literals). With pad_run the
// length 5 is then filled up to 8 by 253 255. No input gives no output.
int32_t run_length_encode(const uint8_t* s, int32_t n, uint8_t* out, bool pad_run) {
  int32_t length = 0;
  for (int32_t i = 0; i < n;) {
    if (i < n - 1 && s[i + 1] == s[i]) {
      int32_t count = 2;
      while (count < 128 && i + count < n && s[i + count] == s[i]) ++count;
      // Runs are 2 to 128 long, so this byte lies between 128 and 254 and cannot be taken for a
      // literal's count, which ends at 127.
      out[length++] = static_cast<uint8_t>(256 - count);
      out[length++] = s[i];
      i += count;
      continue;
    }
    // The literal grows until the next two bytes are equal, leaving that pair to start a run of
    // its own. The first byte is known to differ from its successor, or to be the last.
    int32_t count = 1;
    while (count < 128 && i + count < n - 1 && s[i + count] != s[i + count + 1]) ++count;
    // A literal that reached the second-to-last byte takes the last one too.
    if (i + count == n - 1 && count <= 127) ++count;
    out[length++] = static_cast<uint8_t>(count - 1);
    for (int32_t k = 0; k < count; ++k) out[length++] = s[i + k];
    i += count;
  }
  if (pad_run && n % 8 != 0) {
    out[length++] = static_cast<uint8_t>(256 - (8 - n % 8));
    out[length++] = 255;
  }
  return length;
}

host::Status yugbime(void* handle, host::ImageRecord* image) {
  // The record serves as its own driver link; yuguime clears it again and resets the document's
  // image_open.
  image->driver_link = image;
  image->easel_handle = handle;
  image->easel_kind = 2;
  if (PrinterBlock* block = printer_block(easel_of(handle))) block->document.image_open = 1;
  return 0;
}

host::Status yuguime(host::ImageRecord* image) {
  image->driver_link = nullptr;
  if (image->easel_handle)
    if (PrinterBlock* block = printer_block(easel_of(image->easel_handle))) block->document.image_open = 0;
  return 0;
}

host::Status yugwime(intptr_t image_word, intptr_t sx_word, intptr_t sy_word, void* handle, intptr_t x_word,
                     intptr_t y_word, intptr_t width_word, intptr_t height_word, intptr_t) {
  auto* image = reinterpret_cast<host::ImageRecord*>(image_word);
  host::Easel* easel = easel_of(handle);
  PrinterBlock* block = printer_block(easel);
  // Without a printer block or an open output there is nothing to draw on, and the call succeeds
  // without effect.
  if (!block || !block->document.output) return 0;
  // An image of a kind the driver has no operator for, or indexed without colours, is
  // refused before anything of it is written.
  if (!image || image->kind < 0 || image->kind > 3 ||
      ((image->kind == 0 || image->kind == 3) &&
       (image->colour_count <= 0 || (image->kind == 0 ? !image->palette : !image->colour_handles))))
    return bad_image;
  const auto sx = static_cast<int32_t>(sx_word), sy = static_cast<int32_t>(sy_word);
  const auto x = static_cast<int32_t>(x_word), y = static_cast<int32_t>(y_word);
  const auto width = static_cast<int32_t>(width_word), height = static_cast<int32_t>(height_word);
  // Checked against the image as the caller gave it, before the preamble or anything else is
  // written.
  if (!source_within(*image, sx, sy, width, height)) return bad_image;
  DocumentBlock* d = &block->document;
  OutputControlBlock* out = d->output;
  // 1, 2.
  preamble(easel);
  // An empty rectangle still gets the preamble, then ends as a success; no buffer has been taken
  // yet, so a plain return is enough.
  if (width <= 0 || height <= 0) return 0;
  const int32_t bits = image->kind == 1 ? image->bits_per_sample_2 : image->bits_per_sample;
  const bool grey = !easel->options.colour;
  const bool encoded = d->image_encoding != 0;
  const bool bitmap = image->kind == 2;
  // Only grey rows are padded; a bitmap row is encoded as its row bytes alone.
  const int32_t pad = encoded && grey && !bitmap ? (8 - width % 8) % 8 : 0;
  const int32_t row_bytes = std::max<int32_t>(image->row_bytes, 0);
  // 3.
  const int64_t sample_room = std::max<int64_t>(3 * (int64_t{width} + pad), bitmap ? 2 * int64_t{row_bytes} + 8 : 0);
  host::PoolObject* pool = d->context->pool;
  // One buffer serves both the grey or index row and, behind it, its encoded form. A grey width of
  // 100 is padded to 104 and gets 312 bytes: 104 for the row and 208 for the encoded form, which
  // needs at most 108. The text buffer is twice as large, for two hexadecimal digits a byte.
  auto* samples = static_cast<uint8_t*>(vmalcp_handler(pool, static_cast<size_t>(sample_room), 6));
  if (!samples) return host::status::no_memory;
  auto* text = static_cast<char*>(vmalcp_handler(pool, static_cast<size_t>(2 * sample_room), 6));
  if (!text) {
    vmfree_handler(pool, samples, 0, 4);
    return host::status::no_memory;
  }
  host::ImageServices* services = nullptr;
  void* module = nullptr;
  // Once both buffers exist, leave through this function. It captures by reference and so sees
  // services and module as set later; the services are ended before their module is let go.
  auto finish = [&](host::Status status) {
    if (services) services->end(services);
    if (module) widelet(module, 0);
    vmfree_handler(pool, text, 0, 4);
    vmfree_handler(pool, samples, 0, 4);
    return status;
  };
  // 8, before anything of the image is written: a failure leaves no open gsave.
  if (image->kind == 1) {
    // The call is given the address of the image pointer, so from here on image may be the mapped
    // record. It has to be an indexed image with a palette, as the branch below reads it.
    if (host::failed(yugpmapimage(&image, &services, &module))) return finish(image_services_failed);
    if (image->kind != 0 || image->colour_count <= 0 || !image->palette) return finish(bad_image);
  }
  // 4.
  if (encoded && !d->run_length_written && (bitmap || grey)) {
    // Sent once per document, and just for rows that get encoded: those of a colour device's
    // indexed images go out as plain hexadecimal even when encoding is asked for.
    write_lines(out, run_length_procedures, std::size(run_length_procedures));
    d->run_length_written = 1;
  }
  const int32_t shown_height = image->destination_height ? image->destination_height : height;
  const int32_t shown_width = image->destination_width ? image->destination_width : width;
  // 5. The placement: the image's corner and its size in points.
  auto place = [&] {
    // PostScript counts y upwards from the bottom of the page, so the corner is the image's lower
    // edge: page height 3000, y 100 and shown height 200 give 2700. The scale then makes the
    // image's unit square as large as the shown size. The gsave is matched by the grestore at the
    // end.
    end_line(out);
    write(out, "gsave ");
    end_line(out);
    number(d, x);
    number(d, d->page_height - y - shown_height);
    write(out, "translate ");
    end_line(out);
    number(d, shown_width);
    number(d, shown_height);
    write(out, "scale ");
    end_line(out);
  };
  if (bitmap) {
    // 6. The rectangle is filled in the current colour under the image.
    end_line(out);
    // The fill uses the background colour and the text colour is selected again afterwards. Both
    // come before place, since its translate and scale would also move and stretch the rectangle.
    yugp::yugback(handle, easel->status.background_colour);
    end_line(out);
    yugrect(handle, x, y, width, height, 1);
    end_line(out);
    yugsclr(handle, easel->status.text_colour);
    end_line(out);
    place();
    // The string holds one full row of bytes, so the data procedure delivers a row per call and
    // matches the rows written below.
    write(out, "/picstr ");
    write_integer(out, row_bytes);
    write(out, " string def ");
    end_line(out);
    write_integer(out, width);
    write(out, " ");
    write_integer(out, height);
    write(out, " ");
    write_integer(out, bits);
    end_line(out);
    image_matrix(out, width, height);
    // The encoded form calls the document's own readstring, which wants the string alone; the
    // plain form uses the standard operator on currentfile.
    write(out, encoded ? "{ picstr readstring }" : "{currentfile picstr readhexstring pop}");
    end_line(out);
    write(out, "image ");
    end_line(out);
    for (int32_t r = 0; r < height; ++r) {
      // The row offset is multiplied in 64 bits. source_within has made sure that row_bytes bytes
      // from here lie inside the samples, even when sx moves the start.
      const uint8_t* row = image->samples + static_cast<int64_t>(sy + r) * row_bytes + static_cast<int64_t>(sx) * bits / 8;
      if (encoded)
        write_hex(out, samples, run_length_encode(row, row_bytes, samples, false), text);
      else
        write_hex(out, row, row_bytes, text);
    }
  } else {
    // 7.
    if (!d->colour_image_written) {
      write_lines(out, colour_image_fallback, std::size(colour_image_fallback));
      d->colour_image_written = 1;
    }
    place();
    const int32_t colours = image->colour_count;
    // 9.
    if (!grey) {
      // The map is a string of three bytes per colour, filled by the interpreter from the
      // hexadecimal text that follows directly. Exactly colours * 3 bytes must follow, or the read
      // would run into the program text after them.
      write(out, "/rgbmap ");
      write_integer(out, colours * 3);
      write(out, " string def ");
      end_line(out);
      write(out, "currentfile rgbmap readhexstring pop ");
      end_line(out);
      for (int32_t i = 0; i < colours; ++i) {
        const Rgb c = entry_colour(d, image, i);
        const uint8_t bytes[3] = {c.red, c.green, c.blue};
        // Six digits and four blanks; readhexstring skips characters that are not hexadecimal
        // digits, so blanks and line ends do no harm. The first line takes six entries (0 to 5),
        // the later ones five.
        char field[10];
        std::fill(field, field + 10, ' ');
        for (int k = 0; k < 3; ++k) wzfmhc(bytes[k], field + 2 * k);
        write(out, std::string_view(field, 10));
        if (i > 0 && i % 5 == 0) end_line(out);
      }
      end_line(out);
      d->image_open = 0;
    }
    // 10.
    const int32_t sample_width = grey ? width + pad : width;
    write(out, "/picstr ");
    // Encoded greys need a string as long as the padded row, because packets fill it to its end.
    // The other forms read a single sample per call.
    write_integer(out, grey && encoded ? width + pad : 1);
    write(out, " string def ");
    end_line(out);
    // The padding columns count as part of the image: a width of 13 is declared as 16 when greys
    // are encoded, and the matrix is made for the same number.
    write_integer(out, sample_width);
    write(out, " ");
    write_integer(out, height);
    write(out, " ");
    write_integer(out, bits);
    end_line(out);
    image_matrix(out, sample_width, height);
    // 11.
    if (grey && encoded) {
      write(out, "{ picstr readstring }");
      write(out, " image ");
    } else {
      if (grey) {
        write(out, "{currentfile picstr readhexstring pop }");
      } else {
        write(out, "{currentfile picstr readhexstring pop pop ");
        // The sample picks its three bytes out of the map: index 5 takes those from 15 to 17.
        write(out, "rgbmap picstr 0 get 3 mul 3 getinterval }");
      }
      // The false says that all components come from one data procedure; the number after it is
      // the count of components.
      write(out, "false ");
      write_integer(out, grey ? 1 : 3);
      write(out, " colorimage ");
    }
    end_line(out);
    // 12. A sample past the colours is shown as the map's last colour.
    uint8_t background = 255;
    if (const auto* b = static_cast<const ColourRecord*>(yugprsget(d->colours, easel->status.background_colour)))
      background = grey_of(static_cast<uint8_t>(b->actual.red >> 8), static_cast<uint8_t>(b->actual.green >> 8),
                           static_cast<uint8_t>(b->actual.blue >> 8));
    // row_out and encoded_row are parts of the same buffer. The second starts behind the padded
    // row, so encoding does not overwrite what it still has to read.
    uint8_t* row_out = samples;
    uint8_t* encoded_row = samples + width + pad;
    for (int32_t r = 0; r < height; ++r) {
      const uint8_t* row = image->samples + static_cast<int64_t>(sy + r) * image->row_stride + sx;
      for (int32_t i = 0; i < width; ++i) {
        // The limit keeps the index inside the map here and in the document: with 16 colours a
        // sample of 200 becomes 15.
        const int32_t index = std::min<int32_t>(row[i], colours - 1);
        if (grey) {
          const Rgb c = entry_colour(d, image, index);
          row_out[i] = grey_of(c.red, c.green, c.blue);
        } else {
          row_out[i] = static_cast<uint8_t>(index);
        }
      }
      if (grey && encoded) {
        // The extra columns take the grey of the background colour, or white where that colour has
        // no record.
        std::fill(row_out + width, row_out + width + pad, background);
        // The padded width is a multiple of 8, so the encoder's own padding adds nothing and the
        // packets end exactly at the end of picstr.
        write_hex(out, encoded_row, run_length_encode(row_out, width + pad, encoded_row), text);
      } else {
        write_hex(out, row_out, width, text);
      }
    }
  }
  // 13.
  end_line(out);
  write(out, "grestore");
  end_line(out);
  // The grestore has brought back the graphics state of the gsave, so what the driver remembers of
  // the current colour is dropped.
  psl_forget_colour(d);
  return finish(0);
}

}  // namespace psl
