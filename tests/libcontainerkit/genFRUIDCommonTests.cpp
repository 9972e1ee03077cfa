// FRU tree initialisation and field access on a simulated chassis, and the upgrade rule where the
// platform's reported type decides.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "PendingPlatformChange.h"
#include "TestSupport.h"
#include "framework/MessageIds.h"
#include "keel/KeelFaults.h"
#include "keel/libkeel.h"
#include "sim/Controller.h"
#include "tarn/ContainerSection.h"
#include "tarn/genFRUIDCommon.h"

namespace {

using testing::HasSubstr;
using testing::StartsWith;

// Runs the FRU access functions against a simulated chassis that is created anew for each test.
// The usual path is initFru for a handle, checkSegment to make the segment, addRecord, then
// writeField and readField, and closePLIX at the end. Failures come from changing the chassis or
// from faults injected into single library calls, and time from a fake clock where it matters. The
// section tests do their work under the centerplane's lock and look at that lock and at the
// journal of pending changes. The last test lets the type reported by the chassis decide about an
// upgrade.
const char* const kCenterplane[] = {"chassis", "CP"};

// Injected faults outlive the test that set them unless cleared, so they are dropped both before
// and after each test. The tests also count on a new chassis: several expect their segment to be
// absent at first.
class FruAccessTests : public testing::Test {
 protected:
  void SetUp() override {
    sim::createController(sim::Chassis::makeDefault(), false);
    keel::clearInjectedFaults();
  }
  void TearDown() override { keel::clearInjectedFaults(); }

  // The data source is open when a close succeeds; it is opened again for the caller.
  static bool sourceIsOpen() {
    if (fru_close_data_source() != FRU_SUCCESS) return false;
    fru_open_data_source("plix", 0);
    return true;
  }

