// BlacklistUtls: the conversions between components and blacklist entries both ways, the lines
// written, and the file operations with their edge cases.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <iterator>
#include <list>
#include <string>
#include <vector>

#include "BlacklistFixture.h"
#include "framework/MessageIds.h"

using namespace tarn;

namespace {

// The index value the tests expect where a conversion has left an index unset. A real index of 255
// looks just the same, as the "port 4.0.255" check further down shows.
constexpr uint8_t U = 255;

// The fixture makes a new root for each test, so a test begins with no file at path_ unless it
// calls writeBlacklist() first.
class BlacklistUtlsTest : public tarntest::BlacklistFixture {
 protected:
  // The line written for a component, or the failure of its conversion.
  struct Converted {
    // What compToXc returned. When it is not 0 the line stays empty, since formatLine is not
    // called.
    int rc;
    std::string line;
  };
  // The component is taken by value, so whatever compToXc does to it stays in here and the
  // caller's object can be used again, as the round trip test does with its originals.
  static Converted convert(TARNComponent comp, bool quiet = false) {
    xcp_parse_blacklist_t e{};
    Converted out{BlacklistUtls::compToXc(comp, e, quiet), ""};
    if (out.rc == 0) {
      EXPECT_EQ(BlacklistUtls::formatLine(e, out.line), 0);
    }
    return out;
  }
  // A name that initComponent refuses fails the test inside component(), so a nonzero rc from here
  // speaks for the conversion and not for the name.
  static Converted convert(const char* name, bool quiet = false) {
    return convert(component(name), quiet);
  }
  // Splits the file at its newlines. Empty lines count: "a\n\nb" gives "a", "" and "b".
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    std::string text = readBlacklist(), line;
    for (char c : text) {
      if (c != '\n') {
        line += c;
        continue;
      }
      out.push_back(line);
      line.clear();
    }
    // Text after the last newline is still a line, so an unterminated last line is not lost from
    // the count.
    if (!line.empty()) out.push_back(line);
    return out;
  }
};

// In the slot entries the first number is the slot and the second tells SB (0) from IO (1): SB4/P2
// gives 4.0.2 and IO4/P1 gives 4.1.1. A link module's number is doubled, so PAR1 ends in 2 and
// PAR0 in 0. Entries under CS carry the CS number alone, so CS1/RBUS1 and CS1 both write just 1.
struct ToLineCase {
  const char* component;
  // The exact text, padding and tabs included, because the file tests compare whole contents
  // against this same format.
  const char* line;
};

// Components whose entry does not depend on the board in the slot.
const ToLineCase kToLine[] = {
    {"SB4/P2", "port    \t4.0.2\t\t"},
    {"IO4/P1", "port    \t4.1.1\t\t"},
    {"SB1/PP1", "portpair\t1.0.1\t\t"},
    {"SB1/P2/C1", "core\t\t1.0.2.1\t\t"},
    {"SB1/P2/B", "memport \t1.0.2\t\t"},
    {"SB1/P2/B1/D", "pmbank  \t1.0.2.1\t\t"},
    {"SB1/P2/B1/L1", "lmbank  \t1.0.2.1.1\t\t"},
    {"SB3/B", "membrd  \t3.0\t\t"},
    {"IO3/C3V0", "ioadapt \t3.1.0.0.0\t\t"},
    {"IO3/C3V1", "ioadapt \t3.1.1.0.0\t\t"},
    {"IO3/C5V0", "ioadapt \t3.1.0.1.0\t\t"},
    {"IO6/PAR1", "link    \t6.1.1.2\t\t"},
    {"IO6/PAR0", "link    \t6.1.1.0\t\t"},
    // A DIMM, a cache, a flash PROM or the board itself: the whole slot.
    {"SB3/P1/B0/D2", "slot    \t3.0\t\t"},
    {"SB1/P2/E3", "slot    \t1.0\t\t"},
    {"SB2/FP1", "slot    \t2.0\t\t"},
    {"SB3", "slot    \t3.0\t\t"},
    {"IO5", "slot    \t5.1\t\t"},
    {"IO2/MEZZ0", "slot    \t2.1\t\t"},
    {"EX7", "exp\t  \t7\t\t"},
    {"EX7/ABUS1", "exp_abus\t7.1\t\t"},
    {"EX7/DBUS1", "exp_dbus\t7.1\t\t"},
    {"EX7/RBUS0", "exp_rbus\t7.0\t\t"},
    {"CS0/ABUS", "abus    \t0\t\t"},
    {"CS1/DBUS", "dbus    \t1\t\t"},
    {"CS1/RBUS1", "rbus    \t1\t\t"},
    {"CS1", "cplane  \t1\t\t"},
};

TEST_F(BlacklistUtlsTest, ComponentsToLines) {
  for (const ToLineCase& c : kToLine) {
    SCOPED_TRACE(c.component);
    const Converted got = convert(c.component);
    // An assertion, as the line is empty after a failed conversion and comparing it would say
    // nothing more.
    ASSERT_EQ(got.rc, 0);
    EXPECT_EQ(got.line, c.line);
  }
  // The name gives the module its plain type. Setting TYPE_PARD afterwards shows that both
  // variants write the same entry, with PAR1 again doubled to 2.
  TARNComponent pard = component("IO1/PAR1");
  pard.type = TYPE_PARD;
  EXPECT_EQ(convert(pard).line, "link    \t1.1.1.2\t\t");
}

// The component is given by its fields and not by a name, because component() expects its name to
// be accepted and these rows include places that do not exist.
struct RefusedCase {
  TARNComponentLocation_t location;
  TARNComponentType_t type;
  int number;
  int rc;
  bool logged;  // even when quiet
};

