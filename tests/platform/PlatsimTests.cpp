// platsim end to end: the command against a fresh root, checked through its output, the files
// it leaves and what the FRU library then sees.

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "TestSupport.h"
#include "keel/libkeel.h"
#include "sim/Chassis.h"
#include "sim/DurableFile.h"
#include "sim/FaultFile.h"
#include "sim/FileLock.h"
#include "sim/FruTree.h"
#include "sim/SeepromImage.h"

namespace {

using tarntest::RunResult;

// Runs the built platsim command and checks it from three sides: its exit status and output, the
// files under the root, and what the FRU library and sim classes in the test process then read.
// The fixture gives each test a new root, and most tests call init() first to fill it, since the
// other commands work on the chassis description stored there. Changes travel through files: the
// command writes the description, a SEEPROM image or a fault, and the test process reads it back.
// OpenContainer covers the library side, opening the data source and walking to one container
// whose fields are then read or written.
class Platsim : public ::testing::Test {
 protected:
  // args is a command line with shell quoting, not a list of words. Container paths holding '?'
  // therefore go in single quotes, and '' passes an empty argument.
  RunResult platsim(const std::string& args) {
    return tarntest::runBuilt("tools/platsim/platsim", args);
  }
  // The ASSERT needs a void function, so nothing is returned. A fatal failure here leaves init()
  // but not the test that called it.
  void init(const std::string& options = "") {
    const RunResult r = platsim("init " + options);
    ASSERT_EQ(r.status, 0) << r.err;
  }
  std::string description() { return root_.readFile("/var/opt/VLMRTARN/sim/chassis.json"); }
  // GoogleTest builds a new fixture for each test, so no test sees the chassis, images or faults
  // of another. While it is the latest root made, the TARN_ROOT variable names it, which is how
  // the command finds it without --root.
  tarntest::TempRoot root_;
};

TEST_F(Platsim, InitMakesAWholeSystemController) {
  init();
  for (const char* dir :
       {"/var/opt/VLMRTARN/sim/seeprom", "/var/opt/VLMRTARN/TARN1.4.1/adm/platform",
        "/var/opt/VLMRTARN/adm", "/opt/VLMRTARN/lib/locale"}) {
    SCOPED_TRACE(dir);
    EXPECT_TRUE(std::filesystem::is_directory(root_.path(dir)));
  }
  // The expected file names the group the test runs under, so the check holds for whichever
  // account runs it. getgrgid returns null for a gid without an entry, hence the ASSERT before
  // gr_name is used.
  const group* g = getgrgid(getgid());
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(root_.readFile("/etc/opt/VLMRTARN/.tarn_groups"),
            std::string("platsvc:") + g->gr_name + "\n");
  // Loaded in the test process, so this checks what init stored rather than what it printed.
  const sim::Chassis chassis = sim::Chassis::load();
  EXPECT_EQ(chassis.platformType(), "OrmondServer");
  for (const char* unit : {"CP", "CS0", "CS1", "SC0", "SC1", "EX0", "SB0", "IO0"}) {
    SCOPED_TRACE(unit);
    EXPECT_TRUE(chassis.seepromsAnswer(unit));
  }
  // One blank image per container.
  const RunResult list = platsim("fru list");
  ASSERT_EQ(list.status, 0);
  size_t containers = 0;
  std::istringstream lines(list.out);
  // The list prints one container a line, so the line count is the container count.
  for (std::string line; std::getline(lines, line);) ++containers;
  size_t images = 0;
  // Counts .img files alone, because lock files such as CP.img.lock may lie next to the images.
  // Each comparison adds 0 or 1.
  for (const auto& e : std::filesystem::directory_iterator(sim::Chassis::seepromDirectory()))
    images += e.path().extension() == ".img";
  EXPECT_EQ(images, containers);
  const RunResult dump = platsim("fru dump /frutree/chassis/CP");
  EXPECT_EQ(dump.out, "/frutree/chassis/CP\ncapacity 8192 bytes, 0 segments\n");
}

TEST_F(Platsim, InitRefusesToReplaceARootUnlessForced) {
  init();
  // CS1 off is a mark that a fresh chassis does not carry. If the refused init rewrote the
  // description, the comparison with the saved text would show it.
  ASSERT_EQ(platsim("power CS1 off").status, 0);
  const std::string before = description();
  const RunResult again = platsim("init");
  EXPECT_NE(again.status, 0);
  EXPECT_NE(again.err.find("--force"), std::string::npos);
  EXPECT_EQ(description(), before);
  init("--force --full");
  // CS1 answering again proves that the marked chassis was replaced, and IO17 being present proves
  // that --full was honoured along with --force.
  EXPECT_TRUE(sim::Chassis::load().seepromsAnswer("CS1"));
  EXPECT_TRUE(sim::Chassis::load().isPresent("IO17"));
}

TEST_F(Platsim, FullChassisReachesEveryComponentPath) {
  init("--full");
  const RunResult list = platsim("fru list");
  ASSERT_EQ(list.status, 0);
  std::set<std::string> paths;
  std::istringstream lines(list.out);
  for (std::string line; std::getline(lines, line);) paths.insert(line);
  // One path of every kind of component the system names.
  constexpr const char* kPaths[] = {
      "/frutree/chassis/CP",
      "/frutree/chassis/CP/ex3?Label=ex3/EXB",
      "/frutree/chassis/CP/ex3?Label=ex3/EXB/sb3?Label=sb3/CPU",
      "/frutree/chassis/CP/ex0?Label=ex0/EXB/sb0?Label=sb0/CPU/p3?Label=p3/b1?Label=b1/d3?Label=d3/"
      "DIMM",
      "/frutree/chassis/CP/ex0?Label=ex0/EXB/sb0?Label=sb0/CPU/p3?Label=p3/e3?Label=e3/ECACHE",
      "/frutree/chassis/CP/ex0?Label=ex0/EXB/io0?Label=io0/HPCI",
      "/frutree/chassis/CP/ex1?Label=ex1/EXB/io1?Label=io1/MCPU",
      "/frutree/chassis/CP/ex2?Label=ex2/EXB/io2?Label=io2/WPCI",
      "/frutree/chassis/CP/ex3?Label=ex3/EXB/io3?Label=io3/HPCI+",
      "/frutree/chassis/CP/ex1?Label=ex1/EXB/io1?Label=io1/MCPU/p1?Label=p1/e3?Label=e3/ECACHE",
      "/frutree/chassis/CP/ex0?Label=ex0/EXB/io0?Label=io0/HPCI/c3v2?Label=c3v2/C3V",
      "/frutree/chassis/CP/ex2?Label=ex2/EXB/io2?Label=io2/WPCI/c3v0?Label=c3v0/C3V",
      "/frutree/chassis/CP/ex3?Label=ex3/EXB/io3?Label=io3/HPCI+/c3v0?Label=c3v0/C3V",
      "/frutree/chassis/CP/ex0?Label=ex0/EXB/io0?Label=io0/HPCI/c5v1?Label=c5v1/C5V",
      "/frutree/chassis/CP/ex2?Label=ex2/EXB/io2?Label=io2/WPCI/c5v0?Label=c5v0/C5V",
      "/frutree/chassis/CP/ex3?Label=ex3/EXB/io3?Label=io3/HPCI+/c5v1?Label=c5v1/C5V",
      "/frutree/chassis/CP/ex3?Label=ex3/EXB/io3?Label=io3/HPCI+/c3v2?Label=c3v2/C3VX",
      "/frutree/chassis/CP/ex2?Label=ex2/EXB/io2?Label=io2/WPCI/par1?Label=par1/PARS",
      "/frutree/chassis/CP/ex0?Label=ex0/EXB/io0?Label=io0/HPCI/mezz0?Label=mezz0/MEZZ",
      "/frutree/chassis/CP/ex3?Label=ex3/EXB/io3?Label=io3/HPCI+/mezz0?Label=mezz0/MEZZX",
      "/frutree/chassis/CP/ex2?Label=ex2/EXB/io2?Label=io2/WPCI/wcidimm1?Label=wcidimm1/WSBDIMM",
      "/frutree/chassis/CP/ex17?Label=ex17/EXB/cdcdimm0?Label=cdcdimm0/CDCDIMM",
      "/frutree/chassis/CP/cs1?Label=cs1/CSB",
      "/frutree/chassis/CP/cs1?Label=cs1/CSB/sc1?Label=sc1/SC",
      "/frutree/chassis/CP/cs0?Label=cs0/CSB/scper0?Label=scper0/SCPER",
      "/frutree/chassis/ft7?Label=ft7/FANTRAY",
      "/frutree/chassis/ps5?Label=ps5/PS",
  };
  // In a set count() is 0 or 1, so this checks that each path is listed, whatever the order of the
  // lines and whatever else is listed.
  for (const char* path : kPaths) EXPECT_EQ(paths.count(path), 1u) << path;
}

TEST_F(Platsim, ChangesReachTheModel) {
  init();
  // The unit is given in lower case on purpose: it must reach the same CS0 that the model is asked
  // about below.
  ASSERT_EQ(platsim("power cs0 off").status, 0);
  ASSERT_EQ(platsim("ready SB2 no").status, 0);
  ASSERT_EQ(platsim("board IO1 WPCI").status, 0);
  ASSERT_EQ(platsim("board SB3 none").status, 0);
  ASSERT_EQ(platsim("platform-type OrmondZebu").status, 0);
  sim::Chassis chassis = sim::Chassis::load();
  EXPECT_FALSE(chassis.unit("CS0")->powered);
  // SB2 is still in its slot but not ready, which is enough to keep its SEEPROMs from answering.
  EXPECT_FALSE(chassis.seepromsAnswer("SB2"));
  EXPECT_EQ(chassis.boardType("IO1"), "WPCI");
  // An empty board type is how the model reports an empty slot.
  EXPECT_EQ(chassis.boardType("SB3"), "");
  EXPECT_EQ(chassis.platformType(), "OrmondZebu");
  const RunResult show = platsim("show");
  EXPECT_NE(show.out.find("platform type: OrmondZebu"), std::string::npos);
  EXPECT_NE(show.out.find("IO1      WPCI     on"), std::string::npos);
  // The trailing space matches the padded unit column, as in the IO1 row above, so this looks for
  // a row of SB3 and finds none.
  EXPECT_EQ(show.out.find("SB3 "), std::string::npos);
  // A new board arrives with blank SEEPROMs; a removed one takes its own along.
  EXPECT_TRUE(std::filesystem::exists(sim::Chassis::seepromDirectory() +
                                      "/CP_ex1_EXB_io1_WPCI_par0_PARS.img"));
  EXPECT_FALSE(
      std::filesystem::exists(sim::Chassis::seepromDirectory() + "/CP_ex3_EXB_sb3_CPU.img"));
}

TEST_F(Platsim, ABoardIsReplacedOnlyBetweenWritesOfItsSeeprom) {
  init();
  const std::string image = sim::Chassis::seepromDirectory() + "/CP_ex1_EXB_io1_MCPU.img";
  // Asks about the lock file by its path. Had the command removed or recreated that file, the path
  // would name a file nobody holds, and the check below would fail.
  auto lockedElsewhere = [&] { return tarntest::lockHeldElsewhere(image + ".lock"); };
  // Declared outside the inner block because both outlive the writer's lock. The thread fills the
  // result, and it is read only after join(), so the two threads do not touch it at once.
  RunResult replaced;
  std::thread replacing;
  {
    sim::FileLock writer(image + ".lock");  // a FRU library write of the old board under way
    replacing = std::thread([&] { replaced = platsim("board IO1 WPCI"); });
    // Gives the command half a second to reach the lock. If it starts later than that, the old
    // image is still there and the lock still held, so a slow machine does not make the checks
    // below fail.
    usleep(500000);
    // The replacement waits for the write; the lock it waits on is still the writers' one.
    EXPECT_TRUE(std::filesystem::exists(image));
    EXPECT_TRUE(lockedElsewhere());
  }
  // The join must come after the block that holds the lock. Inside it, the command would wait for
  // the lock while the test waited for the command, and neither would go on.
  replacing.join();
  ASSERT_EQ(replaced.status, 0) << replaced.err;
  EXPECT_FALSE(std::filesystem::exists(image));
  EXPECT_TRUE(
      std::filesystem::exists(sim::Chassis::seepromDirectory() + "/CP_ex1_EXB_io1_WPCI.img"));
}

TEST_F(Platsim, BadInputChangesNothing) {
  init();
  const std::string before = description();
  // args is the command line, status the expected exit status, and message a part of the expected
  // error text.
  struct Case {
    const char* args;
    int status;
    const char* message;
  };
  // Status 1 marks well-formed power, board and remove requests that the chassis itself refuses,
  // such as a board that does not fit its slot. The other cases give 2: unknown names, missing or
  // malformed arguments, numbers out of range, and FRU paths or segments that do not exist.
  constexpr Case kCases[] = {
      {"power XY3 on", 2, "unknown unit \"XY3\""},
      {"power SB18 on", 2, "unknown unit \"SB18\""},
      {"power CS0 maybe", 2, "neither on nor off"},
      {"power SB7 off", 1, "unit SB7 is not present"},
      {"ready SB0", 2, "missing argument"},
      {"board SB0 HPCI", 1, "does not fit SB0"},
      {"board EX0 CPU", 1, "is not an SB or IO slot"},
      {"board SB9 CPU", 1, "needs expander EX9"},
      {"board SB9 ''", 1, "board type \"\" does not fit SB9"},
      {"remove EX0", 1, "sits on EX0"},
      {"frobnicate", 2, "unknown command \"frobnicate\""},
      {"fru explode", 2, "unknown command \"fru explode\""},
      {"fru dump /frutree/chassis/XX", 2, "no FRU node"},
      {"fru dump /frutree/chassis", 2, "is not a container"},
      {"fru corrupt /frutree/chassis/CP ST", 2, "no segment \"ST\""},
      {"fault fru_frobnicate 2 1", 2, "no FRU library operation"},
      {"fault fru_read_field 99 1", 2, "out of range"},
      {"fault fru_read_field 2 x", 2, "bad count"},
      {"fault fru_read_field 0 1", 2, "error number 0 is out of range (1 to 22)"},
      {"fault fru_read_field 2 0", 2, "count 0 is out of range"},
      {"--bogus show", 2, "unknown option"},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.args);
    const RunResult r = platsim(k.args);
    EXPECT_EQ(r.status, k.status);
    EXPECT_NE(r.err.find(k.message), std::string::npos) << r.err;
    // The first newline must also be the last character: "ab\n" has it at 2, which is 3 - 1. For
    // empty text both sides would be npos and compare equal, but the message check above already
    // rules empty text out.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "not one line: " << r.err;
    EXPECT_TRUE(r.out.empty());
  }
  EXPECT_EQ(description(), before);
  // Several of the cases are fault commands with a bad operation, error number or count, and none
  // of them may leave a fault behind for the library.
  EXPECT_TRUE(sim::pendingFaults().empty());
  // Valid JSON with a number where the units object belongs, so it is the content that is
  // rejected, not the syntax. The command line is correct, hence status 1 and not 2.
  root_.writeFile("/var/opt/VLMRTARN/sim/chassis.json", "{\"format\": 1, \"units\": 3}");
  const RunResult damaged = platsim("power CS0 off");
  EXPECT_EQ(damaged.status, 1);
  EXPECT_NE(damaged.err.find("damaged chassis description"), std::string::npos) << damaged.err;
  // What the damage holds is named on the same line, controls escaped.
  root_.writeFile("/var/opt/VLMRTARN/sim/chassis.json",
                  "{\"format\": 1, \"platformType\": \"X\", \"units\": {\"S\\nB\\u001b[2J\": {}}}");
  const RunResult hostile = platsim("show");
  EXPECT_EQ(hostile.status, 1);
  // The unit name holds a line break, which would split the message in two if it were printed raw.
  // Escaped as \x0a it stays on one line.
  EXPECT_EQ(hostile.err.find('\n'), hostile.err.size() - 1) << hostile.err;
  EXPECT_NE(hostile.err.find("unknown unit \"S\\x0aB\\x1b[2J\""), std::string::npos) << hostile.err;
}

