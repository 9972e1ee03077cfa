#include "tarn/popen_safe.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <new>
#include <string>
#include <vector>

#include "tarn/MutexGuard.h"
#include "tarn/UniqueFd.h"

// Between fork and exec only the forking thread exists in the child, and any lock another
// thread held at the fork stays held there for ever. So everything the child needs (argument
// vector, paths, descriptor numbers) is built before the fork, and the child makes nothing but
// system calls until it executes the program.

namespace {

constexpr char kShell[] = "/bin/sh";
// An unlimited hard limit still cannot pass the kernel's own default descriptor ceiling; the
// table is not made larger than that.
constexpr rlim_t kLargestTable = 1 << 20;

// The child table: for each descriptor number the caller holds, the child at the other end of
// its pipe (0 for none). Created once, never freed. Entries are atomic because a child forked
// by one thread reads them while other threads open and close their own streams.
std::atomic<int> fds{-1};
std::atomic<std::atomic<pid_t>*> popen_pid{nullptr};
pthread_mutex_t popen_lock = PTHREAD_MUTEX_INITIALIZER;

// The hard limit of open descriptors, or 1024 when it cannot be read.
int getnofds() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;
  if (limit.rlim_max == RLIM_INFINITY || limit.rlim_max > kLargestTable)
    return static_cast<int>(kLargestTable);
  return static_cast<int>(limit.rlim_max);
}

std::atomic<pid_t>* childTable() { return popen_pid.load(std::memory_order_acquire); }

// The child table, made on first use; null when it cannot be allocated.
std::atomic<pid_t>* setUpChildTable() {
  std::atomic<pid_t>* table = childTable();
  if (table != nullptr) return table;
  const tarn::MutexGuard guard(popen_lock);
  table = popen_pid.load(std::memory_order_relaxed);
  if (table == nullptr) {
    const int size = getnofds();
    table = new (std::nothrow) std::atomic<pid_t>[static_cast<size_t>(size)]();
    if (table == nullptr) return nullptr;
    fds.store(size, std::memory_order_relaxed);
    popen_pid.store(table, std::memory_order_release);
  }
  return table;
}

bool knownDescriptor(int fd) { return fd >= 0 && fd < fds.load(std::memory_order_relaxed); }

pid_t waitForChild(pid_t pid, int& status) {
  pid_t waited;
  do {
    waited = waitpid(pid, &status, 0);
  } while (waited < 0 && errno == EINTR);
  return waited;
}

// The two ends of a stream's pipe and where the child's end goes.
struct StreamPipe {
  tarn::UniqueFd callerEnd;
  tarn::UniqueFd childEnd;
  int target = -1;  // 1 when the caller reads, 0 when it writes
};

// Both ends are close-on-exec, so no program started by another thread meanwhile (through
// this family or any other way) keeps them open; the child's end loses the flag on its way to
// the target descriptor.
bool openPipe(bool callerReads, StreamPipe& p) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return false;
  tarn::UniqueFd readEnd(ends[0]), writeEnd(ends[1]);
  if (!knownDescriptor(ends[0]) || !knownDescriptor(ends[1])) {
    errno = EMFILE;
    return false;
  }
  // A stream closed with fclose leaves its entry behind; these numbers are ours now.
  std::atomic<pid_t>* table = childTable();
  table[ends[0]].store(0, std::memory_order_relaxed);
  table[ends[1]].store(0, std::memory_order_relaxed);
  p.callerEnd = std::move(callerReads ? readEnd : writeEnd);
  p.childEnd = std::move(callerReads ? writeEnd : readEnd);
  p.target = callerReads ? 1 : 0;
  return true;
}

// In the child: drop the other streams' pipe ends and put ours on the target descriptor. Only
// system calls here; the child ends in exec or _exit, so no owner ever closes these again.
void wireChild(const StreamPipe& p) {
  const int callerEnd = p.callerEnd.get();
  const int childEnd = p.childEnd.get();
  std::atomic<pid_t>* table = childTable();
  const int size = fds.load(std::memory_order_relaxed);
  for (int fd = 0; fd < size; ++fd)
    if (fd != childEnd && table[fd].load(std::memory_order_relaxed) != 0) close(fd);
  close(callerEnd);
  if (childEnd != p.target) {
    dup2(childEnd, p.target);
    close(childEnd);
  } else {
    fcntl(childEnd, F_SETFD, 0);
  }
}

