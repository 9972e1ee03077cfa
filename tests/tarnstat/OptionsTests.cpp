/*
 * Checks how tarnstat::readOptions turns the framework's lists, one for each row of kOptions, into
 * the fields of an Invocation. The helper parsed builds such lists from option names and values,
 * so no command line is parsed here. The tests cover each field being filled, the fields staying
 * empty when nothing is given, and the combinations that end in a usage error.
 */
#include <gtest/gtest.h>

#include "CommandError.h"
#include "Options.h"

namespace {

using tarnstat::CommandError;
using tarnstat::Invocation;

// The lists the framework fills, for the options as a person writes them.
tarnstat::OptionLists parsed(std::initializer_list<std::pair<std::string, std::string>> given) {
  // lists[i] belongs to kOptions[i], so the index found by name in the table is also the index to
  // fill.
  tarnstat::OptionLists lists;
  for (const auto& [name, value] : given) {
    bool found = false;
    for (size_t i = 0; i < tarnstat::kOptionCount; ++i) {
      if (tarnstat::optionName(tarnstat::kOptions[i]) != name) continue;
      // A flag has no value, so its own name is pushed to mark it as given. Giving an option twice
      // makes its list two long, which is what the tests for repeats rely on.
      lists[i].push_back(value.empty() ? name : value);
      found = true;
    }
    // A misspelt name would otherwise fill nothing and let a test pass for the wrong reason.
    EXPECT_TRUE(found) << name;
  }
  return lists;
}

TEST(OptionsTests, EveryOptionFillsItsField) {
  Invocation inv;
  tarnstat::readOptions(parsed({{"--json", ""},
                                {"--all", ""},
                                {"-q", ""},
                                {"-y", ""},
                                {"--reason", "worn out"},
                                {"--initiator", "tarn"},
                                {"--event", "scrap"},
                                {"--comment", "case 1"},
                                {"--output", "/m.prom"}}),
                        inv);
  EXPECT_TRUE(inv.json && inv.all && inv.quiet && inv.yes);
  EXPECT_FALSE(inv.no || inv.help || inv.version);
  EXPECT_EQ(inv.reason, "worn out");
  EXPECT_EQ(inv.initiator, "tarn");
  EXPECT_EQ(inv.event, "scrap");
  EXPECT_EQ(inv.comment, "case 1");
  EXPECT_EQ(inv.output, "/m.prom");

  Invocation none;
  tarnstat::readOptions(parsed({}), none);
  EXPECT_FALSE(none.json || none.all || none.quiet || none.yes || none.no);
  // An option with a value that was not given leaves its field without one, which is different
  // from holding an empty text.
  EXPECT_FALSE(none.reason || none.initiator || none.event || none.comment || none.output);

  // Each spelling of help and version, and a flag given twice, which changes nothing.
  for (const char* help : {"-h", "--help"}) {
    for (const char* version : {"-V", "--version"}) {
      // A fresh Invocation for each pair of spellings, so that a flag set by one pair cannot hide
      // that the next one is not recognized.
      Invocation inv2;
      tarnstat::readOptions(parsed({{help, ""}, {version, ""}, {"-q", ""}, {"-q", ""}}), inv2);
      EXPECT_TRUE(inv2.help && inv2.version && inv2.quiet) << help << " " << version;
    }
  }
}

TEST(OptionsTests, ValuesGivenTwiceAndYesWithNoAreUsageErrors) {
  struct Case {
    tarnstat::OptionLists lists;
    const char* error;
  };
  // Repeating a value option is an error even when both values agree, as with --output here; only
  // flags may be repeated.
  const Case cases[] = {
      {parsed({{"--reason", "a"}, {"--reason", "b"}}), "--reason is given more than once"},
      {parsed({{"--output", "a"}, {"--output", "a"}}), "--output is given more than once"},
      {parsed({{"-y", ""}, {"-n", ""}}), "-y and -n exclude each other"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    try {
      Invocation inv;
      tarnstat::readOptions(c.lists, inv);
      ADD_FAILURE() << "accepted";
    } catch (const CommandError& e) {
      EXPECT_EQ(e.status(), tarn::CLI_USAGE_ERROR);
      EXPECT_STREQ(e.what(), c.error);
    }
  }
  // -h is known when the rest of the line is wrong, so that it can still be answered.
  Invocation inv;
  // readOptions fills inv by reference, so what it set before throwing can still be read
  // afterwards. This holds only while help is stored before the check that -y and -n exclude each
  // other.
  EXPECT_THROW(tarnstat::readOptions(parsed({{"--help", ""}, {"-y", ""}, {"-n", ""}}), inv),
               CommandError);
  EXPECT_TRUE(inv.help);
}

}  // namespace
