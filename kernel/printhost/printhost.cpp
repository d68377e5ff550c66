// The kernel's entries of vector 222 load the device manager and pass the call on; the
// display's vector stays unserved; the fileref, transcoder, word-reader and message services
// of printer easels.
#include "kernel/printhost/printhost.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <cstring>
#include <string_view>

#include "host/services.h"
#include "kernel/core/encodings.h"
#include "kernel/files/files.h"
#include "kernel/core/kernel.h"
#include "kernel/core/log.h"
#include "kernel/objects/modules.h"
#include "kernel/core/services.h"
#include "kernel/core/tokenizer.h"

namespace kernel {

namespace {

constexpr char device_manager[] = "kelxug";
// Set and number of the message that k_yxrasgn logs when it refuses a disk path.
constexpr int32_t message_set = 990;
constexpr int32_t path_refused = 18;

// The display colours' names, in the order of their numbers 1 to 15.
constexpr host::ColourName display_colour_names[] = {
    {'B', 'L', 'U', 'E', ' ', ' ', ' ', ' '}, {'R', 'E', 'D', ' ', ' ', ' ', ' ', ' '},
    {'P', 'I', 'N', 'K', ' ', ' ', ' ', ' '}, {'G', 'R', 'E', 'E', 'N', ' ', ' ', ' '},
    {'C', 'Y', 'A', 'N', ' ', ' ', ' ', ' '}, {'Y', 'E', 'L', 'L', 'O', 'W', ' ', ' '},
    {'W', 'H', 'I', 'T', 'E', ' ', ' ', ' '}, {'O', 'R', 'A', 'N', 'G', 'E', ' ', ' '},
    {'B', 'L', 'A', 'C', 'K', ' ', ' ', ' '}, {'M', 'A', 'G', 'E', 'N', 'T', 'A', ' '},
    {'G', 'R', 'A', 'Y', ' ', ' ', ' ', ' '}, {'B', 'R', 'O', 'W', 'N', ' ', ' ', ' '},
    {'S', 'Y', 'S', 'B', 'A', 'C', 'K', ' '}, {'S', 'Y', 'S', 'S', 'E', 'C', 'B', ' '},
    {'S', 'Y', 'S', 'F', 'O', 'R', 'E', ' '}};
// The count comes from the array, so a name added above is searched by k_yncfils without another
// edit. A position here is one less than the colour's number: RED is number 2 at position 1.
constexpr host::HostColourTable host_colour_table = {
    static_cast<int32_t>(std::size(display_colour_names)), display_colour_names};

// Word reader codes.
constexpr int32_t word_separator = 24592;
constexpr int32_t words_end = 24593;

// The services are plain functions without an object argument, so they reach their state through
// the current kernel.
PrintHost& print_host() { return current().print_host(); }

// The entry of vector 222 that a module serves, after loading kelxug when none does; null
// when the device manager cannot be had.
host::ServiceEntry device_manager_entry(const host::ServiceSlot& slot) {
  Kernel& k = current();
  // The load is tried only while nothing exports the vector; once a module does, calls go straight
  // to the lookup below.
  if (!k.services().exported(host::printing_vector)) {
    Modules::Module* module = nullptr;
    if (host::failed(k.modules().load(device_manager, &module))) return nullptr;
    // Loading alone does not fill the vector: the module's main has to run and export it, which is
    // why the export is tested again afterwards.
    k.modules().call_main(*module, 0, nullptr);
    if (!k.services().exported(host::printing_vector)) return nullptr;
  }
  // The slot may still be null in a vector that is exported; the trampoline tests for that before
  // it calls.
  return k.services().vectors()[host::printing_vector][slot.slot];
}

}  // namespace

// One trampoline per service; only those of vector 222 are installed.
namespace load_device_manager {
// A trampoline has the exact signature of its service, so the caller's arguments pass through
// unchanged. It looks its entry up on each call and keeps no copy, and it answers not_supported in
// the service's own return type when there is no entry.
#define HOST_SERVICE(V, S, NAME, RET, PARAMS, ARGS)                            \
  RET NAME PARAMS {                                                            \
    host::ServiceEntry served_ = device_manager_entry(host::slot::NAME);       \
    if (!served_) return not_supported<RET>(host::slot::NAME);                 \
    return reinterpret_cast<host::fn::NAME>(served_) ARGS;                     \
  }
// Expands to nothing: services with a variable argument list get no trampoline here, and install
// skips them in the same way.
#define HOST_SERVICE_VA(V, S, NAME, RET, PARAMS, ARGS, LAST)
#include "host/services.def"
#undef HOST_SERVICE
#undef HOST_SERVICE_VA
}  // namespace load_device_manager

// The address of record is both the handle the module gets and the key in transcoders_, so this
// struct lives on the heap and must not move while it is held.
struct PrintHost::HeldTranscoder {
  host::Transcoder record;  // the module holds its address
  std::unique_ptr<Transcoder> converter;
};

namespace {

// Reached through the record's convert pointer. target_length carries the room in and the text's
// length out. When the room is too small the length is still set and transcode_room is returned
// with nothing written, so a caller can learn the size it needs: 5 plain ASCII bytes into room for
// 3 answer 5 and transcode_room.
host::Status convert(host::Transcoder* transcoder, const char* source, int32_t length,
                     char* target, int32_t* target_length) {
  Transcoder* converter = print_host().converter(transcoder);
  // A null source is accepted only with a length of zero or less, which stands for empty text.
  if (!converter || !target_length || (!source && length > 0)) return host::status::bad_request;
  // Text that converts to itself (ASCII between ASCII-keeping encodings: the measured and
  // drawn texts of a table, nearly always) is copied, unless it is converted where it stands
  // (a measured text is converted in its own copy).
  if (length >= 0 && converter->keeps_as_is(source, static_cast<size_t>(length))) {
    // The room has to be read before the same variable is overwritten with the answer.
    const int32_t room = *target_length;
    *target_length = length;
    // A null target counts as no room, so it serves to ask for the length alone.
    if (length > room || (!target && length > 0)) return host::status::transcode_room;
    // Source and target may overlap, hence memmove; when they are the same address there is
    // nothing to copy.
    if (length > 0 && target != source) std::memmove(target, source, static_cast<size_t>(length));
    return host::status::ok;
  }
  // The result is built in a string of its own, so a target that overlaps the source cannot spoil
  // text still to be read.
  std::string out;
  host::Status status =
      converter->convert(source, static_cast<size_t>(std::max(length, 0)), out, true, true);
  // A failed conversion leaves target_length as the caller set it.
  if (host::failed(status)) return status;
  const int32_t room = *target_length;
  *target_length = static_cast<int32_t>(out.size());
  // Same contract as the copying path above: the length is already answered when the room falls
  // short.
  if (static_cast<int32_t>(out.size()) > room || (!target && !out.empty()))
    return host::status::transcode_room;
  if (!out.empty()) std::memmove(target, out.data(), out.size());
  return host::status::ok;
}

// The context and the options are ignored. On failure the caller's pointer is set to null and the
// status is the one new_transcoder reports.
host::Status k_wztxtri(host::TaskContext*, host::Transcoder** transcoder, int32_t from, int32_t to,
                       const host::TranscoderOptions*) {
  if (!transcoder) return host::status::bad_request;
  host::Status status = 0;
  *transcoder = print_host().new_transcoder(from, to, &status);
  return status;
}

host::Status k_wztxtrt(host::Transcoder* transcoder) {
  return print_host().free_transcoder(transcoder);
}

// Answers the text it was given, ignoring both numbers; no copy is made, so the result lives as
// long as the argument.
void* k_yucurwd(const char* text, int32_t, int32_t) { return const_cast<char*>(text); }

// The message is read as a null-terminated text. It goes to the log and is also kept for shown().
host::Status k_zuxpmsg(void* message) {
  if (!message) return host::status::bad_request;
  const char* text = static_cast<const char*>(message);
  current().log().literal(text);
  print_host().show(text);
  return host::status::ok;
}

// Compares without regard to case. The casts to unsigned char matter because toupper is undefined
// for negative values, which bytes above 127 would be where char is signed.
bool same_word(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Finds a colour by the start of its name and answers its zero-based position, or -1. The first
// match in table order wins: "GR" gives 3 (GREEN), not 10 (GRAY), while "GRA" gives 10. Names
// longer than 8 are cut to 8, and one padded with blanks still matches because the entries are
// padded too.
int32_t k_yncfils(const host::HostColourTable* table, const char* name, int32_t length) {
  if (!table || !name || length <= 0) return -1;
  const std::string_view wanted(name, static_cast<size_t>(std::min(length, 8)));
  for (int32_t i = 0; i < table->count; ++i) {
    std::string_view entry(table->names[i], 8);
    if (same_word(entry.substr(0, wanted.size()), wanted)) return i;
  }
  return -1;
}

// No display: every host bit is clear.
int32_t k_ywcgbit(int32_t) { return 0; }

// The command is recorded and not run; the completion code is the one set on the print host
// beforehand, 0 by default.
host::Status k_wzoscmd(host::TaskContext* context, const char* command, int32_t* completion) {
  if (!command || !completion) return host::status::bad_request;
  print_host().record_command(command, context);
  *completion = print_host().command_completion();
  return host::status::ok;
}

// Takes the next word from descriptor, where element 1 is the reading position and element 2 the
// end. The answer is 0 for a word, word_separator for a comma and words_end when nothing is left.
// From Arial,'Times New' the calls give Arial, the comma, then 'Times New' with its quotes and
// length 11, then the end. The token points into the caller's text and is not terminated.
int32_t k_wyrgttk(const char** token, int32_t* length, int32_t, const char** descriptor) {
  if (!token || !length || !descriptor) return words_end;
  const char* p = descriptor[1];
  const char* end = descriptor[2];
  while (p < end && (*p == ' ' || *p == '\t')) ++p;
  *token = p;
  *length = 0;
  if (p >= end) {
    // Trailing blanks are used up here, so a further call ends at once.
    descriptor[1] = end;
    return words_end;
  }
  const char* start = p;
  // A comma is a token by itself, so two in a row come back as two separators.
  if (*p == ',') {
    descriptor[1] = p + 1;
    *length = 1;
    return word_separator;
  }
  if (*p == '\'' || *p == '"') {
    // A quoted word runs to its closing quote; a doubled quote stays inside.
    const char quote = *p++;
    while (p < end) {
      // The bound is tested before the next character is read, so a quote in the last place closes
      // the word. In 'it''s' the inner pair is stepped over and the word has 7 characters. Without
      // a closing quote the word runs to the end of the text.
      if (*p == quote && (p + 1 >= end || p[1] != quote)) {
        ++p;
        break;
      }
      p += *p == quote ? 2 : 1;
    }
  } else {
    while (p < end && *p != ' ' && *p != '\t' && *p != ',') ++p;
  }
  // The position is left on the delimiter: the next call skips a blank and returns a comma as a
  // token.
  descriptor[1] = p;
  *length = static_cast<int32_t>(p - start);
  return 0;
}

host::Status k_yxrasgn(char* fileref, void*, const char* device, const char* path, int32_t length,
                       void* options) {
  // The device name is a field of up to 8 characters that may be blank-padded and unterminated,
  // hence strnlen and the trimming. A null device counts as DISK.
  std::string_view kind = device ? std::string_view(device, strnlen(device, 8)) : "DISK";
  while (!kind.empty() && kind.back() == ' ') kind.remove_suffix(1);
  const std::string_view text =
      path && length > 0 ? std::string_view(path, static_cast<size_t>(length)) : std::string_view();
  const bool disk = kind.empty() || kind == "DISK" || kind == "disk";
  // Only disk paths are held to the rules for file names; the text for other devices passes on
  // unchecked.
  if (disk && !file_name_fault(text).empty()) {
    current().log().message(message_set, path_refused, std::string(text).c_str());
    return host::status::device_refused;
  }
  // A pointer that k_yxrpars did not make yields null here, and the fileref is then assigned with
  // encoding 0.
  const PrintHost::FilerefOptions* o = print_host().fileref_options(options);
  return current().files().assign(fileref, device, text, o ? o->encoding_id : 0);
}

host::Status k_yxrdasg(const char* fileref, void*) { return current().files().deassign(fileref); }

host::Status k_yxrexsl(const char* fileref, void*) {
  if (!fileref) return host::status::bad_request;
  // A fileref name takes at most 8 characters and may fill them without a terminator.
  return current().files().find(std::string_view(fileref, strnlen(fileref, 8)))
             ? host::status::ok
             : host::status::fileref_not_assigned;
}


// Reads "NAME = value ;" a token a call: the options the files know are ENCODING= alone.
host::Status k_yxrpars(const char*, void*, const char*, int32_t, void* tokenizer, int32_t* count,
                       void** options) {
  // A state machine kept in FilerefOptions between calls. For ENCODING = name ; the state goes 0,
  // 1, 2, 3 and back to 0. count answers 1 for a token taken as part of an option and 0 when the
  // statement is over.
  if (!count || !options) return host::status::bad_request;
  PrintHost& h = print_host();
  PrintHost::FilerefOptions* o = h.fileref_options(*options);
  // The first call makes the options and hands their address back; the caller passes it in again
  // with each later token and at last to k_yxrasgn.
  if (!o) *options = o = h.new_fileref_options();
  Token token;
  if (host::failed(current_token(tokenizer, &token))) return host::status::bad_request;
  const std::string_view text(token.text ? token.text : "", static_cast<size_t>(token.length));
  *count = 1;
  // The end of the text is accepted only in state 0; inside an option it is refused.
  if (token.kind == Token::Kind::end) {
    *count = 0;
    return o->state == 0 ? host::status::ok : host::status::bad_request;
  }
  const bool semicolon = token.kind == Token::Kind::punctuation && text == ";";
  switch (o->state) {
    case 0:
      if (semicolon) {
        *count = 0;  // the text pushed ends with ";"
        return host::status::ok;
      }
      if (token.kind == Token::Kind::name && same_word(text, "ENCODING")) {
        o->name = text;
        o->state = 1;
        return host::status::ok;
      }
      break;
    case 1:
      if (token.kind == Token::Kind::punctuation && text == "=") {
        o->state = 2;
        return host::status::ok;
      }
      break;
    case 2:
      // The value has to name a known encoding; anything else falls through to the refusal at the
      // bottom.
      if (const Encoding* e = find_encoding(text); e && !semicolon) {
        o->encoding_id = e->id;
        o->state = 3;
        return host::status::ok;
      }
      break;
    case 3:
      // The state goes back to 0 first, so the semicolon needs no more work, while another
      // ENCODING moves on to 1 and its value replaces the earlier one.
      o->state = 0;
      if (semicolon) {
        *count = 0;
        return host::status::ok;
      }
      if (token.kind == Token::Kind::name && same_word(text, "ENCODING")) {
        o->state = 1;
        return host::status::ok;
      }
      break;
  }
  // Any token that does not fit its state ends here. The fault is remembered and the state
  // restarts, so the next token is read as the start of an option; an encoding already set stays.
  o->bad = true;
  o->state = 0;
  if (semicolon) *count = 0;
  return host::status::bad_request;
}

}  // namespace

PrintHost::PrintHost() = default;
PrintHost::~PrintHost() = default;

// Compares addresses without reading through the argument, so it can be asked about any pointer,
// null included.
PrintHost::FilerefOptions* PrintHost::fileref_options(void* options) {
  for (auto& o : fileref_options_)
    if (o.get() == options) return o.get();
  return nullptr;
}

PrintHost::FilerefOptions* PrintHost::new_fileref_options() {
  // The vector holds pointers, so addresses handed out earlier stay good when it grows. The
  // options live as long as the print host.
  fileref_options_.push_back(std::make_unique<FilerefOptions>());
  return fileref_options_.back().get();
}

// The printer drivers' encoding (29) is taken as the Windows code page 1252, which the printer
// fonts are declared with: it agrees with ISO-8859-1 on every printable character and adds
// the typographic marks (quotes, dashes, the euro sign, the bullet, the ellipsis, the trade
// mark) at 0x80-0x9F, where ISO-8859-1 has controls.
constexpr int32_t drivers_encoding = 29;
constexpr int32_t windows_latin1 = 40;

host::Transcoder* PrintHost::new_transcoder(int32_t from, int32_t to, host::Status* status) {
  // Both ends are replaced, so a request from 29 to 40 opens 40 to 40.
  if (from == drivers_encoding) from = windows_latin1;
  if (to == drivers_encoding) to = windows_latin1;
  auto held = std::make_unique<HeldTranscoder>();
  held->converter = Transcoder::open(from, to, status);
  if (!held->converter) return nullptr;
  held->record.convert = &convert;
  // The address is taken before held is moved into the map, since held is null after the move.
  host::Transcoder* record = &held->record;
  transcoders_[record] = std::move(held);
  *status = host::status::ok;
  return record;
}

Transcoder* PrintHost::converter(host::Transcoder* transcoder) {
  // Drivers repeat the same transcoder, so the last one found skips the map. The null test keeps
  // an empty cache, whose record is null, from matching a null argument.
  if (transcoder && transcoder == last_record_) return last_converter_;
  auto it = transcoders_.find(transcoder);
  if (it == transcoders_.end()) return nullptr;
  last_record_ = transcoder;
  last_converter_ = it->second->converter.get();
  return last_converter_;
}

host::Status PrintHost::free_transcoder(host::Transcoder* transcoder) {
  // The cache must be dropped with its transcoder: a later record could be allocated at the same
  // address and would otherwise get the freed converter. An unknown pointer erases nothing and is
  // answered with bad_request.
  if (transcoder == last_record_) {
    last_record_ = nullptr;
    last_converter_ = nullptr;
  }
  return transcoders_.erase(transcoder) ? host::status::ok : host::status::bad_request;
}

void PrintHost::install(ServiceTable& table) {
// Here services.def expands to one install per service, and if constexpr keeps those of vector 222
// alone. The services installed by name below are the ones this host implements itself.
#define HOST_SERVICE(V, S, NAME, RET, PARAMS, ARGS) \
  if constexpr (V == host::printing_vector) KERNEL_INSTALL(table, NAME, &load_device_manager::NAME);
#define HOST_SERVICE_VA(V, S, NAME, RET, PARAMS, ARGS, LAST)
#include "host/services.def"
#undef HOST_SERVICE
#undef HOST_SERVICE_VA
  KERNEL_INSTALL(table, wztxtri, &k_wztxtri);
  KERNEL_INSTALL(table, wztxtrt, &k_wztxtrt);
  KERNEL_INSTALL(table, yucurwd, &k_yucurwd);
  KERNEL_INSTALL(table, zuxpmsg, &k_zuxpmsg);
  KERNEL_INSTALL(table, ywcgbit, &k_ywcgbit);
  KERNEL_INSTALL(table, wzoscmd, &k_wzoscmd);
  KERNEL_INSTALL(table, wyrgttk, &k_wyrgttk);
  KERNEL_INSTALL(table, yxrasgn, &k_yxrasgn);
  KERNEL_INSTALL(table, yxrdasg, &k_yxrdasg);
  KERNEL_INSTALL(table, yxrexsl, &k_yxrexsl);
  KERNEL_INSTALL(table, yxrpars, &k_yxrpars);
  KERNEL_INSTALL(table, yncfils, &k_yncfils);
}

// The control block receives the addresses of this object's members, so the print host has to stay
// in place for as long as the block is used.
void PrintHost::attach(host::GlobalControlBlock& gcb, host::PoolObject* colour_pool) {
  display_record_.colour_mask = colour_mask;
  display_anchor_.record = &display_record_;
  colour_block_.pool = colour_pool;
  gcb.display = &display_anchor_;
  gcb.colours = &colour_block_;
  gcb.colour_names = &host_colour_table;
}

}  // namespace kernel