TEST_F(BlacklistUtlsTest, ComponentsThatCannotBeBlacklisted) {
  const RefusedCase kRefused[] = {
      {LOC_EX, TYPE_CDCDIMM, 7, INVALID_TOKTYPE, true},
      {LOC_FT, TYPE_NONE, 3, INVALID_TOKTYPE, false},
      {LOC_PS, TYPE_NONE, 1, INVALID_TOKTYPE, false},
      {LOC_CP, TYPE_NONE, 0, INVALID_TOKTYPE, false},
      {LOC_SC, TYPE_NONE, 1, INVALID_TOKTYPE, false},
      {LOC_FT, TYPE_NONE, 9, INVALID_COMP_ID, true},  // no such fan tray
      {LOC_UNKNOWN, TYPE_NONE, 0, INVALID_COMP_ID, true},
  };
  for (const RefusedCase& c : kRefused) {
    // Quiet changes what is logged but not the return code: both passes expect the same rc.
    for (bool quiet : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.location << "/" << c.number << " quiet " << quiet);
      TARNComponent comp;
      comp.location = c.location;
      comp.type = c.type;
      comp.number = c.number;
      // A new capture for each pass, so that a message from the loud pass cannot satisfy the check
      // of the quiet one.
      tarntest::LogCapture log;
      EXPECT_EQ(convert(comp, quiet).rc, c.rc);
      // The message looked for is INVALID_TOKTYPE in each row, even where the conversion returns
      // INVALID_COMP_ID. A quiet conversion may leave it out just where logged is false.
      EXPECT_EQ(log.containsId(INVALID_TOKTYPE), !quiet || c.logged);
    }
  }
}

// The rc and line are those of a conversion that is not quiet. With no board in the slot both
// names are accepted, and C5V1 and C3V2 then share the entry 2.1.1.1.0.
struct AdapterCase {
  const char* board;
  const char* component;
  int rc;
  const char* line;
};

// The C5V kind, and C3V adapter 2, depend on the board: HPCI+ has three C3V adapters and
// records the third as C5V adapter 1.
const AdapterCase kAdapters[] = {
    {"HPCI", "IO2/C5V1", 0, "ioadapt \t2.1.1.1.0\t\t"},
    {"HPCI+", "IO2/C3V2", 0, "ioadapt \t2.1.1.1.0\t\t"},
    {"HPCI+", "IO2/C5V1", BLACKLIST_POSITION_NOT_VALID, ""},
    {"HPCI", "IO2/C3V2", BLACKLIST_POSITION_NOT_VALID, ""},
    {"HPCI+", "IO2/C5V0", 0, "ioadapt \t2.1.0.1.0\t\t"},
    {"HPCI+", "IO2/C3V1", 0, "ioadapt \t2.1.1.0.0\t\t"},
    {"none", "IO2/C5V1", 0, "ioadapt \t2.1.1.1.0\t\t"},
    {"none", "IO2/C3V2", 0, "ioadapt \t2.1.1.1.0\t\t"},
};

TEST_F(BlacklistUtlsTest, AdaptersFollowTheBoardInTheSlot) {
  for (const AdapterCase& c : kAdapters) {
    SCOPED_TRACE(testing::Message() << c.component << " on " << c.board);
    // The board has to be in place before convert() runs, since the same name gives an entry or a
    // refusal depending on it.
    setBoard("IO2", c.board);
    tarntest::LogCapture log;
    const Converted got = convert(c.component);
    EXPECT_EQ(got.rc, c.rc);
    EXPECT_EQ(got.line, c.line);
    if (c.rc != 0) {
      EXPECT_TRUE(log.contains("Blacklist position " + std::string(c.component) +
                               " not valid for " + c.board + " at IO2"));
      // A quiet refusal also changes its code: INVALID_TOKTYPE comes back in place of
      // BLACKLIST_POSITION_NOT_VALID, so a quiet caller cannot tell the two reasons apart.
      EXPECT_EQ(convert(c.component, true).rc, INVALID_TOKTYPE) << "quiet";
    }
  }
}

struct ToComponentCase {
  const char* line;
  TARNComponentLocation_t location;
  TARNComponentType_t type;
  int number;
  // Indices are filled from the left, and those the entry does not give stay at U.
  uint8_t index1, index2, index3;
};

const ToComponentCase kToComponent[] = {
    {"exp 7", LOC_EX, TYPE_EXB, 7, U, U, U},
    {"slot 5.1", LOC_IO, TYPE_NONE, 5, U, U, U},
    {"slot 5.0", LOC_SB, TYPE_NONE, 5, U, U, U},
    {"slot 5.2", LOC_SB, TYPE_NONE, 5, U, U, U},
    {"port 4.0.2", LOC_SB, TYPE_PROC, 4, 2, U, U},
    {"portpair 4.1.0", LOC_IO, TYPE_PROCPAIR, 4, 0, U, U},
    {"abus 0", LOC_CS, TYPE_ABUS, 0, U, U, U},
    {"dbus 1", LOC_CS, TYPE_DBUS, 1, U, U, U},
    {"rbus 1", LOC_CS, TYPE_RBUS, 1, U, U, U},
    {"cplane 0", LOC_CS, TYPE_CSB, 0, U, U, U},
    {"membrd 3.0", LOC_SB, TYPE_DIMMS, 3, U, U, U},
    {"memport 3.0.1", LOC_SB, TYPE_DIMM_BANKS, 3, 1, U, U},
    {"pmbank 3.0.1.1", LOC_SB, TYPE_DIMM_BANK, 3, 1, 1, U},
    {"lmbank 3.1.1.0.1", LOC_IO, TYPE_DIMM_LOGICAL_BANK, 3, 1, 0, 1},
    {"iobus 2.1", LOC_UNKNOWN, TYPE_NONE, 2, U, U, U},
    {"iobus 2.1.1 2.0.1", LOC_UNKNOWN, TYPE_NONE, 2, U, U, U},
    {"ioadapt 2.1.0.0.0", LOC_IO, TYPE_C3V, 2, 0, U, U},
    {"ioadapt 2.1.0.1.0", LOC_IO, TYPE_C5V, 2, 0, U, U},
    {"link 6.1.1.2", LOC_IO, TYPE_PARS, 6, 1, U, U},
    {"link 6.1.1.3", LOC_IO, TYPE_PARS, 6, 1, U, U},
    {"exp_abus 7.0", LOC_EX, TYPE_ABUS, 7, 0, U, U},
    {"exp_dbus 7.1", LOC_EX, TYPE_DBUS, 7, 1, U, U},
    {"exp_rbus 7.1", LOC_EX, TYPE_RBUS, 7, 1, U, U},
    {"core 3.0.1.1", LOC_SB, TYPE_CORE, 3, 1, 1, U},
};

