// platprop as a service engineer runs it, on a fresh simulated chassis made by platsim: what it
// prints on both streams, its exit status, what it leaves in the centerplane's SEEPROM and in
// the action log.

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "PendingPlatformChange.h"
#include "PlatpropTexts.h"
#include "TestSupport.h"
#include "keel/libkeel.h"
#include "tarn/ContainerJournal.h"

namespace {

const std::string& kWarning = tarntest::kPlatpropWarning;
const std::string& kUsage = tarntest::kPlatpropUsage;

const std::string kCarrier = "carrierplate_1200mhz_capable";
const std::string kPlatform = "platformtype";
const std::string kActionLog = "/var/opt/VLMRTARN/TARN1.4.1/adm/platform/.fruprops";
const std::string kGroupsFile = "/etc/opt/VLMRTARN/.tarn_groups";

std::string noValue(const std::string& property) {
  return "\nThere is currently no value for the property " + property + ".\n";
}

std::string question(const std::string& property) {
  const std::string warning = property == kCarrier ? "over-clocking and overheating of processors"
                                                   : "misidentification of platform type";
  return "Incorrectly writing this property can cause " + warning +
         ".\nAre you sure you want to continue";
}

std::string wrote(const std::string& property, const std::string& alias) {
  return "\nWrote " + property + ":" + alias + " to centerplane  \n";
}

// The centerplane's SEEPROM as the FRU library sees it, read in this process.
class Centerplane {
 public:
  Centerplane() {
    opened_ = fru_open_data_source("plix", 0) == FRU_SUCCESS;
    fru_nodehdl_t node = 0;
    if (!opened_ || fru_get_root(&node) != FRU_SUCCESS) return;
    for (const char* name : {"chassis", "CP"}) {
      if (!child(node, name, node)) return;
    }
    container_ = node;
    found_ = true;
  }
  ~Centerplane() {
    if (opened_) fru_close_data_source();
  }
  Centerplane(const Centerplane&) = delete;
  Centerplane& operator=(const Centerplane&) = delete;

  bool found() const { return found_; }

  // The segment's size, or nothing when it does not exist.
  std::optional<uint32_t> segmentSize(const char* segment) const {
    fru_segdef_t def{};
    if (fru_get_segment_def(container_, segment, &def) != FRU_SUCCESS) return std::nullopt;
    return def.size;
  }

  // The field's bytes, or nothing when the library cannot read it.
  std::optional<std::string> field(const char* segment, const std::string& path) const {
    char name[4] = {};
    memcpy(name, segment, 2);
    char* segmentName = name;
    void* data = nullptr;
    size_t length = 0;
    if (fru_read_field(container_, &segmentName, 0, path.c_str(), &data, &length, nullptr) !=
            FRU_SUCCESS ||
        data == nullptr)
      return std::nullopt;
    std::string bytes(static_cast<const char*>(data), length);
    free(data);
    return bytes;
  }

  int update(const char* segment, const std::string& path, std::string bytes) const {
    char name[4] = {};
    memcpy(name, segment, 2);
    return fru_update_field(container_, name, 0, path.c_str(), bytes.data(), bytes.size());
  }

  // How many records of the name the segment holds.
  size_t records(const char* segment, const std::string& name) const {
    fru_strlist_t list{};
    if (fru_list_elems_in(container_, segment, &list) != FRU_SUCCESS) return 0;
    size_t count = 0;
    for (uint32_t i = 0; i < list.num; ++i) count += name == list.strs[i];
    fru_destroy_strlist(&list);
    return count;
  }

  // The platform type text as stored, up to its NUL.
  std::optional<std::string> platformName() const {
    auto bytes = field("FD", "/PlatformR/Platform_Name");
    if (!bytes) return std::nullopt;
    return std::string(bytes->c_str());
  }

  static int64_t bigEndian(const std::string& bytes) {
    uint64_t value = 0;
    for (unsigned char c : bytes) value = value << 8 | c;
    return static_cast<int64_t>(value);
  }

 private:
  static bool child(fru_nodehdl_t parent, const char* wanted, fru_nodehdl_t& found) {
    fru_nodehdl_t node = 0;
    if (fru_get_child(parent, &node) != FRU_SUCCESS) return false;
    for (;;) {
      char* name = nullptr;
      if (fru_get_name_from_hdl(node, &name) != FRU_SUCCESS) return false;
      const bool match = name != nullptr && strcmp(name, wanted) == 0;
      free(name);
      if (match) {
        found = node;
        return true;
      }
      if (fru_get_peer(node, &node) != FRU_SUCCESS) return false;
    }
  }

  bool opened_ = false;
  bool found_ = false;
  fru_nodehdl_t container_ = 0;
};

class PlatpropTests : public testing::Test {
 protected:
  // platsim init also maps the platform service role to the user's own group and makes the
  // action log's directory.
  void SetUp() override { sim("init"); }

  tarntest::RunResult platprop(const std::string& args, const std::string& input = "") {
    return tarntest::runBuilt("cmd/platprop/platprop", args, input);
  }

  void sim(const std::string& args) {
    tarntest::RunResult r = tarntest::runBuilt("tools/platsim/platsim", args);
    ASSERT_EQ(r.status, 0) << "platsim " << args << ": " << r.err;
  }

  // Runs platprop and checks its whole outcome.
  void expectRun(const std::string& args, int status, const std::string& out,
                 const std::string& err, const std::string& input = "") {
    SCOPED_TRACE("platprop " + args);
    tarntest::RunResult r = platprop(args, input);
    EXPECT_EQ(r.status, status);
    EXPECT_EQ(r.out, out);
    EXPECT_EQ(r.err, err);
  }

