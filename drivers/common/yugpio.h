// The printer drivers' output channel: one per easel. The driver's bytes collect in records
// of a host temporary file; when the device closes, the records are handed to the printer's
// viewer command, or copied to the printer's output fileref once per copy, each wrapped and
// encoded by the printer's protocol (a named set of registry values). The packing
// operations that fill the record buffer are declared here too (yugpbuf.cpp).
#pragma once
#include <cstdint>
#include <string_view>

#include "host/files.h"
#include "host/gcb.h"
#include "host/printing.h"
#include "host/status.h"

namespace yugp_status {
// A protocol record too small for its texts and encoding, or one that leaves no room for
// the driver's bytes.
constexpr host::Status protocol_record_too_small = host::make_status(0x8000100C);
}  // namespace yugp_status

// A protocol's text: "File Start", "File End", "Buffer Start", "Buffer End".
struct ProtocolText {
  int16_t length;
  char text[32];
};

// The wrapping of each output record; all zero when the printer has no protocol.
struct ProtocolDescription {
  ProtocolText file_start;
  ProtocolText file_end;
  ProtocolText buffer_start;
  ProtocolText buffer_end;
  int16_t encoded_count;   // "Characters Encoded": the bytes written escaped
  char encoded[256];
  char character_start;    // the escape byte before an encoded byte
  char padding;            // fills padded records up to the record size
  int32_t data_encoding;   // 1 and 3 hexadecimal (upper, lower case), 2 each byte OR 0xF0
  int32_t length_size;     // bytes of the length prefix: 1 or 2 write one
  int16_t padded;          // 1 when "Padding" was read
  int32_t buffer_size;     // the output record size, 0 when the protocol does not fix it
};

// The open block of yugpopn and of the output fileref: a host file open block.
using OutputOpenAttributes = host::FileOpenBlock;

struct OutputControlBlock {
  char eye_catcher[8];             // "YUGPIOCB"
  host::FileHandle* file;          // the temporary file while the driver writes; the output
                                   // file while yugpcls copies
  host::Easel* easel;
  host::FileInfo info;             // of the open file
  OutputOpenAttributes output_attributes;  // for the output fileref at close
  int32_t records_written;
  int32_t write_option;            // the last argument of every record write
  ProtocolDescription protocol;
  int32_t fill;                    // bytes in the record buffer
  int64_t packed;                  // bytes packed since the open (written_place.h)
  int32_t capacity;
  char* buffer;
  char temporary_fileref[8];
  host::CountedText<256> buffer_start;  // the printer's ADVANCED texts around every record
  host::CountedText<256> buffer_end;
  int32_t messages;                // above 0, the close logs the records written
  host::Status status;             // the first failing record write; then every call answers it
  host::CountedText<256> viewer;   // the printer's viewer command; length 0 for none
  int32_t output_encoding;         // session encoding under protocol "None", else 29
  host::Transcoder* transcoders[4];  // the easel's
  char* scratch;                   // transcoding buffer of yugppack
  int32_t scratch_capacity;
  int32_t replaced;                // drawn characters the command encoding lacks ("?")
  // The distinct characters replaced, in the session's encoding, each followed by a blank;
  // those past the room are counted but not named.
  char unshown[120];
  int32_t unshown_length;
  // Transcoders probed for the printable ASCII characters: those that give them back as
  // they are (keeps 1) are skipped for a piece of such characters (numbers, operators).
  struct KeptAscii {
    host::Transcoder* transcoder;
    int32_t keeps;
  } kept_ascii[4];
  // What yugppdb_then found for its last transcoder: both pieces go as they are (1) or not (2);
  // 0, not yet asked.
  host::Transcoder* plain_transcoder;
  int32_t plain_state;
  // The bytes so many characters take in the output encoding, as yugpbytes found them for a
  // room check's few characters (its index; 0: not asked yet). The encoding stays the one the
  // channel opened with.
  static constexpr int32_t sized_room = 32;
  int32_t sized_bytes[sized_room + 1];
};

// Opens the channel over a new temporary file. attributes is the caller's: its record length
// becomes what a temporary record holds, and its record format 0x20 unless bit 0x02 is set.
// *block is the new channel, or null on failure.
host::Status yugpopn(host::Easel* easel, OutputOpenAttributes* attributes, int32_t write_option,
                     OutputControlBlock** block);
