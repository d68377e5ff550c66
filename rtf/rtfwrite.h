// The pieces a table writes for its rows and cells: control words with their numbers made
// without the formatter, and a writer that gathers pieces for the document's put block and
// keeps the texts it made until they are flushed to the body.
#pragma once
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/attrs.h"
#include "common/putit.h"
#include "rtf/rtfdoc.h"

namespace kel::rtf::cells {

// Pieces a writer gathers before it flushes them.
constexpr int32_t pending_room = 199;

// Control words and their numbers, made without the formatter: a table writes several a cell.
class Words {
 public:
  Words& operator<<(std::string_view text) {
    const size_t n = std::min(text.size(), room - length_);
    std::copy_n(text.data(), n, text_ + length_);
    length_ += n;
    return *this;
  }
  Words& operator<<(char letter) { return *this << std::string_view(&letter, 1); }
  Words& operator<<(int32_t value) {
    const auto end = std::to_chars(text_ + length_, text_ + room, value).ptr;
    length_ = static_cast<size_t>(end - text_);
    return *this;
  }
  std::string_view view() const { return {text_, length_}; }

 private:
  static constexpr size_t room = 192;
  char text_[room];
  size_t length_ = 0;
};

// Pieces for one put block, flushed to the body; formatted texts kept until the flush.
class Writer {
 public:
  explicit Writer(PutBlock* block) : block_(block) {}
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  host::Status add(std::string_view text, int32_t flags) {
    if (host::failed(status_)) return status_;
    if (block_->piece_count >= pending_room && host::failed(flush())) return status_;
    block_->pieces[block_->piece_count++] =
        text_piece(text.data(), static_cast<int32_t>(text.size()), flags);
    return status_;
  }
  // A text made here (control words with their numbers), copied into the writer's store.
  host::Status copy(std::string_view text, int32_t flags) {
    if (host::failed(status_)) return status_;
    if (store_.size() - used_ < text.size() && host::failed(flush())) return status_;
    const size_t n = std::min(text.size(), store_.size() - used_);
    std::copy_n(text.data(), n, store_.data() + used_);
    const std::string_view kept(store_.data() + used_, n);
    used_ += n;
    return add(kept, flags);
  }
  host::Status flush() {
    if (!host::failed(status_) && block_->piece_count > 0) status_ = put_pieces(*block_, target::body);
    block_->piece_count = 0;
    used_ = 0;
    ++flushes_;
    return status_;
  }
  int32_t pending() const { return block_->piece_count; }
  int32_t flushes() const { return flushes_; }
  // The pieces from `from` on, as one text (for a merge record).
  std::string text_since(int32_t from) const {
    std::string out;
    for (int32_t i = from; i < block_->piece_count; ++i) out.append(item_text(block_->pieces[i]));
    return out;
  }
  // The pieces from `from` on as one text with the line ends they ask for, but for the last
  // piece's: false where a piece is other than a text with or without a line end, or the last
  // asks for none.
  bool lines_since(int32_t from, std::string_view line_end, std::string* out) const {
    out->clear();
    if (from >= block_->piece_count) return false;
    for (int32_t i = from; i < block_->piece_count; ++i) {
      const host::AttributeItem& p = block_->pieces[i];
      if ((p.word & ~(piece::line_end | piece::transcode)) != 0) return false;
      out->append(item_text(p));
      if (p.word & piece::line_end) {
        if (i + 1 < block_->piece_count) out->append(line_end);
      } else if (i + 1 == block_->piece_count) {
        return false;
      }
    }
    return true;
  }
  host::Status status() const { return status_; }

 private:
  PutBlock* block_;
  host::Status status_ = 0;
  size_t used_ = 0;
  int32_t flushes_ = 0;
  std::array<char, 4096> store_;  // only the bytes up to used_ are read
};

}  // namespace kel::rtf::cells
