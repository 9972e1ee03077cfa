#include "ChassisScan.h"

#include <libintl.h>
#include <stdio.h>
#include <unistd.h>

#include <cstring>

#include "CommandError.h"
#include "Location.h"
#include "tarn/Clock.h"

namespace tarnstat {

namespace {

constexpr int64_t kProgressAfterNanos = 1000000000;
constexpr unsigned kMarkPauseSeconds = 1;

}  // namespace

ChassisScan::ChassisScan(bool showProgress) : showProgress_(showProgress) {}

ChassisScan::~ChassisScan() { endProgress(); }

bool ChassisScan::onTerminal() { return isatty(STDOUT_FILENO) && isatty(STDERR_FILENO); }

std::vector<ComponentState> ChassisScan::run() {
  started_ = tarn::clock::monotonicNanos();
  ComponentHealthStatus::scanForAllComponents(this, nullptr, nullptr, nullptr, &ChassisScan::visit);
  endProgress();
  if (failure_) throw *failure_;
  return std::move(found_);
}

// Errors do not travel through the library: the first one is kept, and the scan, which goes on
// past some results, reads nothing more.
int ChassisScan::visit(char* locationId, void* scan, void*, void*, void*) {
  auto* self = static_cast<ChassisScan*>(scan);
  if (self->failure_) return 1;
  try {
    self->visitOne(locationId);
  } catch (const CommandError& e) {
    self->failure_ = std::make_unique<CommandError>(e);
    return 1;
  } catch (const std::exception& e) {  // a location ID of the scan that does not parse
    self->failure_ =
        std::make_unique<CommandError>(kUnexpected, locationId + (": " + std::string(e.what())));
    return 1;
  }
  self->showProgressIfSlow();
  return 0;
}

void ChassisScan::visitOne(const char* locationId) {
  char id[CHS_LOCATION_SIZE] = {};
  strncpy(id, locationId, sizeof id - 1);
  ComponentHealthStatus component(id);
  ComponentState state;
  if (reader_.read(component, state)) found_.push_back(state);
}

void ChassisScan::showProgressIfSlow() {
  if (!showProgress_ || bar_ || tarn::clock::monotonicNanos() - started_ < kProgressAfterNanos)
    return;
  try {
    bar_ = std::make_unique<StatusBar>();
  } catch (int) {
    return;  // no bar: the scan goes on all the same
  }
  bar_->setPause(kMarkPauseSeconds);
  bar_->setStartMsg(gettext("Reading the health status of every component "));
  bar_->start();
}

void ChassisScan::endProgress() {
  if (!bar_) return;
  bar_->stop();
  bar_.reset();
  fputs("\n", stdout);
}

}  // namespace tarnstat
