// Whole changes of a container: a change that fails part way is undone, one that cannot be
// undone nor made is finished by the next holder of the section, and a journal that is torn or
// damaged is never made.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <string>

#include "tarn/ContainerJournal.h"
#include "FRUNodeTesting.h"
#include "keel/KeelFaults.h"
#include "tarn/ComponentHealthStatus.h"
#include "tarn/FRUContainerNode.h"

namespace {

class ContainerChangeTest : public tarntest::FruNodeTest {
 protected:
  static unsigned historyCount(FRUContainerNode& node) {
    unsigned char count = 0;
    const fru_errno_t rc = node.getIterationCount("FD", "Status_EventsR", count);
    return rc == FRU_SUCCESS ? count : 0;
  }
  static int append(FRUContainerNode& node, long time) {
    char message[128] = "entry";
    return node.writeStatusEventsRecord(time, 0x20, 0, 102, 0, 0, message);
  }
  static std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  }
};

// The status write fails after the history entry was appended: the entry goes again, and the
// status segment the change made too.
TEST_F(ContainerChangeTest, AFailedStatusChangeIsUndone) {
  FRUContainerNode node("SB3", false);
  ASSERT_EQ(append(node, 1000), FRU_SUCCESS);
  keel::injectFault("fru_add_element", FRU_NO_SPACE, 1);
  char id[CHS_LOCATION_SIZE] = "SB3";
  EXPECT_EQ(ComponentHealthStatus(id).setComponentStatus(CHS_STATUS_FAULTY, 0, CHS_INITIATOR_TARN,
                                                         CHS_EVENT_HW_DETECTED, 0, 0,
                                                         ChsMessageType_t(0), "undone"),
            FRU_NO_SPACE);
  EXPECT_EQ(historyCount(node), 1u);
  fru_segdef_t definition{};
  EXPECT_EQ(node.getSegment("ST", definition), FRU_INVALID_SEGMENT);
  std::vector<tarn::ChangeStep> steps;
  EXPECT_FALSE(tarn::ContainerJournal(node.path).pending(steps));
}

// An erase cannot be undone: one whose removals keep failing is left pending, and the next
// holder of the section makes it once the container takes writes again. A journal damaged
// anywhere, or torn at any length, is not made.
TEST_F(ContainerChangeTest, APendingChangeIsFinishedUnlessItsJournalIsDamaged) {
  FRUContainerNode node("SB3", false);
  ASSERT_EQ(node.writeStatusCurrentRecord(0x40, 1000), FRU_SUCCESS);
  ASSERT_EQ(append(node, 1000), FRU_SUCCESS);
  keel::injectFault("fru_delete_element", FRU_NO_SPACE, 100);
  char id[CHS_LOCATION_SIZE] = "SB3";
  ASSERT_EQ(ComponentHealthStatus(id).eraseStatusRecords(), FRU_NO_SPACE);
  keel::clearInjectedFaults();
  const std::string journal = tarn::ContainerJournal(node.path).path();
  const std::string pending = readFile(journal);
  std::vector<tarn::ChangeStep> steps;
  ASSERT_TRUE(tarn::ContainerJournal(node.path).pending(steps));

  for (size_t at = 0; at < pending.size(); ++at) {
    SCOPED_TRACE(at);
    std::string damaged = pending;
    damaged[at] = static_cast<char>(damaged[at] ^ 0x10);
    writeFile(journal, damaged);
    { const FRUContainerNode::Section section(node); }
    ASSERT_EQ(historyCount(node), 1u);
    writeFile(journal, pending.substr(0, at));
    { const FRUContainerNode::Section section(node); }
    ASSERT_EQ(historyCount(node), 1u);
  }

  writeFile(journal, pending);
  { const FRUContainerNode::Section section(node); }
  EXPECT_EQ(node.searchForRecord("FD", "Status_EventsR"), FRU_DATA_NOT_FOUND);
  fru_segdef_t definition{};
  EXPECT_EQ(node.getSegment("ST", definition), FRU_INVALID_SEGMENT);
  EXPECT_FALSE(tarn::ContainerJournal(node.path).pending(steps));
}

