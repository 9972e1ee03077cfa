// Property validation, platform upgrade rules, the "no value" line and the action log.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "tarn/genFRUIDCommon.h"

namespace {

// Checks how property names and values are looked up, which platform types may replace each other,
// what is printed when a property has no value, and how writes are logged. The lookup tests share
// the small tables below and refer to their rows by position, so the order of the rows is part of
// the expectations. The log tests work on real files under a temporary root: they call logAction,
// then compare the file, the terminal output and the captured log records.
int noHandler(int, int, int, std::string&, unsigned long long&, bool) { return 0; }

// checkValue compares the typed value with the first string of a row and with the third, the
// alias. Here both are the same; in kTypes they differ, so "lynx" and "ormondlynx" both lead to
// row 1.
const fru_value kYesNo[] = {{"yes", 1, "yes"}, {"no", 0, "no"}};
const fru_value kTypes[] = {
    {"ORYX", 0, "OrmondOryx"},
    {"LYNX", 0, "OrmondLynx"},
    {"IBEX", 0, "OrmondIbex"},
    {"ZEBU", 0, "OrmondZebu"},
};
// The third entry is the number of rows in the value table beside it, 2 for kYesNo and 4 for
// kTypes, and has to change with that table.
const fru_property kProperties[] = {
    {"carrierplate_1200mhz_capable", 0, 2, kYesNo, 0, "over-clocking", noHandler},
    {"platformtype", 0, 4, kTypes, 0, "misidentification", noHandler},
};

TEST(PropertyChecksTests, CheckProperty) {
  struct Case {
    const char* name;
    int result;
    int index;
  };
  // Letter case is ignored but nothing else is: one letter short or one trailing blank is already
  // no match.
  constexpr Case kCases[] = {
      {"platformtype", 0, 1}, {"PLATFORMTYPE", 0, 1},   {"Carrierplate_1200MHz_Capable", 0, 0},
      {"platformtyp", 1, -7}, {"platformtype ", 1, -7}, {"", 1, -7},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    int index = -7;  // written only on a match
    EXPECT_EQ(checkProperty(c.name, index, kProperties, 2), c.result);
    EXPECT_EQ(index, c.index);
  }
}

TEST(PropertyChecksTests, CheckValueTriesNamesThenAliases) {
  struct Case {
    int property;
    const char* value;
    int result;
    int index;
  };
  // Property 0 takes kYesNo and property 1 kTypes. The alias has to match in full, so the blank in
  // "Ormond Lynx" makes it fail.
  constexpr Case kCases[] = {
      {0, "Yes", 0, 0},          {0, "NO", 0, 1},
      {0, "maybe", 1, -7},       {1, "lynx", 0, 1},
      {1, "ormondlynx", 0, 1},   {1, "OrmondZebu", 0, 3},
      {1, "Ormond Lynx", 1, -7}, {1, "OrmondServer", 1, -7},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.value);
    int index = -7;
    EXPECT_EQ(checkValue(kProperties[c.property], c.value, index), c.result);
    EXPECT_EQ(index, c.index);
  }
  // A name wins over an earlier row's alias.
  const fru_value crossed[] = {{"a", 0, "b"}, {"b", 1, "c"}};
  // "B" is the alias of row 0 and the name of row 1. The expected index 1 needs all names tried
  // before the first alias; testing both row by row would give 0.
  const fru_property property{"p", 0, 2, crossed, 0, "w", noHandler};
  int index = -1;
  EXPECT_EQ(checkValue(property, "B", index), 0);
  EXPECT_EQ(index, 1);
}

TEST(PropertyChecksTests, IsPropertyValid) {
  // A copy, so that the flag can be set without changing the table the other tests read.
  fru_property componentOnly = kProperties[0];
  componentOnly.componentFlag = 1;
  EXPECT_EQ(isPropertyValid(componentOnly, tarn::TYPE_V3CPU, tarn::LOC_SB), 0);
  EXPECT_EQ(isPropertyValid(componentOnly, tarn::TYPE_CPU, tarn::LOC_SB),
            FRUPROP_ERR_WRONG_COMPONENT);
  EXPECT_EQ(isPropertyValid(kProperties[1], tarn::TYPE_CP, tarn::LOC_CP), 0);
}

