// Easels and driver binding: the easel record, the printer open (preview check, driver name,
// module load, the driver's main, transcoders, output fileref, the driver's device open),
// the display opens, and the close. The steps of yuggpre are numbered as documented.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "common/wzstr.h"
#include "host/modules.h"
#include "host/services.h"
#include "printing/xug.h"
#include "printing/yugpodk.h"

namespace xug {

namespace de = host::device_entry;

namespace {

constexpr int32_t printer_path_option = 4265;
constexpr int32_t path_room = 254;
constexpr int32_t value_room = 256;
constexpr int32_t file_room = 1024;
constexpr int32_t driver_encoding = 29;  // the drivers' command encoding
constexpr int32_t message_set = 660;
constexpr int32_t preview_message = 96;
constexpr int32_t host_option_message = 196;
// Eight blanks, the empty state of the fixed eight-character driver name and fileref fields, which
// are filled by length and not ended by a zero.
constexpr char blank8[] = "        ";

// Entries of different signatures share one table type, so the function's real type is lost here.
// A caller must cast back to the matching host::fn type before the call, as EndImage and yugfesl
// do; a call through another type is undefined behaviour.
template <typename Fn>
host::EaselEntry entry(Fn fn) {
  return reinterpret_cast<host::EaselEntry>(fn);
}

// The view points into the easel's own options, so it holds only while the easel lives and its
// printer name stays unchanged. A negative length counts as 0, because converted to size_t it
// would become an enormous size.
std::string_view printer_of(const host::Easel* easel) {
  const host::PrinterName& name = easel->options.printer_name;
  return {name.text, static_cast<size_t>(std::max<int16_t>(name.length, 0))};
}

// Shows the user that the printer cannot preview (message 660/96).
void PreviewNotSupported(const host::PrinterName& name) {
  const char* format = nullptr;
  int32_t format_length = 0;
  if (host::failed(wkread(message_set, preview_message, &format, &format_length))) return;
  // The message text arrives with a length, so it is copied into a string to get the terminator
  // that the C-style format needs.
  std::string pattern(format, static_cast<size_t>(std::max(format_length, 0)));
  char text[512];
  const int32_t n = xpsstr(text, 511, pattern.c_str(), static_cast<int32_t>(name.length), name.text);
  // The terminator must land inside the 512 bytes: a count of 600 puts it at 511, a negative count
  // at 0.
  text[std::clamp(n, 0, 511)] = '\0';
  zuxpmsg(yucurwd(text, 16, 0));
}

// Whether a preview can be had through the printer key open in `printer`: another printer
// named by "Print Preview" (whose key then replaces it), or a "Viewer" of its own. 0, 2059,
// or the status of the "ADVANCED" open. With a message, the open's printer name follows
// "Print Preview".
host::Status PreviewPossible(host::Easel* easel, RegistryKey& printer, bool for_real) {
  host::TaskContext* context = easel->context;
  host::PrinterName other{};
  int32_t length = 0;
  host::Status s = printer.text("Print Preview", other.text, value_room, &length);
  // A missing or empty "Print Preview" falls through to the printer's own viewer. A named printer
  // is followed one step only: once its key opens, neither its own "Print Preview" nor its
  // "Viewer" is looked at.
  if (!host::failed(s) && length > 0) {
    // The first printer's key is given up before the other is sought, so the failure return below
    // has nothing left to close.
    printer.close();
    other.length = static_cast<int16_t>(length);
    void* key = nullptr;
    if (host::failed(yugpodk(context, &other, &key))) {
      if (for_real) PreviewNotSupported(easel->options.printer_name);
      return host::printing_status::not_supported;
    }
    printer.adopt(key);
    // From here on the open concerns the other printer: GetPrinterDriver reads DRIVER through the
    // key just adopted, and CreateOutputFileref looks up the output setup under this name.
    if (for_real) easel->options.printer_name = other;
    return 0;
  }
  RegistryKey advanced(context);
  if (host::Status open = advanced.open(printer.get(), "ADVANCED"); host::failed(open)) {
    printer.close();
    return open;
  }
  char viewer[value_room];
  s = advanced.text("Viewer", viewer, value_room, &length);
  advanced.close();
  // A viewer that strips to nothing counts as none, so a value made only of blanks does not make a
  // preview possible.
  if (host::failed(s) || wzstrip(viewer, length) == 0) {
    if (for_real) PreviewNotSupported(easel->options.printer_name);
    printer.close();
    return host::printing_status::not_supported;
  }
  return 0;
}

// Answers the query without side effects on the easel: for_real is false, so no message is shown,
// and the name is a local copy, so the options keep the printer the user chose.
host::Status CheckPrintPreview(host::Easel* easel) {
  RegistryKey printer(easel->context);
  host::PrinterName name = easel->options.printer_name;
  void* key = nullptr;
  if (host::Status s = yugpodk(easel->context, &name, &key); host::failed(s)) return s;
  printer.adopt(key);
  return PreviewPossible(easel, printer, false);
}

// Finds the driver name in two steps: the printer's key, then "DRIVER" under its "ADVANCED"
// subkey. For a preview the check in between may swap both the key and the easel's printer name,
// so it has to come before "ADVANCED" is opened; otherwise the name would be that of the original
// printer's driver.
host::Status GetPrinterDriver(host::Easel* easel) {
  std::memcpy(easel->driver_name, blank8, 8);
  RegistryKey printer(easel->context);
  void* key = nullptr;
  if (host::Status s = yugpodk(easel->context, &easel->options.printer_name, &key); host::failed(s))
    return s;
  printer.adopt(key);
  if (easel->preview) {
    // Any nonzero status stops here, so a refused preview reaches yuggpre as not_supported before
    // a module is loaded.
    if (host::Status s = PreviewPossible(easel, printer, true); s != 0) return s;
  }
  RegistryKey advanced(easel->context);
  if (host::Status s = advanced.open(printer.get(), "ADVANCED"); host::failed(s)) return s;
  int32_t length = 0;
  return advanced.text("DRIVER", easel->driver_name, 8, &length);
}

// Sets up translation between the session's encoding and the drivers'. Slot 0 goes from session to
// driver, slots 2 and 3 go back, and slot 1 stays null. Slots 2 and 3 use the same pair of
// encodings but are filled separately, because FreeEasel frees slot by slot and a shared
// transcoder would be freed twice.
void InitializeTranscoding(host::Easel* easel) {
  const int32_t current = v_global_gcb_anchor->encoding->current_id;
  // With equal encodings nothing needs translating, and all slots stay null from the zero-filled
  // allocation. Code that uses a transcoder must therefore accept null.
  if (current == driver_encoding) return;
  const host::TranscoderOptions options{0, 256, 0};
  wztxtri(easel->context, &easel->transcoders[0], current, driver_encoding, &options);
  wztxtri(easel->context, &easel->transcoders[3], driver_encoding, current, &options);
  wztxtri(easel->context, &easel->transcoders[2], driver_encoding, current, &options);
}

// The printer's host options text, read token by token into fileref options (yxrpars).
void GetHostBag(host::Easel* easel, const char* device, const char* text, int32_t length) {
  void* tokenizer = nullptr;
  if (host::failed(ytrakcp(easel->pool, &tokenizer))) return;
  if (host::failed(yttpshi(tokenizer))) {
    ytrakdp(tokenizer);
    return;
  }
  std::string pushed(text, static_cast<size_t>(std::max(length, 0)));
  // The added semicolon gives the option text a definite end; the loop below recognises it and
  // does not report it as a bad option.
  pushed += ';';
  yttpsh(tokenizer, pushed.data(), static_cast<int32_t>(pushed.size()));
  bool bad = false;
  int32_t count = 1;
  while (count > 0) {
    const char* token = nullptr;
    int32_t token_length = 0;
    // Reads as many tokens as the last yxrpars call asked for and keeps just the last one for the
    // log. The count starts at 1 to fetch the first token, and a count of 0 or less ends the loop.
    for (int32_t i = 0; i < count; ++i) yttknx(tokenizer, &token, &token_length, nullptr);
    host::Status s = yxrpars(easel->options.output_fileref, easel->context, device, 4, tokenizer,
                             &count, &easel->fileref_options);
    if (host::failed(s) && !(token_length == 1 && token && *token == ';')) {
      const std::string_view printer = printer_of(easel);
      xpmlog(message_set, host_option_message, token_length, token,
             static_cast<int32_t>(printer.size()), printer.data());
      bad = true;
    }
  }
  // One bad option discards them all: the fileref is then assigned without options, not with a
  // part of them. Parsing still runs to the end, so that each bad token gets its own log line.
  if (bad) easel->fileref_options = nullptr;
  yttpshe(tokenizer);
  ytrakdp(tokenizer);
}

// Picks the destination from three sources in order: the registry's "Print File", a fileref
// already named in the options, and the printer's own output setup. The first and third end in
// yxrasgn with a device, a destination and parsed host options; the second only has its existing
// fileref checked.
host::Status CreateOutputFileref(host::Easel* easel) {
  host::TaskContext* context = easel->context;
  easel->fileref_assigned = 0;
  char device[9] = "DISK    ";
  std::string destination(file_room, '\0');
  int32_t destination_length = 0;
  std::string host_options(value_room, '\0');
  int32_t host_options_length = 0;

  {
    RegistryKey printing(context);
    if (!host::failed(printing.open(nullptr, "CORE\\PRINTING"))) {
      if (!host::failed(printing.text("Print File", destination.data(), file_room,
                                      &destination_length))) {
        // "Print File" serves one print only: it is emptied as soon as it has been read, so the
        // next open goes back to the fileref or the printer's setup. The 10 is the length of the
        // value's name.
        xaasval(context, printing.get(), "Print File", 10, host::registry_type::text, "", 0, 0, 0);
        if (destination_length > 0 &&
            host::failed(printing.text("File Mode", host_options.data(), value_room,
                                       &host_options_length)))
          host_options_length = 0;
      } else {
        destination_length = 0;
      }
    }
  }
  if (destination_length > 0) {
    // The one-time file takes precedence over a fileref in the options, so that name is blanked
    // before yxrasgn is given the field.
    std::memcpy(easel->options.output_fileref, blank8, 8);
  } else if (easel->options.output_fileref[0] != ' ' && easel->options.output_fileref[0] != '\0') {
    // This fileref belongs to someone else. fileref_assigned stays 0, so FreeEasel will not
    // deassign it when the easel goes.
    return yxrexsl(easel->options.output_fileref, context);
  } else {
    RegistryKey output(context);
    {
      RegistryKey printer(context);
      void* key = nullptr;
      host::PrinterName name = easel->options.printer_name;
      if (host::Status s = yugpodk(context, &name, &key); host::failed(s)) return s;
      printer.adopt(key);
      if (host::Status s = output.open(printer.get(), "PRINTER SETUP\\OUTPUT"); host::failed(s))
        return s;
    }
    int32_t length = 0;
    // The device name is blank-padded by hand to eight characters: "DISK" has length 4, so four
    // blanks follow. If the value can't be read, length is 0 and the whole field becomes blank,
    // replacing the "DISK" set at the top.
    if (host::failed(output.text("Device Type", device, 8, &length))) length = 0;
    length = std::clamp(length, 0, 8);
    wztxxlt(2, device, device, length);
    std::memset(device + length, ' ', static_cast<size_t>(8 - length));
    if (host::failed(output.text("Host Options", host_options.data(), value_room,
                                 &host_options_length)))
      host_options_length = 0;
    if (host::failed(output.text("Destination", destination.data(), file_room,
                                 &destination_length)))
      destination_length = 0;
  }
  // Runs before the assignment because it fills easel->fileref_options, which yxrasgn takes below.
  // Without host options that pointer keeps its initial null.
  if (host_options_length > 0)
    GetHostBag(easel, device, host_options.data(), host_options_length);
  host::Status s = yxrasgn(easel->options.output_fileref, context, device, destination.data(),
                           destination_length, easel->fileref_options);
  if (host::failed(s)) {
    yprrlog(0, s);
    return s;
  }
  // Set only after a successful assignment: this is what makes FreeEasel deassign the fileref.
  easel->fileref_assigned = 1;
  return s;
}

// Steps 5 and 6: the driver's module, its main and the tables it fills.
host::Status BindDriver(host::Easel* easel) {
  if (host::Status s = GetPrinterDriver(easel); s != 0) return s;
  host::Status s = wiloadv(&easel->module, easel->driver_name, 256, 1, 0, easel->load_word);
  if (host::failed(s)) return s;
  void* main = nullptr;
  if (s = viidb2g(easel->module, &main); host::failed(s)) return s;
  InitializeTranscoding(easel);
  // The tables hold pointers to the easel's own arrays, so what the driver's main stores lands
  // directly in the easel. The entries point into the loaded module, so the module must stay
  // loaded until the last call through them.
  host::DriverTables tables{easel->device_entries, easel->aggregate_entries};
  return reinterpret_cast<host::ModuleMain>(main)(2, &tables);
}

// The pool needs the size of the block being freed, so it must equal the size used at allocation.
void release(host::Easel* easel, void* block, size_t size) {
  easel->pool->release(easel->pool, block, static_cast<int64_t>(size), 0);
}

}  // namespace

// Works for both kinds of handle. A host handle carries a pointer to our easel, stored there after
// the host's open; a printer handle is the easel's own address, which requires the `handle` member
// to stay at the very start of host::Easel.
host::Easel* easel_of(void* handle) { return static_cast<host::EaselHandle*>(handle)->easel; }

// A null context stands for the current task's. The zero fill matters: FreeEasel relies on null
// transcoders, images and module and a zero fileref_assigned to clean up an easel at whatever
// stage its open stopped. When memory runs out, *easel is null.
host::Status CreateEasel(host::Easel** easel, host::TaskContext* context) {
  if (!context) context = current_task_context();
  host::PoolObject* pool = context->pool;
  auto* e = static_cast<host::Easel*>(
      pool->allocate(pool, sizeof(host::Easel), host::pool_flags::zero_fill));
  *easel = e;
  if (!e) return host::status::no_memory;
  std::memcpy(e->eye_catcher, host::easel_eye_catcher, 8);
  e->pool = pool;
  e->context = context;
  e->load_word = v_global_gcb_anchor->system ? v_global_gcb_anchor->system->load_word : 0;
  return 0;
}

// Undoes whatever part of an open has happened, testing each piece first, so it also serves
// half-built easels. Image nodes are freed here without telling the driver; yugfesl has already
// emptied the list on a normal close. The easel itself goes last, since its pool and lists are
// needed until then.
host::Status FreeEasel(host::Easel* easel) {
  if (easel->fileref_assigned) yxrdasg(easel->options.output_fileref, easel->context);
  // Only a printer easel loads a module of its own. After this its device entries point at
  // unloaded code and must not be called.
  if (easel->kind == host::easel_kind::printer && easel->module) widelet(easel->module, 0);
  for (host::Transcoder*& t : easel->transcoders) {
    if (t) wztxtrt(t);
    t = nullptr;
  }
  while (host::ImageNode* node = easel->images) {
    easel->images = node->next;
    release(easel, node, sizeof *node);
  }
  release(easel, easel, sizeof *easel);
  return 0;
}

// Fills the device table for easels that the host draws, in place of a driver's main. Most entries
// are the host's; dbag, dmag, djag and dsim lead to functions of this namespace. The gpre and dfrg
// slots are null, so a caller must not go through them on such an easel.
void SetHostEaselEntryPoints(host::Easel* easel) {
  host::EaselEntry* t = easel->device_entries;
  t[de::geom] = entry(&wuggeom);
  t[de::orgn] = entry(&wugorgn);
  t[de::eras] = entry(&wugeras);
  t[de::flsh] = entry(&wugflsh);
  t[de::fesl] = entry(&wugfesl);
  t[de::info] = entry(&wuginfo);
  t[de::stat] = entry(&wugstat);
  t[de::back] = entry(&wugback);
  t[de::sclr] = entry(&wugsclr);
  t[de::mode] = entry(&wugmode);
  t[de::styl] = entry(&wugstyl);
  t[de::clip] = entry(&wugclip);
  t[de::font] = entry(&wugfont);
  t[de::qfat] = entry(&wugqfat);
  t[de::dot] = entry(&wugdot);
  t[de::move] = entry(&wugmove);
  t[de::draw] = entry(&wugdraw);
  t[de::line] = entry(&wugline);
  t[de::rect] = entry(&wugrect);
  t[de::arc] = entry(&wugarc);
  t[de::pie] = entry(&wugpie);
  t[de::text] = entry(&wugtext);
  t[de::pblt] = entry(&wugpblt);
  t[de::dagg] = entry(&wugdagg);
  t[de::wagg] = entry(&wugwagg);
  t[de::dbag] = entry(&yugdbag);
  t[de::dmag] = entry(&yugdmag);
  t[de::djag] = entry(&yugdjag);
  t[de::bime] = entry(&wugbime);
  t[de::rebi] = entry(&wugrebi);
  t[de::scmp] = entry(&wugscmp);
  t[de::wime] = entry(&wugwime);
  t[de::rdim] = entry(&wugrdim);
  t[de::gpre] = nullptr;
  t[de::dqch] = entry(&wugdqch);
  t[de::dgtf] = entry(&wugdgtf);
  t[de::dgft] = entry(&wugdgft);
  t[de::dlrg] = entry(&wugdlrg);
  t[de::dfrg] = nullptr;
  t[de::dmcl] = entry(&wugdmcl);
  t[de::dqcl] = entry(&wugdqcl);
  t[de::dlcl] = entry(&wugdlcl);
  t[de::dfrf] = entry(&wugdfrf);
  t[de::dfft] = entry(&wugdfft);
  t[de::drcl] = entry(&wugdrcl);
  t[de::dqft] = entry(&wugdqft);
  t[de::dtxs] = entry(&wugdtxs);
  t[de::dsim] = entry(&yugsime);
  t[de::qtbp] = entry(&wugqtbp);
  t[de::uime] = entry(&wuguime);
  t[de::sime] = entry(&wugsime);
}

host::Status yuggpre(void** handle, int32_t x, int32_t y, int32_t width, int32_t height,
                     int32_t flags, host::TaskContext* context) {
  *handle = nullptr;
  // 1. The easel, its open arguments and the task's printer options.
  host::Easel* easel = nullptr;
  if (host::Status s = CreateEasel(&easel, context); host::failed(s)) return s;
  // The caller's context may have been null; the easel holds the one actually in use, and the
  // steps below need that one.
  context = easel->context;
  easel->x = x;
  easel->y = y;
  easel->width = width;
  easel->height = height;
  easel->flags = flags;
  GetPrintOptions(easel);

  // 2. Without a printer path the host's own printing is asked first.
  char path[path_room];
  if (character_option(printer_path_option, path, path_room, context) == 0) {
    void* host_handle = nullptr;
    // The host gets a handle variable of its own, so a refused open leaves the caller's *handle
    // null. On refusal the same easel goes on to be used as a printer easel.
    if (wuggpre(&host_handle, x, y, width, height, flags, context) == 0) {
      easel->kind = host::easel_kind::display_printing;
      easel->info.device_class = host::device_class::display_printing;
      SetHostEaselEntryPoints(easel);
      static_cast<host::EaselHandle*>(host_handle)->easel = easel;
      *handle = host_handle;
      return 0;
    }
  }

  // 3. A query-only preview only asks whether a preview could be had.
  const bool query_only = flags & host::easel_open::query_only;
  const bool preview_flag = flags & host::easel_open::preview;
  if (query_only && preview_flag) {
    // Only the answer is wanted from this check. If it passes, the query goes on as an ordinary
    // one, with preview set to 0 below, and so binds the user's own printer driver.
    if (host::Status s = CheckPrintPreview(easel); s != 0) {
      FreeEasel(easel);
      return s;
    }
  }

  // 4. A printer easel; preview by the flag or the registry's "Print Mode".
  easel->kind = host::easel_kind::printer;
  if (query_only) {
    easel->preview = 0;
  } else if (preview_flag) {
    easel->preview = 1;
  } else {
    RegistryKey printing(context);
    char mode[8];
    int32_t length = 0;
    // The && chain keeps `mode` from being read unless it was filled. The length must be exactly
    // 7, the letters of "Preview", so a longer or shorter word means an ordinary print.
    easel->preview = !host::failed(printing.open(nullptr, "CORE\\PRINTING")) &&
                     !host::failed(printing.text("Print Mode", mode, 8, &length)) &&
                     length == 7 && wzsteqn(mode, 7, "Preview", 7) == 1;
  }

  // 5, 6. The driver and its tables.
  host::Status s = BindDriver(easel);
  // A refused preview has its own exit, before output is assigned or the driver is called;
  // GetPrinterDriver has already told the user.
  if (s == host::printing_status::not_supported) {
    FreeEasel(easel);
    return s;
  }
  // 7. The output fileref; a failure is logged there and the open goes on.
  if (!host::failed(s) && !query_only) CreateOutputFileref(easel);
  // 8. The driver's device open.
  if (!host::failed(s)) {
    *handle = easel;
    // The easel doubles as the handle, so it must point to itself before the driver's open runs;
    // from then on easel_of works on it.
    easel->handle.easel = easel;
    auto gpre = reinterpret_cast<host::fn::yuggpre>(easel->device_entries[de::gpre]);
    // This gpre was stored by the driver's main during BindDriver, and it may change *handle,
    // since it receives the caller's pointer.
    s = gpre(handle, x, y, width, height, flags, context);
  }
  // 9. A failure frees the easel.
  if (host::failed(s)) {
    FreeEasel(easel);
    *handle = nullptr;
  }
  return s;
}

namespace {
// The display opens: the host opens its easel, into whose third word ours goes.
template <typename Open>
host::Status OpenDisplayEasel(void** handle, host::TaskContext* context, int32_t kind, Open open) {
  *handle = nullptr;
  host::Easel* easel = nullptr;
  if (host::Status s = CreateEasel(&easel, context); host::failed(s)) return s;
  easel->kind = kind;
  // The table is filled before the host's open, so the easel is complete by the time it is linked
  // to the handle.
  SetHostEaselEntryPoints(easel);
  host::Status s = open();
  // A null handle counts as no easel even when the status is good: there would be nowhere to store
  // our pointer, so ours is freed.
  if (host::failed(s) || !*handle) {
    FreeEasel(easel);
    *handle = nullptr;
    return s;
  }
  static_cast<host::EaselHandle*>(*handle)->easel = easel;
  return s;
}
}  // namespace

host::Status yuggesl(void* owner, void** handle, intptr_t w1, intptr_t w2, intptr_t w3,
                     intptr_t w4, intptr_t w5, intptr_t w6, intptr_t w7) {
  // The owner's word 17 names a record whose word 95 is the task context.
  auto* record = static_cast<void**>(static_cast<void**>(owner)[17]);
  auto* context = static_cast<host::TaskContext*>(record[95]);
  return OpenDisplayEasel(handle, context, host::easel_kind::display, [&] {
    // The lambda passes the caller's own handle pointer, which is how OpenDisplayEasel sees what
    // the host stored in it.
    return wuggesl(owner, handle, w1, w2, w3, w4, w5, w6, w7);
  });
}

host::Status yuggose(void** handle, intptr_t w1, intptr_t w2, host::TaskContext* context) {
  return OpenDisplayEasel(handle, context, host::easel_kind::display,
                          [&] { return wuggose(handle, w1, w2, context); });
}

host::Status yuggcle(void** handle, intptr_t w1, intptr_t w2, intptr_t w3, intptr_t w4,
                     intptr_t w5, intptr_t w6, host::TaskContext* context) {
  return OpenDisplayEasel(handle, context, host::easel_kind::display, [&] {
    return wuggcle(handle, w1, w2, w3, w4, w5, w6, context);
  });
}

// Takes the node out of the doubly linked list, frees it, then has the device end the image. A
// first node has no previous, so the list head moves to its successor; yugfesl depends on this to
// finish its loop.
host::Status EndImage(host::Easel* easel, host::ImageNode* node) {
  if (node->previous) node->previous->next = node->next;
  else easel->images = node->next;
  if (node->next) node->next->previous = node->previous;
  // The image is fetched before the node is freed, because only the node leads to it here.
  host::ImageRecord* image = node->image;
  release(easel, node, sizeof *node);
  auto uime = reinterpret_cast<host::fn::yuguime>(easel->device_entries[de::uime]);
  host::Status s = uime(image);
  // Cleared after the device call, so the image still names its easel while uime runs.
  image->easel_handle = nullptr;
  return s;
}

// Closes any easel in a fixed order: images, then the device, then the easel. The device's close
// has to run before FreeEasel, which unloads the module holding its code. A null handle, or one
// without an easel of ours, is accepted and gives 0.
host::Status yugfesl(void* handle) {
  if (!handle) return 0;
  host::Easel* easel = easel_of(handle);
  if (!easel) return 0;
  // Every listed image comes off the list; only those the driver holds are ended.
  while (host::ImageNode* node = easel->images) {
    if (node->image->driver_link) {
      EndImage(easel, node);
    } else {
      easel->images = node->next;
      if (node->next) node->next->previous = nullptr;
      release(easel, node, sizeof *node);
    }
  }
  auto fesl = reinterpret_cast<host::fn::yugfesl>(easel->device_entries[de::fesl]);
  // The easel pointer was taken from the handle earlier, so nothing has to read the handle once
  // the device has closed it. The status returned is the device's.
  host::Status s = fesl(handle);
  FreeEasel(easel);
  return s;
}

}  // namespace xug
