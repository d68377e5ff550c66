// The tagset compiler: a lexer, a recursive-descent parser that reads a whole tagset into
// statements before any byte is written (so that event names can be spelled as their
// definitions spell them), and the writer of the compiled event streams. Inside the
// compiler an error travels as an exception to compile_tagsets, which answers it.
#include "kernel/tagsets/tagset_compiler.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "host/templates.h"
#include "kernel/tagsets/event_stream.h"

namespace kernel {

namespace {

// Turns tagset source text into numbered texts and one byte stream per event. tokenize cuts the
// whole source into tokens that own their text, and Parser walks them, gathering a tagset's
// settings, declarations and events as plain structures. At the tagset's END the settings are
// applied first and the events written after, because writing looks up event names through the
// parent that the settings name. A finished tagset joins done_, where later ones in the same
// source can find it as a parent. The keyword tables drive both steps: a word's number there is
// what goes into the stream.
struct NamedValue {
  std::string_view name;
  int32_t value;
};

// The event variables by number.
constexpr NamedValue event_variables[] = {
    {"TEXT", 0},         {"TYPE", 1},      {"NAME", 2},          {"DNAME", 3},
    {"LABEL", 4},        {"CLABEL", 5},    {"PATH", 6},          {"ANCHOR", 7},
    {"HREF", 8},         {"TARGET", 9},    {"ROWSPAN", 10},      {"COLSPAN", 11},
    {"COLSTART", 12},    {"COLEND", 13},   {"ROW", 14},          {"TOC_LEVEL", 15},
    {"RAWVALUE", 16},    {"MISSING", 17},  {"WIDTH", 18},        {"SCALE", 19},
    {"PRECISION", 20},   {"COLCOUNT", 21}, {"BASENAME", 22},     {"NOBASE", 23},
    {"EVENT_NAME", 24},  {"EMPTY", 25},    {"ENCODING", 26},     {"TRANTAB", 27},
    {"LANGUAGE", 28},    {"SPACE", 29},    {"SPLIT", 30},        {"AUTHOR", 31},
    {"OPERATOR", 32},    {"DATE", 33},     {"KELVERSION", 34},   {"KELLONGVERSION", 35},
    {"TITLE", 36},       {"TIME", 37},     {"SECTION", 38},      {"STATE", 39},
    {"COL_ID", 40},      {"REF_ID", 41},   {"TRIGGER_NAME", 42}, {"XMLSCHEMA", 43},
    {"XMLDATAFORM", 44}, {"VALUE", 45},
};
// This ties the number of entries to the host's count; the values themselves have to be kept in
// step by hand.
static_assert(std::size(event_variables) == host::event_variable_count);

// The style keywords that name a slot of the style environment, with their attribute codes.
constexpr NamedValue style_keywords[] = {
    {"PREHTML", 694},
    {"POSTHTML", 695},
    {"PREIMAGE", 696},
    {"POSTIMAGE", 697},
    {"PRETEXT", 698},
    {"POSTTEXT", 699},
    {"PAGEBREAKHTML", 700},
    {"HTMLCONTENTTYPE", 703},
    {"FRAME", 676},
    {"RULES", 679},
    {"BACKGROUNDIMAGE", 678},
    {"FONT_FACE", 871},
    {"FLYOVER", 1827},
    {"HTMLCLASS", 1859},
    {"HTMLID", 1860},
    {"HTMLSTYLE", 1861},
    {"TAGATTR", 2297},
    {"URL", 551},
    {"HREFTARGET", 2332},
    {"BORDERWIDTH", 667},
    {"CELLWIDTH", 671},
    {"CELLHEIGHT", 672},
    {"CELLSPACING", 673},
    {"CELLPADDING", 674},
    {"OUTPUTWIDTH", 675},
    {"FRAMESPACING", 683},
    {"CONTENTSIZE", 684},
    {"BODYSIZE", 686},
    {"FONT_SIZE", 872},
    {"LEFTMARGIN", 1799},
    {"RIGHTMARGIN", 1800},
    {"TOPMARGIN", 1801},
    {"BOTTOMMARGIN", 1802},
    {"LINKCOLOR", 1781},
    {"VISITEDLINKCOLOR", 1782},
    {"BACKGROUND", 427},
    {"FOREGROUND", 666},
    {"BORDERCOLOR", 668},
    {"BORDERCOLORDARK", 669},
    {"BORDERCOLORLIGHT", 670},
    {"JUST", 273},
    {"VJUST", 274},
    {"CONTENTPOSITION", 702},
    {"FONT_WEIGHT", 874},
    {"FONT_STYLE", 875},
    {"FONT_WIDTH", 873},
    {"FRAMEBORDER", 681},
    {"PROTECTSPECIALCHARS", 1798},
    {"NOBREAKSPACE", 1780},
    {"WATERMARK", 1845},
};

constexpr NamedValue statement_keywords[] = {
    {"PUT", host::statement_kind::put},          {"PUTQ", host::statement_kind::putq},
    {"PUTL", host::statement_kind::putl},        {"TRIGGER", host::statement_kind::trigger},
    {"BLOCK", host::statement_kind::block},      {"UNBLOCK", host::statement_kind::unblock},
    {"BREAK", host::statement_kind::break_list}, {"NDENT", host::statement_kind::ndent},
    {"XDENT", host::statement_kind::xdent},
};

// EXIST and EXISTS share a kind, so the stream does not tell which of them was written.
constexpr NamedValue condition_keywords[] = {
    {"CMP", host::condition_kind::all_equal},
    {"ANY", host::condition_kind::any},
    {"EXIST", host::condition_kind::all_set},
    {"EXISTS", host::condition_kind::all_set},
};

// The value is an operand kind: parse_declaration stores it with the name, and parse_operand
// copies it into each use of the variable.
constexpr NamedValue declaration_keywords[] = {
    {"MVAR", host::operand_kind::macro},          {"MACROVAR", host::operand_kind::macro},
    {"NMVAR", host::operand_kind::numeric_macro}, {"NMACROVAR", host::operand_kind::numeric_macro},
    {"DYNAMIC", host::operand_kind::dynamic},
};

// The target words; the compiled event keeps the word, the tagset module maps it to a kind.
constexpr std::string_view target_keywords[] = {"BODY",  "CONTENTS", "FRAME",
                                                "STYLE", "CODE",     "DEFAULT"};

constexpr NamedValue boolean_keywords[] = {
    {"YES", 1}, {"ON", 1}, {"TRUE", 1}, {"NO", 0}, {"OFF", 0}, {"FALSE", 0},
};

// The order matters: parse_tagset keeps the values in a map keyed by this enum, so apply_settings
// visits them, and numbers their texts, in this order and not in that of the source.
enum class Setting {
  parent,
  output_type,
  indent,
  default_event,
  stacked_columns,
  space,
  split,
  map,
  map_substitutions
};
// A word may be a bare name or a text in quotes; a text must be in quotes and may come in several
// pieces.
enum class ValueForm { word, text, integer, boolean };

struct SettingEntry {
  std::string_view keyword;
  Setting setting;
  ValueForm form;
};

// A row's position is also its index in parse_tagset's list of settings already given.
constexpr SettingEntry tagset_settings[] = {
    {"PARENT", Setting::parent, ValueForm::word},
    {"OUTPUT_TYPE", Setting::output_type, ValueForm::word},
    {"INDENT", Setting::indent, ValueForm::integer},
    {"DEFAULT_EVENT", Setting::default_event, ValueForm::word},
    {"STACKED_COLUMNS", Setting::stacked_columns, ValueForm::boolean},
    {"NOBREAKSPACE", Setting::space, ValueForm::text},
    {"SPLIT", Setting::split, ValueForm::text},
    {"MAP", Setting::map, ValueForm::text},
    {"MAPSUB", Setting::map_substitutions, ValueForm::text},
};

// Each of these characters makes a token of its own. The message at the end of tokenize lists the
// same set and has to follow any change here.
constexpr char marks[] = ";=/:(),!";
constexpr int32_t most_strings = 32767;  // string ids are int16
constexpr int32_t most_statements = 32767;  // a section's count is an int16 of the stream
constexpr int most_parent_levels = host::most_tagset_ancestors;

// The cast matters: toupper is undefined for a negative char, which a byte above 127 can be.
std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Gives the first entry whose name matches in any case, or null. The result points into the table
// itself, so the table must outlive it.
template <typename Table>
auto find_named(const Table& table, std::string_view name) -> decltype(&table[0]) {
  for (const auto& entry : table) {
    if (same_name(entry.name, name)) return &entry;
  }
  return nullptr;
}

// ---- tokens

enum class TokenKind { name, text, integer, mark, end };

// The text is without its quotes, with doubled quotes and hexadecimal pairs already resolved. Line
// and column count from 1 and give the token's first character.
struct Token {
  TokenKind kind = TokenKind::end;
  std::string text;
  int32_t line = 0;
  int32_t column = 0;
};

// What is thrown on an error. It has no file name; compile_tagsets adds that when it catches it.
struct Failure {
  int32_t line;
  int32_t column;
  std::string expected;
};

[[noreturn]] void fail(int32_t line, int32_t column, std::string expected) {
  throw Failure{line, column, std::move(expected)};
}
[[noreturn]] void fail(const Token& at, std::string expected) {
  fail(at.line, at.column, std::move(expected));
}

bool name_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
// Dots and hyphens belong to a name after its first character, so a.b-c is one token and not five.
bool name_part(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '-';
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Two digits make one character: '0D0A'x gives two. A bad digit ends the loop early and an odd
// digit is left over, as in '0D0'x, where one character times 2 is not 3; the length test catches
// both.
std::string from_hex(const Token& token) {
  const std::string& digits = token.text;
  std::string out;
  for (size_t k = 0; k + 1 < digits.size(); k += 2) {
    const int high = hex_digit(digits[k]), low = hex_digit(digits[k + 1]);
    if (high < 0 || low < 0) break;
    out += static_cast<char>(high * 16 + low);
  }
  if (digits.empty() || out.size() * 2 != digits.size())
    fail(token, "pairs of hexadecimal digits in a text that ends in x");
  return out;
}

// The result ends with an end token even for empty source, which peek needs, since it takes
// tokens_.size() - 1.
std::vector<Token> tokenize(std::string_view source) {
  std::vector<Token> tokens;
  int32_t line = 1;
  size_t line_start = 0;
  size_t i = 0;
  // Columns count bytes: a tab is one column, and a UTF-8 character of two bytes is two.
  auto column_of = [&](size_t at) { return static_cast<int32_t>(at - line_start) + 1; };
  while (i < source.size()) {
    const char c = source[i];
    if (c == '\n') {
      ++line;
      line_start = ++i;
      continue;
    }
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
      continue;
    }
    if (c == '/' && i + 1 < source.size() && source[i + 1] == '*') {
      const int32_t start_line = line, start_column = column_of(i);
      const size_t close = source.find("*/", i + 2);
      if (close == std::string_view::npos)
        fail(start_line, start_column, "*/ to end the comment that starts here");
      // Lines inside the comment are counted too, or the positions of later errors would be off.
      for (size_t k = i; k < close; ++k) {
        if (source[k] != '\n') continue;
        ++line;
        line_start = k + 1;
      }
      i = close + 2;
      continue;
    }
    Token token;
    token.line = line;
    token.column = column_of(i);
    if (c == '"' || c == '\'') {
      token.kind = TokenKind::text;
      size_t k = i + 1;
      for (;;) {
        // A line break ends the search, so a forgotten quote is reported where its text starts
        // instead of running into the lines below.
        if (k >= source.size() || source[k] == '\n') {
          fail(token,
               std::string("a closing ") + c + " on the same line for the text that starts here");
        }
        if (source[k] == c) {
          if (k + 1 < source.size() && source[k + 1] == c) {  // a doubled quote stands for itself
            token.text += c;
            k += 2;
            continue;
          }
          break;
        }
        token.text += source[k++];
      }
      i = k + 1;
      // 'hh...'x: the text's characters given as pairs of hexadecimal digits, for those (a
      // carriage return, say) that a text on one line cannot hold.
      if (i < source.size() && (source[i] == 'x' || source[i] == 'X') &&
          (i + 1 >= source.size() || !name_part(source[i + 1]))) {
        // The x counts as a suffix when no name character follows it: '41'x is one character,
        // while '41'xyz is the text 41 and then the name xyz.
        token.text = from_hex(token);
        ++i;
      }
      // Measured after decoding, so 40000 hexadecimal digits pass as 20000 characters.
      if (token.text.size() > static_cast<size_t>(most_strings))
        fail(token, "a text of at most 32767 characters");
    } else if (name_start(c)) {
      token.kind = TokenKind::name;
      size_t k = i;
      while (k < source.size() && name_part(source[k])) ++k;
      token.text = source.substr(i, k - i);
      i = k;
    } else if (std::isdigit(static_cast<unsigned char>(c))) {
      token.kind = TokenKind::integer;
      size_t k = i;
      while (k < source.size() && std::isdigit(static_cast<unsigned char>(source[k]))) ++k;
      token.text = source.substr(i, k - i);
      // Nine digits reach 999999999 at most, which fits an int32, so the stoi in apply_settings
      // cannot overflow. Leading zeros count as digits here.
      if (token.text.size() > 9) fail(token, "a number below 1000000000");
      i = k;
    } else if (std::string_view(marks).find(c) != std::string_view::npos) {
      token.kind = TokenKind::mark;
      token.text = std::string(1, c);
      ++i;
    } else {
      fail(token, "a name, a number, a text in quotes or one of ; = / : ( ) , !");
    }
    tokens.push_back(std::move(token));
  }
  // Placed just behind the last character, so that an error for source that stops too soon points
  // at its end.
  Token end;
  end.line = line;
  end.column = column_of(i);
  tokens.push_back(end);
  return tokens;
}

// ---- what a tagset holds before it is written

struct Operand {
  int32_t kind;
  // A literal's characters, a keyword as its table spells it, or a variable as its declaration
  // spells it. Empty for NL.
  std::string text;
  // The event variable's number or the style keyword's attribute code; 0 for the other kinds.
  int32_t value = 0;
};

// Holds at least one operand, since parse_statement reads one before it looks for a comma.
struct Condition {
  int32_t kind;
  bool negate;
  std::vector<Operand> operands;
};

struct Statement {
  int32_t kind;
  std::optional<Condition> condition;
  std::vector<Operand> operands;
  // As the source spells it; write_statement replaces it with the spelling of the definition.
  std::string event;  // TRIGGER, BLOCK, UNBLOCK
  int32_t mode = host::trigger_mode::plain;
};

// An event without sections keeps its statements in begin with begin_section false. The two flags
// are set by START: and FINISH: themselves, so a section with no statements still counts as
// present.
struct EventSource {
  std::string name;
  std::optional<std::string> style;
  std::optional<std::string> target;
  bool begin_section = false;
  bool finish_section = false;
  std::vector<Statement> begin;
  std::vector<Statement> finish;
};

// Declared macro and dynamic variables of one scope: name (upper case) to kind and spelling.
struct Declared {
  int32_t kind;
  // The stream gets this spelling wherever the variable is used: after MVAR Foo, an operand FOO is
  // written as Foo.
  std::string spelling;
};
using Declarations = std::map<std::string, Declared>;

// A tagset's texts, numbered in the order they are first used.
class StringTable {
 public:
  // Works on the caller's vector, which must outlive the table and should be empty at first, since
  // texts already in it are not known to ids_.
  explicit StringTable(std::vector<std::string>& strings) : strings_(strings) {}
  // The first text gets id 1, which leaves 0 free to mean none. Texts are compared exactly, so
  // Body and BODY get two ids.
  int32_t id(const std::string& text) {
    auto [it, added] = ids_.try_emplace(text, static_cast<int32_t>(strings_.size()) + 1);
    if (added) strings_.push_back(text);
    return it->second;
  }

