#pragma once
// The credentials a client presents, as the service reads them: HTTP Basic's "user:password"
// in base64 from the Authorization header, or the UserName and Password of the JSON body that
// asks for a session. Read here, checked by the authenticator; the password is wiped when the
// credentials go.

#include <string>

namespace tarnredfish {

struct Credentials {
  std::string user;
  std::string password;

  Credentials() = default;
  Credentials(const Credentials&) = delete;
  Credentials& operator=(const Credentials&) = delete;
  ~Credentials();
};

// Whether the header holds Basic credentials: the scheme, base64 of at most 1024 characters,
// and a colon after the user.
bool parseBasic(const std::string& authorization, Credentials& credentials);

enum class LoginBody { kValid, kNotJson, kIncomplete };
// The body's UserName and Password, both strings, when it is a JSON object that has them.
LoginBody parseLogin(const std::string& body, Credentials& credentials);

}  // namespace tarnredfish
