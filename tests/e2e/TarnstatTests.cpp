// tarnstat as a service engineer and a fleet's scripts run it, on a fresh simulated chassis
// made by platsim: what it prints on both streams, its exit status, and what it leaves behind.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "TarnstatTest.h"
#include "TestSupport.h"

namespace {

// Both paths are relative to the test's root, as root_.readFile and writeFile take them. Tests
// overwrite the groups file to take the platform service role away from the caller or to give it
// to another group.
const std::string kGroupsFile = "/etc/opt/VLMRTARN/.tarn_groups";
const std::string kMessageLog = "/var/opt/VLMRTARN/adm/messages";

// What a run with -y prints before its result: the question, then the prompt with the answer
// filled in and a line end. A prompt answered from standard input looks different: it ends in "
// (yes/no)? " with no line end.
std::string confirmed(const std::string& question) {
  return question + "\nAre you sure you want to continue? y\n";
}

// Times change from run to run: each ISO 8601 time becomes TIME.
std::string withoutTimes(const std::string& text) {
  // Static, so the expression is compiled once. A time of 20 characters shrinks to 4 after the
  // table has been laid out, which is why headings in the expected history tables stand further
  // right than the values below them.
  static const std::regex iso(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)");
  return std::regex_replace(text, iso, "TIME");
}

class TarnstatTests : public tarntest::TarnstatTest {
 protected:
  // Hands the replacement to the base fixture, so that expected texts given to expectRun can say
  // TIME. Documents from json() keep the real times, which some tests compare.
  TarnstatTests() { shown = withoutTimes; }
};

TEST_F(TarnstatTests, AFreshChassisHasNothingWrong) {
  expectRun("show", 0, "0 components not OK\n", "");
  const nlohmann::json doc = json("show --json");
  // Compared as a whole document, so an additional key would fail as well as a wrong value.
  EXPECT_EQ(doc, nlohmann::json::parse(
                     R"({"format_version": 1, "components": [], "not_ok": 0, "unreadable": 0})"));

  const nlohmann::json all = json("show --all --json");
  // Guards the loop below, which would pass without checking anything if the list were empty.
  ASSERT_GT(all["components"].size(), 200u);
  for (const auto& c : all["components"]) {
    EXPECT_EQ(c["status"], "OK");
    EXPECT_EQ(c["health"], "OK");
  }
  EXPECT_EQ(all["components"][0]["location"], "SB0");
  EXPECT_EQ(all["components"][0]["type"], "board");
}

TEST_F(TarnstatTests, SetShowsInTheLineAndTheJson) {
  // Taken on both sides of the change to bracket its recorded time. All three are in whole seconds
  // and may be equal, hence the inclusive comparisons further down.
  const time_t before = time(nullptr);
  expectRun(
      "-y set SB3/P1 faulty --reason 'uncorrectable errors'", 0,
      confirmed("The health status of SB3/P1 changes: OK -> Faulty.") + "SB3/P1: OK -> Faulty\n",
      "");
  const time_t after = time(nullptr);

  // The board carries the processor: OK itself, it is listed for its roll-up.
  expectRun("show", 0,
            "LOCATION  STATUS  CODE  HEALTH    ROLLUP    CHANGED\n"
            "SB3       OK      0x00  OK        Critical  -\n"
            "SB3/P1    Faulty  0xC0  Critical  Critical  TIME\n"
            "1 component not OK\n",
            "");
  // With the processor named, the board is not added for its roll-up: just what was asked for is
  // listed.
  const std::string table =
      "LOCATION  STATUS  CODE  HEALTH    ROLLUP    CHANGED\n"
      "SB3/P1    Faulty  0xC0  Critical  Critical  TIME\n"
      "1 component not OK\n";
  // Locations are taken in either case and printed in upper case; the next line shows that a
  // component named twice gets one row.
  expectRun("show sb3/p1", 0, table, "");
  expectRun("show SB3/P1 sb3/p1", 0, table, "");
  // The sibling keeps its own time: never changed.
  expectRun("show SB3/P0 SB3/P1", 0,
            "LOCATION  STATUS  CODE  HEALTH    ROLLUP    CHANGED\n"
            "SB3/P0    OK      0x00  OK        OK        -\n"
            "SB3/P1    Faulty  0xC0  Critical  Critical  TIME\n"
            "1 component not OK\n",
            "");

  const nlohmann::json doc = json("show --json");
  // One component is not OK although two are listed: SB3 is there for its roll-up and does not
  // count.
  ASSERT_EQ(doc["not_ok"], 1);
  // Asserted before the entries are indexed, since reading past the end of a const array is
  // undefined.
  ASSERT_EQ(doc["components"].size(), 2u);
  EXPECT_EQ(doc["components"][0]["location"], "SB3");
  EXPECT_EQ(doc["components"][0]["health"], "OK");
  EXPECT_EQ(doc["components"][0]["health_rollup"], "Critical");
  const nlohmann::json& c = doc["components"][1];
  EXPECT_EQ(c["readable"], true);
  EXPECT_EQ(c["health_rollup"], "Critical");
  EXPECT_FALSE(c.contains("error"));
  EXPECT_EQ(c["location"], "SB3/P1");
  EXPECT_EQ(c["type"], "processor");
  EXPECT_EQ(c["status"], "Faulty");
  // In JSON the code is a number, 192, and not the text 0xC0 of the table.
  EXPECT_EQ(c["status_code"], 0xC0);
  EXPECT_EQ(c["health"], "Critical");
  const time_t changed = c["last_change_unix"].get<time_t>();
  EXPECT_GE(changed, before);
  EXPECT_LE(changed, after);
  char iso[32];
  tm parts{};
  // gmtime_r gives UTC, which the Z in the format states. The text takes 20 characters and a
  // terminator, so 32 bytes are enough.
  strftime(iso, sizeof iso, "%Y-%m-%dT%H:%M:%SZ", gmtime_r(&changed, &parts));
  EXPECT_EQ(c["last_change"], iso);
}

// The centerplane's own record keeps its parts by proxy, CP0 among them: a part's time is that of
// its newest entry there, not CP0's.
TEST_F(TarnstatTests, ACenterplanePartHasTheTimeOfItsOwnChange) {
  // CP0 is left alone, so its row must keep "-" even though the entry for CP1 is written to the
  // record they share.
  setStatus("CP1", "faulty");
  expectRun("show CP0 CP1", 0,
            "LOCATION  STATUS  CODE  HEALTH    ROLLUP    CHANGED\n"
            "CP0       OK      0x00  OK        OK        -\n"
            "CP1       Faulty  0xC0  Critical  Critical  TIME\n"
            "1 component not OK\n",
            "");
  // Copied, not bound as a reference: the document it is taken from is a temporary that is gone
  // after this statement.
  const nlohmann::json changed = json("show CP1 --json")["components"][0]["last_change"];
  // Without this, two missing times would both be null and compare equal.
  ASSERT_TRUE(changed.is_string());
  EXPECT_EQ(changed, json("history CP1 --json")["entries"][0]["time"]);
}

TEST_F(TarnstatTests, NamesOfStatusesInitiatorsAndEvents) {
  // Each line names the status in another form: a number, the full constant, the short name in
  // lower case, and the whole text. Initiators and events are varied in the same way, including
  // 201 for an initiator.
  setStatus("SB3", "0x20");
  setStatus("SB2", "CHS_STATUS_MAINTENANCE", "--initiator 'Technical support (CTE/PTS)'");
  setStatus("SB1", "partial_failure", "--initiator 201 --event hw_detected");
  setStatus("SB0", "'permanently retired from service'", "--event CHS_EVENT_SCRAP");
  // The rows come in the order of the locations, not in the order of the changes above, which ran
  // from SB3 down to SB0.
  expectRun("show", 0,
            "LOCATION  STATUS                            CODE  HEALTH    ROLLUP    CHANGED\n"
            "SB0       Permanently retired from service  0xFF  Critical  Critical  TIME\n"
            "SB1       Partial failure                   0x50  Warning   Warning   TIME\n"
            "SB2       Maintenance action required       0x40  Warning   Warning   TIME\n"
            "SB3       Suspect                           0x20  Warning   Warning   TIME\n"
            "4 components not OK\n",
            "");
  const nlohmann::json doc = json("show --json");
  // In the order of the table: 0xFF is Critical, while 0x50, 0x40 and 0x20 are Warning.
  const char* health[] = {"Critical", "Warning", "Warning", "Warning"};
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(doc["components"][i]["health"], health[i]);
}

TEST_F(TarnstatTests, HistoryNewestFirst) {
  setStatus("SB3", "suspect");
  // Names the initiator by its short name and the event by its number. The change before gives
  // neither and so shows the defaults, Field Engineer and the status supplied by one.
  setStatus("SB3", "ok", "--initiator tarn --event 1");
  expectRun("history SB3", 0,
            "TIME                  CHANGE         INITIATOR                          EVENT      "
            "                     DETAIL 1  DETAIL 2  MESSAGE TYPE  REASON\n"
            "TIME  Suspect -> OK  System Management Software (TARN)  Hardware-detected error  "
            "       0         0         0             for the test\n"
            "TIME  OK -> Suspect  Field Engineer                     Field Engineer-supplied "
            "status  0         0         0             for the test\n"
            "2 entries\n",
            "");
  // The option may stand before the location as well as after it.
  const nlohmann::json doc = json("history --json SB3");
  EXPECT_EQ(doc["location"], "SB3");
  ASSERT_EQ(doc["entries"].size(), 2u);
  const nlohmann::json& newest = doc["entries"][0];
  EXPECT_EQ(newest["old_status"], "Suspect");
  EXPECT_EQ(newest["old_status_code"], 0x20);
  EXPECT_EQ(newest["new_status"], "OK");
  EXPECT_EQ(newest["initiator"], "System Management Software (TARN)");
  EXPECT_EQ(newest["initiator_code"], 201);
  EXPECT_EQ(newest["event"], "Hardware-detected error");
  EXPECT_EQ(newest["event_code"], 1);
  EXPECT_EQ(newest["reason"], "for the test");
  // The value differs from run to run, so only its type is checked.
  EXPECT_TRUE(newest["time_unix"].is_number());

  // A component without entries gets the count alone, with no table heading.
  expectRun("history SB2", 0, "0 entries\n", "");
}

TEST_F(TarnstatTests, ReasonsAreShownAsData) {
  setStatus("SB3", "faulty");
  // The shell's printf turns the escapes into a real line feed and a real escape byte (octal 033
  // is 0x1b), so tarnstat receives control characters in its argument.
  ASSERT_EQ(tarnstat("-q -y set SB3 ok --reason \"$(printf 'line\\nfeed \\033[2J')\"").status, 0);
  const tarntest::RunResult r = tarnstat("history SB3");
  // In the table the bytes appear as \x0a and \x1b, so a reason can neither break its row nor
  // clear the reader's screen.
  EXPECT_NE(r.out.find("line\\x0afeed \\x1b[2J\n"), std::string::npos) << r.out;
  // JSON has escapes of its own for such bytes, so after parsing the reason is exactly what was
  // given.
  EXPECT_EQ(json("history --json SB3")["entries"][0]["reason"], "line\nfeed \x1b[2J");
}

TEST_F(TarnstatTests, SetIsRefusedWithoutTheRoleOrWithBadInput) {
  // The role now belongs to a group the caller is not in, so each change is refused with status 4.
  root_.writeFile(kGroupsFile, "platsvc:nogroup-here\n");
  const std::string refused =
      "tarnstat: set requires platform service permission: "
      "Permission denied\n";
  expectRun("-y set SB3 faulty --reason x", 4, "", refused);
  // -q silences questions and results, but not errors.
  expectRun("-q -y set SB3 faulty --reason x", 4, "", refused);
  expectRun("-y erase SB3", 4, "",
            "tarnstat: erase requires platform service permission: Permission denied\n");
  // Makes the chassis anew and with it the groups file, so that the cases below fail on their
  // arguments and not on the missing role.
  sim("init --force");

  const std::string statuses =
      "the statuses are OK, FRU_ERROR, PARTIAL, SUSPECT, PARTIALLY_SUSPECT, MAINTENANCE, "
      "PARTIAL_FAILURE, OUT_OF_SERVICE, FAULTY, RETIRED, or their texts or numbers";
  // The err member is only the middle of the line; the loop adds the program's name before it and
  // the text of status 2 after it.
  struct Case {
    std::string args;
    std::string err;
  };
  const Case cases[] = {
      {"-y set SB3 bogus --reason x", "unknown status \"bogus\": " + statuses},
      {"-y set SB3 0x21 --reason x", "unknown status \"0x21\": " + statuses},
      {"-y set SB3 faulty", "set needs --reason TEXT"},
      {"-y set SB3 faulty --reason ''", "the reason is empty"},
      {"-y set SB3 faulty --reason x --initiator nobody",
       "unknown initiator \"nobody\": the initiators are UNKNOWN, DEPOT, FIELD_ENGINEER, "
       "TECH_SUPPORT, CUSTOMER, TARN, MARLIN, POST, QBF, QBF_DIAG, KERNEL, DRIVER, QVT, AFR, COD, "
       "or their texts or numbers"},
      {"-y set SB3 faulty --reason x --event 7",
       "unknown event \"7\": the events are NONE, HW_DETECTED, SW_DETECTED, DIAG_DETECTED, "
       "THRESHOLD, ENABLE_CONFIG, DISABLE_CONFIG, FE_STATUS, SCRAP, or their texts or numbers"},
      {"-y set SB3 faulty --reason x --reason y", "--reason is given more than once"},
      {"-y set SB3 faulty --reason x --all", "--all does not apply to set"},
      {"-y -n set SB3 faulty --reason x", "-y and -n exclude each other"},
      // A number out of its range is told with the range.
      {"-y set SB99 faulty --reason x",
       "\"SB99\" is not a location: the number after SB is 0 "
       "to 17"},
      {"history SB3/P1/B0/D2/L2",
       "\"SB3/P1/B0/D2/L2\" is not a location: the number after L "
       "is 0 to 1"},
      {"show SB3/P1/B2/D0", "\"SB3/P1/B2/D0\" is not a location: the number after B is 0 to 1"},
      {"show EX4/ABUS2", "\"EX4/ABUS2\" is not a location: the number after ABUS is 0 to 1"},
      {"-y erase FT9", "\"FT9\" is not a location: the number after FT is 0 to 7"},
      {"-y set SB3 --reason x", "set: missing argument"},
      {"-y set SB3 faulty extra --reason x", "set: unexpected argument \"extra\""},
      {"show --reason x", "--reason does not apply to show"},
      {"history", "history: missing argument"},
      {"frobnicate", "unknown subcommand \"frobnicate\""},
      {"", "no subcommand given"},
      {"blacklist /tmp/bl frob", "blacklist: expected FILE list, add or remove"},
  };
  for (const Case& c : cases)
    expectRun(c.args, 2, "", "tarnstat: " + c.err + ": Command usage error\n");
  // One byte more than the 127 that are allowed.
  const std::string reason(128, 'r');
  expectRun("-y set SB3 faulty --reason " + reason, 2, "",
            "tarnstat: the reason is longer than 127 bytes: Command usage error\n");
  // None of the refused commands, though most carried -y, changed anything.
  expectRun("show", 0, "0 components not OK\n", "");
}

TEST_F(TarnstatTests, ConfirmationAsPlatpropAsksIt) {
  const std::string question =
      "The health status of SB3 changes: OK -> Faulty.\nAre you sure you want to continue";
  // Saying no is not an error: the run ends with status 0, having written nothing.
  expectRun("-n set SB3 faulty --reason x", 0, question + "? n\n", "");
  // The last argument is what the command reads from standard input. Nothing echoes it, so the
  // output stops right after the prompt.
  expectRun("set SB3 faulty --reason x", 0, question + " (yes/no)? ", "", "no\n");
  // With -q no question is shown, and without -y or an answer the change is not made; the show
  // after it proves that.
  expectRun("-q set SB3 faulty --reason x", 0, "", "");
  expectRun("show", 0, "0 components not OK\n", "");
  // The result follows the prompt on the same line, since the typed line end is never part of the
  // output.
  expectRun("set SB3 faulty --reason x", 0, question + " (yes/no)? SB3: OK -> Faulty\n", "",
            "yes\n");
  // The output is parsed and written again with two-space indentation; equality means that
  // tarnstat prints just that form, with the keys sorted and one line end at the close.
  const tarntest::RunResult shown = tarnstat("show --json");
  EXPECT_EQ(shown.out, tarntest::tarnstatJson(shown.out).dump(2) + "\n");
  EXPECT_EQ(json("show --json")["not_ok"], 1);
}

TEST_F(TarnstatTests, EraseLeavesNoStatusAndNoHistory) {
  // Both changes end up in the records of SB3, the second because a processor's status is kept by
  // its board. One erase must therefore remove both.
  setStatus("SB3", "faulty");
  setStatus("SB3/P2", "suspect");
  // The question is asked before the answer, and names every part whose records go with it.
  expectRun("-n erase sb3", 0,
            "The health status and history of SB3 will be erased, and with them those of the "
            "parts it keeps: SB3/P0, SB3/P1, SB3/P2, SB3/P3.\n"
            "Are you sure you want to continue? n\n",
            "");
  expectRun("-y erase sb3", 0,
            confirmed("The health status and history of SB3 will be erased, and with them those "
                      "of the parts it keeps: SB3/P0, SB3/P1, SB3/P2, SB3/P3.") +
                "SB3: status records erased\n",
            "");
  expectRun("show", 0, "0 components not OK\n", "");
  expectRun("history SB3", 0, "0 entries\n", "");
  expectRun("history SB3/P2", 0, "0 entries\n", "");
  // A board names only the parts it can carry; a DIMM keeps its logical DIMMs; a CSB nothing
  // but itself.
  sim("board IO2 MCPU");
  // Only two processors are named here, against four for SB3: the list follows the kind of board.
  expectRun("-n erase IO2", 0,
            "The health status and history of IO2 will be erased, and with them those of the "
            "parts it keeps: IO2/P0, IO2/P1.\nAre you sure you want to continue? n\n",
            "");
  expectRun("-y erase SB3/P1/B0/D2", 0,
            confirmed("The health status and history of SB3/P1/B0/D2 will be erased, and with "
                      "them those of the parts it keeps: SB3/P1/B0/D2/L0, SB3/P1/B0/D2/L1.") +
                "SB3/P1/B0/D2: status records erased\n",
            "");
  // With no parts to name, the sentence ends after the location.
  expectRun("-y erase CS1", 0,
            confirmed("The health status and history of CS1 will be erased.") +
                "CS1: status records erased\n",
            "");
  // Erasing a processor alone is refused as a usage error that names the keeper, because the
  // records belong to the board.
  expectRun("-y erase SB3/P1", 2, "",
            "tarnstat: SB3/P1 has no records of its own: its status is kept by SB3: "
            "Command usage error\n");
}

TEST_F(TarnstatTests, ALocationTheChassisLacks) {
  // SB17 is a well-formed location, since the number may go up to 17, so this is status 6, not
  // found. SB99 in the cases above is no location at all and gives status 2.
  const std::string missing =
      "tarnstat: SB17: no such component on this chassis: Item does not exist\n";
  expectRun("show SB17", 6, "", missing);
  expectRun("history SB17", 6, "", missing);
  // Even with -y no question is printed: the component is looked up before anything is asked.
  expectRun("-y set SB17 faulty --reason x", 6, "", missing);
  expectRun("-y erase SB17", 6, "", missing);
}

// A read that fails is a row with the library's reason; the run shows what it could and ends
// with the status of its own. The board's parts were read: its roll-up is theirs.
TEST_F(TarnstatTests, AnUnreadableSeepromIsARowOfItsOwn) {
  // A field read that fails is read twice more after the container is opened again; error 18
  // is not one the library retries.
  sim("fault fru_read_field 18 3");
  const tarntest::RunResult r = tarnstat("show SB3");
  // Cleared at once, so that no fault left over can reach a later command.
  sim("fault clear");
  // Status 20 tells a partly readable chassis from success and from a failure that shows nothing.
  EXPECT_EQ(r.status, 20);
  // The unreadable board is not counted as not OK; it has a count of its own in the last line.
  EXPECT_EQ(r.out,
            "LOCATION  STATUS                                       CODE  HEALTH  ROLLUP  CHANGED\n"
            "SB3       unreadable: failed to read container device  -     -       OK      -\n"
            "0 components not OK\n"
            "1 component could not be read\n");
  EXPECT_EQ(r.err, "tarnstat: 1 component could not be read: The rest are shown\n");
  // The log adds the error number, which neither the row nor the line on standard error has.
  const std::string log = root_.readFile(kMessageLog);
  EXPECT_NE(log.find("the health status of SB3 cannot be read: failed to read container device "
                     "(error 18)"),
            std::string::npos)
      << log;
}

// Output that cannot be written fails the run with one line, as for platprop; a change made
// before stays made, and a run that had failed keeps its own status.
TEST_F(TarnstatTests, OutputThatCannotBeWrittenFailsTheRun) {
  // Writing to /dev/full fails with "No space left on device"; a standard output closed with >&-
  // fails with "Bad file descriptor".
  const std::string full =
      "tarnstat: cannot write standard output: No space left on device: "
      "Unexpected error - check the platform message log\n";
  const std::string closed =
      "tarnstat: cannot write standard output: Bad file descriptor: "
      "Unexpected error - check the platform message log\n";
  struct Case {
    const char* args;
    int status;
    std::string err;
  };
  // The cases run in order on one chassis. Those with -q have nothing to write, so a closed output
  // does not hurt them, and show SB17 keeps its own status 6 without a second message.
  const Case cases[] = {
      {"show >/dev/full", 7, full},
      {"show --json >&-", 7, closed},
      {"history SB3 >/dev/full", 7, full},
      {"history --json SB3 >&-", 7, closed},
      {"-h >/dev/full", 7, full},
      {"-V >&-", 7, closed},
      {"-qV >&-", 0, ""},
      {"-y set SB3 faulty --reason x >/dev/full", 7, full},
      {"-q -y set SB2 faulty --reason x >&-", 0, ""},
      {"show SB17 >&-", 6,
       "tarnstat: SB17: no such component on this chassis: "
       "Item does not exist\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const tarntest::RunResult r = tarnstat(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
  }
  EXPECT_NE(root_.readFile(kMessageLog).find("cannot write standard output"), std::string::npos);
  // Both changes were kept: SB3's, whose run failed on its output, and SB2's, whose quiet run
  // succeeded.
  expectRun("show", 0,
            "LOCATION  STATUS  CODE  HEALTH    ROLLUP    CHANGED\n"
            "SB2       Faulty  0xC0  Critical  Critical  TIME\n"
            "SB3       Faulty  0xC0  Critical  Critical  TIME\n"
            "2 components not OK\n",
            "");
}

TEST_F(TarnstatTests, ARootThatIsNoControllersIsNamed) {
  // Only named, never made.
  const std::string root = root_.dir() + "/elsewhere";
  // A root that is not there has no message log to send the reader to.
  const std::string err = "tarnstat: " + root + " is not a system controller's root: " + root +
                          ": No such file or directory\n";
  // Metrics still say that the scan failed.
  const std::regex failedScan(R"((^|\n)tarn_scan_success 0\n)");
  for (const char* args : {"show", "show SB3", "metrics", "-y set SB3 faulty --reason x"}) {
    SCOPED_TRACE(args);
    const tarntest::RunResult r = tarntest::run(
        "TARN_ROOT='" + root + "' '" + tarntest::buildDir() + "/cmd/tarnstat/tarnstat' " + args);
    EXPECT_EQ(r.status, 7);
    // Only metrics writes to standard output here, so that whoever collects it learns of the
    // failure; the other commands leave it empty.
    if (std::string(args) == "metrics")
      EXPECT_TRUE(std::regex_search(r.out, failedScan)) << r.out;
    else
      EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, err);
  }
  // One that has its log but not the rest does.
  const std::string half = root_.dir() + "/half";
  // Makes the log directory and nothing else, so opening the root gets further and fails on the
  // next directory it needs.
  ASSERT_EQ(tarntest::run("mkdir -p '" + half + "/var/opt/VLMRTARN/adm'").status, 0);
  const tarntest::RunResult r = tarntest::run("TARN_ROOT='" + half + "' '" + tarntest::buildDir() +
                                              "/cmd/tarnstat/tarnstat' show");
  EXPECT_EQ(r.status, 7);
  // The first part that is missing is named, and since a log can now be written, the line points
  // the reader to it.
  EXPECT_EQ(r.err, "tarnstat: " + half + " is not a system controller's root: " + half +
                       "/etc/opt/VLMRTARN: No such file or directory: "
                       "Unexpected error - check the platform message log\n");
}

TEST_F(TarnstatTests, BlacklistRoundTrip) {
  const std::string file = root_.path("/var/opt/VLMRTARN/blacklist");
  expectRun(
      "-y blacklist " + file + " add SB3/P1 --comment 'case 1234'", 0,
      confirmed("SB3/P1 is blacklisted in " + file + ": POST leaves it out at the next boot.") +
          "Blacklisted SB3/P1 in " + file + "\n",
      "");
  expectRun("-q -y blacklist " + file + " add EX2", 0, "", "");
  // An entry without a comment ends after its name, with no trailing blanks.
  expectRun("blacklist " + file + " list", 0,
            "COMPONENT  COMMENT\n"
            "SB3/P1     case 1234\n"
            "EX2\n"
            "2 entries\n",
            "");
  // A braced list whose elements are all pairs beginning with a string becomes an object, any
  // other an array; the extra pair of braces around the entries makes them an array of two
  // objects.
  EXPECT_EQ(json("blacklist " + file + " list --json"),
            nlohmann::json({{"format_version", 1},
                            {"file", file},
                            {"entries",
                             {{{"component", "SB3/P1"}, {"comment", "case 1234"}},
                              {{"component", "EX2"}, {"comment", ""}}}}}));
  expectRun("-y blacklist " + file + " remove SB3/P1", 0,
            confirmed("SB3/P1 is taken off the blacklist " + file +
                      ": POST uses it again at the next boot.") +
                "Took SB3/P1 off the blacklist " + file + "\n",
            "");
  expectRun("blacklist " + file + " list", 0, "COMPONENT  COMMENT\nEX2\n1 entry\n", "");
  // Removing an entry a second time is reported with status 6 and not passed over as done.
  expectRun("-y blacklist " + file + " remove SB3/P1", 6, "",
            "tarnstat: SB3/P1 is not in the blacklist " + file + ": Item does not exist\n");
  // Two different refusals with the same status: FT3 is a location that has no place in a
  // blacklist, while XY3 is no location.
  expectRun("-y blacklist " + file + " add FT3", 2, "",
            "tarnstat: FT3 cannot be blacklisted: Command usage error\n");
  expectRun("-y blacklist " + file + " add XY3", 2, "",
            "tarnstat: \"XY3\" is not a location: Invalid component identifier: "
            "Command usage error\n");
  // Refused before the question, not after it has been answered.
  expectRun("blacklist " + file + " add SB3/P2 --comment \"$(printf 'two\\nlines')\"", 2, "",
            "tarnstat: the comment cannot be kept in a blacklist line: Command usage error\n",
            "yes\n");
  // The refused additions left the file as it was.
  expectRun("blacklist " + file + " list", 0, "COMPONENT  COMMENT\nEX2\n1 entry\n", "");
  // Takes the role away last, since every change above needs it.
  root_.writeFile(kGroupsFile, "platsvc:nogroup-here\n");
  expectRun("-y blacklist " + file + " remove EX2", 4, "",
            "tarnstat: blacklist remove requires platform service permission: "
            "Permission denied\n");
}

// A part without an entry of its own is blacklisted through the entry that holds it; the
// question says so, and what POST then leaves out, before it is answered.
TEST_F(TarnstatTests, BlacklistSaysWhatPostReallyLeavesOut) {
  const std::string file = root_.path("/var/opt/VLMRTARN/blacklist");
  expectRun(
      "-y blacklist " + file + " add SB3/P1/B0/D2", 0,
      confirmed("SB3/P1/B0/D2 has no blacklist entry of its own: SB3 is blacklisted in " + file +
                ", and POST leaves out SB3 with all it carries at the next boot.\n"
                "The finest entry that holds SB3/P1/B0/D2 is SB3/P1/B0/D.") +
          "Blacklisted SB3 in " + file + "\n",
      "");
  // An entry is a keyword padded to eight characters, a tab, the numbers of the component, and the
  // tabs and line end that close it. SB3 is written as slot 3.0.
  EXPECT_EQ(root_.readFile("/var/opt/VLMRTARN/blacklist"), "slot    \t3.0\t\t\n");
  expectRun("blacklist " + file + " list", 0, "COMPONENT  COMMENT\nSB3\n1 entry\n", "");
  // Another DIMM than the one that was added, but it is on the same board and so leads to the same
  // entry, SB3.
  expectRun("-y blacklist " + file + " remove SB3/P3/B1/D0", 0,
            confirmed("SB3/P3/B1/D0 has no blacklist entry of its own: SB3 is taken off the "
                      "blacklist " +
                      file + ", and POST uses SB3 with all it carries again at the next boot.") +
                "Took SB3 off the blacklist " + file + "\n",
            "");

  // The finest entry, named in either naming, is what it says; a location ID copied from show
  // is taken, and where no component name holds just that part, the finest one that holds it.
  const std::string exact = ": POST leaves it out at the next boot.";
  // The entry member is the name printed in the result, which may differ from the one typed: ABUS1
  // is listed as CS1/ABUS. The line member is the file's whole content after the addition.
  struct Case {
    const char* named;
    std::string before, after;  // the question, around the file's name
    const char* entry;
    const char* line;
  };
  // The numbers follow the name: in SB3/P1/B0/L1 the board gives 3.0, and P1, B0 and L1 add 1, 0
  // and 1, which makes 3.0.1.0.1. Adding D2/L1 of that bank writes the same line.
  const Case cases[] = {
      {"SB3/P1/B0/D", "SB3/P1/B0/D is blacklisted in ", exact, "SB3/P1/B0/D",
       "pmbank  \t3.0.1.0\t\t\n"},
      {"SB3/P1/B0/L1", "SB3/P1/B0/L1 is blacklisted in ", exact, "SB3/P1/B0/L1",
       "lmbank  \t3.0.1.0.1\t\t\n"},
      {"ABUS1", "ABUS1 is blacklisted in ", exact, "CS1/ABUS", "abus    \t1\t\t\n"},
      {"EX4/ABUS1", "EX4/ABUS1 is blacklisted in ", exact, "EX4/ABUS1", "exp_abus\t4.1\t\t\n"},
      {"sb3/p1/b0/d2/l1",
       "SB3/P1/B0/D2/L1 has no blacklist entry of its own: SB3/P1/B0/L1 is blacklisted in ",
       ", and POST leaves out SB3/P1/B0/L1 with all it carries at the next boot.", "SB3/P1/B0/L1",
       "lmbank  \t3.0.1.0.1\t\t\n"},
      {"IO2/P1/I0", "IO2/P1/I0 has no blacklist entry of its own: IO2/P1 is blacklisted in ",
       ", and POST leaves out IO2/P1 with all it carries at the next boot.", "IO2/P1",
       "port    \t2.1.1\t\t\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.named);
    // Emptied for each case, so that the file can be compared with one line as a whole.
    root_.writeFile("/var/opt/VLMRTARN/blacklist", "");
    const tarntest::RunResult r = tarnstat("-y blacklist " + file + " add " + c.named);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, confirmed(c.before + file + c.after) + "Blacklisted " + c.entry + " in " +
                         file + "\n");
    EXPECT_EQ(root_.readFile("/var/opt/VLMRTARN/blacklist"), c.line);
    // The name that was added must also remove, even when it is not the entry's own name. The file
    // stays, empty.
    expectRun("-q -y blacklist " + file + " remove " + c.named, 0, "", "");
    EXPECT_EQ(root_.readFile("/var/opt/VLMRTARN/blacklist"), "");
  }
  expectRun("-y blacklist " + file + " add CP1", 2, "",
            "tarnstat: CP1 cannot be blacklisted: Command usage error\n");
  expectRun("-y blacklist " + file + " add SB3/P1/B9/D2", 2, "",
            "tarnstat: \"SB3/P1/B9/D2\" is not a location: the number after B is 0 to 1: "
            "Command usage error\n");
}

// A blacklist that is not there is said to be missing, and nothing is made beside it; a file
// that cannot be made is refused before the question.
TEST_F(TarnstatTests, ABlacklistFileThatIsNotThere) {
  const std::string typo = root_.path("/var/opt/VLMRTARN/typo");
  const std::string missing =
      "tarnstat: there is no blacklist file " + typo + ": Item does not exist\n";
  expectRun("blacklist " + typo + " list", 6, "", missing);
  // Asking for JSON does not change how the error is told: one line on standard error and nothing
  // on standard output.
  expectRun("blacklist " + typo + " list --json", 6, "", missing);
  expectRun("-y blacklist " + typo + " remove SB3", 6, "", missing);
  // Matches any name that contains "typo", so a lock or temporary file made for it would be found
  // as well.
  EXPECT_EQ(tarntest::run("ls '" + root_.path("/var/opt/VLMRTARN") + "' | grep typo").out, "");

  const std::string nowhere = root_.path("/var/opt/VLMRTARN/nowhere/blacklist");
  // The yes is there to be read, but no question appears in the output: the directory is checked
  // first.
  expectRun("blacklist " + nowhere + " add SB3", 6, "",
            "tarnstat: the blacklist " + nowhere + " cannot be made: there is no directory " +
                root_.path("/var/opt/VLMRTARN/nowhere") + ": Item does not exist\n",
            "yes\n");

  // One the user may not write is refused before the question too (run as nobody, who holds
  // the role here, since the tests run as the superuser, who writes anywhere).
  if (geteuid() == 0) {
    TARN_REQUIRE_PROGRAM("setpriv");
    const std::string locked = root_.path("/var/opt/VLMRTARN/locked");
    // The locked directory can be read but not written, and the root is opened for passing
    // through, so that nobody gets as far as that directory.
    ASSERT_EQ(
        tarntest::run("mkdir -m 0555 '" + locked + "' && chmod 0755 '" + root_.dir() + "'").status,
        0);
    // Gives the role to nobody's group. Otherwise the run would be refused for the missing role
    // and the file's permissions would never be tried.
    root_.writeFile(kGroupsFile, "platsvc:nogroup\n");
    const tarntest::RunResult r =
        tarntest::run("setpriv --reuid=nobody --regid=nogroup --clear-groups " +
                          tarntest::builtProgram("cmd/tarnstat/tarnstat") + " blacklist '" +
                          locked + "/blacklist' add SB3",
                      "yes\n");
    EXPECT_EQ(r.status, 4);
    // No question, although an answer was ready on standard input.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "tarnstat: the blacklist " + locked +
                         "/blacklist cannot be written: Permission denied: Permission denied\n");
    // Restores the groups file, which the runs after this block need to hold the role again.
    sim("init --force");
  }

