// Processes and threads sharing one chassis: a writer killed at any instant leaves every image
// whole, and writers working at once lose nothing.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "SimChassis.h"
#include "keel/libkeel.h"
#include "sim/Controller.h"
#include "sim/DurableFile.h"
#include "sim/FaultFile.h"
#include "sim/FruTree.h"
#include "sim/SeepromImage.h"
#include "sim/SlotFile.h"

namespace {

constexpr const char* kCp = "/frutree/chassis/CP";

// The root's own name is skipped, not compared. For /frutree/chassis/CP the search starts at the
// slash at index 8 and takes "chassis", then "CP"; for the last step the length is huge and substr
// cuts it at the end. Returns 0 when the peers run out without a match.
fru_nodehdl_t find(const std::string& path) {
  // Handles are stable per path: walk the tree once through the library's own calls.
  fru_nodehdl_t node = 0;
  EXPECT_EQ(fru_get_root(&node), FRU_SUCCESS);
  size_t at = path.find('/', 1);
  while (at != std::string::npos) {
    const size_t end = path.find('/', at + 1);
    const std::string step = path.substr(at + 1, end - at - 1);
    EXPECT_EQ(fru_get_child(node, &node), FRU_SUCCESS);
    for (;;) {
      char* name = nullptr;
      EXPECT_EQ(fru_get_name_from_hdl(node, &name), FRU_SUCCESS);
      const bool match = step == name;
      free(name);
      if (match) break;
      if (fru_get_peer(node, &node) != FRU_SUCCESS) return 0;
    }
    at = end;
  }
  return node;
}

// Big-endian, the last byte filled first: 301 gives six zero bytes, then 01 and 2D. Integers cross
// the library's interface in this form.
std::string be64(uint64_t v) {
  std::string out(8, '\0');
  for (int i = 7; i >= 0; --i, v >>= 8) out[static_cast<size_t>(i)] = static_cast<char>(v & 0xFF);
  return out;
}

// The data is taken by value because the library wants a pointer to bytes that are not const. The
// exact length goes along, without a terminator.
fru_errno_t write(fru_nodehdl_t c, const char* segment, const std::string& path, std::string data) {
  return fru_update_field(c, const_cast<char*>(segment), 0, path.c_str(), &data[0], data.size());
}

// The library hands out a buffer that the caller must free, so it is copied to a string first. The
// result has the field's full width, padding included.
std::string read(fru_nodehdl_t c, const char* segment, const std::string& path) {
  char* seg = const_cast<char*>(segment);
  void* data = nullptr;
  size_t length = 0;
  EXPECT_EQ(fru_read_field(c, &seg, 0, path.c_str(), &data, &length, nullptr), FRU_SUCCESS) << path;
  std::string out(static_cast<char*>(data), length);
  free(data);
  return out;
}

// Copies exactly two characters of the name into a zeroed definition. A failed ASSERT leaves this
// helper only, not the test that called it.
void makeSegment(fru_nodehdl_t c, const char* name, uint32_t size, const char* record) {
  fru_segdef_t def{};
  def.version = 1;
  memcpy(def.name, name, 2);
  def.size = size;
  ASSERT_EQ(fru_create_segment(c, &def), FRU_SUCCESS);
  ASSERT_EQ(fru_add_element(c, name, record), FRU_SUCCESS);
}

// Each test gets a chassis of its own and an opened source, with two segments on the centerplane:
// SD for fields that are overwritten and FD for a history that grows. Children made by fork
// inherit the open source and the handle cp_.
class KeelSharing : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(fru_open_data_source("plix", 0), FRU_SUCCESS);
    cp_ = find(kCp);
    makeSegment(cp_, "SD", 400, "ManR");
    makeSegment(cp_, "FD", 2949, "Status_EventsR");
  }
  void TearDown() override { EXPECT_EQ(fru_close_data_source(), FRU_SUCCESS); }
  tarntest::SimChassis chassis_;
  fru_nodehdl_t cp_ = 0;
};

