// tarnstat's inventory of the chassis's FRUs and its timeline of every component's status
// changes, on a fresh simulated chassis made by platsim: what it prints, its exit status.

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>

#include "TarnstatTest.h"
#include "TestSupport.h"
#include "tarn/ComponentHealthStatus.h"

namespace {

// Container paths as platsim's fru commands take them, next to the location tarnstat prints for
// the same FRU: kSb3 is SB3, kEx1 is EX1, kDimm is SB0/P0/B1/D2 and kCp is CP0. A board sits below
// the expander of its own number, which addBoards relies on when it builds the paths for 5 and 7.
constexpr const char* kSb3 = "/frutree/chassis/CP/ex3?Label=ex3/EXB/sb3?Label=sb3/CPU";
constexpr const char* kEx1 = "/frutree/chassis/CP/ex1?Label=ex1/EXB";
constexpr const char* kDimm =
    "/frutree/chassis/CP/ex0?Label=ex0/EXB/sb0?Label=sb0/CPU/p0?Label=p0/b1?Label=b1/"
    "d2?Label=d2/DIMM";
constexpr const char* kCp = "/frutree/chassis/CP";

// 2023-11-14T22:13:20Z, and the times of a test's changes after it.
constexpr long kT0 = 1700000000;

// The tests change the chassis in two ways, through platsim commands (sim, setMan) and through the
// library in the test's own process (setAt), and then run tarnstat and compare its whole output.
// Records and statuses are written before a board is switched off or a container corrupted, so a
// row that reports a fault does so although there was data to read.
class TarnstatInventoryTests : public tarntest::TarnstatTest {
 protected:
  void addBoards();
  // The path is put in single quotes because it holds '?', which the shell would take as a
  // pattern. The fields go to the shell as they are, so a caller quotes its own values and may use
  // a command substitution in them.
  void setMan(const char* path, const std::string& fields) {
    sim(std::string("fru set-man '") + path + "' " + fields);
  }
  // A status change at a given time, made through the library as another management program
  // of the controller makes it.
  static void setAt(const char* location, unsigned status, long when, const char* reason,
                    ChsInitiator_t initiator = CHS_INITIATOR_TARN) {
    // A bounded, terminated copy: a location longer than the buffer would be cut short, not
    // written past its end.
    char id[CHS_LOCATION_SIZE] = {};
    snprintf(id, sizeof id, "%s", location);
    // The time is passed in so that the expected rows are fixed texts. Event, details 1 and 2 and
    // message type 3 are the same for every change, which is why each timeline row repeats them. A
    // failed assertion returns from setAt only; the test that called it runs on.
    ASSERT_EQ(ComponentHealthStatus(id).setComponentStatus(static_cast<ChsStatus_t>(status), when,
                                                           initiator, CHS_EVENT_HW_DETECTED, 1, 2,
                                                           ChsMessageType_t(3), reason),
              0)
        << location;
  }
};

TEST_F(TarnstatInventoryTests, TheManufacturingRecordsOfSeveralFrus) {
  // The vendor is written here as 0x3e, printed as 0x003E in the table and as the number 62 in
  // JSON.
  setMan(kSb3,
         "--description 'CPU board, 4 way' --location 'Plant 7, Line 2' --part-no 5017999 "
         "--serial-no A12345 --vendor 0x3e --dash 01 --rev 05 --shortname CPUB --time 1700000000");
  setMan(kEx1,
         "--description 'Expander board' --location 'Plant 3' --part-no 5016888 --serial-no "
         "B00042 --vendor 0x1234 --dash 02 --rev 11 --shortname EXB --time 1600000000");
  // The dash level and short name are left empty on purpose: the table prints each as "-".
  setMan(kDimm,
         "--description '8 GB DIMM' --location 'Vendor site' --part-no 5014321 --serial-no "
         "D77 --vendor 0xce --dash '' --rev A --shortname '' --time 1500000000");
  // A column is as wide as its longest cell, plus two spaces. Here "SB0/P0/B1/D2" sets the first
  // to 12 characters and "no manufacturing record" sets the second to 23, so another FRU in the
  // list can shift every row. PS1 is given no record, and its row ends after that text without
  // padding.
  const std::string table =
      "LOCATION      DESCRIPTION              PART NO  SERIAL NO  DASH  REV  VENDOR  SHORT NAME  "
      "MADE                  MADE AT\n"
      "SB3           CPU board, 4 way         5017999  A12345     01    05   0x003E  CPUB        "
      "2023-11-14T22:13:20Z  Plant 7, Line 2\n"
      "EX1           Expander board           5016888  B00042     02    11   0x1234  EXB         "
      "2020-09-13T12:26:40Z  Plant 3\n"
      "SB0/P0/B1/D2  8 GB DIMM                5014321  D77        -     A    0x00CE  -           "
      "2017-07-14T02:40:00Z  Vendor site\n"
      "PS1           no manufacturing record\n"
      "4 FRUs\n";
  // Rows come in the order in which the arguments first name a FRU, not sorted: SB3, EX1, the
  // DIMM, PS1. The seven arguments of the run after this one come down to the same four rows, and
  // lower case is accepted.
  expectRun("inventory SB3 EX1 SB0/P0/B1/D2 PS1", 0, table, "");
  // A part names the FRU that holds it, and each FRU is shown once.
  expectRun("inventory sb3 SB3/P1 EX1/ABUS0 ex1 SB0/P0/B1/D2/L1 SB0/P0/B1/D2 PS1", 0, table, "");

  // A group names the FRU of each member.
  expectRun("inventory SB0/P0/B1/D", 0,
            "LOCATION      DESCRIPTION              PART NO  SERIAL NO  DASH  REV  VENDOR  SHORT "
            "NAME  MADE                  MADE AT\n"
            "SB0/P0/B1/D0  no manufacturing record\n"
            "SB0/P0/B1/D1  no manufacturing record\n"
            "SB0/P0/B1/D2  8 GB DIMM                5014321  D77        -     A    0x00CE  -     "
            "      2017-07-14T02:40:00Z  Vendor site\n"
            "SB0/P0/B1/D3  no manufacturing record\n"
            "4 FRUs\n",
            "");

  const nlohmann::json doc = json("inventory --json SB3 PS1");
  EXPECT_EQ(doc["unreadable"], 0);
  ASSERT_EQ(doc["frus"].size(), 2u);
  // The whole object is compared, so a key added to, renamed in or dropped from the output fails
  // here; the order of the keys does not matter.
  EXPECT_EQ(doc["frus"][0], nlohmann::json::parse(R"({
      "location": "SB3", "type": "board", "readable": true, "recorded": true,
      "description": "CPU board, 4 way", "manufacture_location": "Plant 7, Line 2",
      "part_number": "5017999", "serial_number": "A12345", "vendor": 62, "dash_level": "01",
      "rev_level": "05", "short_name": "CPUB", "time": "2023-11-14T22:13:20Z",
      "time_unix": 1700000000})"));
  EXPECT_EQ(doc["frus"][1]["recorded"], false);
  // A missing record gives null fields, not absent ones. The keys have to be there, as reading an
  // absent key of a const json object is undefined.
  EXPECT_EQ(doc["frus"][1]["part_number"], nullptr);
  EXPECT_EQ(doc["frus"][1]["time"], nullptr);

  // The whole chassis: every FRU that keeps a health status, the centerplane's among them.
  const nlohmann::json all = json("inventory --json");
  size_t recorded = 0;
  for (const auto& fru : all["frus"]) recorded += fru["recorded"].get<bool>() ? 1 : 0;
  // The three FRUs given a record above: SB3, EX1 and SB0/P0/B1/D2.
  EXPECT_EQ(recorded, 3u);
  EXPECT_EQ(all["frus"][0]["location"], "SB0");
  const tarntest::RunResult lines = tarnstat("inventory");
  EXPECT_EQ(lines.status, 0);
  EXPECT_NE(lines.out.find("\nCP0           no manufacturing record\n"), std::string::npos);
  // The text's total is checked against the length of the JSON list, so the test does not fix how
  // many FRUs the simulated chassis has.
  EXPECT_NE(lines.out.find("\n" + std::to_string(all["frus"].size()) + " FRUs\n"),
            std::string::npos)
      << lines.out;
}

TEST_F(TarnstatInventoryTests, TextsOfTheRecordAreShownAsData) {
  // The shell's printf turns \n and \033 into a real newline and escape character, so the record
  // itself holds control characters.
  setMan(kCp,
         "--description \"$(printf 'two\\nlines \\033[2J')\" --location x --part-no 1 "
         "--serial-no 2 --vendor 0 --dash 3 --rev 4 --shortname 5 --time 0");
  const tarntest::RunResult r = tarnstat("inventory CP0");
  EXPECT_EQ(r.status, 0);
  // The table escapes control characters, so a record can neither break its row nor drive the
  // terminal. The column is measured on the escaped text: its 20 characters are followed by just
  // the two spaces before part number 1.
  EXPECT_NE(r.out.find("CP0       two\\x0alines \\x1b[2J  1"), std::string::npos) << r.out;
  const nlohmann::json doc = json("inventory --json CP0");
  // JSON gives back the original characters, since its own string escaping already carries them.
  EXPECT_EQ(doc["frus"][0]["description"], "two\nlines \x1b[2J");
  // A recorded time of 0 is reported as no time, not as the start of 1970.
  EXPECT_EQ(doc["frus"][0]["time"], nullptr);
}

// Two boards more, SB5 and SB7, each with its manufacturing record.
void TarnstatInventoryTests::addBoards() {
  // The expanders go in first, because each board's container path lies below its expander.
  for (const char* unit : {"EX5", "EX7"}) sim(std::string("insert ") + unit);
  for (const char* n : {"5", "7"}) {
    sim(std::string("board SB") + n + " CPU");
    // The joined string is a temporary that lives until the end of this statement, so the pointer
    // from c_str() stays valid throughout the call.
    setMan(("/frutree/chassis/CP/ex" + std::string(n) + "?Label=ex" + n + "/EXB/sb" + n +
            "?Label=sb" + n + "/CPU")
               .c_str(),
           "--description d --location l --part-no p --serial-no s --vendor 1 --dash 1 --rev 1 "
           "--shortname n");
  }
}

TEST_F(TarnstatInventoryTests, AFruThatCannotBeReadIsARowWithTheReason) {
  addBoards();
  setMan(kEx1,
         "--description d --location l --part-no p --serial-no s --vendor 1 --dash 1 --rev 1 "
         "--shortname n");
  // Three different reasons for a failed read. Switching SB5 off also covers the DIMMs on it,
  // which is why SB5/P0/B0/D0 is asked for below.
  sim("power SB5 off");
  sim("ready SB7 no");
  // Corrupting SD spoils what inventory reads; the timeline's test corrupts FD of the same
  // container for history.
  sim(std::string("fru corrupt '") + kEx1 + "' SD");
  const std::string titles =
      "LOCATION      DESCRIPTION              PART NO  SERIAL NO  DASH  REV  VENDOR  SHORT NAME  "
      "MADE  MADE AT\n";
  // PS0 can be read and merely has no record, so it counts among the 5 FRUs but not among the 4
  // that failed.
  const std::string rows =
      "SB5           powered off\n"
      "SB7           SEEPROM not ready\n"
      "SB5/P0/B0/D0  powered off\n"
      "EX1           corrupt\n"
      "PS0           no manufacturing record\n";
  const std::string someUnread = "tarnstat: 4 FRUs could not be read: The rest are shown\n";
  // Unreadable FRUs do not stop the command: the full table still goes to standard output, while
  // exit status 20 and the message on standard error tell that it is incomplete.
  expectRun("inventory SB5 SB7 SB5/P0/B0/D0 EX1 PS0", 20,
            titles + rows + "5 FRUs\n4 FRUs could not be read\n", someUnread);

  const nlohmann::json doc = json("inventory --json SB5 SB7 SB5/P0/B0/D0 EX1 PS0", 20, someUnread);
  EXPECT_EQ(doc["unreadable"], 4);
  const char* errors[] = {"powered off", "SEEPROM not ready", "powered off", "corrupt"};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(doc["frus"][i]["readable"], false) << i;
    EXPECT_EQ(doc["frus"][i]["error"], errors[i]) << i;
    // "recorded" is false here although SB5, SB7 and EX1 were given records. It means that no
    // record exists only where "readable" is true.
    EXPECT_EQ(doc["frus"][i]["recorded"], false) << i;
    EXPECT_EQ(doc["frus"][i]["part_number"], nullptr) << i;
  }
  // The error key is left out for a FRU that was read, so its absence is tested with count and not
  // by indexing.
  EXPECT_EQ(doc["frus"][4].count("error"), 0u);

