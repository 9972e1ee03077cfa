// Writers killed at random instants while they change a container: a status change by tarnstat
// (of a board, of a processor kept in its board's map, of the centerplane kept in its own
// container's map), an erase by tarnstat, history appends and the recoveries of a corrupt
// segment made in a child process. After every kill a reader holding the container's section
// must find each change whole or absent: every history entry whole, every chain of a part's
// entries unbroken, the newest entry agreeing with the status, and an erase either done or not.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "tarn/ComponentHealthStatus.h"
#include "tarn/FRUContainerNode.h"

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kKills = 25;
#else
constexpr int kKills = 100;
#endif

constexpr unsigned char kInitiator = 102;  // Field Engineer
constexpr unsigned char kEvent = 3;        // Diagnostic-detected error
// Statuses a map's nibble keeps whole.
constexpr unsigned char kStatuses[] = {0x20, 0xC0, 0x40, 0x00};

struct Entry {
  long time = 0;
  unsigned char newStatus = 0, oldStatus = 0, initiator = 0, part = 0;
  unsigned eventCode = 0;
  std::string message;
};

// A container as a reader holding its section finds it.
struct Seen {
  int statusRead = 0;
  unsigned char status = 0;
  int mapRead = 0;
  unsigned char map[31] = {};
  int historyRead = 0;
  std::vector<Entry> history;
};

Seen look(const char* container) {
  Seen seen;
  FRUContainerNode node(container, false);
  const FRUContainerNode::Section section(node);
  EXPECT_EQ(section.result(), 0);
  long time = 0;
  seen.statusRead = node.readStatusCurrentRecord(seen.status, time, false, false);
  unsigned char version = 0;
  seen.mapRead = node.readStatusProxy1Record(seen.map, time, version, false);
  unsigned char count = 0;
  seen.historyRead = node.getIterationCount("FD", "Status_EventsR", count);
  for (unsigned char i = 0; seen.historyRead == 0 && i < count; ++i) {
    Entry e;
    char message[129] = {};
    EXPECT_EQ(node.readStatusEventsRecord(e.time, e.newStatus, e.oldStatus, e.initiator, e.part,
                                          e.eventCode, message, i, false),
              FRU_SUCCESS);
    e.message = message;
    seen.history.push_back(e);
  }
  return seen;
}

unsigned char nibble(const Seen& seen, unsigned byte, unsigned which) {
  const unsigned char b = seen.map[byte];
  return static_cast<unsigned char>(which == 0 ? b & 0xF0 : (b & 0x0F) << 4);
}

// What one part of a container shows: its entries whole, chained, the newest one its status.
// Counts the faults it finds instead of stopping at the first, so that a run tells how often.
struct PartCheck {
  unsigned char part;
  std::function<bool(const Seen&, unsigned char&)> status;  // false: no status to compare
};

// How many kills left each kind of fault; each kill counts once per kind.
enum Fault {
  kHalfMade,     // an entry with a field missing
  kBrokenChain,  // an entry whose old status is not the one before's new status
  kFalseNewest,  // the newest entry disagrees with the status
  kMixed,        // an erase or a recovery neither done nor undone
  kFaultKinds
};

struct Faults {
  int kills[kFaultKinds] = {};
  int lastRun[kFaultKinds] = {-1, -1, -1, -1};
  int run = 0;
  std::string first;
  void note(Fault kind, const std::string& what) {
    if (lastRun[kind] == run) return;
    lastRun[kind] = run;
    ++kills[kind];
    if (first.empty()) first = what;
  }
  int total() const {
    return kills[kHalfMade] + kills[kBrokenChain] + kills[kFalseNewest] + kills[kMixed];
  }
};

bool wholeEntry(const Entry& e) {
  return e.message.rfind("run", 0) == 0 && e.initiator == kInitiator &&
         e.eventCode >> 24 == kEvent && e.time != 0;
}

