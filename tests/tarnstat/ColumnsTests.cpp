/*
 * Checks how tarnstat::Columns lays out rows: each cell is padded to the widest of its column plus
 * two spaces, the last column gets no padding, and widths are taken after escaping and in display
 * columns, not bytes.
 */
#include <gtest/gtest.h>
#include <locale.h>

#include "Columns.h"

namespace {

TEST(ColumnsTests, AlignsEveryColumnButTheLast) {
  tarnstat::Columns columns;
  columns.addRow({"LOCATION", "STATUS", "CODE"});
  columns.addRow({"SB3/P1/B0/D2", "Faulty", "0xc0"});
  columns.addRow({"CP0", "OK", ""});
  EXPECT_EQ(columns.render(),
            "LOCATION      STATUS  CODE\n"
            "SB3/P1/B0/D2  Faulty  0xc0\n"
            "CP0           OK\n");
}

TEST(ColumnsTests, DataCannotBreakTheLayout) {
  tarnstat::Columns columns;
  // The newline is shown as the four characters \x0a, which makes this cell 6 wide, so "abcd" gets
  // two spaces of padding and two of gap.
  columns.addRow({"a\nb", "x"});
  columns.addRow({"abcd", "y"});
  EXPECT_EQ(columns.render(),
            "a\\x0ab  x\n"
            "abcd    y\n");
}

TEST(ColumnsTests, WideCharactersCountByTheirColumns) {
  if (setlocale(LC_ALL, "C.UTF-8") == nullptr) GTEST_SKIP() << "no C.UTF-8 locale";
  tarnstat::Columns columns;
  columns.addRow({"\xc3\xa9t\xc3\xa9", "x"});  // three columns, five bytes
  columns.addRow({"abcd", "y"});
  const std::string out = columns.render();
  // The locale is process-wide, so it is set back before the check and later tests run under "C"
  // again.
  setlocale(LC_ALL, "C");
  EXPECT_EQ(out,
            "\xc3\xa9t\xc3\xa9   x\n"
            "abcd  y\n");
}

}  // namespace
