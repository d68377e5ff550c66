// HTML.DOCUMENT's contents and pages files: the head with its outline style sheet and the
// BODY tag that contents_start writes, and the outline script that code_start writes into that
// head or as the whole code file. The script opens and closes the nested lists of the outline
// when an entry is clicked, and swaps the folder images with them.
#include "common/csstext.h"
#include "host/services.h"
#include "html/htmdoc.h"

namespace kel::html {

namespace {

using host::AttributeItem;
using host::Object;
using host::Status;

// The CSS list-style-type keyword for a list without markers; it stands wherever the style names
// no bullet.
constexpr std::string_view no_bullet = "none";

// The outline's style elements and what code_start and contents_start take from them.
struct OutlineLook {
  // The bullets of ContentProcName and ContentItem, in that order. The style sheet's UL and DL
  // rules take one each, while the script's @B takes dl_bullet alone. Both start as "none", so
  // list-style-type has a value even when the style gives nothing.
  std::string ul_bullet{no_bullet};
  std::string dl_bullet{no_bullet};
  bool folder_action = false;
  // Filled by start_folder_action and otherwise empty. The script compares both names with '' and
  // leaves the page's images as they are when either is empty, so an outline without FolderAction
  // still opens and closes its lists.
  std::string closed_image, open_image;
};

// A BULLET of "n..." names none.
std::string bullet_of(const AttributeItem* slots) {
  // slot_text is empty for an unset slot and for one that holds no text, so either gives "none".
  // slot_letter folds case, so "None" and "NONE" count as well. "disc" comes back as a string of
  // its own, which stays usable after the element's environment has ended.
  const std::string_view text = slot_text(slots, slot::bullet);
  const char c = slot_letter(slots, slot::bullet);
  if (text.empty() || c == 'n') return std::string(no_bullet);
  return std::string(text);
}

// Opens an environment for the named style element under the contents_start event. Callers read
// the element's attributes from d.slots() while it is open, then close it with env_end for the
// same event.
Status start_element(const Doc& d, std::string_view name) {
  ItemList items{int_item(attr::event_selector, sel::contents_start), string_item(attr::style, name)};
  return env_start(d, items);
}

// Looks the element up instead of starting it by name, so that callers can tell whether there is
// one to start. A document without a style answers null, and on null the callers start no
// environment and take no folder images.
Object* folder_action_element(const Doc& d) {
  static constexpr char name[] = "FolderAction";
  void* style = d.m.generic.style_link.owner;
  if (!style) return nullptr;
  // The length goes in without the closing null: sizeof name is 13, so 12 is passed.
  return static_cast<Object*>(
      zungstl(style, nullptr, 0, name, static_cast<int32_t>(sizeof name - 1)));
}

// Sends put_style_item with an empty text item and takes the answer from that item. out changes
// only when the call succeeds and the item is a string afterwards; in other cases the caller's
// value stands, which for a fresh OutlineLook is the empty name.
Status slot_answer(const Doc& d, int32_t code, std::string* out) {
  ItemList items{int_item(attr::position, code), string_item(attr::text, "", 0)};
  const Status status = send_self(d, sel::put_style_item, items);
  if (!host::failed(status) && items[1].type == host::type::string) *out = item_text(items[1]);
  return status;
}

// Positions that slot_answer sends. The answer to the first becomes the closed folder image, the
// answer to the second the open one; exchanging them would show each folder the wrong way round.
constexpr int32_t preimage_code = 696;
constexpr int32_t postimage_code = 697;

// Starts and ends the three outline elements, keeping their bullets.
Status read_outline(const Doc& d, OutlineLook& look) {
  Status status = start_element(d, "ContentProcName");
  if (host::failed(status)) return status;
  // Read between the start and the end of the element, while d.slots() belongs to it.
  look.ul_bullet = bullet_of(d.slots());
  // Each element is ended before the next one starts, so that no element runs inside the
  // environment of the one before it.
  if (host::failed(status = env_end(d, sel::contents_start))) return status;
  if (host::failed(status = start_element(d, "ContentItem"))) return status;
  look.dl_bullet = bullet_of(d.slots());
  if (host::failed(status = env_end(d, sel::contents_start))) return status;
  // ContentFolder is started and ended like the others, but look keeps nothing from it.
  if (host::failed(status = start_element(d, "ContentFolder"))) return status;
  return env_end(d, sel::contents_start);
}

// Starts FolderAction's environment (the caller ends it) and takes its folder images.
Status start_folder_action(const Doc& d, Object* folder, OutlineLook& look) {
  look.folder_action = true;
  ItemList items{int_item(attr::event_selector, sel::contents_start), object_item(attr::style, folder)};
  Status status = env_start(d, items);
  if (host::failed(status)) return status;
  if (host::failed(status = slot_answer(d, preimage_code, &look.closed_image))) return status;
  return slot_answer(d, postimage_code, &look.open_image);
}

// The outline script, a line per entry; @B is the bullet, @O and @C the open and closed
// folder images.
constexpr std::string_view script[] = {
    "// This script controls the expanding",
    "// and collapsing of lists in MSIE 4.0.",
    "var msie4 = 0;",
    "var ver = parseInt(navigator.appVersion);",
    "if (navigator.userAgent.indexOf(\"MSIE\") > -1 && ver >= 4){",
    "  msie4 = 1;",
    "  document.write('<STYLE TYPE=\"text/css\"> UL DL { display:none; cursor: hand; "
    "list-style-type: @B; margin-left: 10pt}  <\\/STYLE>');",
    "  document.onclick = outline;",
    "  document.onmouseover = doAction;",
    "  document.onmouseout = undoAction;",
    "  var display_mode = \"none\"",
    "  var openImage = \"@O\";",
    "  var closeImage = \"@C\";",
    "  var image1 = new Image ();",
    "  image1.src = openImage;",
    "  var image2 = new Image ();",
    "  image2.src = closeImage;",
    " ",
    "  function changeFolder(actionTag, tagPos){",
    "    var pos = tagPos;",
    "    while (actionTag.contains(document.all[pos])){",
    "      var tag = document.all[pos];",
    "      if (tag.tagName == \"DL\" || tag.tagName == \"UL\") return;",
    "      if (tag.tagName == \"IMG\"){",
    "        if (tag.src.indexOf(closeImage) > -1){ tag.src = openImage; return; }",
    "        if (tag.src.indexOf(openImage) > -1){ tag.src = closeImage; return; }",
    "      }",
    "      if (pos >= document.all.length-1) return;",
    "      pos++;",
    "    }",
    "  }",
    " ",
    "  function checkParent(src){",
    "    while (src != null){",
    "      if (src.tagName == \"LI\" || src.tagName == \"DT\") return src;",
    "      src = src.parentElement;",
    "    }",
    "    return null;",
    "  }",
    " ",
    "  function outline(){",
    "    var clickedElement = checkParent(event.srcElement);",
    "    if (clickedElement == null) return;",
    "    var pos = clickedElement.sourceIndex+1;",
    "    if (closeImage != '' && openImage != '') changeFolder(clickedElement, pos);",
    "    while (clickedElement.contains(document.all[pos])){",
    "      var tag = document.all[pos];",
    "      if (tag.tagName == \"DL\" || tag.tagName == \"UL\"){",
    "        toggleView(pos);",
    "        break;",
    "      }",
    "      if (pos >= document.all.length-1) return;",
    "      pos++;",
    "    }",
    "    event.cancelBubble = true;",
    "  }",
    " ",
    "  function toggleView(pos){",
    "    var list = document.all[pos];",
    "    if (list.style.display == \"\" || list.style.display == \"none\"){",
    "      list.style.display = \"block\";",
    "    } else {",
    "      list.style.display = \"none\";",
    "    }",
    "  }",
    " ",
    "  function doAction(){",
    "    var src = event.srcElement;",
    "    if (src.tagName == \"SPAN\") src.className = \"action\";",
    "  }",
    " ",
    "  function undoAction(){",
    "    var src = event.srcElement;",
    "    if (src.tagName == \"SPAN\") src.className = \"\";",
    "  }",
    " ",
    "  function expandAll(level){",
    "    if (display_mode == 'none'){ display_mode = 'block'; } else { display_mode = 'none'; }",
    "    setDisplay('DL', level);",
    "    setDisplay('UL', level);",
    "  }",
    " ",
    "  function setDisplay(list_type, level){",
    "    if (level == null || level < 0) level = document.all.length;",
    "    var lists = document.all.tags(list_type);",
    "    for (var i = 0; i < lists.length; i++){",
    "      var list = lists[i];",
    "      var count = 0;",
    "      for (var node = list; node != null && node.tagName != \"BODY\"; node = node.parentElement){",
    "        if ((node.tagName == \"DL\" || node.tagName == \"UL\") &&",
    "            node.parentElement.tagName != \"BODY\"){",
    "          count++;",
    "          if (count > level) break;",
    "        }",
    "      }",
    "      if (count > level || count <= 1) continue;",
    "      list.style.display = display_mode;",
    "      if (count == level || closeImage == '' || openImage == '') continue;",
    "      for (var p = list.sourceIndex+1; p < document.all.length; p++){",
    "        var tag = document.all[p];",
    "        if (tag.tagName == \"UL\" || tag.tagName == \"DL\") break;",
    "        if (tag.tagName != \"IMG\") continue;",
    "        if (tag.src.indexOf(closeImage) > -1 || tag.src.indexOf(openImage) > -1)",
    "          tag.src = (display_mode == '' || display_mode == 'none') ? closeImage : openImage;",
    "        break;",
    "      }",
    "    }",
    "  }",
    "}",
};

// A folder image's text inside the script's double quotes: a quote, a backslash or a line
// end of its own would end the string, and "</" the SCRIPT element round it, so those and the
// other control characters are written as escapes.
std::string script_string_text(std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  for (char c : text) {
    // Without the unsigned type, a byte above 0x7f could be negative where char is signed. It
    // would then pass for a control character below 0x20 and index hex out of range. As it is,
    // such bytes go out unchanged.
    const auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\' || c == '\'') {
      out += '\\';
      out += c;
    } else if (b < 0x20 || b == 0x7f || c == '<' || c == '>' || c == '&') {
      // Writes the byte as two hex digits, high half first: '<' is 0x3c, so it gives \x3c, and a
      // line feed gives \x0a. The script reads the character back from the escape, while the HTML
      // parser sees no tag.
      out += "\\x";
      out += hex[b >> 4];
      out += hex[b & 0xf];
    } else {
      out += c;
    }
  }
  return out;
}

// Each script entry becomes one output line with its marks replaced. The openImage line goes out
// as the text before @O, the escaped image name, and then the closing quote and semicolon. Values
// are put as pieces of their own and never searched, so an @ inside an image name is not taken for
// a mark.
void write_script(Writer& w, const OutlineLook& look) {
  for (std::string_view text : script) {
    size_t at = text.find('@');
    // An @ at the very end of a line has no letter after it and goes out as plain text; the test
    // also keeps text[at + 1] within the line.
    while (at != std::string_view::npos && at + 1 < text.size()) {
      w.fixed(text.substr(0, at));
      // A bullet is a CSS identifier (the style's check), which the script's quotes hold.
      switch (text[at + 1]) {
        // The DL bullet, because the rule in the script is for DL lists inside UL lists.
        case 'B': w.value(look.dl_bullet); break;
        case 'O': w.kept(script_string_text(look.open_image)); break;
        // Any letter other than B and O gives the closed image, so a new mark in the script needs
        // a case of its own here.
        default: w.kept(script_string_text(look.closed_image)); break;
      }
      // Drops the text up to the mark, the @ and its letter, so the next search and the final
      // line() see only the tail.
      text.remove_prefix(at + 2);
      at = text.find('@');
    }
    w.line(text);
  }
}

// A style slot and the text written in front of its value in the .action rule. A slot without text
// leaves its declaration out.
struct ActionDeclaration {
  int32_t slot;
  std::string_view label;
};
constexpr ActionDeclaration action_declarations[] = {{slot::foreground, "Color: "},
                                                     {slot::font_face, "Font-Family: "},
                                                     {slot::font_size, "Size: "},
                                                     {slot::font_weight, "Font-weight: "},
                                                     {slot::font_style, "Font-style: "}};

}  // namespace

