/*
 * Checks a store of login sessions that gives each one an id and a separate token, ends those left
 * idle and holds no more than a set number. The timed tests move a fake clock instead of sleeping,
 * so idle times are exact.
 */
#include <gtest/gtest.h>

#include <set>

#include "SessionStore.h"
#include "TestSupport.h"

namespace {

using tarnredfish::SessionStore;

constexpr int64_t kSecond = 1000000000;

TEST(SessionStoreTests, ATokenFindsItsSessionUntilRemoved) {
  SessionStore store(std::chrono::seconds(60), 8);
  const auto a = store.create("alice");
  const auto b = store.create("bob");
  ASSERT_TRUE(a && b);
  EXPECT_NE(a->first.id, b->first.id);
  EXPECT_NE(a->second, b->second);
  EXPECT_EQ(a->second.size(), 64u);
  ASSERT_TRUE(store.use(a->second));
  EXPECT_EQ(store.use(a->second)->user, "alice");
  EXPECT_EQ(store.find(b->first.id)->user, "bob");
  EXPECT_FALSE(store.use(a->first.id));  // an id is no token
  EXPECT_TRUE(store.remove(a->first.id));
  EXPECT_FALSE(store.use(a->second));
  EXPECT_FALSE(store.remove(a->first.id));
  EXPECT_EQ(store.list().size(), 1u);
}

TEST(SessionStoreTests, ASessionEndsAfterItsIdleTimeAndUseRenewsIt) {
  tarntest::FakeClock clock;
  SessionStore store(std::chrono::seconds(30), 8);
  const auto used = store.create("alice");
  const auto idle = store.create("bob");
  clock.advance(20 * kSecond);
  ASSERT_TRUE(store.use(used->second));
  clock.advance(20 * kSecond);  // 40 s since bob's, 20 since alice's last use
  EXPECT_FALSE(store.use(idle->second));
  EXPECT_FALSE(store.find(idle->first.id));
  EXPECT_TRUE(store.use(used->second));
  // Alice's last use was at 40 s, so at 70 s she has been idle for exactly 30 s: a session ends on
  // reaching the limit, not only past it.
  clock.advance(30 * kSecond);
  EXPECT_FALSE(store.use(used->second));
  EXPECT_TRUE(store.list().empty());
}

TEST(SessionStoreTests, AFullStoreRefusesUntilOneEnds) {
  tarntest::FakeClock clock;
  SessionStore store(std::chrono::seconds(30), 2);
  ASSERT_TRUE(store.create("a"));
  ASSERT_TRUE(store.create("b"));
  EXPECT_FALSE(store.create("c"));
  // Both sessions are now idle past their 30 s, and create alone has to make the room: nothing
  // removes them or looks them up first.
  clock.advance(31 * kSecond);
  EXPECT_TRUE(store.create("c"));
}

}  // namespace
