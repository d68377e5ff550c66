// Reading a job with its tables' rows left in the file, and reading those rows again.
#include "kernel/job/job_rows.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <streambuf>
#include <string_view>

#include "common/utf8.h"

namespace kernel {

using nlohmann::json;

namespace {

// An input iterator over a stream buffer that counts the bytes it has passed, so that a
// reader knows where in the file a value starts.
class CountingIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = char;

  CountingIterator() = default;
  CountingIterator(std::streambuf* buffer, std::streamoff* count)
      : buffer_(buffer), count_(count) {}
  char operator*() const { return std::char_traits<char>::to_char_type(buffer_->sgetc()); }
  CountingIterator& operator++() {
    buffer_->sbumpc();
    ++*count_;
    return *this;
  }
  CountingIterator operator++(int) {
    CountingIterator before = *this;
    ++*this;
    return before;
  }
  bool operator==(const CountingIterator& other) const { return at_end() == other.at_end(); }

 private:
  bool at_end() const {
    return !buffer_ || std::char_traits<char>::eq_int_type(buffer_->sgetc(),
                                                           std::char_traits<char>::eof());
  }
  std::streambuf* buffer_ = nullptr;
  std::streamoff* count_ = nullptr;
};

// Checks the array of rows starting at start by the rows' own reader, and leaves the stream at
// its closing ']', whose place is closing. False when a row is not an array of texts, numbers
// and nulls, or the rows are not JSON: the parser must see them then.
[[gnu::noinline]] bool check_rows(std::streambuf& in, std::streamoff start, RowsCheck& check,
                std::streamoff& closing);

// Thrown when the rows' own reader cannot vouch for a table's rows.
struct RowsNeedParser {};

// Builds the job's tree as nlohmann::json::parse does, but passes the rows of tables by,
// through their check. With quick_rows, the rows are checked by check_rows, not the parser,
// whose count of places past them is then wrong for its messages.
class JobBuilder {
 public:
  JobBuilder(json& root, FileRowsMap& tables, std::streambuf& in, std::streamoff& count,
             bool quick_rows)
      : root_(root), tables_(tables), in_(in), count_(count), quick_rows_(quick_rows) {}

  // Whether rows went by the parser unseen.
  bool rows_skipped() const { return rows_skipped_; }

  // A value among the rows is only checked: no value of the tree is made for it.
  bool null() { return rows_ ? in_rows(RowsCheck::Value::null) : place(json()); }
  bool boolean(bool b) { return rows_ ? in_rows(RowsCheck::Value::other) : place(json(b)); }
  bool number_integer(json::number_integer_t n) {
    return rows_ ? in_rows(RowsCheck::Value::number) : place(json(n));
  }
  bool number_unsigned(json::number_unsigned_t n) {
    return rows_ ? in_rows(RowsCheck::Value::number) : place(json(n));
  }
  bool number_float(json::number_float_t n, const json::string_t&) {
    return rows_ ? in_rows(RowsCheck::Value::number) : place(json(n));
  }
  bool string(json::string_t& s) {
    return rows_ ? in_rows(RowsCheck::Value::text) : place(json(std::move(s)));
  }
  bool binary(json::binary_t& b) {
    return rows_ ? in_rows(RowsCheck::Value::other) : place(json::binary(std::move(b)));
  }
  bool key(json::string_t& k) {
    if (!rows_) key_ = std::move(k);
    return true;
  }
  bool start_object(size_t) {
    if (rows_) return open_in_rows(false);
    stack_.push_back(open(json::object()));
    return true;
  }
  bool end_object() { return end(); }
  bool start_array(size_t) {
    if (rows_) return open_in_rows(true);
    if (key_ == "rows" && at_table()) {
      json::object_t* table = stack_.back()->get_ptr<json::object_t*>();
      open(json::array());
      FileRows& kept = tables_[table];
      kept = FileRows{count_ - 1, RowsCheck{}};  // the count is past the '['
      rows_ = &kept.check;
      depth_ = 1;
      if (quick_rows_) {
        // The parser goes on at the closing ']' and ends the rows there.
        rows_skipped_ = true;
        if (!check_rows(in_, kept.start, kept.check, count_)) throw RowsNeedParser{};
      }
      return true;
    }
    stack_.push_back(open(json::array()));
    return true;
  }
  bool end_array() { return end(); }
  template <class Exception>
  bool parse_error(size_t, const std::string&, const Exception& e) {
    throw e;
  }

