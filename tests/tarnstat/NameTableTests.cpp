/*
 * Checks tarnstat::NameTable, which maps between numbers and the names people type for them, on a
 * small table made here. A value can be given by its text, its enumerator with or without the
 * prefix, or its number in decimal or hex. The texts come from a function and the listed names
 * from the entries, so the two sources are checked apart.
 */
#include <gtest/gtest.h>

#include "NameTable.h"

namespace {

// A table of the same shape as the library's, with texts of its own.
constexpr tarnstat::NameTable::Entry kEntries[] = {
    {0, "CHS_COLOR_NONE"},
    {16, "CHS_COLOR_DARK_RED"},
    {255, "CHS_COLOR_WHITE"},
};
// The text for 255 differs on purpose from its enumerator's name, WHITE, so a test can tell which
// source an answer came from. The empty text stands for a value without a name.
const char* colorText(unsigned value) {
  switch (value) {
    case 0:
      return "None";
    case 16:
      return "Dark red";
    case 255:
      return "White as snow";
    default:
      return "";
  }
}
// The prefix is what short names drop: CHS_COLOR_DARK_RED may be typed as dark_red. Dropping only
// a part of it, as in COLOR_DARK_RED, is not accepted.
constexpr tarnstat::NameTable kColors(kEntries, "CHS_COLOR_", colorText);

TEST(NameTableTests, NamesByTextEnumeratorOrNumber) {
  struct Case {
    const char* name;
    bool found;
    unsigned value;
  };
  // Numbers must fill the whole text, without sign or blanks. 4294967312 would wrap to 16 in 32
  // bits and pass for "Dark red", so it must be refused.
  const Case cases[] = {
      {"Dark red", true, 16},
      {"dark RED", true, 16},
      {"CHS_COLOR_DARK_RED", true, 16},
      {"chs_color_dark_red", true, 16},
      {"dark_red", true, 16},
      {"16", true, 16},
      {"0x10", true, 16},
      {"0XFF", true, 255},
      {"0", true, 0},
      {"none", true, 0},
      {"White as snow", true, 255},
      {"17", false, 0},  // a number no enumerator has
      {"0x", false, 0},
      {"16 ", false, 0},
      {" 16", false, 0},
      {"-16", false, 0},
      {"+16", false, 0},
      {"4294967312", false, 0},  // 2^32 + 16
      {"dark", false, 0},
      {"COLOR_DARK_RED", false, 0},
      {"", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A value no case uses, to show that a failed parse leaves the caller's variable untouched.
    unsigned value = 12345;
    EXPECT_EQ(kColors.parse(c.name, value), c.found);
    EXPECT_EQ(value, c.found ? c.value : 12345u);
  }
}

TEST(NameTableTests, TextsComeFromTheTextFunction) {
  EXPECT_EQ(kColors.text(255), "White as snow");
  EXPECT_EQ(kColors.text(17), "");
}

// The names a message lists are the short ones a person types, in the table's order.
TEST(NameTableTests, NamesListTheShortNames) {
  EXPECT_EQ(kColors.names(), "NONE, DARK_RED, WHITE");
  // The predicate is given each entry's value and keeps those it returns true for; here it drops
  // NONE, whose value is 0.
  EXPECT_EQ(kColors.names([](unsigned value) { return value != 0; }), "DARK_RED, WHITE");
  EXPECT_EQ(kColors.names([](unsigned) { return false; }), "");
}

}  // namespace
