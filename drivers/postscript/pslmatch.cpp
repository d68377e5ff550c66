// Installed-font matching: whether a font request can be served by a record of the font
// list. The candidates narrow through a fixed sequence of tests, keeping the list's order
// (the default font first, then the records as they were made); the first test that leaves
// none gives the answer.
#include <cstring>
#include <iterator>

#include "drivers/postscript/pslfont.h"
#include "host/services.h"

namespace psl {

namespace {

// Equally long with the same bytes; an absent text equals nothing.
bool same_text(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

// One test of the sequence: the word it reads from a request, and whether -1 passes all.
struct WordTest {
  int32_t (*word)(const host::FontAttributes&);
  bool any;  // -1 in the request passes every candidate
  int32_t fails;
};

constexpr WordTest word_tests[] = {
    {[](const host::FontAttributes& a) { return a.charset; }, true, font_match::no_charset},
    {[](const host::FontAttributes& a) { return a.style; }, true, font_match::no_style},
    {[](const host::FontAttributes& a) { return a.weight; }, true, font_match::no_weight},
    {[](const host::FontAttributes& a) { return a.family; }, true, font_match::no_family},
    {[](const host::FontAttributes& a) { return a.baseline_angle; }, false, font_match::no_word_11},
    {[](const host::FontAttributes& a) { return a.words_12_14[0]; }, false, font_match::no_word_12},
};

// The record's word: that of its request or of its key request, either matching.
bool either(const FontRecord* r, const WordTest& test, int32_t wanted) {
  return test.word(r->request.font) == wanted || test.word(r->key_request.font) == wanted;
}

}  // namespace

int32_t yugpext(const host::FontRequest* request, FontRecord* head, FontRecord** found) {
  *found = nullptr;
  if (!head) return font_match::no_typeface;
  // 1. The candidate arrays, as long as the list.
  size_t count = 0;
  for (FontRecord* r = head; r; r = r->next) ++count;
  host::PoolObject* pool = head->task_context->pool;
  auto** candidates = static_cast<FontRecord**>(pool->allocate(pool, sizeof(FontRecord*) * count, 6));
  auto** survivors = candidates ? static_cast<FontRecord**>(pool->allocate(pool, sizeof(FontRecord*) * count, 6))
                                : nullptr;
  if (!survivors) {
    if (candidates) pool->release(pool, candidates, 0, 4);
    return host::status::no_memory;
  }
  // Keeps the candidates that pass; false when none does.
  size_t n = 0;
  auto keep = [&](auto passes) {
    size_t kept = 0;
    for (size_t i = 0; i < n; ++i)
      if (passes(candidates[i])) survivors[kept++] = candidates[i];
    std::memcpy(candidates, survivors, kept * sizeof(FontRecord*));
    n = kept;
    return n > 0;
  };
  const int32_t result = [&] {
    // 2. The typeface name, which only the key request's FontName gives.
    if (request->typeface) {
      for (FontRecord* r = head; r; r = r->next)
        if (same_text(r->key_request.typeface, request->typeface)) candidates[n++] = r;
      if (n == 0) return font_match::no_typeface;
    }
    // 3. The family name, likewise from the key request.
    if (request->font.family_name &&
        !keep([&](const FontRecord* r) { return same_text(r->key_request.font.family_name, request->font.family_name); }))
      return font_match::no_family_name;
    if (n == 0) return font_match::no_family_name;
    // 4. The attribute words; flag 8 is the record's own request's.
    const WordTest& charset = word_tests[0];
    if (request->font.charset != -1 &&
        !keep([&](const FontRecord* r) { return either(r, charset, request->font.charset); }))
      return charset.fails;
    if (!keep([&](const FontRecord* r) { return (r->request.font.flags & 8) == (request->font.flags & 8); }))
      return font_match::no_flag_8;
    for (size_t t = 1; t < std::size(word_tests); ++t) {
      const WordTest& test = word_tests[t];
      const int32_t wanted = test.word(request->font);
      if (test.any && wanted == -1) continue;
      if (!keep([&](const FontRecord* r) { return either(r, test, wanted); })) return test.fails;
    }
    // 5. The size, else the first survivor.
    const int32_t size = request->font.size;
    for (size_t i = 0; i < n; ++i) {
      if (candidates[i]->request.font.size != size && candidates[i]->key_request.font.size != size) continue;
      *found = candidates[i];
      return font_match::exact;
    }
    *found = candidates[0];
    return font_match::size_differs;
  }();
  // 6. The arrays go.
  pool->release(pool, candidates, 0, 4);
  pool->release(pool, survivors, 0, 4);
  return result;
}

}  // namespace psl
