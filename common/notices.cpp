// Output notices and the agent's trace lines.
#include "common/notices.h"

#include <cstring>
#include <string>

#include "common/attrs.h"
#include "host/codes.h"
#include "host/services.h"

namespace kel::notice {

namespace {

// Builds notices as flat byte packets in the document's pool and passes them to xamsend behind a
// three-word header. The file notice first asks the document for its names, while the line notice
// takes its text from the caller; both then fill a Packet and go through deliver. A Packet whose
// allocation failed has null data, which the senders must test before they write a word. Trace
// lines take a separate path, straight to zuntrce.
constexpr int16_t document_kind = 1973;
constexpr int16_t url = 551;

// A packet from the document's pool, zero-filled, freed once the notice is sent.
struct Packet {
  host::PoolObject* pool;
  uint8_t* data = nullptr;
  int32_t size;
  Packet(host::PoolObject* p, int32_t n) : pool(p), size(n) {
    if (pool && pool->allocate) data = static_cast<uint8_t*>(pool->allocate(pool, size, 0));
    if (data) std::memset(data, 0, static_cast<size_t>(size));
  }
  // Runs when the sender returns, after deliver has produced its status, so the bytes stay valid
  // throughout the xamsend call.
  ~Packet() {
    if (data) pool->release(pool, data, size, 0);
  }
  // A copy would release the same block a second time.
  Packet(const Packet&) = delete;
  Packet& operator=(const Packet&) = delete;
  void word(size_t at, int32_t value) { std::memcpy(data + at, &value, 4); }
};

host::Status deliver(host::Object* document, int32_t content_class, int32_t event,
                     const Packet& packet) {
  const int32_t header[3] = {8, content_class, event};
  return xamsend(document->pool ? document->pool->owner_context : nullptr, header, packet.data,
                 packet.size);
}

}  // namespace

host::Status send_file(host::Object* document, int32_t content_class, int32_t kind,
                       int32_t event) {
  std::string name, address;
  int32_t named_by = 0;
  if (event == closed) {
    ItemList items{result_item(host::attr::file_name, host::type::string),
                   result_item(host::attr::path, host::type::string),
                   result_item(document_kind, host::type::int32),
                   result_item(url, host::type::string)};
    if (!host::failed(get_attributes(document, items))) {
      // Copied into strings declared outside the branch, because the item list ends with this
      // block.
      name = std::string(item_text(items[0]));
      if (name.empty()) name = std::string(item_text(items[1]));
      named_by = item_int(items[2]);
      address = std::string(item_text(items[3]));
    }
  } else {
    // Without the file name item, each later item sits one place lower than in the closed branch,
    // and the indexes below follow that.
    ItemList items{result_item(host::attr::path, host::type::string),
                   result_item(document_kind, host::type::int32),
                   result_item(url, host::type::string)};
    if (host::Status s = get_attributes(document, items); host::failed(s)) return s;
    name = std::string(item_text(items[0]));
    named_by = item_int(items[1]);
    address = std::string(item_text(items[2]));
  }
  const auto length1 = static_cast<int32_t>(name.size());
  const auto length2 = static_cast<int32_t>(address.size());
  // 26 is five words (20 bytes), two NULs and the 4 closing bytes. A 5-character name with an
  // empty address makes 31: name at 20, its NUL at 25, the address's NUL at 26, zeros from 27 to
  // 30.
  Packet packet(document->pool, length1 + length2 + 26);
  if (!packet.data) return host::status::no_memory;
  packet.word(0, packet.size);
  packet.word(4, kind);
  packet.word(8, named_by);
  packet.word(12, 0);
  // Counts the name's NUL, so 20 plus this word is the offset of the address.
  packet.word(16, length1 + 1);
  std::memcpy(packet.data + 20, name.data(), name.size());
  std::memcpy(packet.data + 21 + length1, address.data(), address.size());
  return deliver(document, content_class, event, packet);
}

host::Status send_line(host::Object* document, int32_t content_class, std::string_view text,
                       int32_t value) {
  const auto length = static_cast<int32_t>(text.size());
  // 17 is three words, the NUL and the 4 closing bytes: "abc" makes a packet of 20.
  Packet packet(document->pool, length + 17);
  if (!packet.data) return host::status::no_memory;
  packet.word(0, packet.size);
  packet.word(4, value);
  packet.word(8, 0);
  // The view need not end in a NUL; the packet's zero fill supplies it.
  std::memcpy(packet.data + 12, text.data(), text.size());
  return deliver(document, content_class, text_line, packet);
}

void trace(const host::HostWords& words, host::ClassInfo* info, int32_t selector,
           const char* text) {
  // The text goes in as an argument, not as the format, so a percent sign in it is printed as it
  // stands.
  if (traced(words)) zuntrce(info, 0, selector, "%s", text);
}

}  // namespace kel::notice
