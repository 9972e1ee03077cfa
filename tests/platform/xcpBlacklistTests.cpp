// The POST support library's blacklist line parser: what it reads from written and hand-edited
// lines, what it refuses, and its limits at and past each bound.

#include <gtest/gtest.h>
#include <limits.h>

#include <string>
#include <vector>

#include "post/xcpBlacklist.h"

namespace {

// A returned entry.line still points into the string that parse() owned, which ends with the call,
// so tests must not read through it.
struct Parsed {
  int rc;
  xcp_parse_blacklist_t entry;
};

// Taking the line by value gives each call a writable, null-terminated buffer of its own, even for
// an empty line. The entry starts zeroed apart from its line pointer.
Parsed parse(std::string line) {
  Parsed p{};
  p.entry.line = &line[0];
  p.rc = xcp_parse_blacklist_line(&p.entry);
  return p;
}

// Copies the used part of the table: ncomps rows, and the first nindices numbers of each. After
// "iobus 2.1 2.0" that is {{2, 1}, {2, 0}}; with ncomps 0 the result is empty, whatever the rows
// hold.
std::vector<std::vector<int>> components(const xcp_parse_blacklist_t& e) {
  std::vector<std::vector<int>> out;
  for (int c = 0; c < e.ncomps; ++c) out.emplace_back(e.comps[c], e.comps[c] + e.nindices);
  return out;
}

// A line without a keyword expects toktype 0 and no comps. The index count has no field here
// because the test derives it from comps.
struct LineCase {
  const char* line;
  int toktype;
  std::vector<std::vector<int>> comps;
  const char* comment;
};

// Two tabs after the components open the comment in written lines, while in hand-edited ones a #
// does. One newline at the end is dropped, even from a line that is only a comment, whose leading
// blanks stay. Leading zeros do not change a number (004 reads as 4), and INT_MAX is the largest
// index accepted.
const LineCase kLines[] = {
    // As the library writes them, one keyword of each spelling.
    {"exp\t  \t7\t\t", XCP_BL_EXP, {{7}}, ""},
    {"slot    \t5.1\t\t# failed", XCP_BL_SLOT, {{5, 1}}, "# failed"},
    {"port    \t4.0.2\t\t", XCP_BL_PORT, {{4, 0, 2}}, ""},
    {"portpair\t4.1.0\t\t", XCP_BL_PORTPAIR, {{4, 1, 0}}, ""},
    {"abus    \t0\t\t", XCP_BL_ABUS, {{0}}, ""},
    {"dbus    \t1\t\t", XCP_BL_DBUS, {{1}}, ""},
    {"rbus    \t1\t\t", XCP_BL_RBUS, {{1}}, ""},
    {"cplane  \t0\t\t", XCP_BL_CPLANE, {{0}}, ""},
    {"membrd  \t3.0\t\t", XCP_BL_MEMBRD, {{3, 0}}, ""},
    {"memport \t3.0.1\t\t", XCP_BL_MEMPORT, {{3, 0, 1}}, ""},
    {"pmbank  \t3.0.1.1\t\t", XCP_BL_PMBANK, {{3, 0, 1, 1}}, ""},
    {"lmbank  \t3.0.1.1.1\t\t", XCP_BL_LMBANK, {{3, 0, 1, 1, 1}}, ""},
    {"iobus   \t2.1 2.0\t\t", XCP_BL_IOBUS, {{2, 1}, {2, 0}}, ""},
    {"ioadapt \t2.1.1.1.0\t\t", XCP_BL_IOADAPT, {{2, 1, 1, 1, 0}}, ""},
    {"link    \t6.1.1.2\t\t", XCP_BL_LINK, {{6, 1, 1, 2}}, ""},
    {"exp_abus\t7.0\t\t", XCP_BL_EXP_ABUS, {{7, 0}}, ""},
    {"exp_dbus\t7.1\t\t", XCP_BL_EXP_DBUS, {{7, 1}}, ""},
    {"exp_rbus\t7.1\t\t", XCP_BL_EXP_RBUS, {{7, 1}}, ""},
    {"core\t\t3.0.1.1\t\t", XCP_BL_CORE, {{3, 0, 1, 1}}, ""},
    // After the two tabs the comment stands as written, blanks, tabs and digits included.
    {"slot    \t5.1\t\t  spare \t", XCP_BL_SLOT, {{5, 1}}, "  spare \t"},
    {"slot    \t5.1\t\t6.1", XCP_BL_SLOT, {{5, 1}}, "6.1"},
    {"slot    \t5.1\t\t\t# x", XCP_BL_SLOT, {{5, 1}}, "\t# x"},
    // Edited by hand.
    {"  port 4.0.2", XCP_BL_PORT, {{4, 0, 2}}, ""},
    {"port 4.0.2 4.0.3   ", XCP_BL_PORT, {{4, 0, 2}, {4, 0, 3}}, ""},
    {"port 4.0.2 # replaced", XCP_BL_PORT, {{4, 0, 2}}, "# replaced"},
    {"port 004.0.2\n", XCP_BL_PORT, {{4, 0, 2}}, ""},
    {"slot 2147483647.1", XCP_BL_SLOT, {{INT_MAX, 1}}, ""},
    // Lines without components.
    {"", 0, {}, ""},
    {"\n", 0, {}, ""},
    {" \t ", 0, {}, ""},
    {"# kept", 0, {}, "# kept"},
    {"  # kept as it stands\n", 0, {}, "  # kept as it stands"},
};

TEST(XcpParseBlacklistLine, ReadsEveryKeywordAndCommentForm) {
  for (const LineCase& c : kLines) {
    SCOPED_TRACE(c.line);
    const Parsed p = parse(c.line);
    ASSERT_EQ(p.rc, 0);
    EXPECT_EQ(p.entry.toktype, c.toktype);
    EXPECT_EQ(components(p.entry), c.comps);
    // All components of a line share one index count, so the first stands for the rest. A line
    // without components must report 0.
    EXPECT_EQ(p.entry.nindices, c.comps.empty() ? 0 : static_cast<int>(c.comps[0].size()));
    EXPECT_STREQ(p.entry.comment, c.comment);
  }
}

struct RefusedCase {
  const char* line;
  int rc;
};

// The code tells which check refused the line. "slot" alone lacks components, but in "slot #
// nothing" something follows the keyword and fails as a number. 2147483648 is one past INT_MAX,
// six indices are one past the five a component can have, and "iobus 1.2 1.2.3" mixes two counts.
// Only a single newline at the very end is accepted, so "# two\n\n" is refused.
const RefusedCase kRefused[] = {
    {"slots 5.1", XCP_BL_ERR_KEYWORD},
    {"SLOT 5.1", XCP_BL_ERR_KEYWORD},
    {"slot5.1", XCP_BL_ERR_KEYWORD},
    {"failed board", XCP_BL_ERR_KEYWORD},
    {"slot", XCP_BL_ERR_COMPONENTS},
    {"slot   \t  ", XCP_BL_ERR_COMPONENTS},
    {"slot # nothing", XCP_BL_ERR_NUMBER},
    {"slot 5.", XCP_BL_ERR_NUMBER},
    {"slot .5", XCP_BL_ERR_NUMBER},
    {"slot 5..1", XCP_BL_ERR_NUMBER},
    {"slot -5.1", XCP_BL_ERR_NUMBER},
    {"slot 5.1x", XCP_BL_ERR_NUMBER},
    {"slot 5.1 x", XCP_BL_ERR_NUMBER},
    {"slot 2147483648.1", XCP_BL_ERR_NUMBER},
    {"slot 99999999999999999999999.1", XCP_BL_ERR_NUMBER},
    {"lmbank 1.2.3.4.5.6", XCP_BL_ERR_INDICES},
    {"iobus 1.2 1.2.3", XCP_BL_ERR_INDICES},
    {"slot 5.1\nport 4.0.2", XCP_BL_ERR_NEWLINE},
    {"# two\n\n", XCP_BL_ERR_NEWLINE},
};

// Besides the code, a refusal must leave no components and an empty comment, even when part of the
// line was good, as the 5.1 in "slot 5.1 x" is.
TEST(XcpParseBlacklistLine, RefusesMalformedLinesAndHandsNothingBack) {
  for (const RefusedCase& c : kRefused) {
    SCOPED_TRACE(c.line);
    const Parsed p = parse(c.line);
    EXPECT_EQ(p.rc, c.rc);
    EXPECT_EQ(p.entry.ncomps, 0);
    EXPECT_EQ(p.entry.comment[0], '\0');
  }
  // An entry without a line and a missing entry give the same code.
  xcp_parse_blacklist_t entry{};
  entry.line = nullptr;
  EXPECT_EQ(xcp_parse_blacklist_line(&entry), XCP_BL_ERR_NO_LINE);
  EXPECT_EQ(xcp_parse_blacklist_line(nullptr), XCP_BL_ERR_NO_LINE);
}

// The separator goes before every part but the first, so none trails: repeated("1.2", 3, " ")
// gives "1.2 1.2 1.2", and 0 times gives an empty string.
std::string repeated(const std::string& part, int times, const std::string& between) {
  std::string out;
  for (int i = 0; i < times; ++i) out += (i ? between : "") + part;
  return out;
}

TEST(XcpParseBlacklistLine, LimitsHoldAtTheirBoundAndRefuseOnePast) {
  // Fifty components of five indices fill both dimensions at once. Reading comps[49][4] shows that
  // the very last cell was stored, and a 51st component is refused rather than dropped.
  const std::string fifty = "iobus " + repeated("1.2.3.4.5", 50, " ");
  EXPECT_EQ(parse(fifty).rc, 0);
  EXPECT_EQ(parse(fifty).entry.ncomps, 50);
  EXPECT_EQ(parse(fifty).entry.comps[49][4], 5);
  EXPECT_EQ(parse(fifty + " 1.2.3.4.5").rc, XCP_BL_ERR_COMPONENTS);

  // A comment may have 515 characters. After two tabs all of them are text, while in a line that
  // is only a comment the # counts too, so 514 more fit and 515 do not.
  const std::string longest(515, 'c');
  const Parsed kept = parse("slot 5.1\t\t" + longest);
  ASSERT_EQ(kept.rc, 0);
  EXPECT_EQ(std::string(kept.entry.comment), longest);
  EXPECT_EQ(parse("slot 5.1\t\t" + longest + "c").rc, XCP_BL_ERR_COMMENT_LENGTH);
  EXPECT_EQ(parse("#" + std::string(514, 'c')).rc, 0);
  EXPECT_EQ(parse("#" + std::string(515, 'c')).rc, XCP_BL_ERR_COMMENT_LENGTH);
}

// The first parse leaves two components of five indices behind, so that anything the second one
// fails to reset would show.
TEST(XcpParseBlacklistLine, OverwritesWhatTheEntryHeldBefore) {
  Parsed first = parse("lmbank 3.0.1.1.1 3.0.1.1.2 # two");
  ASSERT_EQ(first.rc, 0);
  std::string line = "# only a comment";
  // The buffer of the first parse is gone, so the entry needs a new line before it is used again.
  first.entry.line = &line[0];
  ASSERT_EQ(xcp_parse_blacklist_line(&first.entry), 0);
  EXPECT_EQ(first.entry.line, &line[0]);
  EXPECT_EQ(first.entry.ncomps, 0);
  EXPECT_EQ(first.entry.nindices, 0);
  EXPECT_EQ(first.entry.toktype, 0);
  // This cell held the last 2 of 3.0.1.1.2. It must be cleared although it lies beyond the new
  // ncomps.
  EXPECT_EQ(first.entry.comps[1][4], 0);
  EXPECT_STREQ(first.entry.comment, "# only a comment");
}

}  // namespace
