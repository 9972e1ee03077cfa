#pragma once
// One reading of the whole chassis, as the service shows it: the health of every component
// (the same scan as tarnstat's), its roll-up, the manufacturing record of every FRU that is a
// chassis of its own, and, when first asked, the health history of every FRU. A reading is
// kept a short while and shared by the requests of that time, so that a crawl by many clients
// reads the SEEPROMs once a second at most; no lock is held while a request is answered.

#include <time.h>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ComponentState.h"
#include "Health.h"
#include "ManRecord.h"

namespace tarnredfish {

// One history entry of a FRU or of a part it keeps by proxy.
struct HistoryEntry {
  std::string locationId;  // the component the change is of
  long timestamp = 0;
  unsigned oldStatus = 0;
  unsigned newStatus = 0;
  unsigned initiator = 0;
  unsigned event = 0;
  unsigned detail1 = 0;
  unsigned detail2 = 0;
  unsigned messageType = 0;
  std::string reason;
  size_t fru = 0;     // the FRU whose history holds it, in scan order
  size_t order = 0;   // in the order read
  unsigned turn = 0;  // among the component's changes of the same second
};

struct Reading {
  std::vector<tarnstat::ComponentState> states;  // in scan order
  std::vector<std::optional<tarnstat::Health>> rollup;
  std::map<std::string, size_t> byLocation;            // index into states
  std::map<std::string, tarnstat::ManRecord> records;  // of the FRUs that have one
  // The chassis's health history, newest first; read when first needed.
  bool historyRead = false;
  std::vector<HistoryEntry> history;

  const tarnstat::ComponentState* find(const std::string& locationId) const;
};

// Whether a component type is a chassis of its own (a board, expander, support board, the
// centerplane, a system controller, a fan tray or a power supply).
bool isChassisType(ChsComponentType_t type);

class ChassisReader {
 public:
  explicit ChassisReader(std::chrono::milliseconds keep);
  ChassisReader(const ChassisReader&) = delete;
  ChassisReader& operator=(const ChassisReader&) = delete;

  // The current reading; with history, one whose history has been read. Throws
  // tarnstat::CommandError when the chassis cannot be scanned.
  std::shared_ptr<const Reading> current(bool withHistory);

 private:
  static std::shared_ptr<Reading> readChassis();
  static void readHistory(Reading& reading);

  const std::chrono::milliseconds keep_;
  // One reading is made at a time; the others wait for it rather than read the chassis too.
  std::mutex reading_;
  std::mutex mutex_;  // guards the two below
  std::shared_ptr<const Reading> last_;
  std::chrono::steady_clock::time_point takenAt_;
};

}  // namespace tarnredfish
