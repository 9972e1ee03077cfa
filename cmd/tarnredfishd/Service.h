#pragma once
// What the service answers to one request: credentials first (a session's token or Basic
// through PAM), then the resource, a new session or the end of one. Every other change is
// refused: nothing here writes to the chassis.

#include <chrono>
#include <string>

#include "PamAuthenticator.h"
#include "Resources.h"
#include "SessionStore.h"

namespace tarnredfish {

struct Request {
  std::string method;
  std::string target;  // path and query
  std::string authorization;
  std::string token;  // X-Auth-Token
  std::string body;
  std::string peer;  // the client's address, for the log
};

struct Reply {
  Answer answer;
  bool head = false;  // the body's length without the body
  // How long to wait before the answer is sent: a failed login's.
  std::chrono::milliseconds delay{0};
};

class Service {
 public:
  Service(Resources& resources, SessionStore& sessions, PamAuthenticator& accounts);

  Reply handle(const Request& request);

 private:
  struct Caller {
    bool known = false;
    std::string user;
    std::chrono::milliseconds delay{0};
  };
  Caller authenticate(const Request& request);
  Reply createSession(const Request& request);
  Reply deleteSession(const Caller& caller, const std::string& path);

  Resources& resources_;
  SessionStore& sessions_;
  PamAuthenticator& accounts_;
};

}  // namespace tarnredfish