  // The system's own directories are those under the root, as every path of the system is.
  expectRun("-q -y blacklist /var/opt/VLMRTARN/blacklist add SB3", 0, "", "");
  // The same path, read below the test's root: the entry was not written to the directory of that
  // name on the host.
  EXPECT_EQ(root_.readFile("/var/opt/VLMRTARN/blacklist"), "slot    \t3.0\t\t\n");
  expectRun("blacklist /var/opt/VLMRTARN/blacklist list", 0, "COMPONENT  COMMENT\nSB3\n1 entry\n",
            "");
}

// show, history, set and erase take the component names the blacklist lists, as the blacklist
// takes the location IDs show prints; a name that stands for several components is shown
// whole and refused where one must be changed.
TEST_F(TarnstatTests, BothNamingsInEverySubcommand) {
  // The board's number may have a leading zero; SB03/P1 is SB3/P1.
  setStatus("SB03/P1", "suspect");
  setStatus("SB3/P1/B0/D2/L1", "faulty");
  // L1 of a bank is that half of each of its four DIMMs, so one name gives four rows, D0 to D3;
  // cs1/abus is a single component and is listed as ABUS1.
  expectRun("show SB3/P1/B0/L1 cs1/abus", 0,
            "LOCATION         STATUS  CODE  HEALTH    ROLLUP    CHANGED\n"
            "SB3/P1/B0/D0/L1  OK      0x00  OK        OK        -\n"
            "SB3/P1/B0/D1/L1  OK      0x00  OK        OK        -\n"
            "SB3/P1/B0/D2/L1  Faulty  0xC0  Critical  Critical  TIME\n"
            "SB3/P1/B0/D3/L1  OK      0x00  OK        OK        -\n"
            "ABUS1            OK      0x00  OK        OK        -\n"
            "1 component not OK\n",
            "");
  // The processor's own health is Warning from 0x20; its roll-up is Critical because the faulty
  // D2/L1 lies below it.
  expectRun("show SB3/P1", 0,
            "LOCATION  STATUS   CODE  HEALTH   ROLLUP    CHANGED\n"
            "SB3/P1    Suspect  0x20  Warning  Critical  TIME\n"
            "1 component not OK\n",
            "");
  // Set under one name and read under the other: both lead to the same history.
  setStatus("CS1/ABUS1", "faulty");
  expectRun(
      "history CS1/ABUS", 0,
      "TIME                  CHANGE        INITIATOR       EVENT                           "
      "DETAIL 1  DETAIL 2  MESSAGE TYPE  REASON\n"
      "TIME  OK -> Faulty  Field Engineer  Field Engineer-supplied status  0         0         "
      "0             for the test\n"
      "1 entry\n",
      "");
  // The message gives the number of components and the first and last of them, so the user can
  // choose one.
  const std::string group =
      "\"SB3/P1/B0/L1\" stands for 4 components, SB3/P1/B0/D0/L1 to SB3/P1/B0/D3/L1: name one: "
      "Command usage error\n";
  expectRun("-y set SB3/P1/B0/L1 faulty --reason x", 2, "", "tarnstat: " + group);
  expectRun("history SB3/P1/B0/L1", 2, "", "tarnstat: " + group);
  expectRun("-y erase SB3/P1/B/D", 2, "",
            "tarnstat: \"SB3/P1/B/D\" is not a location: Invalid component name: "
            "Command usage error\n");
}