 private:
  // A scalar of the tree; true, as the parser's callbacks answer.
  bool place(json&& value) {
    open(std::move(value));
    return true;
  }

  // A value of the tree, where the open container takes it.
  json* open(json&& value) {
    if (stack_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    json& parent = *stack_.back();
    if (parent.is_array()) {
      parent.get_ref<json::array_t&>().push_back(std::move(value));
      return &parent.back();
    }
    json& slot = parent.get_ref<json::object_t&>()[key_];
    slot = std::move(value);
    return &slot;
  }

  bool in_rows(RowsCheck::Value kind) {
    if (depth_ == 1) {
      rows_->begin_row(false);
      rows_->end_row();
    } else if (depth_ == 2 && row_is_array_) {
      rows_->value(kind);
    }
    return true;
  }

  bool open_in_rows(bool array) {
    if (depth_ == 1) {
      row_is_array_ = array;
      rows_->begin_row(array);
    } else if (depth_ == 2 && row_is_array_) {
      rows_->value(RowsCheck::Value::other);
    }
    ++depth_;
    return true;
  }

  bool end() {
    if (!rows_) {
      stack_.pop_back();
      return true;
    }
    if (--depth_ == 1) rows_->end_row();
    if (depth_ == 0) rows_ = nullptr;
    return true;
  }

  // Whether the array about to start is under "rows" of a procedure's output object, or of
  // one of a by-group's.
  bool at_table() const {
    const size_t n = stack_.size();
    if (n != 5 && n != 7) return false;
    for (size_t i = 0; i < n; ++i)
      if (stack_[i]->is_object() != (i % 2 == 0)) return false;
    auto under = [&](size_t i, const char* name) {
      const json::object_t& parent = stack_[i - 1]->get_ref<const json::object_t&>();
      auto it = parent.find(name);
      return it != parent.end() && &it->second == stack_[i];
    };
    return under(1, "procedures") && under(3, "output") && (n == 5 || under(5, "output"));
  }

  json& root_;
  FileRowsMap& tables_;
  std::streambuf& in_;
  std::streamoff& count_;
  const bool quick_rows_;
  bool rows_skipped_ = false;
  std::vector<json*> stack_;  // the open containers of the tree
  std::string key_;
  RowsCheck* rows_ = nullptr;  // the rows being passed by, and how deep in them
  size_t depth_ = 0;
  bool row_is_array_ = false;
};

// Reads an array of rows again, a row at a time: the rows were checked when the job was read,
// so this reader knows only what a row may hold (texts, numbers and nulls) and stops at
// anything else, or at anything that is not JSON. Its values are those nlohmann::json gives
// for the same text: integers as integers, other numbers as the nearest double, texts with
// their escapes resolved; a text that is not UTF-8 stops it as nlohmann's parser would.
class RowReader {
 public:
  explicit RowReader(std::streambuf* in) : in_(in) {}

  // False when the rows could not be read to their end or put answered false (stopped()).
  bool read(const std::function<bool(const json&)>& put) {
    json row = json::array();
    JsonRow values{row.get_ref<json::array_t&>()};
    return read_array([&] {
      if (!read_values(values)) return false;
      if (put(row)) return true;
      stopped_ = true;
      return false;
    });
  }
  // The same rows as values that stand until the next row is read.
  bool read(const std::function<bool(RowValues)>& put) {
    return read_array([&] {
      if (!read_values(plain_)) return false;
      if (put(RowValues(plain_.values.data(), plain_.count))) return true;
      stopped_ = true;
      return false;
    });
  }
  // The same rows only told to check, value by value, as the parser's events would tell them:
  // no value is made, no text kept. False where read would be false.
  bool check(RowsCheck& check) {
    CheckedRow told{check};
    return read_array([&] {
      check.begin_row(true);
      const bool read = read_values(told);
      check.end_row();
      return read;
    });
  }
  bool stopped() const { return stopped_; }
  // The bytes taken from the stream so far.
  std::streamoff passed() const { return passed_ + static_cast<std::streamoff>(at_); }

