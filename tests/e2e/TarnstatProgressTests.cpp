// The progress line of a slow whole-chassis show as a person sees it: tarnstat is typed into a
// shell in a tmux pane, and the pane is read back. One SEEPROM read that fails once with an I/O
// error is retried two seconds later, which makes the scan take longer than the line's second.

#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "TestSupport.h"

namespace {

// The progress line, the read location count and the total in it, and what it waits for if any.
const std::regex kProgress("Reading the health status: ([0-9]+) of ([0-9]+)(, waiting for (.+))?");

// The text as one word of a shell command line.
std::string shellWord(const std::string& text) {
  std::string word = "'";
  for (char c : text) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return word + "'";
}

class TarnstatProgressTests : public testing::Test {
 protected:
  void SetUp() override {
    TARN_REQUIRE_PROGRAM("tmux");
    ASSERT_EQ(tarntest::run(platsim() + " init").status, 0);
    socket_ = root_.path("/tmux.sock");
    const tarntest::RunResult started =
        tmux("new-session -d -x 150 -y 40 \"env PS1='$ ' TARN_ROOT=" + shellWord(root_.dir()) +
             " /bin/sh\"");
    ASSERT_EQ(started.status, 0) << started.err;
    running_ = true;
  }
  void TearDown() override {
    if (running_) tmux("kill-server");
  }

  std::string platsim() const { return shellWord(tarntest::buildDir() + "/tools/platsim/platsim"); }
  std::string tarnstat() const {
    return shellWord(tarntest::buildDir() + "/cmd/tarnstat/tarnstat");
  }

  tarntest::RunResult tmux(const std::string& args) {
    return tarntest::run("tmux -S " + shellWord(socket_) + " " + args);
  }

  void slowDownTheNextRead() {
    ASSERT_EQ(tarntest::run(platsim() + " fault fru_read_field 2 1").status, 0);
  }

  // What the pane shows after a command line typed into it, up to the line where the shell
  // writes the command's exit status, and that status; and the lines of the pane, as captured
  // while the command ran, that look like progress. Waits at most 30 seconds.
  struct Typed {
    std::string shown;
    int status = -1;
    std::set<std::string> progress;
  };
  Typed typed(const std::string& command) {
    const std::string marker = "end-" + std::to_string(++runs_);
    const std::string line = command + "; echo " + marker + " $?";
    tmux("send-keys -l " + shellWord(line));
    tmux("send-keys Enter");
    const std::regex finished("\n" + marker + " ([0-9]+)\n");
    std::string pane;
    std::smatch status;
    std::set<std::string> progress;
    for (int tries = 0; tries < 300; ++tries) {
      pane = tmux("capture-pane -p -J -S -").out;
      if (std::regex_search(pane, status, finished)) break;
      std::istringstream lines(pane);
      // Blanks at the end of a line are what the pane keeps of an erased longer text.
      for (std::string l; std::getline(lines, l);)
        if (l.find("Reading") != std::string::npos)
          progress.insert(l.substr(0, l.find_last_not_of(' ') + 1));
      usleep(100000);
    }
    const size_t start = pane.find(line + "\n");
    if (status.empty() || start == std::string::npos) return {pane, -1, progress};
    const size_t from = start + line.size() + 1;
    return {pane.substr(from, static_cast<size_t>(status.position(0)) + 1 - from),
            std::stoi(status[1]), progress};
  }

  tarntest::TempRoot root_;
  std::string socket_;
  bool running_ = false;
  int runs_ = 0;
};

TEST_F(TarnstatProgressTests, ASlowShowCountsOnATerminalAndErasesTheLineAfter) {
  slowDownTheNextRead();
  const Typed run = typed(tarnstat() + " show");
  EXPECT_EQ(run.status, 0);
  // Nothing of the line is left: the table takes its place.
  EXPECT_EQ(run.shown, "0 components not OK\n");

  ASSERT_FALSE(run.progress.empty());
  unsigned total = 0;
  bool waited = false;
  for (const std::string& line : run.progress) {
    SCOPED_TRACE(line);
    std::smatch m;
    // Drawn over itself: one line, never two progress texts side by side.
    ASSERT_TRUE(std::regex_match(line, m, kProgress));
    const unsigned read = static_cast<unsigned>(std::stoul(m[1]));
    const unsigned of = static_cast<unsigned>(std::stoul(m[2]));
    EXPECT_LT(read, of);
    if (total == 0) total = of;
    EXPECT_EQ(of, total);
    // The retried SEEPROM is named by its location, an ID of the chassis.
    if (m[3].matched) {
      waited = true;
      EXPECT_TRUE(std::regex_match(m[4].str(), std::regex("[A-Za-z0-9_]+(/[A-Za-z0-9_]+)*")))
          << m[4];
    }
  }
  EXPECT_GT(total, 0u);
  EXPECT_TRUE(waited);
}

TEST_F(TarnstatProgressTests, NoProgressWhenStandardErrorOrOutputIsNoTerminal) {
  const std::string count = "0 components not OK\n";
  struct Case {
    std::string args;
    std::string shown;
  };
  const Case cases[] = {
      {" show 2>" + shellWord(root_.path("/errors")), count},  // standard error a file
      {" show | cat", count},                                  // standard output a pipe
      {" show --json",
       "{\n  \"components\": [],\n  \"format_version\": 1,\n  \"not_ok\": 0,\n"
       "  \"unreadable\": 0\n}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    slowDownTheNextRead();
    const Typed run = typed(tarnstat() + c.args);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.shown, c.shown);
    if (c.args == " show --json") tarntest::tarnstatJson(run.shown);
  }
  EXPECT_EQ(root_.readFile("/errors"), "");

  // Neither stream a terminal, as the other tests run it.
  slowDownTheNextRead();
  const tarntest::RunResult r = tarntest::run(tarnstat() + " show");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, count);
  EXPECT_EQ(r.err, "");
}

}  // namespace
