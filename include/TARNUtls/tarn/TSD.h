#pragma once
// TSD<T>: a value of which every thread sees its own copy, made on the thread's first access
// from a shared initializer. Used as the buffer behind the texts of the component model.

#include <pthread.h>

#include <memory>
#include <new>

#include "framework/Log.h"
#include "framework/MasterTSD.h"
#include "framework/MessageIds.h"
#include "tarn/MutexGuard.h"

template <class T>
class TSD : public MasterTSD {
 public:
  template <class Owner>
  class DataTSD : public MasterTSD::TSDData {
   public:
    DataTSD() = default;
    DataTSD(const DataTSD&) = delete;
    DataTSD& operator=(const DataTSD&) = delete;
    ~DataTSD() override { delete data; }
    T* data = nullptr;
  };

  TSD() = default;

  TSD(const TSD& other) : MasterTSD(), initializer_(other.copyInitializer()) {}

  ~TSD() override { delete initializer_; }

  // Copies the other's initializer; the threads' own copies are left alone.
  TSD& operator=(const TSD& other) {
    if (this == &other) return *this;
    T* copy = other.copyInitializer();
    Guard guard(mutex_);
    delete initializer_;
    initializer_ = copy;
    guard.release();
    return *this;
  }

  void setInitializer(const T* value) {
    Guard guard(mutex_);
    if (initializer_ == nullptr) {
      initializer_ = new (std::nothrow) T;
      if (initializer_ == nullptr) {
        guard.release();
        TARN_LOG_ID(4, MEM_ALLOC_FAILED, "TSD<T>::init");
        throw static_cast<int>(MEM_ALLOC_FAILED);
      }
    }
    *initializer_ = *value;
    guard.release();
  }

  T* getTSD() {
    if (auto* record = static_cast<DataTSD<TSD<T>>*>(getSpecific())) return record->data;
    std::unique_ptr<DataTSD<TSD<T>>> record(new (std::nothrow) DataTSD<TSD<T>>);
    if (record == nullptr) {
      TARN_LOG_ID(4, MEM_ALLOC_FAILED, "TSD<T>::DataTSD<T>");
      throw static_cast<int>(MEM_ALLOC_FAILED);
    }
    record->data = new (std::nothrow) T;
    if (record->data == nullptr) {
      TARN_LOG_ID(4, MEM_ALLOC_FAILED, "TSD<T>::DataTSD<T>::data");
      throw static_cast<int>(MEM_ALLOC_FAILED);
    }
    Guard guard(mutex_);
    if (initializer_ != nullptr) *record->data = *initializer_;
    guard.release();
    T* data = record->data;
    setSpecific(record.release());
    return data;
  }

  TSD& operator=(const T& value) {
    *getTSD() = value;
    return *this;
  }
  TSD& operator+=(const T& value) {
    *getTSD() += value;
    return *this;
  }
  operator T() { return *getTSD(); }
  bool operator==(const T& value) { return *getTSD() == value; }

 private:
  // Holds the mutex, throwing the message code when it cannot be taken or given back; a T
  // whose copy throws (out of memory) still leaves it released.
  class Guard {
   public:
    explicit Guard(tarn::Mutex& mutex) : guard_(mutex) {
      if (guard_.error() != 0) throw static_cast<int>(PTHREAD_MUTEX_LOCK_FAILED);
    }
    void release() {
      if (guard_.unlock() != 0) throw static_cast<int>(PTHREAD_MUTEX_UNLOCK_FAILED);
    }

   private:
    tarn::MutexGuard guard_;
  };

  // A new copy of the initializer, or null when there is none.
  T* copyInitializer() const {
    Guard guard(mutex_);
    T* copy = nullptr;
    if (initializer_ != nullptr) copy = new (std::nothrow) T(*initializer_);
    bool failed = initializer_ != nullptr && copy == nullptr;
    guard.release();
    if (failed) {
      TARN_LOG_ID(4, MEM_ALLOC_FAILED, "TSD<T>::init");
      throw static_cast<int>(MEM_ALLOC_FAILED);
    }
    return copy;
  }

  T* initializer_ = nullptr;
  mutable tarn::Mutex mutex_;
};
