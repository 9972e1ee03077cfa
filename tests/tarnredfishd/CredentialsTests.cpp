#include <gtest/gtest.h>

#include <string>

#include "Credentials.h"

namespace {

using tarnredfish::Credentials;
using tarnredfish::LoginBody;

TEST(CredentialsTests, BasicTakesCanonicalBase64WithAColonOnly) {
  struct Case {
    std::string header;
    bool accepted;
    const char* user;
    const char* password;
  };
  const Case kCases[] = {
      {"Basic dXNlcjpwYXNzd29yZA==", true, "user", "password"},
      {"Basic OnBhc3M=", true, "", "pass"},  // the account check refuses the empty name
      {"Basic YTpiOmM=", true, "a", "b:c"},  // the first colon ends the name
      {"basic YTpi", true, "a", "b"},        // the scheme's name in any case
      {"BASIC YTpi", true, "a", "b"},
      {"Basi YTpi", false, "", ""},
      {"Basic dXNlcg==", false, "", ""},     // no colon
      {"Bearer dXNlcjpwYXNzd29yZA==", false, "", ""},
      {"Basic ", false, "", ""},
      {"Basic YTpi====", false, "", ""},
      {"Basic YTpiO=M=", false, "", ""},  // '=' inside: "a:b" and bits of another text
      {"Basic YTpiYx==", false, "", ""},  // the last character's spare bits are set
      {"Basic YTpi    ", false, "", ""},  // white space, read as padding by the decoder
      {"Basic     YTpi", false, "", ""},
      {"Basic YTpi\nYTpi", false, "", ""},  // not a multiple of four, less the line break
      {"Basic " + std::string(1028, 'Q'), false, "", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.header);
    Credentials read;
    EXPECT_EQ(tarnredfish::parseBasic(c.header, read), c.accepted);
    if (!c.accepted) continue;
    EXPECT_EQ(read.user, c.user);
    EXPECT_EQ(read.password, c.password);
  }
}

TEST(CredentialsTests, ALoginBodyNeedsBothNamesAsStrings) {
  struct Case {
    const char* body;
    LoginBody result;
  };
  constexpr Case kCases[] = {
      {R"({"UserName": "alice", "Password": "pw", "Other": [1]})", LoginBody::kValid},
      {R"({not json)", LoginBody::kNotJson},
      {R"(["UserName", "Password"])", LoginBody::kNotJson},
      {"", LoginBody::kNotJson},
      {R"({"UserName": "alice"})", LoginBody::kIncomplete},
      {R"({"UserName": "alice", "Password": 1})", LoginBody::kIncomplete},
      {R"({"username": "alice", "password": "pw"})", LoginBody::kIncomplete},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.body);
    Credentials read;
    EXPECT_EQ(tarnredfish::parseLogin(c.body, read), c.result);
  }
  Credentials read;
  ASSERT_EQ(tarnredfish::parseLogin(R"({"UserName": "al\u00efce", "Password": "p\"w"})", read),
            LoginBody::kValid);
  EXPECT_EQ(read.user,
            "al\xc3\xaf"
            "ce");
  EXPECT_EQ(read.password, "p\"w");
}

}  // namespace
