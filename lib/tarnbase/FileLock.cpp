#include "tarn/FileLock.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>

#include "tarn/Clock.h"

namespace tarn {

namespace {

constexpr int64_t kNanosPerSecond = 1000000000;
// A waiter looks again soon at first, since most holdings are short, and then less often.
constexpr int64_t kFirstPauseNanos = 1000000;
constexpr int64_t kLongestPauseNanos = 10000000;

std::atomic<int64_t> waitBound{0};

int64_t boundNanos() {
  const int64_t set = waitBound.load(std::memory_order_relaxed);
  return set > 0 ? set : FileLock::kWaitBoundSeconds * kNanosPerSecond;
}

// The process holding a flock lock on the open file, as the kernel's table of locks tells it:
// lines such as "3: FLOCK  ADVISORY  WRITE 4242 08:01:131090 0 EOF", where a waiter's line has
// "->" before its kind. 0 when no holder is listed.
pid_t holderOf(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return 0;
  std::unique_ptr<FILE, int (*)(FILE*)> locks(fopen("/proc/locks", "re"), fclose);
  if (!locks) return 0;
  char line[256];
  while (fgets(line, sizeof line, locks.get()) != nullptr) {
    char kind[16];
    long pid = 0;
    unsigned major = 0, minor = 0;
    unsigned long long inode = 0;
    if (sscanf(line, "%*d: %15s %*s %*s %ld %x:%x:%llu", kind, &pid, &major, &minor, &inode) != 5)
      continue;
    if (strcmp(kind, "FLOCK") == 0 && pid > 0 && major == major(st.st_dev) &&
        minor == minor(st.st_dev) && inode == st.st_ino)
      return static_cast<pid_t>(pid);
  }
  return 0;
}

}  // namespace

int makeParentDirectories(const std::string& path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    const std::string dir = path.substr(0, slash);
    if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) return errno;
  }
  return 0;
}

int FileLock::lock(const std::string& path, Mode mode) {
  unlock();
  // flock needs no write access, so a reader-only user can still take the lock of a file
  // another user created. A FIFO put in the lock file's place must not hold up the opening
  // (flock waits all the same, and locks a FIFO as well as a file).
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644));
  if (!fd) return errno;
  const int operation = mode == Mode::Exclusive ? LOCK_EX : LOCK_SH;
  while (::flock(fd.get(), operation) != 0) {
    if (errno != EINTR) return errno;
  }
  fd_ = std::move(fd);
  return 0;
}

int64_t FileLock::setWaitBound(int64_t nanos) {
  const int64_t before = boundNanos();
  waitBound.store(nanos, std::memory_order_relaxed);
  return before;
}

int FileLock::lockWithinBound(UniqueFd fd, Mode mode) {
  unlock();
  busyHolder_ = 0;
  // Polled: a blocking flock could only be cut short by a signal, which a library cannot own.
  // In real time, whatever clock a test has put in: the holder is another thread or process,
  // which a test's clock does not hurry.
  const clock::Hooks& real = clock::realHooks();
  const int operation = (mode == Mode::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
  const int64_t deadline = real.monotonicNanos() + boundNanos();
  int64_t pause = kFirstPauseNanos;
  for (;;) {
    if (::flock(fd.get(), operation) == 0) break;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return errno;
    const int64_t left = deadline - real.monotonicNanos();
    if (left <= 0) {
      busyHolder_ = holderOf(fd.get());
      return EWOULDBLOCK;
    }
    const int64_t nap = std::min(pause, left);
    const timespec request{static_cast<time_t>(nap / kNanosPerSecond),
                           static_cast<long>(nap % kNanosPerSecond)};
    real.sleep(&request, nullptr);
    pause = std::min(pause * 2, kLongestPauseNanos);
  }
  fd_ = std::move(fd);
  return 0;
}

}  // namespace tarn