 private:
  std::vector<std::string>& strings_;
  std::map<std::string, int32_t> ids_;
};

class Parser {
 public:
  // known is kept by reference, so it has to outlive the parser.
  Parser(std::vector<Token> tokens, std::string_view file, const TagsetLookup& known)
      : tokens_(std::move(tokens)), file_(file), known_(known) {}

  // Moves the finished tagsets out, so the parser is good for one call.
  std::vector<CompiledTagset> parse_file() {
    while (peek().kind != TokenKind::end) parse_tagset();
    return std::move(done_);
  }

 private:
  // ---- token helpers
  const Token& peek(size_t ahead = 0) const {
    // Looking past the last token gives the end token again, so callers can look ahead without a
    // check.
    return tokens_[std::min(next_ + ahead, tokens_.size() - 1)];
  }
  // Stays on the end token once there. The reference given remains valid after further calls,
  // because tokens_ does not change while parsing; many callers use a token after taking it.
  const Token& take() {
    const Token& t = peek();
    if (next_ < tokens_.size() - 1) ++next_;
    return t;
  }
  // A text in quotes does not match, so "END" in quotes can serve as a name.
  static bool is_keyword(const Token& t, std::string_view keyword) {
    return t.kind == TokenKind::name && same_name(t.text, keyword);
  }
  static bool is_mark(const Token& t, char mark) {
    return t.kind == TokenKind::mark && t.text[0] == mark;
  }
  void expect_keyword(std::string_view keyword, std::string expected) {
    // Tested before the token is taken, so the error carries the position of the token that does
    // not fit.
    if (!is_keyword(peek(), keyword)) fail(peek(), std::move(expected));
    take();
  }
  void expect_mark(char mark) {
    if (!is_mark(peek(), mark)) fail(peek(), std::string(1, mark));
    take();
  }
  // A name or a text in quotes.
  const Token& expect_word(const std::string& what) {
    const Token& t = peek();
    if (t.kind != TokenKind::name && t.kind != TokenKind::text) fail(t, what);
    return take();
  }

