// Container nodes on a simulated chassis: finding the container, the retry rule on the fake
// clock, the wait for powered-on SEEPROMs, the mutex registry, and the segment, field and
// element operations.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "FRUNodeTesting.h"
#include "TestSupport.h"
#include "keel/KeelFaults.h"
#include "keel/libkeel.h"
#include "tarn/FRUContainerNode.h"

namespace {

using tarntest::FruNodeTest;
using tarntest::kSecond;

// Board 3's container lies below expander 3, so the way to it leads through kEx3Path. The walk
// tests use that shared beginning for paths that end at the expander.
constexpr const char* kSb3Path = "/frutree/chassis/CP/ex3?Label=ex3/EXB/sb3?Label=sb3/CPU";
constexpr const char* kEx3Path = "/frutree/chassis/CP/ex3?Label=ex3/EXB";

// With no opening alive, a close is refused.
bool noOpeningAlive() { return fru_close_data_source() == FRU_INVALID_HANDLE; }

// --- Construction ---

using ConstructionTests = FruNodeTest;

// The handle comes from walking the path. The library itself is asked what kind of node the handle
// names, so ending the walk on some other node along the way would fail here.
TEST_F(ConstructionTests, NameConstructorFindsTheBoardsContainer) {
  FRUContainerNode node("SB3", false);
  EXPECT_EQ(node.path, kSb3Path);
  EXPECT_EQ(node.getTARNComponentType(), tarn::TYPE_CPU);
  ASSERT_NE(node.nodeHandle, 0u);
  fru_node_t type = FRU_NODE_UNKNOWN;
  EXPECT_EQ(fru_get_node_type(node.nodeHandle, &type), FRU_SUCCESS);
  EXPECT_EQ(type, FRU_NODE_CONTAINER);
}

TEST_F(ConstructionTests, DefaultConstructorPathTellsWhetherTheRootWasFound) {
  {
    FRUContainerNode node;
    EXPECT_EQ(node.path, "UNKNOWN");
    EXPECT_NE(node.rootHandle, 0u);
    EXPECT_EQ(node.initFruNode("CP0", false), 0);
    EXPECT_EQ(node.path, "/frutree/chassis/CP");
  }
  // The fault is good for one call, which the next constructor takes. A caller can tell the two
  // outcomes apart by the path alone: "UNKNOWN" means the root is held and initFruNode can follow,
  // an empty path means there is no root handle.
  keel::injectFault("fru_get_root", FRU_CONTAINER_READ_FAILED, 1);
  FRUContainerNode node;
  EXPECT_EQ(node.path, "");
  EXPECT_EQ(node.rootHandle, 0u);
}

// A node whose opening failed closes nothing: another holder's opening stays.
TEST_F(ConstructionTests, FailedOpeningClosesNoOtherOpening) {
  ASSERT_EQ(fru_open_data_source("plix", 0), FRU_SUCCESS);
  keel::injectFault("fru_open_data_source", FRU_CONTAINER_READ_FAILED, 1);
  { FRUContainerNode node("SB3", false); }  // ends quietly, no node
  // This close succeeds only if the test's own opening outlived the node's destructor, and the
  // check after it shows that no second one was left. noOpeningAlive() closes an opening if there
  // is one, so ask it only where none should remain.
  EXPECT_EQ(fru_close_data_source(), FRU_SUCCESS);
  EXPECT_TRUE(noOpeningAlive());
}

TEST_F(ConstructionTests, ThrowingConstructorsThrowInvalidPathAndCloseTheirOpening) {
  // A board this chassis does not have, a name that is no component and a part without a container
  // of its own all end in the same thrown value. initFruNode tells such cases apart by its result,
  // the throwing constructor does not.
  for (const char* name : {"SB9", "nonsense", "SB3/P0"}) {
    SCOPED_TRACE(name);
    bool threw = false;
    try {
      FRUContainerNode node(name, false);
    } catch (fru_errno_t e) {
      threw = true;
      EXPECT_EQ(e, FRU_INVALID_PATH);
    }
    EXPECT_TRUE(threw);
    // C++ runs no destructor for an object whose constructor threw, so the opening has to be
    // closed by the time the exception arrives here. Otherwise it would stay alive with nobody
    // left to close it.
    EXPECT_TRUE(noOpeningAlive());
  }
  // The fields are set directly instead of parsing a name, so that the number 40 gets as far as
  // the constructor that takes a component.
  TARNComponent invalid;
  invalid.location = tarn::LOC_SB;
  invalid.type = tarn::TYPE_CPU;
  invalid.number = 40;
  EXPECT_THROW(FRUContainerNode(invalid, false), fru_errno_t);
  EXPECT_TRUE(noOpeningAlive());
}

TEST_F(ConstructionTests, InitFruNodeByNameResults) {
  FRUContainerNode node;
  EXPECT_EQ(node.initFruNode(static_cast<const char*>(nullptr), false), FRU_NOT_SUPPORTED);
  TARNComponent probe;
  // The expected code is taken from the parser itself, so the test demands only that initFruNode
  // pass it on unchanged.
  const int rejected = probe.initTARNComponentType("nonsense");
  ASSERT_NE(rejected, 0);
  EXPECT_EQ(node.initFruNode("nonsense", false), rejected);
  // A processor has no container of its own.
  EXPECT_EQ(node.initFruNode("SB3/P0", false), FRU_INVALID_HANDLE);
  // None of the three failures changed the node: path and handle are still as the default
  // constructor left them.
  EXPECT_EQ(node.path, "UNKNOWN");
  EXPECT_EQ(node.nodeHandle, 0u);
}

TEST_F(ConstructionTests, InitFruNodeByComponentResults) {
  FRUContainerNode node;
  TARNComponent board;
  ASSERT_EQ(board.initComponent("SB3"), 0);
  board.type = tarn::TYPE_CPU;
  EXPECT_EQ(node.initFruNode(board, false), 0);
  EXPECT_EQ(node.path, kSb3Path);

  // The node holds a good handle from the call above. A failed initialisation must replace it with
  // 0, or later operations would go to the earlier board although the new component was refused.
  TARNComponent invalid = board;
  invalid.number = 40;
  EXPECT_EQ(node.initFruNode(invalid, false), FRU_INVALID_PATH);
  EXPECT_EQ(node.nodeHandle, 0u);

  // No expander 9 in this chassis: every step below CP is skipped, the last matches nothing.
  TARNComponent absent = board;
  absent.number = 9;
  EXPECT_EQ(node.initFruNode(absent, false), FRU_NODE_NOT_FOUND);
  EXPECT_EQ(node.nodeHandle, 0u);

  // Here the walk succeeds and only the type query fails. The library's FRU_INVALID_HANDLE is not
  // passed on; the caller gets FRU_NOT_CONTAINER.
  keel::injectFault("fru_get_node_type", FRU_INVALID_HANDLE, 1);
  EXPECT_EQ(node.initFruNode(board, false), FRU_NOT_CONTAINER);
}

// A container found by someone else's walk is taken as it is: the node walks nothing, and its own
// opening keeps the handle usable once the finder's opening is closed.
TEST_F(ConstructionTests, InitFruNodeAtTakesAContainerFoundBefore) {
  TARNComponent centerplane;
  ASSERT_EQ(centerplane.initTARNComponentType("CP0"), 0);
  unsigned long long found = 0;
  {
    FRUContainerNode finder(centerplane, false);
    // Only the number is kept. The finder's destructor closes its opening at the end of this
    // scope, so the handle is used below under other openings.
    found = finder.nodeHandle;
  }
  ASSERT_NE(found, 0u);
  ASSERT_EQ(fru_open_data_source("plix", 0), FRU_SUCCESS);  // the finder's caller's opening
  FRUContainerNode node;
  // Both faults are tripwires: a walk asks for children and their names, so it would run into one
  // of them. Success while they are set shows that the handle was taken without a walk.
  keel::injectFault("fru_get_child", FRU_INVALID_HANDLE, 1);
  keel::injectFault("fru_get_name_from_hdl", FRU_INVALID_HANDLE, 1);
  EXPECT_EQ(node.initFruNodeAt(centerplane, found), 0);
  // Faults that nobody took stay set and would hit the operations below.
  keel::clearInjectedFaults();
  EXPECT_EQ(node.path, "/frutree/chassis/CP");
  EXPECT_EQ(node.nodeHandle, found);
  // From here on the node's own opening is the only one. The segment and record calls that follow
  // can work only if initFruNodeAt made one.
  ASSERT_EQ(fru_close_data_source(), FRU_SUCCESS);
  EXPECT_EQ(node.createSegmentIfNeeded("ST", 148, 4, 4, 7, 7, 7), FRU_SUCCESS);
  EXPECT_EQ(node.writeStatusCurrentRecord(3, 1000), FRU_SUCCESS);
  unsigned char status = 0;
  long stamp = 0;
  EXPECT_EQ(node.readStatusCurrentRecord(status, stamp, false, false), FRU_SUCCESS);
  EXPECT_EQ(status, 3);

  // First a refused component with a good handle, then a good component with handle 0. Each
  // argument is checked by itself, and after either failure the node holds no handle, although it
  // held a working one before.
  TARNComponent invalid = centerplane;
  invalid.number = 1;
  EXPECT_EQ(node.initFruNodeAt(invalid, found), FRU_INVALID_PATH);
  EXPECT_EQ(node.nodeHandle, 0u);
  EXPECT_EQ(node.initFruNodeAt(centerplane, 0), FRU_INVALID_HANDLE);
  EXPECT_EQ(node.nodeHandle, 0u);
  // With both support boards silent the centerplane cannot be reached. That gives FRU_IO_ERROR
  // even for a handle that worked a moment ago.
  setReady("CS0", false);
  setReady("CS1", false);
  EXPECT_EQ(node.initFruNodeAt(centerplane, found), FRU_IO_ERROR);
  EXPECT_EQ(node.nodeHandle, 0u);
}

// A board whose SEEPROM does not answer yet: the failed initFruNode keeps no handle, so later
// operations fail at once instead of sitting through their retries.
TEST_F(ConstructionTests, FailedInitFruNodeLeavesNoHandle) {
  FRUContainerNode node;
  setReady("SB3", false);
  tarntest::FakeClock clock;
  EXPECT_EQ(node.initFruNode("SB3", false), FRU_NOT_CONTAINER);
  EXPECT_EQ(node.path, kSb3Path);
  EXPECT_EQ(node.nodeHandle, 0u);
  // The failed initialisation may sleep through retries of its own, so their number is noted here.
  // The two operations below must add nothing to it.
  const int initSleeps = clock.sleeps();
  unsigned char buffer[8];
  unsigned length = 0;
  EXPECT_NE(node.getField("ST", "/Status_CurrentR/Status", 8, buffer, length), FRU_SUCCESS);
  fru_segdef_t def{};
  EXPECT_NE(node.getSegment("ST", def), FRU_SUCCESS);
  EXPECT_EQ(clock.sleeps(), initSleeps);

  // The second way to fail: the board answers now, but the type query does not succeed. The
  // component kept from the first attempt leads through the other form of initFruNode, which must
  // drop the handle as well.
  keel::injectFault("fru_get_node_type", FRU_INVALID_HANDLE, 1);
  TARNComponent board = node.component;
  setReady("SB3", true);
  EXPECT_EQ(node.initFruNode(board, false), FRU_NOT_CONTAINER);
  EXPECT_EQ(node.nodeHandle, 0u);
}

// The destructor closes its opening with one call: a close that keeps failing neither sleeps
// nor writes to the terminal.
TEST_F(ConstructionTests, DestructorClosesOnceAndQuietly) {
  // The node is built before the fake clock and the fault exist, so both see only what the
  // destructor does.
  auto node = std::make_unique<FRUContainerNode>("SB3", false);
  tarntest::FakeClock clock;
  // With 100 failures in store, a destructor that retried would show up in the count of sleeps.
  // What it leaves unused has to be cleared before the test can close the opening itself.
  keel::injectFault("fru_close_data_source", FRU_IO_ERROR, 100);
  testing::internal::CaptureStderr();
  node.reset();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(clock.sleeps(), 0);
  keel::clearInjectedFaults();
  // The failed close left the node's opening alive; it is the only one.
  EXPECT_EQ(fru_close_data_source(), FRU_SUCCESS);
  EXPECT_TRUE(noOpeningAlive());
}

// --- The walk ---

using WalkTests = FruNodeTest;

// The rule behind the table: a step that matches nothing is passed over as long as more steps
// follow, but the last step must match. A wrong first step or a path that is too long gives
// FRU_FAILURE, a last step without a match gives FRU_NODE_NOT_FOUND.
TEST_F(WalkTests, SkipRuleAndErrors) {
  FRUContainerNode node("SB3", false);
  unsigned long long ex3 = 0;
  ASSERT_EQ(node.getNodeHandle(std::string(kEx3Path), ex3), FRU_SUCCESS);
  ASSERT_NE(ex3, 0u);

  // "/frutree/" has 9 characters, so 1014 and 1015 characters of padding make paths of 1023 and
  // 1024. The shorter one is walked and ends on a step that matches nothing; the longer one is
  // refused for its length, hence the different results.
  const std::string pad(1024, 'x');
  struct Case {
    const char* what;
    std::string path;
    fru_errno_t result;
    unsigned long long handle;
  };
  const Case cases[] = {
      {"the board", kSb3Path, FRU_SUCCESS, node.nodeHandle},
      {"an extra middle level is skipped", "/frutree/chassis/CP/extra/ex3?Label=ex3/EXB",
       FRU_SUCCESS, ex3},
      {"two extra levels", "/frutree/chassis/more/CP/ex3?Label=ex3/extra/EXB", FRU_SUCCESS, ex3},
      {"doubled separators", "//frutree//chassis/CP//ex3?Label=ex3/EXB/", FRU_SUCCESS, ex3},
      {"last step matches nothing", "/frutree/chassis/CP/ex3?Label=ex3/nothing", FRU_NODE_NOT_FOUND,
       0},
      {"below a leaf", std::string(kSb3Path) + "/p0?Label=p0/e0?Label=e0/ECACHE/more",
       FRU_NODE_NOT_FOUND, 0},
      {"first step not the root", "/tree/chassis/CP", FRU_FAILURE, 0},
      {"case matters", "/FRUTREE/chassis/CP", FRU_FAILURE, 0},
      {"empty", "", FRU_FAILURE, 0},
      {"1023 characters", "/frutree/" + pad.substr(0, 1023 - 9), FRU_NODE_NOT_FOUND, 0},
      {"1024 characters", "/frutree/" + pad.substr(0, 1024 - 9), FRU_FAILURE, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The start value is not 0, so the failing cases prove that a failed walk writes 0 to the
    // handle instead of leaving it alone.
    unsigned long long handle = 12345;
    EXPECT_EQ(node.getNodeHandle(c.path, handle), c.result);
    EXPECT_EQ(handle, c.handle);
  }
}

TEST_F(WalkTests, LibraryErrorEndsTheWalk) {
  FRUContainerNode node("SB3", false);
  unsigned long long handle = 0;
  // One failing call is enough. Its error must come back as it is, and not be taken for the end of
  // the peers, which would turn it into FRU_NODE_NOT_FOUND.
  keel::injectFault("fru_get_peer", FRU_INVALID_HANDLE, 1);
  EXPECT_EQ(node.getNodeHandle(std::string(kSb3Path), handle), FRU_INVALID_HANDLE);
  EXPECT_EQ(handle, 0u);
}

// --- The retry rule ---

using RetryTests = FruNodeTest;

// One first attempt and 25 retries make 26 calls, with a sleep of 2 seconds before each retry: 25
// x 2 = 50 seconds. The 100 faults are more than that, so it is the rule that ends the loop and
// not the supply of failures.
TEST_F(RetryTests, PersistentIoErrorIsMadeTwentySixTimes) {
  FRUContainerNode node("SB3", false);
  tarntest::FakeClock clock;
  keel::injectFault("fru_get_segment_def", FRU_IO_ERROR, 100);
  fru_segdef_t def{};
  EXPECT_EQ(node.getSegment("ST", def), FRU_IO_ERROR);
  EXPECT_EQ(clock.sleeps(), 25);
  EXPECT_EQ(clock.sleptNanos(), 50 * kSecond);
  // 26 of the 100 were taken.
  keel::clearInjectedFaults();
  // Three failures and then the real answer: the sleeps go from 25 to 28. FRU_INVALID_SEGMENT is
  // itself an answer, so it ends the loop without a further sleep.
  keel::injectFault("fru_get_segment_def", FRU_FAILURE, 3);
  EXPECT_EQ(node.getSegment("ST", def), FRU_INVALID_SEGMENT);
  EXPECT_EQ(clock.sleeps(), 28);
}

// The node is built while the support boards still answer; then both fall silent. Each operation
// has to notice this before its first attempt, because FRU_IO_ERROR from the library would be
// retried for 50 seconds.
TEST_F(RetryTests, UnreachableCenterplaneIsAskedOnce) {
  FRUContainerNode node("CP0", false);
  setReady("CS0", false);
  setReady("CS1", false);
  tarntest::FakeClock clock;
  fru_segdef_t def{};
  // Every operation answers at once, without a library call.
  keel::injectFault("fru_get_segment_def", FRU_DATA_NOT_FOUND, 1);
  const std::vector<std::function<int()>> operations = {
      [&] { return node.getSegment("ST", def); },
      [&] { return node.initReading(); },
      [&] { return node.createSegment(def); },
      [&] { return node.removeSegment("ST"); },
      [&] {
        unsigned char buffer[8];
        unsigned length = 0;
        return node.getField("ST", "/Status_CurrentR/Status", 8, buffer, length);
      },
      [&] { return node.setField("ST", "/Status_CurrentR/Status", 0, nullptr); },
      [&] { return node.searchForRecord("ST", "Status_CurrentR"); },
      [&] {
        unsigned char count = 0;
        return node.getIterationCount("FD", "Status_EventsR", count);
      },
      [&] { return node.addElement("ST", "Status_CurrentR"); },
      [&] { return node.deleteElement("ST", "Status_CurrentR"); },
      [&] { return node.deleteIteratedElement("FD", "Status_EventsR", 0); },
      [&] {
        unsigned long long handle = 0;
        return node.getNodeHandle(node.component, handle);
      },
      [&] {
        fru_node_t type;
        return node.fruGetNodeType(type, false);
      },
  };
  for (size_t i = 0; i < operations.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(operations[i](), FRU_IO_ERROR);
  }
  EXPECT_EQ(clock.sleeps(), 0);
  // The fault set above is still there for this direct call to take, so none of the operations got
  // as far as fru_get_segment_def.
  EXPECT_EQ(fru_get_segment_def(node.nodeHandle, "ST", &def), FRU_DATA_NOT_FOUND);

  // Reachable again through one board.
  setReady("CS1", true);
  // One ready board is enough. The call now reaches the library, whose answer is that the segment
  // does not exist.
  EXPECT_EQ(node.getSegment("ST", def), FRU_INVALID_SEGMENT);
}

// A retried failure goes on only while the centerplane stays reachable.
TEST_F(RetryTests, CenterplaneRetriesWhileReachable) {
  // Both support boards stay ready throughout, so the centerplane gets the same 25 retries as a
  // board does. FRU_FAILURE is retried just like FRU_IO_ERROR.
  FRUContainerNode node("CP0", false);
  tarntest::FakeClock clock;
  keel::injectFault("fru_get_segment_def", FRU_FAILURE, 100);
  fru_segdef_t def{};
  EXPECT_EQ(node.getSegment("ST", def), FRU_FAILURE);
  EXPECT_EQ(clock.sleeps(), 25);
}

// --- The node type and the power-on wait ---

using NodeTypeTests = FruNodeTest;

// FRU_INVALID_HANDLE is not retried within a round, so each sleep counted here is the one second
// between two rounds. At 300 elapsed seconds the wait still goes on, at 301 it is over, hence 301
// sleeps. The 100000 faults cannot run out before that.
TEST_F(NodeTypeTests, ReadyBoardWhoseContainerKeepsFailingIsAskedEverySecondFor300Seconds) {
  FRUContainerNode node("SB3", false);
  tarntest::FakeClock clock;
  keel::injectFault("fru_get_node_type", FRU_INVALID_HANDLE, 100000);
  fru_node_t type;
  EXPECT_EQ(node.fruGetNodeType(type, true), FRU_NOT_CONTAINER);
  EXPECT_EQ(clock.sleeps(), 301);
  EXPECT_EQ(clock.sleptNanos(), 301 * kSecond);
  // The text has to match to the letter, including the two spaces after "up". The numbers are the
  // type, location and position of SB3.
  EXPECT_TRUE(log_.contains(
      "Retrying reading FRU node on powered up  board type 0, location 0, position 3"));
}

// The same failure as above with the wait off: one query and no sleep, yet the same result. Once
// the fault is cleared, a call with the wait on succeeds in its first round.
TEST_F(NodeTypeTests, WithoutWaitOneRound) {
  FRUContainerNode node("SB3", false);
  tarntest::FakeClock clock;
  keel::injectFault("fru_get_node_type", FRU_INVALID_HANDLE, 100000);
  fru_node_t type;
  EXPECT_EQ(node.fruGetNodeType(type, false), FRU_NOT_CONTAINER);
  EXPECT_EQ(clock.sleeps(), 0);
  keel::clearInjectedFaults();
  EXPECT_EQ(node.fruGetNodeType(type, true), 0);
  EXPECT_EQ(type, FRU_NODE_CONTAINER);
}

// A board reported not ready ends the wait after its first query.
TEST_F(NodeTypeTests, BoardNotReadyEndsTheWait) {
  FRUContainerNode node("SB3", false);
  setReady("SB3", false);
  tarntest::FakeClock clock;
  fru_node_t type;
  // The caller asks for the wait but gets a single round. A second round would add another 25
  // sleeps and put the retry message in the log.
  EXPECT_EQ(node.fruGetNodeType(type, true), FRU_NOT_CONTAINER);
  EXPECT_EQ(clock.sleeps(), 25);  // the one round's retries of the silent SEEPROM
  EXPECT_FALSE(log_.contains("Retrying reading FRU node"));
}

// A readiness query that fails waits a second too, rather than spinning for 300 s.
TEST_F(NodeTypeTests, FailingReadinessQueryStillWaitsBetweenRounds) {
  FRUContainerNode node("SB3", false);
  // Only the component is changed, and only after the walk. The node keeps the handle of SB3, so
  // the type query still has a node to ask while the readiness query fails.
  node.component.location = tarn::LOC_FBP;  // a location the proxy cannot answer for
  tarntest::FakeClock clock;
  keel::injectFault("fru_get_node_type", FRU_INVALID_HANDLE, 100000);
  fru_node_t type;
  EXPECT_EQ(node.fruGetNodeType(type, true), FRU_NOT_CONTAINER);
  // The same 301 sleeps as for a ready board: a query that fails says nothing about the board, and
  // only a clear "not ready" ends the wait early.
  EXPECT_EQ(clock.sleeps(), 301);
  EXPECT_TRUE(log_.contains("areSeepromsReady(8, 3) returns error"));
}

// --- The mutex registry ---

using RegistryTests = FruNodeTest;

// Nodes a and b are separate objects for one container, so the mutex must be found by path and
// cannot belong to the node. Each one is released before the next is taken, since this single
// thread would otherwise ask through b for the mutex it already holds through a.
TEST_F(RegistryTests, SamePathSharesAMutexOthersDoNot) {
  FRUContainerNode a("SB3", false), b("SB3", false), c("SB2", false);
  pthread_mutex_t* ma = a.lockContainerMutex("test", a.path);
  ASSERT_NE(ma, nullptr);
  a.unlockContainerMutex(a.path, ma);
  pthread_mutex_t* mb = b.lockContainerMutex("test", b.path);
  b.unlockContainerMutex(b.path, mb);
  pthread_mutex_t* mc = c.lockContainerMutex("test", c.path);
  c.unlockContainerMutex(c.path, mc);
  EXPECT_EQ(ma, mb);
  EXPECT_NE(ma, mc);
  EXPECT_NE(mc, nullptr);
}

// lockContainerMutex returns null once serialisation is switched off, and callers hand that null
// on to the unlock. While serialisation is on, as it is here, a null is unexpected and is
// therefore logged.
TEST_F(RegistryTests, UnlockOfNullIsLoggedAndHarmless) {
  FRUContainerNode node("SB3", false);
  node.unlockContainerMutex(node.path, nullptr);
  EXPECT_TRUE(log_.contains("NULL passed to unlockContainerMutex for " + node.path));
}

// --- Read time-outs ---

TEST(ReadTimeoutTests, Table) {
  struct Case {
    tarn::TARNComponentLocation_t location;
    tarn::TARNComponentType_t type;
    unsigned seconds;
  };
  // For the SB and EX rows both types shown get 300 seconds. At LOC_IO the type decides: TYPE_CPU,
  // TYPE_MCPU and TYPE_ECACHE get 300, while TYPE_PROC and TYPE_HPCI get 0.
  const Case cases[] = {
      {tarn::LOC_SB, tarn::TYPE_CPU, 300},   {tarn::LOC_SB, tarn::TYPE_DIMM, 300},
      {tarn::LOC_EX, tarn::TYPE_EXB, 300},   {tarn::LOC_IO, tarn::TYPE_CPU, 300},
      {tarn::LOC_IO, tarn::TYPE_MCPU, 300},  {tarn::LOC_IO, tarn::TYPE_ECACHE, 300},
      {tarn::LOC_IO, tarn::TYPE_PROC, 0},    {tarn::LOC_IO, tarn::TYPE_HPCI, 0},
      {tarn::LOC_CP, tarn::TYPE_CP, 0},      {tarn::LOC_CS, tarn::TYPE_CSB, 0},
      {tarn::LOC_FT, tarn::TYPE_FANTRAY, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.location << "/" << c.type);
    EXPECT_EQ(FRUContainerNode::fruReadTimeoutValue(c.location, c.type), c.seconds);
    TARNComponent component;
    component.location = c.location;
    component.type = c.type;
    // The form that takes a component has to give the same answer as the one that takes location
    // and type, so each row is tried through both.
    EXPECT_EQ(FRUContainerNode::fruReadTimeoutValue(component), c.seconds);
  }
}

// --- The power-on wait ---

using SeepromCheckTests = FruNodeTest;

// A waiting call records its board and then goes over the recorded ones, clearing those that are
// ready. This board is ready at the first query, so the clock never moves. In the messages "slot"
// is the number of the location and "board" the position in it.
TEST_F(SeepromCheckTests, ReadyBoardIsClearedAtOnce) {
  tarntest::FakeClock clock;
  FRUContainerNode::seepromCheck(tarn::TYPE_CPU, tarn::LOC_SB, 3, true);
  EXPECT_TRUE(log_.contains("seepromCheck(slot 0, board 3, wait) called"));
  EXPECT_TRUE(log_.contains("slot 0, board 3 READY"));
  EXPECT_TRUE(log_.contains("seepromCheck(type 0, slot 0, board 3) wait check done"));
  EXPECT_EQ(clock.sleeps(), 0);
}

TEST_F(SeepromCheckTests, SilentBoardIsWaitedForUntilItsDeadlineThenTimedOut) {
  setReady("SB3", false);
  tarntest::FakeClock clock;
  FRUContainerNode::seepromCheck(tarn::TYPE_CPU, tarn::LOC_SB, 3, true);
  // One sleep a second up to the deadline of 300 seconds. The call then returns without a word
  // about the time-out, so a caller cannot conclude from its return that the board is ready.
  EXPECT_EQ(clock.sleeps(), 300);
  EXPECT_TRUE(log_.contains("slot 0, board 3 NOT ready; sleeping"));
  EXPECT_FALSE(log_.contains("timed out"));
  // The entry stays; the next waiting call of any board reports it and clears it.
  FRUContainerNode::seepromCheck(tarn::TYPE_CPU, tarn::LOC_SB, 2, true);
  EXPECT_TRUE(log_.contains("slot 0, board 3 wait for FRU SEEPROM power on timed out"));
  // Still 300: an entry past its deadline is reported and dropped, not waited for again. Board 2
  // is ready and adds no sleep either.
  EXPECT_EQ(clock.sleeps(), 300);
}

// The first call only records the expander and returns. The record outlives the call, so a later
// one for a quite different board judges it. With the deadline past, it is reported as timed out
// instead of being logged as not ready and slept on.
TEST_F(SeepromCheckTests, ExpanderRecordedWithoutWaitTimesOutAfter400Seconds) {
  tarntest::FakeClock clock;
  FRUContainerNode::seepromCheck(tarn::TYPE_EXB, tarn::LOC_EX, 5, false);
  clock.advance(400 * kSecond);
  FRUContainerNode::seepromCheck(tarn::TYPE_CPU, tarn::LOC_SB, 1, true);
  EXPECT_TRUE(log_.contains("slot 2, board 5 wait for FRU SEEPROM power on timed out"));
  EXPECT_FALSE(log_.contains("slot 2, board 5 NOT ready"));
  EXPECT_EQ(clock.sleeps(), 0);
}

// The first three calls only record; the last one goes over what they left. Of the three types
// only TYPE_PROC is entered for slot 1. That is the reverse of fruReadTimeoutValue, where TYPE_CPU
// at LOC_IO has 300 seconds and TYPE_PROC has 0, so neither rule can be derived from the other.
TEST_F(SeepromCheckTests, SlotOneRecordsOnlyProcessorParts) {
  tarntest::FakeClock clock;
  FRUContainerNode::seepromCheck(tarn::TYPE_CPU, tarn::LOC_IO, 2, false);
  FRUContainerNode::seepromCheck(tarn::TYPE_HPCI, tarn::LOC_IO, 3, false);
  FRUContainerNode::seepromCheck(tarn::TYPE_PROC, tarn::LOC_IO, 1, false);
  FRUContainerNode::seepromCheck(tarn::TYPE_CP, tarn::LOC_CP, 0, true);
  EXPECT_TRUE(log_.contains("slot 1, board 1 READY"));
  EXPECT_FALSE(log_.contains("slot 1, board 2 READY"));
  EXPECT_FALSE(log_.contains("slot 1, board 3 READY"));
}

TEST_F(SeepromCheckTests, DisabledByEnvironment) {
  setReady("SB3", false);
  tarntest::FakeClock clock;
  setenv("DISABLE_POWERON_WAIT", "", 1);
  FRUContainerNode::seepromCheck(tarn::TYPE_CPU, tarn::LOC_SB, 3, true);
  // The variable is removed before the next call so that the wait is on again. SB3 is still
  // silent, so an entry left behind by the first call would show both in the log and in the
  // sleeps.
  unsetenv("DISABLE_POWERON_WAIT");
  EXPECT_EQ(clock.sleeps(), 0);
  EXPECT_FALSE(log_.contains("seepromCheck("));
  // Nothing was recorded for board 3.
  FRUContainerNode::seepromCheck(tarn::TYPE_CPU, tarn::LOC_SB, 2, true);
  EXPECT_FALSE(log_.contains("board 3"));
  EXPECT_EQ(clock.sleeps(), 0);
}

TEST_F(SeepromCheckTests, BoardOutsideTheTablesIsRefused) {
  tarntest::FakeClock clock;
  // One number below zero, then 18, then one far beyond. The refusal ends the call before any
  // waiting, which is why the message about the finished wait check is missing and the clock
  // stands still.
  for (const int board : {-1, 18, 1000000}) {
    FRUContainerNode::seepromCheck(tarn::TYPE_CPU, tarn::LOC_SB, board, true);
    EXPECT_TRUE(
        log_.contains("seepromCheck(slot 0, board " + std::to_string(board) + "): no such board"));
  }
  EXPECT_FALSE(log_.contains("wait check done"));
  EXPECT_EQ(clock.sleeps(), 0);
}

// Both numbers in the message come from the component: LOC_EX is slot 2, and the board number is
// read from the name EX2.
TEST_F(SeepromCheckTests, ComponentFormUsesItsNumber) {
  tarntest::FakeClock clock;
  TARNComponent board;
  ASSERT_EQ(board.initComponent("EX2"), 0);
  FRUContainerNode::seepromCheck(board, true);
  EXPECT_TRUE(log_.contains("slot 2, board 2 READY"));
}

// The power control's answer for the node's board; the centerplane is off only with both
// centerplane support boards off.
TEST_F(SeepromCheckTests, BoardIsPoweredOnAsksThePowerControl) {
  sim::changeChassis([](sim::Chassis& c) {
    c.setPowered("SB3", false);
    c.setPowered("CS0", false);
  });
  // SB2 has power but its SEEPROMs are not ready. It must still count as on, since power and
  // readiness are separate questions.
  setReady("SB2", false);
  struct Case {
    const char* component;
    bool on;
  };
  const Case cases[] = {{"SB3", false}, {"SB2", true}, {"EX3", true}, {"CS0", false},
                        {"CS1", true},  {"CP0", true}, {"PS0", true}};
  // A node without a container will do here: boardIsPoweredOn works from the component, which the
  // loop replaces for each case.
  FRUContainerNode node;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.component);
    ASSERT_EQ(node.component.initComponent(c.component), 0);
    EXPECT_EQ(node.boardIsPoweredOn(), c.on);
  }
  sim::changeChassis([](sim::Chassis& c) { c.setPowered("CS1", false); });
  ASSERT_EQ(node.component.initComponent("CP0"), 0);
  EXPECT_FALSE(node.boardIsPoweredOn());
  EXPECT_TRUE(log_.contains("boardIsPoweredOn(slot 4, board 0) called"));
}

