// The tokenizer services (xtrakcp, xttpshi, xttpsh, xtrakdp) and the token reader. The record
// and each pushed copy are blocks of the caller's pool, so deleting the pool frees them too.
// Tokens: names (a letter or '_', then letters, digits and '_'), numbers (digits and points,
// then any letters or '%' of a unit, as in 12pt), quoted strings, and any other character
// alone.
#include "kernel/core/tokenizer.h"

#include <cstring>

#include "host/gcb.h"
#include "host/services.h"
#include "kernel/core/services.h"

namespace kernel {

namespace {

// Splits pushed texts into tokens for callers that hold only an opaque record pointer. Every
// service but the creating one first checks that pointer by its eye catcher, then works on a stack
// of copied texts. Pushing puts a copy on top; reading takes tokens from the top copy and pops it
// once nothing but blanks is left. A text pushed halfway through another is therefore read first,
// and the older one goes on from its saved position. Tokens point into the copies, so popping a
// copy ends the tokens taken from it.
constexpr uint32_t eye_catcher = 0x4E4B4F54;  // "TOKN"

struct PushedText {
  PushedText* next;  // the text pushed before this one
  char* text;
  int32_t length;
  int32_t position;
};

struct TokenizerRecord {
  uint32_t eye;
  host::PoolObject* pool;
  PushedText* top;
  Token current;  // the token yttknx moved to
};

// Null and a record whose eye catcher was cleared both give null, which callers answer with
// bad_request. The test reads through the pointer, so anything but null must point at readable
// memory.
TokenizerRecord* record_of(void* tokenizer) {
  auto* t = static_cast<TokenizerRecord*>(tokenizer);
  return t && t->eye == eye_catcher ? t : nullptr;
}

void release(host::PoolObject* pool, void* block, size_t size) {
  pool->release(pool, block, static_cast<int64_t>(size), 0);
}

// The stack must not be empty. The link is read before its block is released, and each size given
// back is the one allocated; an empty text has no copy to release.
void pop(TokenizerRecord& t) {
  PushedText* p = t.top;
  t.top = p->next;
  if (p->text) release(t.pool, p->text, static_cast<size_t>(p->length));
  release(t.pool, p, sizeof *p);
}

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

host::Status k_xtrakcp(host::PoolObject* pool, void** tokenizer) {
  if (!tokenizer) return host::status::bad_request;
  *tokenizer = nullptr;
  if (!pool) return host::status::bad_request;
  auto* t = static_cast<TokenizerRecord*>(pool->allocate(pool, sizeof(TokenizerRecord), 0));
  if (!t) return host::status::no_memory;
  *t = {eye_catcher, pool, nullptr, Token{}};
  *tokenizer = t;
  return host::status::ok;
}

host::Status k_xttpshi(void* tokenizer) {
  TokenizerRecord* t = record_of(tokenizer);
  if (!t) return host::status::bad_request;
  while (t->top) pop(*t);
  return host::status::ok;
}

host::Status k_xttpsh(void* tokenizer, const char* text, int32_t length) {
  TokenizerRecord* t = record_of(tokenizer);
  // Null text passes only with length 0, so the strlen that a negative length asks for never gets
  // a null pointer.
  if (!t || (!text && length != 0)) return host::status::bad_request;
  if (length < 0) length = static_cast<int32_t>(std::strlen(text));
  auto* p = static_cast<PushedText*>(t->pool->allocate(t->pool, sizeof(PushedText), 0));
  if (!p) return host::status::no_memory;
  char* copy = nullptr;
  if (length > 0) {
    copy = static_cast<char*>(t->pool->allocate(t->pool, static_cast<size_t>(length), 0));
    if (!copy) {
      // The record is still untouched here: giving the node back leaves the stack as it was before
      // the call.
      release(t->pool, p, sizeof *p);
      return host::status::no_memory;
    }
    std::memcpy(copy, text, static_cast<size_t>(length));
  }
  *p = {t->top, copy, length, 0};
  t->top = p;
  return host::status::ok;
}

host::Status k_xtrakdp(void* tokenizer) {
  TokenizerRecord* t = record_of(tokenizer);
  if (!t) return host::status::bad_request;
  while (t->top) pop(*t);
  // Cleared while the block is still owned, so that its bytes no longer pass the test in
  // record_of.
  t->eye = 0;
  release(t->pool, t, sizeof *t);
  return host::status::ok;
}

host::Status k_yttknx(void* tokenizer, const char** text, int32_t* length, int32_t* kind) {
  TokenizerRecord* t = record_of(tokenizer);
  if (!t) return host::status::bad_request;
  // Reads straight into the record, which is how current_token later sees it. A failed read leaves
  // an end token there, and the caller gets null, 0 and the end kind along with the status.
  host::Status status = next_token(tokenizer, &t->current);
  if (text) *text = t->current.text;
  if (length) *length = t->current.length;
  if (kind) *kind = static_cast<int32_t>(t->current.kind);
  return status;
}

host::Status k_yttpshe(void* tokenizer) {
  TokenizerRecord* t = record_of(tokenizer);
  if (!t) return host::status::bad_request;
  while (t->top) pop(*t);
  // The current token's text points into a copy the pops release, so it is reset with them.
  t->current = Token{};
  return host::status::ok;
}

}  // namespace

host::Status current_token(void* tokenizer, Token* token) {
  TokenizerRecord* t = record_of(tokenizer);
  if (!t || !token) return host::status::bad_request;
  *token = t->current;
  return host::status::ok;
}

host::Status next_token(void* tokenizer, Token* token) {
  TokenizerRecord* t = record_of(tokenizer);
  if (!t || !token) return host::status::bad_request;
  *token = Token{};
  // Blanks separate tokens; a text read to its end gives way to the one pushed before it.
  while (t->top) {
    PushedText& p = *t->top;
    while (p.position < p.length && is_blank(p.text[p.position])) ++p.position;
    if (p.position < p.length) break;
    pop(*t);
  }
  if (!t->top) return host::status::ok;

  PushedText& p = *t->top;
  const char* s = p.text;
  const int32_t start = p.position;
  int32_t i = start;
  const char c = s[i];
  // The first character settles the kind, and a token never runs on into the text below. A point
  // starts a number only before a digit: .5 is one number, while a lone point is punctuation.
  if (is_letter(c)) {
    while (i < p.length && (is_letter(s[i]) || is_digit(s[i]))) ++i;
    *token = {Token::Kind::name, s + start, i - start, 0};
  } else if (is_digit(c) || (c == '.' && i + 1 < p.length && is_digit(s[i + 1]))) {
    while (i < p.length && (is_digit(s[i]) || s[i] == '.')) ++i;
    while (i < p.length && (is_letter(s[i]) || s[i] == '%')) ++i;
    *token = {Token::Kind::number, s + start, i - start, 0};
  } else if (c == '"' || c == '\'') {
    // A doubled quote inside stands for one quote.
    ++i;
    // For 'it''s' the doubled quote is stepped over as a pair and the scan stops at index 6, which
    // gives the text it''s with length 5.
    for (;;) {
      // The position is not moved on this failure, so another read meets the same opening quote
      // and fails again.
      if (i >= p.length) return host::status::bad_request;
      if (s[i] == c) {
        if (i + 1 < p.length && s[i + 1] == c) {
          i += 2;
          continue;
        }
        break;
      }
      ++i;
    }
    *token = {Token::Kind::string, s + start + 1, i - start - 1, c};
    ++i;
  } else {
    *token = {Token::Kind::punctuation, s + start, 1, 0};
    ++i;
  }
  p.position = i;
  return host::status::ok;
}

void install_tokenizer(ServiceTable& table) {
  KERNEL_INSTALL(table, xtrakcp, &k_xtrakcp);
  KERNEL_INSTALL(table, xttpshi, &k_xttpshi);
  KERNEL_INSTALL(table, xttpsh, &k_xttpsh);
  KERNEL_INSTALL(table, xtrakdp, &k_xtrakdp);
  // The y names share the x functions, so a record made under one name works under the other.
  KERNEL_INSTALL(table, ytrakcp, &k_xtrakcp);
  KERNEL_INSTALL(table, yttpshi, &k_xttpshi);
  KERNEL_INSTALL(table, yttpsh, &k_xttpsh);
  KERNEL_INSTALL(table, ytrakdp, &k_xtrakdp);
  KERNEL_INSTALL(table, yttknx, &k_yttknx);
  KERNEL_INSTALL(table, yttpshe, &k_yttpshe);
}

}  // namespace kernel