// Signal actions of the system_ functions. They belong to the whole process, so concurrent
// calls share one change: the first call saves and sets them, the last restores them. (Each
// call saving and restoring on its own would let a later call save an earlier one's "ignore"
// and leave SIGINT ignored for good.)
class ChildSignals {
 public:
  ChildSignals() {
    const tarn::MutexGuard guard(lock_);
    if (users_++ == 0) {
      struct sigaction action {};
      sigemptyset(&action.sa_mask);
      action.sa_handler = SIG_DFL;
      sigaction(SIGCHLD, &action, &savedChld_);
      action.sa_handler = SIG_IGN;
      sigaction(SIGINT, &action, &savedInt_);
      sigaction(SIGQUIT, &action, &savedQuit_);
    }
  }
  ~ChildSignals() {
    const tarn::MutexGuard guard(lock_);
    if (--users_ == 0) {
      sigaction(SIGINT, &savedInt_, nullptr);
      sigaction(SIGQUIT, &savedQuit_, nullptr);
      sigaction(SIGCHLD, &savedChld_, nullptr);
    }
  }
  ChildSignals(const ChildSignals&) = delete;
  ChildSignals& operator=(const ChildSignals&) = delete;

  // Held across the fork of a popen_ child: no system_ call changes the actions meanwhile, and
  // changed() says whether one has them ignored now, so that the child takes the process's own.
  class Frozen {
   public:
    Frozen() : guard_(lock_) {}
    bool changed() const { return users_ > 0; }

   private:
    const tarn::MutexGuard guard_;
  };

  // In the child: the program gets the caller's own SIGINT and SIGQUIT actions (set while
  // this object lives in the parent, so nobody changes them under the child).
  static void restoreInChild() {
    sigaction(SIGINT, &savedInt_, nullptr);
    sigaction(SIGQUIT, &savedQuit_, nullptr);
  }
  // In a popen_ child: SIGCHLD as well, which the system_ functions set to its default only for
  // their own children and their own wait.
  static void restoreAllInChild() {
    restoreInChild();
    sigaction(SIGCHLD, &savedChld_, nullptr);
  }

 private:
  static pthread_mutex_t lock_;
  static int users_;
  static struct sigaction savedInt_, savedQuit_, savedChld_;
};

pthread_mutex_t ChildSignals::lock_ = PTHREAD_MUTEX_INITIALIZER;
int ChildSignals::users_ = 0;
struct sigaction ChildSignals::savedInt_, ChildSignals::savedQuit_, ChildSignals::savedChld_;

// Starts program with argv on a new pipe and returns the caller's stream. shellCheck: the
// child exits with 127 when the program is not executable, as for a missing shell.
FILE* openStream(const char* program, char* const argv[], const char* mode, bool shellCheck) {
  if (mode == nullptr) {
    errno = EINVAL;
    return nullptr;
  }
  if (setUpChildTable() == nullptr) {
    errno = ENOMEM;
    return nullptr;
  }
  StreamPipe p;
  if (!openPipe(mode[0] == 'r', p)) return nullptr;
  // The stream is made before the fork, so that a mode fdopen refuses starts no command.
  FILE* stream = fdopen(p.callerEnd.get(), mode);
  if (stream == nullptr) return nullptr;
  const ChildSignals::Frozen signals;
  const pid_t pid = fork();
  if (pid < 0) {
    const int saved = errno;
    p.callerEnd.release();  // the stream's, closed with it
    fclose(stream);
    errno = saved;
    return nullptr;
  }
  if (pid == 0) {
    if (signals.changed()) ChildSignals::restoreAllInChild();
    wireChild(p);
    if (shellCheck && access(program, X_OK) != 0) _exit(127);
    execve(program, argv, environ);
    _exit(1);
  }
  childTable()[p.callerEnd.release()].store(pid, std::memory_order_relaxed);
  return stream;
}

