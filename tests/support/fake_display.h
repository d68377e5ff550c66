// A recording stand-in for the host display, which the kernel does not have: while it lives
// it serves the display's vector (325) of the current kernel. Every call is recorded as a
// line, "SERVICE ARG...", each argument a number (pointers in hexadecimal, as
// pointer_text writes them), and answers 2000 + its slot. The opens (wuggpre, wuggesl,
// wuggose, wuggcle) give a host easel record of three words; wuginfo and wugstat answer
// records of that easel; wugfesl answers close_status.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/printing.h"
#include "host/services.h"

namespace testing_support {

std::string pointer_text(const void* p);

class FakeDisplay {
 public:
  FakeDisplay();
  ~FakeDisplay();
  FakeDisplay(const FakeDisplay&) = delete;
  FakeDisplay& operator=(const FakeDisplay&) = delete;

  std::vector<std::string> calls;
  host::Status open_status = 0;   // of the four opens
  host::Status close_status = 0;  // of wugfesl

  // The host's own record of an easel it opened: its third word is the device manager's.
  struct HostEasel {
    void* word_0 = nullptr;
    void* word_1 = nullptr;
    host::Easel* easel = nullptr;
    host::DeviceInfo info{};
    host::DeviceStatus status{};
  };
  HostEasel* open_easel();
  // The answer of a recorded call: 2000 + the service's slot.
  static host::Status answer(const host::ServiceSlot& slot) { return 2000 + slot.slot; }

 private:
  std::array<host::ServiceEntry, 3 + 80> table_{};
  std::vector<std::unique_ptr<HostEasel>> easels_;
};

}  // namespace testing_support
