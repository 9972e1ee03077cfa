/*
 * Runs one PAM transaction per check of an account name and password, and keeps a count of
 * consecutive failures per account from which a waiting time is worked out. check does the PAM
 * work without the mutex and takes it just to update the count, so a slow PAM module does not
 * block other logins; failureDelay reads the count under the same mutex. The delay is to be asked
 * for after check has returned false, so that the new failure is included.
 */
#include "PamAuthenticator.h"

#include <security/pam_appl.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "framework/Log.h"

namespace tarnredfish {

namespace {

// The accounts whose failures are counted; past it, the oldest counts go first.
constexpr size_t kCountedAccounts = 4096;
constexpr std::chrono::milliseconds kFirstDelay{500};
constexpr std::chrono::milliseconds kLongestDelay{8000};

// PAM takes over the array and its strings and releases them with free, hence calloc and strdup.
// Prompts of another style keep their zeroed entry, a null answer.
int converse(int count, const pam_message** messages, pam_response** responses, void* data) {
  const char* password = static_cast<const char*>(data);
  auto* answers = static_cast<pam_response*>(calloc(count, sizeof(pam_response)));
  if (!answers) return PAM_BUF_ERR;
  for (int i = 0; i < count; ++i) {
    if (messages[i]->msg_style != PAM_PROMPT_ECHO_OFF) continue;
    answers[i].resp = strdup(password);
    if (!answers[i].resp) {
      for (int j = 0; j < i; ++j) free(answers[j].resp);
      free(answers);
      return PAM_BUF_ERR;
    }
  }
  *responses = answers;
  return PAM_SUCCESS;
}

// An account name as the log shows it: what a client sends may hold anything.
std::string printable(const std::string& text) {
  std::string shown = text.substr(0, 64);
  for (char& c : shown)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return shown;
}

// PAM's own wait on a failure would hold the thread; the service waits its own way.
void noDelay(int, unsigned, void*) {}

}  // namespace

PamAuthenticator::PamAuthenticator(std::string service, std::string confdir)
    : service_(std::move(service)), confdir_(std::move(confdir)) {}

bool PamAuthenticator::check(const std::string& user, const std::string& password) {
  // PAM takes C strings, so a NUL inside would cut the name or password short. These refusals are
  // not counted as failures.
  if (user.empty() || password.empty() || user.find('\0') != std::string::npos ||
      password.find('\0') != std::string::npos)
    return false;
  pam_conv conversation{converse, const_cast<char*>(password.c_str())};
  pam_handle_t* handle = nullptr;
  int result = pam_start_confdir(service_.c_str(), user.c_str(), &conversation,
                                 confdir_.empty() ? nullptr : confdir_.c_str(), &handle);
  if (result == PAM_SUCCESS) {
    pam_set_item(handle, PAM_FAIL_DELAY, reinterpret_cast<const void*>(&noDelay));
    result = pam_authenticate(handle, PAM_SILENT | PAM_DISALLOW_NULL_AUTHTOK);
    if (result == PAM_SUCCESS) result = pam_acct_mgmt(handle, PAM_SILENT);
  }
  if (handle) pam_end(handle, result);
  std::lock_guard<std::mutex> lock(mutex_);
  if (result == PAM_SUCCESS) {
    failures_.erase(user);
    return true;
  }
  // A new account that finds the map full empties it whole, which bounds the memory; accounts
  // already in it go on counting.
  if (failures_.size() >= kCountedAccounts && !failures_.count(user)) failures_.clear();
  const unsigned failures = ++failures_[user];
  TARN_LOG(3, "login of account \"%s\" failed (%u in a row)", printable(user).c_str(), failures);
  return false;
}

std::chrono::milliseconds PamAuthenticator::failureDelay(const std::string& user) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = failures_.find(user);
  const unsigned failures = found == failures_.end() ? 1 : found->second;
  // One failure waits 500 ms, two 1 s, three 2 s, and five or more 500 * 16 = 8000 ms. The cap on
  // the doublings also keeps the shift in range.
  const unsigned doublings = std::min(failures - 1, 4u);
  return std::min(kFirstDelay * (1u << doublings), kLongestDelay);
}

}  // namespace tarnredfish
