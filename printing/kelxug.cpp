// kelxug: the module of the printing device manager. Its main exports the printing-graphics
// interface, host vector 222: a table of 93 services, most of which find the easel behind
// the caller's handle and call the easel's device entry of the same name with the caller's
// arguments unchanged. The image, pixel transfer, font description, option and display
// services below are the exceptions to that rule, with the aggregates (yugagg.cpp) and the
// colour names (yugclr.cpp).
#include "common/frame.h"
#include "host/services.h"
#include "printing/xug.h"

namespace xug {

namespace de = host::device_entry;

namespace {

// ---- how a slot is served

// The forwarding rule: the easel's entry, the handle first, every argument unchanged.
template <typename Fn, int Entry>
struct Forward;
template <typename R, typename... A, int Entry>
struct Forward<R (*)(void*, A...), Entry> {
  static R call(void* handle, A... args) {
    auto entry = reinterpret_cast<R (*)(void*, A...)>(easel_of(handle)->device_entries[Entry]);
    return entry(handle, args...);
  }
};

bool is_printer(const host::Easel* easel) { return easel->kind == host::easel_kind::printer; }

template <typename Fn>
host::ServiceEntry as_entry(Fn fn) {
  return reinterpret_cast<host::ServiceEntry>(fn);
}

}  // namespace

// ---- the exceptions to the forwarding rule

host::Status yugdprt() { return wideprt(host::printing_interface_id); }

// A pixel block transfer involving a printer easel does nothing.
host::Status yugpblt(void* source, intptr_t w1, intptr_t w2, void* target, intptr_t v1,
                     intptr_t v2, intptr_t v3, intptr_t v4) {
  if (is_printer(easel_of(source)) || is_printer(easel_of(target)))
    return host::printing_status::printer_easel_transfer;
  return wugpblt(source, w1, w2, target, v1, v2, v3, v4);
}

host::Status yugdfrg(void* handle, void* list, int32_t word) {
  host::Easel* easel = easel_of(handle);
  if (!easel->device_entries[de::dfrg]) return wugfrgb(list, word, easel->context);
  return Forward<host::fn::yugdfrg, de::dfrg>::call(handle, list, word);
}

host::Status yugdqft(void* handle, int32_t font_id, host::FontDescription* description) {
  if (is_printer(easel_of(handle)) && font_id == -1) return host::printer_option::value_too_long;
  return Forward<host::fn::yugdqft, de::dqft>::call(handle, font_id, description);
}

host::Status yugdqpo(void* handle, host::PrinterOptionItem* items, int32_t count) {
  host::Easel* easel = easel_of(handle);
  if (is_printer(easel)) return GetEaselPrintOptions(easel, items, count);
  return wugdqpo(handle, items, count);
}

// A printer image is listed on its easel until it is ended, so that the close can end it.
host::Status yugbime(void* handle, host::ImageRecord* image) {
  host::Easel* easel = easel_of(handle);
  image->easel_kind = easel->kind;
  if (!is_printer(easel)) return wugbime(handle, image);
  auto entry = reinterpret_cast<host::fn::yugbime>(easel->device_entries[de::bime]);
  host::Status status = entry(handle, image);
  if (status != 0) return status;
  image->easel_handle = handle;
  auto* node = static_cast<host::ImageNode*>(
      easel->pool->allocate(easel->pool, sizeof(host::ImageNode), host::pool_flags::zero_fill));
  if (!node) return host::status::no_memory;
  node->image = image;
  node->next = easel->images;
  if (easel->images) easel->images->previous = node;
  easel->images = node;
  return status;
}

host::Status yuguime(host::ImageRecord* image) {
  if (image->easel_kind != host::easel_kind::printer) return wuguime(image);
  if (!image->driver_link || !image->easel_handle) return 0;
  host::Easel* easel = easel_of(image->easel_handle);
  for (host::ImageNode* node = easel->images; node; node = node->next)
    if (node->image == image) return EndImage(easel, node);
  return 0;
}

// The drivers put yugrebi, yugrdim and yugdsim in their own tables, so on a printer easel
// these three have no entry of their own to reach.
host::Status yugrebi(host::ImageRecord* image, intptr_t w1, intptr_t w2, intptr_t w3,
                     intptr_t w4, intptr_t w5) {
  if (image->easel_kind == host::easel_kind::printer) return host::status::not_supported;
  return wugrebi(image, w1, w2, w3, w4, w5);
}

host::Status yugrdim(void* handle, intptr_t w1, intptr_t w2, intptr_t w3, intptr_t w4,
                     intptr_t w5, intptr_t w6) {
  if (is_printer(easel_of(handle))) return host::status::not_supported;
  return Forward<host::fn::yugrdim, de::rdim>::call(handle, w1, w2, w3, w4, w5, w6);
}

host::Status yugdsim(void* handle, host::ImageRecord* image, int32_t a, int32_t b, int32_t c,
                     int32_t d) {
  if (is_printer(easel_of(handle))) return host::status::not_supported;
  // A display easel's dsim entry is yugsime, which takes the image first.
  host::Status status = yugsime(image, a, b, c, d);
  if (status == 0) {
    image->destination_height = a;
    image->destination_width = b;
    image->size_word_3 = c;
  }
  return status;
}

host::Status yugsime(host::ImageRecord* image, int32_t a, int32_t b, int32_t c, int32_t d) {
  if (image->easel_kind != host::easel_kind::printer || !image->easel_handle)
    return wugsime(image, a, b, c, d);
  auto entry = reinterpret_cast<host::fn::yugsime>(
      easel_of(image->easel_handle)->device_entries[de::sime]);
  host::Status status = entry(image, a, b, c, d);
  if (status == 0) {
    image->destination_width = a;
    image->destination_height = b;
    image->size_word_3 = c;
  }
  return status;
}

host::Status yugwime(intptr_t w1, intptr_t w2, intptr_t w3, void* handle, intptr_t v1,
                     intptr_t v2, intptr_t v3, intptr_t v4, intptr_t v5) {
  auto entry = reinterpret_cast<host::fn::yugwime>(easel_of(handle)->device_entries[de::wime]);
  return entry(w1, w2, w3, handle, v1, v2, v3, v4, v5);
}

namespace {

// ---- the export table: words 0 to 3 zero, slot n at word n + 3

#define XUG_SERVE(NAME, ROUTINE) \
  t[3 + host::slot::NAME.slot] = as_entry(static_cast<host::fn::NAME>(ROUTINE))
#define XUG_FORWARD(NAME, ENTRY) XUG_SERVE(NAME, (&Forward<host::fn::NAME, de::ENTRY>::call))
// The host display's service of the same name, reached through its stub.
#define XUG_HOST(NAME, HOST) XUG_SERVE(NAME, &HOST)

struct ExportTable {
  host::ServiceEntry words[97] = {};
  ExportTable() {
    host::ServiceEntry* t = words;
    XUG_SERVE(yugdprt, &yugdprt);
    XUG_SERVE(yugr2c, &yugr2c);
    XUG_SERVE(yugc2r, &yugc2r);
    XUG_SERVE(yurgclr, &yurgclr);
    XUG_SERVE(yurfclr, &yurfclr);
    XUG_SERVE(yuggpre, &yuggpre);
    XUG_SERVE(yuggesl, &yuggesl);
    XUG_SERVE(yuggose, &yuggose);
    XUG_SERVE(yuggcle, &yuggcle);
    XUG_SERVE(yugfesl, &yugfesl);
    XUG_SERVE(yugbagg, &yugbagg);
    XUG_SERVE(yugmagg, &yugmagg);
    XUG_SERVE(yugjagg, &yugjagg);
    XUG_SERVE(yugdbag, &yugdbag);
    XUG_SERVE(yugdmag, &yugdmag);
    XUG_SERVE(yugdjag, &yugdjag);
    XUG_SERVE(yugdagg, &yugdagg);
    XUG_SERVE(yugpblt, &yugpblt);
    XUG_FORWARD(yuginfo, info);
    XUG_FORWARD(yugstat, stat);
    XUG_FORWARD(yugorgn, orgn);
    XUG_FORWARD(yugeras, eras);
    XUG_FORWARD(yugflsh, flsh);
    XUG_FORWARD(yuggeom, geom);
    XUG_HOST(yugevis, wugevis);
    XUG_FORWARD(yugfont, font);
    XUG_FORWARD(yugback, back);
    XUG_FORWARD(yugsclr, sclr);
    XUG_FORWARD(yugstyl, styl);
    XUG_FORWARD(yugmode, mode);
    XUG_FORWARD(yugdot, dot);
    XUG_FORWARD(yugmove, move);
    XUG_FORWARD(yugdraw, draw);
    XUG_FORWARD(yugline, line);
    XUG_FORWARD(yugrect, rect);
    XUG_FORWARD(yugarc, arc);
    XUG_FORWARD(yugpie, pie);
    XUG_FORWARD(yugtext, text);
    XUG_FORWARD(yugclip, clip);
    XUG_SERVE(yugenda, &yugenda);
    XUG_SERVE(yugfagg, &yugfagg);
    XUG_SERVE(yugapnt, &yugapnt);
    XUG_SERVE(yugalin, &yugalin);
    XUG_SERVE(yugabox, &yugabox);
    XUG_SERVE(yugaarc, &yugaarc);
    XUG_SERVE(yugwagg, &yugwagg);
    XUG_SERVE(yuggbox, &yuggbox);
    XUG_HOST(yugrbrc, wugrbrc);
    XUG_HOST(yugrbln, wugrbln);
    XUG_HOST(yugrbel, wugrbel);
    XUG_HOST(yugmvln, wugmvln);
    XUG_HOST(yugmvrc, wugmvrc);
    XUG_HOST(yugmvel, wugmvel);
    XUG_HOST(yuggcps, wuggcps);
    XUG_HOST(yugctrk, wugctrk);
    XUG_HOST(yugecur, wugecur);
    XUG_HOST(yugdfns, wugdfns);
    XUG_HOST(yugtool, wugtool);
    XUG_HOST(yugsmsm, wugsmsm);
    XUG_HOST(yugscto, wugscto);
    XUG_HOST(yugcurs, wugcurs);
    XUG_HOST(yuggbmd, wuggbmd);
    XUG_HOST(yugsbmd, wugsbmd);
    XUG_SERVE(yugbime, &yugbime);
    XUG_SERVE(yugrebi, &yugrebi);
    XUG_SERVE(yugwime, &yugwime);
    XUG_HOST(yugscmp, wugscmp);
    XUG_SERVE(yugrdim, &yugrdim);
    XUG_HOST(yugkctx, wugkctx);
    XUG_HOST(yugkbac, wugkbac);
    XUG_FORWARD(yugdgft, dgft);
    XUG_FORWARD(yugdfft, dfft);
    XUG_SERVE(yugdqft, &yugdqft);
    XUG_FORWARD(yugdtxs, dtxs);
    XUG_FORWARD(yugdqch, dqch);
    XUG_FORWARD(yugdfrf, dfrf);
    XUG_FORWARD(yugdgtf, dgtf);
    XUG_FORWARD(yugdlcl, dlcl);
    XUG_FORWARD(yugdmcl, dmcl);
    XUG_FORWARD(yugdqcl, dqcl);
    XUG_FORWARD(yugdrcl, drcl);
    XUG_FORWARD(yugdlrg, dlrg);
    XUG_FORWARD(yugqfat, qfat);
    XUG_SERVE(yugdqpo, &yugdqpo);
    XUG_SERVE(yuggpdb, &yuggpdb);
    XUG_SERVE(yugpini, &yugpini);
    XUG_SERVE(yugqpop, &yugqpop);
    XUG_SERVE(yugdsim, &yugdsim);
    XUG_SERVE(yugspop, &yugspop);
    XUG_FORWARD(yugqtbp, qtbp);
    XUG_SERVE(yuguime, &yuguime);
    XUG_SERVE(yugsime, &yugsime);
    XUG_SERVE(yugdfrg, &yugdfrg);
  }
};

#undef XUG_SERVE
#undef XUG_FORWARD
#undef XUG_HOST

ExportTable xugtbl;

host::Status yugiprt() {
  return hiexprt(host::printing_interface_id, xugtbl.words, v_global_pidb_anchor);
}

host::Status kelxug(int32_t, void*) { return yugiprt(); }

}  // namespace
}  // namespace xug

KEL_MODULE_FRAME(KELXUG, "kelxug  ", xug::kelxug, host::entry_kind::driver, 0, 0,
                 "kelxug: printing device manager")