// --- Debug output ---

using DebugTests = FruNodeTest;

// Of 600 characters the first 511 are logged: the log must hold a run of 511 and no run of 512.
// Nothing reaches standard output yet, although the log receives the messages.
TEST_F(DebugTests, MessagesAreCutAt511AndLoggedAsData) {
  FRUContainerNode node("SB3", false);
  testing::internal::CaptureStdout();
  node.fruDebugMsg("%s", std::string(600, 'a').c_str());
  // This argument contains conversion marks of its own. If the finished text were used as a format
  // once more, "%s" would read an argument that does not exist and "%n" would write through one.
  node.fruDebugMsg("%s", "100%s %n done");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_TRUE(log_.contains(std::string(511, 'a')));
  EXPECT_FALSE(log_.contains(std::string(512, 'a')));
  EXPECT_TRUE(log_.contains("100%s %n done"));

  // fruTest() switches on printing to standard output for this node, so the next message appears
  // there in full.
  EXPECT_EQ(node.fruTest(), 0);
  testing::internal::CaptureStdout();
  node.fruDebugMsg("node %d\n", 7);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "node 7\n");
}

// --- Segments, fields and elements ---

using SegmentTests = FruNodeTest;

TEST_F(SegmentTests, CreateSegmentIfNeeded) {
  FRUContainerNode node("SB3", false);
  ASSERT_EQ(node.createSegmentIfNeeded("ST", 148, 4, 4, 7, 7, 7), FRU_SUCCESS);
  fru_segdef_t def{};
  ASSERT_EQ(node.getSegment("ST", def), FRU_SUCCESS);
  EXPECT_EQ(def.version, 1u);
  EXPECT_STREQ(def.name, "ST");
  // Five values of 3 bits each, the first in the highest place: 4<<12, 4<<9, 7<<6, 7<<3 and 7 give
  // 0x4000 + 0x800 + 0x1FF = 0x49FF.
  EXPECT_EQ(def.desc, 0x49FFu);
  EXPECT_EQ(def.size, 148u);
  EXPECT_EQ(def.address, 0u);
  EXPECT_EQ(def.hw_desc, 0u);
  // A second call for the same segment succeeds as well and creates nothing. The result does not
  // tell the two cases apart; only the log does.
  EXPECT_EQ(node.createSegmentIfNeeded("ST", 148, 4, 4, 7, 7, 7), FRU_SUCCESS);
  EXPECT_TRUE(log_.contains("createSegmentIfNeeded(ST): segment exists already."));
  // Descriptor values are cut to 3 bits each.
  ASSERT_EQ(node.createSegmentIfNeeded("XY", 16, 9, 0, 0, 0, 15), FRU_SUCCESS);
  ASSERT_EQ(node.getSegment("XY", def), FRU_SUCCESS);
  // 9 is binary 1001 and is cut to 001, 15 is 1111 and is cut to 111. Without the cut the 9 would
  // also set bit 15, which lies outside the five fields.
  EXPECT_EQ(def.desc, (1u << 12) | 7u);

  // A name of a single character is refused with the same result as a null name.
  EXPECT_EQ(node.createSegmentIfNeeded("S", 148, 4, 4, 7, 7, 7), FRU_INVALID_SEGMENT);
  EXPECT_EQ(node.createSegmentIfNeeded(nullptr, 148, 4, 4, 7, 7, 7), FRU_INVALID_SEGMENT);
  EXPECT_EQ(node.removeSegment("XY"), FRU_SUCCESS);
  EXPECT_EQ(node.getSegment("XY", def), FRU_INVALID_SEGMENT);
}

