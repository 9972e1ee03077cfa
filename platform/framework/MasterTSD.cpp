#include "framework/MasterTSD.h"

#include <pthread.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <system_error>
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

void endThreadTables(void* table);

// Every live thread table, and the one key through which each thread finds its own. The key's
// destructor, unlike a thread-local object's, may be run again for a table made while the thread
// is ending. Deliberately never destroyed: objects with static storage may die after the
// registry's own static destructor would have run.
struct Registry {
  Registry() {
    int error = pthread_key_create(&key, endThreadTables);
    if (error != 0) throw std::system_error(error, std::generic_category(), "pthread_key_create");
  }
  std::mutex mutex;
  std::unordered_set<ThreadTable*> tables;
  pthread_key_t key;
};

Registry& registry() {
  static Registry* r = new Registry;
  return *r;
}

std::atomic<uint64_t> nextId{1};

// Bounds the work at thread exit when record destructors keep making records of each other.
constexpr int kEndRounds = 16;

// Runs at thread exit, with the thread's slot already cleared. Freeing the records runs their
// destructors, which may use storage again and so make a fresh table; that one goes too.
void endThreadTables(void* first) {
  Registry& r = registry();
  auto* table = static_cast<ThreadTable*>(first);
  for (int round = 0; table != nullptr && round < kEndRounds; ++round) {
    {
      std::lock_guard<std::mutex> lock(r.mutex);
      r.tables.erase(table);
    }
    // No other thread can reach the table now; its records die with it.
    delete table;
    table = static_cast<ThreadTable*>(pthread_getspecific(r.key));
    if (table != nullptr) pthread_setspecific(r.key, nullptr);
  }
  // Records still making records after every round: the last table stays registered, so the
  // objects' own destructors free what it holds.
}

ThreadTable& threadTable() {
  Registry& r = registry();
  if (auto* table = static_cast<ThreadTable*>(pthread_getspecific(r.key))) return *table;
  auto table = std::make_unique<ThreadTable>();
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    r.tables.insert(table.get());
  }
  int error = pthread_setspecific(r.key, table.get());
  if (error != 0) {
    std::lock_guard<std::mutex> lock(r.mutex);
    r.tables.erase(table.get());
    throw std::system_error(error, std::generic_category(), "pthread_setspecific");
  }
  return *table.release();
}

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
  ThreadTable& table = threadTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  auto it = table.records.find(id_);
  return it == table.records.end() ? nullptr : it->second.get();
}

int MasterTSD::setSpecific(TSDData* data) {
  // The record belongs to the storage from here on, also when storing it fails.
  std::unique_ptr<TSDData> record(data);
  std::unique_ptr<TSDData> replaced;
  ThreadTable& table = threadTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  std::unique_ptr<TSDData>& slot = table.records[id_];
  replaced = std::move(slot);
  slot = std::move(record);
  return 0;
}