 private:
  static constexpr int end_of_file = -1;

  // A number as nlohmann keeps it: a whole number that fits 64 bits as one, any other a double.
  struct Number {
    enum class Kind { integer, whole, real } kind = Kind::real;  // whole: not negative
    int64_t integer = 0;
    uint64_t whole = 0;
    double real = 0;
    double as_double() const {
      return kind == Kind::integer ? static_cast<double>(integer)
             : kind == Kind::whole ? static_cast<double>(whole)
                                   : real;
    }
  };

  // Where the values of a row go. A row of JSON values, those of the row before overwritten
  // where they stand, so that a text keeps its room.
  struct JsonRow {
    json::array_t& values;
    size_t count = 0;
    static constexpr bool wants_numbers = true;
    void begin() { count = 0; }
    json& next() {
      if (count == values.size()) values.emplace_back();
      return values[count++];
    }
    std::string* text() {
      json& value = next();
      if (!value.is_string()) value = json::string_t();
      std::string& text = value.get_ref<std::string&>();
      text.clear();
      return &text;
    }
    void text_read() {}
    void null() { next() = nullptr; }
    void number(const Number& n) {
      json& value = next();
      switch (n.kind) {
        case Number::Kind::integer: value = n.integer; break;
        case Number::Kind::whole: value = n.whole; break;
        case Number::Kind::real: value = n.real; break;
      }
    }
    void end() { values.resize(count); }
  };
  // Plain values, each text kept in a string of its column from row to row.
  struct PlainRow {
    std::vector<RowValue> values;
    std::vector<std::string> texts;
    size_t count = 0;
    static constexpr bool wants_numbers = true;
    void begin() { count = 0; }
    RowValue& next() {
      if (count == values.size()) values.emplace_back();
      return values[count++];
    }
    std::string* text() {
      if (texts.size() <= count) texts.resize(count + 1);
      std::string& text = texts[count];
      next() = RowValue{RowValue::Kind::text, 0, {}};
      text.clear();
      return &text;
    }
    void text_read() {}
    void null() { next() = RowValue{}; }
    void number(const Number& n) { next() = RowValue{RowValue::Kind::number, n.as_double(), {}}; }
    // The texts' views once none of their strings can move.
    void end() {
      for (size_t i = 0; i < count; ++i)
        if (values[i].kind == RowValue::Kind::text) values[i].text = texts[i];
    }
  };
  // Values only told to a check.
  struct CheckedRow {
    RowsCheck& check;
    static constexpr bool wants_numbers = false;
    void begin() {}
    std::string* text() { return nullptr; }
    void text_read() { check.value(RowsCheck::Value::text); }
    void null() { check.value(RowsCheck::Value::null); }
    void number(const Number&) { check.value(RowsCheck::Value::number); }
    void end() {}
  };

  int peek() {
    if (at_ == end_ && !fill()) return end_of_file;
    return static_cast<unsigned char>(buffer_[at_]);
  }
  int take() {
    const int c = peek();
    if (c != end_of_file) ++at_;
    return c;
  }
  bool fill() {
    passed_ += static_cast<std::streamoff>(end_);
    at_ = 0;
    end_ = static_cast<size_t>(std::max<std::streamsize>(in_->sgetn(buffer_, sizeof buffer_), 0));
    return end_ > 0;
  }
  // The array of rows, each read by row() once its '[' is taken; the closing ']' is taken.
  template <class Row>
  bool read_array(Row row) {
    if (!skip_space() || take() != '[') return false;
    if (!skip_space()) return false;
    if (peek() == ']') {
      ++at_;
      return true;
    }
    for (;;) {
      if (!skip_space() || take() != '[' || !row()) return false;
      if (!skip_space()) return false;
      const int next = take();
      if (next == ']') return true;
      if (next != ',') return false;
    }
  }

  // False at the end of the file.
  [[gnu::always_inline]] bool skip_space() {
    if (at_ < end_ && static_cast<unsigned char>(buffer_[at_]) > ' ') return true;
    return skip_spaces();
  }
  bool skip_spaces() {
    for (; at_ < end_; ++at_) {
      const char c = buffer_[at_];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return true;
    }
    for (;;) {
      const int c = peek();
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return c != end_of_file;
      ++at_;
    }
  }