TEST_F(SegmentTests, BadArgumentsAreRefusedBeforeTheLibrary) {
  FRUContainerNode node("SB3", false);
  fru_segdef_t def{};
  unsigned char buffer[8];
  unsigned length = 0;
  unsigned char count = 0;
  struct Case {
    const char* what;
    std::function<int()> call;
    int result;
  };
  // The bare numbers are fru_errno_t values, listed in ErrorStringTests: 6 is "invalid segment"
  // and 21 is "general failure". searchForRecord and getIterationCount give 21 for null and empty
  // names; the other calls give 6, even where the bad argument is a record, a field or a buffer.
  const Case cases[] = {
      {"removeSegment", [&] { return node.removeSegment(nullptr); }, 6},
      {"getSegment", [&] { return node.getSegment(nullptr, def); }, 6},
      {"addElement segment", [&] { return node.addElement(nullptr, "ManR"); }, 6},
      {"addElement record", [&] { return node.addElement("SD", nullptr); }, 6},
      {"deleteElement", [&] { return node.deleteElement("SD", nullptr); }, 6},
      {"deleteIteratedElement", [&] { return node.deleteIteratedElement(nullptr, "R", 1); }, 6},
      {"setField", [&] { return node.setField("ST", nullptr, 0, nullptr); }, 6},
      {"getField buffer", [&] { return node.getField("ST", "/R/F", 8, nullptr, length); }, 6},
      {"getField segment", [&] { return node.getField(nullptr, "/R/F", 8, buffer, length); }, 6},
      {"searchForRecord empty", [&] { return node.searchForRecord("FD", ""); }, 21},
      {"searchForRecord null", [&] { return node.searchForRecord(nullptr, "R"); }, 21},
      {"getIterationCount empty", [&] { return node.getIterationCount("", "R", count); }, 21},
      {"getIterationCount null", [&] { return node.getIterationCount("FD", nullptr, count); }, 21},
      {"addElementIfNeeded", [&] { return node.addElementIfNeeded(nullptr, "R"); }, 6},
  };
  // A fault on every operation would be taken by any call that reached the library.
  keel::injectFault("fru_get_segment_def", FRU_DATA_NOT_FOUND, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.call(), c.result);
  }
  // Had one of the cases called fru_get_segment_def, it would have used up the single fault, and
  // this call would get the library's own answer instead.
  EXPECT_EQ(fru_get_segment_def(node.nodeHandle, "ST", &def), FRU_DATA_NOT_FOUND);
}