// A child rewrites one field without pause and reports each finished write through a pipe; the
// parent kills it at a random moment. The image must then hold the last reported value, or the
// next one if the kill fell between the write and its report.
TEST_F(KeelSharing, KilledWriterLeavesOldOrNewImage) {
  const std::string image = sim::Chassis::seepromDirectory() + "/CP.img";
  const std::string field = "/ManR/Fru_Description";
  auto valueOf = [](unsigned k) { return std::string(80, static_cast<char>('A' + k % 26)); };
  ASSERT_EQ(write(cp_, "SD", field, valueOf(0)), FRU_SUCCESS);
  // The number of the value in the image when a round starts; the next child goes on from the one
  // after it.
  unsigned stored = 0;
  std::mt19937 random(42);
  for (int round = 0; round < 40; ++round) {
    int confirmations[2];
    ASSERT_EQ(pipe(confirmations), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(confirmations[0]);
      // The loop has no end of its own: the child leaves it by the kill, or with status 1 if a
      // write fails. The number is sent after the update has returned, so a report means that the
      // write was complete.
      for (unsigned k = stored + 1;; ++k) {
        if (write(cp_, "SD", field, valueOf(k)) != FRU_SUCCESS) _exit(1);
        if (::write(confirmations[1], &k, sizeof k) != sizeof k) _exit(1);
      }
    }
    // The parent's copy of the write end must be closed, or the reads after the kill would wait
    // forever instead of meeting the end of the pipe.
    close(confirmations[1]);
    // Once the writer is under way, kill it at a random moment of its later writes.
    unsigned confirmed = stored, k = 0;
    // Blocks until the first write is reported, so that the kill does not hit a child still
    // starting up.
    if (::read(confirmations[0], &k, sizeof k) == sizeof k) confirmed = k;
    usleep(std::uniform_int_distribution<useconds_t>(0, 4000)(random));
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer failed on its own";
    while (::read(confirmations[0], &k, sizeof k) == sizeof k) confirmed = k;
    close(confirmations[0]);
    // Whole, with valid checksums, holding the last confirmed value or the one after it.
    std::string bytes, why;
    ASSERT_TRUE(sim::readWholeFile(image, bytes));
    sim::SeepromImage parsed;
    ASSERT_TRUE(sim::SeepromImage::parse(bytes, parsed, why)) << why;
    for (const sim::Segment& s : parsed.segments()) ASSERT_TRUE(s.intact()) << s.name;
    const std::string now = read(cp_, "SD", field);
    // With 7 as the last report, value 7 or 8 may be there. Neighbouring values differ in their
    // letter, as the letters repeat only after 26.
    ASSERT_TRUE(now == valueOf(confirmed) || now == valueOf(confirmed + 1)) << "round " << round;
    stored = now == valueOf(confirmed) ? confirmed : confirmed + 1;
  }
}

// The image file as a reader without any cache sees it.
std::string storedImage(const std::string& path) {
  std::string bytes, why;
  sim::SeepromImage image;
  EXPECT_TRUE(sim::readWholeFile(path, bytes));
  EXPECT_TRUE(sim::SeepromImage::parse(bytes, image, why)) << why;
  for (const sim::Segment& s : image.segments()) EXPECT_TRUE(s.intact()) << s.name;
  // Serialized anew, the result is the image alone, without the slot head, so images from
  // different slots can be compared.
  return image.serialize();
}

// How many bytes of a slot the killed writer got out before it died.
size_t tornAfter = 0;

// Stands in for the slot writer: puts out the first tornAfter bytes and kills its own process. A
// failing pwrite exits with 1 instead, which the parent can tell from the signal. The return value
// is there for the signature.
ssize_t writeThenDie(int fd, const void* data, size_t size, off_t offset) {
  if (tornAfter > 0 && ::pwrite(fd, data, std::min(size, tornAfter), offset) < 0) _exit(1);
  raise(SIGKILL);
  return -1;
}

