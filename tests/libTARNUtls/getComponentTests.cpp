// Legacy component names: getComponent and checkSystemComponent.

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "framework/MessageIds.h"
#include "tarn/getComponent.h"

namespace {

struct Case {
  const char* text;
  int result;
  const char* name;  // the word written out
  int number;
  int subValue;
};

constexpr Case kCases[] = {
    // A board given by expander and slot alone.
    {"5.1", 0, "", 5, 1},
    {"5.0", 0, "", 5, 0},
    {"5", 3, "", 5, -1},
    {"18.0", 6, "", 18, 0},
    {"5.2", 3, "", 5, 2},
    // Slot-0 and slot-1 boards.
    {"CPU,3", 0, "cpu", 3, 0},
    {"cpu,3.0", 0, "cpu", 3, 0},
    {"cpu,3.1", 4, "cpu", 3, 1},
    {"cpu,18", 6, "cpu", 18, -1},
    {"hpci,7", 0, "hpci", 7, 1},
    {"iobd,17.1", 0, "iobd", 17, 1},
    {"dcpu,7.0", 5, "dcpu", 7, 0},
    {"dcpu,18.1", 6, "dcpu", 18, 1},
    {"wib,2", 13, "wib", 2, -1},
    {"wib,2.1", 0, "wib", 2, 1},
    {"wib,2.0", 0, "wib", 2, 0},
    {"wib,2.2", 13, "wib", 2, 2},
    // Words in capitals, with the letter I whose case differs from ASCII's in some locales.
    {"HPCI,4", 0, "hpci", 4, 1},
    {"IOBD,3", 0, "iobd", 3, 1},
    {"WIB,2.1", 0, "wib", 2, 1},
    // Units without a slot.
    {"sc,1", 0, "sc", 1, -1},
    {"sc,2", 7, "sc", 2, -1},
    {"sc,1.0", 7, "sc", 1, 0},
    {"csb,0", 0, "csb", 0, -1},
    {"csb,2", 8, "csb", 2, -1},
    {"exb,17", 0, "exb", 17, -1},
    {"EXB,18", 9, "exb", 18, -1},
    {"exb,1.1", 9, "exb", 1, 1},
    {"ft,7", 0, "ft", 7, -1},
    {"ft,8", 11, "ft", 8, -1},
    {"ps,1.2", 0, "ps", 1, 2},
    {"ps,1", 10, "ps", 1, -1},
    {"ps,2.0", 10, "ps", 2, 0},
    {"ps,0.3", 10, "ps", 0, 3},
    // Malformed texts.
    {",5", 1, "", -1, -1},
    {"foo,5", 1, "", -1, -1},
    {"cp,0", 1, "", -1, -1},
    {"cpu,x", 2, "cpu", -1, -1},
    {"cpu,5x", 2, "cpu", 5, -1},
    {"cpu,5.", 2, "cpu", 5, -1},
    {"cpu,5.0.1", 2, "cpu", 5, 0},
    {"cpu,-1", 2, "cpu", -1, -1},
    {"cpu, 5", 2, "cpu", -1, -1},
    {"", 2, "", -1, -1},
    {"cpu,99999999999", 6, "cpu", 2147483647, -1},
};

void expectTable() {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    char name[16] = "untouched";
    int number = 42, subValue = 42;
    EXPECT_EQ(getComponent(c.text, name, &number, &subValue), c.result);
    EXPECT_STREQ(name, c.name);
    EXPECT_EQ(number, c.number);
    EXPECT_EQ(subValue, c.subValue);
  }
}

TEST(getComponent, Table) { expectTable(); }

// The words are folded as ASCII, whatever the program's locale says of 'I'.
TEST(getComponent, TableUnderATurkishLocale) {
  tarntest::CtypeLocale turkish("tr_TR.UTF-8");
  TARN_REQUIRE_LOCALE(turkish);
  expectTable();
}

TEST(getComponent, NullArguments) {
  int number = 42, subValue = 42;
  EXPECT_EQ(getComponent(nullptr, nullptr, &number, &subValue), INVALID_ARG_RECEIVED);
  EXPECT_EQ(number, -1);
  EXPECT_EQ(subValue, -1);
  EXPECT_EQ(getComponent("cpu,3", nullptr, &number, &subValue), 0);
  EXPECT_EQ(number, 3);
}

// An unknown word is never copied, so a long one cannot overrun the caller's buffer.
TEST(getComponent, LongWordIsNotCopied) {
  char name[5] = "xxxx";
  int number, subValue;
  EXPECT_EQ(getComponent("averyveryverylongcomponentword,1", name, &number, &subValue), 1);
  EXPECT_STREQ(name, "");
}

TEST(checkSystemComponent, Words) {
  struct WordCase {
    const char* word;
    int result;
  };
  constexpr WordCase kWords[] = {
      {"cpu", 0},  {"dcpu", 0}, {"iobd", 0}, {"hpci", 0},  {"wib", 0},    {"HPCI", -1},
      {"exb", -1}, {"sc", -1},  {"", -1},    {"cpu ", -1}, {nullptr, -1},
  };
  for (const WordCase& c : kWords) {
    SCOPED_TRACE(c.word ? c.word : "(null)");
    EXPECT_EQ(checkSystemComponent(c.word), c.result);
  }
}

}  // namespace