  // ---- tagsets
  void parse_tagset() {
    expect_keyword("DEFINE", "DEFINE TAGSET");
    expect_keyword("TAGSET", "TAGSET after DEFINE");
    const Token& name = expect_word("a tagset name");
    if (name.text.empty()) fail(name, "a tagset name that is not empty");
    // Compares with this source's tagsets alone: a name that the lookup knows may be defined anew.
    for (const CompiledTagset& t : done_) {
      if (same_name(t.name, name.text))
        fail(name, "a tagset name not defined earlier in this file");
    }
    CompiledTagset tagset;
    tagset.name = name.text;
    tagset.file = file_;
    tagset.line = name.line;
    expect_mark(';');

    Declarations declarations;
    std::vector<EventSource> events;
    std::vector<bool> given(std::size(tagset_settings), false);
    std::optional<Token> parent_at;
    std::map<Setting, Token> values;
    for (;;) {
      const Token& t = peek();
      if (is_keyword(t, "END")) break;
      if (is_keyword(t, "DEFINE")) {
        take();
        expect_keyword("EVENT", "EVENT after DEFINE inside a tagset");
        // The event sees the declarations made so far, so a tagset variable must be declared above
        // the events that use it.
        parse_event(events, declarations);
        continue;
      }
      // The table search goes by text, so the test of the kind is what keeps a quoted "MVAR" from
      // passing as a declaration.
      if (const NamedValue* d = find_named(declaration_keywords, t.text);
          d && t.kind == TokenKind::name) {
        take();
        parse_declaration(d->value, declarations);
        continue;
      }
      const SettingEntry* setting = nullptr;
      for (const SettingEntry& s : tagset_settings) {
        if (is_keyword(t, s.keyword)) setting = &s;
      }
      if (!setting) fail(t, "DEFINE EVENT, a tagset setting, a variable declaration or END");
      const auto index = static_cast<size_t>(setting - tagset_settings);
      if (given[index])
        fail(t, std::string("each setting once: ") + std::string(setting->keyword) +
                    " is given twice");
      given[index] = true;
      take();
      expect_mark('=');
      // The token is kept whole, so that check_parent can still report an error at the parent's
      // name after END has been read.
      values[setting->setting] = parse_setting_value(*setting);
      expect_mark(';');
    }
    const Token end = take();
    expect_mark(';');

    // The tagset's name comes first and so has id 1; then come the texts of the settings, then
    // those of the events.
    StringTable strings(tagset.strings);
    tagset.name_id = strings.id(tagset.name);
    // Has to run before the events are written: it sets tagset.parent, from which spelled starts
    // its way up.
    apply_settings(tagset, values, strings);
    for (const EventSource& e : events)
      tagset.events.push_back(write_event(tagset, events, e, strings));
    // By now ids have been narrowed to int16 in the streams. That does no harm when there are too
    // many, because this error discards the tagset with its streams.
    if (tagset.strings.size() > static_cast<size_t>(most_strings)) {
      fail(end, "a tagset with at most 32767 different texts");
    }
    // From here on find_tagset can see the tagset, so a later one can name it as its parent.
    done_.push_back(std::move(tagset));
  }