TEST_F(BlacklistUtlsTest, LinesToComponents) {
  for (const ToComponentCase& c : kToComponent) {
    SCOPED_TRACE(c.line);
    // The comment is added to each line here, so that every kind of entry is also checked for
    // carrying it over.
    xcp_parse_blacklist_t e = entry(std::string(c.line) + "\t\t# why");
    // With the count forced to 1, "iobus 2.1.1 2.0.1" is judged by its first component and gives
    // number 2. The location stays unknown for this kind, yet the conversion still returns 0.
    if (e.toktype == XCP_BL_IOBUS) e.ncomps = 1;  // xcToComp takes one component
    TARNComponent comp;
    ASSERT_EQ(BlacklistUtls::xcToComp(e, comp), 0);
    EXPECT_EQ(comp.location, c.location);
    EXPECT_EQ(comp.type, c.type);
    EXPECT_EQ(comp.number, c.number);
    EXPECT_EQ(comp.index1, c.index1);
    EXPECT_EQ(comp.index2, c.index2);
    EXPECT_EQ(comp.index3, c.index3);
    // xcToComp keeps the "#" mark. Taking it off is the work of componentComment, tested near the
    // end.
    EXPECT_EQ(comp.comment, "# why");
  }
}

// One line is converted twice with a different board in the slot each time, so the board must be
// looked up at each conversion and not remembered from the first. On HPCI+ the entry 2.1.1.1.0 is
// C3V adapter 2, on HPCI it is C5V adapter 1. The board type found is left in the component as
// well.
TEST_F(BlacklistUtlsTest, AdapterLinesFollowTheBoardInTheSlot) {
  setBoard("IO2", "HPCI+");
  TARNComponent comp;
  ASSERT_EQ(BlacklistUtls::xcToComp(entry("ioadapt 2.1.1.1.0"), comp), 0);
  EXPECT_EQ(comp.type, TYPE_C3V);
  EXPECT_EQ(comp.index1, 2);
  EXPECT_EQ(comp.boardType, TYPE_HPCI_PLUS);
  setBoard("IO2", "HPCI");
  TARNComponent other;
  ASSERT_EQ(BlacklistUtls::xcToComp(entry("ioadapt 2.1.1.1.0"), other), 0);
  EXPECT_EQ(other.type, TYPE_C5V);
  EXPECT_EQ(other.index1, 1);
  EXPECT_EQ(other.boardType, TYPE_HPCI);
}

TEST_F(BlacklistUtlsTest, EntriesThatNameNoSingleComponent) {
  tarntest::LogCapture log;
  TARNComponent comp;
  // Three ways to miss the one complete component that is needed: two components, a pmbank with
  // three numbers where four are required, and none at all.
  EXPECT_EQ(BlacklistUtls::xcToComp(entry("port 4.0.2 4.0.3"), comp), INVALID_BLACKLIST_ARGS);
  EXPECT_EQ(BlacklistUtls::xcToComp(entry("pmbank 3.0.1"), comp), INVALID_BLACKLIST_ARGS);
  EXPECT_EQ(BlacklistUtls::xcToComp(entry("# only a comment"), comp), INVALID_BLACKLIST_ARGS);
  xcp_parse_blacklist_t e = entry("slot 5.1");
  // The values just outside both ends of the token range. The entry is otherwise valid, so the
  // token type alone decides the result.
  for (int token : {static_cast<int>(XCP_BL_TOKEN_COUNT), -1}) {
    e.toktype = token;
    EXPECT_EQ(BlacklistUtls::xcToComp(e, comp), INVALID_TOKTYPE) << token;
  }
  EXPECT_TRUE(log.containsId(INVALID_BLACKLIST_ARGS));
  EXPECT_TRUE(log.containsId(INVALID_TOKTYPE));
}

// A component's indices are a byte wide: an index past that names no component, and must not
// wrap round to one that exists.
TEST_F(BlacklistUtlsTest, IndicesPastAByteNameNoComponent) {
  for (const char* line :
       {"port 4.0.256", "port 4.0.300", "core 3.0.1.257", "pmbank 3.0.1.999", "lmbank 3.0.1.0.256",
        "exp_abus 7.256", "link 6.1.1.512", "ioadapt 2.1.256.0.0"}) {
    SCOPED_TRACE(line);
    TARNComponent comp;
    EXPECT_EQ(BlacklistUtls::xcToComp(entry(line), comp), INVALID_BLACKLIST_ARGS);
  }
  TARNComponent comp;
  // The largest index that still fits. For the link below it is the halved number that counts: 511
  // / 2 is 255 and passes, although 511 itself is past a byte.
  ASSERT_EQ(BlacklistUtls::xcToComp(entry("port 4.0.255"), comp), 0);
  EXPECT_EQ(comp.index1, 255);
  ASSERT_EQ(BlacklistUtls::xcToComp(entry("link 6.1.1.511"), comp), 0);
  EXPECT_EQ(comp.index1, 255);

  // The same rule through the file. Had 256 wrapped to 0, the list would hold SB4/P0 and a healthy
  // processor would be reported as blacklisted.
  writeBlacklist("port 4.0.256\n");
  BlacklistUtls list(path_.c_str());
  std::list<TARNComponent> comps;
  EXPECT_EQ(list.getBlacklist(comps), INVALID_BLACKLIST_ARGS);
  TARNComponent first = component("SB4/P0");
  EXPECT_EQ(list.isInList(comps, first), 0);
}

