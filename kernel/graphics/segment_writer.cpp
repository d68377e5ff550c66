// The segment writer: a stored graph written as a catalog member, for kelhost jobs and the
// tests, in the member form the player reads.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/files/catalogs.h"
#include "kernel/graphics/graphplay.h"

namespace kernel {

namespace {
// Fields have a fixed width and no terminator: "AB" in an 8-byte field becomes "AB" and six
// blanks, and text longer than the field is cut to fit.
void fill_blank(char* field, size_t size, std::string_view text) {
  std::memset(field, ' ', size);
  std::memcpy(field, text.data(), std::min(size, text.size()));
}
}  // namespace

GraphSegmentWriter::GraphSegmentWriter(std::string_view name, double width_inches,
                                       double height_inches, std::string_view device) {
  fill_blank(header_.name, sizeof header_.name, graph_upper(std::string(name)));
  fill_blank(header_.device, sizeof header_.device, graph_upper(std::string(device)));
  header_.width = static_cast<float>(width_inches);
  header_.height = static_cast<float>(height_inches);
}

// Entries are appended in call order without a look at the index, so setting the same index twice
// leaves two entries, and both count in colour_count.
void GraphSegmentWriter::colour(int32_t index, uint16_t red, uint16_t green, uint16_t blue) {
  host::GraphColour c{};
  c.index = index;
  c.red = red;
  c.green = green;
  c.blue = blue;
  colours_.push_back(c);
}

void GraphSegmentWriter::element(const Element& element) { elements_.push_back(element); }
void GraphSegmentWriter::system_font(const Font& font) { fonts_.push_back(font); }

// Lays out all records in memory first, then writes them in one pass, because the header goes out
// first yet holds the numbers of later records. The lists are left as they were.
host::Status GraphSegmentWriter::write(Catalogs& catalogs, std::string_view library,
                                       std::string_view catalog) {
  void* cat = nullptr;
  host::Status status = catalogs.open_catalog(library, catalog, host::catalog_mode::create, &cat);
  if (host::failed(status)) return status;
  host::EntryBlock block{};
  block.catalog = cat;
  // The block takes the name without its padding, so name_length counts only the characters before
  // the trailing blanks.
  const std::string name = graph_field(header_.name, 8);
  block.name_length = static_cast<int16_t>(name.size());
  std::memcpy(block.name, name.data(), name.size());
  std::memcpy(block.type, graph_segment_type, sizeof graph_segment_type);
  block.mode = host::member_mode::write;
  void* member = nullptr;
  status = catalogs.open_member(&block, &member, false);
  if (host::failed(status)) {
    catalogs.close_catalog(cat);
    return status;
  }
  // Record numbers: header 0, start or font section 1, the fonts, the colour table, elements.
  const int32_t fonts_at = 2;
  // These four fields are worked out here and replace values set through header(). With two fonts
  // the colour table is record 4 and the first element 5; with none they are 2 and 3.
  header_.colour_count = static_cast<int16_t>(colours_.size());
  header_.colour_table = fonts_at + static_cast<int32_t>(fonts_.size());
  header_.first_element = header_.colour_table + 1;
  header_.element_count = static_cast<int32_t>(elements_.size());
  // A record's place in this list is its record number, so the order of the adds below must match
  // the numbers worked out above.
  std::vector<std::pair<int16_t, std::vector<uint8_t>>> records;
  auto add = [&](int16_t type, const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    records.emplace_back(type, std::vector<uint8_t>(bytes, bytes + size));
  };
  add(host::segment_record::header, &header_, sizeof header_);
  if (fonts_.empty()) {
    uint8_t start[16] = {};
    add(host::segment_record::start, start, sizeof start);
  } else {
    host::SystemFontSection section{};
    section.first_record = fonts_at;
    section.count = static_cast<int32_t>(fonts_.size());
    add(host::segment_record::system_fonts, &section, sizeof section);
  }
  for (size_t i = 0; i < fonts_.size(); ++i) {
    host::SystemFontRecord r{};
    std::copy(std::begin(fonts_[i].words), std::end(fonts_[i].words), r.words);
    fill_blank(r.name, sizeof r.name, fonts_[i].name);
    r.value = fonts_[i].value;
    r.number = fonts_[i].number;
    // 1 means another font record follows: three fonts carry 1, 1, 0.
    r.continuation = i + 1 < fonts_.size() ? 1 : 0;
    add(host::segment_record::system_font, &r, sizeof r);
  }
  // Added even with no colours, as an empty record, since first_element counts on its place.
  add(host::segment_record::colour_table, colours_.data(),
      colours_.size() * sizeof(host::GraphColour));
  for (const Element& e : elements_) {
    host::GraphElementRecord r{};
    r.kind = e.kind;
    r.shape = e.shape;
    r.colour = e.colour;
    r.fill = e.fill;
    // Halving drops an unpaired last coordinate: five doubles give two points. The sizes and
    // offsets below use this count, so the text starts right after the last whole point, here 32
    // bytes past the record.
    r.point_count = static_cast<int32_t>(e.points.size() / 2);
    r.text_length = static_cast<int32_t>(e.text.size());
    r.text_height = e.text_height;
    fill_blank(r.font, sizeof r.font, e.font);
    fill_blank(r.link_shape, sizeof r.link_shape, e.link_shape);
    std::vector<uint8_t> bytes(sizeof r + r.point_count * 2 * sizeof(double) + e.text.size());
    std::memcpy(bytes.data(), &r, sizeof r);
    // An empty vector may give a null pointer, which memcpy must not get even for zero bytes.
    if (!e.points.empty())
      std::memcpy(bytes.data() + sizeof r, e.points.data(), r.point_count * 2 * sizeof(double));
    if (!e.text.empty())
      std::memcpy(bytes.data() + sizeof r + r.point_count * 2 * sizeof(double), e.text.data(),
                  e.text.size());
    records.emplace_back(host::segment_record::element, std::move(bytes));
  }
  for (auto& [type, bytes] : records) {
    host::RecordBlock record{bytes.data(), static_cast<int32_t>(bytes.size()), type};
    status = catalogs.write(member, &record);
    if (host::failed(status)) break;
  }
  // Reached after a failed write too, so both handles are closed either way; the write's error
  // takes precedence over the one from closing the member.
  host::Status closed = catalogs.close_member(member);
  catalogs.close_catalog(cat);
  return host::failed(status) ? status : closed;
}

}  // namespace kernel