void checkPart(const Seen& seen, const PartCheck& check, Faults& faults) {
  const Entry* previous = nullptr;
  for (const Entry& e : seen.history) {
    if (e.part != check.part) continue;
    if (!wholeEntry(e)) faults.note(kHalfMade, "half-made entry: \"" + e.message + "\"");
    if (previous && e.oldStatus != previous->newStatus)
      faults.note(kBrokenChain, "chain broken at \"" + e.message + "\"");
    previous = &e;
  }
  unsigned char status = 0;
  if (previous && check.status(seen, status) && status != previous->newStatus)
    faults.note(kFalseNewest, "newest entry \"" + previous->message + "\" says " +
                                  std::to_string(previous->newStatus) + ", status " +
                                  std::to_string(status));
}

class ChangeKillTests : public testing::Test {
 protected:
  void SetUp() override {
    const tarntest::RunResult r = tarntest::runBuilt("tools/platsim/platsim", "init");
    ASSERT_EQ(r.status, 0) << r.err;
  }

  // Starts what in a child: a program of the build tree, or a function.
  static pid_t start(const std::vector<std::string>& program, const std::function<void()>& what) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    if (program.empty()) {
      what();
      _exit(0);
    }
    freopen("/dev/null", "w", stdout);
    freopen("/dev/null", "w", stderr);
    std::vector<char*> argv;
    for (const std::string& arg : program) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }

  static void sleepNanos(long nanos) {
    timespec t{nanos / 1000000000L, nanos % 1000000000L};
    while (nanosleep(&t, &t) != 0) {
    }
  }

  // Runs the writer kKills times, each killed after a random delay within about the time it
  // takes unhindered; before each run, prepare; after it, check.
  void killLoop(const std::function<std::vector<std::string>(int)>& program,
                const std::function<void(int)>& inChild, const std::function<void(int)>& prepare,
                const std::function<void(int, Faults&)>& check, Faults& faults) {
    long longest = 0;
    for (int run = 0; run < 3; ++run) {
      prepare(run);
      const auto begin = std::chrono::steady_clock::now();
      const pid_t pid = start(program(run), [&] { inChild(run); });
      int status = 0;
      waitpid(pid, &status, 0);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "unhindered run " << run;
      longest = std::max<long>(longest, std::chrono::duration_cast<std::chrono::nanoseconds>(
                                            std::chrono::steady_clock::now() - begin)
                                            .count());
      faults.run = run;
      check(run, faults);
    }
    std::mt19937 random(20261225);
    std::uniform_int_distribution<long> delay(0, longest + longest / 5);
    for (int run = 3; run < 3 + kKills; ++run) {
      prepare(run);
      const pid_t pid = start(program(run), [&] { inChild(run); });
      sleepNanos(delay(random));
      kill(pid, SIGKILL);
      int status = 0;
      waitpid(pid, &status, 0);
      faults.run = run;
      check(run, faults);
    }
  }

  static std::vector<std::string> tarnstat(const std::vector<std::string>& args) {
    std::vector<std::string> argv{tarntest::buildDir() + "/cmd/tarnstat/tarnstat"};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
  }

  static std::vector<std::string> setBy(const std::string& location, int run) {
    return tarnstat({"-y", "-q", "set", location, std::to_string(kStatuses[run % 4]), "--reason",
                     "run" + std::to_string(run), "--initiator", std::to_string(kInitiator),
                     "--event", std::to_string(kEvent)});
  }

  static void setInProcess(const char* location, unsigned char status, int run) {
    char id[CHS_LOCATION_SIZE] = {};
    snprintf(id, sizeof id, "%s", location);
    ComponentHealthStatus chs(id);
    const std::string reason = "run" + std::to_string(run);
    ASSERT_EQ(chs.setComponentStatus(static_cast<ChsStatus_t>(status), 0,
                                     static_cast<ChsInitiator_t>(kInitiator),
                                     static_cast<ChsMajorEventCode_t>(kEvent), 0, 0,
                                     static_cast<ChsMessageType_t>(0), reason.c_str()),
              0);
  }

  // The container without status and history, damaged or not.
  static void reset(const char* container) {
    FRUContainerNode node(container, false);
    const FRUContainerNode::Section section(node);
    for (const char* segment : {"ST", "FD"}) {
      const fru_errno_t rc = node.removeSegment(segment);
      ASSERT_TRUE(rc == FRU_SUCCESS || rc == FRU_INVALID_SEGMENT) << segment << " " << rc;
    }
  }

  static void corrupt(const char* container, const char* segment) {
    const tarntest::RunResult r = tarntest::runBuilt(
        "tools/platsim/platsim",
        std::string("fru corrupt '") + FRUContainerNode(container, false).path + "' " + segment);
    ASSERT_EQ(r.status, 0) << r.err;
  }

  tarntest::TempRoot root_;
};