  // The values of a row, its '[' read, into row.
  template <class Row>
  bool read_values(Row& row) {
    row.begin();
    if (!skip_space()) return false;
    if (peek() == ']') {
      ++at_;
      row.end();
      return true;
    }
    for (;;) {
      if (!skip_space()) return false;
      const int c = peek();
      if (c == '"') {
        ++at_;
        if (!read_text(row.text())) return false;
        row.text_read();
      } else if (c == 'n') {
        if (!take_word("null")) return false;
        row.null();
      } else {
        Number n;
        if (!read_number<Row::wants_numbers>(n)) return false;
        row.number(n);
      }
      if (!skip_space()) return false;
      const int after = take();
      if (after == ']') {
        row.end();
        return true;
      }
      if (after != ',') return false;
    }
  }

  bool take_word(std::string_view word) {
    for (char w : word)
      if (take() != w) return false;
    return true;
  }

  static bool number_character(char c) {
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
  }

  // A number's parts as its grammar is followed.
  struct Scanned {
    const char* past = nullptr;  // where the grammar ended; null where it failed
    bool negative = false, integer = true;
    uint64_t mantissa = 0;  // its first 19 significant digits
    int significant = 0;    // its significant digits, from the first that is not 0
    long whole_digits = 0;  // before any point; 0 for a lone "0"
    long fraction = 0;      // digits after the point
    long exponent = 0;
  };

  // Follows the grammar of a number from begin, as far as it goes before limit; the mantissa
  // is made only when the value is wanted.
  template <bool Value>
  static Scanned scan_number(const char* begin, const char* limit) {
    Scanned s;
    const char* p = begin;
    uint64_t mantissa = 0;
    int significant = 0;
    // A run of digits; the first 19 significant ones make the mantissa.
    auto digits = [&]() {
      if constexpr (!Value) {
        while (p < limit && static_cast<unsigned>(*p - '0') <= 9) ++p;
        return;
      }
      if (significant == 0)
        while (p < limit && *p == '0') ++p;  // a 0 before any other digit
      for (; p < limit; ++p) {
        const auto d = static_cast<unsigned>(*p - '0');
        if (d > 9) break;
        if (++significant <= 19) mantissa = mantissa * 10 + d;
      }
    };
    if (p < limit && *p == '-') {
      s.negative = true;
      ++p;
    }
    if (p == limit) return s;
    if (*p == '0') {
      ++p;
    } else if (*p >= '1' && *p <= '9') {
      const char* first = p;
      digits();
      s.whole_digits = p - first;
    } else {
      return s;
    }
    if (p < limit && *p == '.') {
      s.integer = false;
      const char* first = ++p;
      digits();
      s.fraction = p - first;
      if (s.fraction == 0) return s;
    }
    if (p < limit && (*p == 'e' || *p == 'E')) {
      s.integer = false;
      ++p;
      bool below = false;
      if (p < limit && (*p == '+' || *p == '-')) below = *p++ == '-';
      const char* first = p;
      long exponent = 0;
      for (; p < limit && static_cast<unsigned>(*p - '0') <= 9; ++p)
        if (exponent < 1'000'000) exponent = exponent * 10 + (*p - '0');
      if (p == first) return s;
      s.exponent = below ? -exponent : exponent;
    }
    s.mantissa = mantissa;
    s.significant = significant;
    s.past = p;
    return s;
  }

  // A number by JSON's grammar, into n unless only its grammar and range are wanted. It is
  // read where it stands in the buffer when the buffer holds the character after it (nearly
  // always), else its characters are gathered first.
  template <bool Value>
  bool read_number(Number& n) {
    const char* begin = buffer_ + at_;
    const char* limit = buffer_ + end_;
    Scanned s = scan_number<Value>(begin, limit);
    if (s.past && s.past < limit) {
      // A number followed by what may continue one is not a number.
      if (number_character(*s.past)) return false;
      at_ = static_cast<size_t>(s.past - buffer_);
      return number_of(s, begin, n, Value);
    }
    number_.clear();
    for (int c = peek(); c != end_of_file && number_character(static_cast<char>(c)); c = peek()) {
      number_ += static_cast<char>(c);
      ++at_;
    }
    const char* text = number_.data();
    const char* end = text + number_.size();
    s = scan_number<Value>(text, end);
    if (s.past != end) return false;
    return number_of(s, text, n, Value);
  }

