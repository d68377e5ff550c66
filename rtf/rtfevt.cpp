// RTF.DOCUMENT's text events and graphs: line breaks, paragraphs, styled and plain text,
// links, captions, the style images around tables, inline functions, and graphs embedded
// as pictures. Text that arrives while a table cell is open goes to the cell; anything
// else is written at once into the body member.
// Choices of this build: format_text with no cell open writes its text into the body; a
// DEVICE option that is present but blank draws PNG pictures; a graph that cannot be drawn
// or read back is logged and left out, the environment ended and the temporary fileref
// deassigned each time, and the document goes on writing.
#include <cstring>
#include <string>
#include <string_view>

#include "common/attrs.h"
#include "common/classarg.h"
#include "common/genstr.h"
#include "common/prtctx.h"
#include "common/wobmth.h"
#include "common/wzstr.h"
#include "gendoc/gengrh.h"
#include "host/services.h"
#include "rtf/rtfdoc.h"
#include "rtf/rtfenv.h"
#include "rtf/rtftext.h"

namespace kel::rtf::events {

using host::AttributeItem;
using host::Object;
using host::Status;

namespace {

constexpr int16_t cell_line_end = 821;  // put_string: a line break after the text

constexpr int16_t default_justification = 2343;
// These numbers must agree with rule_of in rtfenv.cpp, which resolves slots 3 and 4 as images and
// 49 as a justification letter.
constexpr int32_t slot_preimage = 3;
constexpr int32_t slot_postimage = 4;
constexpr int32_t slot_just = 49;
constexpr int32_t hex_line = 128;
// The same name is used to assign the file, to have the graph drawn into it, to read it back and
// to deassign it. It has eight characters, the length passed with it below.
constexpr char temporary_fileref[] = "_#ZUNTMP";

// A short-lived view built anew by each event. m refers to the document's own fields, so changes
// last, and a non-null cell() is what sends text to the cell and not to the body.
struct Doc {
  Object* object;
  const host::ClassLoadRequest* request;
  markup::MarkupDocumentFields& m;
  gendoc::DocumentFields& g() { return m.generic; }
  PutBlock* put() { return &m.put; }
  Object* cell() { return m.generic.current_cell; }
};

Doc doc_of(void* object, void* class_argument) {
  return {static_cast<Object*>(object), static_cast<const host::ClassLoadRequest*>(class_argument),
          parent_data<markup::MarkupDocumentFields>(object, class_argument)};
}

// Looks the method up from the parent class, so an override here can call what it replaces. Calls
// with a null class go to the object's own methods instead.
Status parent_call(Doc& d, int32_t selector, int32_t count, AttributeItem* list) {
  return wobmth(d.object, d.request->parent_class, selector, count, list);
}

Status write(Doc& d, std::string_view text, int32_t flags) {
  return append(d.put(), text.data(), static_cast<int32_t>(text.size()), flags);
}

// The last item of the code, continuations followed.
AttributeItem* last_item(AttributeItem* list, int32_t count, int16_t code) {
  // Later matches overwrite earlier ones, so the last item wins. The result points into the
  // caller's list and is null when the code does not occur.
  AttributeItem* found = nullptr;
  for_each_item(list, count, [&](AttributeItem& item) {
    if (item.code == code) found = &item;
  });
  return found;
}

// The list is taken by value so that callers can write it in braces. A cell must be open.
Status send_to_cell(Doc& d, int32_t selector, ItemList items) {
  return send_attributes(d.cell(), selector, items);
}

}  // namespace

Status break_line(void* object, void* class_argument, int32_t, int32_t, AttributeItem*) {
  Doc d = doc_of(object, class_argument);
  // The cell's line-end switch appends the escape as it is: as text, a line break at the end
  // of what the cell holds would be dropped as a trailing one, and a tree value's further
  // line would join its first.
  if (d.cell())
    return send_to_cell(d, sel::put_string,
                        {string_item(attr::positional, ""), int_item(cell_line_end, 1)});
  return write(d, "{\\line}", piece::transcode);
}

// Goes to the body even while a cell is open; unlike break_line it does not look at the cell.
Status paragraph(void* object, void* class_argument, int32_t, int32_t, AttributeItem*) {
  Doc d = doc_of(object, class_argument);
  return write(d, "{\\par}", piece::transcode);
}

// The parent runs first, and its status is what the caller gets back on success, even if it is a
// status other than plain ok.
Status paragraph_start(void* object, void* class_argument, int32_t selector, int32_t count,
                       AttributeItem* list) {
  Doc d = doc_of(object, class_argument);
  // 1.
  const Status status = parent_call(d, selector, count, list);
  if (host::failed(status)) return status;
  // 2.
  const AttributeItem* text = last_item(list, count, attr::text);
  // A paragraph without text ends here, before the two breaks, so it leaves no blank lines.
  if (!text || item_text(*text).empty()) return status;
  const std::string_view t = item_text(*text);
  // 3.
  if (d.cell()) {
    // Sending the document its own format_text gives the text its environment and style switch on
    // the way to the cell; a direct put_string would skip both.
    ItemList items{string_item(attr::positional, t)};
    return send_attributes(d.object, sel::format_text, items);
  }
  // 4.
  static constexpr char two_breaks[] = {gen::escape, '2', 'n'};
  if (Status s = fart(d.put(), two_breaks, 3, 1, 1); host::failed(s)) return s;
  if (Status s = fart(d.put(), t.data(), static_cast<int32_t>(t.size()), 1, 1); host::failed(s))
    return s;
  return status;
}

// With a cell open the order is: start the environment, switch the cell to its style, put the
// text, end the environment. The style switch is read from the current environment, so it cannot
// come before the start.
Status format_text(void* object, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  Doc d = doc_of(object, class_argument);
  if (!d.cell()) {
    // Nowhere else to go: the text is written into the body as a paragraph's is.
    const AttributeItem* text = last_item(list, count, attr::text);
    // paragraph_start passes its text as a plain positional string, so the first item is accepted
    // when there is no text item.
    if (!text && count > 0 && list[0].code == attr::positional &&
        list[0].type == host::type::string)
      text = &list[0];
    if (!text) return host::status::ok;
    const std::string_view t = item_text(*text);
    return fart(d.put(), t.data(), static_cast<int32_t>(t.size()), 1, 1);
  }
  // 1.
  ItemList start{continuation_item(list, count)};
  // The caller's items are linked in by a continuation item and not copied, so list must stay
  // valid through the call; the environment's end is given the same items.
  if (Status s = send_attributes(d.object, sel::env_start, start); host::failed(s)) return s;
  // 2.
  if (d.g().current_slots && d.g().current_environment && d.g().print_context) {
    ItemList none;
    // The environment is bound before its slots are handed to the cell as a handle.
    if (Status s = send_attributes(d.g().current_environment, sel::bind, none); host::failed(s))
      return s;
    // The switch is the escape character, 'S', ':' and a four-byte handle for the slots. The size
    // is passed along explicitly, since a handle byte of 0 would otherwise end the text early.
    char form[gen::style_switch_size] = {gen::escape, 'S', ':'};
    const uint32_t handle = handle_of(&d.g().print_context->handles, d.g().current_slots);
    std::memcpy(form + 3, &handle, sizeof handle);
    if (Status s = send_to_cell(d, sel::put_string,
                                {string_item(attr::text, form, gen::style_switch_size)});
        host::failed(s))
      return s;
  }
  // 3.
  if (Status s = wobmth(d.cell(), nullptr, sel::put_string, count, list); host::failed(s)) return s;
  // 4.
  ItemList end{continuation_item(list, count)};
  return send_attributes(d.object, sel::env_end, end);
}

Status put_string(void* object, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  Doc d = doc_of(object, class_argument);
  if (d.cell()) return wobmth(d.cell(), nullptr, sel::put_string, count, list);
  if (count < 1) return host::status::bad_request;
  const std::string_view text = item_text(list[0]);
  // The search starts behind the text in list[0], so the text item itself cannot be taken for the
  // switch.
  const AttributeItem* line_end = count > 1 ? last_item(list + 1, count - 1, attr::line_end) : nullptr;
  return write(d, text, line_end && item_int(*line_end) ? piece::line_end : 0);
}

// Expects the shown text in list[0] and the link target in list[1]; the optional flag is searched
// from the third item on.
Status href(void* object, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  Doc d = doc_of(object, class_argument);
  if (count < 2) return host::status::bad_request;
  // 1.
  AttributeItem* flag = count > 2 ? last_item(list + 2, count - 2, attr::link_flag) : nullptr;
  // 2.
  if (d.cell()) {
    // Text goes in before the link is set on the cell, and the flag follows only when the link was
    // accepted.
    if (Status s = send_to_cell(d, sel::put_string, {list[0]}); host::failed(s)) return s;
    // A copy is recoded as the link attribute, which leaves the caller's item with its own code.
    AttributeItem target = list[1];
    target.code = attr::link;
    ItemList set{target};
    Status s = set_attributes(d.cell(), set);
    if (!host::failed(s) && flag) {
      ItemList more{*flag};
      s = set_attributes(d.cell(), more);
    }
    return s;
  }
  // 3.
  const std::string_view text = item_text(list[0]);
  const std::string_view link = item_text(list[1]);
  return url_rtf(d.put(), text.data(), static_cast<int32_t>(text.size()), link.data(),
                 static_cast<int32_t>(link.size()), flag ? item_int(*flag) : 0, 0, 0);
}

Status caption_start(void* object, void* class_argument, int32_t selector, int32_t count,
                     AttributeItem* list) {
  Doc d = doc_of(object, class_argument);
  // 1.
  if (Status s = parent_call(d, selector, count, list); host::failed(s)) return s;
  // 2.
  const AttributeItem* text = last_item(list, count, attr::text);
  // Captions of another kind than 'T', or without text, are finished once the parent has run.
  if (d.g().caption_kind != 'T' || !text || item_text(*text).empty()) return host::status::ok;
  struct Step {
    int32_t selector;
    bool with_items;
  };
  // The caption is written as a table of one row and one cell. The caller's items go to the table
  // start and to the cell, which needs the text; the other steps get an empty list.
  constexpr Step steps[] = {{sel::table_start, true}, {sel::row_start, false},
                            {sel::format_cell, true}, {sel::row_end, false},
                            {sel::table_end, false}};
  for (const Step& step : steps) {
    const Status s = step.with_items ? wobmth(d.object, nullptr, step.selector, count, list)
                                     : wobmth(d.object, nullptr, step.selector, 0, nullptr);
    if (host::failed(s)) return s;
  }
  return host::status::ok;
}

// A non-zero list[0] asks for the image before the table, 0 for the one after it.
Status put_pre_post_style_items(void* object, void* class_argument, int32_t, int32_t count,
                                AttributeItem* list) {
  Doc d = doc_of(object, class_argument);
  const AttributeItem* slots = d.g().current_slots;
  if (!slots || count < 1) return host::status::ok;
  const AttributeItem& item = slots[item_int(list[0]) ? slot_preimage : slot_postimage];
  // Slots without a usable image resolve to an empty string, so the length test keeps an empty
  // centred paragraph out of the document.
  if (item.type != host::type::string || item.length <= 0) return host::status::ok;
  // The \qc group opened here is closed by the brace in the last write; the two texts must stay in
  // balance.
  if (Status s = write(d, "{\\line}{\\qc", piece::line_end | piece::transcode); host::failed(s))
    return s;
  // The slot holds an escape form with a picture handle, not RTF, so it goes through fart and not
  // through write.
  const std::string_view text = item_text(item);
  if (Status s = fart(d.put(), text.data(), static_cast<int32_t>(text.size()), 1, 1);
      host::failed(s))
    return s;
  return write(d, "\\line\\par}", piece::line_end | piece::transcode);
}

// Serves two selectors: get_split gets the escape with 'n', the other gets the escape with '_'.
// The arrays are static because the returned item points at them after the call. They have no
// terminator, hence the explicit 2.
Status get_sp(void*, void*, int32_t selector, int32_t count, AttributeItem* list) {
  static constexpr char split[] = {gen::escape, 'n'};
  static constexpr char space[] = {gen::escape, '_'};
  if (count < 1) return host::status::bad_request;
  list[0] = string_item(list[0].code, selector == sel::get_split ? split : space, 2);
  return host::status::ok;
}

// Resets the caller's structure to its default state, so what it held before is lost.
Status get_special_chars(void*, void*, int32_t, int32_t count, AttributeItem* list) {
  if (count < 1 || !item_object(list[0])) return host::status::bad_request;
  *static_cast<markup::SpecialCharacters*>(item_object(list[0])) = {};
  return host::status::ok;
}

Status format_function(void* object, void* class_argument, int32_t, int32_t count,
                       AttributeItem* list) {
  Doc d = doc_of(object, class_argument);
  // 1.
  const AttributeItem* name = last_item(list, count, attr::function_name);
  const AttributeItem* argument = last_item(list, count, attr::function_argument);
  const AttributeItem* result = last_item(list, count, attr::function_result);
  PrintContext* c = d.g().print_context;
  // Name, result string and print context are required, the last because its pool feeds the
  // string. The argument may be missing and then counts as empty.
  if (!name || !result || !item_object(*result) || !c) return host::status::bad_request;
  auto* out = static_cast<GenString*>(item_object(*result));
  const std::string_view n = item_text(*name);
  const std::string_view arg = argument ? item_text(*argument) : std::string_view();
  auto set = [&](std::string_view t) {
    return set_gen_string(nullptr, c->pool, out, t.data(), static_cast<int32_t>(t.size()),
                          gen::no_split, gen::raw_append);
  };
  auto add = [&](std::string_view t) {
    return append_gen_string(nullptr, c->pool, out, t.data(), static_cast<int32_t>(t.size()),
                             gen::no_split, gen::raw_append);
  };
  static const std::string super = std::string(1, gen::escape) + "SUPER";
  static const std::string sub = std::string(1, gen::escape) + "SUB";
  // The leading blank separates the argument from the escape behind it.
  static const std::string off = std::string(" ") + gen::escape + "SUPERSUBOFF";
  static const std::string dagger = std::string(1, gen::escape) + "SYM_DAGGER";
  static const std::string sigma = std::string(1, gen::escape) + "SYM_SIGMA";
  // 2.
  int32_t s = 0;
  if (n == "super" || n == "sub") {
    // set replaces the result and add extends it, and a negative return stops the chain. For
    // "super" with argument 2 the result is the escape with SUPER, then 2, a blank and the escape
    // with SUPERSUBOFF.
    s = set(n == "super" ? super : sub);
    if (s >= 0) s = add(arg);
    if (s >= 0) s = add(off);
  } else if (n == "dagger") {
    s = set(dagger);
  } else if (n == "sigma") {
    s = set(sigma);
  } else {
    // An unknown name is itself appended to what the result already holds, and its argument is not
    // used.
    s = add(n);
  }
  // 3.
  return s < 0 ? host::status::no_memory : host::status::ok;
}

// ---- graphs

namespace {

enum class Picture { emf, png, jpeg };

struct Device {
  std::string name;
  Picture kind;
};

// The picture kind of the DEVICE option: KELEMF, PNG or JPEG by name; blank draws PNG; any
// other device, or none, asks for an EMF picture.
Device picture_device() {
  int32_t length = 0;
  const char* option = xoptcgt("DEVICE", &length);
  if (!option) return {"KELEMF", Picture::emf};
  int32_t n = wzstrip(option, length);
  // Device names have at most eight characters here, which also keeps the comparison below inside
  // the padded names.
  if (n > 8) n = 8;
  if (n == 0) return {"PNG", Picture::png};
  struct Known {
    const char* name;
    Picture kind;
  };
  // Padding to eight lets a name be compared over the n characters given. A shortened name
  // therefore matches too: "JPE" selects JPEG, and the device name returned is the option as
  // typed. The comparison heeds case.
  constexpr Known known[] = {{"KELEMF  ", Picture::emf}, {"PNG     ", Picture::png},
                             {"JPEG    ", Picture::jpeg}};
  for (const Known& k : known)
    if (std::memcmp(option, k.name, static_cast<size_t>(n)) == 0)
      return {std::string(option, static_cast<size_t>(n)), k.kind};
  // A device not in the table ends up as EMF, which grseg reports and leaves out.
  return {"KELEMF", Picture::emf};
}

// The graph file as lines of hexadecimal digits; a failure when it cannot be read whole.
Status read_picture(Object* self, std::string& hex) {
  host::FileHandle* file = nullptr;
  host::FileOpenBlock block{};
  block.mode = 0x1011;
  block.record_format = host::record_format::stream;
  Status status = xxropen(&file, temporary_fileref, self->pool->owner_context, &block);
  if (host::failed(status)) return status;
  for (;;) {
    const char* data = nullptr;
    int32_t got = 0;
    status = file->entries->read(file->argument, &data, &got, 0);
    // End of file is the good way out and is tested by itself; it becomes ok at the return. A real
    // failure is passed on, and the caller then writes no part of the picture.
    if (status == host::status::end_of_file || host::failed(status)) break;
    for (int32_t i = 0; i < got; ++i) {
      char two[2];
      wzfmhc(static_cast<uint8_t>(data[i]), two);
      // The digits are gathered without line breaks; write_picture cuts them into lines.
      hex.append(two, 2);
    }
  }
  // The file is closed after a failed read as well. Trouble in closing is logged but does not
  // spoil a picture that was read whole.
  const Status closed = xxclose(file);
  if (host::failed(closed)) xprrlog(0, closed);
  return status == host::status::end_of_file ? host::status::ok : status;
}

// Leaves three groups open: the outer one, \shppict and \pict. grseg closes them with "}}}" once
// the environment has ended, so openers and closers must change together.
Status write_picture(Doc& d, Picture kind, const std::string& hex) {
  PutBlock* b = d.put();
  const AttributeItem* slots = d.g().current_slots;
  // The resolved slot holds an upper-case letter or 0, so 'C' gives \qc and a missing style gives
  // \ql.
  const char just = justification_letter(slots ? static_cast<char>(slots[slot_just].value.integer) : 0);
  const char q[4] = {'\\', 'q', just, 0};
  // Indexed by the value of Picture, so the order must follow that enum.
  constexpr std::string_view openers[] = {"{{\\*\\shppict{\\pict\\emfblip",
                                          "{{\\*\\shppict{\\pict\\pngblip",
                                          "{{\\*\\shppict{\\pict\\jpegblip"};
  const std::string_view opener = openers[static_cast<int>(kind)];
  b->pieces[0] = text_piece("\\pard\\plain", 11, piece::transcode);
  b->pieces[1] = text_piece(q, 3, 0);
  b->pieces[2] = text_piece(opener.data(), static_cast<int32_t>(opener.size()),
                            piece::line_end | piece::transcode);
  b->piece_count = 3;
  if (Status s = put_pieces(*b, target::body); host::failed(s)) return s;
  // Steps through the digits a line at a time: 300 digits give lines of 128, 128 and 44.
  for (size_t at = 0; at < hex.size(); at += hex_line) {
    const size_t n = hex.size() - at < hex_line ? hex.size() - at : hex_line;
    // The count goes on from what put_pieces leaves, so this depends on put_pieces emptying the
    // block. Pieces point into hex, which must stay unchanged until they are put.
    b->pieces[b->piece_count++] = text_piece(hex.data() + at, static_cast<int32_t>(n), piece::line_end);
    if (b->piece_count == max_pieces)
      if (Status s = put_pieces(*b, target::body); host::failed(s)) return s;
  }
  return put_pieces(*b, target::body);
}

}  // namespace

Status grseg(void* object, void* class_argument, int32_t selector, int32_t count,
             AttributeItem* list) {
  Doc d = doc_of(object, class_argument);
  // 1.
  const auto* trace_word = static_cast<const uint8_t*>(d.g().host.word_0);
  const bool trace = trace_word && (*trace_word & 1);
  if (trace) zuntrce(d.object->class_node->info, 0, selector, "%s", "Entered.");
  Status status = host::status::ok;
  // environment and assigned record what really succeeded, so the clean-up further down undoes
  // just that, whichever step failed in between.
  bool environment = false;
  bool assigned = false;
  Device device;
  std::string hex;
  // 2.
  {
    ItemList start{char_item(default_justification, 'C'), string_item(attr::style, "Graph")};
    // The graph gets its own environment with centred text as the default; write_picture later
    // takes the justification from the slots this makes current.
    status = send_attributes(d.object, sel::env_start, start);
    environment = !host::failed(status);
  }
  // 3. The caller's graph items; those it does not give are left to the parent's defaults.
  ItemList graph;
  std::string_view entry;
  for_each_item(list, count, [&](AttributeItem& item) {
    switch (item.code) {
      // The entry name is kept for the log message as well, then falls through to be passed on
      // like library and catalog. Items with other codes are dropped.
      case gendoc::graph_attr::entry:
      case gendoc::graph_attr::dotted_name:
        entry = item_text(item);
        [[fallthrough]];
      case gendoc::graph_attr::library:
      case gendoc::graph_attr::catalog:
        graph.add(string_item(item.code, item_text(item)));
        break;
      case gendoc::graph_attr::no_border:
      case gendoc::graph_attr::no_titles:
      case gendoc::graph_attr::no_footnotes:
        graph.add(value_item(item.code, item_int(item)));
        break;
      default:
        break;
    }
  });
  // 4.
  device = picture_device();
  if (!host::failed(status) && device.kind == Picture::emf) {
    xpslog("The graph %*s is left out of the RTF document: its pictures need DEVICE=PNG or "
           "DEVICE=JPEG.",
           static_cast<int32_t>(entry.size()), entry.data());
    // The message has just been written, and this status keeps the closing check from logging it a
    // second time. It also makes the drawing, reading and writing steps fall away.
    status = host::status::already_reported;
  }
  // Device and fileref are added after the caller's items. device is declared at the top of the
  // method so that its name outlives the parent call that reads it.
  graph.add(string_item(gendoc::graph_attr::device, device.name));
  graph.add(string_item(gendoc::graph_attr::fileref, temporary_fileref, 8));
  // 5.
  if (!host::failed(status)) {
    char fileref[9] = "_#ZUNTMP";
    const Status s = xxrasgn(fileref, d.object->pool->owner_context, "TEMP    ", nullptr, 0, nullptr);
    if (host::failed(s)) xprrlog(0, s);
    // A failed assignment is logged and the graph is still tried; the flag just keeps a fileref
    // that was not assigned from being deassigned.
    assigned = !host::failed(s);
  }
  // 6. A graph the parent cannot draw is this graph's failure, not the document's.
  if (!host::failed(status)) {
    // The parent may raise the document's failure mark, so it is saved and put back around the
    // call. A failure marked before this graph is kept.
    const int32_t failed_before = d.g().failed;
    status = parent_call(d, sel::grseg, graph.count(), graph.data());
    d.g().failed = failed_before;
  }
  // 7, 8. The picture is written only when it was read whole.
  if (!host::failed(status)) status = read_picture(d.object, hex);
  // Must come before the environment ends, because the justification is read from the slots
  // current at this point.
  if (!host::failed(status)) status = write_picture(d, device.kind, hex);
  if (environment) {
    ItemList end{string_item(attr::style, "Graph")};
    const Status ended = send_attributes(d.object, sel::env_end, end);
    // The status of the end counts only if the graph had gone well, so an earlier failure is not
    // hidden by a clean end.
    if (!host::failed(status)) status = ended;
  }
  // Closes the three groups write_picture opened, and is reached only when that picture was
  // written.
  if (!host::failed(status)) status = write(d, "}}}", piece::line_end | piece::transcode);
  if (!host::failed(status))
    if (DocumentFields* own = rtf_document(d.object)) own->flags |= document_flag::picture_open;
  if (assigned) {
    const Status s = xxrdasg(temporary_fileref, d.object->pool->owner_context);
    if (host::failed(s)) xprrlog(0, s);
  }
  // Counts graphs that made it into the document; one that was left out does not use up a number.
  if (!host::failed(status) && d.g().print_context) ++d.g().print_context->graph_count;
  // 9.
  if (host::failed(status) && !host::same_status(status, host::status::already_reported) &&
      !host::same_status(status, host::status::quiet_failure))
    xprrlog(0, status);
  if (trace) zuntrce(d.object->class_node->info, 0, selector, "%s", "Exited.");
  return host::status::ok;
}

}  // namespace kel::rtf::events
