// A recording stand-in for the host display, which the kernel does not have: while it lives
// it serves the display's vector (325) of the current kernel. Every call is recorded as a
// line, "SERVICE ARG...", each argument a number (pointers in hexadecimal, as
// pointer_text writes them), and answers 2000 + its slot. The opens (wuggpre, wuggesl,
// wuggose, wuggcle) give a host easel record of three words; wuginfo and wugstat answer
// records of that easel; wugfesl answers close_status. The aggregate makers (wugbagg,
// wugmagg, wugjagg) give a host aggregate and answer aggregate_status; wuggdmc answers the
// colours in display_colours and "not supported" for the others.
#pragma once
#include <array>
#include <cstdint>
#include <map>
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
  host::Status aggregate_status = 0;  // of wugbagg, wugmagg and wugjagg
  // Display colour number -> red, green and blue bytes.
  std::map<int32_t, std::array<uint8_t, 3>> display_colours;
  // What the aggregate makers handed out.
  std::vector<std::unique_ptr<int32_t>> aggregates;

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
  std::array<host::ServiceEntry, 3 + 90> table_{};
  host::ServiceEntry kernel_wuggdmc_ = nullptr;  // put back when the fake goes
  std::vector<std::unique_ptr<HostEasel>> easels_;
};

}  // namespace testing_support