  // The number scanned from begin. A whole number fits 64 bits when it has at most 19
  // digits; a decimal of at most 19 significant digits below 2^53 with a power of ten up to
  // 22 is one exact operation on two exact doubles, so correctly rounded as a parser rounds it.
  // Anything else goes to the library's conversion.
  bool number_of(const Scanned& s, const char* begin, Number& n, bool value) {
    if (!value) {
      // Below 10^308 a number is a finite double: only a greater one needs the conversion.
      if (s.whole_digits + s.exponent <= 308) return true;
    } else if (s.significant <= 19) {
      if (s.integer) {
        if (!s.negative) {
          n.kind = Number::Kind::whole;
          n.whole = s.mantissa;
          return true;
        }
        constexpr uint64_t lowest = uint64_t{1} << 63;
        if (s.mantissa <= lowest) {
          n.kind = Number::Kind::integer;
          n.integer = s.mantissa == lowest ? std::numeric_limits<int64_t>::min()
                                           : -static_cast<int64_t>(s.mantissa);
          return true;
        }
      } else if (s.mantissa <= (uint64_t{1} << 53)) {
        static constexpr double powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                            1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
        const long scale = s.exponent - s.fraction;
        if (scale >= -22 && scale <= 22) {
          const auto m = static_cast<double>(s.mantissa);
          const double d = scale < 0 ? m / powers[-scale] : m * powers[scale];
          n.kind = Number::Kind::real;
          n.real = s.negative ? -d : d;
          return true;
        }
      }
    }
    return converted(std::string(begin, s.past), s.integer, n);
  }

  // A number by the library's conversions: an integer that fits 64 bits stays one; any other
  // the nearest double (one too small for a double reads as strtod reads it).
  static bool converted(const std::string& text, bool integer, Number& n) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (integer) {
      if (text[0] == '-') {
        int64_t i = 0;
        const auto [past, error] = std::from_chars(begin, end, i);
        if (past == end && error == std::errc()) {
          n.kind = Number::Kind::integer;
          n.integer = i;
          return true;
        }
      } else {
        uint64_t u = 0;
        const auto [past, error] = std::from_chars(begin, end, u);
        if (past == end && error == std::errc()) {
          n.kind = Number::Kind::whole;
          n.whole = u;
          return true;
        }
      }
    }
    double d = 0;
    const auto [past, error] = std::from_chars(begin, end, d);
    if (error == std::errc::result_out_of_range) d = std::strtod(begin, nullptr);
    else if (past != end || error != std::errc()) return false;
    if (!std::isfinite(d)) return false;
    n.kind = Number::Kind::real;
    n.real = d;
    return true;
  }

  // Four hex digits of a \u escape; -1 for anything else.
  int hex4() {
    int value = 0;
    for (int i = 0; i < 4; ++i) {
      const int c = take();
      int digit;
      if (c >= '0' && c <= '9') digit = c - '0';
      else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      else return -1;
      value = value * 16 + digit;
    }
    return value;
  }

  static void put_utf8(std::string* text, uint32_t code) {
    if (!text) return;
    if (code < 0x80) {
      *text += static_cast<char>(code);
    } else if (code < 0x800) {
      *text += static_cast<char>(0xc0 | (code >> 6));
      *text += static_cast<char>(0x80 | (code & 0x3f));
    } else if (code < 0x10000) {
      *text += static_cast<char>(0xe0 | (code >> 12));
      *text += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
      *text += static_cast<char>(0x80 | (code & 0x3f));
    } else {
      *text += static_cast<char>(0xf0 | (code >> 18));
      *text += static_cast<char>(0x80 | ((code >> 12) & 0x3f));
      *text += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
      *text += static_cast<char>(0x80 | (code & 0x3f));
    }
  }