  std::vector<std::string> actionLogLines() const {
    std::vector<std::string> lines;
    std::string contents = root_.readFile(kActionLog);
    size_t start = 0;
    for (size_t nl; (nl = contents.find('\n', start)) != std::string::npos; start = nl + 1)
      lines.push_back(contents.substr(start, nl - start));
    EXPECT_EQ(start, contents.size()) << "the action log ends in a line feed";
    return lines;
  }

  // A FRU library failure injected into platprop's next call of one function.
  struct FaultCase {
    const char* name;
    const char* fault;  // function and error number
    const char* args;
    int status;
    std::string err;
    int calls = 1;  // how many of the next calls fail
  };
  tarntest::RunResult runWithFault(const FaultCase& c) {
    sim(std::string("fault ") + c.fault + " " + std::to_string(c.calls));
    tarntest::RunResult r = platprop(c.args);
    sim("fault clear");
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    return r;
  }

  tarntest::TempRoot root_;
};

// What a full display prints on a SEEPROM holding both properties.
std::string fullDisplay(const std::string& carrier, const std::string& platform) {
  return kWarning + "\n\n" + kCarrier + " = " + carrier + "\n" + kPlatform + " = " + platform +
         "\n";
}

// An existing group that the user is not listed in and does not run as.
std::string groupWithoutMe() {
  const passwd* me = getpwuid(getuid());
  std::string found;
  setgrent();
  while (const group* g = getgrent()) {
    bool listed = false;
    for (char** m = g->gr_mem; me != nullptr && *m != nullptr; ++m)
      listed = listed || strcmp(*m, me->pw_name) == 0;
    if (!listed && g->gr_gid != getgid()) {
      found = g->gr_name;
      break;
    }
  }
  endgrent();
  return found;
}

TEST_F(PlatpropTests, PermissionIsCheckedFirst) {
  const std::string refused = "\nThis command requires platform service permission.\n";
  const std::string other = groupWithoutMe();
  ASSERT_FALSE(other.empty());
  // The role maps to a group the user neither runs as nor belongs to, then to one that does not
  // exist; then there is no groups file at all, and the default group "platsvc" does not exist.
  for (const std::string& groups :
       {"platsvc:" + other + "\n", std::string("platsvc:nogroup-here\n"), std::string()}) {
    SCOPED_TRACE(groups);
    if (groups.empty())
      unlink(root_.path(kGroupsFile).c_str());
    else
      root_.writeFile(kGroupsFile, groups);
    for (const char* args : {"", "-h", "-V", "platformtype", "nosuchproperty",
                             "-q -y platformtype LYNX", "-f -y carrierplate_1200mhz_capable no"})
      expectRun(args, 4, "", refused);
  }
  Centerplane cp;
  ASSERT_TRUE(cp.found());
  EXPECT_FALSE(cp.segmentSize("FL"));
  EXPECT_FALSE(cp.segmentSize("FD"));
}

TEST_F(PlatpropTests, BadPropertyOrValueComesBeforeWarningAndBoards) {
  // With both boards off a board question would end in its own message.
  sim("power CS0 off");
  sim("power CS1 off");
  expectRun("nosuchproperty", 2, "", "\nInvalid property\n" + kUsage);
  expectRun("-q nosuchproperty yes", 2, "", "\nInvalid property\n" + kUsage);
  expectRun("platformtype PUMA", 2, "", "\nInvalid value\n" + kUsage);
  expectRun("-y carrierplate_1200mhz_capable OrmondLynx", 2, "", "\nInvalid value\n" + kUsage);
}

TEST_F(PlatpropTests, BoardPower) {
  const std::string noBoard = "\nAt least one CSB must be on to execute this command.\n";
  const std::string notBoth = "\nBoth CSBs must be on to write a property.\n";
  sim("power CS0 off");
  sim("power CS1 off");
  expectRun("", 2, kWarning, noBoard);
  expectRun("-q -y platformtype LYNX", 2, "", noBoard);
  expectRun("-f -y platformtype LYNX", 2, kWarning, noBoard);

  sim("power CS0 on");
  expectRun("", 0, kWarning + noValue(kCarrier) + noValue(kPlatform) + "\n\n", "");
  expectRun("-y platformtype LYNX", 2, kWarning, notBoth);
  expectRun("-q -y platformtype LYNX", 2, "", notBoth);
  EXPECT_FALSE(Centerplane().platformName());
  expectRun("-f -y platformtype LYNX", 0,
            kWarning + question(kPlatform) + "? y\n" + wrote(kPlatform, "OrmondLynx"), "");
  EXPECT_EQ(Centerplane().platformName(), "OrmondLynx");

  sim("power CS0 off");
  sim("power CS1 on");
  expectRun("platformtype", 0, kWarning + "\nplatformtype = OrmondLynx\n", "");
}

// The command's texts, and the library's that a display prints, come from the command's
// catalogue under the root.
TEST_F(PlatpropTests, TextsComeFromTheCommandsCatalogue) {
  root_.writeFile("/opt/VLMRTARN/lib/locale/xx/LC_MESSAGES/VLMR_ESTARN_CMD.mo",
                  tarntest::moFile({
                      {"", "Content-Type: text/plain; charset=UTF-8\n"},
                      {" = ", " xx "},
                      {"\nThere is currently no value for the property %s.\n", "\nxx %s: none\n"},
                  }));
  expectRun("-q -y platformtype LYNX", 0, "", "");
  const tarntest::RunResult r = tarntest::run("LANGUAGE=xx LC_ALL=C.UTF-8 " +
                                              tarntest::builtProgram("cmd/platprop/platprop"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kWarning + "\nxx " + kCarrier + ": none\n\n\n" + kPlatform + " xx OrmondLynx\n");
  EXPECT_EQ(r.err, "");
}

TEST_F(PlatpropTests, BlankSeepromDisplaysNoValues) {
  expectRun("", 0, kWarning + noValue(kCarrier) + noValue(kPlatform) + "\n\n", "");
  expectRun("PlatformType", 0, kWarning + noValue(kPlatform), "");
  expectRun("-q", 0, "", "");
  expectRun("-q carrierplate_1200mhz_capable", 0, "", "");
  // Displaying creates nothing.
  Centerplane cp;
  EXPECT_FALSE(cp.segmentSize("FL"));
  EXPECT_FALSE(cp.segmentSize("FD"));
}

TEST_F(PlatpropTests, FirstWriteCreatesSegmentAndRecord) {
  const time_t before = time(nullptr);
  expectRun("-y carrierplate_1200mhz_capable YES", 0,
            kWarning + question(kCarrier) + "? y\n" + wrote(kCarrier, "yes"), "");
  const time_t after = time(nullptr);

  Centerplane cp;
  EXPECT_EQ(cp.segmentSize("FL"), 71u);
  EXPECT_EQ(cp.field("FL", "/FRU_Props_Private2R/SpecPartNo"), std::string("740-1163-02"));
  std::string properties(48, '\0');
  properties[0] = 1;
  EXPECT_EQ(cp.field("FL", "/FRU_Props_Private2R/Properties"), properties);
  auto stamp = cp.field("FL", "/FRU_Props_Private2R/UNIX_Timestamp32");
  ASSERT_TRUE(stamp);
  EXPECT_GE(Centerplane::bigEndian(*stamp), before);
  EXPECT_LE(Centerplane::bigEndian(*stamp), after);
  EXPECT_FALSE(cp.segmentSize("FD"));

  expectRun("", 0, kWarning + noValue(kPlatform) + "\n\n" + kCarrier + " = yes" + "\n", "");
}

TEST_F(PlatpropTests, FirstPlatformWriteCreatesItsRecord) {
  expectRun("-q -y platformtype ormondzebu", 0, "", "");
  Centerplane cp;
  EXPECT_EQ(cp.segmentSize("FD"), 2949u);
  EXPECT_EQ(cp.field("FD", "/PlatformR/Platform_Name"),
            std::string("OrmondZebu") + std::string(10, '\0'));
  EXPECT_TRUE(cp.field("FD", "/PlatformR/UNIX_Timestamp32"));
  expectRun("platformtype", 0, kWarning + "\nplatformtype = OrmondZebu\n", "");
}

TEST_F(PlatpropTests, QuietAndDeclinedWrites) {
  expectRun("-q -y platformtype LYNX", 0, "", "");
  EXPECT_EQ(Centerplane().platformName(), "OrmondLynx");
  ASSERT_EQ(actionLogLines().size(), 1u);

  // Quiet without -y declines; -n shows the question answered with no.
  expectRun("-q platformtype ORYX", 0, "", "");
  expectRun("-q -n platformtype ORYX", 0, "", "");
  expectRun("-n platformtype ORYX", 0, kWarning + question(kPlatform) + "? n\n", "");
  expectRun("-n carrierplate_1200mhz_capable yes", 0, kWarning + question(kCarrier) + "? n\n", "");
  EXPECT_EQ(Centerplane().platformName(), "OrmondLynx");
  EXPECT_FALSE(Centerplane().segmentSize("FL"));
  EXPECT_EQ(actionLogLines().size(), 1u);
}

TEST_F(PlatpropTests, AnswersAtThePrompt) {
  const std::string prompt = question(kPlatform) + " (yes/no)? ";
  struct Case {
    const char* input;
    bool written;
    std::string between;  // what the dialogue adds before the outcome
  };
  const Case kCases[] = {
      {"yes\n", true, ""},
      {"YeS\n", true, ""},
      {"y\n", true, ""},
      {"Y\n", true, ""},
      {"no\n", false, ""},
      {"No\n", false, ""},
      {"n\n", false, ""},
      {"N\n", false, ""},
      {"", false, ""},
      {"sure\ny\n", true, "Invalid answer: sure\n" + prompt},
      {"\n yes\nn\n", false, "Invalid answer: \n" + prompt + "Invalid answer:  yes\n" + prompt},
      {"maybe", false, ""},
  };
  size_t writes = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.input);
    expectRun("platformtype LYNX", 0,
              kWarning + prompt + c.between + (c.written ? wrote(kPlatform, "OrmondLynx") : ""), "",
              c.input);
    if (c.written) ++writes;
    EXPECT_EQ(Centerplane().platformName(),
              writes > 0 ? std::optional<std::string>("OrmondLynx") : std::nullopt);
    EXPECT_EQ(actionLogLines().size(), writes);
  }
}