  // Reads the value up to its semicolon, which is left to the caller. Each form is checked here,
  // and apply_settings relies on that.
  Token parse_setting_value(const SettingEntry& setting) {
    const Token& t = peek();
    switch (setting.form) {
      case ValueForm::word:
        return expect_word(std::string("a name or a text in quotes for ") +
                           std::string(setting.keyword));
      case ValueForm::text: {
        if (t.kind != TokenKind::text)
          fail(t, std::string("a text in quotes for ") + std::string(setting.keyword));
        // Texts side by side are one value.
        Token value = take();
        // 'ab' 'cd' becomes abcd, with the position of the first piece. The limit is tested after
        // each piece, because tokenize has tested the pieces only one by one.
        while (peek().kind == TokenKind::text) {
          value.text += take().text;
          if (value.text.size() > static_cast<size_t>(most_strings))
            fail(value, "a text of at most 32767 characters");
        }
        return value;
      }
      case ValueForm::integer:
        if (t.kind != TokenKind::integer)
          fail(t, std::string("a number for ") + std::string(setting.keyword));
        return take();
      case ValueForm::boolean:
        if (t.kind != TokenKind::name || !find_named(boolean_keywords, t.text)) {
          fail(t,
               std::string("YES, NO, ON, OFF, TRUE or FALSE for ") + std::string(setting.keyword));
        }
        return take();
    }
    return take();
  }

