// The shipped alerting rules over what tarnstat metrics writes for a chassis: every sample of
// the file becomes a series as a node exporter's scrape labels it, and promtool says which
// alerts fire. The rules' own cases are in tests/dist; here tarnstat and the rules must agree.

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace {

const char* const kScrapeLabels = "instance=\"sc0:9100\",job=\"node\"";

// One sample line of the text format as a series of promtool's input, its value held for
// twenty minutes of one-minute samples.
std::string inputSeries(const std::string& line) {
  const size_t space = line.rfind(' ');
  std::string series = line.substr(0, space);
  const size_t brace = series.find('{');
  if (brace == std::string::npos)
    series += std::string("{") + kScrapeLabels + "}";
  else
    series.insert(brace + 1, std::string(kScrapeLabels) + ",");
  std::string values;
  for (int minute = 0; minute <= 20; ++minute) values += line.substr(space);
  return "      - series: '" + series + "'\n        values: '" + values.substr(1) + "'\n";
}

// The firing alerts promtool is to find at a time, as ALERTS samples.
std::string firing(const std::string& evalTime, const std::vector<std::string>& alerts) {
  std::string test = "      - expr: ALERTS{alertstate=\"firing\"}\n        eval_time: " + evalTime +
                     "\n        exp_samples:\n";
  for (const std::string& labels : alerts)
    test += "          - labels: 'ALERTS{alertstate=\"firing\"," + labels + "," + kScrapeLabels +
            "}'\n            value: 1\n";
  return test;
}

std::string componentAlert(const std::string& name, const std::string& severity,
                           const std::string& location, const std::string& type) {
  return "alertname=\"" + name + "\",severity=\"" + severity + "\",location=\"" + location +
         "\",type=\"" + type + "\"";
}

class TarnAlertsTests : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(tarntest::runBuilt("tools/platsim/platsim", "init").status, 0);
  }
  void set(const std::string& location, const std::string& status) {
    const tarntest::RunResult r = tarntest::runBuilt(
        "cmd/tarnstat/tarnstat", "-q -y set " + location + " " + status + " --reason 'alert test'");
    ASSERT_EQ(r.status, 0) << r.err;
  }

  tarntest::TempRoot root_;
};

TEST_F(TarnAlertsTests, TheStatusesSetRaiseTheirAlertsAndNothingElseFires) {
  TARN_REQUIRE_PROGRAM("promtool");
  set("SB3/P1", "faulty");
  set("FT1", "retired");
  set("SB3/P0", "suspect");
  set("PS0", "maintenance");
  const std::string prom = root_.dir() + "/tarn.prom";
  const tarntest::RunResult scan =
      tarntest::runBuilt("cmd/tarnstat/tarnstat", "metrics --output '" + prom + "'");
  ASSERT_EQ(scan.status, 0) << scan.err;

  std::string series;
  std::istringstream lines(root_.readFile("/tarn.prom"));
  for (std::string line; std::getline(lines, line);)
    if (!line.empty() && line[0] != '#') series += inputSeries(line);
  // The exporter's own series for the file: written at the start, and then no more.
  series += inputSeries("node_textfile_mtime_seconds{file=\"" + prom + "\"} 0");
  series += inputSeries("node_textfile_scrape_error 0");

  const std::vector<std::string> components = {
      componentAlert("TarnComponentCritical", "critical", "SB3/P1", "processor"),
      componentAlert("TarnComponentCritical", "critical", "FT1", "fan_tray"),
      componentAlert("TarnComponentWarning", "warning", "SB3/P0", "processor"),
      componentAlert("TarnComponentWarning", "warning", "PS0", "power_supply"),
  };
  std::vector<std::string> stale = components;
  stale.push_back("alertname=\"TarnScanStale\",severity=\"warning\",file=\"" + prom + "\"");
  const char* const rules = std::getenv("TARN_ALERT_RULES");
  ASSERT_NE(rules, nullptr);
  root_.writeFile("/alerts-test.yml", "rule_files:\n  - '" + std::string(rules) +
                                          "'\nevaluation_interval: 1m\ntests:\n" +
                                          "  - interval: 1m\n    input_series:\n" + series +
                                          "    promql_expr_test:\n" + firing("10m", components) +
                                          firing("16m", stale));

  const tarntest::RunResult r =
      tarntest::run("promtool test rules '" + root_.dir() + "/alerts-test.yml'");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
}

}  // namespace