TEST_F(Platsim, HelpGoesToStandardOutput) {
  // There is no init() here: help has to work on a root that holds no chassis yet.
  for (const char* args : {"--help", "power --help", "fru --help", "fru dump --help"}) {
    SCOPED_TRACE(args);
    const RunResult r = platsim(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("usage: platsim"), std::string::npos);
    EXPECT_TRUE(r.err.empty());
  }
  EXPECT_NE(platsim("fru dump --help").out.find("fru dump <container path>"), std::string::npos);
  // Without a command the same usage text is an error, so it goes to standard error with status 2.
  const RunResult none = platsim("");
  EXPECT_EQ(none.status, 2);
  EXPECT_NE(none.err.find("usage: platsim"), std::string::npos);
}

TEST_F(Platsim, RootOptionOverridesTheEnvironment) {
  tarntest::TempRoot other;  // now TARN_ROOT names this one
  const RunResult r = platsim("--root " + root_.dir() + " init");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(std::filesystem::exists(root_.path("/var/opt/VLMRTARN/sim/chassis.json")));
  // The root named by the environment must stay untouched, not merely be used less.
  EXPECT_FALSE(std::filesystem::exists(other.path("/var/opt/VLMRTARN/sim")));
}

TEST_F(Platsim, CorruptAndFaultReachTheLibrary) {
  init();
  ASSERT_EQ(fru_open_data_source("plix", 0), FRU_SUCCESS);
  // node is reused on the way down: first the root, then, once chassis is known, the CP container.
  // chassis keeps its handle for the fru_get_child calls at the end.
  fru_nodehdl_t node = 0, chassis = 0;
  ASSERT_EQ(fru_get_root(&node), FRU_SUCCESS);
  ASSERT_EQ(fru_get_child(node, &chassis), FRU_SUCCESS);
  ASSERT_EQ(fru_get_child(chassis, &node), FRU_SUCCESS);  // CP
  // Version 1, name ST, descriptor 0x49FF and size 148, the same values the dump prints for the
  // segment below.
  fru_segdef_t def{1, {'S', 'T', 0, 0}, 0x49FF, 148, 0, 0};
  ASSERT_EQ(fru_create_segment(node, &def), FRU_SUCCESS);
  ASSERT_EQ(fru_add_element(node, "ST", "Status_CurrentR"), FRU_SUCCESS);
  // Integers cross the library as 8 bytes, most significant first, whatever width is stored. This
  // is 0xC0, and it takes one byte in the image.
  unsigned char status[8] = {0, 0, 0, 0, 0, 0, 0, 0xC0};
  ASSERT_EQ(
      fru_update_field(node, const_cast<char*>("ST"), 0, "/Status_CurrentR/Status", status, 8),
      FRU_SUCCESS);
  // The 9 used bytes are a 4-byte tag, the 4-byte time stamp and the 1-byte status. The time was
  // not written and reads as 0.
  const RunResult dump = platsim("fru dump /frutree/chassis/CP");
  EXPECT_NE(dump.out.find("segment ST: size 148, descriptor 0x000049ff, version 1\n"
                          "  used 9 bytes\n  record Status_CurrentR\n"
                          "    UNIX_Timestamp32 = 0 (0x00000000)\n"
                          "    Status = 192 (0xc0)\n"),
            std::string::npos)
      << dump.out;
  // The source stays open while another process damages the image, so the reads below show that
  // the library notices the change. Damage to a record gives FRU_DATA_CORRUPT, damage to the
  // segment FRU_SEGMENT_CORRUPT.
  ASSERT_EQ(platsim("fru corrupt /frutree/chassis/CP ST Status_CurrentR").status, 0);
  char* st = const_cast<char*>("ST");
  void* bytes = nullptr;
  size_t size = 0;
  EXPECT_EQ(fru_read_field(node, &st, 0, "/Status_CurrentR/Status", &bytes, &size, nullptr),
            FRU_DATA_CORRUPT);
  // This comes on top of the damaged record. The segment error is the one reported, so it takes
  // precedence over the record's.
  ASSERT_EQ(platsim("fru corrupt /frutree/chassis/CP ST").status, 0);
  char* seg = const_cast<char*>("ST");
  void* data = nullptr;
  size_t length = 0;
  EXPECT_EQ(fru_read_field(node, &seg, 0, "/Status_CurrentR/Status", &data, &length, nullptr),
            FRU_SEGMENT_CORRUPT);
  EXPECT_NE(platsim("fru dump /frutree/chassis/CP").out.find("corrupt"), std::string::npos);
  ASSERT_EQ(platsim("fault fru_get_child 21 2").status, 0);
  EXPECT_NE(platsim("show").out.find("fault: next 2 calls of fru_get_child return 21"),
            std::string::npos);
  fru_nodehdl_t child = 0;
  // The count of 2 is used up one call at a time: two calls fail with error 21, which is
  // FRU_FAILURE, and the third goes through. The show command above did not consume any of it.
  EXPECT_EQ(fru_get_child(chassis, &child), FRU_FAILURE);
  EXPECT_EQ(fru_get_child(chassis, &child), FRU_FAILURE);
  EXPECT_EQ(fru_get_child(chassis, &child), FRU_SUCCESS);
  // Five failures are set and cleared before any is used, so the very next call must succeed.
  ASSERT_EQ(platsim("fault fru_get_child 2 5").status, 0);
  ASSERT_EQ(platsim("fault clear").status, 0);
  EXPECT_EQ(fru_get_child(chassis, &child), FRU_SUCCESS);
  EXPECT_EQ(fru_close_data_source(), FRU_SUCCESS);
}