  bool read_escape(std::string* text) {
    char plain;
    switch (take()) {
      case '"': plain = '"'; break;
      case '\\': plain = '\\'; break;
      case '/': plain = '/'; break;
      case 'b': plain = '\b'; break;
      case 'f': plain = '\f'; break;
      case 'n': plain = '\n'; break;
      case 'r': plain = '\r'; break;
      case 't': plain = '\t'; break;
      case 'u': plain = 0; break;
      default: return false;
    }
    if (plain) {
      if (text) *text += plain;
      return true;
    }
    const int first = hex4();
    if (first < 0 || (first >= 0xdc00 && first <= 0xdfff)) return false;
    if (first < 0xd800 || first > 0xdbff) {
      put_utf8(text, static_cast<uint32_t>(first));
      return true;
    }
    // A high surrogate: its low one must follow.
    if (take() != '\\' || take() != 'u') return false;
    const int second = hex4();
    if (second < 0xdc00 || second > 0xdfff) return false;
    put_utf8(text, 0x10000 + ((static_cast<uint32_t>(first) - 0xd800) << 10) +
                       (static_cast<uint32_t>(second) - 0xdc00));
    return true;
  }

  // The bytes a text holds as they stand: not the quote, the backslash, a control character
  // or a byte of a multibyte character.
  static constexpr auto plain_character = [] {
    std::array<bool, 256> plain{};
    for (int c = 0x20; c < 0x80; ++c) plain[static_cast<size_t>(c)] = c != '"' && c != '\\';
    return plain;
  }();

  // Where the run of plain characters from at ends in the buffer: eight bytes at a time while
  // the buffer holds them (past the text too: its closing quote ends the run), the rest one by
  // one. In a word, a byte is flagged when it is not plain, and bytes above a flagged one may
  // be flagged falsely by the borrow, never one below it: the lowest flagged byte is the first
  // that is not plain.
  size_t plain_run(size_t at) const {
    static_assert(std::endian::native == std::endian::little, "the words' first byte is their lowest");
    constexpr uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
    const auto zero_byte = [](uint64_t v) { return (v - ones) & ~v & highs; };
    for (; at + 8 <= end_; at += 8) {
      uint64_t word;
      std::memcpy(&word, buffer_ + at, sizeof word);
      const uint64_t stops = (word & highs) | ((word - ones * 0x20) & ~word & highs) |
                             zero_byte(word ^ (ones * '"')) | zero_byte(word ^ (ones * '\\'));
      if (stops) return at + static_cast<size_t>(std::countr_zero(stops) / 8);
    }
    while (at < end_ && plain_character[static_cast<unsigned char>(buffer_[at])]) ++at;
    return at;
  }

  // A text, its opening quote read, into text (only checked when there is none): bytes as
  // they stand where they are UTF-8 (no overlong forms, no surrogates, nothing past
  // U+10FFFF), control characters only as escapes.
  bool read_text(std::string* text) {
    for (;;) {
      // A run of plain characters is taken at once.
      const size_t run = plain_run(at_);
      if (text) text->append(buffer_ + at_, run - at_);
      at_ = run;
      const int c = take();
      if (c == '"') return true;
      if (c == '\\') {
        if (!read_escape(text)) return false;
        continue;
      }
      if (c < 0x20) return false;  // a control character, or the end of the file
      if (c < 0x80) {
        if (text) *text += static_cast<char>(c);
        continue;
      }
      // A character beyond ASCII is taken a byte at a time until it is whole; a byte that
      // begins none, or the end of the file inside one, refuses the text.
      uint8_t bytes[4] = {static_cast<uint8_t>(c)};
      size_t have = 1;
      for (;;) {
        const kel::Utf8Char u = kel::decode_utf8(bytes, have);
        if (u.kind == kel::Utf8Char::Kind::malformed) return false;
        if (u.kind == kel::Utf8Char::Kind::character) break;
        const int next = take();
        if (next == end_of_file) return false;
        bytes[have++] = static_cast<uint8_t>(next);
      }
      if (text) text->append(reinterpret_cast<const char*>(bytes), have);
    }
  }

