// Reading a job with its tables' rows left in the file, and reading those rows again.
#include "kernel/job/job_rows.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <streambuf>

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

// Builds the job's tree as nlohmann::json::parse does, but passes the rows of tables by,
// through their check.
class JobBuilder {
 public:
  JobBuilder(json& root, FileRowsMap& tables, const std::streamoff& count)
      : root_(root), tables_(tables), count_(count) {}

  bool null() { return scalar(json(), RowsCheck::Value::null); }
  bool boolean(bool b) { return scalar(json(b), RowsCheck::Value::other); }
  bool number_integer(json::number_integer_t n) { return scalar(json(n), RowsCheck::Value::number); }
  bool number_unsigned(json::number_unsigned_t n) {
    return scalar(json(n), RowsCheck::Value::number);
  }
  bool number_float(json::number_float_t n, const json::string_t&) {
    return scalar(json(n), RowsCheck::Value::number);
  }
  bool string(json::string_t& s) { return scalar(json(std::move(s)), RowsCheck::Value::text); }
  bool binary(json::binary_t& b) { return scalar(json::binary(std::move(b)), RowsCheck::Value::other); }
  bool key(json::string_t& k) {
    if (!rows_) key_ = std::move(k);
    return true;
  }
  bool start_object(size_t) {
    if (rows_) return open_in_rows(false);
    stack_.push_back(place(json::object()));
    return true;
  }
  bool end_object() { return end(); }
  bool start_array(size_t) {
    if (rows_) return open_in_rows(true);
    if (key_ == "rows" && at_table()) {
      json::object_t* table = stack_.back()->get_ptr<json::object_t*>();
      place(json::array());
      FileRows& kept = tables_[table];
      kept = FileRows{count_ - 1, RowsCheck{}};  // the count is past the '['
      rows_ = &kept.check;
      depth_ = 1;
      return true;
    }
    stack_.push_back(place(json::array()));
    return true;
  }
  bool end_array() { return end(); }
  template <class Exception>
  bool parse_error(size_t, const std::string&, const Exception& e) {
    throw e;
  }

 private:
  json* place(json&& value) {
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

  bool scalar(json&& value, RowsCheck::Value kind) {
    if (!rows_) {
      place(std::move(value));
      return true;
    }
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
  const std::streamoff& count_;
  std::vector<json*> stack_;  // the open containers of the tree
  std::string key_;
  RowsCheck* rows_ = nullptr;  // the rows being passed by, and how deep in them
  size_t depth_ = 0;
  bool row_is_array_ = false;
};

// Hands each row of an array of rows on; anything but rows of texts, numbers and nulls
// stops it.
class RowReader {
 public:
  explicit RowReader(const std::function<bool(const json&)>& put) : put_(put) {}

  bool null() { return value(json()); }
  bool boolean(bool) { return false; }
  bool number_integer(json::number_integer_t n) { return value(json(n)); }
  bool number_unsigned(json::number_unsigned_t n) { return value(json(n)); }
  bool number_float(json::number_float_t n, const json::string_t&) { return value(json(n)); }
  bool string(json::string_t& s) { return value(json(std::move(s))); }
  bool binary(json::binary_t&) { return false; }
  bool key(json::string_t&) { return false; }
  bool start_object(size_t) { return false; }
  bool end_object() { return false; }
  bool start_array(size_t) {
    if (depth_ == 2) return false;
    if (++depth_ == 2) row_ = json::array();
    return true;
  }
  bool end_array() {
    if (--depth_ == 1 && !put_(row_)) {
      stopped_ = true;
      return false;
    }
    return true;
  }
  template <class Exception>
  bool parse_error(size_t, const std::string&, const Exception&) {
    return false;
  }
  bool stopped() const { return stopped_; }

 private:
  bool value(json&& v) {
    if (depth_ != 2) return false;
    row_.get_ref<json::array_t&>().push_back(std::move(v));
    return true;
  }
  const std::function<bool(const json&)>& put_;
  json row_;
  int depth_ = 0;
  bool stopped_ = false;
};

}  // namespace

void RowsCheck::begin_row(bool array) {
  size_ = 0;
  if (!array && not_array_ == none) not_array_ = rows_;
}

void RowsCheck::value(Value v) {
  const size_t column = size_++;
  if (v == Value::null) return;
  if (column >= not_number_.size()) {
    not_number_.resize(column + 1, none);
    not_text_.resize(column + 1, none);
  }
  if (v != Value::number && not_number_[column] == none) not_number_[column] = rows_;
  if (v != Value::text && not_text_[column] == none) not_text_[column] = rows_;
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

void read_job(std::istream& in, json& job, FileRowsMap& tables) {
  std::streamoff count = 0;
  JobBuilder builder(job, tables, count);
  json::sax_parse(CountingIterator(in.rdbuf(), &count), CountingIterator(), &builder);
}

bool read_rows(std::istream& in, std::streamoff start,
               const std::function<bool(const json& row)>& put) {
  in.clear();
  if (!in.seekg(start)) return false;
  std::streamoff count = 0;
  RowReader reader(put);
  const bool read = json::sax_parse(CountingIterator(in.rdbuf(), &count), CountingIterator(),
                                    &reader, json::input_format_t::json, false);
  return read || reader.stopped();
}

}  // namespace kernel
