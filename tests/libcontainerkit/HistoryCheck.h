#pragma once
// History entries that name their writer, and the check that a history made by many writers
// at once holds only whole entries and lost none but the oldest.

#include <gtest/gtest.h>
#include <stdio.h>

#include <map>
#include <string>
#include <utility>

#include "tarn/FRUContainerNode.h"

namespace tarntest {

constexpr unsigned kHistoryKept = 10;

// Every field of the entry is derived from (process, thread, sequence number).
inline long taggedTime(int process, int thread, int seq) {
  return 1000000L + process * 10000L + thread * 100L + seq;
}

inline int appendTagged(FRUContainerNode& node, int process, int thread, int seq) {
  char message[128] = {};
  snprintf(message, sizeof message, "p%d t%d s%d", process, thread, seq);
  return node.writeStatusEventsRecord(
      taggedTime(process, thread, seq), static_cast<unsigned char>(thread),
      static_cast<unsigned char>(process), static_cast<unsigned char>(seq),
      static_cast<unsigned char>(process * 16 + thread),
      static_cast<unsigned>(taggedTime(process, thread, seq)) ^ 0x5A000000u, message);
}

// processes x threads writers made appends each; afterwards every entry is one writer's, no
// entry twice, and of each writer the entries kept are its newest ones.
inline void expectWholeHistory(FRUContainerNode& node, int processes, int threads, int appends) {
  const unsigned total = static_cast<unsigned>(processes * threads * appends);
  unsigned char count = 0;
  ASSERT_EQ(node.getIterationCount("FD", "Status_EventsR", count), FRU_SUCCESS);
  ASSERT_EQ(count, total < kHistoryKept ? total : kHistoryKept);
  std::map<std::pair<int, int>, std::pair<int, int>> kept;  // writer: lowest seq, how many
  for (unsigned char i = 0; i < count; ++i) {
    SCOPED_TRACE(testing::Message() << "instance " << static_cast<int>(i));
    long timestamp = 0;
    unsigned char newStatus = 0, oldStatus = 0, initiator = 0, component = 0;
    unsigned eventCode = 0;
    char message[128] = {};
    ASSERT_EQ(node.readStatusEventsRecord(timestamp, newStatus, oldStatus, initiator, component,
                                          eventCode, message, i, false),
              FRU_SUCCESS);
    int p = -1, t = -1, s = -1;
    ASSERT_EQ(sscanf(message, "p%d t%d s%d", &p, &t, &s), 3) << message;
    EXPECT_EQ(timestamp, taggedTime(p, t, s));
    EXPECT_EQ(newStatus, t);
    EXPECT_EQ(oldStatus, p);
    EXPECT_EQ(initiator, s);
    EXPECT_EQ(component, p * 16 + t);
    EXPECT_EQ(eventCode, static_cast<unsigned>(taggedTime(p, t, s)) ^ 0x5A000000u);
    auto& entry = kept[{p, t}];
    if (entry.second == 0) entry.first = s;
    EXPECT_EQ(s, entry.first + entry.second) << "a writer's entries are its newest, in order";
    ++entry.second;
  }
  for (const auto& writer : kept)
    EXPECT_EQ(writer.second.first + writer.second.second, appends)
        << "writer p" << writer.first.first << " t" << writer.first.second << " lost a newer entry";
}

}  // namespace tarntest