TEST_F(PlatpropTests, RefusedPlatformChange) {
  expectRun("-q -y platformtype LYNX", 0, "", "");
  expectRun("-y platformtype IBEX", 7, kWarning + question(kPlatform) + "? y\n",
            "\nThis is not an allowable upgrade: OrmondLynx to OrmondIbex"
            "\nUnable to set platformtype to value OrmondIbex\n");
  expectRun("-q -y platformtype ZEBU", 7, "",
            "\nThis is not an allowable upgrade: OrmondLynx to OrmondZebu"
            "\nUnable to set platformtype to value OrmondZebu\n");
  EXPECT_EQ(Centerplane().platformName(), "OrmondLynx");
  EXPECT_EQ(actionLogLines().size(), 1u);
  // Its partner is allowed, and back again.
  expectRun("-q -y platformtype ORYX", 0, "", "");
  EXPECT_EQ(Centerplane().platformName(), "OrmondOryx");
  expectRun("-q -y platformtype OrmondLynx", 0, "", "");
  EXPECT_EQ(Centerplane().platformName(), "OrmondLynx");
}

// With nothing stored the platform's reported type decides.
TEST_F(PlatpropTests, ReportedPlatformTypeDecidesWhenNothingIsStored) {
  sim("platform-type OrmondIbex");
  expectRun("-q -y platformtype LYNX", 7, "",
            "\nThis is not an allowable upgrade: OrmondIbex to OrmondLynx"
            "\nUnable to set platformtype to value OrmondLynx\n");
  EXPECT_FALSE(Centerplane().platformName());
  expectRun("-q -y platformtype ZEBU", 0, "", "");
  EXPECT_EQ(Centerplane().platformName(), "OrmondZebu");
}