  tarntest::TempRoot root_;
  tarntest::LogCapture log_;
};

TEST_F(FruAccessTests, InitFruFindsTheCenterplane) {
  unsigned long long handle = 0;
  testing::internal::CaptureStderr();
  ASSERT_EQ(initFru(handle, kCenterplane, 2, false), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // Starts as unknown, so that the container type below can come from the library's answer alone.
  fru_node_t type = FRU_NODE_UNKNOWN;
  EXPECT_EQ(fru_get_node_type(handle, &type), FRU_SUCCESS);
  EXPECT_EQ(type, FRU_NODE_CONTAINER);
  // After a successful initFru the data source stays open and closing it is up to the caller;
  // after the failures tested below it is already closed.
  closePLIX();
  EXPECT_FALSE(sourceIsOpen());
}

TEST_F(FruAccessTests, NameNoSiblingBears) {
  const char* const names[] = {"chassis", "XX"};
  unsigned long long handle = 0;
  testing::internal::CaptureStderr();
  const int result = initFru(handle, names, 2, true);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(result, FRU_NODE_NOT_FOUND);
  EXPECT_EQ(err, "\nlibkeel Error: Could not get sibling node, error 1.\n");
  EXPECT_TRUE(log_.contains("libkeel Error: Could not get sibling node, error 1."));
  EXPECT_FALSE(sourceIsOpen());
  // The handle is left as the caller set it when the search fails.
  EXPECT_EQ(handle, 0u);
}

TEST_F(FruAccessTests, LastNodeNotAContainer) {
  // The path ends at the chassis node, which is found but is no container. The library call itself
  // succeeded, which is why the message ends in error 0.
  const char* const names[] = {"chassis"};
  unsigned long long handle = 0;
  testing::internal::CaptureStderr();
  const int result = initFru(handle, names, 1, false);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(result, FRU_NOT_CONTAINER);
  EXPECT_THAT(err, StartsWith("\nlibkeel Error: Could not get correct node type, type "));
  EXPECT_THAT(err, HasSubstr(", error 0.\n"));
  EXPECT_FALSE(sourceIsOpen());
}

// A SEEPROM that does not answer is retried to the end, on the fake clock.
TEST_F(FruAccessTests, SilentSeepromIsRetriedToTheEnd) {
  // The centerplane's SEEPROM answers through either support board.
  sim::changeChassis([](sim::Chassis& c) {
    c.setReady("CS0", false);
    c.setReady("CS1", false);
  });
  // Replaces the clock before initFru starts its retries, so the test does not really wait for
  // them.
  tarntest::FakeClock clock;
  unsigned long long handle = 0;
  testing::internal::CaptureStderr();
  const int result = initFru(handle, kCenterplane, 2, false);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(result, FRU_IO_ERROR);
  // 25 sleeps adding up to 50 seconds, 2 seconds each on average. A change of the retry count or
  // of the pause shows in one of these two numbers.
  EXPECT_EQ(clock.sleeps(), 25);
  EXPECT_EQ(clock.sleptNanos(), 50 * 1000000000LL);
}

TEST_F(FruAccessTests, SegmentsFieldsAndRecords) {
  unsigned long long handle = 0;
  ASSERT_EQ(initFru(handle, kCenterplane, 2, false), 0);
  testing::internal::CaptureStderr();

  // Without the third argument set, the call just asks. With it set, the segment is made, yet the
  // result still reports that it was absent; the third call then finds it. Had the first call made
  // it, the second would return 0.
  EXPECT_EQ(checkSegment(handle, fruPropsPrivate2Record, false, false), FRUPROP_ERR_NO_SEGMENT);
  EXPECT_EQ(checkSegment(handle, fruPropsPrivate2Record, true, false), FRUPROP_ERR_NO_SEGMENT);
  EXPECT_EQ(checkSegment(handle, fruPropsPrivate2Record, true, false), 0);

  unsigned char bytes[48];
  std::string text = "stale";
  // The segment exists now but the record has not been added to it, so its fields are missing and
  // the caller's text stays untouched.
  EXPECT_EQ(readField(handle, fruPropsPrivate2Record, propertiesField, bytes, false),
            FRUPROP_ERR_NO_FIELD);
  EXPECT_EQ(readField(handle, fruPropsPrivate2Record, specPartNoField, text, false),
            FRUPROP_ERR_NO_FIELD);
  EXPECT_EQ(text, "stale");

  ASSERT_EQ(addRecord(handle, fruPropsPrivate2Record, false), 0);
  // A longer text is cut at the declared length.
  EXPECT_EQ(writeField(handle, fruPropsPrivate2Record, specPartNoField,
                       std::string("740-1163-02-and-more"), false),
            0);
  EXPECT_EQ(readField(handle, fruPropsPrivate2Record, specPartNoField, text, false), 0);
  // Of the 20 characters written, the first 11 come back.
  EXPECT_EQ(text, "740-1163-02");

  unsigned char written[48] = {};
  // The first and last bytes are set with zeros between them, so a copy that stopped at a zero
  // byte, as for a string, would lose the last one.
  written[0] = 1;
  written[47] = 0xAB;
  EXPECT_EQ(writeField(handle, fruPropsPrivate2Record, propertiesField,
                       static_cast<const unsigned char*>(written), false),
            0);
  // A filling that differs from what was written, so that bytes the read leaves out show up in the
  // comparison.
  memset(bytes, 0x55, sizeof bytes);
  EXPECT_EQ(readField(handle, fruPropsPrivate2Record, propertiesField, bytes, false), 0);
  EXPECT_EQ(memcmp(bytes, written, sizeof bytes), 0);

  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  closePLIX();
}

// Another writer made the segment between the question and the creation: the write goes on
// with it, silently.
TEST_F(FruAccessTests, SegmentMadeMeanwhileIsGoneOnWith) {
  unsigned long long handle = 0;
  ASSERT_EQ(initFru(handle, kCenterplane, 2, false), 0);
  // Really makes the segment, which the fault below then hides from the next question.
  ASSERT_EQ(checkSegment(handle, platformRecord, true, false), FRUPROP_ERR_NO_SEGMENT);
  // One answer says that there is no segment, so checkSegment goes on to create it and meets the
  // one already there. The result is the same as if it had made the segment itself.
  keel::injectFault("fru_get_segment_def", FRU_INVALID_SEGMENT, 1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(checkSegment(handle, platformRecord, true, false), FRUPROP_ERR_NO_SEGMENT);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(addRecord(handle, platformRecord, false), 0);
  closePLIX();
}

TEST_F(FruAccessTests, TimestampIsBigEndianSeconds) {
  unsigned long long handle = 0;
  ASSERT_EQ(initFru(handle, kCenterplane, 2, false), 0);
  ASSERT_EQ(checkSegment(handle, platformRecord, true, false), FRUPROP_ERR_NO_SEGMENT);
  ASSERT_EQ(addRecord(handle, platformRecord, false), 0);
  tarntest::FakeClock clock;
  ASSERT_EQ(writeTimestamp(handle, platformRecord, false), 0);
  unsigned char stamp[8];
  ASSERT_EQ(readField(handle, platformRecord, timestampField, stamp, false), 0);
  // Read after the write, so the comparison relies on the fake clock standing still in between. A
  // time of 0x12345678 would be stored as 00 00 00 00 12 34 56 78.
  const time_t now = clock.wallSeconds();
  const unsigned char expected[8] = {0,
                                     0,
                                     0,
                                     0,
                                     static_cast<unsigned char>(now >> 24),
                                     static_cast<unsigned char>(now >> 16),
                                     static_cast<unsigned char>(now >> 8),
                                     static_cast<unsigned char>(now)};
  EXPECT_EQ(memcmp(stamp, expected, 8), 0);
  closePLIX();
}

// The stamp is the 32-bit time zero-extended; past January 2038 it still fits its field.
TEST_F(FruAccessTests, TimestampAfter2038) {
  unsigned long long handle = 0;
  ASSERT_EQ(initFru(handle, kCenterplane, 2, false), 0);
  ASSERT_EQ(checkSegment(handle, platformRecord, true, false), FRUPROP_ERR_NO_SEGMENT);
  ASSERT_EQ(addRecord(handle, platformRecord, false), 0);
  tarntest::FakeClock clock;
  // Moves the clock to 0x80000005, six seconds past 0x7FFFFFFF, the largest signed 32-bit time.
  // The difference is in seconds and advance takes nanoseconds.
  clock.advance((0x80000005LL - clock.wallSeconds()) * 1000000000LL);
  ASSERT_EQ(clock.wallSeconds(), 0x80000005);
  ASSERT_EQ(writeTimestamp(handle, platformRecord, false), 0);
  unsigned char stamp[8];
  ASSERT_EQ(readField(handle, platformRecord, timestampField, stamp, false), 0);
  // The lower half of the stamp, highest byte first. The expected text contains zero bytes, hence
  // memcmp with an explicit length.
  EXPECT_EQ(memcmp(stamp + 4, "\x80\0\0\x05", 4), 0);
  closePLIX();
}

// A segment name of other than two characters is refused before the library is called.
TEST_F(FruAccessTests, BadSegmentNamesNeverReachTheLibrary) {
  unsigned long long handle = 0;
  ASSERT_EQ(initFru(handle, kCenterplane, 2, false), 0);
  for (const char* segment : {"F", "FLX", ""}) {
    SCOPED_TRACE(segment);
    const fru_record record{"FRU_Props_Private2R", segment, 71, 0};
    // A call that got through to one of these functions would return FRU_NOT_SUPPORTED and use up
    // its fault, so FRUPROP_ERR_INVALID shows that the name was refused earlier.
    for (const char* op : {"fru_get_segment_def", "fru_create_segment", "fru_read_field",
                           "fru_update_field", "fru_add_element"})
      keel::injectFault(op, FRU_NOT_SUPPORTED, 1);
    testing::internal::CaptureStderr();
    unsigned char bytes[48] = {};
    std::string text;
    EXPECT_EQ(checkSegment(handle, record, true, false), FRUPROP_ERR_INVALID);
    EXPECT_EQ(readField(handle, record, propertiesField, bytes, false), FRUPROP_ERR_INVALID);
    EXPECT_EQ(readField(handle, record, specPartNoField, text, false), FRUPROP_ERR_INVALID);
    EXPECT_EQ(writeField(handle, record, propertiesField, static_cast<const unsigned char*>(bytes),
                         false),
              FRUPROP_ERR_INVALID);
    EXPECT_EQ(writeField(handle, record, specPartNoField, text, false), FRUPROP_ERR_INVALID);
    EXPECT_EQ(addRecord(handle, record, false), FRUPROP_ERR_INVALID);
    EXPECT_EQ(writeTimestamp(handle, record, false), FRUPROP_ERR_INVALID);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // Every fault is still pending: no call was made.
    fru_segdef_t def{};
    EXPECT_EQ(fru_get_segment_def(handle, "FL", &def), FRU_NOT_SUPPORTED);
    // Faults not used up must go, or they would strike calls made in the next round or by
    // closePLIX.
    keel::clearInjectedFaults();
  }
  closePLIX();
}

// A wall clock whose seconds are -1, which writeTimestamp has to report as FRUPROP_ERR_NO_TIME.
timespec failingClock() { return timespec{-1, 0}; }

// The clock is read before anything else, so a failed clock wins over a bad segment name.
TEST_F(FruAccessTests, TimestampWithoutAClock) {
  // Just the wall clock is replaced; the monotonic clock and the sleep remain the real ones.
  const tarn::clock::Hooks broken{failingClock, tarn::clock::realHooks().monotonicNanos,
                                  tarn::clock::realHooks().sleep};
  // The one-letter segment would give FRUPROP_ERR_INVALID if it were looked at first, and the
  // handle stays 0 because no container is needed to get this far.
  const fru_record record{"PlatformR", "F", 2949, 0};
  unsigned long long handle = 0;
  const tarn::clock::Hooks* previous = tarn::clock::setHooks(&broken);
  testing::internal::CaptureStderr();
  const int result = writeTimestamp(handle, record, true);
  const std::string err = testing::internal::GetCapturedStderr();
  // Put back before the checks: broken is a local variable, and its address must not stay
  // installed after the test returns.
  tarn::clock::setHooks(previous);
  EXPECT_EQ(result, FRUPROP_ERR_NO_TIME);
  EXPECT_EQ(err, "\nError: unable to obtaintimestamp for PlatformR\n");
  EXPECT_TRUE(log_.contains("Error: unable to obtain timestamp for PlatformR"));
}

// The section's work changes the container initFru found, through the section's own opening:
// the caller may close its opening meanwhile.
TEST_F(FruAccessTests, SectionWorksOnTheContainerInitFruFound) {
  unsigned long long handle = 0;
  ASSERT_EQ(initFru(handle, kCenterplane, 2, false), 0);
  const std::string lock = tarn::ContainerSection::lockPath("/frutree/chassis/CP");
  std::string stamp;
  // Taken before the section is entered, so a failing clock ends the test before any change has
  // begun.
  ASSERT_EQ(timestampNow(platformRecord, stamp), 0);
  bool held = false;
  const int result = inCenterplaneSection(handle, false, [&] {
    held = tarntest::lockHeldElsewhere(lock);
    // Closes the opening made by initFru while the section is still at work; the write after it
    // has to succeed through the section's own.
    closePLIX();
    return writeRecordWhole(platformRecord, {&platformNameField, &timestampField},
                            {std::string("OrmondLynx"), stamp}, false);
  });
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(held);
  EXPECT_FALSE(tarntest::lockHeldElsewhere(lock));
  // Both openings are gone: the caller's was closed inside the work, the section's when it ended.
  // Reading back therefore needs a new initFru.
  EXPECT_FALSE(sourceIsOpen());

  ASSERT_EQ(initFru(handle, kCenterplane, 2, false), 0);
  std::string name;
  EXPECT_EQ(readField(handle, platformRecord, platformNameField, name, false), 0);
  EXPECT_EQ(name, "OrmondLynx");
  EXPECT_FALSE(recordHalfMade(platformRecord));
  closePLIX();
}

// A whole record's values take their fields' lengths: a shorter value is padded with zeros, a
// longer one is cut.
TEST_F(FruAccessTests, WholeRecordValuesTakeTheirFieldsLengths) {
  struct Case {
    const char* value;
    const char* stored;  // the field's 20 bytes, up to the zeros that pad it
  };
  constexpr Case kCases[] = {
      {"", ""},
      {"OrmondLynx", "OrmondLynx"},
      {"ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNOPQRST"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXY", "ABCDEFGHIJKLMNOPQRST"},
  };
  std::string stamp;
  ASSERT_EQ(timestampNow(platformRecord, stamp), 0);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.value);
    unsigned long long handle = 0;
    ASSERT_EQ(initFru(handle, kCenterplane, 2, false), 0);
    const auto write = [&] {
      return writeRecordWhole(platformRecord, {&platformNameField, &timestampField},
                              {std::string(c.value), stamp}, false);
    };
    EXPECT_EQ(inCenterplaneSection(handle, false, write), 0);
    unsigned char bytes[20] = {};
    EXPECT_EQ(readField(handle, platformRecord, platformNameField, bytes, false), 0);
    std::string expected(c.stored);
    // Zeros up to the field's 20 bytes: "OrmondLynx" has 10 characters and gets 10 zeros. The
    // field is read as raw bytes above so that this padding can be compared; the 25 letters of the
    // last case end at T.
    expected.resize(sizeof bytes, '\0');
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), sizeof bytes), expected);
    closePLIX();
  }
}

