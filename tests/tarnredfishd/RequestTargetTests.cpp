/*
 * Table-driven checks of how a request target is split into path and query, how a number is read
 * from the query's items, and how percent escapes are decoded. The number cases go through parse
 * as well, so they also depend on its split at the first question mark.
 */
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

// An item without a usable value is passed over and does not end the search: in
// "$top=&$top=x&$top=7&$top=8" the first two are skipped, and 7 wins over the later 8.
TEST(RequestTargetTests, ANumberIsTheFirstItemOfDigitsOrTheDefault) {
  struct Case {
    const char* query;
    size_t skip;
    size_t top;
  };
  // No case's query holds 50, so a result of 50 can only be the default passed in.
  constexpr size_t kTop = 50;
  constexpr Case kCases[] = {
      {"", 0, kTop},
      {"$skip=5&$top=2", 5, 2},
      {"$top=&$top=x&$top=7&$top=8", 0, 7},
      {"$skip=007", 7, kTop},
      {"$skip=999999999&$top=1000000000", 999999999, kTop},  // ten digits are none
      {"$skipx=3&x$top=4&$top", 0, kTop},
      {"$skip=-1&$top=+2", 0, kTop},
      {"%24skip=3&%24t%6Fp=%34", 3, 4},                      // read as clients encode them
      {"%24skip=3%&$skip=4&$top=%2&$top=%zz&$top=6", 4, 6},  // a broken escape is no item
      {"%2524skip=3", 0, kTop},                              // decoded once only
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.query);
    const RequestTarget t = RequestTarget::parse(std::string("/x?") + c.query);
    EXPECT_EQ(t.number("$skip", 0), c.skip);
    EXPECT_EQ(t.number("$top", kTop), c.top);
  }
}

TEST(RequestTargetTests, PercentDecodingTakesOnlyWholeEscapes) {
  struct Case {
    std::string text;
    bool decoded;
    std::string out;
  };
  const Case kCases[] = {
      {"", true, ""},        {"a%20b", true, "a b"}, {"%7e%7E", true, "~~"},
      {"%00", true, {'\0'}}, {"%", false, ""},       {"%4", false, ""},
      {"%g0", false, ""},    {"a%2", false, ""},     {"100%", false, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    std::string out;
    EXPECT_EQ(RequestTarget::percentDecode(c.text, out), c.decoded);
    // For a refused text only the result is checked; these cases promise nothing about what out
    // then holds.
    if (c.decoded) {
      EXPECT_EQ(out, c.out);
    }
  }
}

}  // namespace