// A part kept in four bits of its parent's record can keep only the statuses whose low four
// bits are clear; a status a component already has is no change.
TEST_F(TarnstatTests, SetChangesOnlyWhatItCanKeep) {
  const std::string kept =
      "which hold OK, PARTIAL, SUSPECT, PARTIALLY_SUSPECT, MAINTENANCE, PARTIAL_FAILURE, "
      "OUT_OF_SERVICE, FAULTY";
  struct Case {
    const char* location;
    const char* status;
    const char* text;
    const char* parent;
  };
  // FRU_ERROR is 0x08 and RETIRED 0xFF, both with low bits set that four bits cannot hold, whereas
  // Faulty, 0xC0, would fit. The last member names the keeper of the record, which for CP0 is CP0
  // itself.
  const Case refused[] = {
      {"SB3/P1", "fru_error", "FRU detected an error", "SB3"},
      {"SB3/P2", "retired", "Permanently retired from service", "SB3"},
      {"CP0", "0x08", "FRU detected an error", "CP0"},
      {"CP1", "retired", "Permanently retired from service", "CP0"},
      {"EX4/DBUS1", "fru_error", "FRU detected an error", "EX4"},
      {"IO2/P1/I0", "retired", "Permanently retired from service", "IO2"},
      {"SB3/P1/B0/D2/L1", "0xff", "Permanently retired from service", "SB3/P1/B0/D2"},
  };
  for (const Case& c : refused)
    expectRun(std::string("-y set ") + c.location + " " + c.status + " --reason x", 2, "",
              std::string("tarnstat: ") + c.location + " cannot keep the status " + c.text +
                  ": its status is four bits in the records of " + c.parent + ", " + kept +
                  ": Command usage error\n");
  // The refusals came before any write: neither a status nor a history entry was made.
  expectRun("show", 0, "0 components not OK\n", "");
  expectRun("history SB3", 0, "0 entries\n", "");

  // What a part can keep, and what a FRU of its own can, reads back as set.
  setStatus("SB3/P1", "partial_failure");
  // SB3 and SB2 have records of their own with room for the whole code, so 0x08 and 0xFF, refused
  // for the parts above, are kept here.
  setStatus("SB3", "fru_error");
  setStatus("SB2", "retired");
  // Rows come in the order in which the components were named, unlike the whole-chassis table.
  expectRun("show SB3/P1 SB3 SB2", 0,
            "LOCATION  STATUS                            CODE  HEALTH    ROLLUP    CHANGED\n"
            "SB3/P1    Partial failure                   0x50  Warning   Warning   TIME\n"
            "SB3       FRU detected an error             0x08  Warning   Warning   TIME\n"
            "SB2       Permanently retired from service  0xFF  Critical  Critical  TIME\n"
            "3 components not OK\n",
            "");

  // 0x50 is the number of Partial failure, which the processor already has. Values are compared,
  // not spellings, and no question is asked although -y is given.
  expectRun("-y set SB3/P1 0x50 --reason again", 0,
            "SB3/P1 is already Partial failure: nothing is written.\n", "");
  expectRun("-q -y set SB2 retired --reason again", 0, "", "");
  const tarntest::RunResult history = tarnstat("history SB3");
  EXPECT_EQ(history.out.find("again"), std::string::npos) << history.out;
  // One entry, although SB3 also keeps the record of P1: a part's changes are not counted in its
  // board's history.
  EXPECT_NE(history.out.find("1 entry\n"), std::string::npos) << history.out;
  EXPECT_NE(tarnstat("history SB3/P1").out.find("1 entry\n"), std::string::npos);
  EXPECT_NE(tarnstat("history SB2").out.find("1 entry\n"), std::string::npos);
}

