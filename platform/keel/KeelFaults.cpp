#include "keel/KeelFaults.h"

#include <atomic>
#include <functional>
#include <map>
#include <mutex>

#include "TakeFault.h"
#include "sim/FaultFile.h"

namespace keel {

namespace {

constexpr const char* kOperations[] = {
    "fru_open_data_source",  "fru_close_data_source", "fru_get_root",       "fru_get_child",
    "fru_get_peer",          "fru_get_name_from_hdl", "fru_get_node_type",  "fru_list_segments",
    "fru_get_segment_def",   "fru_create_segment",    "fru_remove_segment", "fru_list_elems_in",
    "fru_add_element",       "fru_delete_element",    "fru_read_field",     "fru_update_field",
    "fru_get_num_iterations"};

struct Pending {
  fru_errno_t error;
  unsigned remaining;
};

// Looked up by the operation's name as every call gives it, without making a string of it.
using PendingFaults = std::map<std::string, Pending, std::less<>>;

std::mutex mutex;
PendingFaults& pending() {
  static PendingFaults table;
  return table;
}
// Whether the table holds a fault, so that the calls of a process that injects none (every
// process but a test's) need not take the mutex. Set under the mutex.
std::atomic<bool> anyPending{false};

}  // namespace

bool isOperation(const std::string& name) {
  for (const char* op : kOperations)
    if (name == op) return true;
  return false;
}

void injectFault(const std::string& operation, fru_errno_t error, unsigned count) {
  std::lock_guard<std::mutex> hold(mutex);
  if (count == 0)
    pending().erase(operation);
  else
    pending()[operation] = Pending{error, count};
  anyPending.store(!pending().empty(), std::memory_order_release);
}

void clearInjectedFaults() {
  std::lock_guard<std::mutex> hold(mutex);
  pending().clear();
  anyPending.store(false, std::memory_order_release);
}

namespace detail {

fru_errno_t takeFault(const char* operation, uint64_t count) {
  if (anyPending.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> hold(mutex);
    const auto it = pending().find(operation);
    if (it != pending().end()) {
      const fru_errno_t error = it->second.error;
      if (--it->second.remaining == 0) pending().erase(it);
      anyPending.store(!pending().empty(), std::memory_order_release);
      return error;
    }
  }
  int error = 0;
  if (sim::takeFault(operation, count, error)) return static_cast<fru_errno_t>(error);
  return FRU_SUCCESS;
}

}  // namespace detail
}  // namespace keel