  // A read that fails: error 18 is not one the library retries; the field is read twice more
  // after the container is opened again.
  sim("fault fru_read_field 18 3");
  // The reason stands in the description column and widens it to its 43 characters. The counts
  // take the singular for one FRU.
  expectRun("inventory PS0", 20,
            "LOCATION  DESCRIPTION                                  PART NO  SERIAL NO  DASH  REV  "
            "VENDOR  SHORT NAME  MADE  MADE AT\n"
            "PS0       unreadable: failed to read container device\n"
            "1 FRU\n1 FRU could not be read\n",
            "tarnstat: 1 FRU could not be read: The rest are shown\n");
  // No fault may be left over for the run below, whose totals are exact.
  sim("fault clear");

  // The whole chassis: every FRU of the two boards has its row, and the rest are read.
  const nlohmann::json all =
      json("inventory --json", 20, "tarnstat: 83 FRUs could not be read: The rest are shown\n");
  size_t off = 0, notReady = 0, recorded = 0;
  for (const auto& fru : all["frus"]) {
    const std::string id = fru["location"];
    // rfind from position 0 tests for a prefix. "error" is looked up only after that test, since
    // rows that were read have no such key.
    if (id.rfind("SB5", 0) == 0) off += fru["error"] == "powered off" ? 1 : 0;
    if (id.rfind("SB7", 0) == 0) notReady += fru["error"] == "SEEPROM not ready" ? 1 : 0;
    recorded += fru["recorded"].get<bool>() ? 1 : 0;
  }
  EXPECT_EQ(off, 41u);  // the board, its 8 E-caches and 32 DIMMs
  EXPECT_EQ(notReady, 41u);
  // The only records written in this test are on the two boards and EX1, and none of those can be
  // read.
  EXPECT_EQ(recorded, 0u);
}

