#pragma once
// Per-thread storage of the framework: one record per (thread, object).
//
// Programs hold thousands of objects with per-thread data, so no operating-system key is spent
// per object. Instead each object gets an identity that is never reused, and each thread keeps
// its records in a table of its own. An object's records are freed when the object dies (in
// every thread), a thread's records when the thread ends; a new object or a new thread starts
// with no record, never with a stale one.

#include <cstdint>

class MasterTSD {
 public:
  // A record stored for one thread; it belongs to the storage once stored.
  class TSDData {
   public:
    virtual ~TSDData();
  };

  MasterTSD();
  virtual ~MasterTSD();
  MasterTSD(const MasterTSD&) = delete;
  MasterTSD& operator=(const MasterTSD&) = delete;

  // The calling thread's record for this object, or null before the first setSpecific.
  TSDData* getSpecific() const;
  // Stores the calling thread's record, replacing (and freeing) an earlier one. 0 on success.
  int setSpecific(TSDData* data);

 private:
  uint64_t id_;
};
