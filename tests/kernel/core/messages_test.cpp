// The kernel's texts for what a user can cause: every failure status the host and the
// modules answer with is named in words, never as a bare code.
#include <gtest/gtest.h>

#include <string>

#include "host/status.h"
#include "kernel/core/log.h"

namespace {

namespace st = host::status;

TEST(Messages, EveryFailureStatusHasItsText) {
  const host::Status statuses[] = {
      st::no_memory, st::not_supported, st::no_method, st::no_attribute, st::no_class,
      st::already_reported, st::no_named_slot, st::bad_translate_index, st::quiet_failure,
      st::no_such_pool, st::no_such_option, st::wrong_option_kind, st::no_such_resource,
      st::bad_class_definition, st::no_such_object, st::bad_request, st::no_module,
      st::bad_module, st::registry_no_key, st::registry_no_value, st::registry_bad_handle,
      st::registry_bad_value, st::registry_bad_file, st::registry_no_more, st::value_too_long,
      st::fileref_not_assigned, st::file_not_opened, st::device_refused, st::bad_file_handle,
      st::file_io, st::bad_file_request, st::name_too_long, st::no_library,
      st::bad_catalog_handle, st::bad_catalog_request, st::catalog_io, st::damaged_member,
      st::no_entry, st::unknown_encoding, st::not_transcodable, st::transcode_room,
      // The modules' own: a general failure, the drivers' fonts, colours and records, a
      // listing too wide for a data set, a damaged event stream, a missing macro variable.
      host::make_status(0x80000000), host::make_status(0x8000481A),
      host::make_status(0x80007809), host::make_status(0x8000100C),
      host::make_status(0x80004819), host::make_status(0x80122043),
      host::make_status(0x80122019), host::make_status(0x80008040),
  };
  for (const host::Status s : statuses) {
    const std::string text = kernel::Log::status_text(s);
    SCOPED_TRACE(text);
    EXPECT_EQ(text.find("Status 0x"), std::string::npos);
    EXPECT_FALSE(text.empty());
  }
  // A code no table knows is still shown, by its number.
  EXPECT_EQ(kernel::Log::status_text(host::make_status(0x8000FFFF)), "Status 0x8000FFFF.");
}

}  // namespace