// Every component the current names can give, for the round trip.
std::vector<std::string> everyComponentName() {
  // Suffixes put after "SB" and a slot number; the empty one stands for the board itself. They mix
  // parts with an entry of their own and parts written as their slot, such as /P1/B0/D2 and /FP0.
  const std::vector<std::string> slot0 = {
      "",       "/B",       "/FP0",      "/FP1",      "/PP0",      "/PP1",
      "/P0/B",  "/P3/B1/D", "/P1/B0/D2", "/P2/B1/L0", "/P2/B1/L1", "/P0/C0",
      "/P3/C1", "/P1/E2",   "/P0",       "/P1",       "/P2",       "/P3"};
  // Which of the adapter names convert depends on the board in the IO slot, so the boards of the
  // simulated chassis decide how many of these are refused.
  const std::vector<std::string> slot1 = {"",      "/P0",    "/P1",   "/PP0",     "/C3V0",
                                          "/C3V1", "/C3V2",  "/C5V0", "/C5V1",    "/PAR0",
                                          "/PAR1", "/MEZZ0", "/FP0",  "/WCIDIMM1"};
  const std::vector<std::string> expander = {"",       "/ABUS0", "/ABUS1", "/DBUS0",
                                             "/DBUS1", "/RBUS0", "/RBUS1", "/CDCDIMM0"};
  std::vector<std::string> names;
  // 18 numbers with 18 + 14 + 8 suffixes give 720 names. The lists below add 6 and 8 more, 734 in
  // all.
  for (int n = 0; n < 18; ++n) {
    const std::string number = std::to_string(n);
    for (const std::string& s : slot0) names.push_back("SB" + number + s);
    for (const std::string& s : slot1) names.push_back("IO" + number + s);
    for (const std::string& s : expander) names.push_back("EX" + number + s);
  }
  for (const char* cs : {"CS0", "CS1", "CS0/ABUS", "CS1/DBUS", "CS0/RBUS", "CS1/ABUS1"})
    names.push_back(cs);
  for (const char* other : {"CP0", "SC1", "FT3", "PS1", "FBP0", "PCP0", "SCPER1", "PM0"})
    names.push_back(other);
  return names;
}

TEST_F(BlacklistUtlsTest, EveryConvertibleComponentRoundTripsThroughTheFile) {
  BlacklistUtls list(path_.c_str());
  std::vector<TARNComponent> added;
  size_t refused = 0;
  for (const std::string& name : everyComponentName()) {
    // As a caller makes them: with the board type of the slot, or the FRU of the position.
    TARNComponent comp;
    // Unlike component(), this call also settles the type and board, so the names go through the
    // conversion in the form real callers pass.
    ASSERT_EQ(comp.initTARNComponentType(name.c_str()), 0) << name;
    comp.comment = "seen by " + name;
    xcp_parse_blacklist_t probe{};
    // The probe runs on a copy so that the component added to the file, and compared later, is as
    // it was made.
    TARNComponent copy = comp;
    // Quiet, because refusals are expected here and are counted instead of logged.
    if (BlacklistUtls::compToXc(copy, probe, true) != 0) {
      ++refused;
      continue;
    }
    ASSERT_EQ(list.addBlacklist(comp), 0) << name;
    // Kept in the order of the appends, which is the order of the lines in the file. The
    // comparison below walks both lists in step and depends on it.
    added.push_back(comp);
  }
  // At least 540 of the 734 names must convert, so that a conversion which refuses too much cannot
  // pass with a nearly empty round trip.
  EXPECT_GT(added.size(), 18u * 30);
  EXPECT_GT(refused, 18u) << "CDCDIMMs, adapters the board has not, FRUs outside the slots";

  std::list<TARNComponent> read;
  ASSERT_EQ(list.getBlacklist(read), 0);
  // An assertion, since the walk below moves one iterator for each original and would run past the
  // end of a shorter list.
  ASSERT_EQ(read.size(), added.size());
  auto it = read.begin();
  for (TARNComponent& original : added) {
    TARNComponent& back = *it++;
    SCOPED_TRACE(original.msgString());
    EXPECT_EQ(back.comment, "# " + original.comment);
    // Lines are compared and not fields, because the way back may lose detail: SB3/P1/B0/D2 is
    // written as slot 3.0 and comes back as the board.
    EXPECT_EQ(convert(back).line, convert(original).line);
    // A part that has an entry of its own is listed as itself; others through their slot.
    const bool own = convert(original).line.rfind("slot", 0) != 0;
    // Parts written as their slot are looked up just when their type is at or below TYPE_V3CPU,
    // which leans on the order of the enum. A DIMM is left out: its line reads back as the board,
    // and isInList does not find the DIMM through it.
    if (own || original.type <= TYPE_V3CPU) {
      EXPECT_EQ(list.isInList(read, original), 1);
    }
  }
}

TEST_F(BlacklistUtlsTest, NoFileIsAnEmptyListAndTheFirstAddCreatesIt0644) {
  BlacklistUtls list(path_.c_str());
  std::list<xcp_parse_blacklist_t> entries;
  std::list<TARNComponent> comps;
  // A missing file is not an error for either form of getBlacklist.
  EXPECT_EQ(list.getBlacklist(entries), 0);
  EXPECT_EQ(list.getBlacklist(comps), 0);
  EXPECT_TRUE(entries.empty());
  EXPECT_TRUE(comps.empty());

  tarntest::LogCapture log;
  TARNComponent comp = component("SB4/P2");
  comp.comment = "failed at POST";
  ASSERT_EQ(list.addBlacklist(comp), 0);
  EXPECT_TRUE(log.contains("Add to blacklist >port    \t4.0.2\t\t# failed at POST<"));
  struct stat st {};
  ASSERT_EQ(stat(path_.c_str(), &st), 0);
  // The fixture sets the umask to 022, so this result does not depend on the shell that runs the
  // tests. The wide mask would also show a stray set-ID or sticky bit.
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  EXPECT_EQ(readBlacklist(), "port    \t4.0.2\t\t# failed at POST\n");
}

