/*
 * Checks the conversion of UTF-8 text to wide characters and its measurement in screen columns.
 * One table drives both functions over the same inputs, and a failed conversion must leave the
 * caller's output as it was. The fixture switches the process locale around each test, because
 * decoding and widths depend on it.
 */
#include <errno.h>
#include <gtest/gtest.h>
#include <locale.h>

#include <string>

#include "tarn/TARNI18NUtils.h"

namespace {

// The widths are those of a UTF-8 locale, set for each test and undone afterwards.
class WideStringTests : public ::testing::Test {
 protected:
  void SetUp() override {
    // Copied into a string because the next setlocale call may overwrite the text behind the
    // returned pointer.
    previous_ = setlocale(LC_ALL, nullptr);
    if (setlocale(LC_ALL, "C.UTF-8") == nullptr) GTEST_SKIP() << "no C.UTF-8 locale";
  }
  void TearDown() override { setlocale(LC_ALL, previous_.c_str()); }

 private:
  std::string previous_;
};

struct Case {
  const char* name;
  std::string text;
  int convertResult;
  std::wstring wide;  // when converted
  int widthResult;
  int width;  // when the width is set; -99 for untouched
};

constexpr int kUntouched = -99;

// Two double-width characters make 2 + 2 = 4 columns. A tab converts but has no printable width,
// so only the measurement fails, and it does set the width, to -1.
const Case kCases[] = {
    {"five ASCII characters", "abcde", 0, L"abcde", 0, 5},
    {"two double-width characters", "\xe6\x97\xa5\xe6\x9c\xac", 0, L"\u65e5\u672c", 0, 4},
    {"accented letter is one column", "caf\xc3\xa9", 0, L"caf\u00e9", 0, 4},
    {"empty text", "", EINVAL, L"", EINVAL, kUntouched},
    {"invalid sequence", "ab\xff", EILSEQ, L"", EILSEQ, kUntouched},
    {"truncated sequence", "\xe6\x97", EILSEQ, L"", EILSEQ, kUntouched},
    {"begins with a zero byte", std::string("\0abc", 4), ENOENT, L"", ENOENT, kUntouched},
    {"tab cannot be displayed", "a\tb", 0, L"a\tb", -1, -1},
};

TEST_F(WideStringTests, ConvertAndMeasure) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::wstring wide = L"untouched";
    EXPECT_EQ(convertToWString(c.text, wide), c.convertResult);
    EXPECT_EQ(wide, c.convertResult == 0 ? c.wide : L"untouched");

    int width = kUntouched;
    EXPECT_EQ(getWideWidth(c.text, width), c.widthResult);
    EXPECT_EQ(width, c.width);
  }
}

TEST_F(WideStringTests, ConversionStopsAtAZeroByte) {
  std::wstring wide;
  EXPECT_EQ(convertToWString(std::string("ab\0cd", 5), wide), 0);
  EXPECT_EQ(wide, L"ab");
}

}  // namespace