  std::streambuf* in_;
  std::string number_;
  PlainRow plain_;
  char buffer_[1 << 16];
  size_t at_ = 0, end_ = 0;
  std::streamoff passed_ = 0;  // by the buffers before this one
  bool stopped_ = false;
};

[[gnu::noinline]] bool check_rows(std::streambuf& in, std::streamoff start, RowsCheck& check,
                std::streamoff& closing) {
  if (in.pubseekpos(start, std::ios::in) != std::streampos(start)) return false;
  auto reader = std::make_unique<RowReader>(&in);
  if (!reader->check(check)) return false;
  closing = start + reader->passed() - 1;
  return in.pubseekpos(closing, std::ios::in) == std::streampos(closing);
}

}  // namespace

void RowsCheck::begin_row(bool array) {
  size_ = 0;
  if (!array && not_array_ == none) not_array_ = rows_;
}

void RowsCheck::widen(size_t columns) {
  not_number_.resize(columns, none);
  not_text_.resize(columns, none);
}

void RowsCheck::end_row() {
  if (size_ > (widest_.empty() ? 0 : widest_.back().second)) widest_.emplace_back(rows_, size_);
  ++rows_;
}

bool RowsCheck::fault(const std::vector<bool>& numeric, std::string& place,
                      std::string& expected) const {
  const size_t count = numeric.size();
  size_t wide = none, given = 0;
  for (const auto& [row, size] : widest_) {
    if (size <= count) continue;
    wide = row;
    given = size;
    break;
  }
  auto first_wrong = [&](size_t column) {
    if (column >= not_number_.size()) return none;
    return numeric[column] ? not_number_[column] : not_text_[column];
  };
  size_t row = std::min(not_array_, wide);
  for (size_t c = 0; c < count; ++c) row = std::min(row, first_wrong(c));
  if (row == none) return false;
  place = "/" + std::to_string(row);
  if (row == not_array_) {
    expected = "an array of values";
    return true;
  }
  if (row == wide) {
    expected = "at most " + std::to_string(count) + " values, one per column (" +
               std::to_string(given) + " given)";
    return true;
  }
  for (size_t c = 0; c < count; ++c) {
    if (first_wrong(c) != row) continue;
    place += "/" + std::to_string(c);
    expected = numeric[c] ? "a number or null (a missing value)" : "a text or null (a missing value)";
    break;
  }
  return true;
}

const FileRows* find_file_rows(const FileRowsMap* tables, const json& table) {
  if (!tables || !table.is_object()) return nullptr;
  auto it = tables->find(table.get_ptr<const json::object_t*>());
  return it == tables->end() ? nullptr : &it->second;
}

// The rows are checked by their own reader, some ten times cheaper than the parser's events;
// where it cannot vouch for them, or the job is refused after rows the parser did not see (its
// message would give the wrong place), the job is parsed again with every row through the
// parser, which then decides. A stream that cannot seek is parsed so at once.
void read_job(std::istream& in, json& job, FileRowsMap& tables) {
  const std::streampos origin = in.tellg();
  if (origin != std::streampos(-1)) {
    std::streamoff count = 0;
    JobBuilder builder(job, tables, *in.rdbuf(), count, true);
    try {
      json::sax_parse(CountingIterator(in.rdbuf(), &count), CountingIterator(), &builder);
      return;
    } catch (const RowsNeedParser&) {
    } catch (const json::exception&) {
      if (!builder.rows_skipped()) throw;
    }
    job = json();
    tables.clear();
    in.clear();
    if (!in.seekg(origin))
      throw json::other_error::create(599, "the job file could not be read again", nullptr);
  }
  std::streamoff count = 0;
  JobBuilder builder(job, tables, *in.rdbuf(), count, false);
  json::sax_parse(CountingIterator(in.rdbuf(), &count), CountingIterator(), &builder);
}

bool read_rows(std::istream& in, std::streamoff start,
               const std::function<bool(const json& row)>& put) {
  in.clear();
  if (!in.seekg(start)) return false;
  auto reader = std::make_unique<RowReader>(in.rdbuf());
  return reader->read(put) || reader->stopped();
}

bool read_row_values(std::istream& in, std::streamoff start,
                     const std::function<bool(RowValues row)>& put) {
  in.clear();
  if (!in.seekg(start)) return false;
  auto reader = std::make_unique<RowReader>(in.rdbuf());
  return reader->read(put) || reader->stopped();
}

}  // namespace kernel