  void apply_settings(CompiledTagset& tagset, const std::map<Setting, Token>& values,
                      StringTable& strings) {
    for (const auto& [setting, token] : values) {
      switch (setting) {
        case Setting::parent:
          // Checked before it is stored, so a parent in the tagset is one that was found and whose
          // chain was within the limit.
          check_parent(tagset.name, token);
          tagset.parent = token.text;
          break;
        case Setting::output_type:
          tagset.output_type_id = strings.id(token.text);
          break;
        case Setting::indent:
          tagset.indent = std::stoi(token.text);
          break;
        case Setting::default_event:
          tagset.default_event_id = strings.id(token.text);
          break;
        case Setting::stacked_columns:
          // The search cannot come back null: parse_setting_value has let through only words of
          // this table.
          tagset.stacked_columns = find_named(boolean_keywords, token.text)->value != 0;
          break;
        case Setting::space:
          tagset.space_id = strings.id(token.text);
          break;
        case Setting::split:
          tagset.split_id = strings.id(token.text);
          break;
        case Setting::map:
          tagset.map_id = strings.id(token.text);
          break;
        case Setting::map_substitutions:
          tagset.map_substitutions_id = strings.id(token.text);
          break;
      }
    }
  }

  // A tagset of this compile (the latest) or of the store.
  const CompiledTagset* find_tagset(std::string_view name) const {
    // Searched before the lookup, so a tagset of this source hides a known one of the same name. A
    // pointer into done_ holds until the next tagset is added.
    for (auto it = done_.rbegin(); it != done_.rend(); ++it) {
      if (same_name(it->name, name)) return &*it;
    }
    return known_ ? known_(name) : nullptr;
  }