TEST_F(Platsim, DumpEscapesWhatTheImageNames) {
  // Names are read from the image as stored: a damaged or hostile one must not reach the
  // terminal as control sequences.
  init();
  // The image is built from the sim classes and written straight to the file, which puts names
  // with control characters into it without asking the command or the library to accept them.
  sim::SeepromImage image;
  sim::Segment segment;
  segment.name = "\x1b]";
  segment.size = 100;
  sim::StoredRecord record;
  record.name = "R\x1b[2J";
  segment.setRecords({record});
  // push_back stores a copy, so the segment must have its name, size and records before this line.
  image.segments().push_back(segment);
  sim::replaceFileDurably(sim::Chassis::seepromDirectory() + "/CP.img", image.serialize());
  const RunResult dump = platsim("fru dump /frutree/chassis/CP");
  ASSERT_EQ(dump.status, 0) << dump.err;
  // No raw escape byte may appear anywhere in the output. The two checks after it make sure that
  // the names were printed escaped and not dropped.
  EXPECT_EQ(dump.out.find('\x1b'), std::string::npos);
  EXPECT_NE(dump.out.find("segment \\x1b]: size 100"), std::string::npos) << dump.out;
  EXPECT_NE(dump.out.find("record R\\x1b[2J"), std::string::npos) << dump.out;
}

