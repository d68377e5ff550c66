// The style files' JSON reader: the events of the library's SAX parser built into an ordered
// document, each key added at the end of its object without a search.
#include "kernel/styles/style_json.h"

#include <cstddef>
#include <utility>
#include <vector>

namespace kernel {

namespace {

using nlohmann::ordered_json;
using Members = ordered_json::object_t::Container;

class OrderedBuilder {
 public:
  explicit OrderedBuilder(ordered_json& root) : root_(root) {}

  bool null() { return put(nullptr); }
  bool boolean(bool value) { return put(value); }
  bool number_integer(ordered_json::number_integer_t value) { return put(value); }
  bool number_unsigned(ordered_json::number_unsigned_t value) { return put(value); }
  bool number_float(ordered_json::number_float_t value, const std::string&) { return put(value); }
  bool string(ordered_json::string_t& value) { return put(std::move(value)); }
  bool binary(ordered_json::binary_t& value) { return put(ordered_json::binary(std::move(value))); }
  bool start_object(std::size_t) { return open(ordered_json::object()); }
  bool start_array(std::size_t) { return open(ordered_json::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool key(ordered_json::string_t& key) {
    auto& members = static_cast<Members&>(*open_.back()->get_ptr<ordered_json::object_t*>());
    members.emplace_back(std::move(key), nullptr);
    member_ = &members.back().second;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
    if (const auto* broken = dynamic_cast<const ordered_json::parse_error*>(&e)) {
      place = "byte " + std::to_string(broken->byte);
      expected = "valid JSON";
    } else {
      // A number beyond a double's range (1e999).
      place.clear();
      expected = std::string("valid JSON (") + e.what() + ")";
    }
    return false;
  }

  std::string place, expected;

 private:
  // The value where it belongs: the document, the next item of an array or the value of the
  // last key read. An open array or object is not added to until its inner values close, so
  // the pointers kept to open values stay good.
  ordered_json* place_value(ordered_json&& value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    ordered_json& container = *open_.back();
    if (container.is_array()) {
      container.get_ptr<ordered_json::array_t*>()->push_back(std::move(value));
      return &container.get_ptr<ordered_json::array_t*>()->back();
    }
    *member_ = std::move(value);
    return member_;
  }
  bool put(ordered_json&& value) {
    place_value(std::move(value));
    return true;
  }
  bool open(ordered_json&& value) {
    open_.push_back(place_value(std::move(value)));
    return true;
  }
  bool close() {
    open_.pop_back();
    return true;
  }

  ordered_json& root_;
  std::vector<ordered_json*> open_;
  ordered_json* member_ = nullptr;
};

}  // namespace

bool read_style_json(std::string_view text, ordered_json& document, std::string& place,
                     std::string& expected) {
  OrderedBuilder builder(document);
  if (ordered_json::sax_parse(text.begin(), text.end(), &builder,
                              ordered_json::input_format_t::json, true, true))
    return true;
  place = builder.place;
  expected = builder.expected;
  return false;
}

}  // namespace kernel