// With a known type stored the platform is never asked.
TEST(PropertyChecksTests, UpgradeTableOfKnownTypes) {
  // Positions here are the rows and columns of kAllowed. The types form two pairs, Oryx with Lynx
  // and Ibex with Zebu: from 0 to 1 is allowed, from 0 to 2 is refused.
  const char* const types[] = {"OrmondOryx", "OrmondLynx", "OrmondIbex", "OrmondZebu"};
  // allowed[current][new]
  constexpr bool kAllowed[4][4] = {
      {true, true, false, false},
      {true, true, false, false},
      {false, false, true, true},
      {false, false, true, true},
  };
  for (int from = 0; from < 4; ++from) {
    for (int to = 0; to < 4; ++to) {
      SCOPED_TRACE(std::string(types[from]) + " to " + types[to]);
      // Passed by reference and open to change, hence the check afterwards that a known type comes
      // back as it went in.
      std::string current = types[from];
      EXPECT_EQ(isPlatformUpgradeAllowed(current, types[to]),
                kAllowed[from][to] ? 0 : FRUPROP_ERR_INVALID);
      EXPECT_EQ(current, types[from]);
    }
  }
  std::string current = "OrmondOryx";
  EXPECT_EQ(isPlatformUpgradeAllowed(current, "OrmondServer"), FRUPROP_ERR_INVALID);
}

TEST(PropertyChecksTests, DisplayError) {
  struct Case {
    int code;
    bool quiet;
    int result;
    const char* out;
  };
  // The three codes for a missing value give 0 and the line; other codes give -1 and print nothing
  // here. Quiet drops the line but leaves the result at 0.
  constexpr Case kCases[] = {
      {FRUPROP_ERR_NO_SEGMENT, false, 0, "\nThere is currently no value for the property p.\n"},
      {FRUPROP_ERR_NO_FIELD, false, 0, "\nThere is currently no value for the property p.\n"},
      {FRUPROP_ERR_NO_DATA, false, 0, "\nThere is currently no value for the property p.\n"},
      {FRUPROP_ERR_NO_FIELD, true, 0, ""},
      {2, false, -1, ""},
      {FRUPROP_ERR_INVALID, false, -1, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.code);
    testing::internal::CaptureStdout();
    EXPECT_EQ(displayError("p", c.code, c.quiet), c.result);
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out);
  }
  testing::internal::CaptureStdout();
  // The name has to be printed as plain text. Used as a format, it would make printf fetch
  // arguments that were not passed, and %n would write through one.
  displayError("%s%n", FRUPROP_ERR_NO_FIELD, false);
  fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\nThere is currently no value for the property %s%n.\n");
}

class ActionLogTests : public testing::Test {
 protected:
  const std::string dir_ = "/var/opt/VLMRTARN/TARN1.4.1/adm/platform";
  // Built from dir_, so it must stay declared after it: members are initialised in the order of
  // their declaration.
  const std::string file_ = dir_ + "/.fruprops";
  tarntest::TempRoot root_;
  tarntest::LogCapture log_;
};

