// What a module hands the host when it is loaded: the image information block that mcn_main
// returns and the program control node it leads to, which names the module main. The texts
// and numbers are those of the original blocks; the pointers are 64-bit.
#pragma once
#include <cstdint>

#include "host/gcb.h"
#include "host/status.h"

namespace host {

// A module main: a class-routing main takes (nonzero flag, address of the word holding the
// class-load request); a printer driver's main takes (2, address of its two entry tables).
using ModuleMain = Status (*)(int32_t flag, void* argument);

// Entry kinds of a program control node.
namespace entry_kind {
constexpr int32_t driver = 1;        // kelpso and the printing modules
constexpr int32_t class_router = 4;  // mains that route by namespace and class
}  // namespace entry_kind

struct ProgramControlNode {
  uint32_t eye_catcher;    // 0xFFFF0000
  uint32_t word_1;         // 0x400
  uint32_t word_2;         // 0x400
  char name[8];            // module name, lower case, blank-padded
  uint32_t flags;          // 0, 0x20 in kelpdpdf
  ModuleMain main;
  int32_t entry_kind;
  uint32_t word_8;         // 0x25D3
  uint32_t module_word;    // differs from module to module; nothing in the system reads it
  uint32_t word_10;        // 15
};

// mcn_pcns: the module's program control node, then a null word.
struct ProgramControlNodeList {
  const ProgramControlNode* node;
  const void* end;
};

struct ImageInformation {
  char marker[24];         // "KEL_Image_Information=", NUL-padded
  uint32_t magic;          // 0xB0BDEBED
  uint32_t format;         // 8
  char level[6];           // "8.00"
  char version[20];        // "8.02.02M0P020601"
  char build_date[26];     // "Feb  2 2004": month, day right-aligned in two places, year
  const ProgramControlNodeList* nodes;
  const char* notice;      // NUL-terminated
  char sequence[4];        // "001"
};

namespace image {
constexpr char marker[] = "KEL_Image_Information=";
constexpr uint32_t magic = 0xB0BDEBED;
constexpr uint32_t format = 8;
constexpr char level[] = "8.00";
constexpr char version[] = "8.02.02M0P020601";
constexpr char sequence[] = "001";
constexpr uint32_t node_eye_catcher = 0xFFFF0000;
constexpr uint32_t node_word_1 = 0x400;
constexpr uint32_t node_word_2 = 0x400;
constexpr uint32_t node_word_8 = 0x25D3;
constexpr uint32_t node_word_10 = 15;
}  // namespace image

// An exported service table (hiexprt): a header of three words, then the entry of slot n at
// word n + 3.
constexpr int export_table_header_words = 3;

// The vector an interface id names: its low 16 bits.
constexpr int interface_vector(int32_t interface_id) { return interface_id & 0xFFFF; }

}  // namespace host

// Every module's one export.
using McnMain = const host::ImageInformation* (*)(host::GlobalControlBlock* gcb_anchor,
                                                   void* pidb_anchor);
