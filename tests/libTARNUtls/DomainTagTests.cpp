// DomainID on the simulated chassis: letters need no proxy, tags are asked of domains 0 to 17
// in order, and every failure leaves the number at 18 after one error line, with no proxy left.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "framework/MessageIds.h"
#include "hwad/DomainProxy.h"
#include "hwad/DomainProxyActivity.h"
#include "sim/Chassis.h"
#include "sim/DomainState.h"
#include "tarn/DomainTag.h"

namespace {

using Service = sim::DomainState::Service;

// The bound is inclusive: upTo(2) gives {0, 1, 2} and upTo(17) names all 18 domains. Tests compare
// the result with whole activity lists, so a wrong order or a domain visited twice fails too.
std::vector<unsigned> upTo(unsigned last) {
  std::vector<unsigned> domains;
  for (unsigned n = 0; n <= last; ++n) domains.push_back(n);
  return domains;
}

class DomainTagTest : public ::testing::Test {
 protected:
  // root_ and log_ are constructed before this body runs, so the temporary root is in place when
  // the chassis is stored.
  DomainTagTest() {
    std::filesystem::create_directories(sim::Chassis::seepromDirectory());
    sim::Chassis::makeDefault().store();
    // The activity record is not part of the fixture, so proxies noted by an earlier test would
    // otherwise show up in the lists compared here.
    hwad::resetDomainProxyActivity();
  }
  ~DomainTagTest() override {
    // Checked in the destructor so that the failure paths are covered as well as the successes. It
    // has to be EXPECT, as gtest's fatal assertions cannot be used in a destructor.
    EXPECT_EQ(hwad::domainProxyActivity().alive, 0u) << "a proxy leaked";
  }

  // A silent domain gets its proxy but fails when asked for its tag; an unreachable one fails
  // already when its proxy is made.
  void setDomain(unsigned domain, const std::string& tag, Service service = Service::answers) {
    sim::Chassis::modify([&](sim::Chassis& c) {
      sim::DomainState::store(c, domain, sim::DomainState{tag, service});
    });
  }
  // The one error line logged, with its identifier.
  void expectErrorLine(int id, const std::string& text) {
    const auto records = log_.records();
    // Stops before records[0] is read from an empty list. It leaves this helper only; the calling
    // test carries on.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, 4);
    EXPECT_EQ(records[0].id, id);
    EXPECT_NE(records[0].text.find(text), std::string::npos) << records[0].text;
    EXPECT_EQ(records[0].file, "DomainTag.cpp");
  }