TEST_F(TarnstatInventoryTests, InventoryOfWhatTheChassisLacksOrNoLocation) {
  // One absent component refuses the whole command: SB3 is not printed either. SB17 is a valid
  // location that is not fitted, so the status is 6; SB99 below is outside the range 0 to 17 and
  // is a usage error, status 2.
  expectRun("inventory SB3 SB17", 6, "",
            "tarnstat: SB17: no such component on this chassis: Item does not exist\n");
  expectRun("inventory SB99", 2, "",
            "tarnstat: \"SB99\" is not a location: the number after SB is 0 to 17: Command usage "
            "error\n");
  expectRun("inventory --all", 2, "",
            "tarnstat: --all does not apply to inventory: Command usage error\n");
}

TEST_F(TarnstatInventoryTests, TheTimelineMergesEveryComponentNewestFirst) {
  // The codes print as 0x20 Suspect, 0xC0 Faulty, 0x00 OK and 0x40 Maintenance action required.
  // The old status in a row is that component's own last one: SB3 goes from OK to Suspect, OK and
  // Maintenance, while SB3/P1 starts from OK.
  setAt("SB3", 0x20, kT0, "board suspect");
  setAt("SB3/P1", 0xC0, kT0 + 100, "processor faulty");
  setAt("CP1", 0xC0, kT0 + 200, "centerplane faulty", CHS_INITIATOR_POST);
  setAt("SB0/P0/B0/D0/L1", 0x20, kT0 + 300, "logical DIMM suspect");
  setAt("FT1", 0xC0, kT0 + 400, "fan tray faulty");
  // This change and the next share one second, so their time alone cannot order them.
  setAt("SB3", 0x00, kT0 + 500, "board repaired");
  setAt("SB3", 0x40, kT0 + 500, "same second, later");
  const std::string titles =
      "TIME                  LOCATION         CHANGE                             INITIATOR       "
      "                   EVENT                    DETAIL 1  DETAIL 2  MESSAGE TYPE  REASON\n";
  // Newest first; within one second a FRU's own order, the later entry first.
  const std::string rows[] = {
      "2023-11-14T22:21:40Z  SB3              OK -> Maintenance action required  System "
      "Management Software (TARN)  Hardware-detected error  1         2         3             same "
      "second, later\n",
      "2023-11-14T22:21:40Z  SB3              Suspect -> OK                      System "
      "Management Software (TARN)  Hardware-detected error  1         2         3             "
      "board repaired\n",
      "2023-11-14T22:20:00Z  FT1              OK -> Faulty                       System "
      "Management Software (TARN)  Hardware-detected error  1         2         3             fan "
      "tray faulty\n",
      "2023-11-14T22:18:20Z  SB0/P0/B0/D0/L1  OK -> Suspect                      System "
      "Management Software (TARN)  Hardware-detected error  1         2         3             "
      "logical DIMM "
      "suspect\n",
      "2023-11-14T22:16:40Z  CP1              OK -> Faulty                       POST           "
      "                    Hardware-detected error  1         2         3             centerplane "
      "faulty\n",
      "2023-11-14T22:15:00Z  SB3/P1           OK -> Faulty                       System "
      "Management Software (TARN)  Hardware-detected error  1         2         3             "
      "processor faulty\n",
      "2023-11-14T22:13:20Z  SB3              OK -> Suspect                      System "
      "Management Software (TARN)  Hardware-detected error  1         2         3             "
      "board suspect\n",
  };
  // Joins rows first to last - 1, so from(0, 5) is the five newest entries, down to CP1 at kT0 +
  // 200.
  const auto from = [&](size_t first, size_t last) {
    std::string out;
    for (size_t i = first; i < last; ++i) out += rows[i];
    return out;
  };
  expectRun("history --all", 0, titles + from(0, 7) + "7 entries\n", "");
  // From a time on, the entries of that very second included, given as the output prints it
  // or in UNIX seconds.
  expectRun("history --all --since 2023-11-14T22:16:40Z", 0, titles + from(0, 5) + "5 entries\n",
            "");
  expectRun("history --all --since 1700000300", 0, titles + from(0, 4) + "4 entries\n", "");
  // One second after the newest entry nothing is left: the titles are dropped too, and the status
  // is still 0.
  expectRun("history --all --since 1700000501", 0, "0 entries\n", "");

  const nlohmann::json doc = json("history --all --json --since 1700000400");
  // The start is given back in both forms, whichever one the command line used.
  EXPECT_EQ(doc["since"], "2023-11-14T22:20:00Z");
  EXPECT_EQ(doc["since_unix"], kT0 + 400);
  EXPECT_EQ(doc["unreadable_frus"], nlohmann::json::array());
  // The two entries at kT0 + 500 and FT1's at exactly kT0 + 400, which comes last as the oldest.
  ASSERT_EQ(doc["entries"].size(), 3u);
  EXPECT_EQ(doc["entries"][2], nlohmann::json::parse(R"json({
      "location": "FT1", "time": "2023-11-14T22:20:00Z", "time_unix": 1700000400,
      "old_status": "OK", "old_status_id": "OK", "old_status_code": 0,
      "new_status": "Faulty", "new_status_id": "FAULTY", "new_status_code": 192,
      "initiator": "System Management Software (TARN)", "initiator_id": "TARN",
      "initiator_code": 201, "event": "Hardware-detected error", "event_id": "HW_DETECTED",
      "event_code": 1, "detail1": 1, "detail2": 2, "message_type": 3,
      "reason": "fan tray faulty"})json"));
  EXPECT_EQ(json("history --all --json")["since"], nullptr);
  // One component's history is still its own.
  const tarntest::RunResult one = tarnstat("history SB3");
  // SB3/P1 keeps its entries in the same FRU as SB3, yet asking for SB3 must not show them.
  EXPECT_EQ(one.out.find("processor faulty"), std::string::npos) << one.out;
}