// A change left pending stays pending until it is finished: a change begun while it cannot be
// is refused, rather than taking its place in the journal and leaving it half made for good.
TEST_F(ContainerChangeTest, NoChangeBeginsOverOneThatCouldNotBeFinished) {
  FRUContainerNode node("SB3", false);
  ASSERT_EQ(node.writeStatusCurrentRecord(0x40, 1000), FRU_SUCCESS);
  ASSERT_EQ(append(node, 1000), FRU_SUCCESS);
  keel::injectFault("fru_delete_element", FRU_NO_SPACE, 1000);
  char id[CHS_LOCATION_SIZE] = "SB3";
  ASSERT_EQ(ComponentHealthStatus(id).eraseStatusRecords(), FRU_NO_SPACE);
  std::vector<tarn::ChangeStep> erase;
  ASSERT_TRUE(tarn::ContainerJournal(node.path).pending(erase));

  // The append needs no removal, so only the erase it would have been begun over stops it.
  EXPECT_EQ(append(node, 2000), FRU_NO_SPACE);
  std::vector<tarn::ChangeStep> steps;
  ASSERT_TRUE(tarn::ContainerJournal(node.path).pending(steps));
  EXPECT_EQ(steps.size(), erase.size());
  EXPECT_EQ(historyCount(node), 1u);

  keel::clearInjectedFaults();
  EXPECT_EQ(append(node, 3000), FRU_SUCCESS);  // the erase first, then the append
  EXPECT_FALSE(tarn::ContainerJournal(node.path).pending(steps));
  EXPECT_EQ(historyCount(node), 1u);
  fru_segdef_t definition{};
  EXPECT_EQ(node.getSegment("ST", definition), FRU_INVALID_SEGMENT);
}

// A holder of the section learns what the journal holds once, and what its own changes leave
// there at once: a change left pending inside the section is pending to it.
TEST_F(ContainerChangeTest, AHolderSeesWhatItsOwnChangeLeftPending) {
  FRUContainerNode node("SB3", false);
  ASSERT_EQ(node.writeStatusCurrentRecord(0x40, 1000), FRU_SUCCESS);
  ASSERT_EQ(append(node, 1000), FRU_SUCCESS);
  std::vector<tarn::ChangeStep> steps;
  {
    const FRUContainerNode::Section section(node);
    ASSERT_EQ(section.result(), FRU_SUCCESS);
    EXPECT_FALSE(tarn::ContainerJournal(node.path).pending(steps));
    keel::injectFault("fru_delete_element", FRU_NO_SPACE, 100);
    char id[CHS_LOCATION_SIZE] = "SB3";
    ASSERT_EQ(ComponentHealthStatus(id).eraseStatusRecords(), FRU_NO_SPACE);
    EXPECT_TRUE(tarn::ContainerJournal(node.path).pending(steps));
    keel::clearInjectedFaults();
  }
  { const FRUContainerNode::Section section(node); }
  EXPECT_FALSE(tarn::ContainerJournal(node.path).pending(steps));
  EXPECT_EQ(historyCount(node), 0u);
}

// Every member of the role writes the journal, whoever made it and whatever that one's umask.
TEST_F(ContainerChangeTest, AJournalIsTheRolesWhateverItsMakersUmask) {
  FRUContainerNode node("SB3", false);
  { const FRUContainerNode::Section section(node); }  // makes the lock directory
  const std::string journal = tarn::ContainerJournal(node.path).path();
  ::unlink(journal.c_str());
  const mode_t old = ::umask(022);
  const int stored = tarn::ContainerJournal(node.path).end();
  ::umask(old);
  ASSERT_EQ(stored, 0);
  struct stat st {};
  ASSERT_EQ(::stat(journal.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0660u);
}

}  // namespace
