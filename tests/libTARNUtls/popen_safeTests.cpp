#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "CaptureFd.h"
#include "TestSupport.h"
#include "tarn/popen_safe.h"

namespace {

std::string readAll(FILE* stream) {
  std::string out;
  char buf[256];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, stream)) > 0) out.append(buf, n);
  return out;
}

int exitCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

// Whether process pid holds an open descriptor on the same pipe as fd.
bool holdsPipe(pid_t pid, int fd) {
  struct stat mine {};
  if (fstat(fd, &mine) != 0) return false;
  const std::string target = "pipe:[" + std::to_string(mine.st_ino) + "]";
  const std::filesystem::path dir = "/proc/" + std::to_string(pid) + "/fd";
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    char link[PATH_MAX];
    const ssize_t n = readlink(entry.path().c_str(), link, sizeof link - 1);
    if (n > 0 && std::string(link, static_cast<size_t>(n)) == target) return true;
  }
  return false;
}

// No child of this process exists (nothing was forked, or everything was reaped).
bool noChildren() { return waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD; }

TEST(PopenSafeTests, ReadsAShellCommandsLineAndStatus) {
  FILE* stream = popen_safe("echo hello; exit 3", "r");
  ASSERT_NE(stream, nullptr);
  EXPECT_GT(popen_getpid(stream), 0);
  char line[64] = {};
  ASSERT_NE(fgets(line, sizeof line, stream), nullptr);
  EXPECT_STREQ(line, "hello\n");
  EXPECT_EQ(exitCode(pclose_safe(stream)), 3);

  stream = popen_safe("echo second", "r");
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(readAll(stream), "second\n");
  EXPECT_EQ(exitCode(pclose_safe(stream)), 0);
  EXPECT_TRUE(noChildren());
}

TEST(PopenSafeTests, WritesToAShellCommand) {
  tarntest::TempRoot root;
  const std::string file = root.path("/written");
  FILE* stream = popen_safe(("cat > " + file).c_str(), "w");
  ASSERT_NE(stream, nullptr);
  fputs("line one\nline two\n", stream);
  EXPECT_EQ(exitCode(pclose_safe(stream)), 0);
  EXPECT_EQ(root.readFile("/written"), "line one\nline two\n");
}

// The second child must not hold the first stream's pipe: otherwise the first child never sees
// end-of-file. Checked both with the pipe's own close-on-exec flag and without it, which only
// the child's clean-up of the other streams' descriptors then covers.
TEST(PopenSafeTests, SecondChildDoesNotHoldTheFirstPipe) {
  for (const bool clearCloseOnExec : {false, true}) {
    SCOPED_TRACE(clearCloseOnExec ? "close-on-exec cleared" : "close-on-exec kept");
    FILE* first = popen_safe("cat > /dev/null", "w");
    ASSERT_NE(first, nullptr);
    if (clearCloseOnExec) fcntl(fileno(first), F_SETFD, 0);
    FILE* second = popen_safe("echo ready; exec sleep 30", "r");
    ASSERT_NE(second, nullptr);
    char line[16] = {};
    ASSERT_NE(fgets(line, sizeof line, second), nullptr);  // the second child runs its program

    const pid_t secondPid = popen_getpid(second);
    EXPECT_FALSE(holdsPipe(secondPid, fileno(first)));
    if (!holdsPipe(secondPid, fileno(first))) {
      EXPECT_EQ(exitCode(pclose_safe(first)), 0);
    }

    kill(secondPid, SIGTERM);
    const int status = pclose_safe(second);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    if (holdsPipe(secondPid, fileno(first))) pclose_safe(first);
  }
}

TEST(PopenSafeTests, OptRunsTheProgramWithItsWordsAndNoShell) {
  tarntest::TempRoot root;
  const std::string script = root.path("/args.sh");
  root.writeFile("/args.sh", "#!/bin/sh\nprintf '[%s]' \"$@\"\nexit $#\n");
  chmod(script.c_str(), 0755);

  struct Case {
    const char* name;
    const char* rest;  // after the program path
    const char* output;
    int count;
  };
  constexpr Case kCases[] = {
      {"two spaces, a word, a tab and a word", "  alpha\tbeta", "[alpha][beta]", 2},
      {"newline separates too", " one\ntwo ", "[one][two]", 2},
      {"no words", "", "[]", 0},
      {"shell characters are data", " a;b $HOME 'q'", "[a;b][$HOME]['q']", 3},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string line = script + c.rest;
    FILE* stream = popen_opt_safe(line.c_str(), "r");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(readAll(stream), c.output);
    EXPECT_EQ(exitCode(pclose_safe(stream)), c.count);

    const std::string redirect = line + " > /dev/null";  // words, not a redirection
    tarntest::CaptureFd out(1);
    EXPECT_EQ(exitCode(system_opt_safe(redirect.c_str())), c.count + 2);
    EXPECT_EQ(out.text(),
              std::string(c.output == std::string("[]") ? "" : c.output) + "[>][/dev/null]");
  }
}

