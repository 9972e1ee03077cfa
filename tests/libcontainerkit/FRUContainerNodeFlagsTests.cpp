// The process-wide switches of container nodes, each of which only ever changes once in a
// process: serialisation switched off by the environment, and debug output for every node.

#include <gtest/gtest.h>
#include <stdlib.h>

#include "FRUNodeTesting.h"
#include "tarn/FRUContainerNode.h"

namespace {

using FlagsTests = tarntest::FruNodeTest;

TEST_F(FlagsTests, SerializationSwitchedOffAlsoForNodesBuiltBefore) {
  FRUContainerNode before("SB3", false);
  pthread_mutex_t* mutex = before.lockContainerMutex("before", before.path);
  ASSERT_NE(mutex, nullptr);
  before.unlockContainerMutex(before.path, mutex);

  setenv("LIBCONTAINERKIT_DISABLE_LIBKEEL_SERIALIZATION", "", 1);
  FRUContainerNode switching("SB2", false);
  unsetenv("LIBCONTAINERKIT_DISABLE_LIBKEEL_SERIALIZATION");
  EXPECT_FALSE(FRUContainerNode::libkeelSerializationEnabled);
  EXPECT_EQ(before.lockContainerMutex("before", before.path), nullptr);
  // Not set back by a node built without the variable.
  FRUContainerNode after("SB3", false);
  EXPECT_EQ(after.lockContainerMutex("after", after.path), nullptr);
  // Operations go on unlocked, quietly.
  before.unlockContainerMutex(before.path, nullptr);
  EXPECT_FALSE(log_.contains("NULL passed to unlockContainerMutex"));
  fru_segdef_t def{};
  EXPECT_EQ(before.getSegment("ST", def), FRU_INVALID_SEGMENT);
}

// A mutex held while serialisation is switched off is still released by its holder, or a
// thread already waiting for it would wait for ever.
TEST_F(FlagsTests, MutexHeldWhenSerializationStopsIsReleased) {
  FRUContainerNode holder("SB3", false);
  pthread_mutex_t* mutex = holder.lockContainerMutex("holder", holder.path);
  ASSERT_NE(mutex, nullptr);
  setenv("LIBCONTAINERKIT_DISABLE_LIBKEEL_SERIALIZATION", "1", 1);
  FRUContainerNode switching("SB2", false);
  unsetenv("LIBCONTAINERKIT_DISABLE_LIBKEEL_SERIALIZATION");
  holder.unlockContainerMutex(holder.path, mutex);
  ASSERT_EQ(pthread_mutex_trylock(mutex), 0);
  pthread_mutex_unlock(mutex);
}

TEST_F(FlagsTests, StaticTestPrintsEveryNodesMessages) {
  FRUContainerNode node("SB3", false);
  testing::internal::CaptureStdout();
  node.fruDebugMsg("quiet\n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(FRUContainerNode::fruStaticTest(), 0);
  testing::internal::CaptureStdout();
  node.fruDebugMsg("loud %s\n", "now");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "loud now\n");
}

}  // namespace