// A centerplane that stopped answering once initFru had found it: no change begins, and a
// reader reads unguarded.
TEST_F(FruAccessTests, SectionOfACenterplaneThatStoppedAnswering) {
  unsigned long long handle = 0;
  ASSERT_EQ(initFru(handle, kCenterplane, 2, false), 0);
  // Done after initFru, so the handle was obtained normally and the silence is first met on
  // entering the section.
  sim::changeChassis([](sim::Chassis& c) {
    c.setReady("CS0", false);
    c.setReady("CS1", false);
  });
  const std::string lock = tarn::ContainerSection::lockPath("/frutree/chassis/CP");
  bool ran = false;
  // For a change, failing to reach the container ends the attempt: the error is returned and the
  // work is not run.
  EXPECT_EQ(inCenterplaneSection(handle, false,
                                 [&] {
                                   ran = true;
                                   return 0;
                                 }),
            FRU_IO_ERROR);
  EXPECT_FALSE(ran);
  // Starts as true, so the false expected below proves that the reader's work ran and found the
  // lock free.
  bool held = true;
  EXPECT_EQ(inCenterplaneSection(handle, true,
                                 [&] {
                                   held = tarntest::lockHeldElsewhere(lock);
                                   return 0;
                                 }),
            0);
  EXPECT_FALSE(held);
  closePLIX();
}

