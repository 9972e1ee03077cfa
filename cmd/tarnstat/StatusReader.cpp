#include "StatusReader.h"

#include <libintl.h>

#include "CommandError.h"
#include "Location.h"
#include "Message.h"
#include "framework/Door.h"
#include "framework/Log.h"
#include "hwad/FRUContainerProxy.h"
#include "keel/libkeel.h"
#include "tarn/RoleLock.h"
#include "tarn/TARNComponent.h"

namespace tarnstat {

namespace {

// Results that say the component's FRU, or its parent's, is not in the tree of this chassis.
constexpr int kAbsent[] = {
    FRU_NODE_NOT_FOUND,
    FRU_INVALID_HANDLE,  // the parent's board cannot carry the component
    FRU_INVALID_PATH,
};

// The records of a FRU that a reader may find damaged.
enum Record { kCurrentRecord, kProxyRecord, kHistoryRecord, kRecords };

// The proxy object identifier the library's own readiness queries use.
constexpr unsigned kProxyObjectId = 1;

bool isSlot(const TARNComponent& board) {
  return board.location == tarn::LOC_SB || board.location == tarn::LOC_IO;
}

// An empty board slot has no FRU path, which the library reports as a general failure; that
// result also stands for real failures, so the slot itself is asked.
bool emptySlot(const TARNComponent& holder) {
  if (!isSlot(holder)) return false;
  TARNComponent slot;
  slot.location = holder.location;
  slot.number = holder.number;
  return slot.initTARNComponentType() == 0 && slot.type == tarn::TYPE_NONE;
}

// Not a time: the library left the output alone.
constexpr long kNoTime = -1;

// Results of a record read that mean nothing was written there. The library's readers also
// take a damaged record for an empty one; this reader tells them apart.
constexpr int kEmptyRecord[] = {FRU_NODE_NOT_FOUND, FRU_INVALID_SEGMENT, FRU_DATA_NOT_FOUND,
                                FRU_ELEMENT_NOT_TAGGED};
bool isDamage(int result) { return result == FRU_SEGMENT_CORRUPT || result == FRU_DATA_CORRUPT; }

}  // namespace

// The FRU that holds components' statuses, as far as this reader has learnt it.
struct StatusReader::Holder {
  std::string locationId;
  TARNComponent fru;  // its type from the hardware, when typed is 0
  int typed = 0;
  bool empty = false;  // in an empty slot
  Unreadable board = Unreadable::None;
  int damage[kRecords] = {-1, -1, -1};  // -1 not looked at yet, else 0 or 1
  long mapTime = kNoTime;               // of its proxy map when last read; kNoTime before
  bool historyRead = false;
  std::vector<StatusEventData_t> history;  // every entry, oldest first
  // Why its records are not read, once its section was found held past the bound: a scan
  // waits for one holder once, not once for each of its parts.
  std::string busy;
};

StatusReader::StatusReader() = default;
StatusReader::~StatusReader() = default;

FRUContainerNode& StatusReader::node() {
  if (!node_) node_ = std::make_unique<FRUContainerNode>();
  return *node_;
}

bool StatusReader::meansAbsent(const ComponentHealthStatus& component, int result) {
  for (int code : kAbsent)
    if (code == result) return true;
  if (result != FRU_FAILURE) return false;
  TARNComponent holder;
  return component.toTARNComponent(holder) == 0 && emptySlot(holder);
}

std::string StatusReader::causeOf(int result) {
  // The library says no more than that it failed; a section held past the bound is named.
  const tarn::RoleLock::Busy& busy = tarn::RoleLock::lastBusy();
  if (result == FRU_FAILURE && !busy.path.empty()) {
    if (busy.holder > 0)
      return format(
          gettext("its FRU records are busy, held by process %d for more than %d seconds"),
          static_cast<int>(busy.holder), tarn::FileLock::kWaitBoundSeconds);
    return format(gettext("its FRU records are busy, held by another process for more than %d "
                          "seconds"),
                  tarn::FileLock::kWaitBoundSeconds);
  }
  const std::string cause = ComponentHealthStatus::chsFruErrorString(static_cast<unsigned>(result));
  return cause.empty() ? format(gettext("error %d"), result) : cause;
}

void StatusReader::fail(int result, const Said& failure) {
  TARN_LOG(4, "tarnstat: %s (error %d)", failure.logged.c_str(), result);
  throw CommandError(tarn::CLI_UNEXPECTED_ERROR, failure.shown);
}

bool StatusReader::takeFailure(const ComponentHealthStatus& component, int result,
                               const char* records, ComponentState& state,
                               const std::string& cause) {
  if (meansAbsent(component, result)) return false;
  state.unreadable = Unreadable::Failed;
  state.error = cause.empty() ? causeOf(result) : cause;
  TARN_LOG(3, "tarnstat: the %s of %s cannot be read: %s (error %d)", records,
           state.locationId.c_str(), state.error.c_str(), result);
  return true;
}

void StatusReader::refuse(Refused operation, const ComponentState& state) {
  const char* const id = state.locationId.c_str();
  TARN_LOG(3, "tarnstat: %s cannot be read: %s", id, unreadableReason(state, false).c_str());
  const std::string reason = unreadableReason(state, true);
  std::string line;
  switch (operation) {
    case kChangeRefused:
      line = format(gettext("the health status of %s cannot be changed: %s"), id, reason.c_str());
      break;
    case kHistoryRefused:
      line = format(gettext("the history of %s cannot be read: %s"), id, reason.c_str());
      break;
    case kEraseRefused:
      line = format(gettext("the records of %s cannot be erased: %s"), id, reason.c_str());
      break;
  }
  throw CommandError(tarn::CLI_UNEXPECTED_ERROR, line);
}

StatusReader::Holder& StatusReader::holderOf(const ComponentHealthStatus& component) {
  char id[CHS_LOCATION_SIZE] = {};
  component.getProxyParentLocationId(id);
  std::unique_ptr<Holder>& known = holders_[id];
  if (known) return *known;
  known = std::make_unique<Holder>();
  Holder& h = *known;
  h.locationId = id;
  h.typed = component.toTARNComponent(h.fru);
  // The board or FRU type comes from the hardware, as the library's own open asks it.
  if (h.typed == 0) h.typed = h.fru.initTARNComponentType();
  if (h.typed != 0) return h;
  const Board& b = board(h.fru);
  h.empty = b.empty;
  h.board = b.unreadable;
  return h;
}

const StatusReader::Board& StatusReader::board(const TARNComponent& fru) {
  const auto key = std::make_pair(static_cast<int>(fru.location), fru.number);
  const auto known = boards_.find(key);
  if (known != boards_.end()) return known->second;
  Board found{emptySlot(fru), Unreadable::None};
  if (!found.empty) {
    FRUContainerNode& n = node();
    n.component = fru;
    openOn_.clear();
    bool ready = true;
    if (!n.boardIsPoweredOn())
      found.unreadable = Unreadable::PoweredOff;
    else if (FRUContainerProxy(kProxyObjectId, HWAD_DOOR)
                     .areSeepromsReady(fru.location, fru.number, ready) == 0 &&
             !ready)
      found.unreadable = Unreadable::NotReady;
  }
  return boards_.emplace(key, found).first->second;
}

// Without its SEEPROMs: the FRU is in the tree (the centerplane's cannot be walked to then, and
// is always there), and a part kept by proxy can sit on that kind of board.
bool StatusReader::present(const ComponentHealthStatus& component, const Holder& holder) {
  unsigned long long handle = 0;
  const fru_errno_t walked = node().getNodeHandle(holder.fru, handle);
  if (walked != FRU_SUCCESS && walked != FRU_IO_ERROR) return false;
  return !component.isAProxy() || component.proxyComponentIsPossible(holder.fru.type);
}

// The readers of the library take a damaged record for an empty one.
int StatusReader::openOn(const Holder& holder) {
  if (openOn_ == holder.locationId) return 0;
  openOn_.clear();
  const int rc = node().initFruNode(holder.fru, false);
  if (rc == 0) openOn_ = holder.locationId;
  return rc;
}

bool StatusReader::damaged(Holder& holder, int record) {
  int& known = holder.damage[record];
  if (known >= 0) return known == 1;
  int rc = openOn(holder);
  if (rc == 0) {
    FRUContainerNode& n = node();
    unsigned char status = 0, version = 0, count = 0;
    unsigned char map[ComponentHealthStatus::kProxy1MapSize] = {};
    long timestamp = 0;
    switch (record) {
      case kCurrentRecord:
        rc = n.readStatusCurrentRecord(status, timestamp, false, true);
        break;
      case kProxyRecord:
        rc = n.readStatusProxy1Record(map, timestamp, version, false);
        break;
      default:
        rc = n.getIterationCount("FD", "Status_EventsR", count);
        break;
    }
  }
  known = isDamage(rc) ? 1 : 0;
  if (known) TARN_LOG(3, "tarnstat: a status record of %s is damaged", holder.locationId.c_str());
  return known == 1;
}

int StatusReader::readOwn(const ComponentHealthStatus& component, Holder& holder,
                          ComponentState& state) {
  ChsStatus_t status = CHS_STATUS_OK;
  if (component.cacheComponent(status, false)) {
    state.status = status;
    const auto known = statusTimes_.find(holder.locationId);
    state.timestamp = known != statusTimes_.end() ? known->second : 0;
    return 0;
  }
  if (const int rc = openOn(holder)) return rc;
  unsigned char stored = 0;
  long timestamp = 0;
  int rc;
  if (!holder.busy.empty()) return FRU_FAILURE;
  {
    // Two fields: a change landing between them would pair its time with the old status; not
    // read at all past a holder that may be in the middle of a change.
    const FRUContainerNode::Section section(node());
    rc = section.busy() ? section.result()
                        : node().readStatusCurrentRecord(stored, timestamp, false, false);
    if (section.busy()) holder.busy = causeOf(rc);
  }
  holder.damage[kCurrentRecord] = isDamage(rc) ? 1 : 0;
  // Without a status segment there is no proxy map to be damaged either.
  if (rc == FRU_INVALID_SEGMENT) holder.damage[kProxyRecord] = 0;
  if (isDamage(rc)) {
    TARN_LOG(3, "tarnstat: a status record of %s is damaged", holder.locationId.c_str());
    state.unreadable = Unreadable::Corrupt;
    return 0;
  }
  for (const int empty : kEmptyRecord) {
    if (rc != empty) continue;
    stored = 0;
    timestamp = 0;
    rc = 0;
  }
  if (rc != 0) return rc;
  status = static_cast<ChsStatus_t>(stored);
  component.cacheComponent(status, true);
  state.status = status;
  state.timestamp = statusTimes_[holder.locationId] = timestamp;
  return 0;
}

long StatusReader::partChangeTime(const ComponentHealthStatus& part, Holder& holder) {
  char parent[CHS_LOCATION_SIZE] = {};
  unsigned char version = 0, index = 0;
  unsigned byte = 0, nibble = 0;
  if (part.getProxyStatusNibbleLocation(parent, version, byte, nibble, index) != 0) return 0;
  if (!holder.historyRead && holder.busy.empty()) {
    holder.historyRead = true;
    // Every entry of the parent, whichever part it names.
    ComponentHealthStatus fru(parent);
    StatusEventData_t entries[CHS_HISTORY_SIZE];
    unsigned char count = 0;
    const int rc = fru.getFruHistory(entries, count);
    if (rc == FRU_FAILURE && !tarn::RoleLock::lastBusy().path.empty()) holder.busy = causeOf(rc);
    for (unsigned char i = 0; i < count; ++i)
      if (entries[i].timestamp != 0) holder.history.push_back(entries[i]);
  }
  long newest = 0;
  for (const StatusEventData_t& entry : holder.history)
    if (entry.component == index && entry.timestamp > newest) newest = entry.timestamp;
  return newest;
}

bool StatusReader::reachable(const ComponentHealthStatus& component, ComponentState& state,
                             unsigned records) {
  state.locationId = locationIdOf(component);
  unsigned board, slot, port, bank, dimm, logicalDimm;
  component.getComponentLocation(board, slot, port, bank, dimm, logicalDimm, state.type);
  Holder& h = holderOf(component);
  if (h.typed != 0) return true;  // the operation itself reports it
  if (h.empty || !present(component, h)) return false;
  if (h.board != Unreadable::None) {
    state.unreadable = h.board;
    return true;
  }
  if (((records & kStatusRecords) != 0 &&
       damaged(h, component.isAProxy() ? kProxyRecord : kCurrentRecord)) ||
      ((records & kHistoryRecords) != 0 && damaged(h, kHistoryRecord)))
    state.unreadable = Unreadable::Corrupt;
  return true;
}

bool StatusReader::read(const ComponentHealthStatus& component, ComponentState& state) {
  state.locationId = locationIdOf(component);
  unsigned board, slot, port, bank, dimm, logicalDimm;
  component.getComponentLocation(board, slot, port, bank, dimm, logicalDimm, state.type);
  Holder& h = holderOf(component);
  if (h.typed == 0) {
    if (h.empty) return false;
    if (h.board != Unreadable::None) {
      if (!present(component, h)) return false;
      state.unreadable = h.board;
      return true;
    }
  }

  const auto failed = [&](int result) {
    return takeFailure(component, result, "health status", state, h.busy);
  };
  // A FRU's own record is read here, to tell a damaged record from an empty one; parts kept
  // by proxy, and logical DIMMs, whose status is also their physical DIMM's, by the library.
  if (!component.isAProxy() && state.type != CHS_LOGICAL_DIMM && h.typed == 0) {
    const int result = readOwn(component, h, state);
    return result == 0 || failed(result);
  }

  if (!h.busy.empty()) return failed(FRU_FAILURE);
  ComponentHealthStatus reader(component);
  ChsStatus_t status = CHS_STATUS_OK;
  long timestamp = kNoTime;
  const int result = reader.getComponentStatus(status, timestamp);
  if (result == FRU_FAILURE && !tarn::RoleLock::lastBusy().path.empty()) h.busy = causeOf(result);
  if (result != 0) return failed(result);
  state.status = status;
  // What a damaged record reads as.
  if (status == CHS_STATUS_OK && timestamp <= 0 &&
      damaged(h, component.isAProxy() ? kProxyRecord : kCurrentRecord)) {
    state.unreadable = Unreadable::Corrupt;
    return true;
  }

  bool ownRecord = !component.isAProxy();
  if (state.type == CHS_LOGICAL_DIMM) {
    // Its status is its physical DIMM's when that one's is the answer.
    ChsStatus_t own = CHS_STATUS_OK;
    ComponentHealthStatus logical(component);
    ownRecord = logical.getRawComponentStatus(own) == 0 && own != status;
  }
  if (!ownRecord) {
    // The map's time, when the cache answered without one, is the one last seen.
    if (timestamp == kNoTime)
      timestamp = h.mapTime;
    else
      h.mapTime = timestamp;
    state.timestamp = timestamp == 0 ? 0 : partChangeTime(component, h);
    // Its time is in its parent's history, which a busy section keeps from being read.
    if (!h.busy.empty()) return failed(FRU_FAILURE);
    return true;
  }
  if (timestamp == kNoTime) {
    const auto known = statusTimes_.find(h.locationId);
    timestamp = known != statusTimes_.end() ? known->second : 0;
  } else {
    statusTimes_[h.locationId] = timestamp;
  }
  state.timestamp = timestamp;
  return true;
}

}  // namespace tarnstat