TEST_F(BlacklistUtlsTest, AddTwiceRemoveOnceLeavesNoLineForIt) {
  BlacklistUtls list(path_.c_str());
  TARNComponent sb4p2 = component("SB4/P2");
  TARNComponent sb4p1 = component("SB4/P1");
  ASSERT_EQ(list.addBlacklist(sb4p2), 0);
  ASSERT_EQ(list.addBlacklist(sb4p1), 0);
  sb4p2.comment = "again";
  // An append does not look for an entry that is already there, so the file now holds two lines
  // for SB4/P2 that differ in their comments.
  ASSERT_EQ(list.addBlacklist(sb4p2), 0);
  EXPECT_EQ(lines().size(), 3u);
  sb4p2.comment = "the comment plays no part";
  // Removal matches on the component alone and takes out both of its lines, leaving SB4/P1.
  ASSERT_EQ(list.removeBlacklist(sb4p2), 0);
  EXPECT_EQ(readBlacklist(), "port    \t4.0.1\t\t\n");
}

TEST_F(BlacklistUtlsTest, RewriteKeepsCommentLinesAndDropsBlankOnes) {
  // The input has an empty line, a line of spaces, a line in loose spacing and a last line without
  // a newline, so the rewrite meets each of these at once.
  writeBlacklist("# boards out for repair\n\nslot 3.0 # cracked\n  \nport    \t4.0.2\t\t");
  BlacklistUtls list(path_.c_str());
  xcp_parse_blacklist_t gone = entry("port 4.0.2");
  ASSERT_EQ(list.removeBlacklist(gone), 0);
  // Removing one entry rewrites the others in the standard format: "slot 3.0 # cracked" comes back
  // with its padding and tabs.
  EXPECT_EQ(readBlacklist(), "# boards out for repair\nslot    \t3.0\t\t# cracked\n");
  // An entry without components stands for every comment line.
  xcp_parse_blacklist_t comments = entry("# anything");
  ASSERT_EQ(list.removeBlacklist(comments), 0);
  EXPECT_EQ(readBlacklist(), "slot    \t3.0\t\t# cracked\n");
}

TEST_F(BlacklistUtlsTest, ParseErrorOnLineThreeKeepsWhatCameBefore) {
  writeBlacklist("slot 3.0\n# spare\nslot three\nport 4.0.2\n");
  BlacklistUtls list(path_.c_str());
  tarntest::LogCapture log;
  std::list<xcp_parse_blacklist_t> entries;
  EXPECT_EQ(list.getBlacklist(entries), FILE_PARSING_FAILED);
  // The entries read before the bad line stay in the caller's list, comment lines among them, so a
  // caller must look at the return code before using the list.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries.front().toktype, XCP_BL_SLOT);
  EXPECT_STREQ(entries.back().comment, "# spare");
  // Parsing works on a line buffer through this pointer. It is cleared in the entries handed out,
  // so that none points to a buffer that may be gone.
  EXPECT_EQ(entries.back().line, nullptr);
  EXPECT_TRUE(log.contains("Could not parse file " + path_ + " 3"));

  std::list<TARNComponent> comps;
  EXPECT_EQ(list.getBlacklist(comps), FILE_PARSING_FAILED);
  EXPECT_TRUE(comps.empty()) << "nothing converted from a file that did not read";
  xcp_parse_blacklist_t e = entry("slot 3.0");
  // Removal reports its own code for a list it could not read, and stops before the rewrite.
  // Otherwise the bad line and what follows it would be lost.
  EXPECT_EQ(list.removeBlacklist(e), GETBLACKLIST_FAILED);
  EXPECT_EQ(readBlacklist(), "slot 3.0\n# spare\nslot three\nport 4.0.2\n");

  // The literal becomes a std::string through its char pointer and so ends at the zero byte. The
  // file gets "slot 4.0" without a newline, which is a good last line.
  writeBlacklist("slot 3.0\nslot 4.0\0 hidden\n");
  entries.clear();
  EXPECT_EQ(list.getBlacklist(entries), 0) << "the fixture's write stops at the zero byte";
  // The explicit length of 20 carries the zero byte into the file: 9 characters for the first
  // line, 8 for "slot 4.0", then the zero, the x and the newline.
  root_.writeFile("/var/opt/VLMRTARN/blacklist", std::string("slot 3.0\nslot 4.0\0x\n", 20));
  entries.clear();
  EXPECT_EQ(list.getBlacklist(entries), FILE_PARSING_FAILED) << "a zero byte hides the rest";
  EXPECT_EQ(entries.size(), 1u);
}

TEST_F(BlacklistUtlsTest, ComponentListSkipsCommentsAndStopsAtAnEntryItCannotConvert) {
  writeBlacklist("# spare\nslot 3.0\nport 4.0.2 4.0.3\nport 5.0.1\n");
  BlacklistUtls list(path_.c_str());
  std::list<TARNComponent> comps;
  EXPECT_EQ(list.getBlacklist(comps), INVALID_BLACKLIST_ARGS);
  ASSERT_EQ(comps.size(), 1u);
  EXPECT_EQ(comps.front().location, LOC_SB);
  EXPECT_EQ(comps.front().number, 3);
}

TEST_F(BlacklistUtlsTest, IsInListForASlotEntry) {
  writeBlacklist("slot    \t3.0\t\t\n");
  BlacklistUtls list(path_.c_str());
  std::list<TARNComponent> comps;
  ASSERT_EQ(list.getBlacklist(comps), 0);
  // The board's own type is changed by hand to show that a slot entry matches a board whose kind
  // is known as well as a bare one.
  TARNComponent cpu = component("SB3");
  cpu.type = TYPE_CPU;
  EXPECT_EQ(list.isInList(comps, cpu), 1);
  TARNComponent sb3 = component("SB3");
  EXPECT_EQ(list.isInList(comps, sb3), 1);
  // A slot entry covers the board but not the parts on it, so a caller who wants to know whether a
  // processor is out through its board must ask for the board too.
  TARNComponent proc = component("SB3/P1");
  EXPECT_EQ(list.isInList(comps, proc), 0);
  // Adding this DIMM would write the very line in the file, slot 3.0, yet the lookup still says
  // no.
  TARNComponent dimm = component("SB3/P1/B0/D2");
  EXPECT_EQ(list.isInList(comps, dimm), 0);
  TARNComponent io3 = component("IO3");
  EXPECT_EQ(list.isInList(comps, io3), 0);
}