// The words of an _opt_ command line and the argument vector pointing at them.
class ArgVector {
 public:
  // False for a command line not beginning with "/", or when memory runs out.
  bool build(const char* commandLine) noexcept {
    if (commandLine == nullptr || commandLine[0] != '/') {
      errno = EINVAL;
      return false;
    }
    try {
      const std::string line = commandLine;
      static constexpr char kSeparators[] = " \t\n";
      std::string::size_type start = line.find_first_not_of(kSeparators);
      while (start != std::string::npos) {
        const std::string::size_type end = line.find_first_of(kSeparators, start);
        words_.push_back(line.substr(start, end - start));
        start = line.find_first_not_of(kSeparators, end);
      }
      for (std::string& word : words_) argv_.push_back(&word[0]);
      argv_.push_back(nullptr);
    } catch (const std::bad_alloc&) {
      errno = ENOMEM;
      return false;
    }
    return true;
  }
  const char* program() const { return argv_[0]; }
  char* const* argv() const { return argv_.data(); }

 private:
  std::vector<std::string> words_;
  std::vector<char*> argv_;
};

// Runs program with argv and waits for it with SIGCHLD blocked and at its default action and
// SIGINT and SIGQUIT ignored. The child exits with 127 when it cannot execute the program.
int runAndWait(const char* program, char* const argv[]) {
  sigset_t childMask;
  sigemptyset(&childMask);
  sigaddset(&childMask, SIGCHLD);
  sigset_t previousMask;
  pthread_sigmask(SIG_BLOCK, &childMask, &previousMask);
  int status = -1;
  {
    ChildSignals signals;
    const pid_t pid = fork();
    if (pid == 0) {
      ChildSignals::restoreInChild();
      sigprocmask(SIG_SETMASK, &previousMask, nullptr);
      execve(program, argv, environ);
      _exit(127);
    }
    if (pid > 0 && waitForChild(pid, status) < 0) status = -1;
  }
  const int saved = errno;
  pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
  errno = saved;
  return status;
}

// Whether the caller may execute the shell, by the owner, group or others bit that applies.
int shellExecutable() {
  struct stat st {};
  if (stat(kShell, &st) != 0) return 0;
  if (getuid() == st.st_uid) return (st.st_mode & S_IXUSR) ? 1 : 0;
  if (getgid() == st.st_gid) return (st.st_mode & S_IXGRP) ? 1 : 0;
  return (st.st_mode & S_IXOTH) ? 1 : 0;
}

}  // namespace

extern "C" {

FILE* popen_safe(const char* command, const char* mode) {
  if (command == nullptr) {
    errno = EINVAL;
    return nullptr;
  }
  const char* argv[] = {"sh", "-c", command, nullptr};
  return openStream(kShell, const_cast<char* const*>(argv), mode, true);
}

FILE* popen_opt_safe(const char* commandLine, const char* mode) {
  ArgVector args;
  if (!args.build(commandLine)) return nullptr;
  return openStream(args.program(), args.argv(), mode, false);
}

pid_t popen_getpid(FILE* stream) {
  std::atomic<pid_t>* table = childTable();
  if (table == nullptr || stream == nullptr) return 0;
  const int fd = fileno(stream);
  return knownDescriptor(fd) ? table[fd].load(std::memory_order_relaxed) : 0;
}

int pclose_safe(FILE* stream) {
  std::atomic<pid_t>* table = childTable();
  if (table == nullptr || stream == nullptr) return -1;
  const int fd = fileno(stream);
  if (!knownDescriptor(fd)) return -1;
  // Cleared before the close: once closed, another thread may open a stream on this number.
  const pid_t pid = table[fd].exchange(0, std::memory_order_relaxed);
  if (pid == 0) {
    // Not a stream of ours: waiting for "child 0" would reap any child of the process group.
    errno = ECHILD;
    return -1;
  }
  fclose(stream);
  int status = 0;
  if (waitForChild(pid, status) < 0) status = -1;
  return status;
}

int system_safe(const char* command) {
  if (command == nullptr) return shellExecutable();
  const char* argv[] = {"sh", "-c", command, nullptr};
  return runAndWait(kShell, const_cast<char* const*>(argv));
}

int system_opt_safe(const char* commandLine) {
  ArgVector args;
  if (!args.build(commandLine)) return -1;
  return runAndWait(args.program(), args.argv());
}

}  // extern "C"
