// Exit codes of the management commands and their messages.

#include <gtest/gtest.h>
#include <locale.h>
#include <stdlib.h>

#include <memory>
#include <string>

#include "TestSupport.h"
#include "tarn/TARNCLIErrMsg.h"

namespace {

// The library binds its text domain once, to the root of its first message: every test of this
// program runs under one root that holds a catalogue of the library's domain for language "xx".
class CatalogueRoot : public ::testing::Environment {
 public:
  // Googletest runs an environment's SetUp before the first test, so the catalogue is on disk
  // before a test can ask the library for its first message and fix the domain's directory.
  void SetUp() override {
    root_ = std::make_unique<tarntest::TempRoot>();
    // The entry with the empty key is the catalogue's header; gettext takes the character set of
    // the translations from it. The other two entries are the ones the translation test looks for.
    root_->writeFile("/opt/VLMRTARN/lib/locale/xx/LC_MESSAGES/VLMR_ESTARN_LIB.mo",
                     tarntest::moFile({{"", "Content-Type: text/plain; charset=UTF-8\n"},
                                       {"Permission denied", "xx: permission"},
                                       {"Unknown error code", "xx: unknown"}}));
  }
  void TearDown() override { root_.reset(); }

 private:
  std::unique_ptr<tarntest::TempRoot> root_;
};
// Registration has to happen before the tests run, so it is done by a static initializer.
// Googletest takes ownership of the object and deletes it; the pointer just gives the call a place
// to run.
[[maybe_unused]] ::testing::Environment* const kCatalogueRoot =
    ::testing::AddGlobalTestEnvironment(new CatalogueRoot);

TEST(getTARNCLIErrCode, Table) {
  struct Case {
    int errorNumber;
    int exitCode;
  };
  // Many error numbers share one exit code: 2 and 61 both give 6. Neighbours can differ, as -1
  // gives 7 and -2 gives 8, so sign alone decides nothing.
  constexpr Case kCases[] = {
      {0, 0},  {12, 1}, {1, 4},  {17, 5}, {2, 6},  {61, 6}, {-1, 7}, {4, 7},    {7, 7},
      {11, 7}, {14, 7}, {16, 7}, {22, 7}, {24, 7}, {45, 7}, {79, 7}, {82, 7},   {88, 7},
      {9, 12}, {89, 8}, {-2, 8}, {3, 8},  {13, 8}, {60, 8}, {62, 8}, {9001, 8},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.errorNumber);
    EXPECT_EQ(getTARNCLIErrCode(c.errorNumber), c.exitCode);
  }
}

TEST(getTARNCLIErrMsg, Table) {
  struct Case {
    int exitCode;
    const char* message;
  };
  // 14 has the same text as the out-of-range codes -1 and 1000.
  constexpr Case kCases[] = {
      {0, "No error was found"},
      {1, "Not enough swap"},
      {2, "Command usage error"},
      {3, "Invalid argument"},
      {4, "Permission denied"},
      {5, "Item already exists"},
      {6, "Item does not exist"},
      {7, "Unexpected error - check the platform message log"},
      {8, "Internal error - refer to the platform message log using the following code: "},
      {9, "Role is not MAIN"},
      {10, "Failover is in the DISABLED state"},
      {11, "Checkpointing has been disabled"},
      {12, "Cannot determine SC's role - TARN software may not be running"},
      {13, "Required TARN Software components have not started properly"},
      {14, "Unknown error code"},
      {-1, "Unknown error code"},
      {1000, "Unknown error code"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.exitCode);
    EXPECT_STREQ(getTARNCLIErrMsg(c.exitCode), c.message);
  }
}

TEST(getTARNCLIErrMsg, TranslatedThroughTheLibraryDomain) {
  // gettext ignores LANGUAGE while the locale is plain "C", so the setlocale call below is needed
  // as well.
  setenv("LANGUAGE", "xx", 1);
  ASSERT_NE(setlocale(LC_ALL, "C.UTF-8"), nullptr);
  EXPECT_STREQ(getTARNCLIErrMsg(4), "xx: permission");
  EXPECT_STREQ(getTARNCLIErrMsg(-1), "xx: unknown");
  EXPECT_STREQ(getTARNCLIErrMsg(5), "Item already exists");  // not in the catalogue
  // The Table test compares English texts and may run after this one when tests are shuffled, so
  // the language and locale are put back.
  unsetenv("LANGUAGE");
  setlocale(LC_ALL, "C");
}

}  // namespace
