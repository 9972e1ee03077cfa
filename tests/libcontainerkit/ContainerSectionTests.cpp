// The per-container critical section: one holder per container at a time, containers apart.

#include <gtest/gtest.h>
#include <unistd.h>

#include "TestSupport.h"
#include "tarn/ContainerSection.h"

namespace {

bool held(const std::string& containerPath) {
  return tarntest::lockHeldElsewhere(tarn::ContainerSection::lockPath(containerPath));
}

TEST(ContainerSectionTests, OneSectionPerContainer) {
  tarntest::TempRoot root;
  const std::string cp = "/frutree/chassis/CP";
  const std::string exb = "/frutree/chassis/CP/ex3?Label=ex3/EXB";
  EXPECT_NE(tarn::ContainerSection::lockPath(cp), tarn::ContainerSection::lockPath(exb));
  EXPECT_EQ(tarn::ContainerSection::lockPath(cp).rfind(root.dir(), 0), 0u);  // under the root

  tarn::ContainerSection section;
  ASSERT_EQ(section.enter(cp), 0);  // makes the lock directory on first use
  EXPECT_TRUE(section.entered());
  EXPECT_TRUE(held(cp));
  EXPECT_FALSE(held(exb));
  tarn::ContainerSection other;
  ASSERT_EQ(other.enter(exb), 0);  // another container's section is free
  section.leave();
  EXPECT_FALSE(section.entered());
  EXPECT_FALSE(held(cp));
}

}  // namespace
