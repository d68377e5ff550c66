// A class's part of an object found by class names through a PartPlace: the part of each
// object read, whichever class the objects come in, null for an object whose chain lacks the
// class; over class nodes and information built by hand, as the host lays them out.
#include "common/classarg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string_view>
#include <vector>

namespace {

// A class node with its information: the names, the instance offset, the parent.
struct HandClass {
  HandClass(const char* name_space, const char* class_name, int32_t instance_offset,
            HandClass* parent) {
    info.name_space = name_space;
    info.namespace_length = static_cast<int16_t>(std::strlen(name_space));
    info.class_name = class_name;
    info.class_name_length = static_cast<int16_t>(std::strlen(class_name));
    info.instance_offset = instance_offset;
    info.node = &node;
    node.info = &info;
    node.parent = parent ? &parent->node : nullptr;
  }
  host::ClassInfo info{};
  host::ClassNode node{};
};

// An object of a class: its header, then room for the instance data.
struct HandObject {
  explicit HandObject(HandClass& c) : bytes(128, 0) {
    host::Object header{&c.node, nullptr, nullptr};
    std::memcpy(bytes.data(), &header, sizeof header);
  }
  host::Object* object() { return reinterpret_cast<host::Object*>(bytes.data()); }
  uint8_t* at(int32_t offset) { return bytes.data() + offset; }
  std::vector<uint8_t> bytes;
};

struct Part {
  int32_t value;
};

TEST(PlacedPart, EachObjectsPartWhateverClassItComesIn) {
  HandClass root("ZUN", "ZUN", 24, nullptr);
  HandClass base("GENDOC", "ENVIRONMENT", 32, &root);
  HandClass child("MARKUP", "ENVIRONMENT", 64, &base);
  HandClass other("TEMPLATE", "STYLE", 40, &root);
  // A second chain whose class of that name keeps its part elsewhere.
  HandClass elsewhere("GENDOC", "ENVIRONMENT", 48, &root);
  HandObject a(child), b(child), c(base), d(other), e(elsewhere);
  kel::PartPlace place{};

  const struct Step {
    const char* what;
    HandObject* object;
    int32_t offset;  // -1: no part
  } steps[] = {
      {"an object of a subclass", &a, 32},
      {"another object of the same class", &b, 32},
      {"an object of the class itself", &c, 32},
      {"an object whose chain lacks the class", &d, -1},
      {"the same class again after a miss", &a, 32},
      {"a class that keeps the part elsewhere", &e, 48},
      {"and back", &b, 32},
      {"no part twice over", &d, -1},
  };
  for (const Step& s : steps) {
    Part* found = kel::placed_part<Part>(place, s.object->object(), "GENDOC", "ENVIRONMENT");
    if (s.offset < 0) {
      EXPECT_EQ(found, nullptr) << s.what;
    } else {
      EXPECT_EQ(reinterpret_cast<uint8_t*>(found), s.object->at(s.offset)) << s.what;
    }
  }
  EXPECT_EQ(kel::placed_part<Part>(place, nullptr, "GENDOC", "ENVIRONMENT"), nullptr);
}

// The place is the caller's: a zero-filled one knows no class, and two places kept for two
// named classes answer each its own part of the same object.
TEST(PlacedPart, EachPlaceKeepsItsOwnClass) {
  HandClass root("ZUN", "ZUN", 24, nullptr);
  HandClass base("GENDOC", "TABLE", 32, &root);
  HandClass child("MARKUP", "TABLE", 32, &base);
  HandClass leaf("XML", "TABLE", 96, &child);
  HandObject t(leaf);
  kel::PartPlace generic{}, own{};
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(reinterpret_cast<uint8_t*>(
                  kel::placed_part<Part>(generic, t.object(), "GENDOC", "TABLE")),
              t.at(32));
    EXPECT_EQ(reinterpret_cast<uint8_t*>(kel::placed_part<Part>(own, t.object(), "XML", "TABLE")),
              t.at(96));
  }
}

}  // namespace
