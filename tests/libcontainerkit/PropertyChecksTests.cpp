// Property validation, platform upgrade rules, the "no value" line and the action log.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>
#include <string>

#include "TestSupport.h"
#include "tarn/genFRUIDCommon.h"

namespace {

int noHandler(int, int, int, std::string&, unsigned long long&, bool) { return 0; }

const fru_value kYesNo[] = {{"yes", 1, "yes"}, {"no", 0, "no"}};
const fru_value kTypes[] = {
    {"ORYX", 0, "OrmondOryx"},
    {"LYNX", 0, "OrmondLynx"},
    {"IBEX", 0, "OrmondIbex"},
    {"ZEBU", 0, "OrmondZebu"},
};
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
  const fru_property property{"p", 0, 2, crossed, 0, "w", noHandler};
  int index = -1;
  EXPECT_EQ(checkValue(property, "B", index), 0);
  EXPECT_EQ(index, 1);
}

TEST(PropertyChecksTests, IsPropertyValid) {
  fru_property componentOnly = kProperties[0];
  componentOnly.componentFlag = 1;
  EXPECT_EQ(isPropertyValid(componentOnly, tarn::TYPE_V3CPU, tarn::LOC_SB), 0);
  EXPECT_EQ(isPropertyValid(componentOnly, tarn::TYPE_CPU, tarn::LOC_SB),
            FRUPROP_ERR_WRONG_COMPONENT);
  EXPECT_EQ(isPropertyValid(kProperties[1], tarn::TYPE_CP, tarn::LOC_CP), 0);
}

// With a known type stored the platform is never asked.
TEST(PropertyChecksTests, UpgradeTableOfKnownTypes) {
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
  displayError("%s%n", FRUPROP_ERR_NO_FIELD, false);
  fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\nThere is currently no value for the property %s%n.\n");
}

class ActionLogTests : public testing::Test {
 protected:
  const std::string dir_ = "/var/opt/VLMRTARN/TARN1.4.1/adm/platform";
  const std::string file_ = dir_ + "/.fruprops";
  tarntest::TempRoot root_;
  tarntest::LogCapture log_;
};

TEST_F(ActionLogTests, OneLinePerWriteWithTheTime) {
  root_.makeDirs(dir_);
  umask(022);
  logAction("Wrote platformtype:OrmondLynx to centerplane  ");
  logAction("Wrote carrierplate_1200mhz_capable:yes to centerplane  ");
  const std::string contents = root_.readFile(file_);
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

TEST_F(ActionLogTests, MissingDirectoryIsOnlyLogged) {
  logAction("Wrote x:y to centerplane  ");
  EXPECT_TRUE(log_.contains("Unable to log SEEPROM write"));
  struct stat st {};
  EXPECT_NE(stat(root_.path(dir_).c_str(), &st), 0);
}

// A link planted at the log's path must not redirect the append or change the target's mode.
TEST_F(ActionLogTests, SymbolicLinkIsNotFollowed) {
  root_.makeDirs(dir_);
  root_.writeFile("/victim", "keep\n");
  chmod(root_.path("/victim").c_str(), 0600);
  ASSERT_EQ(symlink(root_.path("/victim").c_str(), root_.path(file_).c_str()), 0);
  logAction("Wrote x:y to centerplane  ");
  EXPECT_TRUE(log_.contains("Unable to log SEEPROM write"));
  EXPECT_EQ(root_.readFile("/victim"), "keep\n");
  struct stat st {};
  ASSERT_EQ(stat(root_.path("/victim").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  // A dangling link is not followed to create its target either.
  unlink(root_.path(file_).c_str());
  ASSERT_EQ(symlink(root_.path("/created").c_str(), root_.path(file_).c_str()), 0);
  logAction("Wrote x:y to centerplane  ");
  EXPECT_NE(stat(root_.path("/created").c_str(), &st), 0);
}

}  // namespace
