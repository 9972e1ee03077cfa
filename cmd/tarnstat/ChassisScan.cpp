#include "ChassisScan.h"

#include <libintl.h>
#include <stdio.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "CommandError.h"
#include "Location.h"
#include "Message.h"

namespace tarnstat {

namespace {

constexpr std::chrono::seconds kProgressAfter{1};
constexpr std::chrono::milliseconds kRefresh{250};

// The line is redrawn over itself: back to its start, the text, the rest of the old one erased.
void drawLine(const std::string& text) {
  fputs(("\r" + text + "\033[K").c_str(), stdout);
  fflush(stdout);
}

}  // namespace

ChassisScan::ChassisScan(bool showProgress) : showProgress_(showProgress), reader_(ownReader_) {}

ChassisScan::ChassisScan(bool showProgress, StatusReader& reader)
    : showProgress_(showProgress), reader_(reader) {}

ChassisScan::~ChassisScan() { endProgress(); }

bool ChassisScan::onTerminal() { return isatty(STDOUT_FILENO) && isatty(STDERR_FILENO); }

std::vector<ComponentState> ChassisScan::run() { return runBelow(""); }

std::vector<ComponentState> ChassisScan::runBelow(const std::string& locationId) {
  const std::string prefix = locationId.empty() ? "" : locationId + "/";
  if (showProgress_) {
    // Only the location IDs are made here, no SEEPROM is read: counting them first is cheap.
    ComponentHealthStatus::scanForAllComponents(&total_, const_cast<std::string*>(&prefix), nullptr,
                                                nullptr, &ChassisScan::count);
    progress_ = std::thread(&ChassisScan::watch, this);
  }
  ComponentHealthStatus::scanForAllComponents(this, const_cast<std::string*>(&prefix), nullptr,
                                              nullptr, &ChassisScan::visit);
  endProgress();
  if (failure_) throw *failure_;
  return std::move(found_);
}

int ChassisScan::count(char* locationId, void* total, void* below, void*, void*) {
  const std::string& prefix = *static_cast<const std::string*>(below);
  if (strncmp(locationId, prefix.c_str(), prefix.size()) == 0) ++*static_cast<unsigned*>(total);
  return 0;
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
  {
    std::lock_guard<std::mutex> lock(mutex_);
    reading_ = locationId;
    readSince_ = std::chrono::steady_clock::now();
  }
  const bool readable = reader_.read(component, state);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    reading_.clear();
    ++read_;
  }
  if (readable) found_.push_back(state);
}

void ChassisScan::watch() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (scanned_.wait_for(lock, kProgressAfter, [this] { return done_; })) return;
  do {
    const bool slow =
        !reading_.empty() && std::chrono::steady_clock::now() - readSince_ >= kProgressAfter;
    const std::string text =
        slow ? format(gettext("Reading the health status: %1$u of %2$u, waiting for %3$s"), read_,
                      total_, reading_.c_str())
             : format(gettext("Reading the health status: %1$u of %2$u"), read_, total_);
    drawLine(text);
  } while (!scanned_.wait_for(lock, kRefresh, [this] { return done_; }));
  // Erased rather than ended, so that what the command prints next takes its place.
  drawLine("");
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
