// History appends to one FRU from several processes, each with several threads, at once.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>
#include <vector>

#include "FRUNodeTesting.h"
#include "HistoryCheck.h"
#include "tarn/FRUContainerNode.h"

namespace {

using ProcessTests = tarntest::FruNodeTest;

// A child process's part: its threads append, and its exit status says whether all succeeded.
[[noreturn]] void appendInChild(int process, int threads, int appends) {
  // The workers share this counter by reference, so it is atomic. A failed expectation inside a
  // child would never reach the parent's test result, so failures are counted here and turned into
  // the exit status.
  std::atomic<int> failures{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      FRUContainerNode node("SB3", false);
      for (int s = 0; s < appends; ++s)
        if (tarntest::appendTagged(node, process, t, s) != 0) ++failures;
    });
  }
  for (std::thread& w : workers) w.join();
  // _exit skips exit handlers, static destructors and the flushing of stdio buffers that fork
  // copied from the parent. Returning instead would let the child go on running the parent's
  // tests.
  _exit(failures == 0 ? 0 : 1);
}

void appendFromProcesses(int processes, int threads, int appends) {
  std::vector<pid_t> children;
  for (int p = 0; p < processes; ++p) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) appendInChild(p, threads, appends);
    children.push_back(pid);
  }
  // Waiting starts only after the last fork, so the children's appends can overlap.
  for (const pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child " << pid;
  }
}

TEST_F(ProcessTests, EveryEntryKeptWhenTheHistoryHasRoom) {
  appendFromProcesses(3, 1, 3);
  FRUContainerNode node("SB3", false);
  tarntest::expectWholeHistory(node, 3, 1, 3);
}

TEST_F(ProcessTests, FullHistoryDropsOnlyTheOldest) {
  appendFromProcesses(4, 3, 4);
  FRUContainerNode node("SB3", false);
  tarntest::expectWholeHistory(node, 4, 3, 4);
}

}  // namespace