  // The parent must exist already, must not inherit from the tagset being defined, and with
  // its own ancestors makes a chain of at most most_parent_levels tagsets.
  void check_parent(const std::string& child, const Token& parent) {
    const CompiledTagset* p = find_tagset(parent.text);
    if (!p) fail(parent, "the name of a tagset defined earlier; there is no tagset " + parent.text);
    // The count includes p itself: the direct parent is 1, its parent 2. With a limit of 3, a
    // chain of three passes and the fourth tagset fails. The count also ends the walk if the
    // looked-up parents form a ring. An ancestor that cannot be found ends it without an error.
    for (int ancestors = 1; p; ++ancestors) {
      if (same_name(p->name, child)) fail(parent, "a parent that does not inherit from " + child);
      if (ancestors > most_parent_levels)
        fail(parent, "a parent with at most " + std::to_string(most_parent_levels - 1) +
                         " ancestors of its own: a tagset has at most " +
                         std::to_string(most_parent_levels) + " ancestors");
      p = p->parent.empty() ? nullptr : find_tagset(p->parent);
    }
  }

  // ---- events
  void parse_event(std::vector<EventSource>& events, const Declarations& tagset_declarations) {
    const Token& name = expect_word("an event name");
    if (name.text.empty()) fail(name, "an event name that is not empty");
    for (const EventSource& e : events) {
      if (same_name(e.name, name.text))
        fail(name, "an event name no other event of this tagset has");
    }
    EventSource event;
    event.name = name.text;
    expect_mark(';');

    // none lasts until the first section mark or statement. A statement that comes first makes the
    // event plain, and START: and FINISH: are then refused.
    enum class Section { none, plain, begin, finish } section = Section::none;
    // Belongs to the whole event, so a variable declared in one section can also be used in the
    // one after it.
    Declarations local;
    for (;;) {
      const Token& t = peek();
      if (is_keyword(t, "END")) break;
      // Without the = after it, the word falls through to the error at the end of the loop. The
      // two calls of take below pass over the keyword and the =.
      if (is_keyword(t, "STYLE") && is_mark(peek(1), '=')) {
        if (event.style) fail(t, "STYLE once per event");
        take();
        take();
        event.style = expect_word("a style name").text;
        expect_mark(';');
        continue;
      }
      if (is_keyword(t, "TARGET") && is_mark(peek(1), '=')) {
        if (event.target) fail(t, "TARGET once per event");
        take();
        take();
        const Token& word = peek();
        const auto* known = std::find_if(std::begin(target_keywords), std::end(target_keywords),
                                         [&](std::string_view k) { return is_keyword(word, k); });
        if (known == std::end(target_keywords))
          fail(word, "BODY, CONTENTS, FRAME, STYLE, CODE or DEFAULT");
        // Stored as the table spells it, so target = body and TARGET = BODY give the same text.
        event.target = std::string(*known);
        take();
        expect_mark(';');
        continue;
      }
      if (const NamedValue* d = find_named(declaration_keywords, t.text);
          d && t.kind == TokenKind::name) {
        take();
        parse_declaration(d->value, local);
        continue;
      }
      if (is_keyword(t, "START") || is_keyword(t, "FINISH")) {
        const bool start = is_keyword(t, "START");
        if (section == Section::plain)
          fail(t, "a statement or END: this event's statements stand outside sections");
        // The flag serves twice: it catches a second mark of the same kind, and write_event
        // records it in the stream. The sections may come in either order.
        bool& seen = start ? event.begin_section : event.finish_section;
        if (seen) fail(t, std::string(start ? "START:" : "FINISH:") + " once per event");
        seen = true;
        take();
        expect_mark(':');
        section = start ? Section::begin : Section::finish;
        continue;
      }
      if (t.kind == TokenKind::name && find_named(statement_keywords, t.text)) {
        if (section == Section::none) section = Section::plain;
        // Plain statements share the begin list with those after START:.
        std::vector<Statement>& list = section == Section::finish ? event.finish : event.begin;
        // The stream carries a section's statement count in 16 bits.
        if (list.size() >= static_cast<size_t>(most_statements))
          fail(t, "at most " + std::to_string(most_statements) + " statements in a section");
        list.push_back(parse_statement(local, tagset_declarations));
        continue;
      }
      fail(t, "a statement, START:, FINISH:, STYLE =, TARGET =, a variable declaration or END");
    }
    take();
    expect_mark(';');
    events.push_back(std::move(event));
  }

  // Names of one place; an event's own may hide the tagset's.
  void parse_declaration(int32_t kind, Declarations& scope) {
    // At least one name is needed, and names follow each other without commas. Anything else
    // before the semicolon, the end of the source included, is an error.
    do {
      const Token& name = peek();
      if (name.kind != TokenKind::name) fail(name, "a variable name");
      // parse_operand tries these words before it looks at declarations, so a variable with such a
      // name could not be reached.
      if (is_keyword(name, "NL") || find_named(event_variables, name.text) ||
          find_named(style_keywords, name.text)) {
        fail(name, "a variable name that is not NL, an event variable or a style keyword");
      }
      const std::string key = upper(name.text);
      // Looks at this scope only, which is what lets an event declare a name its tagset has
      // declared as well.
      if (scope.count(key)) fail(name, "a variable name not declared before in the same place");
      scope[key] = Declared{kind, name.text};
      take();
    } while (!is_mark(peek(), ';'));
    take();
  }

