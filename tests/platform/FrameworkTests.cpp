/*
 * Exercises the command line parser, the log, the message table and the joining of paths under a
 * root directory. Parser cases run from a table, a new application object for each, so that no
 * option list carries over to the next. The log tests set the threshold themselves and then look
 * at captured records or at the message file below a temporary root. The path test sets and clears
 * TARN_ROOT by hand, so it changes state shared by the whole process and clears it at the end.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "TestSupport.h"
#include "framework/Application.h"
#include "framework/Log.h"
#include "framework/MessageIds.h"
#include "tarn/Root.h"

namespace {

// The smallest application that can parse a command line: handleEvents does nothing, and the lists
// are public so that a test can look at what was collected.
class FlagsApp : public Application {
 public:
  // A name of one letter is a short option and a longer one a long option; a trailing colon says
  // that it takes a value. The null pointer ends the variable argument list.
  FlagsApp() : Application("flagsapp", 0) {
    addCommandLineFlags("a", &a, "b", &b, "o:", &o, "all", &all, "output:", &output, nullptr);
    setCommandLineArgsList(args);
  }
  void handleEvents() override {}
  StringList a, b, o, all, output, args;
};

// What one command line must give: counts for options without a value, the values themselves for
// "o" and "output". The last two members have defaults, so rows without long options can leave
// them out.
struct ParseCase {
  std::vector<const char*> argv;
  int result;
  size_t a, b;
  std::vector<std::string> o;
  std::vector<std::string> args;
  size_t all = 0;
  std::vector<std::string> output = {};
};

// Counts add up across words, so "-aa -a" gives three. Letters can share a word until one takes a
// value: "-ao v" counts one a and hands "v" to o.
TEST(FrameworkTests, CommandLineSplitting) {
  const ParseCase cases[] = {
      {{"p"}, 0, 0, 0, {}, {}},
      {{"p", "-a", "x", "y"}, 0, 1, 0, {}, {"x", "y"}},
      {{"p", "-ab"}, 0, 1, 1, {}, {}},
      {{"p", "-aa", "-a"}, 0, 3, 0, {}, {}},
      {{"p", "x", "-b", "y"}, 0, 0, 1, {}, {"x", "y"}},  // options among the arguments
      {{"p", "--", "-a", "-"}, 0, 0, 0, {}, {"-a", "-"}},
      {{"p", "-ovalue", "-o", "next"}, 0, 0, 0, {"value", "next"}, {}},
      {{"p", "-ao", "v"}, 0, 1, 0, {"v"}, {}},
      {{"p", "-x"}, 2, 0, 0, {}, {}},
      {{"p", "-o"}, 2, 0, 0, {}, {}},
      {{"p", "--all", "x", "--all"}, 0, 0, 0, {}, {"x"}, 2},
      {{"p", "--output", "f", "--output=g", "--output="}, 0, 0, 0, {}, {}, 0, {"f", "g", ""}},
      {{"p", "--output", "--all"}, 0, 0, 0, {}, {}, 0, {"--all"}},  // a value may look like one
      {{"p", "-a", "--", "--all"}, 0, 1, 0, {}, {"--all"}},
      {{"p", "--al"}, 2, 0, 0, {}, {}},  // no abbreviations
      {{"p", "--a"}, 2, 0, 0, {}, {}},   // a letter is a short option only
      {{"p", "--all=yes"}, 2, 0, 0, {}, {}},
      {{"p", "--output"}, 2, 0, 0, {}, {}},
  };
  for (const ParseCase& c : cases) {
    std::string line;
    for (const char* w : c.argv) line += std::string(w) + " ";
    SCOPED_TRACE(line);
    FlagsApp app;
    // Standard error is captured because a refused line must print something and an accepted one
    // nothing.
    testing::internal::CaptureStderr();
    int result = app.parseCommandLine(static_cast<int>(c.argv.size()), c.argv.data());
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(err.empty(), c.result == 0);
    // After a refusal the lists are not compared, as options before the bad one may have been
    // stored.
    if (result != 0) continue;
    EXPECT_EQ(app.a.size(), c.a);
    EXPECT_EQ(app.b.size(), c.b);
    EXPECT_EQ(std::vector<std::string>(app.o.begin(), app.o.end()), c.o);
    EXPECT_EQ(std::vector<std::string>(app.args.begin(), app.args.end()), c.args);
    EXPECT_EQ(app.all.size(), c.all);
    EXPECT_EQ(std::vector<std::string>(app.output.begin(), app.output.end()), c.output);
  }
}

// FlagsApp has registered "a" and "all" already. "all:" is a duplicate too, since the colon is not
// part of the name.
TEST(FrameworkTests, RegisteringABadOrDuplicateFlagFails) {
  FlagsApp app;
  StringList list;
  EXPECT_NE(app.addCommandLineFlags("a", &list, nullptr), 0);
  EXPECT_NE(app.addCommandLineFlags("all:", &list, nullptr), 0);
  for (const char* bad : {"", ":", "-x", "--long", "lo:ng", "lo=ng", "two words"})
    EXPECT_NE(app.addCommandLineFlags(bad, &list, nullptr), 0) << bad;
  EXPECT_EQ(app.addCommandLineFlags("c", &list, nullptr), 0);
  EXPECT_EQ(app.addCommandLineFlags("long", &list, nullptr), 0);
}

// With the threshold at 3, level 2 is dropped and levels 3 and 4 are kept, which leaves two
// records. The percent signs in the argument must come through unchanged.
TEST(FrameworkTests, LoggingHonoursLevelAndPassesTextsAsData) {
  tarntest::LogCapture log;
  fw::setLogThreshold(3);
  TARN_LOG(2, "below the threshold");
  TARN_LOG(3, "%s", "100% data, %s %n never a format");
  TARN_LOG_ID(4, GEN_PROXY_CALL_FAILED, "getPlatformType", 5);
  auto records = log.records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].text, "100% data, %s %n never a format");
  EXPECT_EQ(records[0].id, 0);
  EXPECT_EQ(records[0].file, "FrameworkTests.cpp");
  EXPECT_EQ(records[1].id, GEN_PROXY_CALL_FAILED);
  EXPECT_NE(records[1].text.find("getPlatformType"), std::string::npos);
  EXPECT_NE(records[1].text.find("5"), std::string::npos);
}

// The newline inside the text must become a space, so that one record stays one line of the file.
TEST(FrameworkTests, MessageLogFileUnderTheRoot) {
  tarntest::TempRoot root;
  root.makeDirs("/var/opt/VLMRTARN/adm");
  fw::setLogThreshold(0);
  TARN_LOG(4, "line one\nstays one line");
  fw::setLogThreshold(-1);
  std::string contents = root.readFile("/var/opt/VLMRTARN/adm/messages");
  EXPECT_NE(contents.find("L4 FrameworkTests.cpp:"), std::string::npos) << contents;
  EXPECT_NE(contents.find("line one stays one line\n"), std::string::npos) << contents;
}

TEST(FrameworkTests, PathsAreJoinedUnderTheRoot) {
  {
    // The inner block ends this root's life before the variable is set by hand below.
    tarntest::TempRoot root;
    EXPECT_EQ(tarn::rootPath("/etc/opt/VLMRTARN/.tarn_groups"),
              root.dir() + "/etc/opt/VLMRTARN/.tarn_groups");
  }
  unsetenv("TARN_ROOT");
  EXPECT_EQ(tarn::rootPath("/etc/opt/VLMRTARN"), "/etc/opt/VLMRTARN");
  // Trailing slashes of the root are dropped and a missing slash before the path is added; a root
  // of "/" counts as no root.
  setenv("TARN_ROOT", "/some/root///", 1);
  EXPECT_EQ(tarn::rootPath("/var/opt/VLMRTARN"), "/some/root/var/opt/VLMRTARN");
  EXPECT_EQ(tarn::rootPath("var/opt"), "/some/root/var/opt");
  EXPECT_EQ(tarn::rootPath(""), "/some/root/");
  EXPECT_EQ(tarn::rootDir(), "/some/root");
  setenv("TARN_ROOT", "/", 1);
  EXPECT_EQ(tarn::rootPath("/etc/opt/VLMRTARN"), "/etc/opt/VLMRTARN");
  EXPECT_EQ(tarn::rootDir(), "");
  unsetenv("TARN_ROOT");
}

TEST(FrameworkTests, EveryMessageIdentifierHasANameAndText) {
  const int ids[] = {COULD_NOT_REGISTER_FLAGS, MEM_ALLOC_FAILED, GEN_PROXY_CALL_FAILED,
                     PTHREAD_MUTEX_LOCK_FAILED, POLL_FAILED};
  for (int id : ids) {
    ASSERT_NE(fw::messageName(id), nullptr) << id;
    EXPECT_NE(std::string(fw::messageText(id)), "");
  }
  EXPECT_EQ(fw::messageName(0), nullptr);
}

}  // namespace