TEST_F(SegmentTests, FieldsAndRecords) {
  FRUContainerNode node("SB3", false);
  ASSERT_EQ(node.createSTSegmentIfNeeded(), FRU_SUCCESS);
  // Two misses that a caller can tell apart: a segment that exists without the record gives
  // FRU_DATA_NOT_FOUND, and a segment that does not exist gives FRU_INVALID_SEGMENT.
  EXPECT_EQ(node.searchForRecord("ST", "Status_CurrentR"), FRU_DATA_NOT_FOUND);
  EXPECT_EQ(node.searchForRecord("XX", "Status_CurrentR"), FRU_INVALID_SEGMENT);
  ASSERT_EQ(node.addElementIfNeeded("ST", "Status_CurrentR"), FRU_SUCCESS);
  EXPECT_EQ(node.searchForRecord("ST", "Status_CurrentR"), FRU_SUCCESS);
  // A second call finds it and adds nothing.
  ASSERT_EQ(node.addElementIfNeeded("ST", "Status_CurrentR"), FRU_SUCCESS);

  // The field is 8 bytes long with the value in the last one. GetFieldMakesThreePasses finds the
  // status stored by writeStatusCurrentRecord in that same place.
  unsigned char value[8] = {0, 0, 0, 0, 0, 0, 0, 0x42};
  ASSERT_EQ(node.setField("ST", "/Status_CurrentR/Status", 8, value), FRU_SUCCESS);
  unsigned char eight[8] = {};
  unsigned length = 0;
  EXPECT_EQ(node.getField("ST", "/Status_CurrentR/Status", 8, eight, length), FRU_SUCCESS);
  EXPECT_EQ(length, 8u);
  EXPECT_EQ(eight[7], 0x42);
  // A buffer smaller than the field is an error and not a short read. Nothing is copied, as the
  // untouched 1 and 4 show, yet length is set to the 8 bytes the field has, so a caller can learn
  // the size it needs.
  unsigned char four[4] = {1, 2, 3, 4};
  EXPECT_EQ(node.getField("ST", "/Status_CurrentR/Status", 4, four, length), FRU_INVALID_DATA_SIZE);
  EXPECT_EQ(length, 8u);
  EXPECT_EQ(four[0], 1);
  EXPECT_EQ(four[3], 4);

  EXPECT_EQ(node.deleteElement("ST", "Status_CurrentR"), FRU_SUCCESS);
  EXPECT_EQ(node.searchForRecord("ST", "Status_CurrentR"), FRU_DATA_NOT_FOUND);
}

