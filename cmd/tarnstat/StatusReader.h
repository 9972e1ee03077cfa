#pragma once
// Reads the health status of components for display, tells a component the chassis does not
// have (its FRU is not there) from one whose status cannot be read, and says why it cannot.
//
// A board that is powered off or whose SEEPROMs do not answer is known as such before any of
// its components is read: the library would retry its container for nearly a minute. What is
// learnt of a board, or of the FRU that holds a status, is kept for the reader's life.
//
// The library answers a status asked again within its cache time from the cache without a
// time, so the reader keeps the time each FRU's own status record was last seen with. A
// part kept in its parent's proxy record takes the time of the newest history entry of the
// parent that names it: the record's own time is that of the last change of any sibling.

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ComponentState.h"
#include "Message.h"
#include "tarn/ComponentHealthStatus.h"
#include "tarn/FRUContainerNode.h"

namespace tarnstat {

class StatusReader {
 public:
  StatusReader();
  ~StatusReader();
  StatusReader(const StatusReader&) = delete;
  StatusReader& operator=(const StatusReader&) = delete;

  // True and the state when the component is on the chassis (readable or not), false when it
  // is not.
  bool read(const ComponentHealthStatus& component, ComponentState& state);
  // The records of a FRU an operation needs besides its board: the status (the current record
  // or, for a part kept by proxy, its parent's map) and the history.
  enum Records : unsigned { kStatusRecords = 1u << 0, kHistoryRecords = 1u << 1 };
  // Whether the FRU holding the component's status can be read now for an operation that needs
  // the given records: the state names the component and says Unreadable::None, or why not. False
  // when the component is not on the chassis.
  bool reachable(const ComponentHealthStatus& component, ComponentState& state, unsigned records);

  // Whether a result of the health status library for the component means that its FRU, or
  // the board that carries it, is not on this chassis.
  static bool meansAbsent(const ComponentHealthStatus& component, int result);
  // What a failed result of the health status library says: the FRU error's text, or the
  // number of an error of the component model, which has none.
  static std::string causeOf(int result);
  // Logs the failure, whose message names the operation, the component and the cause, and
  // throws CommandError (unexpected) with it.
  [[noreturn]] static void fail(int result, const Said& failure);
  // Takes a failed read of the component's records (named for the log: "health status") into
  // the state, logged, with the cause given or else causeOf the result; false when the result
  // means the chassis lacks the component.
  static bool takeFailure(const ComponentHealthStatus& component, int result, const char* records,
                          ComponentState& state, const std::string& cause = "");
  // The operations refused on a component that cannot be read.
  enum Refused { kChangeRefused, kHistoryRefused, kEraseRefused };
  // Logs why a component cannot be read for an operation and throws CommandError (unexpected).
  [[noreturn]] static void refuse(Refused operation, const ComponentState& state);

 private:
  struct Holder;
  // What is learnt of a board position once: whether its slot is empty, and whether it can be
  // read.
  struct Board {
    bool empty;
    Unreadable unreadable;
  };

  Holder& holderOf(const ComponentHealthStatus& component);
  const Board& board(const TARNComponent& fru);
  bool present(const ComponentHealthStatus& component, const Holder& holder);
  // Opens the reader's node on the holder's FRU, unless it is open there already.
  int openOn(const Holder& holder);
  bool damaged(Holder& holder, int record);
  // The FRU's own current record: 0 with the state, or the library's error.
  int readOwn(const ComponentHealthStatus& component, Holder& holder, ComponentState& state);
  long partChangeTime(const ComponentHealthStatus& part, Holder& holder);
  FRUContainerNode& node();

  std::unique_ptr<FRUContainerNode> node_;  // made when first needed
  std::string openOn_;                      // the holder the node is open on, if any
  std::map<std::string, std::unique_ptr<Holder>> holders_;  // by location ID
  std::map<std::pair<int, int>, Board> boards_;             // by location and number
  std::map<std::string, long> statusTimes_;                 // by FRU
};

}  // namespace tarnstat
