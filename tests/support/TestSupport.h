#pragma once
// Small fixtures shared by the tests: a fresh root directory, a capture of the message log,
// and a clock that a test moves by hand.

#include <sys/types.h>
#include <time.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "framework/Log.h"
#include "tarn/Clock.h"

namespace tarntest {

// A fresh, empty root under the temporary directory, set as TARN_ROOT for its lifetime.
class TempRoot {
 public:
  TempRoot();
  ~TempRoot();
  TempRoot(const TempRoot&) = delete;
  TempRoot& operator=(const TempRoot&) = delete;

  const std::string& dir() const { return dir_; }
  // A path under the root ("/etc/opt/VLMRTARN" gives <root>/etc/opt/VLMRTARN).
  std::string path(const std::string& absolute) const { return dir_ + absolute; }
  // Creates the directories of an absolute system path under the root.
  void makeDirs(const std::string& absolute) const;
  void writeFile(const std::string& absolute, const std::string& contents) const;
  std::string readFile(const std::string& absolute) const;

 private:
  std::string dir_;
  std::string previous_;
  bool hadPrevious_ = false;
};

// Captures what is logged while it lives, at every level.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  std::vector<fw::LogRecord> records() const;
  // Whether some record's text contains the given text.
  bool contains(const std::string& text) const;
  // Whether some record carries the framework message identifier.
  bool containsId(int id) const;

 private:
  mutable std::mutex mutex_;
  std::vector<fw::LogRecord> records_;
};

// A clock that moves only when told to, or when something sleeps on it.
class FakeClock {
 public:
  FakeClock();
  ~FakeClock();
  void advance(int64_t nanos);
  int64_t monotonic() const;
  time_t wallSeconds() const;
  // How long sleeps have asked for in all, and how often.
  int64_t sleptNanos() const;
  int sleeps() const;

 private:
  const tarn::clock::Hooks* previous_;
};

// Path of the build tree (for programs the end-to-end tests run).
std::string buildDir();

// Runs a command through /bin/sh with the given standard input, capturing its outputs.
struct RunResult {
  int status;  // exit status, or 128 + signal
  std::string out;
  std::string err;
};
RunResult run(const std::string& command, const std::string& input = "");
// A program of the build tree ("cmd/platprop/platprop") as one shell word, and a run of it.
std::string builtProgram(const std::string& relative);
RunResult runBuilt(const std::string& relative, const std::string& args,
                   const std::string& input = "");

// A compiled message catalogue (GNU .mo, no hash table) holding the given translations; the
// empty id's text is the catalogue's header.
std::string moFile(const std::map<std::string, std::string>& translations);

// Whether a program is found on PATH.
bool installed(const std::string& program);

// The character classes of a locale (LC_CTYPE) while the object lives; the previous ones come
// back with it. available() is false when the locale is not generated on this machine.
class CtypeLocale {
 public:
  explicit CtypeLocale(const char* name);
  ~CtypeLocale();
  CtypeLocale(const CtypeLocale&) = delete;
  CtypeLocale& operator=(const CtypeLocale&) = delete;
  bool available() const { return available_; }
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  std::string previous_;
  bool available_;
};

// Whether some holder has the lock of the file now at path (flock, exclusive or shared): a probe
// through an opening of its own that does not wait. False when the file is not there.
bool lockHeldElsewhere(const std::string& path);

// Runs work in a child process, which a test may limit or make unprivileged without touching its
// own process, and gives back its result (-1 when the child died).
int inChild(const std::function<int()>& work);

// Another process holding the flock of the file at path (made when missing) until it goes; it
// may also be stopped, as a holder stopped by a person at its terminal would be.
class FlockHolder {
 public:
  explicit FlockHolder(const std::string& path, bool shared = false);
  ~FlockHolder();
  FlockHolder(const FlockHolder&) = delete;
  FlockHolder& operator=(const FlockHolder&) = delete;
  pid_t pid() const { return pid_; }
  void stop() const;

 private:
  pid_t pid_ = -1;
};

// The bound of every bounded lock wait of this process while it lives, in nanoseconds.
class LockWaitBound {
 public:
  explicit LockWaitBound(int64_t nanos);
  ~LockWaitBound();
  LockWaitBound(const LockWaitBound&) = delete;
  LockWaitBound& operator=(const LockWaitBound&) = delete;

 private:
  int64_t previous_;
};

// The user nobody and the group nogroup, to whom the permission bits of a test's files apply.
constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;
// What asUser gives back when the child could not become the user.
constexpr int kCannotBecomeUser = -1000;
// Runs work in a child process as the user and group given, with no other groups, and gives
// back its result; kCannotBecomeUser when the child could not drop root, -1 when it died.
int asUser(uid_t user, gid_t group, const std::function<int()>& work);

}  // namespace tarntest

// Ends the test when a program it needs is not installed: a failure in CI, where
// scripts/install-deps.sh has installed it, and a skip on a machine without it elsewhere.
#define TARN_REQUIRE_PROGRAM(program)                                                   \
  do {                                                                                  \
    if (!tarntest::installed(program)) {                                                \
      if (getenv("CI") != nullptr)                                                      \
        FAIL() << (program) << " is missing: scripts/install-deps.sh installs it";      \
      GTEST_SKIP() << (program) << " is missing (scripts/install-deps.sh installs it)"; \
    }                                                                                   \
  } while (false)

// Ends the test when the locale it runs under is not generated: a failure in CI, where
// scripts/install-deps.sh generates it, and a skip on a machine without it elsewhere.
#define TARN_REQUIRE_LOCALE(ctypeLocale)                                                       \
  do {                                                                                         \
    if (!(ctypeLocale).available()) {                                                          \
      if (getenv("CI") != nullptr)                                                             \
        FAIL() << (ctypeLocale).name() << " is missing: scripts/install-deps.sh generates it"; \
      GTEST_SKIP() << (ctypeLocale).name()                                                     \
                   << " is not generated (scripts/install-deps.sh generates it)";              \
    }                                                                                          \
  } while (false)
