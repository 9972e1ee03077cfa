#include "framework/MasterTSD.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

// One thread's records, reachable from other threads so that a dying object can remove its
// record from every thread.
struct ThreadTable {
  std::mutex mutex;
  std::unordered_map<uint64_t, std::unique_ptr<MasterTSD::TSDData>> records;
};

// Every live thread table. Deliberately never destroyed: objects with static storage may die
// after the registry's own static destructor would have run.
struct Registry {
  std::mutex mutex;
  std::unordered_set<ThreadTable*> tables;
};

Registry& registry() {
  static Registry* r = new Registry;
  return *r;
}

std::atomic<uint64_t> nextId{1};

// Owns the calling thread's table; its destructor runs at thread exit.
struct ThreadTableOwner {
  ThreadTable* table = nullptr;

  ThreadTable& get() {
    if (table == nullptr) {
      table = new ThreadTable;
      std::lock_guard<std::mutex> lock(registry().mutex);
      registry().tables.insert(table);
    }
    return *table;
  }

  ~ThreadTableOwner() {
    ThreadTable* doomed = table;
    // A storage used by a later thread-exit destructor starts a fresh table, never this one.
    table = nullptr;
    if (doomed == nullptr) return;
    {
      std::lock_guard<std::mutex> lock(registry().mutex);
      registry().tables.erase(doomed);
    }
    // No other thread can reach the table now; its records die with it.
    delete doomed;
  }
};

thread_local ThreadTableOwner threadTable;

}  // namespace

MasterTSD::TSDData::~TSDData() = default;

MasterTSD::MasterTSD() : id_(nextId.fetch_add(1, std::memory_order_relaxed)) {}

MasterTSD::~MasterTSD() {
  // Records are freed after the locks are dropped: a record's destructor may use storage too.
  std::vector<std::unique_ptr<TSDData>> doomed;
  {
    std::lock_guard<std::mutex> lock(registry().mutex);
    for (ThreadTable* table : registry().tables) {
      std::lock_guard<std::mutex> tableLock(table->mutex);
      auto it = table->records.find(id_);
      if (it == table->records.end()) continue;
      doomed.push_back(std::move(it->second));
      table->records.erase(it);
    }
  }
}

MasterTSD::TSDData* MasterTSD::getSpecific() const {
  ThreadTable& table = threadTable.get();
  std::lock_guard<std::mutex> lock(table.mutex);
  auto it = table.records.find(id_);
  return it == table.records.end() ? nullptr : it->second.get();
}

int MasterTSD::setSpecific(TSDData* data) {
  // The record belongs to the storage from here on, also when storing it fails.
  std::unique_ptr<TSDData> record(data);
  std::unique_ptr<TSDData> replaced;
  ThreadTable& table = threadTable.get();
  std::lock_guard<std::mutex> lock(table.mutex);
  std::unique_ptr<TSDData>& slot = table.records[id_];
  replaced = std::move(slot);
  slot = std::move(record);
  return 0;
}
