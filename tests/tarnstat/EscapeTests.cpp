#include <gtest/gtest.h>

#include <string>

#include "Escape.h"

namespace {

TEST(EscapeTests, ControlsAndBrokenBytesBecomeEscapes) {
  // The texts are std::string so that one can hold a NUL; that case gives its length, 3 + 1 + 4 =
  // 8, because a plain literal would end at the NUL.
  struct Case {
    std::string in;
    std::string out;
  };
  // Some literals are split after \x9b, since a hex escape takes in every hex digit that follows
  // and would swallow the "31". A backslash already in the text is not doubled.
  const Case cases[] = {
      {"plain text, 100% \\ safe", "plain text, 100% \\ safe"},
      {"two\nlines\r\ttab", "two\\x0alines\\x0d\\x09tab"},
      {"\x1b[2Jclear", "\\x1b[2Jclear"},
      {std::string("nul\0byte", 8), "nul\\x00byte"},
      {"del\x7f", "del\\x7f"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x94\xa5", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x94\xa5"},
      {"csi\xc2\x9b"
       "31m",
       "csi\\u009b31m"},  // C1 control, encoded
      {"lone\x9b"
       "31m",
       "lone\\x9b31m"},                                    // C1 control as a raw byte
      {"cut\xe2\x82", "cut\\xe2\\x82"},                    // sequence cut short
      {"over\xc0\xaf", "over\\xc0\\xaf"},                  // overlong "/"
      {"sur\xed\xa0\x80", "sur\\xed\\xa0\\x80"},           // UTF-16 surrogate
      {"big\xf4\x90\x80\x80", "big\\xf4\\x90\\x80\\x80"},  // above U+10FFFF
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out);
    EXPECT_EQ(tarnstat::escapeText(c.in), c.out);
  }
}

}  // namespace
