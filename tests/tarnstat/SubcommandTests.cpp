/*
 * Checks the table of subcommands from three sides: findSubcommand picks a row from the words and
 * the options given, checkOptions tells whether the options suit that row, and usageText prints
 * the rows. The lookup gives back the row by reference and puts the remaining words in args; a row
 * and an Invocation then go to checkOptions. Wrong words, counts or options end in a CommandError
 * whose exact text is compared.
 */
#include <gtest/gtest.h>

#include "CommandError.h"
#include "Subcommand.h"

namespace {

using tarnstat::CommandError;

TEST(SubcommandTests, WordsAndArgumentsFindTheirRow) {
  struct Case {
    std::vector<std::string> positional;
    const char* name;
    const char* action;
    std::vector<std::string> args;
  };
  // The action of blacklist is its third word, after the file, and is taken out of args. Position
  // decides, not spelling: in "blacklist list remove SB3" the file is called "list" and the action
  // is remove.
  const Case cases[] = {
      {{"show"}, "show", nullptr, {}},
      {{"show", "SB3", "CP0", "EX4/ABUS1"}, "show", nullptr, {"SB3", "CP0", "EX4/ABUS1"}},
      {{"history", "SB3"}, "history", nullptr, {"SB3"}},
      {{"set", "SB3", "faulty"}, "set", nullptr, {"SB3", "faulty"}},
      {{"erase", "SB3"}, "erase", nullptr, {"SB3"}},
      {{"blacklist", "/bl", "list"}, "blacklist", "list", {"/bl"}},
      {{"blacklist", "/bl", "add", "SB3"}, "blacklist", "add", {"/bl", "SB3"}},
      {{"blacklist", "list", "remove", "SB3"}, "blacklist", "remove", {"list", "SB3"}},
      {{"metrics"}, "metrics", nullptr, {}},
      {{"inventory"}, "inventory", nullptr, {}},
      {{"inventory", "SB3", "EX1"}, "inventory", nullptr, {"SB3", "EX1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.positional[0] + " " + std::to_string(c.positional.size()));
    std::vector<std::string> args;
    const tarnstat::Subcommand& s = tarnstat::findSubcommand(c.positional, args);
    EXPECT_STREQ(s.name, c.name);
    // A subcommand without actions has a null pointer here, not an empty text.
    if (c.action == nullptr)
      EXPECT_EQ(s.action, nullptr);
    else
      EXPECT_STREQ(s.action, c.action);
    EXPECT_EQ(args, c.args);
  }
}

// "history --all" is a row of its own, with its own arguments and options.
TEST(SubcommandTests, AnOptionPicksARowAmongThoseOfOneName) {
  using namespace tarnstat;
  // given is a set of kOpt bits, and each case has either a synopsis or an error, with the other
  // one null.
  struct Case {
    std::vector<std::string> positional;
    unsigned given;
    const char* synopsis;  // of the row found, or null
    const char* error;     // else
  };
  // Only kOptAll selects the second history row. With kOptSince alone the LOCATION row is used, so
  // the missing location is what gets reported, and with kOptAll a location is one argument too
  // many. show has a single row, which --all does not change.
  const Case cases[] = {
      {{"history", "SB3"}, 0, "LOCATION", nullptr},
      {{"history", "SB3"}, kOptJson, "LOCATION", nullptr},
      {{"history"}, kOptAll, "--all", nullptr},
      {{"history"}, kOptAll | kOptSince | kOptJson, "--all", nullptr},
      {{"history"}, kOptSince, nullptr, "history: missing argument"},
      {{"history", "SB3"}, kOptAll, nullptr, "history: unexpected argument \"SB3\""},
      {{"show"}, kOptAll, "[LOCATION...]", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.positional.size());
    std::vector<std::string> args;
    try {
      const Subcommand& s = findSubcommand(c.positional, args, c.given);
      // Catches a lookup that succeeded where an error was expected; the matching check in the
      // handler covers the opposite case.
      ASSERT_NE(c.synopsis, nullptr) << "accepted";
      EXPECT_STREQ(s.synopsis, c.synopsis);
    } catch (const CommandError& e) {
      ASSERT_NE(c.error, nullptr) << e.what();
      EXPECT_STREQ(e.what(), c.error);
    }
  }
  const std::string usage = usageText("tarnstat");
  // Each row prints its own options: --since is shown with --all and must not turn up on the
  // LOCATION line, which is why both lines are matched up to their newline.
  EXPECT_NE(usage.find("   tarnstat history --all [--json] [--since TIME]\n"), std::string::npos)
      << usage;
  EXPECT_NE(usage.find("   tarnstat history LOCATION [--json]\n"), std::string::npos);
}

TEST(SubcommandTests, BadWordsOrCountsAreUsageErrors) {
  struct Case {
    std::vector<std::string> positional;
    const char* error;
  };
  // Subcommand words are case-sensitive, unlike locations, so "SHOW" is unknown. For blacklist the
  // action is checked before the count: "blacklist list /bl" fails on "/bl", which is no action,
  // while "blacklist /bl add" has a valid action and lacks its component.
  const Case cases[] = {
      {{}, "no subcommand given"},
      {{"shows"}, "unknown subcommand \"shows\""},
      {{"SHOW"}, "unknown subcommand \"SHOW\""},
      {{"history"}, "history: missing argument"},
      {{"history", "SB3", "SB4"}, "history: unexpected argument \"SB4\""},
      {{"set", "SB3"}, "set: missing argument"},
      {{"metrics", "now"}, "metrics: unexpected argument \"now\""},
      {{"blacklist"}, "blacklist: expected FILE list, add or remove"},
      {{"blacklist", "/bl"}, "blacklist: expected FILE list, add or remove"},
      {{"blacklist", "list", "/bl"}, "blacklist: expected FILE list, add or remove"},
      {{"blacklist", "/bl", "add"}, "blacklist: missing argument"},
      {{"blacklist", "/bl", "list", "SB3"}, "blacklist: unexpected argument \"SB3\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    std::vector<std::string> args;
    try {
      tarnstat::findSubcommand(c.positional, args);
      // Needed because a lookup that returns normally would skip the handler and all its checks.
      ADD_FAILURE() << "accepted";
    } catch (const CommandError& e) {
      EXPECT_EQ(e.status(), tarn::CLI_USAGE_ERROR);
      EXPECT_STREQ(e.what(), c.error);
    }
  }
}

TEST(SubcommandTests, OptionsApplyWhereTheTableSays) {
  using namespace tarnstat;
  // The lookup demands args, but only the rows are used in this test.
  std::vector<std::string> args;
  const Subcommand& show = findSubcommand({"show"}, args);
  const Subcommand& set = findSubcommand({"set", "SB3", "ok"}, args);
  // Starts from a default Invocation and lets the case set just the fields it is about. The
  // lambdas passed in capture nothing, which is what lets them convert to a plain function
  // pointer.
  const auto given = [](void (*fill)(Invocation&)) {
    Invocation invocation;
    fill(invocation);
    return invocation;
  };
  EXPECT_NO_THROW(checkOptions(show, given([](Invocation& i) { i.all = i.json = true; })));
  // These are options from the usage line of set, including the --reason it cannot do without.
  EXPECT_NO_THROW(checkOptions(set, given([](Invocation& i) {
                                 i.reason = "r";
                                 i.initiator = "tarn";
                                 i.event = "scrap";
                                 i.yes = i.quiet = true;
                               })));
  // Help and version are accepted with show although its usage line lists neither.
  EXPECT_NO_THROW(checkOptions(show, given([](Invocation& i) { i.help = i.version = true; })));
  struct Case {
    // Held by reference, so the case refers to the row found above and makes no copy of it.
    const Subcommand& subcommand;
    Invocation invocation;
    const char* error;
  };
  // The --json case for set also gives a reason, so that the missing reason cannot be the error
  // reported. The last case gives only -y, which set takes, leaving the missing --reason as the
  // one thing wrong.
  const Case cases[] = {
      {show, given([](Invocation& i) { i.quiet = true; }), "-q does not apply to show"},
      {show, given([](Invocation& i) { i.no = true; }), "-n does not apply to show"},
      {show, given([](Invocation& i) { i.output = "f"; }), "--output does not apply to show"},
      {set, given([](Invocation& i) {
         i.reason = "r";
         i.json = true;
       }),
       "--json does not apply to set"},
      {set, given([](Invocation& i) { i.yes = true; }), "set needs --reason TEXT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    try {
      checkOptions(c.subcommand, c.invocation);
      ADD_FAILURE() << "accepted";
    } catch (const CommandError& e) {
      EXPECT_EQ(e.status(), tarn::CLI_USAGE_ERROR);
      EXPECT_STREQ(e.what(), c.error);
    }
  }
}

TEST(SubcommandTests, UsageNamesEverySubcommandWithItsOptions) {
  const std::string usage = tarnstat::usageText("tarnstat");
  // Each line is searched for on its own, so the order of the rows is not fixed here. An option in
  // brackets may be left out; --reason stands without them because set needs it. The newline ends
  // each match, so an extra option on a row makes the test fail.
  for (const char* line : {
           "   tarnstat show [LOCATION...] [--all] [--json]\n",
           "   tarnstat history LOCATION [--json]\n",
           "   tarnstat set LOCATION STATUS --reason TEXT [--initiator NAME] [--event NAME] "
           "[-y|-n] [-q]\n",
           "   tarnstat erase LOCATION [-y|-n] [-q]\n",
           "   tarnstat blacklist FILE list [--json]\n",
           "   tarnstat blacklist FILE add COMPONENT [--comment TEXT] [-y|-n] [-q]\n",
           "   tarnstat blacklist FILE remove COMPONENT [-y|-n] [-q]\n",
           "   tarnstat metrics [--output FILE]\n",
       })
    EXPECT_NE(usage.find(line), std::string::npos) << line;
}

}  // namespace
