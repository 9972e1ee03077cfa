/*
 * Gives tests control over what surrounds the code they run: its root directory, log, clock,
 * locale, locks, user and child processes. Most of the classes change something process-wide in
 * their constructor and put it back in their destructor, so objects of one kind have to end in the
 * reverse order of their creation. Programs go through run(), which hands back status and outputs
 * once the command has ended. Work that needs a process of its own goes through inChild(), on
 * which asUser() is built.
 */
#include "TestSupport.h"

#include <fcntl.h>
#include <grp.h>
#include <locale.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tarn/FileLock.h"

namespace tarntest {

TempRoot::TempRoot() {
  std::string pattern = std::filesystem::temp_directory_path().string() + "/tarnroot.XXXXXX";
  // mkdtemp writes the chosen name over the X's, so it needs a writable buffer with its own
  // terminating null.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  dir_ = buf.data();
  // The old value is copied before setenv can invalidate the pointer. The flag tells a variable
  // that was unset from one that was empty.
  if (const char* old = getenv("TARN_ROOT")) {
    hadPrevious_ = true;
    previous_ = old;
  }
  setenv("TARN_ROOT", dir_.c_str(), 1);
}

TempRoot::~TempRoot() {
  if (hadPrevious_)
    setenv("TARN_ROOT", previous_.c_str(), 1);
  else
    unsetenv("TARN_ROOT");
  // With an error code remove_all reports a failure instead of throwing, which a destructor must
  // not do.
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

void TempRoot::makeDirs(const std::string& absolute) const {
  std::filesystem::create_directories(path(absolute));
}

void TempRoot::writeFile(const std::string& absolute, const std::string& contents) const {
  std::filesystem::create_directories(std::filesystem::path(path(absolute)).parent_path());
  std::ofstream out(path(absolute), std::ios::binary | std::ios::trunc);
  out << contents;
}

// A file that cannot be opened reads as an empty string, so this does not tell a missing file from
// an empty one.
std::string TempRoot::readFile(const std::string& absolute) const {
  std::ifstream in(path(absolute), std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The sink keeps a pointer to this object and locks because threads may log at the same time. Use
// one capture at a time: the destructor clears the sink rather than restoring an earlier one.
LogCapture::LogCapture() {
  fw::setLogThreshold(0);
  fw::setLogSink([this](const fw::LogRecord& r) {
    std::lock_guard<std::mutex> lock(mutex_);
    records_.push_back(r);
  });
}

LogCapture::~LogCapture() {
  fw::setLogSink(nullptr);
  fw::setLogThreshold(-1);
}

std::vector<fw::LogRecord> LogCapture::records() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return records_;
}

bool LogCapture::contains(const std::string& text) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const fw::LogRecord& r : records_)
    if (r.text.find(text) != std::string::npos) return true;
  return false;
}

bool LogCapture::containsId(int id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const fw::LogRecord& r : records_)
    if (r.id == id) return true;
  return false;
}

namespace {

// The hooks are plain functions without an object to work on, so the fake time lives here and is
// shared by the whole process.
std::atomic<int64_t> fakeMonotonic{0};
std::atomic<int64_t> fakeWallBase{1700000000};
std::atomic<int64_t> fakeSlept{0};
std::atomic<int> fakeSleeps{0};

// Wall time is the base plus the monotonic time, so both move together: at 2500000000 ns it is
// 1700000002 s and 500000000 ns.
timespec fakeRealtime() {
  int64_t nanos = fakeMonotonic.load();
  return timespec{static_cast<time_t>(fakeWallBase.load() + nanos / 1000000000),
                  static_cast<long>(nanos % 1000000000)};
}
int64_t fakeMonotonicNanos() { return fakeMonotonic.load(); }
// Returns at once after moving the clock by the time asked for: 1 s and 500000000 ns add
// 1500000000. It is never interrupted, so the remaining time is not filled in.
int fakeSleep(const timespec* request, timespec*) {
  int64_t nanos = static_cast<int64_t>(request->tv_sec) * 1000000000 + request->tv_nsec;
  fakeMonotonic += nanos;
  fakeSlept += nanos;
  ++fakeSleeps;
  return 0;
}
constexpr tarn::clock::Hooks kFake{fakeRealtime, fakeMonotonicNanos, fakeSleep};

}  // namespace

// Time and counters are reset before the hooks go in. The monotonic clock starts at one second,
// which makes the first wall time 1700000001.
FakeClock::FakeClock() {
  fakeMonotonic = 1000000000;
  fakeSlept = 0;
  fakeSleeps = 0;
  previous_ = tarn::clock::setHooks(&kFake);
}
FakeClock::~FakeClock() { tarn::clock::setHooks(previous_); }
void FakeClock::advance(int64_t nanos) { fakeMonotonic += nanos; }
int64_t FakeClock::monotonic() const { return fakeMonotonic.load(); }
time_t FakeClock::wallSeconds() const { return fakeRealtime().tv_sec; }
int64_t FakeClock::sleptNanos() const { return fakeSlept.load(); }
int FakeClock::sleeps() const { return fakeSleeps.load(); }

std::string buildDir() {
  const char* dir = getenv("TARN_BUILD_DIR");
  return dir ? dir : ".";
}

namespace {
std::string slurp(int fd) {
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  return out;
}
}  // namespace

std::string builtProgram(const std::string& relative) {
  return "'" + buildDir() + "/" + relative + "'";
}

RunResult runBuilt(const std::string& relative, const std::string& args, const std::string& input) {
  return run(builtProgram(relative) + " " + args, input);
}