// The library's view of one container of the stored chassis, opened and walked to.
class OpenContainer {
 public:
  // Walks from the root node, which stands for the first path component, one component at a time.
  // For /frutree/chassis/CP the first slash found is at 8, giving the step "chassis", and the next
  // at 16 gives "CP". EXPECT is used because the ASSERT macros return a value-less statement that
  // GoogleTest does not allow in constructors.
  explicit OpenContainer(const std::string& path) {
    EXPECT_EQ(fru_open_data_source("plix", 0), FRU_SUCCESS);
    EXPECT_EQ(fru_get_root(&node_), FRU_SUCCESS);
    for (size_t at = path.find('/', 1); at != std::string::npos;) {
      const size_t end = path.find('/', at + 1);
      // On the last component end is npos. The length is then a huge number, which substr cuts at
      // the end of the string, and at = npos ends the loop.
      const std::string step = path.substr(at + 1, end - at - 1);
      fru_nodehdl_t child = 0;
      EXPECT_EQ(fru_get_child(node_, &child), FRU_SUCCESS) << step;
      // Compares the first child and then its peers with the whole step, including a part such as
      // "?Label=ex0". When the peers run out the walk stops, and node_ stays at the last component
      // that matched.
      while (name(child) != step)
        if (fru_get_peer(child, &child) != FRU_SUCCESS) return;
      node_ = child;
      at = end;
    }
  }
  // The calls take no handle for the source, so it is shared by the whole process and open for as
  // long as this object lives. Tests use inner blocks to end that time early.
  ~OpenContainer() { fru_close_data_source(); }
  // A copy would close the same source a second time when destroyed.
  OpenContainer(const OpenContainer&) = delete;
  OpenContainer& operator=(const OpenContainer&) = delete;

