/*
 * Keeps live sessions in memory, in a map guarded by one mutex. Creating a session draws a random
 * token and files the session under the token's digest, so a later lookup hashes the presented
 * token again and compares digests. Idle sessions are swept out on access rather than by a timer,
 * and callers get copies, so nothing they hold points into the map.
 */
#include "SessionStore.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>

#include "tarn/Clock.h"

namespace tarnredfish {

namespace {

// Writes the high half of each byte first, so 0xAF becomes "af" and 32 bytes become 64 characters.
std::string hex(const unsigned char* bytes, size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < size; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0xF];
  }
  return text;
}

std::string digestOf(const std::string& token) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned size = 0;
  if (EVP_Digest(token.data(), token.size(), digest, &size, EVP_sha256(), nullptr) != 1)
    throw std::runtime_error("SHA-256 failed");
  return hex(digest, size);
}

}  // namespace

SessionStore::SessionStore(std::chrono::seconds idle, size_t limit) : idle_(idle), limit_(limit) {}

// The caller must hold the mutex. A session goes once its idle time reaches the limit exactly;
// erase returns the next iterator, which keeps the loop valid.
void SessionStore::expire(int64_t now) {
  const int64_t idle = std::chrono::nanoseconds(idle_).count();
  for (auto s = byDigest_.begin(); s != byDigest_.end();)
    s = now - s->second.lastUse >= idle ? byDigest_.erase(s) : std::next(s);
}

std::optional<std::pair<Session, std::string>> SessionStore::create(const std::string& user) {
  unsigned char random[32];
  if (RAND_bytes(random, sizeof random) != 1) return std::nullopt;
  const std::string token = hex(random, sizeof random);
  const auto now = tarn::clock::monotonicNanos();
  std::lock_guard<std::mutex> lock(mutex_);
  expire(now);
  // Counted after the sweep, so idle sessions don't take up places.
  if (byDigest_.size() >= limit_) return std::nullopt;
  Session session{std::to_string(next_++), user, now};
  byDigest_.emplace(digestOf(token), session);
  return std::make_pair(session, token);
}

std::optional<Session> SessionStore::use(const std::string& token) {
  const std::string digest = digestOf(token);
  const auto now = tarn::clock::monotonicNanos();
  std::lock_guard<std::mutex> lock(mutex_);
  expire(now);
  const auto found = byDigest_.find(digest);
  if (found == byDigest_.end()) return std::nullopt;
  found->second.lastUse = now;
  return found->second;
}

std::optional<Session> SessionStore::find(const std::string& id) {
  std::lock_guard<std::mutex> lock(mutex_);
  expire(tarn::clock::monotonicNanos());
  // The map is ordered by digest, so finding an id takes a walk through it.
  for (const auto& s : byDigest_)
    if (s.second.id == id) return s.second;
  return std::nullopt;
}

std::vector<Session> SessionStore::list() {
  std::lock_guard<std::mutex> lock(mutex_);
  expire(tarn::clock::monotonicNanos());
  std::vector<Session> sessions;
  for (const auto& s : byDigest_) sessions.push_back(s.second);
  return sessions;
}

bool SessionStore::remove(const std::string& id) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto s = byDigest_.begin(); s != byDigest_.end(); ++s)
    if (s->second.id == id) {
      byDigest_.erase(s);
      return true;
    }
  return false;
}

}  // namespace tarnredfish