struct CoverCase {
  const char* component;
  int inList;
};

// CS0/ABUS0 matches "abus 0" because the bus index there plays no part, while under EX it does:
// DBUS1 is listed and DBUS0 is not. The membrd entry covers SB2/B but not the board SB2.
TEST_F(BlacklistUtlsTest, IsInListMatchesTheIndicesOfEachKind) {
  writeBlacklist(
      "port 4.0.2\nabus 0\nexp_dbus 7.1\ncore 3.0.1.1\npmbank 3.0.1.1\nlink 6.1.1.2\n"
      "membrd 2.0\n");
  const CoverCase kCases[] = {
      {"SB4/P2", 1},    {"SB4/P1", 0},    {"IO4/P1", 0},      {"SB5/P2", 0},      {"CS0/ABUS", 1},
      {"CS0/ABUS0", 1}, {"CS1/ABUS", 0},  {"CS0/DBUS", 0},    {"EX7/DBUS1", 1},   {"EX7/DBUS0", 0},
      {"SB3/P1/C1", 1}, {"SB3/P1/C0", 0}, {"SB3/P1/B1/D", 1}, {"SB3/P1/B0/D", 0}, {"IO6/PAR1", 1},
      {"IO6/PAR0", 0},  {"SB2/B", 1},     {"SB2", 0},
  };
  BlacklistUtls list(path_.c_str());
  std::list<TARNComponent> comps;
  ASSERT_EQ(list.getBlacklist(comps), 0);
  for (const CoverCase& c : kCases) {
    TARNComponent comp = component(c.component);
    EXPECT_EQ(list.isInList(comps, comp), c.inList) << c.component;
  }
}

struct VariantCase {
  const char* component;
  TARNComponentType_t type;  // the variant the caller found
  int inList;
};

// A link module found with both links up, and the extended adapter, are written and read back
// as the plain kind; their entries still cover them.
TEST_F(BlacklistUtlsTest, IsInListCoversTheVariantsOfModulesAndAdapters) {
  // IO7 holds an HPCI+ board in the full chassis, so 7.1.1.1.0 stands for C3V adapter 2. Adapter 1
  // would be 7.1.1.0.0, which is not written and must not be found.
  writeBlacklist("link 6.1.1.2\nioadapt 7.1.0.0.0\nioadapt 7.1.1.1.0\n");
  const VariantCase kCases[] = {
      {"IO6/PAR1", TYPE_PARD, 1}, {"IO6/PAR1", TYPE_PARS, 1}, {"IO6/PAR0", TYPE_PARD, 0},
      {"IO7/C3V0", TYPE_C3VX, 1}, {"IO7/C3V1", TYPE_C3VX, 0}, {"IO7/C3V2", TYPE_C3VX, 1},
      {"IO7/C3V2", TYPE_C3V, 1},
  };
  BlacklistUtls list(path_.c_str());
  std::list<TARNComponent> comps;
  ASSERT_EQ(list.getBlacklist(comps), 0);
  for (const VariantCase& c : kCases) {
    TARNComponent comp = component(c.component);
    // Set after the name is read, since the name by itself does not give the variant.
    comp.type = c.type;
    EXPECT_EQ(list.isInList(comps, comp), c.inList) << c.component << " type " << c.type;
  }
}

TEST_F(BlacklistUtlsTest, IsInListForWhatCannotBeListed) {
  // isInList works on the list it is given and does not touch the file, so a path that cannot
  // exist does no harm here.
  BlacklistUtls list("/nonexistent/never/read");
  std::list<TARNComponent> comps(1);
  comps.front().location = LOC_FT;
  // The list holds fan tray 3 itself and the answer is still 0: a component that has no form as an
  // entry is never found, even by an equal one.
  comps.front().number = 3;
  TARNComponent ft3 = component("FT3");
  EXPECT_EQ(list.isInList(comps, ft3), 0);
  TARNComponent ft9;
  ft9.location = LOC_FT;
  ft9.number = 9;
  // A place that does not exist gives an error code and not 0, so callers must compare the result
  // with 1 and not just test it for nonzero.
  EXPECT_EQ(list.isInList(comps, ft9), INVALID_COMP_ID);
  setBoard("IO2", "HPCI+");
  TARNComponent c5v1 = component("IO2/C5V1");
  // C5V1 does not exist on an HPCI+ board. That counts as not listed, and not as an error.
  EXPECT_EQ(list.isInList(comps, c5v1), 0);
}

TEST_F(BlacklistUtlsTest, AnAppendAfterAHandEditedLastLineStartsALineOfItsOwn) {
  writeBlacklist("slot 3.0 # no newline");
  BlacklistUtls list(path_.c_str());
  xcp_parse_blacklist_t e = entry("port 4.0.2");
  ASSERT_EQ(list.addBlacklist(e), 0);
  // An append adds the missing newline first and leaves the hand-written line in its own spacing,
  // where a removal would have rewritten it.
  EXPECT_EQ(readBlacklist(), "slot 3.0 # no newline\nport    \t4.0.2\t\t\n");
}