namespace detail {

// Collects the bullets and folder images into look before it writes the first line, since they
// come from environments that are started and ended on the way. contents_start sends this method
// for the script inside its head; otherwise its output is the whole code file.
Status code_start(void* object, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  const Doc d = doc_of(object, class_argument);
  // 1.
  ItemList start{int_item(attr::event_selector, sel::doc_start), int_item(attr::uncached, 1),
                 continuation_item(list, count)};
  Status status = env_start(d, start);
  if (host::failed(status)) return status;
  // 2.
  OutlineLook look;
  if (host::failed(status = read_outline(d, look))) return status;
  // The folder environment can end at once: look holds its own strings, and the script needs
  // nothing more from the element.
  if (Object* folder = folder_action_element(d)) {
    if (host::failed(status = start_folder_action(d, folder, look))) return status;
    if (host::failed(status = env_end(d, sel::contents_start))) return status;
  }
  // 3.
  Writer w(d.put());
  write_script(w, look);
  if (host::failed(status = w.write())) return status;
  // 4.
  status = env_end(d);
  // Tells doc_end that the file is complete, so that it adds no scripts and no end tags.
  // contents_start sets this back to 0 after it has sent code_start.
  if (!host::failed(status)) d.f.whole_file = 1;
  return status;
}

Status contents_start(void* object, void* class_argument, int32_t, int32_t count,
                      AttributeItem* list) {
  // The outline's bullets are read before step 3 starts the document's own environment, so
  // FolderAction is the only style element this method starts inside it. That environment is still
  // open when the method returns, and the attributes of BODY in step 12 come from it.
  const Doc d = doc_of(object, class_argument);
  // 1.
  const bool generic = generic_on();
  Status status = host::status::ok;
  std::string code;
  if (Object* agent = d.agent()) {
    d.put().style_mapping = agent_int(agent, attr::style_sheet_mode, &status);
    // The script's URL is preferred and its file is asked for only when there is no URL. The agent
    // readers keep the first failure in status, so one check after the reads is enough.
    code = agent_text(agent, attr::code_url, &status);
    if (code.empty()) code = agent_text(agent, attr::code_file, &status);
    if (host::failed(status)) return status;
  }
  const std::string title = d.f.title.text ? std::string(d.f.title.text, static_cast<size_t>(d.f.title.length))
                                           : std::string();
  // 2.
  OutlineLook look;
  if (host::failed(status = read_outline(d, look))) return status;
  // 3.
  ItemList start{int_item(attr::event_selector, sel::doc_start), continuation_item(list, count)};
  if (host::failed(status = env_start(d, start))) return status;
  AttributeItem* slots = d.slots();
  d.m.clean_mode = slot_int(slots, slot::protect_special);
  const int32_t watermark = slot_int(slots, slot::watermark);
  const std::string head_extra(slot_text(slots, slot::head_extra));
  Writer w(d.put());
  // 4.
  if (d.m.http_header) {
    if (!slot_text(slots, slot::content_type).empty())
      w.fixed("Content-type: ").value_line(slot_text(slots, slot::content_type));
    // An empty line has to end an HTTP header before the page begins. These line ends give it with
    // or without a Content-type line.
    w.end_line().end_line();
  }
  if (!d.m.no_head) {
    // 5.
    if (!slot_text(slots, slot::doctype).empty()) w.value_line(slot_text(slots, slot::doctype));
    w.end_line().end_line().line("<HTML> ");
    write_generator(w, generic);
    w.line("<HEAD>");
    // 6.
    HeadTexts h;
    if (host::failed(status = read_head_texts(d, h, true))) return status;
    write_meta(w, h, slot_text(slots, slot::content_type));
    // 7.
    w.fixed("<TITLE>");
    if (title.empty()) {
      w.fixed("KEL Output Table of Contents");
    } else {
      w.escaped(title);
    }
    w.line("</TITLE>");
    if (!head_extra.empty()) w.kept(head_extra, false, piece::line_end);
    if (!h.head.empty()) w.kept(h.head, false, piece::line_end);
    // The queued head lines are put here, so a failure in them is answered before
    // write_sheet_reference starts to use the document's same piece list.
    if (host::failed(status = w.write())) return status;
    // 8.
    if (host::failed(status = write_sheet_reference(d, h))) return status;
    // 9.
    w.line("<STYLE TYPE=\"text/css\">").line("<!-- ").line("/* Outline Style Sheet */").line(" ");
    w.line("  UL { cursor: hand;").fixed("    list-style-type: ").kept(look.ul_bullet).line(";}");
    w.line(" ").line("  DL { cursor: hand;").fixed("    list-style-type: ").kept(look.dl_bullet);
    w.line(";}").line(" ").line("// so Netscape wont indent so far ").line("DL {marginLeft: -12pt}");
    w.line(" ").line("SPAN {cursor: hand} ").line(" ");
    if (host::failed(status = w.write())) return status;
    // The script's doAction gives a SPAN the class "action" while the mouse is over it. This rule
    // decides how that looks, and it is written only when the style has FolderAction.
    if (Object* folder = folder_action_element(d)) {
      if (host::failed(status = start_folder_action(d, folder, look))) return status;
      w.line(" ").line(".action { ");
      for (const ActionDeclaration& a : action_declarations) {
        // Read from d.slots() again, not from slots, because FolderAction's environment is the one
        // open here. A foreground of red gives "Color: red;".
        std::string_view value = slot_text(d.slots(), a.slot);
        // The plain form gives the style's own face list, which CSS would read as CSS.
        if (a.slot == slot::font_face && !d.style_sheet() && !value.empty())
          value = w.keep(css::family_list(value));
        if (!value.empty()) w.fixed(a.label).value(value).line(";");
      }
      w.line("}").line(" ");
      // The values queued above come from FolderAction's slots, so they are put before its
      // environment ends.
      if (host::failed(status = w.write())) return status;
      if (host::failed(status = env_end(d, sel::contents_start))) return status;
    }
    w.line("-->").line("</STYLE>").line(" ").line(" ");
    // 10.
    if (code.empty()) {
      w.line("<SCRIPT LANGUAGE=\"JavaScript\">").line("<!-- ");
      // code_start writes through a Writer of its own, so the opening SCRIPT tag is put before it
      // is sent.
      if (host::failed(status = w.write())) return status;
      if (host::failed(status = send_self(d, sel::code_start))) return status;
      // A successful code_start marks the document as a whole file. This one still has a body to
      // come, and with the mark left on, doc_end would leave out the BODY and HTML end tags.
      d.f.whole_file = 0;
      w.end_line().line("//-->").line("</SCRIPT>");
    } else {
      w.fixed("<SCRIPT LANGUAGE=\"JavaScript\" src=\"").escaped(code).line("\">").line("</SCRIPT>");
    }
    // 11.
    w.line(" ").line("<STYLE TYPE=\"text/javascript\">").line("<!--");
    // A JavaScript style sheet, the kind Netscape 4 reads. The script hides DL lists inside UL
    // lists only under MSIE; here they are blocks, and so in view.
    w.line("  contextual(tags.UL, tags.DL).display = \"block\";").line("//-->").line("</STYLE>");
    w.line("</HEAD>");
    // 12.
    slots = d.slots();
    w.fixed("<BODY")
        .unquoted_if(" leftmargin=", slot_text(slots, slot::left_margin))
        .unquoted_if(" topmargin=", slot_text(slots, slot::top_margin))
        .unquoted_if(" rightmargin=", slot_text(slots, slot::right_margin))
        .unquoted_if(" bottommargin=", slot_text(slots, slot::bottom_margin));
    if (!slot_text(slots, slot::tagattr).empty()) w.fixed(" ").value(slot_text(slots, slot::tagattr));
    if (watermark) w.fixed(" bgproperties=\"Fixed\"");
    if (d.style_sheet()) {
      // write_style is to find no justification for BODY. The slot is changed in place and not put
      // back.
      clear_just(slots);
      // The BODY tag is still open. What has been queued of it must be out before write_style
      // runs, or the style attribute would not land inside the tag.
      if (host::failed(status = w.write())) return status;
      if (host::failed(status = send_position(d, sel::write_style, 1))) return status;
    } else {
      w.quoted_if(" background=", slot_text(slots, slot::background_image))
          .quoted_if(" bgcolor=", slot_text(slots, slot::background))
          .quoted_if(" style=", slot_text(slots, slot::html_style));
    }
    w.quoted_if(" vlink=", slot_text(slots, slot::visited_link_color))
        .quoted_if(" link=", slot_text(slots, slot::link_color))
        .quoted_if(" class=", slot_text(slots, slot::html_class))
        .quoted_if(" id=", slot_text(slots, slot::html_id))
        .line(">");
    // 13.
    w.value(slot_text(slots, slot::pretext));
    if (!slot_text(slots, slot::preimage).empty())
      w.fixed("<IMG SRC=\"").escaped(slot_text(slots, slot::preimage)).fixed("\"").fixed("><br>");
    if (host::failed(status = w.write())) return status;
    if (host::failed(status = send_self(d, sel::font_start))) return status;
  }
  // With no_head set, the HTTP header can still be queued at this point.
  if (host::failed(status = w.write())) return status;
  // 14.
  return flush_document(d);
}

}  // namespace detail

}  // namespace kel::html