// A record is half made while a change of it is pending that nobody could finish: outside the
// section the journal says so; inside, what the section's holder learnt of it on entry holds.
TEST_F(FruAccessTests, RecordHalfMadeFollowsTheJournal) {
  unsigned long long handle = 0;
  ASSERT_EQ(initFru(handle, kCenterplane, 2, false), 0);
  // Asks from within a reader's section. Entering it tries to finish a pending change first, so
  // the answer tells whether that worked.
  const auto halfMadeInside = [&] {
    bool halfMade = false;
    inCenterplaneSection(handle, true, [&] {
      halfMade = recordHalfMade(platformRecord);
      return 0;
    });
    return halfMade;
  };
  EXPECT_FALSE(halfMadeInside());  // also makes the lock directory the journal lies in
  EXPECT_FALSE(recordHalfMade(platformRecord));

  ASSERT_EQ(tarntest::leavePlatformChangePending(), 0);
  EXPECT_TRUE(recordHalfMade(platformRecord));
  // The pending change concerns the platform record alone; other records of the same container do
  // not count as half made.
  EXPECT_FALSE(recordHalfMade(fruPropsPrivate2Record));

  // Enough failures to outlast repeated attempts, so the change is still pending when the
  // section's work runs.
  keel::injectFault("fru_update_field", FRU_NO_SPACE, 1000);
  EXPECT_TRUE(halfMadeInside());  // the change could not be finished on entry
  keel::clearInjectedFaults();
  EXPECT_FALSE(halfMadeInside());  // finished on entry
  EXPECT_FALSE(recordHalfMade(platformRecord));
  std::string stored;
  EXPECT_EQ(readField(handle, platformRecord, platformNameField, stored, false), 0);
  // The name from the pending change: entering the section completed the write instead of dropping
  // it.
  EXPECT_EQ(stored, "OrmondIbex");
  closePLIX();
}