  // The library allocates the buffer and the caller owns it, so the bytes are copied out before it
  // is freed. A null buffer gives an empty string.
  std::string read(const char* segment, const char* path, fru_errno_t expected = FRU_SUCCESS) {
    char* seg = const_cast<char*>(segment);
    void* data = nullptr;
    size_t length = 0;
    EXPECT_EQ(fru_read_field(node_, &seg, 0, path, &data, &length, nullptr), expected) << path;
    const std::string bytes = data ? std::string(static_cast<char*>(data), length) : "";
    free(data);
    return bytes;
  }
  // data is taken by value because the library wants a pointer to non-const bytes. Empty data
  // becomes a null pointer with length 0, the form used to add an instance through a path ending
  // in "[+]".
  fru_errno_t write(const char* segment, const std::string& path, std::string data) {
    return fru_update_field(node_, const_cast<char*>(segment), 0, path.c_str(),
                            data.empty() ? nullptr : &data[0], data.size());
  }
  fru_nodehdl_t node() const { return node_; }

 private:
  // The name is also allocated for the caller, hence the copy and the free.
  static std::string name(fru_nodehdl_t node) {
    char* text = nullptr;
    fru_get_name_from_hdl(node, &text);
    const std::string copy = text ? text : "";
    free(text);
    return copy;
  }
  fru_nodehdl_t node_ = 0;
};

