// tarnstat on a chassis in service: boards powered off, SEEPROMs not answering, a centerplane
// support board off, damaged status records. Every scan ends, every component it cannot read is
// a row with the reason, and a change or a history read of such a component is refused at once.

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <string>
#include <thread>

#include "TarnstatTest.h"
#include "TestSupport.h"

namespace {

constexpr const char* kEx1 = "/frutree/chassis/CP/ex1?Label=ex1/EXB";
constexpr const char* kFt0 = "/frutree/chassis/ft0?Label=ft0/FANTRAY";

std::string withoutTimes(const std::string& text) {
  static const std::regex iso(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)");
  return std::regex_replace(text, iso, "TIME");
}

class TarnstatUnhealthyTests : public tarntest::TarnstatTest {
 protected:
  // The whole chassis as show --all --json gives it, by location.
  std::map<std::string, nlohmann::json> allComponents(int status, const std::string& err) {
    const tarntest::RunResult r = tarnstat("show --all --json");
    EXPECT_EQ(r.status, status);
    EXPECT_EQ(r.err, err);
    std::map<std::string, nlohmann::json> byLocation;
    const nlohmann::json doc = tarntest::tarnstatJson(r.out);
    for (const auto& c : doc["components"]) byLocation[c["location"].get<std::string>()] = c;
    return byLocation;
  }
  // Boards off and not ready, a CSB off, and the status segment of an expander and of a fan
  // tray damaged.
  void breakTheChassis() {
    setStatus("EX1", "suspect");
    setStatus("FT0", "suspect");
    sim("power SB2 off");
    sim("ready SB3 no");
    sim("power CS0 off");
    sim(std::string("fru corrupt '") + kEx1 + "' ST");
    sim(std::string("fru corrupt '") + kFt0 + "' ST");
  }
};

TEST_F(TarnstatUnhealthyTests, TheScanShowsEveryComponentAndWhyItCannotBeRead) {
  const std::map<std::string, nlohmann::json> healthy = allComponents(0, "");
  breakTheChassis();
  const std::map<std::string, nlohmann::json> broken =
      allComponents(20, "tarnstat: 227 components could not be read: The rest are shown\n");

  // The same components, each with its reason: the boards with everything they carry, the
  // expander with the buses its map keeps (not its own DIMM, which has a SEEPROM of its own).
  std::set<std::string> healthyIds, brokenIds;
  for (const auto& [id, c] : healthy) healthyIds.insert(id);
  for (const auto& [id, c] : broken) brokenIds.insert(id);
  EXPECT_EQ(brokenIds, healthyIds);
  const auto expected = [](const std::string& id) -> std::string {
    if (id.rfind("SB2", 0) == 0) return "powered off";
    if (id.rfind("SB3", 0) == 0) return "SEEPROM not ready";
    if (id == "CS0") return "powered off";
    if (id == "FT0" || (id.rfind("EX1", 0) == 0 && id != "EX1/CDCDIMM0")) return "corrupt";
    return "";
  };
  for (const auto& [id, c] : broken) {
    SCOPED_TRACE(id);
    const std::string reason = expected(id);
    EXPECT_EQ(c["readable"], reason.empty());
    if (reason.empty()) {
      EXPECT_FALSE(c.contains("error"));
      continue;
    }
    EXPECT_EQ(c["error"], reason);
    for (const char* field : {"status", "status_code", "health", "last_change"})
      EXPECT_TRUE(c[field].is_null()) << field;
  }
  // The centerplane is read through the other CSB.
  EXPECT_EQ(broken.at("CP0")["readable"], true);

  // Without --all the same rows that cannot be read, and the counts.
  const tarntest::RunResult shown = tarnstat("show --json");
  EXPECT_EQ(shown.status, 20);
  const nlohmann::json doc = tarntest::tarnstatJson(shown.out);
  EXPECT_EQ(doc["unreadable"], 227);
  EXPECT_EQ(doc["not_ok"], 0);
  EXPECT_EQ(doc["components"].size(), 227u);
}

TEST_F(TarnstatUnhealthyTests, NamedComponentsAreShownWhateverTheOthersAre) {
  breakTheChassis();
  const tarntest::RunResult r = tarnstat("show SB1 SB2 SB3/P1 CS0 CS1 EX1 EX1/ABUS0 FT0 CP0");
  EXPECT_EQ(r.status, 20);
  EXPECT_EQ(withoutTimes(r.out),
            "LOCATION   STATUS             CODE  HEALTH  ROLLUP  CHANGED\n"
            "SB1        OK                 0x00  OK      OK      -\n"
            "SB2        powered off        -     -       -       -\n"
            "SB3/P1     SEEPROM not ready  -     -       -       -\n"
            "CS0        powered off        -     -       -       -\n"
            "CS1        OK                 0x00  OK      OK      -\n"
            "EX1        corrupt            -     -       OK      -\n"
            "EX1/ABUS0  corrupt            -     -       -       -\n"
            "FT0        corrupt            -     -       -       -\n"
            "CP0        OK                 0x00  OK      OK      -\n"
            "0 components not OK\n"
            "6 components could not be read\n");
  EXPECT_EQ(r.err, "tarnstat: 6 components could not be read: The rest are shown\n");

  // A part the powered-off board's kind cannot carry is not there: an MCPU board has two ports.
  sim("power IO1 off");
  const tarntest::RunResult absent = tarnstat("show IO1/P3");
  EXPECT_EQ(absent.status, 6);
  EXPECT_EQ(absent.err,
            "tarnstat: IO1/P3: no such component on this chassis: Item does not exist\n");
  EXPECT_EQ(tarnstat("show IO1/P1").status, 20);
}

TEST_F(TarnstatUnhealthyTests, ChangesAndHistoriesOfUnreadableComponentsAreRefused) {
  breakTheChassis();
  setStatus("SB1", "faulty");
  sim(std::string("fru corrupt '") + "/frutree/chassis/CP/ex1?Label=ex1/EXB/sb1?Label=sb1/CPU' FD");
  struct Case {
    std::string args;
    std::string err;
  };
  const std::string unexpected = ": Unexpected error - check the platform message log\n";
  const Case cases[] = {
      {"-y set SB2/P1 faulty --reason x",
       "tarnstat: the health status of SB2/P1 cannot be changed: powered off"},
      {"-y set SB3/P1/B0/D2 faulty --reason x",
       "tarnstat: the health status of SB3/P1/B0/D2 cannot be changed: SEEPROM not ready"},
      {"-y set EX1/RBUS1 faulty --reason x",
       "tarnstat: the health status of EX1/RBUS1 cannot be changed: corrupt"},
      {"-y set SB1 ok --reason x", "tarnstat: the health status of SB1 cannot be changed: corrupt"},
      {"history SB2", "tarnstat: the history of SB2 cannot be read: powered off"},
      {"history --json SB3/P0",
       "tarnstat: the history of SB3/P0 cannot be read: SEEPROM not ready"},
      {"history SB1/P2", "tarnstat: the history of SB1/P2 cannot be read: corrupt"},
      {"-y erase CS0", "tarnstat: the records of CS0 cannot be erased: powered off"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const tarntest::RunResult r = tarnstat(c.args);
    EXPECT_EQ(r.status, 7);
    EXPECT_EQ(r.out, "");  // refused before the question
    EXPECT_EQ(r.err, c.err + unexpected);
  }
  // A damaged status record is what an erase clears; the history of a damaged status is read.
  EXPECT_EQ(tarnstat("history EX1").status, 0);
  EXPECT_EQ(tarnstat("-q -y erase FT0").status, 0);
  const tarntest::RunResult after = tarnstat("show FT0");
  EXPECT_EQ(after.status, 0) << after.err;

  // Back on, nothing was changed meanwhile.
  sim("power SB2 on");
  sim("ready SB3 yes");
  for (const char* history : {"history SB2/P1", "history SB3/P1/B0/D2"}) {
    const tarntest::RunResult r = tarnstat(history);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "0 entries\n");
  }
}

// The centerplane's SEEPROM is reached through either CSB: with one off only that board is
// unreadable; with both off the centerplane and the parts its map keeps are off too.
TEST_F(TarnstatUnhealthyTests, CenterplaneSupportBoardsOff) {
  sim("power CS1 off");
  setStatus("CP0", "suspect");
  tarntest::RunResult r = tarnstat("show");
  EXPECT_EQ(r.status, 20);
  EXPECT_EQ(withoutTimes(r.out),
            "LOCATION  STATUS       CODE  HEALTH   ROLLUP   CHANGED\n"
            "CS1       powered off  -     -        -        -\n"
            "CP0       Suspect      0x20  Warning  Warning  TIME\n"
            "1 component not OK\n"
            "1 component could not be read\n");

  sim("power CS0 off");
  r = tarnstat("show");
  EXPECT_EQ(r.status, 20);
  EXPECT_EQ(r.out,
            "LOCATION  STATUS       CODE  HEALTH  ROLLUP  CHANGED\n"
            "CS0       powered off  -     -       -       -\n"
            "CS1       powered off  -     -       -       -\n"
            "CP0       powered off  -     -       -       -\n"
            "CP1       powered off  -     -       -       -\n"
            "ABUS0     powered off  -     -       -       -\n"
            "DBUS0     powered off  -     -       -       -\n"
            "RBUS0     powered off  -     -       -       -\n"
            "ABUS1     powered off  -     -       -       -\n"
            "DBUS1     powered off  -     -       -       -\n"
            "RBUS1     powered off  -     -       -       -\n"
            "0 components not OK\n"
            "10 components could not be read\n");
  r = tarnstat("-y set CP0 ok --reason x");
  EXPECT_EQ(r.status, 7);
  EXPECT_EQ(r.err,
            "tarnstat: the health status of CP0 cannot be changed: powered off: Unexpected error - "
            "check the platform message log\n");
}

// A faulty DIMM leaves its board and processor OK by themselves; their roll-up is Critical, and
// show lists them for it. The logical DIMMs take the physical DIMM's status and time.
TEST_F(TarnstatUnhealthyTests, HealthRollsUpToWhatCarriesIt) {
  setStatus("SB3/P1/B0/D2", "faulty");
  setStatus("EX2/CDCDIMM0", "suspect");
  const tarntest::RunResult r = tarnstat("show");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(withoutTimes(r.out),
            "LOCATION         STATUS   CODE  HEALTH    ROLLUP    CHANGED\n"
            "SB3              OK       0x00  OK        Critical  -\n"
            "SB3/P1           OK       0x00  OK        Critical  -\n"
            "SB3/P1/B0/D2     Faulty   0xC0  Critical  Critical  TIME\n"
            "SB3/P1/B0/D2/L0  Faulty   0xC0  Critical  Critical  TIME\n"
            "SB3/P1/B0/D2/L1  Faulty   0xC0  Critical  Critical  TIME\n"
            "EX2              OK       0x00  OK        Warning   -\n"
            "EX2/CDCDIMM0     Suspect  0x20  Warning   Warning   TIME\n"
            "4 components not OK\n");

  const nlohmann::json named = tarntest::tarnstatJson(tarnstat("show --json SB3 SB3/P0").out);
  ASSERT_EQ(named["components"].size(), 2u);
  EXPECT_EQ(named["components"][0]["health"], "OK");
  EXPECT_EQ(named["components"][0]["health_rollup"], "Critical");
  EXPECT_EQ(named["components"][1]["health_rollup"], "OK");
  const nlohmann::json dimm = tarntest::tarnstatJson(tarnstat("show --json SB3/P1/B0/D2/L1").out);
  EXPECT_EQ(dimm["components"][0]["last_change_unix"],
            tarntest::tarnstatJson(
                tarnstat("show --json SB3/P1/B0/D2").out)["components"][0]["last_change_unix"]);
}

// A processor's status is a nibble of its board's map; its time is that of the newest history
// entry naming it, not the map's, which every sibling's change moves.
TEST_F(TarnstatUnhealthyTests, APartKeptByItsParentHasItsOwnChangeTime) {
  setStatus("SB0/P2", "faulty");
  const auto changed = [this](const std::string& location) {
    const nlohmann::json doc = tarntest::tarnstatJson(tarnstat("show --json " + location).out);
    return doc["components"][0]["last_change_unix"];
  };
  const auto newestEntry = [this](const std::string& location) {
    const nlohmann::json doc = tarntest::tarnstatJson(tarnstat("history --json " + location).out);
    return doc["entries"][0]["time_unix"];
  };
  const nlohmann::json p2 = changed("SB0/P2");
  EXPECT_EQ(p2, newestEntry("SB0/P2"));
  EXPECT_TRUE(changed("SB0/P0").is_null());
  EXPECT_TRUE(changed("SB0/P3").is_null());

  // A second later the sibling changes; P2 keeps its time.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  setStatus("SB0/P0", "suspect");
  EXPECT_EQ(changed("SB0/P2"), p2);
  EXPECT_EQ(changed("SB0/P0"), newestEntry("SB0/P0"));
  EXPECT_NE(changed("SB0/P0"), p2);
  EXPECT_TRUE(changed("SB0/P3").is_null());
}

}  // namespace
