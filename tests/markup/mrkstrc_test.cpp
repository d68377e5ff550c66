// The catalog-entry stream: lines as records of an entry, the location from the creator or
// from the output agent, the refusal of a location of another kind, translation, and
// failures reported once.
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "common/ztrttab.h"
#include "host/files.h"
#include "kernel/files/catalogs.h"
#include "kernel/core/memory.h"
#include "kernel/objects/objects.h"
#include "tests/markup/stream_fixture.h"
#include "tests/support/file_size_limit.h"

namespace stream_tests {
namespace {

// An output agent as the catalog stream asks it: location text and location kind.
struct AgentFields {
  // Both tables below find this field through offsetof, once as an attribute that can be set and
  // once as an owned string, so a string attribute added here needs an entry in each of them.
  host::StringField location_text;
  // Holds an attribute code that says how to read location_text: the tests pass
  // host::attr::catalog_entry for "work.agent" and host::attr::fileref for "/tmp/out".
  int32_t location_kind;
};
constexpr host::AttributeTableEntry agent_attributes[] = {
    {.code = sattr::location_text,
     .offset = offsetof(AgentFields, location_text),
     .flags = host::attribute_flags::owned_string,
     .type = host::type::string},
    {.code = sattr::location_kind,
     .offset = offsetof(AgentFields, location_kind),
     .flags = host::attribute_flags::ordinary,
     .type = host::type::int32},
};
constexpr host::OwnedStringEntry agent_owned_strings[] = {
    {host::attribute_flags::owned_string_entry, offsetof(AgentFields, location_text)}};

using Records = std::vector<std::pair<int16_t, std::string>>;

class CatalogStream : public StreamTest {
 protected:
  // Catalogs live under the test's own directory, so the location "work.pages" becomes work/pages
  // below it; the failed-write test builds that path by hand and depends on this.
  CatalogStream() { k.catalogs().set_root(dir.path()); }