// The 8-byte form in which integer fields are exchanged, most significant byte first. The loop
// fills from the last byte backwards, so be64(0x3e) is seven zero bytes and then 0x3e.
std::string be64(uint64_t v) {
  std::string out(8, '\0');
  for (int i = 7; i >= 0; --i, v >>= 8) out[static_cast<size_t>(i)] = static_cast<char>(v & 0xFF);
  return out;
}

// Text fields read back at their full width, filled with zero bytes: padded("p", 7) is "p" and six
// of them. The text must not be longer than width, since the unsigned difference would wrap.
std::string padded(const std::string& text, size_t width) {
  return text + std::string(width - text.size(), '\0');
}

constexpr const char* kCpu = "/frutree/chassis/CP/ex0?Label=ex0/EXB/sb0?Label=sb0/CPU";
// The path is quoted because it holds '?', a shell wildcard. --time is left out so that a test can
// add its own or rely on the default. The part and serial numbers fill their 7 and 6 bytes
// exactly, while the description is shorter than its field.
const std::string kSetMan = std::string("fru set-man '") + kCpu +
                            "' --description 'CPU board' --location 'Plant 7' --part-no 5017999 "
                            "--serial-no A12345 --vendor 0x3e --dash 01 --rev 05 "
                            "--shortname CPUB";

TEST_F(Platsim, SetManStagesAManufacturingRecordTheLibraryReads) {
  init();
  const RunResult first = platsim(kSetMan + " --time 0x80000000");
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_TRUE(first.out.empty() && first.err.empty());
  {
    OpenContainer cpu(kCpu);
    fru_segdef_t def{};
    // The test creates no SD segment itself, so finding one shows that set-man made it.
    ASSERT_EQ(fru_get_segment_def(cpu.node(), "SD", &def), FRU_SUCCESS);
    EXPECT_EQ(def.size, 512u);
    EXPECT_EQ(def.desc, 0x49FFu);
    // The time stamp reads back sign-extended, its low 32 bits as given.
    EXPECT_EQ(cpu.read("SD", "/ManR/UNIX_Timestamp32"), be64(0xFFFFFFFF80000000));
    EXPECT_EQ(cpu.read("SD", "/ManR/Vendor_Name"), be64(0x3e));
    EXPECT_EQ(cpu.read("SD", "/ManR/Fru_Description"), padded("CPU board", 80));
    EXPECT_EQ(cpu.read("SD", "/ManR/Manufacture_Loc"), padded("Plant 7", 64));
    EXPECT_EQ(cpu.read("SD", "/ManR/Velmar_Part_No"), "5017999");
    EXPECT_EQ(cpu.read("SD", "/ManR/Velmar_Serial_No"), "A12345");
    EXPECT_EQ(cpu.read("SD", "/ManR/Initial_HW_Dash_Level"), "01");
    EXPECT_EQ(cpu.read("SD", "/ManR/Initial_HW_Rev_Level"), "05");
    EXPECT_EQ(cpu.read("SD", "/ManR/Fru_Shortname"), padded("CPUB", 16));
  }
  // Staged again, the record is replaced, not added, and the time is now by default.
  const RunResult again = platsim(std::string("fru set-man '") + kCpu +
                                  "' --description d --location l --part-no p --serial-no s "
                                  "--vendor 7 --dash a --rev b --shortname n");
  ASSERT_EQ(again.status, 0) << again.err;
  OpenContainer cpu(kCpu);
  fru_strlist_t list{};
  ASSERT_EQ(fru_list_elems_in(cpu.node(), "SD", &list), FRU_SUCCESS);
  ASSERT_EQ(list.num, 1u);
  EXPECT_STREQ(list.strs[0], "ManR");
  fru_destroy_strlist(&list);
  // One character replaces the seven of "5017999". Zero padding shows that nothing of the old
  // value is left behind it.
  EXPECT_EQ(cpu.read("SD", "/ManR/Velmar_Part_No"), padded("p", 7));
  EXPECT_EQ(cpu.read("SD", "/ManR/Fru_Shortname"), padded("n", 16));
  const std::string stamp = cpu.read("SD", "/ManR/UNIX_Timestamp32");
  uint64_t seconds = 0;
  // Joins the 8 bytes back into a number, the reverse of be64. The cast to unsigned char keeps
  // bytes above 0x7F from being sign-extended into the higher bits.
  for (char c : stamp) seconds = (seconds << 8) | static_cast<unsigned char>(c);
  // A moment in 2020, so the default must be a real clock reading and not 0.
  EXPECT_GT(seconds, 1600000000u);
  const RunResult dump = platsim(std::string("fru dump '") + kCpu + "'");
  // 189 is a 4-byte tag plus the fields of 4, 80, 64, 7, 6, 4, 2, 2 and 16 bytes, which make 185.
  // A record added instead of replaced would raise it.
  EXPECT_NE(dump.out.find("segment SD: size 512, descriptor 0x000049ff, version 1\n"
                          "  used 189 bytes\n  record ManR\n"),
            std::string::npos)
      << dump.out;
}

