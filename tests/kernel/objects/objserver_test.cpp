// The object server: the named slots a publish makes, and the callback that takes texts only
// from the blocks and the service handle it handed out.
#include "host/objserver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/services.h"
#include "kernel/core/kernel.h"
#include "kernel/core/log.h"
#include "kernel/core/memory.h"
#include "kernel/objects/objserver.h"

namespace {

namespace os = host::object_server;

// Every test gets a fresh kernel, reads the named slots through xytngp and compares them with what
// the server object itself reports.
class ObjectServer : public ::testing::Test {
 protected:
  ObjectServer() {
    k.log().set_stream(nullptr);
    // The anchor is a global, so each fixture points it at its own kernel and does not rely on
    // what an earlier test left there.
    v_global_gcb_anchor = k.gcb();
  }
  // A failed lookup and a slot that holds null both come back as nullptr, so a test expecting
  // nullptr cannot tell the two apart.
  void* slot(host::TaskContext* scope, const char* name, int32_t length) {
    void* value = nullptr;
    return host::failed(xytngp(scope, 0, name, length, &value, nullptr)) ? nullptr : value;
  }
  kernel::Kernel k;
  // This refers into k, so k must stay declared above it: members are initialized in declaration
  // order.
  kernel::ObjectServer& server = k.object_server();
};

TEST_F(ObjectServer, NothingIsPublishedUntilAsked) {
  EXPECT_EQ(slot(k.gcb()->task->context, os::communication_slot, os::communication_slot_length),
            nullptr);
  EXPECT_EQ(slot(k.gcb()->system->system_context, os::service_slot, os::service_slot_length),
            nullptr);
}

TEST_F(ObjectServer, PublishNamesABlockInTheTaskAndTheServiceInTheSystem) {
  ASSERT_EQ(server.publish(), 0);
  host::ObjectServerBlock* block = server.published();
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(slot(k.gcb()->task->context, os::communication_slot, os::communication_slot_length),
            block);
  EXPECT_EQ(slot(k.gcb()->system->system_context, os::service_slot, os::service_slot_length),
            server.service());
  EXPECT_EQ(block->use_count, 0);
  ASSERT_NE(block->owner, nullptr);
  EXPECT_EQ(block->owner->pool, server.pool());
  // The published block is the one live allocation in the server's pool.
  EXPECT_EQ(k.memory().live_blocks(server.pool()), 1u);
  ASSERT_NE(block->callback, nullptr);
  EXPECT_EQ(block->callback(block, server.service(), "<html>"), 0);
  EXPECT_EQ(server.texts(), std::vector<std::string>{"<html>"});
}

TEST_F(ObjectServer, TheCallbackRefusesWhatItDidNotHandOut) {
  ASSERT_EQ(server.publish(), 0);
  host::ObjectServerBlock* block = server.published();
  // The copy has the same contents and differs only in its address, so its refusal shows that
  // equal contents are not enough.
  host::ObjectServerBlock stranger = *block;
  int other_service = 0;
  EXPECT_EQ(block->callback(&stranger, server.service(), "a"), host::status::bad_request);
  EXPECT_EQ(block->callback(block, &other_service, "b"), host::status::bad_request);
  EXPECT_EQ(block->callback(block, server.service(), nullptr), host::status::bad_request);
  // Block, service and text are all valid in the next call, so the status set here is what comes
  // back, and the text "c" is still not kept.
  server.set_answer(host::status::file_io);
  EXPECT_EQ(block->callback(block, server.service(), "c"), host::status::file_io);
  EXPECT_TRUE(server.texts().empty());
}

}  // namespace