struct StatusCase {
  const char* location;
  const char* container;
  PartCheck part;
};

const StatusCase kStatusCases[] = {
    {"SB3",
     "SB3",
     {0,
      [](const Seen& s, unsigned char& status) {
        status = s.status;
        return true;
      }}},
    {"SB3/P1",
     "SB3",
     {0x50,
      [](const Seen& s, unsigned char& status) {
        status = nibble(s, 1, 1);
        return true;
      }}},
    {"CP0",
     "CP0",
     {1,
      [](const Seen& s, unsigned char& status) {
        status = nibble(s, 0, 0);
        return true;
      }}},
};

TEST_F(ChangeKillTests, AKilledStatusChangeIsWholeOrAbsent) {
  for (const StatusCase& c : kStatusCases) {
    SCOPED_TRACE(c.location);
    Faults faults;
    // Each run starts from a fresh chassis whose component has one whole entry, so that what a
    // check finds is the killed run's doing.
    const auto prepare = [&](int run) {
      reset(c.container);
      setInProcess(c.location, kStatuses[(run + 3) % 4], run);
    };
    killLoop([&](int run) { return setBy(c.location, run); }, [](int) {}, prepare,
             [&](int, Faults& f) { checkPart(look(c.container), c.part, f); }, faults);
    EXPECT_EQ(faults.total(), 0) << kKills << " kills: " << faults.kills[kHalfMade]
                                 << " half-made, " << faults.kills[kBrokenChain]
                                 << " broken chains, " << faults.kills[kFalseNewest]
                                 << " newest entries not the status; first: " << faults.first;
  }
}

TEST_F(ChangeKillTests, AKilledEraseIsDoneOrNot) {
  Faults faults;
  int done = 0, undone = 0;
  const auto prepare = [](int run) {
    char board[CHS_LOCATION_SIZE] = "SB3";
    ComponentHealthStatus(board).eraseStatusRecords();
    setInProcess("SB3", 0xC0, run);
    setInProcess("SB3/P1", 0xC0, run);
    setInProcess("SB3/P2", 0x40, run);
  };
  const auto check = [&](int, Faults& f) {
    const Seen s = look("SB3");
    const bool before = s.statusRead == 0 && s.status == 0xC0 && s.history.size() == 3 &&
                        nibble(s, 1, 1) == 0xC0 && nibble(s, 0, 0) == 0x40;
    const bool after = s.statusRead == FRU_INVALID_SEGMENT && s.mapRead == FRU_INVALID_SEGMENT &&
                       s.historyRead == FRU_DATA_NOT_FOUND;
    if (before) ++undone;
    if (after) ++done;
    if (!before && !after)
      f.note(kMixed, "status read " + std::to_string(s.statusRead) + ", " +
                         std::to_string(s.history.size()) + " entries, history read " +
                         std::to_string(s.historyRead));
  };
  killLoop(
      [](int) {
        return tarnstat({"-y", "-q", "erase", "SB3"});
      },
      [](int) {}, prepare, check, faults);
  RecordProperty("as_before", undone);
  RecordProperty("as_after", done);
  EXPECT_EQ(faults.kills[kMixed], 0)
      << kKills << " kills: " << undone << " as before, " << done << " as after, "
      << faults.kills[kMixed] << " mixed; first: " << faults.first;
}

