#include "ChassisScan.h"

#include <libintl.h>
#include <stdio.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "CommandError.h"
#include "Location.h"
#include "Message.h"
#include "tarn/StatusBar.h"

namespace tarnstat {

namespace {

constexpr std::chrono::seconds kProgressAfter{1};
constexpr unsigned kMarkPauseSeconds = 1;

}  // namespace

ChassisScan::ChassisScan(bool showProgress) : showProgress_(showProgress), reader_(ownReader_) {}

ChassisScan::ChassisScan(bool showProgress, StatusReader& reader)
    : showProgress_(showProgress), reader_(reader) {}

ChassisScan::~ChassisScan() { endProgress(); }

bool ChassisScan::onTerminal() { return isatty(STDOUT_FILENO) && isatty(STDERR_FILENO); }

std::vector<ComponentState> ChassisScan::run() { return runBelow(""); }

std::vector<ComponentState> ChassisScan::runBelow(const std::string& locationId) {
  const std::string prefix = locationId.empty() ? "" : locationId + "/";
  if (showProgress_) progress_ = std::thread(&ChassisScan::watch, this);
  ComponentHealthStatus::scanForAllComponents(this, const_cast<std::string*>(&prefix), nullptr,
                                              nullptr, &ChassisScan::visit);
  endProgress();
  if (failure_) throw *failure_;
  return std::move(found_);
}

// Errors do not travel through the library: the first one is kept, and the scan, which goes on
// past some results, reads nothing more.
int ChassisScan::visit(char* locationId, void* scan, void* below, void*, void*) {
  auto* self = static_cast<ChassisScan*>(scan);
  if (self->failure_) return 1;
  const std::string& prefix = *static_cast<const std::string*>(below);
  if (strncmp(locationId, prefix.c_str(), prefix.size()) != 0) return 0;
  try {
    self->visitOne(locationId);
  } catch (const CommandError& e) {
    self->failure_ = std::make_unique<CommandError>(e);
    return 1;
  } catch (const std::exception& e) {  // a location ID of the scan that does not parse
    self->failure_ = std::make_unique<CommandError>(tarn::CLI_UNEXPECTED_ERROR,
                                                    format("%s: %s", locationId, e.what()));
    return 1;
  }
  return 0;
}

void ChassisScan::visitOne(const char* locationId) {
  char id[CHS_LOCATION_SIZE] = {};
  strncpy(id, locationId, sizeof id - 1);
  ComponentHealthStatus component(id);
  ComponentState state;
  if (reader_.read(component, state)) found_.push_back(state);
}

void ChassisScan::watch() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (scanned_.wait_for(lock, kProgressAfter, [this] { return done_; })) return;
  std::unique_ptr<StatusBar> bar;
  try {
    bar = std::make_unique<StatusBar>();
  } catch (int) {
    return;  // no bar: the scan goes on all the same
  }
  bar->setPause(kMarkPauseSeconds);
  // The bar's marks follow the text after a blank.
  bar->setStartMsg(gettext("Reading the health status of every component") + std::string(" "));
  bar->start();
  scanned_.wait(lock, [this] { return done_; });
  bar->stop();
  bool shown = false;
  bar->barDisplayed(shown);
  // The bar's thread ends with it, so nothing more is written after the line is ended.
  bar.reset();
  if (shown) fputs("\n", stdout);
}

void ChassisScan::endProgress() {
  if (!progress_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    done_ = true;
  }
  scanned_.notify_all();
  progress_.join();
}

}  // namespace tarnstat
