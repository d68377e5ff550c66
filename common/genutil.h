// Small shared pieces of the paged-formatting support: the object pointer list (a growable
// array of object pointers in a pool), the standard printer font families of face names,
// the visited tree that keeps a contents folder from being written twice, the one-character
// transcoding of special signs, and the image paragraph.
#pragma once
#include <cstdint>

#include "common/prtctx.h"
#include "host/contents.h"
#include "host/lookup.h"
#include "host/objects.h"

namespace kel {

// A visited-tree node: the tree's links, then the entry's identity.
struct VisitedNode {
  host::LookupNode links;
  int32_t identity;
};

}  // namespace kel

// Answers 0. A capacity above 0 allocates that many pointers; when that fails the capacity
// becomes 0.
int32_t init_gen_objs(kel::ObjectList* list, int32_t capacity, host::PoolObject* pool);
// Answers the new count. When the array must grow and cannot, the list keeps every pointer
// it had, the pointer is not stored and the answer is no_memory (after the memory message).
int32_t add_gen_obj(kel::ObjectList* list, void* pointer);
int32_t lose_gen_objs(kel::ObjectList* list, int32_t index, int32_t n);
void* pop_gen_obj(kel::ObjectList* list);
int32_t find_gen_obj(const kel::ObjectList* list, const void* pointer);
int32_t zero_gen_obj(kel::ObjectList* list, const void* pointer);
void term_gen_objs(kel::ObjectList* list);

// 1 when the text names the entry (name compared from offset, at least least_length
// characters with abbreviations; the whole name without, where offset -1 never matches).
int32_t match(const char* text, int32_t length, const char* name, int32_t least_length,
              int32_t offset, int32_t abbreviations);
// The family of a face name: 1 Times Roman, 2 Helvetica, -2 Arial (or Helv), 3 Courier,
// 4 Symbol, 5 Avant Garde, 6 Bookman, 7 New Century Schoolbook, 8 Palatino, 9 Zapf Chancery,
// 10 Zapf Dingbats, -1 none.
int32_t get_fam(const char* text, int32_t length, int32_t abbreviations);

// 1 when the entry's identity is in the tree; else, given a pool, enters it and answers 0.
int32_t have_visited_dir(const host::ContentsEntry* entry, host::PoolObject* pool,
                         host::LookupNode** tree);

// Transcodes one character in place from encoding 29 into the session's encoding.
void fix_ascii(char* character);
// Puts an image paragraph (the image reference text) into the context's document.
host::Status put_image(kel::PrintContext* context, const char* text, int32_t length);