  // Called with a statement keyword next, as parse_event has checked, so the table search below
  // finds an entry.
  Statement parse_statement(const Declarations& local, const Declarations& tagset_declarations) {
    const Token& keyword = take();
    Statement s{find_named(statement_keywords, keyword.text)->value, std::nullopt, {}, {}};
    auto ends_operands = [&] { return is_mark(peek(), ';') || is_mark(peek(), '/'); };
    switch (s.kind) {
      case host::statement_kind::put:
      case host::statement_kind::putq:
        if (ends_operands()) fail(peek(), "an operand after " + upper(keyword.text));
        // PUT and PUTQ need an operand and then read on like PUTL, which may stand alone. At the
        // end of the source the loop stops because parse_operand fails there.
        [[fallthrough]];
      case host::statement_kind::putl:
        while (!ends_operands()) s.operands.push_back(parse_operand(local, tagset_declarations));
        break;
      case host::statement_kind::trigger:
        s.event = expect_word("the name of the event to trigger").text;
        // The event's name has been taken already, so TRIGGER START; triggers an event called
        // START, while TRIGGER x START; sets the mode.
        if (is_keyword(peek(), "START")) {
          take();
          s.mode = host::trigger_mode::start;
        } else if (is_keyword(peek(), "FINISH")) {
          take();
          s.mode = host::trigger_mode::finish;
        }
        break;
      case host::statement_kind::block:
      case host::statement_kind::unblock:
        s.event = expect_word("the name of the event to " + upper(keyword.text)).text;
        break;
      // The remaining statements take no operands, but a condition may still follow them.
      default:
        break;
    }
    if (is_mark(peek(), '/')) {
      take();
      if (!is_keyword(peek(), "IF") && !is_keyword(peek(), "WHEN"))
        fail(peek(), "IF or WHEN after /");
      take();
      // The ! stands before the condition's keyword, as in / IF !EXIST(LABEL).
      const bool negate = is_mark(peek(), '!');
      if (negate) take();
      const Token& kind = peek();
      const NamedValue* c =
          kind.kind == TokenKind::name ? find_named(condition_keywords, kind.text) : nullptr;
      if (!c) fail(kind, "CMP, ANY, EXIST or EXISTS");
      take();
      Condition condition{c->value, negate, {}};
      expect_mark('(');
      condition.operands.push_back(parse_operand(local, tagset_declarations));
      while (is_mark(peek(), ',')) {
        take();
        condition.operands.push_back(parse_operand(local, tagset_declarations));
      }
      expect_mark(')');
      s.condition = std::move(condition);
    }
    expect_mark(';');
    return s;
  }

  // The order decides what a name means: NL, event variable, style keyword, then declared
  // variable. A text in quotes is a literal whatever it spells.
  Operand parse_operand(const Declarations& local, const Declarations& tagset_declarations) {
    const Token& t = peek();
    if (t.kind == TokenKind::text) {
      take();
      return {host::operand_kind::literal, t.text, 0};
    }
    constexpr const char* what =
        "NL, a text in quotes, an event variable, a style keyword or a declared variable";
    if (t.kind != TokenKind::name) fail(t, what);
    if (is_keyword(t, "NL")) {
      take();
      return {host::operand_kind::line_end, "", 0};
    }
    if (const NamedValue* v = find_named(event_variables, t.text)) {
      take();
      return {host::operand_kind::variable, std::string(v->name), v->value};
    }
    if (const NamedValue* s = find_named(style_keywords, t.text)) {
      take();
      return {host::operand_kind::style, std::string(s->name), s->value};
    }
    const std::string key = upper(t.text);
    // The event's scope comes first, so its declaration wins over the tagset's.
    for (const Declarations* scope : {&local, &tagset_declarations}) {
      auto it = scope->find(key);
      if (it == scope->end()) continue;
      take();
      return {it->second.kind, it->second.spelling, 0};
    }
    fail(t, what);
  }

  // ---- writing
  // An event name as its definition spells it (BLOCK compares names by reference): in this
  // tagset, then up its parents. A name no tagset defines stays as written.
  std::string spelled(const CompiledTagset& tagset, const std::vector<EventSource>& events,
                      const std::string& name) const {
    // Includes events defined further down in the source, which is why writing waits until the
    // tagset has been read.
    for (const EventSource& e : events) {
      if (same_name(e.name, name)) return e.name;
    }
    const CompiledTagset* p = tagset.parent.empty() ? nullptr : find_tagset(tagset.parent);
    // The nearest ancestor wins: if the parent defines Doc_Body, a BLOCK of doc_body is written as
    // Doc_Body. The level bounds the walk.
    for (int level = 0; p && level <= most_parent_levels; ++level) {
      if (const CompiledEvent* e = p->event(name)) return e->name;
      p = p->parent.empty() ? nullptr : find_tagset(p->parent);
    }
    return name;
  }