TEST_F(TarnstatInventoryTests, TheTimelineKeepsTenEntriesPerFru) {
  // With the board's change below, 13 entries go to the one FRU IO1, which the processor and the
  // board share. The oldest three, at kT0 to kT0 + 2, give way, so the last entry left is the one
  // at kT0 + 3.
  for (long i = 0; i < 12; ++i) setAt("IO1/P0", i % 2 == 0 ? 0x20 : 0x00, kT0 + i, "processor");
  setAt("IO1", 0x40, kT0 + 20, "board");
  const nlohmann::json doc = json("history --all --json");
  ASSERT_EQ(doc["entries"].size(), 10u);
  EXPECT_EQ(doc["entries"][0]["location"], "IO1");
  EXPECT_EQ(doc["entries"][9]["time_unix"], kT0 + 3);
  EXPECT_EQ(doc["entries"][9]["location"], "IO1/P0");
}

TEST_F(TarnstatInventoryTests, TheTimelineNamesTheFrusItCannotRead) {
  addBoards();
  // Written while SB5 still has power. Of the three changes made here only SB2's can be read
  // later; SB5's and EX1's are lost to the faults that follow.
  setAt("SB5/P1", 0xC0, kT0, "on the board switched off");
  setAt("SB2", 0x20, kT0 + 1, "suspect");
  setAt("EX1", 0x20, kT0 + 2, "expander suspect");
  sim("power SB5 off");
  sim("ready SB7 no");
  sim(std::string("fru corrupt '") + kEx1 + "' FD");
  const std::string someUnread = "tarnstat: 83 FRUs could not be read: The rest are shown\n";
  const tarntest::RunResult r = tarnstat("history --all");
  EXPECT_EQ(r.status, 20);
  EXPECT_EQ(r.err, someUnread);
  // Cuts out the first two lines: the inner find gives the end of the titles, the outer one the
  // end of the row after them.
  EXPECT_EQ(r.out.substr(0, r.out.find('\n', r.out.find('\n') + 1) + 1),
            "TIME                  LOCATION      CHANGE             INITIATOR                      "
            "    EVENT                    DETAIL 1  DETAIL 2  MESSAGE TYPE  REASON\n"
            "2023-11-14T22:13:21Z  SB2           OK -> Suspect      System Management Software "
            "(TARN)  Hardware-detected error  1         2         3             suspect\n");
  // A FRU that cannot be read has no time to show, so its row has "-" there and the reason in the
  // change column.
  for (const char* row : {"\n-                     SB5           powered off\n",
                          "\n-                     SB7/P3/B1/D3  SEEPROM not ready\n",
                          "\n-                     EX1           corrupt\n"})
    EXPECT_NE(r.out.find(row), std::string::npos) << row;
  // Taken from the last match to the end of the output, so the two totals have to be its final
  // lines.
  EXPECT_EQ(r.out.substr(r.out.rfind("\n1 entry\n")), "\n1 entry\n83 FRUs could not be read\n");

  const nlohmann::json doc = json("history --all --json", 20, someUnread);
  ASSERT_EQ(doc["entries"].size(), 1u);
  // The same 83 as for inventory: both boards with their E-caches and DIMMs, and EX1.
  ASSERT_EQ(doc["unreadable_frus"].size(), 83u);
  EXPECT_EQ(doc["unreadable_frus"][0],
            nlohmann::json::parse(R"({"location": "SB5", "error": "powered off"})"));
  EXPECT_NE(std::find(doc["unreadable_frus"].begin(), doc["unreadable_frus"].end(),
                      nlohmann::json::parse(R"({"location": "EX1", "error": "corrupt"})")),
            doc["unreadable_frus"].end());
}

