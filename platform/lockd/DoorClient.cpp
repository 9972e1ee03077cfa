/*
 * Keeps a door name and a retry policy, and pauses a tenth of a second between tries.
 */
#include "lockd/DoorClient.h"

#include "tarn/Clock.h"

DoorClient::DoorClient(const char* door) : door_(door ? door : "") {}

DoorClient::~DoorClient() = default;

void DoorClient::onErr82(tarn::RetryThrowReturn policy) { policy_ = policy; }

void DoorClient::pauseBeforeRetry() {
  timespec pause{0, 100 * 1000 * 1000};
  tarn::clock::sleep(&pause, nullptr);
}