  tarntest::TempRoot root_;
  tarntest::LogCapture log_;
};

TEST_F(DomainTagTest, LettersOfEitherCaseNeedNoProxy) {
  // The number is the letter's place in the alphabet counted from 0, so "q" gives 16 and "R", the
  // last one accepted, 17.
  constexpr struct {
    const char* text;
    int domain;
  } kCases[] = {{"A", 0}, {"a", 0}, {"C", 2}, {"q", 16}, {"r", 17}, {"R", 17}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    int id = -1;
    EXPECT_EQ(DomainID(c.text, &id), 0);
    EXPECT_EQ(id, c.domain);
  }
  EXPECT_TRUE(hwad::domainProxyActivity().created.empty());
  EXPECT_TRUE(log_.records().empty());
}

TEST_F(DomainTagTest, OtherSingleCharactersAreOutOfRange) {
  // "S" is the first letter past the range, and "@", "[", "`" and "{" are the ASCII neighbours of
  // the two alphabets. "1" shows that a digit is not taken as a domain number.
  for (const char* text : {"S", "s", "1", "-", "@", "[", "`", "{", "\x7f"}) {
    SCOPED_TRACE(text);
    tarntest::LogCapture log;
    // 3 is a valid domain, so reading 18 afterwards proves that the failure overwrote it.
    int id = 3;
    EXPECT_EQ(DomainID(text, &id), -1);
    EXPECT_EQ(id, 18);
    ASSERT_EQ(log.records().size(), 1u);
    EXPECT_EQ(log.records()[0].id, DOMAINTAG_INVALID_DOMAINID);
    EXPECT_NE(log.records()[0].text.find(std::string("domainID out of range: ") + text),
              std::string::npos);
  }
  EXPECT_TRUE(hwad::domainProxyActivity().created.empty());
}

TEST_F(DomainTagTest, EmptyText) {
  int id = 3;
  EXPECT_EQ(DomainID("", &id), -1);
  EXPECT_EQ(id, 18);
  expectErrorLine(DOMAINTAG_DOMAINID_EMPTY, "No DomainID provided.");
}

TEST_F(DomainTagTest, NullIdentifierIsRefusedBeforeAnythingElse) {
  EXPECT_EQ(DomainID("A", nullptr), -1);
  expectErrorLine(DOMAINTAG_NULL_POINTER, "in DomainID");
}

TEST_F(DomainTagTest, NullTextIsRefusedWithoutCrashing) {
  int id = 3;
  EXPECT_EQ(DomainID(nullptr, &id), -1);
  EXPECT_EQ(id, 18);
  expectErrorLine(DOMAINTAG_NULL_POINTER, "DomainID");
}

TEST_F(DomainTagTest, TagFoundAtDomain4AfterAskingDomains0To4) {
  setDomain(4, "web");
  setDomain(9, "web");  // a later holder is never asked
  int id = -1;
  EXPECT_EQ(DomainID("web", &id), 0);
  EXPECT_EQ(id, 4);
  const hwad::DomainProxyActivity activity = hwad::domainProxyActivity();
  // All 18 proxies are made before the first question, so created runs to 17 although asking stops
  // at the match in domain 4.
  EXPECT_EQ(activity.created, upTo(17));
  EXPECT_EQ(activity.asked, upTo(4));
  EXPECT_TRUE(log_.records().empty());
}

TEST_F(DomainTagTest, TagsCompareExactly) {
  // Both near misses come before domain 17, so ignoring case would give 2 and trimming blanks
  // would give 6.
  setDomain(2, "Web");
  setDomain(6, "web ");
  setDomain(17, "web");
  int id = -1;
  EXPECT_EQ(DomainID("web", &id), 0);
  EXPECT_EQ(id, 17);
}

TEST_F(DomainTagTest, TagNobodyHoldsAfterAskingAll18) {
  setDomain(1, "db");
  int id = 3;
  EXPECT_EQ(DomainID("zz", &id), -1);
  EXPECT_EQ(id, 18);
  EXPECT_EQ(hwad::domainProxyActivity().asked, upTo(17));
  expectErrorLine(DOMAINTAG_INVALID_DOMAINID, "zz");
}

TEST_F(DomainTagTest, DomainThatDoesNotAnswerStopsTheSearch) {
  setDomain(2, "", Service::silent);
  // Domain 5 holds the tag but is not reached: domains 0 and 1 answer, 2 fails, and the search
  // ends there with an error.
  setDomain(5, "web");
  int id = 3;
  EXPECT_EQ(DomainID("web", &id), -1);
  EXPECT_EQ(id, 18);
  const hwad::DomainProxyActivity activity = hwad::domainProxyActivity();
  EXPECT_EQ(activity.created, upTo(17));
  EXPECT_EQ(activity.asked, upTo(2));
  expectErrorLine(DOMAINTAG_PCD_NOT_RESPONDING, "getTag()");
}

TEST_F(DomainTagTest, ProxyThatCannotBeMadeReleasesTheOnesMadeBefore) {
  // Domain 0 would match at the first question, yet the call fails, because proxy 3 cannot be made
  // and no question is put until all are.
  setDomain(0, "web");
  setDomain(3, "", Service::unreachable);
  int id = 3;
  EXPECT_EQ(DomainID("web", &id), -1);
  EXPECT_EQ(id, 18);
  const hwad::DomainProxyActivity activity = hwad::domainProxyActivity();
  EXPECT_EQ(activity.created, upTo(2));
  EXPECT_TRUE(activity.asked.empty()) << "no tag is asked before every proxy is made";
  EXPECT_EQ(activity.alive, 0u);
  expectErrorLine(MEM_ALLOC_FAILED, "getIDWithTag::domain[3]");
}

TEST_F(DomainTagTest, WithoutAChassisNoProxyCanBeMade) {
  tarntest::TempRoot empty;
  tarntest::LogCapture log;
  int id = 3;
  EXPECT_EQ(DomainID("web", &id), -1);
  EXPECT_EQ(id, 18);
  EXPECT_TRUE(log.containsId(MEM_ALLOC_FAILED));
  EXPECT_TRUE(hwad::domainProxyActivity().created.empty());
}

TEST_F(DomainTagTest, DomainWithoutATagDoesNotHoldTheEmptyTag) {
  std::string nothing;
  int id = 3;
  // Called directly, not through DomainID. On failure it leaves the caller's number alone, hence
  // the 3 below; the 18 in the other tests is set by DomainID.
  EXPECT_EQ(getIDWithTag(nothing, &id), -1);
  EXPECT_EQ(id, 3);
  expectErrorLine(DOMAINTAG_INVALID_DOMAINID, "");
}

}  // namespace