// The first field read of the timeline fails, also when tried again: SB3's oldest entry is lost
// to it, and the one after it is still shown.
TEST_F(TarnstatInventoryTests, AnEntryThatCannotBeReadLeavesTheOthers) {
  setAt("SB3", 0x20, kT0, "lost");
  setAt("SB3/P2", 0x20, kT0 + 1, "kept");
  // Three faults cover the first read of the field and its two further tries. Fewer would let a
  // retry succeed; more would reach the fields of the next entry.
  sim("fault fru_read_field 18 3");
  const tarntest::RunResult r = tarnstat("history --all --json");
  sim("fault clear");
  EXPECT_EQ(r.status, 20);
  EXPECT_EQ(r.err, "tarnstat: 1 FRU could not be read: The rest are shown\n");
  // SB3 is in both lists: one of its entries is shown, and it is still named as unreadable. Being
  // named there means that its history is incomplete, not that nothing was read.
  const nlohmann::json doc = tarntest::tarnstatJson(r.out);
  ASSERT_EQ(doc["entries"].size(), 1u);
  EXPECT_EQ(doc["entries"][0]["location"], "SB3/P2");
  EXPECT_EQ(doc["entries"][0]["reason"], "kept");
  EXPECT_EQ(
      doc["unreadable_frus"],
      nlohmann::json::parse(
          R"([{"location": "SB3", "error": "unreadable: failed to read container device"}])"));
}

