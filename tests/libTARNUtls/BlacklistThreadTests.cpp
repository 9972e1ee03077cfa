// Threads of one process changing one blacklist file at once, through one shared object (the
// component forms, under its mutex) and through objects of their own (the entry forms, under
// the file's lock alone), end with exactly the entries they left.

#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <string>
#include <thread>
#include <vector>

#include "BlacklistFixture.h"

namespace {

class BlacklistThreadTest : public tarntest::BlacklistFixture {};

TEST_F(BlacklistThreadTest, ThreadsChangingOneFileLoseNothing) {
  constexpr int kShared = 4, kOwn = 4, kRounds = 12;
  BlacklistUtls shared(path_.c_str());
  std::vector<std::thread> threads;
  std::vector<int> failures(kShared + kOwn, 0);
  // Shared-object threads work on the processors of their own system boards.
  for (int t = 0; t < kShared; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        const std::string board = "SB" + std::to_string(t * 4 + round / 4);
        TARNComponent comp;
        if (comp.initComponent((board + "/P" + std::to_string(round % 4)).c_str()) != 0 ||
            shared.addBlacklist(comp) != 0)
          ++failures[t];
        if (round % 4 == 3) {
          comp.index1 = 0;
          if (shared.removeBlacklist(comp) != 0) ++failures[t];
        }
        std::list<TARNComponent> read;
        if (shared.getBlacklist(read) != 0) ++failures[t];
      }
    });
  }
  for (int t = 0; t < kOwn; ++t) {
    threads.emplace_back([&, t] {
      BlacklistUtls own(path_.c_str());
      for (int round = 0; round < kRounds; ++round) {
        xcp_parse_blacklist_t e =
            entry("memport " + std::to_string(t) + ".1." + std::to_string(round));
        if (own.addBlacklist(e) != 0) ++failures[kShared + t];
        if (round % 2 == 1) {
          e.comps[0][2] = round - 1;
          if (own.removeBlacklist(e) != 0) ++failures[kShared + t];
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<int>(kShared + kOwn, 0));

  std::vector<std::string> expected;
  for (int t = 0; t < kShared; ++t)
    for (int round = 0; round < kRounds; ++round)
      if (round % 4 != 0)
        expected.push_back("port    \t" + std::to_string(t * 4 + round / 4) + ".0." +
                           std::to_string(round % 4) + "\t\t");
  for (int t = 0; t < kOwn; ++t)
    for (int round = 1; round < kRounds; round += 2)
      expected.push_back("memport \t" + std::to_string(t) + ".1." + std::to_string(round) + "\t\t");
  std::sort(expected.begin(), expected.end());

  std::vector<std::string> got;
  const std::string text = readBlacklist();
  for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    got.push_back(text.substr(start, end - start));
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, expected);
}

}  // namespace
