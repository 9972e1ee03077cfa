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
#include "sim/SeepromImage.h"

namespace {

using tarntest::RunResult;

class Platsim : public ::testing::Test {
 protected:
  RunResult platsim(const std::string& args) {
    return tarntest::run(tarntest::buildDir() + "/tools/platsim/platsim " + args);
  }
  void init(const std::string& options = "") {
    const RunResult r = platsim("init " + options);
    ASSERT_EQ(r.status, 0) << r.err;
  }
  std::string description() { return root_.readFile("/var/opt/VLMRTARN/sim/chassis.json"); }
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
  const group* g = getgrgid(getgid());
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(root_.readFile("/etc/opt/VLMRTARN/.tarn_groups"),
            std::string("platsvc:") + g->gr_name + "\n");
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
  for (std::string line; std::getline(lines, line);) ++containers;
  size_t images = 0;
  for (const auto& e : std::filesystem::directory_iterator(sim::Chassis::seepromDirectory()))
    images += e.path().extension() == ".img";
  EXPECT_EQ(images, containers);
  const RunResult dump = platsim("fru dump /frutree/chassis/CP");
  EXPECT_EQ(dump.out, "/frutree/chassis/CP\ncapacity 8192 bytes, 0 segments\n");
}

TEST_F(Platsim, InitRefusesToReplaceARootUnlessForced) {
  init();
  ASSERT_EQ(platsim("power CS1 off").status, 0);
  const std::string before = description();
  const RunResult again = platsim("init");
  EXPECT_NE(again.status, 0);
  EXPECT_NE(again.err.find("--force"), std::string::npos);
  EXPECT_EQ(description(), before);
  init("--force --full");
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
  for (const char* path : kPaths) EXPECT_EQ(paths.count(path), 1u) << path;
}

TEST_F(Platsim, ChangesReachTheModel) {
  init();
  ASSERT_EQ(platsim("power cs0 off").status, 0);
  ASSERT_EQ(platsim("ready SB2 no").status, 0);
  ASSERT_EQ(platsim("board IO1 WPCI").status, 0);
  ASSERT_EQ(platsim("board SB3 none").status, 0);
  ASSERT_EQ(platsim("platform-type OrmondZebu").status, 0);
  sim::Chassis chassis = sim::Chassis::load();
  EXPECT_FALSE(chassis.unit("CS0")->powered);
  EXPECT_FALSE(chassis.seepromsAnswer("SB2"));
  EXPECT_EQ(chassis.boardType("IO1"), "WPCI");
  EXPECT_EQ(chassis.boardType("SB3"), "");
  EXPECT_EQ(chassis.platformType(), "OrmondZebu");
  const RunResult show = platsim("show");
  EXPECT_NE(show.out.find("platform type: OrmondZebu"), std::string::npos);
  EXPECT_NE(show.out.find("IO1      WPCI     on"), std::string::npos);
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
  auto lockedElsewhere = [&] {  // by a descriptor of the very lock file this test holds
    const int fd = ::open((image + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    const bool busy = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    if (fd >= 0) ::close(fd);
    return busy;
  };
  RunResult replaced;
  std::thread replacing;
  {
    sim::FileLock writer(image + ".lock");  // a FRU library write of the old board under way
    replacing = std::thread([&] { replaced = platsim("board IO1 WPCI"); });
    usleep(500000);
    // The replacement waits for the write; the lock it waits on is still the writers' one.
    EXPECT_TRUE(std::filesystem::exists(image));
    EXPECT_TRUE(lockedElsewhere());
  }
  replacing.join();
  ASSERT_EQ(replaced.status, 0) << replaced.err;
  EXPECT_FALSE(std::filesystem::exists(image));
  EXPECT_TRUE(
      std::filesystem::exists(sim::Chassis::seepromDirectory() + "/CP_ex1_EXB_io1_WPCI.img"));
}

TEST_F(Platsim, BadInputChangesNothing) {
  init();
  const std::string before = description();
  struct Case {
    const char* args;
    int status;
    const char* message;
  };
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
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "not one line: " << r.err;
    EXPECT_TRUE(r.out.empty());
  }
  EXPECT_EQ(description(), before);
  EXPECT_TRUE(sim::pendingFaults().empty());
  root_.writeFile("/var/opt/VLMRTARN/sim/chassis.json", "{\"format\": 1, \"units\": 3}");
  const RunResult damaged = platsim("power CS0 off");
  EXPECT_EQ(damaged.status, 1);
  EXPECT_NE(damaged.err.find("damaged chassis description"), std::string::npos) << damaged.err;
  // What the damage holds is named on the same line, controls escaped.
  root_.writeFile("/var/opt/VLMRTARN/sim/chassis.json",
                  "{\"format\": 1, \"platformType\": \"X\", \"units\": {\"S\\nB\\u001b[2J\": {}}}");
  const RunResult hostile = platsim("show");
  EXPECT_EQ(hostile.status, 1);
  EXPECT_EQ(hostile.err.find('\n'), hostile.err.size() - 1) << hostile.err;
  EXPECT_NE(hostile.err.find("unknown unit \"S\\x0aB\\x1b[2J\""), std::string::npos) << hostile.err;
}

TEST_F(Platsim, HelpGoesToStandardOutput) {
  for (const char* args : {"--help", "power --help", "fru --help", "fru dump --help"}) {
    SCOPED_TRACE(args);
    const RunResult r = platsim(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("usage: platsim"), std::string::npos);
    EXPECT_TRUE(r.err.empty());
  }
  EXPECT_NE(platsim("fru dump --help").out.find("fru dump <container path>"), std::string::npos);
  const RunResult none = platsim("");
  EXPECT_EQ(none.status, 2);
  EXPECT_NE(none.err.find("usage: platsim"), std::string::npos);
}

TEST_F(Platsim, RootOptionOverridesTheEnvironment) {
  tarntest::TempRoot other;  // now TARN_ROOT names this one
  const RunResult r = platsim("--root " + root_.dir() + " init");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(std::filesystem::exists(root_.path("/var/opt/VLMRTARN/sim/chassis.json")));
  EXPECT_FALSE(std::filesystem::exists(other.path("/var/opt/VLMRTARN/sim")));
}

TEST_F(Platsim, CorruptAndFaultReachTheLibrary) {
  init();
  ASSERT_EQ(fru_open_data_source("plix", 0), FRU_SUCCESS);
  fru_nodehdl_t node = 0, chassis = 0;
  ASSERT_EQ(fru_get_root(&node), FRU_SUCCESS);
  ASSERT_EQ(fru_get_child(node, &chassis), FRU_SUCCESS);
  ASSERT_EQ(fru_get_child(chassis, &node), FRU_SUCCESS);  // CP
  fru_segdef_t def{1, {'S', 'T', 0, 0}, 0x49FF, 148, 0, 0};
  ASSERT_EQ(fru_create_segment(node, &def), FRU_SUCCESS);
  ASSERT_EQ(fru_add_element(node, "ST", "Status_CurrentR"), FRU_SUCCESS);
  unsigned char status[8] = {0, 0, 0, 0, 0, 0, 0, 0xC0};
  ASSERT_EQ(
      fru_update_field(node, const_cast<char*>("ST"), 0, "/Status_CurrentR/Status", status, 8),
      FRU_SUCCESS);
  const RunResult dump = platsim("fru dump /frutree/chassis/CP");
  EXPECT_NE(dump.out.find("segment ST: size 148, descriptor 0x000049ff, version 1\n"
                          "  used 9 bytes\n  record Status_CurrentR\n"
                          "    UNIX_Timestamp32 = 0 (0x00000000)\n"
                          "    Status = 192 (0xc0)\n"),
            std::string::npos)
      << dump.out;
  ASSERT_EQ(platsim("fru corrupt /frutree/chassis/CP ST Status_CurrentR").status, 0);
  char* st = const_cast<char*>("ST");
  void* bytes = nullptr;
  size_t size = 0;
  EXPECT_EQ(fru_read_field(node, &st, 0, "/Status_CurrentR/Status", &bytes, &size, nullptr),
            FRU_DATA_CORRUPT);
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
  EXPECT_EQ(fru_get_child(chassis, &child), FRU_FAILURE);
  EXPECT_EQ(fru_get_child(chassis, &child), FRU_FAILURE);
  EXPECT_EQ(fru_get_child(chassis, &child), FRU_SUCCESS);
  ASSERT_EQ(platsim("fault fru_get_child 2 5").status, 0);
  ASSERT_EQ(platsim("fault clear").status, 0);
  EXPECT_EQ(fru_get_child(chassis, &child), FRU_SUCCESS);
  EXPECT_EQ(fru_close_data_source(), FRU_SUCCESS);
}

TEST_F(Platsim, DumpEscapesWhatTheImageNames) {
  // Names are read from the image as stored: a damaged or hostile one must not reach the
  // terminal as control sequences.
  init();
  sim::SeepromImage image;
  sim::Segment segment;
  segment.name = "\x1b]";
  segment.size = 100;
  sim::StoredRecord record;
  record.name = "R\x1b[2J";
  segment.setRecords({record});
  image.segments().push_back(segment);
  sim::replaceFileDurably(sim::Chassis::seepromDirectory() + "/CP.img", image.serialize());
  const RunResult dump = platsim("fru dump /frutree/chassis/CP");
  ASSERT_EQ(dump.status, 0) << dump.err;
  EXPECT_EQ(dump.out.find('\x1b'), std::string::npos);
  EXPECT_NE(dump.out.find("segment \\x1b]: size 100"), std::string::npos) << dump.out;
  EXPECT_NE(dump.out.find("record R\\x1b[2J"), std::string::npos) << dump.out;
}

TEST_F(Platsim, AnOpenSourceSeesChangesOfOtherProcesses) {
  init();
  ASSERT_EQ(fru_open_data_source("plix", 0), FRU_SUCCESS);
  fru_nodehdl_t node = 0;
  ASSERT_EQ(fru_get_root(&node), FRU_SUCCESS);
  ASSERT_EQ(fru_get_child(node, &node), FRU_SUCCESS);
  ASSERT_EQ(fru_get_child(node, &node), FRU_SUCCESS);  // CP
  fru_strlist_t list{};
  ASSERT_EQ(fru_list_segments(node, &list), FRU_SUCCESS);
  fru_destroy_strlist(&list);
  ASSERT_EQ(platsim("power CS0 off").status, 0);
  ASSERT_EQ(platsim("ready CS1 no").status, 0);
  EXPECT_EQ(fru_list_segments(node, &list), FRU_IO_ERROR);
  ASSERT_EQ(platsim("ready CS1 yes").status, 0);
  ASSERT_EQ(fru_list_segments(node, &list), FRU_SUCCESS);
  fru_destroy_strlist(&list);
  EXPECT_EQ(fru_close_data_source(), FRU_SUCCESS);
}

}  // namespace