TEST(PopenSafeTests, OptRefusesLinesNotStartingWithASlash) {
  for (const char* line :
       {static_cast<const char*>(nullptr), "", "bin/echo x", " /bin/echo x", "echo x"}) {
    SCOPED_TRACE(line ? line : "(null)");
    EXPECT_EQ(popen_opt_safe(line, "r"), nullptr);
    EXPECT_EQ(system_opt_safe(line), -1);
    EXPECT_TRUE(noChildren());
  }
}

TEST(PopenSafeTests, ChildThatCannotRunItsProgram) {
  EXPECT_EQ(exitCode(system_opt_safe("/nonexistent/program arg")), 127);
  EXPECT_EQ(exitCode(system_safe("exec /nonexistent/program")), 127);
  FILE* stream = popen_opt_safe("/nonexistent/program", "r");
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(readAll(stream), "");
  EXPECT_EQ(exitCode(pclose_safe(stream)), 1);
}

TEST(PopenSafeTests, SystemReportsTheShellAndExitStatus) {
  EXPECT_EQ(system_safe(nullptr), 1);
  EXPECT_EQ(exitCode(system_safe("exit 3")), 3);
  EXPECT_EQ(exitCode(system_safe("true")), 0);
}

std::atomic<int> sigintsSeen{0};
void countSigint(int) { ++sigintsSeen; }

// The shell interrupts its parent while the parent waits; the caller ignores SIGINT for the
// wait and gets its own handler back afterwards.
TEST(PopenSafeTests, SigintDuringTheWaitDoesNotReachTheCaller) {
  struct sigaction handler {};
  handler.sa_handler = countSigint;
  sigemptyset(&handler.sa_mask);
  struct sigaction previous {};
  ASSERT_EQ(sigaction(SIGINT, &handler, &previous), 0);
  sigintsSeen = 0;

  EXPECT_EQ(exitCode(system_safe("kill -INT $PPID; exit 3")), 3);
  EXPECT_EQ(sigintsSeen.load(), 0);
  raise(SIGINT);
  EXPECT_EQ(sigintsSeen.load(), 1);

  sigaction(SIGINT, &previous, nullptr);
}

// Calls overlapping in several threads must still leave the caller's own SIGINT action.
TEST(PopenSafeTests, ConcurrentSystemCallsRestoreTheSignalActions) {
  struct sigaction handler {};
  handler.sa_handler = countSigint;
  sigemptyset(&handler.sa_mask);
  struct sigaction previous {};
  ASSERT_EQ(sigaction(SIGINT, &handler, &previous), 0);

  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&failures] {
      for (int i = 0; i < 5; ++i)
        if (exitCode(system_safe("sleep 0.01")) != 0) ++failures;
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);

  struct sigaction now {};
  sigaction(SIGINT, nullptr, &now);
  EXPECT_EQ(now.sa_handler, countSigint);
  sigaction(SIGINT, &previous, nullptr);
}

// Waits (a bounded while) until the process has replaced its image with the named program.
bool runsProgram(pid_t pid, const std::string& name) {
  const std::string path = "/proc/" + std::to_string(pid) + "/comm";
  for (int tries = 0; tries < 10000; ++tries) {
    FILE* comm = fopen(path.c_str(), "r");
    if (comm == nullptr) return false;
    char text[32] = {};
    const bool read = fgets(text, sizeof text, comm) != nullptr;
    fclose(comm);
    if (read && name + "\n" == text) return true;
    usleep(1000);
  }
  return false;
}

bool sigintIgnored() {
  struct sigaction now {};
  sigaction(SIGINT, nullptr, &now);
  return now.sa_handler == SIG_IGN;
}

// A command started while another thread waits in system_safe (SIGINT ignored process-wide)
// still gets the process's own actions: SIGINT stops it afterwards.
TEST(PopenSafeTests, CommandStartedDuringASystemCallCanBeInterrupted) {
  ASSERT_FALSE(sigintIgnored());
  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  const std::string command = "read line <&" + std::to_string(gate[0]);
  std::thread waiting([&] { EXPECT_EQ(exitCode(system_safe(command.c_str())), 0); });
  while (!sigintIgnored()) std::this_thread::yield();

  FILE* stream = popen_safe("echo started; exec sleep 600", "r");
  ASSERT_NE(stream, nullptr);
  const pid_t child = popen_getpid(stream);
  char line[16] = {};
  ASSERT_NE(fgets(line, sizeof line, stream), nullptr);  // the command runs, in its own actions
  ASSERT_EQ(write(gate[1], "go\n", 3), 3);
  waiting.join();
  close(gate[0]);
  close(gate[1]);
  ASSERT_FALSE(sigintIgnored());
  // The shell catches SIGINT while it runs its command string: a SIGINT that lands before its exec
  // is taken by its handler and lost with it. Sleep has no handler of its own.
  ASSERT_TRUE(runsProgram(child, "sleep"));

  // Of two pending signals the lower is delivered first: an ignored SIGINT leaves SIGTERM to end
  // the command, so the test ends either way.
  kill(child, SIGINT);
  kill(child, SIGTERM);
  const int status = pclose_safe(stream);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGINT);
}