// Ends the current record of the temporary file (nothing when it holds no driver bytes).
host::Status yugpwrt(OutputControlBlock* block);
// Copies the temporary file to the output copies times (or hands it to the viewer), closes
// everything and frees the block. Bytes not yet ended by yugpwrt are dropped.
host::Status yugpcls(OutputControlBlock* block, int32_t copies);

// Counts the characters of a drawn text that its conversion into the drivers' encoding could
// only give as "?" (every other character keeps its "?" as it is) and keeps which they were;
// the close notes the sum and names them.
void yugpcount_replaced(OutputControlBlock* block, std::string_view drawn, std::string_view converted);

// Ends the channel while the driver writes: status becomes s, the temporary file is closed
// and released, and every later call answers s. Answers s.
host::Status end_channel(OutputControlBlock* block, host::Status s);
// A drawing entry that could not draw what it was given (a text without memory for its copy
// or its faces) stops the document rather than leave the page without it: the channel ends
// with s, said once however many entries fail after it, and the entry answers that it was
// already reported.
host::Status stop_drawing(OutputControlBlock* block, host::Status s);

// The registry readers a driver calls before yugpopn; easel->language must be set.
int32_t yugpbuffersize(host::Easel* easel);
int32_t yugprecfm(host::Easel* easel);
// *length: in the buffer's room, out the name's length (0 on failure).
host::Status yugpdeviceprotocol(host::Easel* easel, char* name, int32_t* length);

// ---- packing (yugpbuf.cpp)

// Room of a piece: capacity - fill - the buffer end text's length.
int32_t yugproom(const OutputControlBlock* block);
// wztxc2b(characters, block->output_encoding), the last answer kept in the block.
int32_t yugpbytes(OutputControlBlock* block, int32_t characters);
// Appends bytes, converted first by the transcoder when one is given; a failure shows in
// the block's status.
void yugppack(OutputControlBlock* block, const char* bytes, int32_t length,
              host::Transcoder* transcoder);
// Appends a double as decimal text with at most decimals fraction digits; maximum is the
// caller's bound of the text's length, used to end the record early as the drivers expect.
void yugppdb(OutputControlBlock* block, double value, int32_t maximum, int32_t decimals);
// yugppdb, then one byte as yugppack writes it through the transcoder: the two copied at once
// where neither needs converting.
void yugppdb_then(OutputControlBlock* block, double value, int32_t maximum, int32_t decimals,
                  char after, host::Transcoder* transcoder);
void yugppki(OutputControlBlock* block, int32_t value);
// Whether numbers, and printable ASCII packed through the transcoder, go into the record as
// they are (the answer kept in the block, as yugppdb_then keeps it).
bool yugpplain(OutputControlBlock* block, host::Transcoder* transcoder);
// Whether printable ASCII converted by the transcoder comes back as it is: true for none, and
// for one that gives every printable character back unchanged (probed once, the answer kept
// in the block).
bool yugpas_is(OutputControlBlock* block, host::Transcoder* transcoder);
// The text yugppdb writes for the number, copied to out when it holds room bytes: its length,
// or -1 when it does not fit.
int32_t yugpnumber(double value, int32_t decimals, char* out, int32_t room);
// Copies a piece into the record as it is when the record has room for it and spare bytes
// more; answers false, having written nothing, when it has not or the channel has failed.
// The caller knows the piece needs no conversion (yugpplain).
bool yugpput_whole(OutputControlBlock* block, const char* bytes, int32_t length, int32_t spare);

// Bytes yugpcdb may write for a number of so many decimals.
constexpr int32_t yugp_number_room(int32_t decimals) { return 312 + (decimals > 0 ? decimals : 0); }
// Writes a double as decimal text ("-" when below zero, the integer digits, ".", at least one
// fraction digit); buffer holds yugp_number_room(decimals) bytes. Answers the length.
int32_t yugpcdb(double value, char* buffer, int32_t decimals);
// Writes a signed 32-bit integer as decimal text (at most 11 bytes, no terminator).
int32_t wzcichr(int32_t value, char* buffer);
// 0-based position of the first byte equal to (wzbpos) or not equal to (wzstnot) the byte;
// -1 when there is none or bytes is null.
int32_t wzbpos(const char* bytes, int32_t length, char byte);
int32_t wzstnot(const char* bytes, int32_t length, char byte);
// The bytes so many characters can take in the host encoding of that number.
int32_t wztxc2b(int32_t characters, int32_t encoding);