TEST_F(Platsim, SetManRefusesBadInputAndChangesNothing) {
  init();
  // A good record is staged first, so that the image compared below has content a refused command
  // could spoil.
  ASSERT_EQ(platsim(kSetMan).status, 0);
  const std::string image = sim::Chassis::seepromDirectory() + "/" + sim::FruTree::imageName(kCpu);
  std::string before;
  ASSERT_TRUE(sim::readWholeFile(image, before));
  const std::string cpu = std::string("fru set-man '") + kCpu + "' ";
  const std::string rest =
      "--location l --part-no p --serial-no s --vendor 7 --dash a --rev b --shortname n";
  struct Case {
    std::string args;
    int status;
    const char* message;
  };
  // The limits are tried one step past their end: 81 bytes for a field of 80, 8 for one of 7, and
  // 0x100000000 for 32 bits. The last case puts a line break in one value and an error in another,
  // and the message must still be one line.
  const Case kCases[] = {
      {"fru set-man", 2, "missing argument"},
      {"fru set-man /frutree/chassis/XX --description d " + rest, 2, "no FRU node"},
      {"fru set-man /frutree/chassis --description d " + rest, 2, "is not a container"},
      {cpu + rest, 2, "missing --description"},
      {cpu + "--description d --description e " + rest, 2, "--description given twice"},
      {cpu + "--colour red --description d " + rest, 2, "unexpected argument \"--colour\""},
      {cpu + rest + " --description", 2, "missing value of --description"},
      {cpu + "--description " + std::string(81, 'x') + " " + rest, 2,
       "Fru_Description holds at most 80 bytes, not 81"},
      {cpu + "--description d --location l --part-no 50179990 --serial-no s --vendor 7 "
             "--dash a --rev b --shortname n",
       2, "Velmar_Part_No holds at most 7 bytes, not 8"},
      {cpu + "--description d " + rest + " --time 0x100000000", 2, "does not fit 32 bits"},
      {cpu + "--description d " + rest + " --time -1", 2, "bad number \"-1\" for --time"},
      {cpu + "--description d --location l --part-no p --serial-no s --vendor 0xg --dash a "
             "--rev b --shortname n",
       2, "bad number \"0xg\" for --vendor"},
      {cpu + "--description 'a\nb' --location l --part-no 12345678 --serial-no s --vendor 7 "
             "--dash a --rev b --shortname n",
       2, "Velmar_Part_No"},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.args);
    const RunResult r = platsim(k.args);
    EXPECT_EQ(r.status, k.status);
    EXPECT_NE(r.err.find(k.message), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "not one line: " << r.err;
    EXPECT_TRUE(r.out.empty());
  }
  std::string after;
  ASSERT_TRUE(sim::readWholeFile(image, after));
  EXPECT_EQ(after, before);
  // A damaged SD is left for the recovery to find, not overwritten.
  ASSERT_EQ(platsim(std::string("fru corrupt '") + kCpu + "' SD").status, 0);
  // The image is read again because the corrupt command has just changed it. What set-man must now
  // preserve is the damaged state.
  ASSERT_TRUE(sim::readWholeFile(image, before));
  const RunResult damaged = platsim(kSetMan);
  EXPECT_EQ(damaged.status, 1);
  EXPECT_NE(damaged.err.find("segment SD is damaged"), std::string::npos) << damaged.err;
  ASSERT_TRUE(sim::readWholeFile(image, after));
  EXPECT_EQ(after, before);
}