// Whether the signal is ignored in a program started by popen_opt_safe, as its own status says
// (a shell would set SIGCHLD up for itself).
bool ignoredInCommand(int signo) {
  FILE* stream = popen_opt_safe("/bin/grep SigIgn: /proc/self/status", "r");
  if (stream == nullptr) return false;
  const std::string line = readAll(stream);
  pclose_safe(stream);
  const unsigned long long ignored = std::stoull(line.substr(line.find(':') + 1), nullptr, 16);
  return (ignored >> (signo - 1) & 1) != 0;
}

// A process that ignores SIGCHLD (so that its children never linger) hands that on to its
// commands; system_safe sets SIGCHLD to its default for its own wait, and a command started
// meanwhile must not take that for the process's own action.
TEST(PopenSafeTests, CommandStartedDuringASystemCallKeepsTheProcesssChildAction) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction previous {};
  ASSERT_EQ(sigaction(SIGCHLD, &ignore, &previous), 0);
  EXPECT_TRUE(ignoredInCommand(SIGCHLD));

  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  const std::string command = "read line <&" + std::to_string(gate[0]);
  std::thread waiting([&] { EXPECT_EQ(exitCode(system_safe(command.c_str())), 0); });
  while (!sigintIgnored()) std::this_thread::yield();
  EXPECT_TRUE(ignoredInCommand(SIGCHLD));
  EXPECT_FALSE(ignoredInCommand(SIGINT));
  ASSERT_EQ(write(gate[1], "go\n", 3), 3);
  waiting.join();
  close(gate[0]);
  close(gate[1]);
  sigaction(SIGCHLD, &previous, nullptr);
}

TEST(PopenSafeTests, StreamsNotOpenedHereAreLeftAlone) {
  FILE* opened = popen_safe("true", "r");  // makes sure the child table exists
  ASSERT_NE(opened, nullptr);
  pclose_safe(opened);

  FILE* other = tmpfile();
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(popen_getpid(other), 0);
  EXPECT_EQ(pclose_safe(other), -1);
  EXPECT_NE(fcntl(fileno(other), F_GETFD), -1);  // still open
  EXPECT_EQ(fclose(other), 0);
  EXPECT_EQ(pclose_safe(nullptr), -1);
  EXPECT_EQ(popen_getpid(nullptr), 0);
}

TEST(PopenSafeTests, RefusedModeLeavesNothingBehind) {
  EXPECT_EQ(popen_safe("cat", nullptr), nullptr);
  EXPECT_EQ(popen_safe(nullptr, "r"), nullptr);
  // Only the first character chooses the direction; fdopen still refuses "r+" on a pipe end.
  EXPECT_EQ(popen_safe("cat", "r+"), nullptr);
  EXPECT_TRUE(noChildren());

  // A refused mode runs no command at all.
  tarntest::TempRoot root;
  const std::string marker = root.path("/ran");
  for (const char* mode : {"r+", "x"}) {
    SCOPED_TRACE(mode);
    EXPECT_EQ(popen_safe(("touch " + marker).c_str(), mode), nullptr);
    EXPECT_EQ(popen_opt_safe(("/usr/bin/touch " + marker).c_str(), mode), nullptr);
    EXPECT_TRUE(noChildren());
    EXPECT_FALSE(std::filesystem::exists(marker));
  }
}

// A descriptor at or above the table's size: the table is made under a lowered limit, in a
// process of its own because the limit cannot be raised again without privilege. Returns the
// number of the failed step, 0 when all went well.
int descriptorBeyondTheTable() {
  int ends[2];
  if (pipe(ends) != 0 || dup2(ends[0], 100) != 100) return 10;
  const rlimit low{50, 50};
  if (setrlimit(RLIMIT_NOFILE, &low) != 0) return 11;
  FILE* made = popen_safe("true", "r");  // the table now has 50 entries
  if (made == nullptr || pclose_safe(made) == -1) return 12;
  FILE* beyond = fdopen(100, "r");
  if (beyond == nullptr) return 13;
  if (pclose_safe(beyond) != -1) return 14;
  if (fcntl(100, F_GETFD) == -1) return 15;  // the stream was not closed
  if (popen_getpid(beyond) != 0) return 16;

  // With privilege the limit goes up again; pipe ends beyond the table are then refused.
  const rlimit high{200, 200};
  if (setrlimit(RLIMIT_NOFILE, &high) == 0) {
    for (int fd = 0; fd < 60; ++fd)
      if (fcntl(fd, F_GETFD) == -1 && dup2(ends[0], fd) != fd) return 17;
    if (popen_safe("true", "r") != nullptr) return 18;
    if (fcntl(60, F_GETFD) != -1 || fcntl(61, F_GETFD) != -1) return 19;
    if (waitpid(-1, nullptr, WNOHANG) != -1) return 20;
  }
  return 0;
}

TEST(PopenSafeDeathTests, DescriptorBeyondTheTable) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(_exit(descriptorBeyondTheTable()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