// Temporary files take the outputs because a pipe could fill up and block the command while the
// parent waits for it to end.
RunResult run(const std::string& command, const std::string& input) {
  char inName[] = "/tmp/tarnin.XXXXXX";
  char outName[] = "/tmp/tarnout.XXXXXX";
  char errName[] = "/tmp/tarnerr.XXXXXX";
  int inFd = mkstemp(inName);
  int outFd = mkstemp(outName);
  int errFd = mkstemp(errName);
  if (inFd < 0 || outFd < 0 || errFd < 0) throw std::runtime_error("mkstemp failed");
  if (!input.empty() &&
      write(inFd, input.data(), input.size()) != static_cast<ssize_t>(input.size()))
    throw std::runtime_error("write failed");
  // The child inherits this file offset, so without the rewind it would start reading at the end
  // of its input.
  lseek(inFd, 0, SEEK_SET);
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(inFd, 0);
    dup2(outFd, 1);
    dup2(errFd, 2);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  // The command's writes moved the offsets shared with the parent, so reading has to go back to
  // the start.
  lseek(outFd, 0, SEEK_SET);
  lseek(errFd, 0, SEEK_SET);
  RunResult r{WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), slurp(outFd),
              slurp(errFd)};
  close(inFd);
  close(outFd);
  close(errFd);
  unlink(inName);
  unlink(outName);
  unlink(errName);
  return r;
}

// Seven 32-bit words make the 28-byte header, then come two tables with 8 bytes, a length and an
// offset, for each entry. With two translations the tables start at 28 and 44 and the strings at
// 60.
std::string moFile(const std::map<std::string, std::string>& translations) {
  const uint32_t n = static_cast<uint32_t>(translations.size());
  const uint32_t originals = 28, translated = originals + 8 * n, strings = translated + 8 * n;
  std::string head, texts;
  auto word = [](std::string& out, uint32_t v) {
    out.append(reinterpret_cast<const char*>(&v), sizeof v);
  };
  for (uint32_t v : {0x950412deu, 0u, n, originals, translated, 0u, strings}) word(head, v);
  std::string originalTable, translatedTable;
  for (const auto& [id, text] : translations) {  // a std::map keeps the ids sorted, as required
    // The length leaves out the null that follows the string, while the offset of the next string
    // counts it.
    word(originalTable, static_cast<uint32_t>(id.size()));
    word(originalTable, strings + static_cast<uint32_t>(texts.size()));
    texts += id + '\0';
  }
  for (const auto& [id, text] : translations) {
    word(translatedTable, static_cast<uint32_t>(text.size()));
    word(translatedTable, strings + static_cast<uint32_t>(texts.size()));
    texts += text + '\0';
  }
  return head + originalTable + translatedTable + texts;
}

bool installed(const std::string& program) {
  return run("command -v '" + program + "' >/dev/null").status == 0;
}

// The current name is copied first because the next setlocale call may overwrite the string it was
// returned in.
CtypeLocale::CtypeLocale(const char* name)
    : name_(name), previous_(setlocale(LC_CTYPE, nullptr)), available_(false) {
  available_ = setlocale(LC_CTYPE, name) != nullptr;
}

CtypeLocale::~CtypeLocale() { setlocale(LC_CTYPE, previous_.c_str()); }

// Returns only once the child has reported that it holds the lock, so a test can rely on it at
// once.
FlockHolder::FlockHolder(const std::string& path, bool shared) {
  int ready[2];
  if (pipe(ready) != 0) throw std::runtime_error("pipe failed");
  pid_ = fork();
  if (pid_ == 0) {
    close(ready[0]);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
    const char taken = fd >= 0 && ::flock(fd, shared ? LOCK_SH : LOCK_EX) == 0 ? 'y' : 'n';
    if (write(ready[1], &taken, 1) != 1 || taken != 'y') _exit(1);
    for (;;) pause();
  }
  // With the parent's copy of the write end closed, a child that dies without answering gives end
  // of file instead of a read that never returns.
  close(ready[1]);
  char taken = 'n';
  const bool answered = read(ready[0], &taken, 1) == 1;
  close(ready[0]);
  if (!answered || taken != 'y') throw std::runtime_error("the holder could not lock " + path);
}

// SIGKILL also ends a holder that stop() has stopped. After the wait the process is gone, and its
// lock with it.
FlockHolder::~FlockHolder() {
  kill(pid_, SIGKILL);
  int status = 0;
  waitpid(pid_, &status, 0);
}

void FlockHolder::stop() const { kill(pid_, SIGSTOP); }

LockWaitBound::LockWaitBound(int64_t nanos) : previous_(tarn::FileLock::setWaitBound(nanos)) {}
LockWaitBound::~LockWaitBound() { tarn::FileLock::setWaitBound(previous_); }

int asUser(uid_t user, gid_t group, const std::function<int()>& work) {
  return inChild([&] {
    // The order matters: once setuid has given up root, the groups can no longer be changed.
    if (setgroups(0, nullptr) != 0 || setgid(group) != 0 || setuid(user) != 0)
      return kCannotBecomeUser;
    return work();
  });
}

// A lock taken through another opening conflicts even when this same process holds it. If the
// probe does get the lock, closing the descriptor gives it back.
bool lockHeldElsewhere(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool busy = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return busy;
}

// The result travels through a pipe because an exit status keeps only 8 bits: kCannotBecomeUser,
// -1000, would arrive as 24.
int inChild(const std::function<int()>& work) {
  int result[2];
  if (pipe(result) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    close(result[0]);
    const int rc = work();
    if (write(result[1], &rc, sizeof rc) != sizeof rc) _exit(1);
    // _exit skips the exit handlers and buffered output that the child copied from the test
    // process.
    _exit(0);
  }
  close(result[1]);
  int rc = -1;
  if (read(result[0], &rc, sizeof rc) != sizeof rc) rc = -1;
  close(result[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return rc;
}

}  // namespace tarntest