// The status records as the system reads them: times, maps and event codes decoded.
TEST_F(Platsim, DumpDecodesTheStatusRecords) {
  init();
  {
    // The block closes the data source before the dump runs.
    OpenContainer cp("/frutree/chassis/CP");
    fru_segdef_t st{1, {'S', 'T', 0, 0}, 0x49FF, 148, 0, 0};
    fru_segdef_t fd{1, {'F', 'D', 0, 0}, 0x6DFF, 2949, 0, 0};
    ASSERT_EQ(fru_create_segment(cp.node(), &st), FRU_SUCCESS);
    ASSERT_EQ(fru_create_segment(cp.node(), &fd), FRU_SUCCESS);
    ASSERT_EQ(fru_add_element(cp.node(), "ST", "Status_CurrentR"), FRU_SUCCESS);
    ASSERT_EQ(fru_add_element(cp.node(), "ST", "Status_Proxy1R"), FRU_SUCCESS);
    ASSERT_EQ(fru_add_element(cp.node(), "FD", "Status_EventsR"), FRU_SUCCESS);
    ASSERT_EQ(cp.write("ST", "/Status_CurrentR/UNIX_Timestamp32", be64(1700000000)), FRU_SUCCESS);
    ASSERT_EQ(cp.write("ST", "/Status_CurrentR/Status", be64(0xC0)), FRU_SUCCESS);
    ASSERT_EQ(cp.write("ST", "/Status_Proxy1R/Version", be64(1)), FRU_SUCCESS);
    // Each byte covers two sub-components, the odd number in its high half and the even in its low
    // half, so 31 bytes cover 62. A half holds the upper four bits of a status: 0x2 in byte 0 is
    // 0x20 for sub-component 1, and 0xc in byte 30 is 0xc0 for 62.
    std::string map(31, '\0');
    map[0] = '\x20';   // sub-component 1 suspect
    map[30] = '\x0c';  // sub-component 62 faulty
    ASSERT_EQ(cp.write("ST", "/Status_Proxy1R/StatusMap31", map), FRU_SUCCESS);
    for (int i = 0; i < 2; ++i) {
      // The instance has to be added before its fields can be written by index. New ones go to the
      // end, so the first pass fills [0] and the second [1].
      ASSERT_EQ(cp.write("FD", "/Status_EventsR[+]", ""), FRU_SUCCESS);
      const std::string entry = "/Status_EventsR[" + std::to_string(i) + "]/";
      ASSERT_EQ(cp.write("FD", entry + "UNIX_Timestamp32", be64(0xFFFFFFFF80000000)), FRU_SUCCESS);
      ASSERT_EQ(cp.write("FD", entry + "New_Status", be64(0xC0)), FRU_SUCCESS);
      ASSERT_EQ(cp.write("FD", entry + "Initiator", be64(201)), FRU_SUCCESS);
      // Adding i changes only the lowest byte, so the two entries differ in message type, 0x01 and
      // 0x02, and their order in the dump can be checked.
      ASSERT_EQ(cp.write("FD", entry + "Event_Code", be64(0x05123401 + i)), FRU_SUCCESS);
      ASSERT_EQ(cp.write("FD", entry + "Message", "bad \x1b[2J"), FRU_SUCCESS);
    }
  }
  const RunResult dump = platsim("fru dump /frutree/chassis/CP");
  ASSERT_EQ(dump.status, 0) << dump.err;
  // The map line is given as two parts, leaving out the zero bytes between them. A stamp of 0 is
  // shown without a date, while 0x80000000 prints as a negative number but is dated as unsigned,
  // one second past the signed 32-bit range. Old_Status and Component were not written and show as
  // 0.
  const std::string expected[] = {
      "  record Status_CurrentR\n"
      "    UNIX_Timestamp32 = 1700000000 (0x6553f100) 2023-11-14 22:13:20 UTC\n"
      "    Status = 192 (0xc0)\n"
      "  record Status_Proxy1R\n"
      "    UNIX_Timestamp32 = 0 (0x00000000)\n"
      "    Version = 1 (0x01)\n"
      "    StatusMap31 = 20 00 ",
      " 00 0c\n      sub-component statuses 1:0x20 62:0xc0, others 0x00\n",
      "  record Status_EventsR, 2 instances\n"
      "    [0]\n"
      "      UNIX_Timestamp32 = -2147483648 (0x80000000) 2038-01-19 03:14:08 UTC\n"
      "      Old_Status = 0 (0x00)\n"
      "      New_Status = 192 (0xc0)\n"
      "      Initiator = 201 (0xc9)\n"
      "      Component = 0 (0x00)\n"
      "      Event_Code = 85079041 (0x05123401) major 0x05, details 0x12 0x34, message type 0x01\n"
      "      Message = \"bad \\x1b[2J\"\n"
      "    [1]\n",
      "      Event_Code = 85079042 (0x05123402) major 0x05, details 0x12 0x34, message type 0x02\n",
  };
  for (const std::string& part : expected)
    EXPECT_NE(dump.out.find(part), std::string::npos) << part;
  EXPECT_EQ(dump.out.find('\x1b'), std::string::npos);
}

TEST_F(Platsim, AnOpenSourceSeesChangesOfOtherProcesses) {
  init();
  ASSERT_EQ(fru_open_data_source("plix", 0), FRU_SUCCESS);
  fru_nodehdl_t node = 0;
  ASSERT_EQ(fru_get_root(&node), FRU_SUCCESS);
  ASSERT_EQ(fru_get_child(node, &node), FRU_SUCCESS);
  ASSERT_EQ(fru_get_child(node, &node), FRU_SUCCESS);  // CP
  fru_strlist_t list{};
  // A first successful listing shows that the failure below comes from the changes made in
  // between, not from the handle.
  ASSERT_EQ(fru_list_segments(node, &list), FRU_SUCCESS);
  fru_destroy_strlist(&list);
  ASSERT_EQ(platsim("power CS0 off").status, 0);
  ASSERT_EQ(platsim("ready CS1 no").status, 0);
  // With CS0 off and CS1 not ready, neither of the two lets the CP SEEPROM answer. CS0 stays off
  // below, so the success after CS1 is ready again shows that one of them is enough, and that the
  // handle survived the error.
  EXPECT_EQ(fru_list_segments(node, &list), FRU_IO_ERROR);
  ASSERT_EQ(platsim("ready CS1 yes").status, 0);
  ASSERT_EQ(fru_list_segments(node, &list), FRU_SUCCESS);
  fru_destroy_strlist(&list);
  EXPECT_EQ(fru_close_data_source(), FRU_SUCCESS);
}

}  // namespace