// Messages are whole sentences of the command's catalogue: a translation puts the arguments
// where its own sentence needs them, and the layout of a failure's line is the catalogue's too.
TEST_F(TarnstatTests, ATranslationPlacesTheArgumentsOfItsSentences) {
  // A catalogue for a made-up language, built for this test. The entry with the empty key is the
  // header, which gives the character set.
  root_.writeFile("/opt/VLMRTARN/lib/locale/xx/LC_MESSAGES/VLMR_ESTARN_CMD.mo",
                  tarntest::moFile({
                      {"", "Content-Type: text/plain; charset=UTF-8\n"},
                      {"%s: %s: %s", "%1$s: %3$s (%2$s)"},
                      {"%s: no such component on this chassis", "xx no %s on this chassis"},
                      {"%s: unexpected argument \"%s\"", "xx \"%2$s\" is one too many for %1$s"},
                      {"The health status of %s changes: %s.", "xx %2$s for %1$s."},
                      {"%s\nAre you sure you want to continue", "%s\nxx go on"},
                  }));
  const auto inXx = [](const std::string& args) {
    // gettext ignores LANGUAGE in the plain C locale, so another locale is set here to let xx take
    // effect.
    return tarntest::run("LANGUAGE=xx LC_ALL=C.UTF-8 " +
                         tarntest::builtProgram("cmd/tarnstat/tarnstat") + " " + args);
  };
  struct Case {
    const char* args;
    int status;
    const char* out;
    const char* err;
  };
  // The sentence is translated first and then placed in the translated layout. With the name, the
  // sentence and the status text as arguments 1 to 3, "%1$s: %3$s (%2$s)" puts the status text
  // before the sentence.
  const Case cases[] = {
      {"show SB17", 6, "", "tarnstat: Item does not exist (xx no SB17 on this chassis)\n"},
      {"history SB3 SB4", 2, "",
       "tarnstat: Command usage error (xx \"SB4\" is one too many for history)\n"},
      {"-n set SB3 faulty --reason x", 0, "xx OK -> Faulty for SB3.\nxx go on? n\n", ""},
      // Not in this catalogue: as written.
      {"frobnicate", 2, "", "tarnstat: Command usage error (unknown subcommand \"frobnicate\")\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const tarntest::RunResult r = inXx(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
}

// What the changes of a health status and of a blacklist lock, a user outside the platform
// service role can neither lock nor even open to lock (as flock(1) would), and so can hold
// nobody up; that user still reads.
TEST_F(TarnstatTests, NobodyCanNeitherTakeNorHoldTheLocks) {
  TARN_REQUIRE_PROGRAM("setpriv");
  TARN_REQUIRE_PROGRAM("flock");
  const std::string file = root_.path("/var/opt/VLMRTARN/blacklist");
  // This change and the blacklist entry after it create the lock files that are looked for below.
  setStatus("SB3", "faulty");
  expectRun("-q -y blacklist " + file + " add SB3/P1", 0, "", "");
  // Lets nobody pass through the root, so that a refusal comes from the lock files' own
  // permissions.
  ASSERT_EQ(chmod(root_.dir().c_str(), 0755), 0);
  const std::string nobody = "setpriv --reuid=nobody --regid=nogroup --clear-groups ";
  std::vector<std::string> locks;
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(root_.path("/var/opt/VLMRTARN/lock")))
    if (entry.is_regular_file()) locks.push_back(entry.path());
  // Without this count the loop could pass over an empty list.
  ASSERT_EQ(locks.size(), 3u);  // SB3's section and its journal, and the blacklist's lock
  for (const std::string& lock : locks) {
    // Both a shared and an exclusive lock are tried. flock must open the file before it can lock
    // it, and it is the opening that fails; -n keeps it from waiting in any case.
    for (const char* mode : {"-s", "-x"}) {
      SCOPED_TRACE(lock + " " + mode);
      const tarntest::RunResult r =
          tarntest::run(nobody + "flock -n " + mode + " '" + lock + "' true");
      EXPECT_NE(r.status, 0);
      EXPECT_EQ(r.err, "flock: cannot open lock file " + lock + ": Permission denied\n");
    }
  }
  const tarntest::RunResult shown =
      tarntest::run(nobody + tarntest::builtProgram("cmd/tarnstat/tarnstat") + " show SB3");
  EXPECT_EQ(shown.status, 0) << shown.err;
  // This run does not go through expectRun, so the times are replaced here by hand.
  EXPECT_EQ(withoutTimes(shown.out),
            "LOCATION  STATUS  CODE  HEALTH    ROLLUP    CHANGED\n"
            "SB3       Faulty  0xC0  Critical  Critical  TIME\n"
            "1 component not OK\n");
}

TEST_F(TarnstatTests, HelpAndVersion) {
  const tarntest::RunResult help = tarnstat("-h");
  EXPECT_EQ(help.status, 0);
  // rfind with position 0 looks only at the start, so this says that the help begins with these
  // lines.
  EXPECT_EQ(help.out.rfind("usage:\n   tarnstat -h\n   tarnstat -V\n", 0), 0u) << help.out;
  EXPECT_NE(help.out.find("   tarnstat set LOCATION STATUS --reason TEXT [--initiator NAME] "
                          "[--event NAME] [-y|-n] [-q]\n"),
            std::string::npos);
  EXPECT_EQ(help.err, "");
  // Help is given before the subcommand is looked at, so an unknown one does no harm.
  EXPECT_EQ(tarnstat("--help frobnicate").out, help.out);
  expectRun("-V", 0, "tarnstat version 1\n", "");
  expectRun("--version", 0, "tarnstat version 1\n", "");
  // -q silences even the version.
  expectRun("-qV", 0, "", "");
  // A bad option is one line, as every error is.
  expectRun("--frobnicate", 2, "", "tarnstat: unknown option --frobnicate\n");
  // A shortened option is not completed: --al is unknown although --all exists.
  expectRun("show --al", 2, "", "tarnstat: unknown option --al\n");
  expectRun("-y set SB3 faulty --reason", 2, "", "tarnstat: option --reason needs a value\n");
}

}  // namespace