TEST_F(ActionLogTests, OneLinePerWriteWithTheTime) {
  root_.makeDirs(dir_);
  // Under this mask a file created with mode 0666 ends up as 0644, so the 0666 expected below
  // shows that the log's mode does not depend on the mask.
  umask(022);
  logAction("Wrote platformtype:OrmondLynx to centerplane  ");
  logAction("Wrote carrierplate_1200mhz_capable:yes to centerplane  ");
  const std::string contents = root_.readFile(file_);
  // regex_match has to cover the whole file, so a third line or a changed order fails. A one-digit
  // day is padded with a blank, as ctime does.
  const std::regex expected(
      "Wrote platformtype:OrmondLynx to centerplane  "
      "(Mon|Tue|Wed|Thu|Fri|Sat|Sun) [A-Z][a-z]{2} [ 123][0-9] \\d\\d:\\d\\d:\\d\\d \\d{4}\n"
      "Wrote carrierplate_1200mhz_capable:yes to centerplane  "
      "(Mon|Tue|Wed|Thu|Fri|Sat|Sun) [A-Z][a-z]{2} [ 123][0-9] \\d\\d:\\d\\d:\\d\\d \\d{4}\n");
  EXPECT_TRUE(std::regex_match(contents, expected)) << contents;
  struct stat st {};
  ASSERT_EQ(stat(root_.path(file_).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0666u);
  EXPECT_FALSE(log_.contains("Unable to log SEEPROM write"));
}

// Whatever stands at the log's path instead of its own plain file, the line goes nowhere, the
// other file keeps its contents and mode, nothing waits on a FIFO, and the caller and the
// terminal are told which log failed and why.
TEST_F(ActionLogTests, AnythingButThePlainFileIsRefused) {
  struct Case {
    const char* name;
    std::function<void()> plant;
    const char* cause;
  };
  const std::string victim = root_.path("/victim");
  const std::string log = root_.path(file_);
  // Read end of the FIFO, set by the one case that opens it and put back to -1 once closed.
  int reader = -1;
  const Case kCases[] = {
      {"no directory", [] {}, "No such file or directory"},
      {"symbolic link", [&] { ASSERT_EQ(symlink(victim.c_str(), log.c_str()), 0); },
       "it is a symbolic link"},
      {"dangling link", [&] { ASSERT_EQ(symlink(root_.path("/made").c_str(), log.c_str()), 0); },
       "it is a symbolic link"},
      {"hard link", [&] { ASSERT_EQ(link(victim.c_str(), log.c_str()), 0); },
       "it has more than one link"},
      {"FIFO nobody reads", [&] { ASSERT_EQ(mkfifo(log.c_str(), 0600), 0); },
       "it is not a regular file"},
      {"FIFO read by someone",
       [&] {
         ASSERT_EQ(mkfifo(log.c_str(), 0600), 0);
         // O_NONBLOCK lets the open return without a writer. With this reader present a
         // non-blocking open for writing would succeed, so the refusal has to come from the file's
         // type.
         reader = open(log.c_str(), O_RDONLY | O_NONBLOCK);
         ASSERT_GE(reader, 0);
       },
       "it is not a regular file"},
      {"directory", [&] { ASSERT_EQ(mkdir(log.c_str(), 0755), 0); }, "Is a directory"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The case without a directory must stay first, because the directory made for a later case is
    // still there in the next round.
    if (std::string(c.name) != "no directory") root_.makeDirs(dir_);
    root_.writeFile("/victim", "keep\n");
    chmod(victim.c_str(), 0600);
    c.plant();
    testing::internal::CaptureStderr();
    EXPECT_NE(logAction("Wrote x:y to centerplane  "), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "\nUnable to log SEEPROM write to " + log + ": " + c.cause + "\n");
    const std::vector<fw::LogRecord> logged = log_.records();
    ASSERT_GE(logged.size(), 2u);
    // Counted from the end, so records left by earlier cases do not matter: first the general
    // message, then the path with its cause.
    EXPECT_EQ(logged[logged.size() - 2].text, "Unable to log SEEPROM write");
    EXPECT_EQ(logged[logged.size() - 2].level, 4);
    EXPECT_EQ(logged.back().text, log + ": " + c.cause);
    EXPECT_EQ(root_.readFile("/victim"), "keep\n");
    struct stat st {};
    ASSERT_EQ(stat(victim.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    // The dangling link points at this name; creating the log through the link would have made it.
    EXPECT_NE(stat(root_.path("/made").c_str(), &st), 0);
    if (reader >= 0) {
      char byte;
      // 0 means no writer, -1 no data yet; a positive count would mean that part of the line
      // reached the FIFO.
      EXPECT_LE(read(reader, &byte, 1), 0);
      close(reader);
      reader = -1;
    }
    // Links and FIFOs go with unlink, the planted directory with rmdir. The call that does not fit
    // fails, and its result is ignored.
    unlink(log.c_str());
    rmdir(log.c_str());
  }
  struct stat st {};
  rmdir(root_.path(dir_).c_str());
  EXPECT_NE(stat(root_.path(dir_).c_str(), &st), 0) << "the log's directory is never made";
}

}  // namespace
