/*
 * Serves a domain's tag from the chassis state and notes proxy creations and tag requests in one
 * process-wide record. The constructor refuses an unreachable domain; getTag reads the state
 * again, so a service that stops answering later is still noticed.
 */
#include "hwad/DomainProxy.h"

#include <mutex>

#include "framework/Log.h"
#include "framework/MessageIds.h"
#include "hwad/DomainProxyActivity.h"
#include "sim/Chassis.h"
#include "sim/ChassisError.h"
#include "sim/DomainState.h"

namespace {

std::mutex activityMutex;
hwad::DomainProxyActivity activityRecord;

sim::DomainState readDomain(unsigned domain) {
  return sim::DomainState::of(*sim::Chassis::current(), domain);
}

}  // namespace

DomainProxy::DomainProxy(unsigned domain) : domain_(domain) {
  if (domain >= sim::DomainState::kDomains) throw static_cast<int>(INVALID_ARG_RECEIVED);
  try {
    // The int thrown here passes the handler below, which catches only ChassisError.
    if (readDomain(domain).service == sim::DomainState::Service::unreachable)
      throw static_cast<int>(GEN_PROXY_CALL_FAILED);
  } catch (const sim::ChassisError& e) {
    TARN_LOG(3, "no client for domain %u: %s", domain, e.what());
    throw static_cast<int>(GEN_PROXY_CALL_FAILED);
  }
  // Counted only after the checks: a constructor that throws runs no destructor, so an earlier
  // increment of alive would never be taken back.
  std::lock_guard<std::mutex> hold(activityMutex);
  activityRecord.created.push_back(domain);
  ++activityRecord.alive;
}

DomainProxy::~DomainProxy() {
  std::lock_guard<std::mutex> hold(activityMutex);
  --activityRecord.alive;
}

int DomainProxy::getTag(std::string& tag) {
  {
    // Noted before the read, so failed requests count too. The inner scope releases the mutex
    // before the chassis is read.
    std::lock_guard<std::mutex> hold(activityMutex);
    activityRecord.asked.push_back(domain_);
  }
  try {
    const sim::DomainState state = readDomain(domain_);
    if (state.service != sim::DomainState::Service::answers) return GEN_PROXY_CALL_FAILED;
    tag = state.tag;
    return 0;
  } catch (const sim::ChassisError& e) {
    TARN_LOG(3, "domain %u does not answer: %s", domain_, e.what());
    return GEN_PROXY_CALL_FAILED;
  }
}

namespace hwad {

DomainProxyActivity domainProxyActivity() {
  std::lock_guard<std::mutex> hold(activityMutex);
  return activityRecord;
}

// Leaves alive as it is, because living proxies will still decrement it and an unsigned count set
// to zero would wrap.
void resetDomainProxyActivity() {
  std::lock_guard<std::mutex> hold(activityMutex);
  activityRecord.created.clear();
  activityRecord.asked.clear();
}

}  // namespace hwad