TEST_F(PlatpropTests, DefaultReportedTypeAllowsAnyFirstType) {
  sim("platform-type OrmondServer");
  expectRun("-q -y platformtype IBEX", 0, "", "");
  EXPECT_EQ(Centerplane().platformName(), "OrmondIbex");
}

TEST_F(PlatpropTests, StoredSpecPartNoRevision) {
  struct Case {
    const char* stored;
    const char* after;
  };
  constexpr Case kCases[] = {
      {"740-1163-01", "740-1163-02"},
      {"740-1163-02", "740-1163-02"},
      {"740-1163-03", "740-1163-03"},
      {"740-1163", "740-1163-02"},  // too short to hold a revision: repaired
  };
  expectRun("-q -y carrierplate_1200mhz_capable yes", 0, "", "");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.stored);
    std::string stored(c.stored);
    stored.resize(11, '\0');
    ASSERT_EQ(Centerplane().update("FL", "/FRU_Props_Private2R/SpecPartNo", stored), 0);
    expectRun("-q -y carrierplate_1200mhz_capable no", 0, "", "");
    std::string after(c.after);
    after.resize(11, '\0');
    Centerplane cp;
    EXPECT_EQ(cp.field("FL", "/FRU_Props_Private2R/SpecPartNo"), after);
    EXPECT_EQ(cp.field("FL", "/FRU_Props_Private2R/Properties"), std::string(48, '\0'));
  }
}

TEST_F(PlatpropTests, StoredBytesAndTextsAreShownAsData) {
  expectRun("-q -y carrierplate_1200mhz_capable yes", 0, "", "");
  expectRun("-q -y platformtype LYNX", 0, "", "");
  expectRun("", 0, fullDisplay("yes", "OrmondLynx"), "");

  // A byte no value names, and the other bytes carried over by a write.
  std::string properties(48, '\0');
  properties[0] = 7;
  properties[47] = 'z';
  Centerplane().update("FL", "/FRU_Props_Private2R/Properties", properties);
  std::string name("%s%n\x1b[0m", 9);
  name.resize(20, '\0');
  Centerplane().update("FD", "/PlatformR/Platform_Name", name);
  expectRun("", 0, fullDisplay("unknown", "%s%n\x1b[0m"), "");

  expectRun("-q -y carrierplate_1200mhz_capable no", 0, "", "");
  properties[0] = 0;
  EXPECT_EQ(Centerplane().field("FL", "/FRU_Props_Private2R/Properties"), properties);
}

TEST_F(PlatpropTests, RewritingTheSameValueOnlyStampsTheRecord) {
  expectRun("-q -y carrierplate_1200mhz_capable yes", 0, "", "");
  ASSERT_EQ(
      Centerplane().update("FL", "/FRU_Props_Private2R/UNIX_Timestamp32", std::string(8, '\0')), 0);
  // A failing field write would show: the only write left is the time stamp.
  sim("fault fru_update_field 12 1");
  expectRun("-q -y carrierplate_1200mhz_capable yes", 7, "",
            "\nlibkeel Error: unable to write field /FRU_Props_Private2R/UNIX_Timestamp32, "
            "error 12\n"
            "\nUnable to set carrierplate_1200mhz_capable to value yes\n");
  sim("fault clear");
  expectRun("-q -y carrierplate_1200mhz_capable yes", 0, "", "");
  auto stamp = Centerplane().field("FL", "/FRU_Props_Private2R/UNIX_Timestamp32");
  ASSERT_TRUE(stamp);
  EXPECT_GT(Centerplane::bigEndian(*stamp), 0);
}