// What does not read as a blacklist gets no line appended, and nothing is made beside it for a
// lock: not even beside a system file given by mistake, where a "<file>.lock" could stop the
// tools that take that very name as their own lock.
TEST_F(BlacklistUtlsTest, AFileThatIsNoBlacklistIsLeftAsItIs) {
  struct Case {
    const char* what;
    // A std::string and not a char pointer, because one of the cases holds a zero byte. Its length
    // of 21 is given by hand so that the text after the zero is kept.
    std::string contents;
  };
  const Case kCases[] = {
      {"the accounts file",
       "root:x:0:0:root:/root:/bin/bash\nnobody:x:65534:65534::/:/bin/false\n"},
      {"a zero byte", std::string("slot 3.0\nport 4.0\0.2\n", 21)},
      {"bytes of no text",
       "\x7f"
       "ELF\x02\x01\x01\n\xff\xfe"},
      {"a bad line after good ones", "slot 3.0\n# fine\nslot three\n"},
  };
  const std::string dir = root_.path("/etc");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // The directory is emptied for each case, so the count below sees what this case left and
    // nothing from the one before.
    std::filesystem::remove_all(dir);
    root_.writeFile("/etc/passwd", c.contents);
    BlacklistUtls list((dir + "/passwd").c_str());
    std::list<xcp_parse_blacklist_t> entries;
    EXPECT_EQ(list.getBlacklist(entries), FILE_PARSING_FAILED);
    TARNComponent comp = component("SB4/P2");
    // An append reads the whole file before it writes, which is why a bad line anywhere stops it.
    // The two calls name the failure differently: the append passes on the parse error, the
    // removal reports GETBLACKLIST_FAILED.
    EXPECT_EQ(list.addBlacklist(comp), FILE_PARSING_FAILED);
    EXPECT_EQ(list.removeBlacklist(comp), GETBLACKLIST_FAILED);
    EXPECT_EQ(root_.readFile("/etc/passwd"), c.contents);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir),
                            std::filesystem::directory_iterator()),
              1);
  }
}

// Neither a read, nor an append, nor a removal leaves a file of its own beside the blacklist.
TEST_F(BlacklistUtlsTest, NothingIsMadeBesideTheFile) {
  const std::string dir = root_.path("/etc/blacklists");
  std::filesystem::create_directories(dir);
  const std::string file = dir + "/post";
  BlacklistUtls list(file.c_str());
  std::list<xcp_parse_blacklist_t> entries;
  EXPECT_EQ(list.getBlacklist(entries), 0);
  // Reading a file that is not there must not create it either.
  EXPECT_TRUE(std::filesystem::is_empty(dir));
  TARNComponent comp = component("SB4/P2");
  ASSERT_EQ(list.addBlacklist(comp), 0);
  ASSERT_EQ(list.removeBlacklist(comp), 0);
  // The one file left is the blacklist itself, which stays in place, empty, after its last entry
  // is removed.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir),
                          std::filesystem::directory_iterator()),
            1);
}

TEST_F(BlacklistUtlsTest, EntriesWhoseLineWouldNotReadBackAreRefused) {
  writeBlacklist("slot 3.0\n");
  BlacklistUtls list(path_.c_str());
  struct Refused {
    const char* what;
    // Changes one field of a valid entry. The lambdas below capture nothing, so they convert to
    // this plain function pointer.
    void (*spoil)(xcp_parse_blacklist_t&);
    int rc;
  };
  // Each of these would write a line that fails to parse or means something else. With the comment
  // "a\nport 1", for example, the text after the newline would stand in the file as a line of its
  // own.
  const Refused kRefused[] = {
      {"token past the last", [](xcp_parse_blacklist_t& e) { e.toktype = 19; }, INVALID_TOKTYPE},
      {"negative token", [](xcp_parse_blacklist_t& e) { e.toktype = -1; }, INVALID_TOKTYPE},
      {"51 components", [](xcp_parse_blacklist_t& e) { e.ncomps = 51; }, INVALID_BLACKLIST_ARGS},
      {"6 indices", [](xcp_parse_blacklist_t& e) { e.nindices = 6; }, INVALID_BLACKLIST_ARGS},
      {"no indices", [](xcp_parse_blacklist_t& e) { e.nindices = 0; }, INVALID_BLACKLIST_ARGS},
      {"negative index", [](xcp_parse_blacklist_t& e) { e.comps[0][1] = -1; },
       INVALID_BLACKLIST_ARGS},
      {"newline in the comment", [](xcp_parse_blacklist_t& e) { strcpy(e.comment, "a\nport 1"); },
       INVALID_BLACKLIST_ARGS},
      {"comment without its end",
       [](xcp_parse_blacklist_t& e) { memset(e.comment, 'x', sizeof e.comment); },
       INVALID_BLACKLIST_ARGS},
      {"comment line without '#'",
       [](xcp_parse_blacklist_t& e) {
         // With no components the comment is the whole line, so "slot 9.0" without its mark would
         // read back as an entry for a board.
         e.ncomps = 0;
         strcpy(e.comment, "slot 9.0");
       },
       INVALID_BLACKLIST_ARGS},
  };
  for (const Refused& c : kRefused) {
    SCOPED_TRACE(c.what);
    // Starts again from a good entry each time, so the spoiled field is the sole reason for the
    // refusal.
    xcp_parse_blacklist_t e = entry("port 4.0.2");
    c.spoil(e);
    EXPECT_EQ(list.addBlacklist(e), c.rc);
  }
  EXPECT_EQ(readBlacklist(), "slot 3.0\n");
  xcp_parse_blacklist_t tokenOnly = entry("# a comment line");
  tokenOnly.toktype = 99;  // no components: the token type is not written
  EXPECT_EQ(list.addBlacklist(tokenOnly), 0);
  EXPECT_EQ(readBlacklist(), "slot 3.0\n# a comment line\n");
}

TEST_F(BlacklistUtlsTest, RemovalKeepsPermissionBitsAndTheLinkToTheFile) {
  writeBlacklist("slot 3.0\nport 4.0.2\n");
  // A mode other than the 0644 of a new file, so that a rewrite which merely created the file anew
  // would show.
  ASSERT_EQ(chmod(path_.c_str(), 0640), 0);
  const std::string link = root_.path("/var/opt/VLMRTARN/blacklist.link");
  ASSERT_EQ(symlink(path_.c_str(), link.c_str()), 0);
  BlacklistUtls list(link.c_str());
  xcp_parse_blacklist_t e = entry("slot 3.0");
  ASSERT_EQ(list.removeBlacklist(e), 0);
  struct stat st {};
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  // The removal went through the link. Replacing the name it was given would have left a plain
  // file here and the old contents at path_.
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(readBlacklist(), "port    \t4.0.2\t\t\n");
  // No temporary file of this name may remain after the removal.
  EXPECT_FALSE(std::filesystem::exists(path_ + ".new"));
}