TEST_F(SegmentTests, IterationsCountAndDelete) {
  FRUContainerNode node("SB3", false);
  ASSERT_EQ(node.createFDSegmentIfNeeded(), FRU_SUCCESS);
  // 99 is a marker: a failure leaves count as it was, unlike the handle in getNodeHandle, which a
  // failed walk sets to 0. Callers must look at the result before they use count.
  unsigned char count = 99;
  EXPECT_EQ(node.getIterationCount("FD", "Status_EventsR", count), FRU_DATA_NOT_FOUND);
  EXPECT_EQ(count, 99);
  // The record has to exist before it can take iterations, and it starts with none: three appends
  // through "[+]" bring the count to exactly 3. An append needs no data, hence the size 0 and the
  // null pointer.
  ASSERT_EQ(node.addElement("FD", "Status_EventsR"), FRU_SUCCESS);
  for (int i = 0; i < 3; ++i)
    ASSERT_EQ(node.setField("FD", "/Status_EventsR[+]", 0, nullptr), FRU_SUCCESS);
  EXPECT_EQ(node.getIterationCount("FD", "Status_EventsR", count), FRU_SUCCESS);
  EXPECT_EQ(count, 3);
  // The index is part of the record's name, so "[1]" removes the middle one of the three and the
  // count drops to 2.
  EXPECT_EQ(node.deleteIteratedElement("FD", "Status_EventsR[1]", 0), FRU_SUCCESS);
  EXPECT_EQ(node.getIterationCount("FD", "Status_EventsR", count), FRU_SUCCESS);
  EXPECT_EQ(count, 2);
}

