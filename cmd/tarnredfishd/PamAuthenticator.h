#pragma once
// Checks an account's password against the host's accounts through PAM. The password is handed
// to PAM's conversation and to nothing else: never logged, never kept. Failed logins are
// counted per account, and the caller makes each answer to one wait the longer the more there
// were, without holding a thread for it.

#include <chrono>
#include <map>
#include <mutex>
#include <string>

namespace tarnredfish {

class PamAuthenticator {
 public:
  // confdir: the directory of PAM's service files; empty for the system's own.
  PamAuthenticator(std::string service, std::string confdir);

  // Whether the account and password authenticate and the account is valid.
  bool check(const std::string& user, const std::string& password);
  // How long the answer to a failed login of the account waits, after check counted it.
  std::chrono::milliseconds failureDelay(const std::string& user);

 private:
  const std::string service_;
  const std::string confdir_;
  std::mutex mutex_;
  std::map<std::string, unsigned> failures_;  // by account, until its next success
};

}  // namespace tarnredfish