TEST_F(ChangeKillTests, KilledHistoryAppendsAreWholeAndInOrder) {
  Faults faults;
  // Each child appends three entries run<r>.<i>, each changing the status by one.
  const auto append = [](int run) {
    FRUContainerNode node("SB3", false);
    for (int i = 0; i < 3; ++i) {
      char message[128] = {};
      snprintf(message, sizeof message, "run%d.%d", run, i);
      const int step = run * 3 + i;
      node.writeStatusEventsRecord(1000 + step, static_cast<unsigned char>(step + 1),
                                   static_cast<unsigned char>(step), kInitiator, 0,
                                   static_cast<unsigned>(kEvent) << 24, message);
    }
  };
  const auto check = [&](int, Faults& f) {
    const Seen s = look("SB3");
    const Entry* previous = nullptr;
    for (const Entry& e : s.history) {
      int run = -1, i = -1;
      if (!wholeEntry(e) || sscanf(e.message.c_str(), "run%d.%d", &run, &i) != 2 ||
          e.newStatus != static_cast<unsigned char>(run * 3 + i + 1) ||
          e.time != 1000 + run * 3 + i)
        f.note(kHalfMade, "half-made entry: \"" + e.message + "\"");
      // A killed child's later appends never happened; the next child goes on from its own.
      else if (previous && e.time <= previous->time)
        f.note(kBrokenChain, "out of order at \"" + e.message + "\"");
      previous = &e;
    }
  };
  const auto prepare = [](int) {
    char board[CHS_LOCATION_SIZE] = "SB3";
    ComponentHealthStatus(board).eraseStatusRecords();
  };
  killLoop([](int) { return std::vector<std::string>(); }, append, prepare, check, faults);
  EXPECT_EQ(faults.total(), 0) << kKills << " kills: " << faults.kills[kHalfMade] << " half-made, "
                               << faults.kills[kBrokenChain]
                               << " out of order; first: " << faults.first;
}

// A recovery of a corrupt segment, killed: the segment is still corrupt, or recovered whole.
struct RecoveryCase {
  const char* segment;
  fru_errno_t (FRUContainerNode::*recover)();
  std::function<bool(const Seen&)> recovered;
};

const RecoveryCase kRecoveries[] = {
    {"ST", &FRUContainerNode::reCreateSTSegment,
     [](const Seen& s) {
       return s.statusRead == 0 && s.status == 0x40 && nibble(s, 1, 1) == 0xC0 &&
              s.history.size() == 3 && s.history.back().part == 0 &&
              s.history.back().newStatus == 0x40 && s.history.back().oldStatus == 0x40;
     }},
    {"FD", &FRUContainerNode::reCreateFDSegment,
     [](const Seen& s) {
       return s.statusRead == 0 && s.status == 0x40 && s.history.size() == 1 &&
              s.history.back().part == 0 && s.history.back().newStatus == 0x40;
     }},
};

TEST_F(ChangeKillTests, AKilledRecoveryIsDoneOrNot) {
  for (const RecoveryCase& c : kRecoveries) {
    SCOPED_TRACE(c.segment);
    Faults faults;
    int done = 0, undone = 0;
    const auto prepare = [&](int run) {
      reset("SB3");  // an erase would not take a corrupt segment away
      setInProcess("SB3", 0x40, run);
      setInProcess("SB3/P1", 0xC0, run);
      corrupt("SB3", c.segment);
    };
    const auto check = [&](int, Faults& f) {
      const Seen s = look("SB3");
      const bool stillCorrupt =
          (c.segment[0] == 'S' ? s.statusRead : s.historyRead) == FRU_SEGMENT_CORRUPT;
      if (stillCorrupt) ++undone;
      if (c.recovered(s)) ++done;
      if (!stillCorrupt && !c.recovered(s))
        f.note(kMixed, "status read " + std::to_string(s.statusRead) + " status " +
                           std::to_string(s.status) + ", " + std::to_string(s.history.size()) +
                           " entries");
    };
    killLoop([](int) { return std::vector<std::string>(); },
             [&](int) { (FRUContainerNode("SB3", false).*c.recover)(); }, prepare, check, faults);
    RecordProperty(std::string(c.segment) + "_as_before", undone);
    RecordProperty(std::string(c.segment) + "_as_after", done);
    EXPECT_EQ(faults.kills[kMixed], 0)
        << kKills << " kills: " << undone << " as before, " << done << " as after, "
        << faults.kills[kMixed] << " mixed; first: " << faults.first;
  }
}

}  // namespace