// A failing read gets three passes of 26 attempts, the segment list re-read between them.
TEST_F(SegmentTests, GetFieldMakesThreePasses) {
  FRUContainerNode node("SB3", false);
  tarntest::FakeClock clock;
  // Three passes of 26 attempts make 78 reads, and with 25 sleeps in each pass 3 x 25 = 75 sleeps.
  // 1000 faults are enough to make every one of those reads fail.
  keel::injectFault("fru_read_field", FRU_IO_ERROR, 1000);
  unsigned char buffer[8];
  unsigned length = 0;
  EXPECT_EQ(node.getField("ST", "/Status_CurrentR/Status", 8, buffer, length), FRU_IO_ERROR);
  EXPECT_EQ(clock.sleeps(), 75);
  EXPECT_TRUE(log_.contains("returning 2: I/O error"));

  // A read that fails once is found on the second pass.
  keel::clearInjectedFaults();
  // This test creates no segment beforehand: the write makes ST and the record in it.
  ASSERT_EQ(node.writeStatusCurrentRecord(0x33, 1000), FRU_SUCCESS);
  // FRU_DATA_NOT_FOUND ends a pass without retries, so this single fault uses up the first pass
  // and the value can only come from the second.
  keel::injectFault("fru_read_field", FRU_DATA_NOT_FOUND, 1);
  EXPECT_EQ(node.getField("ST", "/Status_CurrentR/Status", 8, buffer, length), FRU_SUCCESS);
  EXPECT_EQ(buffer[7], 0x33);
}

