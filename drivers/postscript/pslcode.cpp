// Printer-defined PostScript code: the three registry lookups and the code writer.
#include "drivers/postscript/pslcode.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "drivers/common/yugpreg.h"
#include "drivers/postscript/pslout.h"
#include "host/services.h"

namespace psl {
namespace {

constexpr char printers_key[] = "CORE\\PRINTING\\PRINTERS";
constexpr host::Status path_not_built = 1;

// The length decides, not a terminator: a negative one gives an empty string and one above 256 is
// cut to 256.
std::string text_of(const host::CountedText<256>& t) {
  return std::string(t.text, static_cast<size_t>(std::clamp<int16_t>(t.length, 0, 256)));
}

// CORE\PRINTING\PRINTERS\<printer>\<a>\<b> (b may be absent); false when it passes the
// registry's room.
bool build_path(const CodeRequest* request, const host::CountedText<256>& a,
                const host::CountedText<256>* b, std::string* path) {
  *path = std::string(printers_key) + "\\" + text_of(request->printer) + "\\" + text_of(a);
  if (b) *path += "\\" + text_of(*b);
  // A path exactly yugp_path_room bytes long still passes.
  return path->size() <= static_cast<size_t>(yugp_path_room);
}

void clear_code(CodeRequest* request) {
  request->code.length = 0;
  std::memset(request->code.text, 0, sizeof request->code.text);
}

// Reads the named value of the open key into the request's code and closes the key.
host::Status read_code(CodeRequest* request, host::TaskContext* context, void* key,
                       const host::CountedText<256>& name) {
  // length goes in as the room of the code text and comes back as the length of the value read.
  int32_t type = 0, length = static_cast<int32_t>(sizeof request->code.text);
  const host::Status s = yaaqval(context, key, name.text, name.length, &type, request->code.text, &length, 0, 0);
  // Closing before the status is tested releases the key on both paths; the result of the close is
  // dropped.
  yaaclos(context, key);
  if (host::failed(s)) {
    clear_code(request);
    return s;
  }
  // The clamp keeps the length within the text's 256 bytes and makes the narrowing to int16_t
  // harmless.
  request->code.length = static_cast<int16_t>(std::clamp(length, 0, 256));
  return s;
}

// Opens the path; the opener's status on failure, with the code cleared.
host::Status open_path(CodeRequest* request, host::TaskContext* context, const std::string& path,
                       void** key) {
  // On success the caller holds the open key and must pass it to read_code, which closes it.
  const host::Status s = yugpregistryopen(context, nullptr, path.data(), static_cast<int32_t>(path.size()), key);
  if (host::failed(s)) clear_code(request);
  return s;
}

}  // namespace

host::Status Get_PSCodeL(CodeRequest* request, host::TaskContext* context) {
  std::string path;
  if (!build_path(request, request->setting, &request->choice, &path)) {
    clear_code(request);
    return path_not_built;
  }
  void* key = nullptr;
  if (const host::Status s = open_path(request, context, path, &key); host::failed(s)) return s;
  // Built once, on the first call; the length of 4 leaves out any terminator.
  static const host::CountedText<256> code_name = [] {
    host::CountedText<256> t{};
    t.length = 4;
    std::memcpy(t.text, "Code", 4);
    return t;
  }();
  return read_code(request, context, key, code_name);
}

host::Status Get_PSCodeS(CodeRequest* request, host::TaskContext* context) {
  std::string path;
  if (!build_path(request, request->setting, nullptr, &path)) {
    clear_code(request);
    return path_not_built;
  }
  void* key = nullptr;
  if (const host::Status s = open_path(request, context, path, &key); host::failed(s)) return s;
  // Here the choice names a value and is not part of the path, so one key holds the codes of all
  // choices of a setting.
  return read_code(request, context, key, request->choice);
}

host::Status Get_PSCodeValue(CodeRequest* request, host::TaskContext* context) {
  std::string path;
  void* key = nullptr;
  // The order matters: the key is opened only if the path was built. Either failure gives the same
  // 1, so the opener's own status is lost here, unlike in the other two lookups.
  if (!build_path(request, request->choice, nullptr, &path) ||
      host::failed(open_path(request, context, path, &key))) {
    clear_code(request);
    return path_not_built;
  }
  return read_code(request, context, key, request->setting);
}

void buffcode(OutputControlBlock* out, const char* code, int32_t length) {
  // A lookup that found nothing leaves length 0, which writes no line at all, not even an empty
  // one.
  if (length <= 0) return;
  // The registry holds the session's encoding; the driver's bytes are in the command encoding.
  std::vector<char> converted;
  if (host::Transcoder* t = out->easel->transcoders[0]) {
    int32_t room = wztxc2b(length, v_global_gcb_anchor->encoding->command_id);
    converted.resize(static_cast<size_t>(room));
    // A failed conversion ends the channel with its status before any of the code is written.
    if (const host::Status s = t->convert(t, code, length, converted.data(), &room); host::failed(s)) {
      end_channel(out, s);
      return;
    }
    // From here code points into converted, which is declared outside this block so that it lives
    // until the loop ends.
    code = converted.data();
    length = room;
  }
  host::Transcoder* transcoder = text_transcoder(out);
  // A capacity of 0 or less sets no limit, and the whole text goes out as one line.
  const int32_t record = out->capacity;
  while (length > 0) {
    int32_t piece = length;
    if (record > 0 && length > record) {
      piece = record;
      // With record 6, "abc def ghi" goes out as "abc ", "def " and "ghi": the break byte stays at
      // the end of its line. Index 0 is not tried, and without a break the piece is cut at the
      // full record length, even inside a word.
      for (int32_t i = record - 1; i >= 1; --i)
        if (code[i] == ' ' || code[i] == '\r' || code[i] == '\n') {
          piece = i + 1;
          break;
        }
    }
    yugppack(out, code, piece, transcoder);
    end_line(out);
    code += piece;
    length -= piece;
  }
}

}  // namespace psl