  CompiledEvent write_event(const CompiledTagset& tagset, const std::vector<EventSource>& events,
                            const EventSource& source, StringTable& strings) {
    CompiledEvent event;
    event.name = source.name;
    event.name_id = strings.id(source.name);
    if (source.style) event.style_id = strings.id(*source.style);
    if (source.target) event.target_id = strings.id(*source.target);
    EventStreamWriter out;
    // Written even for an event with no statements, which gives 14 bytes: the tag at 0, the count
    // at 4, the mark at 8 and the end tag at 12.
    out.tag(host::event_tag::begin_list);
    out.put32(static_cast<int32_t>(source.begin.size()));
    // Tells whether START: was written, which the count alone cannot show for plain statements or
    // an empty section.
    out.put32(source.begin_section ? 1 : 0);
    for (const Statement& s : source.begin) write_statement(out, tagset, events, s, strings);
    // Depends on the mark and not on the statements, so an empty FINISH: still writes a list with
    // count 0.
    if (source.finish_section) {
      out.tag(host::event_tag::finish_list);
      out.put32(static_cast<int32_t>(source.finish.size()));
      out.put32(1);
      for (const Statement& s : source.finish) write_statement(out, tagset, events, s, strings);
    }
    out.tag(host::event_tag::end);
    event.stream = out.take();
    return event;
  }

  // Writes the kind, then the condition if there is one, then the event name or the operands.
  // dump_event_stream reads the same records and has to follow any change.
  void write_statement(EventStreamWriter& out, const CompiledTagset& tagset,
                       const std::vector<EventSource>& events, const Statement& s,
                       StringTable& strings) {
    out.tag(host::event_tag::statement);
    out.put32(s.kind);
    if (s.condition) {
      out.tag(host::event_tag::condition);
      out.put32(s.condition->kind);
      out.put32(s.condition->negate ? 1 : 0);
      out.put32(static_cast<int32_t>(s.condition->operands.size()));
      write_operands(out, s.condition->operands, strings);
    }
    if (host::statement_kind::names_event(s.kind)) {
      out.tag(host::event_tag::event_name);
      out.put16(static_cast<int16_t>(strings.id(spelled(tagset, events, s.event))));
      out.put32(s.mode);
      return;
    }
    // A statement such as PUTL; or BREAK; ends with its kind and condition; no count of 0 is
    // written.
    if (s.operands.empty()) return;
    out.tag(host::event_tag::operand_count);
    out.put32(static_cast<int32_t>(s.operands.size()));
    write_operands(out, s.operands, strings);
  }

  // Writes no count, so the caller must have put it in the record before. With a kind at 20, the
  // id is at 24 and the value at 28; without a value the next kind starts at 28 instead, after two
  // padding bytes.
  static void write_operands(EventStreamWriter& out, const std::vector<Operand>& operands,
                             StringTable& strings) {
    out.tag(host::event_tag::operands);
    for (const Operand& o : operands) {
      out.put32(o.kind);
      // NL has no text, so it gets 0 and adds nothing to the table.
      out.put16(o.kind == host::operand_kind::line_end ? 0
                                                       : static_cast<int16_t>(strings.id(o.text)));
      if (host::operand_kind::has_value(o.kind)) out.put32(o.value);
    }
  }

  std::vector<Token> tokens_;
  size_t next_ = 0;
  std::string file_;
  const TagsetLookup& known_;
  std::vector<CompiledTagset> done_;
};

}  // namespace

// The lengths are compared first, which keeps std::equal from reading past the end of b.
bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) ==
                  std::toupper(static_cast<unsigned char>(y));
         });
}

// Null when there is no such event. The pointer leads into events and holds as long as that vector
// is not changed.
const CompiledEvent* CompiledTagset::event(std::string_view name) const {
  for (const CompiledEvent& e : events) {
    if (same_name(e.name, name)) return &e;
  }
  return nullptr;
}

std::string CompileError::text() const {
  return file + ", line " + std::to_string(line) + ", column " + std::to_string(column) +
         ": expected " + expected + ".";
}

// All or nothing: after an error the result has no tagsets, not even those finished before it.
// Only Failure is caught, so other exceptions, such as running out of memory, reach the caller.
// Nothing in the result refers to source.
CompileResult compile_tagsets(std::string_view source, std::string_view file_name,
                              const TagsetLookup& known) {
  CompileResult result;
  try {
    Parser parser(tokenize(source), file_name, known);
    result.tagsets = parser.parse_file();
  } catch (const Failure& f) {
    result.tagsets.clear();
    result.error = CompileError{std::string(file_name), f.line, f.column, f.expected};
  }
  return result;
}

}  // namespace kernel