TEST_F(PlatpropTests, ActionLog) {
  umask(022);
  expectRun("-q -y platformtype LYNX", 0, "", "");
  expectRun("-y carrierplate_1200mhz_capable no", 0,
            kWarning + question(kCarrier) + "? y\n" + wrote(kCarrier, "no"), "");
  const std::vector<std::string> lines = actionLogLines();
  ASSERT_EQ(lines.size(), 2u);
  const std::string when =
      "(Mon|Tue|Wed|Thu|Fri|Sat|Sun) [A-Z][a-z]{2} [ 123][0-9] "
      "\\d\\d:\\d\\d:\\d\\d \\d{4}";
  EXPECT_TRUE(std::regex_match(lines[0],
                               std::regex("Wrote platformtype:OrmondLynx to centerplane  " + when)))
      << lines[0];
  EXPECT_TRUE(std::regex_match(
      lines[1], std::regex("Wrote carrierplate_1200mhz_capable:no to centerplane  " + when)))
      << lines[1];
  struct stat st {};
  ASSERT_EQ(stat(root_.path(kActionLog).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0666u);

  // A last line left without its newline keeps its own line.
  root_.writeFile(kActionLog, root_.readFile(kActionLog) + "edited by hand");
  expectRun("-q -y platformtype LYNX", 0, "", "");
  const std::vector<std::string> after = actionLogLines();
  ASSERT_EQ(after.size(), 4u);
  EXPECT_EQ(after[2], "edited by hand");
  EXPECT_EQ(after[3].rfind("Wrote platformtype:OrmondLynx to centerplane  ", 0), 0u) << after[3];
}

// A write whose action log line cannot be written is still done and shown, but the run says
// the log failed and why, and ends with status 7.
TEST_F(PlatpropTests, ActionLogFailuresAreReported) {
  const std::string log = root_.path(kActionLog);
  const std::string failed = "\nUnable to log SEEPROM write to " + log + ": ";
  // A hard link planted at the log's path gets neither the line nor the log's mode.
  root_.writeFile("/elsewhere", "untouched\n");
  chmod(root_.path("/elsewhere").c_str(), 0600);
  ASSERT_EQ(link(root_.path("/elsewhere").c_str(), log.c_str()), 0);
  expectRun("-y platformtype LYNX", 7,
            kWarning + question(kPlatform) + "? y\n" + wrote(kPlatform, "OrmondLynx"),
            failed + "it has more than one link\n");
  EXPECT_EQ(Centerplane().platformName(), "OrmondLynx");
  EXPECT_EQ(root_.readFile("/elsewhere"), "untouched\n");
  struct stat st {};
  ASSERT_EQ(stat(root_.path("/elsewhere").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);

  // Without its directory the log is not written and the directory is not made.
  unlink(log.c_str());
  rmdir(root_.path("/var/opt/VLMRTARN/TARN1.4.1/adm/platform").c_str());
  expectRun("-q -y platformtype ORYX", 7, "", failed + "No such file or directory\n");
  EXPECT_EQ(Centerplane().platformName(), "OrmondOryx");
  EXPECT_NE(stat(root_.path("/var/opt/VLMRTARN/TARN1.4.1/adm/platform").c_str(), &st), 0);
}

// A FRU library failure at each step: its message, the run's status, and the SEEPROM as it was.
TEST_F(PlatpropTests, LibraryFailuresAtEachStep) {
  const std::string initFailed = "\nlibkeel Error: Could not initialize node.  Error ";
  const FaultCase kCases[] = {
      {"open", "fru_open_data_source 5", "", 5,
       "\nlibkeel Error: Opening PLIX failed with error 5.\n" + initFailed + "5.\n"},
      {"root", "fru_get_root 5", "", 5,
       "\nlibkeel Error: Getting PLIX FRU tree root node failed with error 5.\n" + initFailed +
           "5.\n"},
      {"child", "fru_get_child 1", "-q", 1,
       "\nlibkeel Error: Could not get child node of root; failed with error 1.\n" + initFailed +
           "1.\n"},
      {"name", "fru_get_name_from_hdl 5", "platformtype", 5,
       "\nlibkeel Error: Could not get the name of the current node; failed with error 5.\n" +
           initFailed + "5.\n"},
      {"node type", "fru_get_node_type 5", "", 5,
       "\nlibkeel Error: Could not get correct node type, type 0, error 5.\n" + initFailed +
           "5.\n"},
      {"segment question on display", "fru_get_segment_def 12", "", 12,
       "\nlibkeel error while determining if segment FL exists, error 12.\n"},
      {"segment question on write", "fru_get_segment_def 12", "-q -y platformtype LYNX", 7,
       "\nlibkeel error while determining if segment FD exists, error 12.\n"
       "\nUnable to set platformtype to value OrmondLynx\n"},
      {"segment creation", "fru_create_segment 12", "-q -y carrierplate_1200mhz_capable yes", 7,
       "\nlibkeel Error: unable to create segment FL, error 12.\n"
       "\nUnable to set carrierplate_1200mhz_capable to value yes\n"},
      // The centerplane section's node closes its own opening first, once and quietly; the
      // second close is the command's.
      {"close", "fru_close_data_source 5", "-q", 0,
       "\nlibkeel Error: Closing PLIX failed with error 5.\n", 2},
  };
  for (const FaultCase& c : kCases) {
    SCOPED_TRACE(c.name);
    runWithFault(c);
    Centerplane cp;
    EXPECT_FALSE(cp.segmentSize("FL"));
    EXPECT_FALSE(cp.segmentSize("FD"));
  }
}

TEST_F(PlatpropTests, LibraryFailuresOnStoredRecords) {
  expectRun("-q -y carrierplate_1200mhz_capable no", 0, "", "");
  expectRun("-q -y platformtype LYNX", 0, "", "");
  Centerplane before;
  const auto properties = before.field("FL", "/FRU_Props_Private2R/Properties");
  const auto stamp = before.field("FL", "/FRU_Props_Private2R/UNIX_Timestamp32");

  const FaultCase kCases[] = {
      {"read on display", "fru_read_field 12", "carrierplate_1200mhz_capable", 12,
       "\nlibkeel Error: unable to determine if record /FRU_Props_Private2R/Properties exists, "
       "error 12"},
      {"read on write", "fru_read_field 12", "-q -y platformtype ORYX", 7,
       "\nlibkeel Error: unable to determine if record /PlatformR/Platform_Name exists, error 12"
       "\nUnable to set platformtype to value OrmondOryx\n"},
      {"field write", "fru_update_field 12", "-q -y carrierplate_1200mhz_capable yes", 7,
       "\nlibkeel Error: unable to write field /FRU_Props_Private2R/Properties, error 12\n"
       "\nUnable to set carrierplate_1200mhz_capable to value yes\n"},
      {"text write", "fru_update_field 12", "-q -y platformtype ORYX", 7,
       "\nlibkeel Error: unable to write field /PlatformR/Platform_Name, error 12\n"
       "\nUnable to set platformtype to value OrmondOryx\n"},
  };
  for (const FaultCase& c : kCases) {
    SCOPED_TRACE(c.name);
    runWithFault(c);
    Centerplane cp;
    EXPECT_EQ(cp.field("FL", "/FRU_Props_Private2R/Properties"), properties);
    EXPECT_EQ(cp.field("FL", "/FRU_Props_Private2R/UNIX_Timestamp32"), stamp);
    EXPECT_EQ(cp.platformName(), "OrmondLynx");
  }
  EXPECT_EQ(actionLogLines().size(), 2u);
}

TEST_F(PlatpropTests, RecordCreationFailureLeavesNoRecord) {
  sim("fault fru_add_element 12 1");
  expectRun("-q -y platformtype LYNX", 7, "",
            "\nlibkeel Error: unable to add record PlatformR, error 12\n"
            "\nUnable to set platformtype to value OrmondLynx\n");
  sim("fault clear");
  EXPECT_FALSE(Centerplane().platformName());
  expectRun("platformtype", 0, kWarning + noValue(kPlatform), "");
}

// A first write that fails part way is undone: the SEEPROM shows no value and holds no record,
// as before it.
TEST_F(PlatpropTests, FailedFirstWriteLeavesNoValue) {
  const std::string blank = kWarning + noValue(kCarrier) + noValue(kPlatform) + "\n\n";
  sim("fault fru_update_field 12 1");
  expectRun("-q -y platformtype LYNX", 7, "",
            "\nlibkeel Error: unable to write field /PlatformR/Platform_Name, error 12\n"
            "\nUnable to set platformtype to value OrmondLynx\n");
  sim("fault fru_update_field 12 1");
  expectRun("-q -y carrierplate_1200mhz_capable yes", 7, "",
            "\nlibkeel Error: unable to write field /FRU_Props_Private2R/SpecPartNo, error 12\n"
            "\nUnable to set carrierplate_1200mhz_capable to value yes\n");
  sim("fault clear");
  expectRun("", 0, blank, "");
  EXPECT_TRUE(actionLogLines().empty());
  {
    Centerplane cp;
    EXPECT_EQ(cp.records("FD", "PlatformR"), 0u);
    EXPECT_EQ(cp.records("FL", "FRU_Props_Private2R"), 0u);
  }

  // A record without a stamp that this system did not leave half made (an older image, another
  // tool) holds its value: it is shown, and the upgrade rule starts from it.
  expectRun("-q -y platformtype LYNX", 0, "", "");
  expectRun("-q -y carrierplate_1200mhz_capable no", 0, "", "");
  {
    Centerplane cp;
    ASSERT_EQ(cp.update("FD", "/PlatformR/Platform_Name", "OrmondIbex"), 0);
    ASSERT_EQ(cp.update("FD", "/PlatformR/UNIX_Timestamp32", std::string(8, '\0')), 0);
    std::string properties(48, '\0');
    properties[0] = 1;
    ASSERT_EQ(cp.update("FL", "/FRU_Props_Private2R/Properties", properties), 0);
    ASSERT_EQ(cp.update("FL", "/FRU_Props_Private2R/UNIX_Timestamp32", std::string(8, '\0')), 0);
  }
  expectRun("", 0, fullDisplay("yes", "OrmondIbex"), "");
  expectRun("-q -y platformtype LYNX", 7, "",
            "\nThis is not an allowable upgrade: OrmondIbex to OrmondLynx"
            "\nUnable to set platformtype to value OrmondLynx\n");
  expectRun("-q -y platformtype ZEBU", 0, "", "");
  expectRun("-q -y carrierplate_1200mhz_capable no", 0, "", "");
  expectRun("", 0, fullDisplay("no", "OrmondZebu"), "");
  Centerplane cp;
  EXPECT_EQ(cp.records("FD", "PlatformR"), 1u);
  EXPECT_EQ(cp.records("FL", "FRU_Props_Private2R"), 1u);
  EXPECT_EQ(cp.field("FL", "/FRU_Props_Private2R/SpecPartNo"), std::string("740-1163-02"));
}

// A change of the centerplane that was cut short and cannot be finished leaves its record half
// made: the display says it has no value while the other property is shown, and once the
// container takes writes again the next run finishes the change.
TEST_F(PlatpropTests, AChangeThatCannotBeFinishedShowsNoValue) {
  expectRun("-q -y platformtype LYNX", 0, "", "");
  expectRun("-q -y carrierplate_1200mhz_capable yes", 0, "", "");
  ASSERT_EQ(tarntest::leavePlatformChangePending(), 0);

  sim("fault fru_update_field 12 1000");
  expectRun("", 0, kWarning + noValue(kPlatform) + "\n\n" + kCarrier + " = yes\n", "");
  sim("fault clear");
  expectRun("", 0, fullDisplay("yes", "OrmondIbex"), "");
  std::vector<tarn::ChangeStep> pending;
  EXPECT_FALSE(tarn::ContainerJournal("/frutree/chassis/CP").pending(pending));
}

// Output that cannot be written fails the run, with one line on standard error; a stream that
// starts closed never lets the program's own files take its place.
TEST_F(PlatpropTests, OutputThatCannotBeWrittenFailsTheRun) {
  const std::string full = "\nplatprop: cannot write standard output: No space left on device\n";
  const std::string closed = "\nplatprop: cannot write standard output: Bad file descriptor\n";
  struct Case {
    const char* args;
    int status;
    std::string err;
  };
  const Case kCases[] = {
      {">/dev/full", 7, full},
      {"-h >/dev/full", 7, full},
      {"-V >/dev/full", 7, full},
      {"platformtype >&-", 7, closed},
      {"-q >&-", 0, ""},  // nothing to write, nothing lost
      {"-y platformtype LYNX >/dev/full", 7, full},
      {"-y carrierplate_1200mhz_capable yes >&-", 7, closed},
      {"-q -y platformtype ORYX <&- >&-", 0, ""},
      {"nosuchproperty >&-", 2, "\nInvalid property\n" + kUsage},  // a failure keeps its status
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.args);
    const tarntest::RunResult r = platprop(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
  }
  EXPECT_EQ(actionLogLines().size(), 3u);
  expectRun("", 0, fullDisplay("yes", "OrmondOryx"), "");

  // Texts on standard error that are lost fail a run that would have succeeded.
  // Every close fails: the nodes' own quiet closes (how many depends on what the display reads)
  // come before the command's, which says so on standard error.
  sim("fault fru_close_data_source 5 20");
  EXPECT_EQ(platprop("-q 2>/dev/full").status, 7);
  sim("fault clear");
  EXPECT_EQ(platprop("-q 2>/dev/full").status, 0);
}

// The store's own disk full, then read-only (a small file system over the SEEPROM images, in
// a mount namespace of the test's own): each write fails at once with a number that is not
// retried, the cause is in the message log, and no temporary is left beside the image.
TEST_F(PlatpropTests, FullOrReadOnlyStoreIsNotAFlakySeeprom) {
  const std::string seeproms = root_.path("/var/opt/VLMRTARN/sim/seeprom");
  const std::string write = tarntest::builtProgram("cmd/platprop/platprop") + " -q -y ";
  const std::string script =
      "cd '" + root_.dir() + "' || exit 1; S='" + seeproms +
      "'; "
      "mount -t tmpfs -o size=64k tmpfs \"$S\" || exit 99\n"
      "dd if=/dev/zero of=\"$S/filler\" bs=4096 2>/dev/null; "
      "ls -a \"$S\" >before; " +
      write + "platformtype LYNX 2>full; echo $? >>full; ls -a \"$S\" >afterfull; " +
      "rm \"$S/filler\"; mount -o remount,ro \"$S\" || exit 99; " + write +
      "carrierplate_1200mhz_capable yes 2>readonly; echo $? >>readonly; ls -a \"$S\" >afterro";
  root_.writeFile("/store.sh", script);
  const tarntest::RunResult r = tarntest::run("unshare -rm sh '" + root_.path("/store.sh") + "'");
  if (r.status == 99 || r.status == 127 || (r.status != 0 && r.err.find("unshare") == 0))
    GTEST_SKIP() << "no mount namespace here: " << r.err;
  ASSERT_EQ(r.status, 0) << r.err;

  EXPECT_EQ(root_.readFile("/full"),
            "\nlibkeel Error: unable to create segment FD, error 12.\n"
            "\nUnable to set platformtype to value OrmondLynx\n7\n");
  EXPECT_EQ(root_.readFile("/readonly"),
            "\nlibkeel Error: unable to create segment FL, error 15.\n"
            "\nUnable to set carrierplate_1200mhz_capable to value yes\n7\n");
  // Only the image's lock file, made before the write failed, is new.
  EXPECT_EQ(root_.readFile("/afterfull"), ".\n..\nCP.img.lock\nfiller\n");
  EXPECT_EQ(root_.readFile("/afterro"), ".\n..\nCP.img.lock\n");

  // One failure each, not one per retry, with the cause.
  const std::string messages = root_.readFile("/var/opt/VLMRTARN/adm/messages");
  size_t stores = 0;
  for (size_t at = 0; (at = messages.find("cannot store SEEPROM image", at)) != std::string::npos;
       ++at)
    ++stores;
  EXPECT_EQ(stores, 2u);
  EXPECT_NE(messages.find("No space left on device"), std::string::npos);
  EXPECT_NE(messages.find("Read-only file system"), std::string::npos);
}

// A root that is not a system controller's is named with what it lacks, whatever was asked;
// nothing is created under it.
TEST_F(PlatpropTests, NotAControllersRoot) {
  const std::string program = tarntest::builtProgram("cmd/platprop/platprop");
  const std::string notRoot = "\nplatprop: ";
  root_.writeFile("/a-file", "");
  struct Case {
    std::string setting;  // how TARN_ROOT is given
    std::string root;     // as named
    std::string missing;
    const char* cause;
  };
  std::vector<Case> cases = {
      {"TARN_ROOT='" + root_.path("/nowhere") + "'", root_.path("/nowhere"), root_.path("/nowhere"),
       "No such file or directory"},
      {"TARN_ROOT='" + root_.path("/a-file") + "'", root_.path("/a-file"), root_.path("/a-file"),
       "Not a directory"},
      {"TARN_ROOT='" + root_.path("/var") + "'", root_.path("/var"),
       root_.path("/var/etc/opt/VLMRTARN"), "No such file or directory"},
      // A relative root, from a directory it is not relative to.
      {"cd '" + root_.path("/var") + "' && TARN_ROOT=" + root_.dir().substr(1),
       root_.dir().substr(1), root_.dir().substr(1), "No such file or directory"},
  };
  struct stat st {};
  if (stat("/etc/opt/VLMRTARN", &st) != 0)
    cases.push_back({"TARN_ROOT=", "/", "/etc/opt/VLMRTARN", "No such file or directory"});
  for (const Case& c : cases) {
    for (const char* args : {"", "-h", "-q -y platformtype LYNX"}) {
      SCOPED_TRACE(c.setting + " " + args);
      const tarntest::RunResult r = tarntest::run(c.setting + " " + program + " " + args);
      EXPECT_EQ(r.status, 7);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, notRoot + c.root + " is not a system controller's root: " + c.missing +
                           ": " + c.cause + "\n");
    }
  }
  EXPECT_NE(stat(root_.path("/nowhere").c_str(), &st), 0);
}

// A chassis the power control cannot read is reported as such, not as boards that are off.
TEST_F(PlatpropTests, UnreadableChassisIsNotAPowerState) {
  const std::string unknown =
      "\nCould not learn the power state of CSB 0; see the platform message log.\n";
  root_.writeFile("/var/opt/VLMRTARN/sim/chassis.json", "{ damaged");
  expectRun("", 7, kWarning, unknown);
  expectRun("-q -y platformtype LYNX", 7, "", unknown);
  EXPECT_NE(root_.readFile("/var/opt/VLMRTARN/adm/messages").find("damaged chassis description"),
            std::string::npos);
}

// One transient failure is retried after two seconds and the run succeeds.
TEST_F(PlatpropTests, TransientFailureIsRetried) {
  expectRun("-q -y platformtype LYNX", 0, "", "");
  sim("fault fru_read_field 2 1");
  expectRun("platformtype", 0, kWarning + "\nplatformtype = OrmondLynx\n", "");
}

// Writers that start together on a blank SEEPROM: each write reads, vets and stores the value
// as one step, so exactly one record of each kind is made, every refusal names the value it
// really replaced, and the action log tells the stored history in the order it happened.
TEST_F(PlatpropTests, ConcurrentWritersOnABlankSeeprom) {
  struct Writer {
    std::string property;
    std::string value;  // as stored and logged
  };
  const std::vector<std::string> types = {"OrmondOryx", "OrmondIbex", "OrmondLynx", "OrmondZebu"};
  std::vector<Writer> writers;
  for (size_t i = 0; i < 20; ++i) writers.push_back({kPlatform, types[i % types.size()]});
  for (const char* v : {"yes", "no", "yes", "no", "yes", "no"}) writers.push_back({kCarrier, v});
  const std::map<std::string, std::string> partner = {{"OrmondOryx", "OrmondLynx"},
                                                      {"OrmondLynx", "OrmondOryx"},
                                                      {"OrmondIbex", "OrmondZebu"},
                                                      {"OrmondZebu", "OrmondIbex"}};
  const std::regex logLine("Wrote ([a-z_0-9]+):([A-Za-z]+) to centerplane  .*");

  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    tarntest::TempRoot fresh;
    sim("init");
    std::string script = "cd '" + fresh.dir() + "' || exit 1; ";
    for (size_t i = 0; i < writers.size(); ++i) {
      const std::string n = std::to_string(i);
      script += "(" + tarntest::builtProgram("cmd/platprop/platprop") + " -q -y " +
                writers[i].property + " " + writers[i].value + " >out" + n + " 2>err" + n +
                "; echo $? >status" + n + ") & ";
    }
    script += "wait";
    ASSERT_EQ(tarntest::run(script).status, 0);

    // The log's platform types, replayed from a blank SEEPROM (the platform reports its
    // default type), are each allowed by the one before; the last is what is stored.
    std::vector<std::string> platformLog;
    std::vector<std::string> carrierLog;
    std::string contents = fresh.readFile(kActionLog);
    for (size_t start = 0, nl; (nl = contents.find('\n', start)) != std::string::npos;
         start = nl + 1) {
      std::smatch m;
      const std::string line = contents.substr(start, nl - start);
      ASSERT_TRUE(std::regex_match(line, m, logLine)) << line;
      (m[1] == kPlatform ? platformLog : carrierLog).push_back(m[2]);
    }
    for (size_t i = 1; i < platformLog.size(); ++i)
      EXPECT_TRUE(platformLog[i] == platformLog[i - 1] ||
                  partner.at(platformLog[i - 1]) == platformLog[i])
          << platformLog[i - 1] << " then " << platformLog[i];

    size_t platformWrites = 0;
    size_t carrierWrites = 0;
    for (size_t i = 0; i < writers.size(); ++i) {
      const std::string n = std::to_string(i);
      const std::string status = fresh.readFile("/status" + n);
      const std::string err = fresh.readFile("/err" + n);
      SCOPED_TRACE(writers[i].property + " " + writers[i].value + ": " + err);
      EXPECT_EQ(fresh.readFile("/out" + n), "");
      if (status == "0\n") {
        EXPECT_EQ(err, "");
        ++(writers[i].property == kPlatform ? platformWrites : carrierWrites);
        continue;
      }
      // Only a platform type can be refused, and only by a type really stored before it.
      ASSERT_EQ(status, "7\n");
      ASSERT_EQ(writers[i].property, kPlatform);
      std::smatch m;
      ASSERT_TRUE(std::regex_match(
          err, m,
          std::regex("\nThis is not an allowable upgrade: ([A-Za-z]+) to " + writers[i].value +
                     "\nUnable to set platformtype to value " + writers[i].value + "\n")));
      EXPECT_NE(std::find(platformLog.begin(), platformLog.end(), m[1].str()), platformLog.end());
      EXPECT_NE(partner.at(m[1].str()), writers[i].value);
    }
    EXPECT_EQ(platformLog.size(), platformWrites);
    EXPECT_EQ(carrierLog.size(), carrierWrites);
    EXPECT_EQ(carrierWrites, 6u);

    Centerplane cp;
    EXPECT_EQ(cp.records("FD", "PlatformR"), 1u);
    EXPECT_EQ(cp.records("FL", "FRU_Props_Private2R"), 1u);
    ASSERT_FALSE(platformLog.empty());
    EXPECT_EQ(cp.platformName(), platformLog.back());
    const auto properties = cp.field("FL", "/FRU_Props_Private2R/Properties");
    ASSERT_TRUE(properties);
    EXPECT_EQ((*properties)[0], carrierLog.back() == "yes" ? 1 : 0);
  }
}

}  // namespace