TEST_F(FruAccessTests, ReportedTypeDecidesWhenNothingValidIsStored) {
  struct Case {
    const char* reported;  // null: the platform does not answer
    const char* stored;
    const char* newType;
    int result;
    const char* currentAfter;
  };
  // "null" and "garbage" are not known types, so the reported type takes their place in current
  // and decides: from Ibex, Zebu is allowed and Lynx refused. A reported type outside the four
  // known ones allows the new types tried here, and so does a platform that gives no answer, in
  // which case current stays "null".
  constexpr Case kCases[] = {
      {"OrmondIbex", "null", "OrmondIbex", 0, "OrmondIbex"},
      {"OrmondIbex", "null", "OrmondZebu", 0, "OrmondIbex"},
      {"OrmondIbex", "null", "OrmondLynx", FRUPROP_ERR_INVALID, "OrmondIbex"},
      {"OrmondOryx", "garbage", "OrmondIbex", FRUPROP_ERR_INVALID, "OrmondOryx"},
      {"OrmondServer", "null", "OrmondZebu", 0, "OrmondServer"},
      {"Something else", "null", "OrmondOryx", 0, "Something else"},
      {nullptr, "null", "OrmondOryx", 0, "null"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.reported ? c.reported : "(no answer)") + " " + c.newType);
    sim::changeChassis([&](sim::Chassis& chassis) {
      if (c.reported)
        chassis.setPlatformType(c.reported);
      else
        chassis.setPlatformUnanswered();
    });
    // Set again for each row, because the call may overwrite it with the reported type.
    std::string current = c.stored;
    EXPECT_EQ(isPlatformUpgradeAllowed(current, c.newType), c.result);
    EXPECT_EQ(current, c.currentAfter);
  }
  EXPECT_TRUE(log_.containsId(GEN_PROXY_CALL_FAILED));
}

}  // namespace