// The position in the table is the error code itself, so a text that is added or moved in the
// middle shifts the meaning of all codes after it. Other tests rely on the same numbering, for
// example 2 for the I/O error in the getField message.
TEST(ErrorStringTests, Table) {
  const char* const texts[] = {"success",
                               "node not found",
                               "I/O error",
                               "no registry definition",
                               "not a container",
                               "invalid handle",
                               "invalid segment",
                               "invalid path",
                               "invalid element",
                               "invalid data size",
                               "duplicate segment",
                               "not a field",
                               "no space available",
                               "data not found",
                               "iteration full",
                               "invalid permission",
                               "feature not supported",
                               "element is not tagged",
                               "failed to read container device",
                               "segment corrupt",
                               "data corrupt",
                               "general failure",
                               "walk terminate"};
  for (int code = 0; code <= 22; ++code)
    EXPECT_STREQ(FRUContainerNode::errorString(static_cast<fru_errno_t>(code)), texts[code]);
  // The codes just outside the range, 23 above and -1 below, must still give a string that can be
  // printed, and must not be used as an index into the table.
  EXPECT_STREQ(FRUContainerNode::errorString(static_cast<fru_errno_t>(23)), "");
  EXPECT_STREQ(FRUContainerNode::errorString(static_cast<fru_errno_t>(-1)), "");
}

}  // namespace