// A removal by root keeps the file in its owner's hands, so that the owner can still append.
TEST_F(BlacklistUtlsTest, RemovalKeepsTheOwnerAndGroup) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a file away";
  writeBlacklist("slot 3.0\nport 4.0.2\n");
  const uid_t nobody = 65534;
  const gid_t nogroup = 65534;
  ASSERT_EQ(chown(path_.c_str(), nobody, nogroup), 0);
  // Set after chown, because a change of owner can clear the set-group-ID bit that is checked
  // below.
  ASSERT_EQ(chmod(path_.c_str(), 02664), 0);
  BlacklistUtls list(path_.c_str());
  xcp_parse_blacklist_t e = entry("slot 3.0");
  ASSERT_EQ(list.removeBlacklist(e), 0);
  struct stat st {};
  ASSERT_EQ(stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, nobody);
  EXPECT_EQ(st.st_gid, nogroup);
  EXPECT_EQ(st.st_mode & 07777, 02664u);
  EXPECT_EQ(readBlacklist(), "port    \t4.0.2\t\t\n");
}

TEST_F(BlacklistUtlsTest, RemovalFromNoFileLeavesAnEmptyOne) {
  BlacklistUtls list(path_.c_str());
  xcp_parse_blacklist_t e = entry("slot 3.0");
  // Removing what is not there counts as success and creates the file, with the same mode a first
  // append gives it.
  ASSERT_EQ(list.removeBlacklist(e), 0);
  struct stat st {};
  ASSERT_EQ(stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST_F(BlacklistUtlsTest, NothingCanBeWrittenWhereTheDirectoryIsMissing) {
  BlacklistUtls list(root_.path("/no/such/dir/blacklist").c_str());
  xcp_parse_blacklist_t e = entry("slot 3.0");
  tarntest::LogCapture log;
  EXPECT_EQ(list.addBlacklist(e), FILE_OPEN_FAILED);
  EXPECT_EQ(list.removeBlacklist(e), FILE_OPEN_FAILED);
  EXPECT_TRUE(log.containsId(FILE_OPEN_FAILED));
  std::list<xcp_parse_blacklist_t> entries;
  // A read cannot tell a missing directory from a missing file: both are an empty list, although
  // neither an append nor a removal can work here.
  EXPECT_EQ(list.getBlacklist(entries), 0);
}

TEST_F(BlacklistUtlsTest, ACommentIsWrittenAfterItsMarkAndReadBackWithout) {
  // The limit counts the comment without its mark, so the longest text in an entry is this plus
  // the two characters of "# ".
  const std::string longest(BlacklistUtls::maxCommentLength, 'c');
  struct Case {
    std::string comment;
    std::string text;  // the entry's comment text
  };
  const Case cases[] = {
      {"", ""},
      {"case 1234", "# case 1234"},
      {"#already marked", "# #already marked"},
      {longest, "# " + longest},
      {longest + "cut", "# " + longest},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.comment.substr(0, 20));
    xcp_parse_blacklist_t e = entry("port 4.0.2");
    BlacklistUtls::setComment(e, c.comment);
    EXPECT_EQ(e.comment, c.text);
    // One "# " is taken off and no more, so "# #already marked" gives "#already marked" back. The
    // substr matches the cut made for an overlong comment, where "cut" is lost without an error.
    EXPECT_EQ(BlacklistUtls::componentComment(e.comment), c.comment.substr(0, longest.size()));
  }
  // What the file holds is what a component added with the comment gives back.
  BlacklistUtls list(path_.c_str());
  TARNComponent added = component("SB4/P2");
  added.comment = longest;
  ASSERT_EQ(list.addBlacklist(added), 0);
  std::list<TARNComponent> read;
  ASSERT_EQ(list.getBlacklist(read), 0);
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(BlacklistUtls::componentComment(read.front().comment), longest);
  // Comments written some other way are shown as they stand.
  for (const char* text : {"#by hand", "#", "no mark"})
    EXPECT_EQ(BlacklistUtls::componentComment(text), text);
}

// The token type, the number of components and the number of indices must agree as well as the
// values: slot 4.0 is not slot 4.0.0. Two comment lines have no components to differ in and so are
// the same, which is how one removal takes out all comment lines.
TEST_F(BlacklistUtlsTest, SameEntryComparesComponentsNotComments) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const Case cases[] = {
      {"port 4.0.2 # one", "port    \t4.0.2\t\t# other", true},
      {"port 4.0.2", "port 4.0.1", false},
      {"port 4.0.2", "memport 4.0.2", false},
      {"port 4.0.2", "port 4.0.2 4.0.3", false},
      {"slot 4.0", "slot 4.0.0", false},
      {"# a comment line", "# another one", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " ~ " + c.b);
    EXPECT_EQ(BlacklistUtls::sameEntry(entry(c.a), entry(c.b)), c.same);
    // The order of the arguments must not matter.
    EXPECT_EQ(BlacklistUtls::sameEntry(entry(c.b), entry(c.a)), c.same);
  }
  // Counts past the arrays (an entry filled by hand) compare what the arrays hold.
  xcp_parse_blacklist_t a = entry("port 4.0.2"), b = entry("port 4.0.2");
  // The comparison has to stop at the array sizes whatever the counts say, or it would read past
  // the entry. The places beyond the parsed values are equal because both entries come from the
  // same text in zeroed structs.
  a.ncomps = b.ncomps = XCP_BL_MAX_COMPONENTS + 10;
  a.nindices = b.nindices = XCP_BL_MAX_INDICES + 3;
  EXPECT_TRUE(BlacklistUtls::sameEntry(a, b));
}

}  // namespace