// Cuts a slot write short at chosen places, from no byte at all to one byte less than the slot,
// and checks that readers still get a whole image and that the next write succeeds.
TEST_F(KeelSharing, WriterKilledDuringTheSlotWriteLeavesTheOldImage) {
  const std::string image = sim::Chassis::seepromDirectory() + "/CP.img";
  const std::string field = "/ManR/Fru_Description";
  auto valueOf = [](unsigned k) { return std::string(80, static_cast<char>('a' + k % 26)); };
  ASSERT_EQ(write(cp_, "SD", field, valueOf(0)), FRU_SUCCESS);  // made a slot file
  ASSERT_EQ(write(cp_, "SD", field, valueOf(1)), FRU_SUCCESS);  // both slots whole
  // Size of a whole slot: its head and the serialized image. The image keeps this size because the
  // values written are of equal length.
  const size_t slot = sim::SlotFile::kSlotHead + storedImage(image).size();
  // Cut in the head, just after it, in the image, and one byte short of the whole slot.
  const size_t kCuts[] = {0, 1, 4, 19, 20, 21, slot / 2, slot - 1};
  // The number of the value now stored. The child tries k + 1 and the parent then writes k + 2, so
  // the first cut tries 2 and stores 3, and a torn value is not mistaken for a later one.
  unsigned k = 1;
  for (const size_t cut : kCuts) {
    SCOPED_TRACE(cut);
    const std::string before = storedImage(image);
    struct stat was {};
    ASSERT_EQ(::stat(image.c_str(), &was), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      tornAfter = cut;
      // Set after the fork, so it holds in the child alone and the parent goes on with the
      // ordinary writer.
      sim::SlotFile::setWriter(writeThenDie);
      write(cp_, "SD", field, valueOf(k + 1));
      _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer was not killed in its slot write";
    struct stat now {};
    ASSERT_EQ(::stat(image.c_str(), &now), 0);
    // The same inode shows that the child was writing into the existing file and had not put a new
    // one in its place.
    EXPECT_EQ(now.st_ino, was.st_ino);
    // The old image, or (when the bytes not written already held what the new one has
    // there) the whole new one; never a mix.
    const std::string after = storedImage(image);
    const bool old = after == before;
    EXPECT_TRUE(old || after.find(valueOf(k + 1)) != std::string::npos);
    // With nothing written, the new image cannot be there by chance, so the old one is required.
    if (cut == 0) {
      EXPECT_TRUE(old);
    }
    if (old) {
      EXPECT_EQ(read(cp_, "SD", field), valueOf(k));
    }
    // The next writer goes on from the newest whole image, into the other slot.
    k += 2;
    ASSERT_EQ(write(cp_, "SD", field, valueOf(k)), FRU_SUCCESS);
    EXPECT_EQ(read(cp_, "SD", field), valueOf(k));
    EXPECT_NE(storedImage(image), before);
  }
}

// Has another process change the field twelve times and reads it here after each change, so that
// an answer from an outdated cache would show as the previous text.
TEST_F(KeelSharing, WritesInPlaceAreSeenByOtherProcesses) {
  const std::string image = sim::Chassis::seepromDirectory() + "/CP.img";
  const std::string field = "/ManR/Fru_Description";
  // Cuts the field at its first zero byte, as a short text is padded to the field's width.
  auto text = [&] {
    const std::string bytes = read(cp_, "SD", field);
    return bytes.substr(0, bytes.find('\0'));
  };
  ASSERT_EQ(write(cp_, "SD", field, "start"), FRU_SUCCESS);
  struct stat made {};
  ASSERT_EQ(::stat(image.c_str(), &made), 0);
  std::string last = "start";
  for (int k = 0; k < 12; ++k) {
    // This process holds the image cached; another one rewrites it in place, as like as not
    // within one tick of the file system's clock, so that the file's times stay the same.
    EXPECT_EQ(text(), last);
    last = "v" + std::to_string(k);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(write(cp_, "SD", field, last) == FRU_SUCCESS ? 0 : 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(text(), last) << k;
    struct stat now {};
    ASSERT_EQ(::stat(image.c_str(), &now), 0);
    EXPECT_EQ(now.st_ino, made.st_ino) << "not rewritten in place";
  }
}

// Each change is made by a child and ends before the parent asks again, so the parent's very next
// call must give the new answer.
TEST_F(KeelSharing, ChassisChangesOfAnotherProcessAreSeenByTheNextCall) {
  // This process holds the chassis cached; another one takes away both boards the centerplane
  // is read through, and gives them back.
  fru_node_t type{};
  ASSERT_EQ(fru_get_node_type(cp_, &type), FRU_SUCCESS);
  // Starts with a change from the powered state and ends with power on, so both directions are
  // tried twice.
  for (const bool on : {false, true, false, true}) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      try {
        sim::changeChassis([on](sim::Chassis& c) {
          c.setPowered("CS0", on);
          c.setPowered("CS1", on);
        });
      } catch (...) {
        // An exception must not leave the child's block, or the child would go on running the
        // parent's tests.
        _exit(1);
      }
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(fru_get_node_type(cp_, &type), on ? FRU_SUCCESS : FRU_IO_ERROR) << on;
    fru_strlist_t list{};
    EXPECT_EQ(fru_list_segments(cp_, &list), on ? FRU_SUCCESS : FRU_IO_ERROR) << on;
    // The list was zeroed before the call, so it can be destroyed after a failed call as well.
    fru_destroy_strlist(&list);
  }
}

// Four processes write to one container, each to its own field, while they also append to a shared
// history. An update that started from an outdated image would wipe out another writer's field or
// event.
TEST_F(KeelSharing, ProcessesWritingAtOnceLoseNothing) {
  constexpr const char* kFields[] = {"/ManR/Fru_Description", "/ManR/Manufacture_Loc",
                                     "/ManR/Fru_Shortname", "/ManR/Velmar_Part_No"};
  constexpr int kWriters = 4, kWrites = 10, kAppends = 2;
  std::vector<pid_t> children;
  for (int i = 0; i < kWriters; ++i) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      bool ok = true;
      for (int j = 0; j < kWrites; ++j) {
        const std::string text = "c" + std::to_string(i) + "-" + std::to_string(j);
        ok = ok && write(cp_, "SD", kFields[i], text) == FRU_SUCCESS;
        // Eight appends in total stay below the ten instances at which a history in an FD segment
        // of this size drops its oldest.
        if (j < kAppends)
          ok = ok && write(cp_, "FD", "/Status_EventsR[+]/Event_Code",
                           be64(static_cast<uint64_t>(i * 100 + j))) == FRU_SUCCESS;
      }
      _exit(ok ? 0 : 1);
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  for (int i = 0; i < kWriters; ++i) {
    const std::string last = "c" + std::to_string(i) + "-" + std::to_string(kWrites - 1);
    // The zero byte after the text is compared too: for "c0-9" five bytes are taken, so something
    // longer left in the field would show.
    EXPECT_EQ(read(cp_, "SD", kFields[i]).substr(0, last.size() + 1), last + '\0');
  }
  char* seg = const_cast<char*>("FD");
  int count = 0;
  ASSERT_EQ(fru_get_num_iterations(cp_, &seg, 0, "Status_EventsR", &count, nullptr), FRU_SUCCESS);
  ASSERT_EQ(count, kWriters * kAppends);
  // The codes are 0, 1, 100, 101 and so on up to 301, different for each append. As a set drops
  // duplicates, the count above is needed as well to show that nothing was stored twice.
  std::set<std::string> codes;
  for (int n = 0; n < count; ++n)
    codes.insert(read(cp_, "FD", "/Status_EventsR[" + std::to_string(n) + "]/Event_Code"));
  for (int i = 0; i < kWriters; ++i)
    for (int j = 0; j < kAppends; ++j)
      EXPECT_EQ(codes.count(be64(static_cast<uint64_t>(i * 100 + j))), 1u) << i << "/" << j;
}

// Twelve calls in four processes meet five faults, so exactly five must fail, whichever process
// gets them. Each child returns its number of failures as its exit status; 100 lies above the
// possible three and stands for an unexpected result.
TEST_F(KeelSharing, InjectedFaultsAreCountedAcrossProcesses) {
  constexpr unsigned kFaults = 5;
  constexpr int kProcesses = 4, kCalls = 3;
  sim::setFault("fru_get_segment_def", FRU_FAILURE, kFaults);
  std::vector<pid_t> children;
  for (int i = 0; i < kProcesses; ++i) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      int failed = 0;
      for (int j = 0; j < kCalls; ++j) {
        fru_segdef_t def{};
        const fru_errno_t rc = fru_get_segment_def(cp_, "SD", &def);
        if (rc == FRU_FAILURE)
          ++failed;
        else if (rc != FRU_SUCCESS)
          _exit(100);
      }
      _exit(failed);
    }
    children.push_back(child);
  }
  unsigned failures = 0;
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) <= kCalls);
    failures += static_cast<unsigned>(WEXITSTATUS(status));
  }
  EXPECT_EQ(failures, kFaults);
  EXPECT_TRUE(sim::pendingFaults().empty());
}