TEST_F(TarnstatInventoryTests, TimesAndArgumentsTheTimelineRefuses) {
  // A null err stands for the common "is not a time" message, which the loop builds from the time
  // in args.
  struct Case {
    const char* args;
    const char* err;
  };
  // The bad times include a day that the calendar lacks, a missing Z, an offset in place of Z, a
  // negative number, trailing text, an empty value and a number too large for the type. The last
  // three cases are about the arguments and bring their own message.
  const Case cases[] = {
      {"history --all --since 2024-02-30T00:00:00Z",
       "\"2024-02-30T00:00:00Z\" is not a time: give it as 2024-05-01T12:00:00Z or in UNIX "
       "seconds"},
      {"history --all --since 2024-05-01T12:00:00", nullptr},
      {"history --all --since '2024-05-01 12:00:00Z'", nullptr},
      {"history --all --since 2024-05-01T12:00:00+01:00", nullptr},
      {"history --all --since -5", nullptr},
      {"history --all --since 12x", nullptr},
      {"history --all --since ''", nullptr},
      {"history --all --since 99999999999999999999999", nullptr},
      {"history --all SB3", "history: unexpected argument \"SB3\""},
      {"history --since 5 SB3", "--since does not apply to history"},
      {"history --all --since 1 --since 2", "--since is given more than once"},
  };
  for (const Case& c : cases) {
    std::string err = c.err != nullptr ? c.err : "";
    if (c.err == nullptr) {
      const std::string args = c.args;
      // Skips the 8 characters of "--since " and takes all that is left, so in a case with a null
      // err the time has to come last.
      std::string time = args.substr(args.find("--since ") + 8);
      // The shell removes the quotes before tarnstat sees the value, so the message has none. The
      // empty time must be written as '' here: it leaves an empty string after the cut, while
      // front() needs at least one character.
      if (time.front() == '\'') time = time.substr(1, time.size() - 2);
      err = "\"" + time + "\" is not a time: give it as 2024-05-01T12:00:00Z or in UNIX seconds";
    }
    // A refused command prints nothing on standard output and ends with status 2.
    expectRun(c.args, 2, "", "tarnstat: " + err + ": Command usage error\n");
  }
}

}  // namespace
