// The encoding table and the encoding services (wztxcei, wztxcnm, wztxcod, wztxcm2s,
// wztxc2ug), transcoding through iconv.
#include "kernel/core/encodings.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "kernel/core/compose.h"
#include "kernel/core/kernel.h"
#include "kernel/core/log.h"
#include "kernel/core/options.h"
#include "kernel/core/services.h"
#include "kernel/core/text.h"

namespace kernel {

namespace {
// Ids 24 and 29 are fixed by the callers: 24 is two-byte Unicode with the most significant
// byte first (PDF text strings), 29 is Latin-1, the encoding the printer drivers write their
// commands in and the one the modules' own fixed texts are written in (the print host's
// transcoders take it as the Windows code page, printhost.cpp says why). The other ids are
// ours, grouped: 1 ASCII, 20-25 Unicode forms, 30-34 further ISO 8859 parts, 40-44 Windows
// code pages, 50-55 East Asian multi-byte sets. Id 0 means no encoding.
//
// Font character sets as document fonts name them: 0 Western, 128 Japanese, 129 Korean,
// 134 simplified Chinese, 136 traditional Chinese, 161 Greek, 162 Turkish, 204 Cyrillic,
// 238 Central European.
// Code pages as Windows numbers them; ISO-8859-1 text is named by code page 1252, which
// agrees with it on every printable character.
constexpr Encoding encodings[] = {
    {1, "US-ASCII", "US-ASCII", 0, 1, "us-ascii ascii ansi_x3.4-1968", 20127},
    {20, "UTF-8", "UTF-8", 0, 4, "utf-8", 65001},
    {24, "UTF-16BE", "UTF-16BE", 0, 4, "utf-16be ucs-2be", 1201},
    {25, "UTF-16LE", "UTF-16LE", 0, 4, "utf-16le ucs-2le", 1200},
    {29, "ISO-8859-1", "ISO-8859-1", 0, 1, "iso-8859-1 latin1 l1", 1252},
    {30, "ISO-8859-2", "ISO-8859-2", 238, 1, "iso-8859-2 latin2 l2", 28592},
    {31, "ISO-8859-5", "ISO-8859-5", 204, 1, "iso-8859-5 cyrillic", 28595},
    {32, "ISO-8859-7", "ISO-8859-7", 161, 1, "iso-8859-7 greek", 28597},
    {33, "ISO-8859-9", "ISO-8859-9", 162, 1, "iso-8859-9 latin5 l5", 28599},
    {34, "ISO-8859-15", "ISO-8859-15", 0, 1, "iso-8859-15 latin9", 28605},
    {40, "windows-1252", "WINDOWS-1252", 0, 1, "windows-1252 wlatin1 cp1252", 1252},
    {41, "windows-1250", "WINDOWS-1250", 238, 1, "windows-1250 wlatin2 cp1250", 1250},
    {42, "windows-1251", "WINDOWS-1251", 204, 1, "windows-1251 wcyrillic cp1251", 1251},
    {43, "windows-1253", "WINDOWS-1253", 161, 1, "windows-1253 wgreek cp1253", 1253},
    {44, "windows-1254", "WINDOWS-1254", 162, 1, "windows-1254 wturkish cp1254", 1254},
    {50, "Shift_JIS", "SHIFT_JIS", 128, 2, "shift_jis sjis", 932},
    {51, "EUC-JP", "EUC-JP", 128, 3, "euc-jp", 20932},
    {52, "GB2312", "GB2312", 134, 2, "gb2312 euc-cn", 936},
    {53, "Big5", "BIG5", 136, 2, "big5", 950},
    {54, "EUC-KR", "EUC-KR", 129, 2, "euc-kr", 949},
    {55, "GBK", "GBK", 134, 2, "gbk cp936", 936},
};

constexpr int32_t canonical_form = 6;
// Message 990/30: an ENCODING option the table does not know.
constexpr int32_t message_set = 990;
constexpr int32_t unknown_encoding_option = 30;

std::string folded(std::string_view name) {
  std::string out;
  for (char c : name) {
    if (c == '-' || c == '_' || c == '.' || c == ' ') continue;
    out += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  }
  return out;
}

std::string_view trimmed(const char* text, int32_t length) {
  if (!text) return {};
  std::string_view s = length < 0 ? std::string_view(text) : std::string_view(text, length);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  return s;
}

// Stores text into (buffer, *length = room); answers transcode_room with the need when it
// does not fit.
host::Status answer(const std::string& text, char* target, int32_t* length) {
  if (!length) return host::status::not_transcodable;
  int32_t room = *length;
  *length = static_cast<int32_t>(text.size());
  if (text.size() > static_cast<size_t>(room < 0 ? 0 : room)) return host::status::transcode_room;
  if (!text.empty()) std::memmove(target, text.data(), text.size());
  return 0;
}

host::Status transcode(int32_t from, int32_t to, const char* source, int32_t length, std::string& out) {
  if (length < 0 || (!source && length > 0)) return host::status::not_transcodable;
  if (from == to && find_encoding(from)) {
    out.assign(source ? source : "", length);
    return 0;
  }
  host::Status status = 0;
  auto t = Transcoder::open(from, to, &status);
  if (!t) return status;
  return t->convert(source, length, out, true, false);
}

host::Status k_wztxcei(int32_t, const char* name, int32_t length, int32_t* id) {
  if (!id) return host::status::unknown_encoding;
  const Encoding* e = find_encoding(trimmed(name, length));
  *id = e ? e->id : 0;
  return e ? 0 : host::status::unknown_encoding;
}

host::Status k_wztxcnm(int32_t id, int32_t form, char* buffer, int32_t* length) {
  if (form != canonical_form) return host::status::not_supported;
  const Encoding* e = find_encoding(id);
  if (!e) {
    if (length) *length = 0;
    return host::status::unknown_encoding;
  }
  return answer(e->canonical, buffer, length);
}

host::Status k_wztxcod(int32_t from, int32_t to, const char* source, int32_t length, char* target,
                       int32_t* target_length) {
  std::string out;
  host::Status status = transcode(from, to, source, length, out);
  if (host::failed(status)) return status;
  return answer(out, target, target_length);
}

// The modules' fixed texts are Latin-1 (ASCII in practice) and go into the session encoding.
host::Status k_wztxcm2s(const char* text, int32_t length, char* target, int32_t* target_length) {
  int32_t session = current().gcb()->encoding->current_id;
  if (session == 0) session = encoding_id::latin1;
  std::string out;
  host::Status status = transcode(encoding_id::latin1, session, text, length, out);
  if (host::failed(status)) return status;
  return answer(out, target, target_length);
}

host::Status k_wztxc2ug(int32_t id, int32_t* font_charset) {
  const Encoding* e = find_encoding(id);
  if (!e || !font_charset) return host::status::unknown_encoding;
  *font_charset = e->font_charset;
  return 0;
}
}  // namespace

size_t character_cut(std::string_view text, size_t room) {
  if (room >= text.size()) return text.size();
  const host::GlobalControlBlock* gcb = current().gcb();
  if (!gcb || !gcb->encoding || gcb->encoding->current_id != encoding_id::utf8) return room;
  size_t n = room;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return n;
}

namespace {
// The encoding table as modules size text by it, indexed by id: every encoding of the table
// keeps one byte a character or several without shift states.
struct Descriptions {
  static constexpr int32_t count = 56;
  host::EncodingDescription by_id[count]{};
  constexpr Descriptions() {
    for (const Encoding& e : encodings)
      by_id[e.id] = {e.max_bytes > 1 ? 2 : 1, e.max_bytes, 0};
  }
};
constexpr Descriptions descriptions;
}  // namespace

const host::EncodingDescription* encoding_descriptions(int32_t* count) {
  *count = Descriptions::count;
  return descriptions.by_id;
}

const Encoding* find_encoding(int32_t id) {
  for (const auto& e : encodings)
    if (e.id == id) return &e;
  return nullptr;
}

const Encoding* find_encoding(std::string_view name) {
  std::string key = folded(name);
  if (key.empty()) return nullptr;
  for (const auto& e : encodings) {
    if (folded(e.canonical) == key) return &e;
    std::string_view aliases = e.aliases;
    while (!aliases.empty()) {
      size_t blank = aliases.find(' ');
      if (folded(aliases.substr(0, blank)) == key) return &e;
      if (blank == std::string_view::npos) break;
      aliases.remove_prefix(blank + 1);
    }
  }
  return nullptr;
}

namespace {
// Encodings without shift states whose bytes below 0x80 are ASCII: US-ASCII, UTF-8, the
// ISO-8859 and the Windows single-byte sets. (Shift_JIS, for one, reads 0x5C as the yen sign.)
bool keeps_ascii(int32_t id) {
  return id == 1 || id == encoding_id::utf8 || (id >= 29 && id <= 34) || (id >= 40 && id <= 44);
}
}  // namespace

std::unique_ptr<Transcoder> Transcoder::open(int32_t from, int32_t to, host::Status* status) {
  const Encoding* source = find_encoding(from);
  const Encoding* target = find_encoding(to);
  if (!source || !target) {
    if (status) *status = host::status::unknown_encoding;
    return nullptr;
  }
  const iconv_t none = reinterpret_cast<iconv_t>(-1);
  iconv_t cd = iconv_open(target->iconv_name, source->iconv_name);
  iconv_t measure = iconv_open("UTF-32", source->iconv_name);
  iconv_t question = iconv_open(target->iconv_name, "US-ASCII");
  if (cd == none || measure == none || question == none) {
    for (iconv_t opened : {cd, measure, question})
      if (opened != none) iconv_close(opened);
    if (status) *status = host::status::unknown_encoding;
    return nullptr;
  }
  // Text converted out of UTF-8 has its accents composed first, so that a letter and a
  // combining accent reach a code page (or a PDF text string) as the one character.
  const bool composes = from == encoding_id::utf8 && to != encoding_id::utf8;
  std::unique_ptr<Transcoder> t(
      new Transcoder(cd, measure, keeps_ascii(from) && keeps_ascii(to), composes));
  char mark[] = "?";
  char out[16];
  char* in = mark;
  size_t in_left = 1, out_left = sizeof out;
  char* at = out;
  iconv(question, &in, &in_left, &at, &out_left);
  iconv_close(question);
  t->question_.assign(out, at - out);
  if (status) *status = 0;
  return t;
}

Transcoder::~Transcoder() {
  iconv_close(cd_);
  iconv_close(measure_);
}

size_t Transcoder::character_length(char* p, size_t left) {
  constexpr size_t longest_character = 8;
  for (size_t n = 1; n <= std::min(left, longest_character); ++n) {
    char out[64];
    char* in = p;
    char* to = out;
    size_t in_left = n, room = sizeof out;
    iconv(measure_, nullptr, nullptr, nullptr, nullptr);
    if (iconv(measure_, &in, &in_left, &to, &room) != static_cast<size_t>(-1) && in_left == 0) return n;
  }
  return 1;  // a byte that starts no character
}

host::Status Transcoder::convert(const char* in, size_t length, std::string& out, bool final,
                                 bool substitute, bool* substituted) {
  if (keeps_as_is(in, length)) {
    if (length) out.append(in, length);
    return 0;
  }
  std::string input = pending_;
  pending_.clear();
  if (in && length) input.append(in, length);
  if (composes_ && may_compose(input)) input = compose_utf8(input);
  char* from = input.data();
  size_t left = input.size();
  char chunk[4096];
  // The input goes to iconv a piece at a time: after a character it cannot convert iconv is
  // started again, and each start may read ahead as far as it was given, so that a long text
  // of such characters would cost its length for each of them.
  constexpr size_t piece = 256;
  while (left > 0) {
    char* to = chunk;
    size_t room = sizeof chunk;
    const size_t given = std::min(left, piece);
    size_t given_left = given;
    size_t rc = iconv(cd_, &from, &given_left, &to, &room);
    out.append(chunk, to - chunk);
    left -= given - given_left;
    if (rc != static_cast<size_t>(-1)) continue;
    if (errno == E2BIG) continue;
    // A character cut by the piece's end is whole in the next piece.
    if (errno == EINVAL && given_left < left) continue;
    if (errno == EINVAL && !final) {
      pending_.assign(from, left);
      return 0;
    }
    // A byte that starts no character, or a character the target lacks.
    if (!substitute) return host::status::not_transcodable;
    out += question_;
    if (substituted) *substituted = true;
    size_t skip = character_length(from, left);
    from += skip;
    left -= skip;
  }
  if (final) {
    char* to = chunk;
    size_t room = sizeof chunk;
    iconv(cd_, nullptr, nullptr, &to, &room);
    out.append(chunk, to - chunk);
  }
  return 0;
}

void sync_session_encoding(Kernel& kernel) {
  Options::Option* option = kernel.options().find("ENCODING");
  if (!option || option->kind != Options::Kind::character) return;
  if (const Encoding* e = find_encoding(option->text)) {
    kernel.text().set_encoding_id(e->id);
    return;
  }
  kernel.log().message(message_set, unknown_encoding_option, option->text.c_str());
}

namespace {
constexpr int32_t english_united_states = 1033;

host::Status k_wztxgmsl(host::PoolObject*, host::LanguageInfo* info) {
  if (!info) return host::status::bad_request;
  const host::GlobalControlBlock* gcb = current().gcb();
  const int32_t id = gcb && gcb->encoding && gcb->encoding->current_id ? gcb->encoding->current_id
                                                                       : encoding_id::latin1;
  const Encoding* e = find_encoding(id);
  if (!e) return host::status::unknown_encoding;
  *info = {english_united_states, e->code_page, e->font_charset};
  return host::status::ok;
}
}  // namespace

void install_encodings(ServiceTable& table) {
  KERNEL_INSTALL(table, wztxgmsl, &k_wztxgmsl);
  KERNEL_INSTALL(table, wztxcei, &k_wztxcei);
  KERNEL_INSTALL(table, wztxcnm, &k_wztxcnm);
  KERNEL_INSTALL(table, wztxcod, &k_wztxcod);
  KERNEL_INSTALL(table, wztxcm2s, &k_wztxcm2s);
  KERNEL_INSTALL(table, wztxc2ug, &k_wztxc2ug);
}

}  // namespace kernel