// Each thread writes the status of its own tray or supply and appends to the history of the
// centerplane that they share, opening and closing the source around each round.
TEST_F(KeelSharing, ThreadsShareTheOpenedSource) {
  const std::vector<std::string> own = {
      "/frutree/chassis/ft0?Label=ft0/FANTRAY", "/frutree/chassis/ft1?Label=ft1/FANTRAY",
      "/frutree/chassis/ps0?Label=ps0/PS", "/frutree/chassis/ps1?Label=ps1/PS"};
  std::vector<fru_nodehdl_t> nodes;
  for (const auto& path : own) {
    nodes.push_back(find(path));
    makeSegment(nodes.back(), "ST", 148, "Status_CurrentR");
  }
  constexpr int kRounds = 25;
  std::vector<std::thread> threads;
  std::vector<int> failures(own.size(), 0);
  for (size_t t = 0; t < own.size(); ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        // This opening comes on top of the fixture's, so the matching close leaves the source open
        // for the other threads.
        if (fru_open_data_source("plix", 0) != FRU_SUCCESS) ++failures[t];
        const fru_nodehdl_t mine = find(own[t]);
        // Handles found before the threads started must be the ones that each thread finds again.
        if (mine != nodes[t]) ++failures[t];
        if (write(mine, "ST", "/Status_CurrentR/Status", be64(static_cast<uint64_t>(round))) !=
            FRU_SUCCESS)
          ++failures[t];
        // Two appends from each of four threads give the eight instances counted at the end.
        if (round < 2 && write(cp_, "FD", "/Status_EventsR[+]/Initiator", be64(t)) != FRU_SUCCESS)
          ++failures[t];
        if (fru_close_data_source() != FRU_SUCCESS) ++failures[t];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (size_t t = 0; t < own.size(); ++t) {
    EXPECT_EQ(failures[t], 0);
    EXPECT_EQ(read(nodes[t], "ST", "/Status_CurrentR/Status"), be64(kRounds - 1));
  }
  char* seg = const_cast<char*>("FD");
  int count = 0;
  ASSERT_EQ(fru_get_num_iterations(cp_, &seg, 0, "Status_EventsR", &count, nullptr), FRU_SUCCESS);
  EXPECT_EQ(count, 8);
}

}  // namespace
