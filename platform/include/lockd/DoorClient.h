#pragma once
// Base of the clients that talk to a service of the hardware access daemon through its door.

#include <string>

#include "lockd/LockTypes.h"

class DoorClient {
 public:
  explicit DoorClient(const char* door);
  virtual ~DoorClient();
  DoorClient(const DoorClient&) = delete;
  DoorClient& operator=(const DoorClient&) = delete;

  // Chooses how the client reacts to a failed call to the service.
  void onErr82(tarn::RetryThrowReturn policy);
  tarn::RetryThrowReturn errorPolicy() const { return policy_; }
  const std::string& door() const { return door_; }

 protected:
  // Runs one service call under the error policy: a call that returns a non-zero code is
  // repeated (RTR_RETRY), thrown (RTR_THROW) or returned (RTR_RETURN). Codes that are answers
  // of the service rather than failures to reach it (a timeout, "not the owner") are returned
  // by the call itself as is; only LOCK_SERVICE_FAILED goes through the policy.
  template <class Call>
  int serviceCall(Call call) {
    int rc = call();
    for (int attempt = 1;
         rc == LOCK_SERVICE_FAILED && policy_ == tarn::RTR_RETRY && attempt < kRetryAttempts;
         ++attempt) {
      pauseBeforeRetry();
      rc = call();
    }
    if (rc == LOCK_SERVICE_FAILED && policy_ == tarn::RTR_THROW) throw rc;
    return rc;
  }

 private:
  static constexpr int kRetryAttempts = 3;
  static void pauseBeforeRetry();

  std::string door_;
  tarn::RetryThrowReturn policy_ = tarn::RTR_RETRY;
};
