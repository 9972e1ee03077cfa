#pragma once
// The fixture of tarnstat's whole-program tests: a fresh simulated chassis made by platsim in a
// root of its own, and tarnstat and platsim run on it.

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "TestSupport.h"

namespace tarntest {

class TarnstatTest : public testing::Test {
 protected:
  void SetUp() override { sim("init"); }

  RunResult tarnstat(const std::string& args, const std::string& input = "") {
    return runBuilt("cmd/tarnstat/tarnstat", args, input);
  }

  void sim(const std::string& args) {
    const RunResult r = runBuilt("tools/platsim/platsim", args);
    ASSERT_EQ(r.status, 0) << "platsim " << args << ": " << r.err;
  }

  // Runs tarnstat and checks its whole outcome; standard output as shown() makes it.
  void expectRun(const std::string& args, int status, const std::string& out,
                 const std::string& err, const std::string& input = "") {
    SCOPED_TRACE("tarnstat " + args);
    const RunResult r = tarnstat(args, input);
    EXPECT_EQ(r.status, status);
    EXPECT_EQ(shown(r.out), out);
    EXPECT_EQ(r.err, err);
  }

  // A document of --json, checked against the schema.
  nlohmann::json json(const std::string& args, int status = 0, const std::string& err = "") {
    const RunResult r = tarnstat(args);
    EXPECT_EQ(r.status, status) << r.err;
    EXPECT_EQ(r.err, err);
    return tarnstatJson(r.out);
  }

  // A status change through tarnstat, which must say nothing.
  void setStatus(const std::string& location, const std::string& status,
                 const std::string& more = "") {
    const RunResult r =
        tarnstat("-q -y set " + location + " " + status + " --reason 'for the test' " + more);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.out + r.err, "");
  }

  // What expectRun compares of standard output: all of it, unless a suite leaves parts out.
  std::function<std::string(const std::string&)> shown = [](const std::string& out) {
    return out;
  };
  TempRoot root_;
};

}  // namespace tarntest
