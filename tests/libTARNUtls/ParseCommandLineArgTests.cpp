/*
 * Feeds lists of arguments to parseArgument and checks its return code, the values it appends and
 * what it prints on standard error. Table rows drive the first test, each with fresh lists. The
 * second test checks the log record of a single call.
 */
#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

#include "CaptureFd.h"
#include "TestSupport.h"
#include "tarn/ParseCommandLineArg.h"

namespace {

struct Case {
  const char* name;
  std::vector<std::string> arguments;
  int result;
  // Leaves out the "kept" entry that the test puts in the list beforehand.
  std::vector<std::string> values;  // what values holds afterwards
  const char* error;                // expected standard error, "" for none
};

// An empty piece between commas ends the parse with -1, but pieces already split off stay: {"IO1",
// "a,,b", "IO2"} leaves IO1 and a, and IO2 is not reached. The message puts a space on each side
// of the argument, so an empty one shows as two spaces.
const Case kCases[] = {
    {"words and commas", {"SB0,SB1", "IO3"}, 0, {"SB0", "SB1", "IO3"}, ""},
    {"no arguments", {}, 0, {}, ""},
    {"spaces kept", {"a, b"}, 0, {"a", " b"}, ""},
    {"single value", {"SB0"}, 0, {"SB0"}, ""},
    {"leading comma", {",SB0"}, -1, {}, "Invalid argument \" ,SB0 \"\n"},
    {"double comma keeps the values before",
     {"SB0,,SB1"},
     -1,
     {"SB0"},
     "Invalid argument \" SB0,,SB1 \"\n"},
    {"trailing comma", {"SB0,SB1,"}, -1, {"SB0", "SB1"}, "Invalid argument \" SB0,SB1, \"\n"},
    {"empty argument", {""}, -1, {}, "Invalid argument \"  \"\n"},
    {"lone comma", {","}, -1, {}, "Invalid argument \" , \"\n"},
    {"stops at the first bad argument",
     {"IO1", "a,,b", "IO2"},
     -1,
     {"IO1", "a"},
     "Invalid argument \" a,,b \"\n"},
    {"percent signs are data", {"%s%n,"}, -1, {"%s%n"}, "Invalid argument \" %s%n, \"\n"},
};

TEST(ParseCommandLineArgTests, SplitsOrRejects) {
  tarntest::TempRoot root;  // no message catalogue: the texts stay as written
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::list<std::string> arguments(c.arguments.begin(), c.arguments.end());
    // The seeded entry proves that parsing appends to the caller's list and does not clear it,
    // even on failure.
    std::list<std::string> values{"kept"};
    std::string error;
    int result;
    {
      tarntest::CaptureFd capture(2);
      result = parseArgument(arguments, values);
      error = capture.text();
    }
    EXPECT_EQ(result, c.result);
    std::vector<std::string> expected{"kept"};
    expected.insert(expected.end(), c.values.begin(), c.values.end());
    EXPECT_EQ(std::vector<std::string>(values.begin(), values.end()), expected);
    EXPECT_EQ(error, c.error);
  }
}

TEST(ParseCommandLineArgTests, LogsTheCall) {
  tarntest::LogCapture log;
  std::list<std::string> arguments{"SB0"};
  std::list<std::string> values;
  parseArgument(arguments, values);
  const std::vector<fw::LogRecord> records = log.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, 0);
  EXPECT_EQ(records[0].text, "parseArgument()");
}

}  // namespace