  Object* entry_stream(std::string_view entry, std::string_view location = "work.pages") {
    return make("stream_catalog", {kel::string_item(host::attr::name, entry),
                                   kel::string_item(sattr::location, location)});
  }
  // Defines the class on the first call and finds it on later ones, then creates an object and
  // sets both fields through the class's set slot. The caller destroys the object, after any
  // stream that was given it.
  Object* agent(std::string_view location, int32_t kind) {
    if (!k.objects().find_class("test", "agent")) {
      EXPECT_EQ(k.objects().define_host_class({"test",
                                               "agent",
                                               "",
                                               sizeof(AgentFields),
                                               {},
                                               agent_attributes,
                                               agent_owned_strings}),
                0);
    }
    Object* made = nullptr;
    EXPECT_EQ(k.objects().create("test", "agent", 0, nullptr, &made), 0);
    AttributeItem items[2] = {kel::string_item(sattr::location_text, location),
                              kel::int_item(sattr::location_kind, kind)};
    EXPECT_EQ(host::call_slot(made->class_node->set_slot, made, host::selector::set, 2, items), 0);
    return made;
  }
  // The records of library.catalog's entry name.type, read through the catalog services.
  Records records(const char* library, const char* catalog, const char* name, const char* type) {
    // The blocks start zeroed and then follow two conventions: library and type are fixed-width
    // fields padded with blanks, while the catalog and entry names carry a length and need no
    // padding.
    host::CatalogOpenBlock c{};
    std::memset(c.library, ' ', sizeof c.library);
    std::memcpy(c.library, library, std::strlen(library));
    c.name_length = static_cast<int16_t>(std::strlen(catalog));
    std::memcpy(c.name, catalog, std::strlen(catalog));
    c.mode = host::catalog_mode::read;
    void* handle = nullptr;
    Records out;
    // A catalog that does not open gives an empty list, so the caller's comparison with the
    // expected lines fails there; no handle has to be closed on this path.
    if (xlopen(&c, &handle) != 0) return out;
    host::EntryBlock e{};
    e.catalog = handle;
    e.name_length = static_cast<int16_t>(std::strlen(name));
    std::memcpy(e.name, name, std::strlen(name));
    std::memset(e.type, ' ', sizeof e.type);
    std::memcpy(e.type, type, std::strlen(type));
    e.mode = host::member_mode::read;
    void* member = nullptr;
    if (xlmopen(&e, &member) == 0) {
      // One buffer serves every record. It keeps the bytes of earlier, longer records, which is
      // why only the first r.length bytes are copied out below.
      std::string buffer(65536, '\0');
      for (;;) {
        host::RecordBlock r{};
        r.record = buffer.data();
        // The length goes in as the room in the buffer and comes back as the size of the record,
        // so it has to be set again before each read.
        r.length = static_cast<int32_t>(buffer.size());
        // Any nonzero status ends the loop; if that happens early, the missing records show up in
        // the caller's comparison.
        if (xlmread(member, &r) != 0) break;
        out.emplace_back(r.type, buffer.substr(0, static_cast<size_t>(r.length)));
      }
      // The member was opened through the catalog's handle, so it is closed first. The catalog is
      // closed even when the member did not open.
      xlmclos(member, 0);
    }
    xlclose(handle, 0);
    return out;
  }
  // Pairs each line with record type 1, the type records() must report for text lines. The vector
  // is taken by value so that its strings can be moved out.
  static Records lines_of(std::vector<std::string> lines) {
    Records out;
    for (std::string& l : lines) out.emplace_back(1, std::move(l));
    return out;
  }
};

TEST_F(CatalogStream, EachLineBecomesOneRecord) {
  struct Case {
    std::vector<std::string> writes;
    std::vector<std::string> records;
  };
  // A record ends at a line feed and not at the end of a write. In the third case the first write
  // completes "x" and leaves "y" pending; the second adds "z" and its line feed completes "yz".
  // Two line feeds in a row give a record of length zero.
  const Case cases[] = {
      {{"a", "b", "c\n"}, {"abc"}},
      {{"one\ntwo\n\nthree\n"}, {"one", "two", "", "three"}},
      {{"x\ny", "z\n"}, {"x", "yz"}},
      // A last line without a line feed is written when the stream closes.
      {{"first\nlast"}, {"first", "last"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    // Each case gets an entry of its own, page1, page2 and so on, so records of an earlier case
    // cannot appear in a later comparison.
    const std::string entry = "page" + std::to_string(++n);
    SCOPED_TRACE(entry);
    Object* stream = entry_stream(entry + ".html");
    EXPECT_EQ(text(stream, host::attr::name), entry + ".html");
    EXPECT_EQ(text(stream, sattr::location), "work.pages");
    // entry_stream() sets no separator, so this is the default the stream reports for itself.
    EXPECT_EQ(text(stream, host::attr::record_separator), "\n");
    EXPECT_EQ(open(stream, 'O'), 0);
    for (const std::string& w : c.writes) EXPECT_EQ(write(stream, w), 0);
    EXPECT_EQ(close(stream), 0);
    EXPECT_EQ(records("WORK", "PAGES", entry.c_str(), "HTML"), lines_of(c.records));
    EXPECT_EQ(destroy(stream), 0);
  }
}

TEST_F(CatalogStream, DeleteWritesThePendingLineAndClosesTheEntry) {
  // The entry is named through catalog_entry here instead of name, and the stream is written
  // without an explicit open.
  Object* stream = make("stream_catalog", {kel::string_item(host::attr::catalog_entry, "notes.txt"),
                                           kel::string_item(sattr::location, "work.pages")});
  EXPECT_EQ(write(stream, "only line"), 0);
  EXPECT_EQ(destroy(stream), 0);
  EXPECT_EQ(records("WORK", "PAGES", "NOTES", "TXT"), lines_of({"only line"}));
  // records() closes what it opens, so a count above zero here would come from the stream's own
  // member or catalog.
  EXPECT_EQ(k.catalogs().open_members(), 0u);
  EXPECT_EQ(k.catalogs().open_catalogs(), 0u);
}

TEST_F(CatalogStream, TheLocationMayComeFromTheOutputAgent) {
  Object* from_agent = agent("work.agent", host::attr::catalog_entry);
  // No location is passed, so the stream must take the text from the agent, whose kind
  // catalog_entry marks it as a library and catalog.
  Object* stream = make("stream_catalog", {kel::string_item(host::attr::name, "body.xml"),
                                           kel::object_item(host::attr::output_agent, from_agent)});
  EXPECT_EQ(text(stream, sattr::location), "work.agent");
  EXPECT_EQ(write(stream, "<doc/>\n"), 0);
  EXPECT_EQ(destroy(stream), 0);
  EXPECT_EQ(records("WORK", "AGENT", "BODY", "XML"), lines_of({"<doc/>"}));
  EXPECT_EQ(k.objects().destroy(from_agent), 0);
}

// Only a location of kind 1866 (a library and catalog) makes a catalog stream.
TEST_F(CatalogStream, ALocationOfAnotherKindIsRefused) {
  Object* path_agent = agent("/tmp/out", host::attr::fileref);
  // The first case has neither a location nor an agent; the second has an agent, but its location
  // is of kind fileref. Both must end in the same status and the same message data.
  const std::vector<std::vector<AttributeItem>> cases = {
      {kel::string_item(host::attr::name, "page.html")},
      {kel::string_item(host::attr::name, "page.html"),
       kel::object_item(host::attr::output_agent, path_agent)},
  };
  host::PoolObject* pool = k.gcb()->task_pool;
  for (const auto& items : cases) {
    // The count of live blocks is taken before the create, so a refused stream that kept part of
    // its memory would show as a difference.
    const size_t before = k.memory().live_blocks(pool);
    k.log().set_substitutions({});
    Object* stream = nullptr;
    EXPECT_EQ(create("stream_catalog", items, &stream), kel::stream::wrong_entry_type);
    EXPECT_EQ(stream, nullptr);
    EXPECT_EQ(k.memory().live_blocks(pool), before);
    // The message gets the entry name as two substitutions: its length as the four raw bytes of an
    // int32, and then the text. "page.html" has 9 characters.
    const int32_t length = 9;
    const std::vector<std::string> expected{std::string(reinterpret_cast<const char*>(&length), 4),
                                            "page.html"};
    EXPECT_EQ(k.log().substitutions(), expected);
  }
  EXPECT_EQ(k.objects().destroy(path_agent), 0);
}

TEST_F(CatalogStream, AnEntryThatCannotBeOpenedLeavesNoStream) {
  host::PoolObject* pool = k.gcb()->task_pool;
  // Blocks that stay allocated once the classes are loaded must already be in the count taken
  // next, otherwise the first refused create would seem to leak them.
  EXPECT_EQ(k.objects().destroy(entry_stream("first.html")), 0);  // the classes are loaded
  const size_t before = k.memory().live_blocks(pool);
  struct Case {
    const char* entry;
    const char* location;
  };
  // A location without a library, and an entry without a type.
  for (const Case& c : {Case{"page.html", "pages"}, Case{"page", "work.pages"}}) {
    SCOPED_TRACE(std::string(c.location) + " " + c.entry);
    Object* stream = nullptr;
    EXPECT_EQ(create("stream_catalog",
                     {kel::string_item(host::attr::name, c.entry),
                      kel::string_item(sattr::location, c.location)},
                     &stream),
              host::status::bad_catalog_request);
    EXPECT_EQ(stream, nullptr);
    EXPECT_EQ(k.memory().live_blocks(pool), before);
    // Whichever part of the name is refused, location or entry, no catalog may stay open behind
    // the failed create.
    EXPECT_EQ(k.catalogs().open_catalogs(), 0u);
  }
}

TEST_F(CatalogStream, LinesPassThroughTheTranslateTable) {
  uint8_t table[256];
  // Every byte maps to itself except the two angle brackets, so the line feed survives translation
  // and still splits the records.
  for (int i = 0; i < 256; ++i)
    table[i] = static_cast<uint8_t>(i == '<' ? '[' : i == '>' ? ']' : i);
  TranslateTableName name{};
  name.length = 7;
  std::memset(name.text, ' ', sizeof name.text);
  std::memcpy(name.text, "BRACKET", 7);
  ASSERT_EQ(zputtab(&name, table, nullptr), 0);
  Object* stream =
      make("stream_catalog", {kel::string_item(host::attr::name, "t.html"),
                              kel::string_item(sattr::location, "work.pages"),
                              kel::string_item(host::attr::translate_table, "bracket")});
  std::string text = "<b>\n<i>";
  const std::string before = text;
  EXPECT_EQ(write(stream, text), 0);
  // Translation must work on a copy: the caller's string is the same after the write as before it.
  EXPECT_EQ(text, before);
  EXPECT_EQ(destroy(stream), 0);
  EXPECT_EQ(records("WORK", "PAGES", "T", "HTML"), lines_of({"[b]", "[i]"}));
}

// The entry's file is made to fail: its new copy is written while the disk is full.
TEST_F(CatalogStream, AFailedWriteIsReportedOnceAndNothingLaterSucceeds) {
  const std::filesystem::path catalog = std::filesystem::path(dir.path()) / "work" / "pages";
  // The directories are made before the limit takes effect, so the failure comes from writing the
  // entry and not from a missing path.
  std::filesystem::create_directories(catalog);
  const testing_support::FileSizeLimit full(0);
  Object* stream = entry_stream("full.html");
  const std::string line(1000, 'x');
  Status status = 0;
  // Output may be held back before it reaches the file, so the test does not fix which write
  // fails. It stops at the first failure, after at most 100 writes of 1001 bytes.
  for (int i = 0; i < 100 && status == 0; ++i) status = write(stream, line + "\n");
  EXPECT_EQ(status, host::status::already_reported);
  // After the first failure each further request answers already_reported, while the count of
  // catalog_io statuses below stays at 1, even after the destroy.
  EXPECT_EQ(write(stream, "more\n"), host::status::already_reported);
  EXPECT_EQ(close(stream), host::status::already_reported);
  EXPECT_EQ(statuses(host::status::catalog_io), 1);
  EXPECT_EQ(messages(990, 23).size(), 1u);
  EXPECT_EQ(destroy(stream), host::status::already_reported);
  EXPECT_EQ(statuses(host::status::catalog_io), 1);
  EXPECT_FALSE(std::filesystem::exists(catalog / "full.html"));
}

TEST_F(CatalogStream, RequestsItCannotServe) {
  Object* stream = entry_stream("refuse.html");
  expect_write_only(stream);
  EXPECT_EQ(destroy(stream), 0);
}

}  // namespace
}  // namespace stream_tests
