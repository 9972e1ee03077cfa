#pragma once
// The Redfish sessions of the service: a token for each, known only to its client (the store
// keeps its SHA-256), ended by DELETE or after a time without use.

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tarnredfish {

struct Session {
  std::string id;
  std::string user;
  int64_t lastUse;  // monotonic nanoseconds
};

class SessionStore {
 public:
  SessionStore(std::chrono::seconds idle, size_t limit);

  // A new session of the user and its token; none when the store is full.
  std::optional<std::pair<Session, std::string>> create(const std::string& user);
  // The live session of a token, its time of use renewed.
  std::optional<Session> use(const std::string& token);
  std::optional<Session> find(const std::string& id);
  std::vector<Session> list();
  bool remove(const std::string& id);

  std::chrono::seconds idle() const { return idle_; }

 private:
  void expire(int64_t now);

  const std::chrono::seconds idle_;
  const size_t limit_;
  std::mutex mutex_;
  std::map<std::string, Session> byDigest_;  // by the digest of the token
  unsigned long next_ = 1;
};

}  // namespace tarnredfish
