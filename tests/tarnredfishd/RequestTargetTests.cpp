#include <gtest/gtest.h>

#include "RequestTarget.h"

namespace {

using tarnredfish::RequestTarget;

TEST(RequestTargetTests, ThePathLosesItsTrailingSlashesAndTheQuery) {
  struct Case {
    const char* target;
    const char* path;
    const char* query;
  };
  constexpr Case kCases[] = {
      {"/redfish/v1/", "/redfish/v1", ""},
      {"/redfish/v1//?$top=2", "/redfish/v1", "$top=2"},
      {"/", "/", ""},
      {"///", "/", ""},
      {"/a?b=1?c", "/a", "b=1?c"},
      {"?x", "", "x"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.target);
    const RequestTarget t = RequestTarget::parse(c.target);
    EXPECT_EQ(t.path, c.path);
    EXPECT_EQ(t.query, c.query);
  }
}

TEST(RequestTargetTests, ANumberIsTheFirstItemOfDigitsOrTheDefault) {
  struct Case {
    const char* query;
    size_t skip;
    size_t top;
  };
  constexpr size_t kTop = 50;
  constexpr Case kCases[] = {
      {"", 0, kTop},
      {"$skip=5&$top=2", 5, 2},
      {"$top=&$top=x&$top=7&$top=8", 0, 7},
      {"$skip=007", 7, kTop},
      {"$skip=999999999&$top=1000000000", 999999999, kTop},  // ten digits are none
      {"$skipx=3&x$top=4&$top", 0, kTop},
      {"$skip=-1&$top=+2", 0, kTop},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.query);
    const RequestTarget t = RequestTarget::parse(std::string("/x?") + c.query);
    EXPECT_EQ(t.number("$skip", 0), c.skip);
    EXPECT_EQ(t.number("$top", kTop), c.top);
  }
}

}  // namespace
