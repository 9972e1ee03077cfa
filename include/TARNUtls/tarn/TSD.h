#pragma once
// TSD<T>: a value of which every thread sees its own copy, made on the thread's first access
// from a shared initializer. Used as the buffer behind the texts of the component model.

#include <pthread.h>

#include <memory>
#include <new>

#include "framework/Log.h"
#include "framework/MasterTSD.h"
#include "framework/MessageIds.h"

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

  TSD() { initMutex(); }

  TSD(const TSD& other) : MasterTSD() {
    initMutex();
    T* copy = other.copyInitializer();
    initializer_ = copy;
  }

  ~TSD() override {
    int rc = pthread_mutex_destroy(&mutex_);
    if (rc != 0) TARN_LOG_ID(4, PTHREAD_MUTEX_DESTROY_FAILED, rc);
    delete initializer_;
  }

  // Copies the other's initializer; the threads' own copies are left alone.
  TSD& operator=(const TSD& other) {
    if (this == &other) return *this;
    T* copy = other.copyInitializer();
    Guard guard(*this);
    delete initializer_;
    initializer_ = copy;
    guard.release();
    return *this;
  }

  void setInitializer(const T* value) {
    Guard guard(*this);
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
    Guard guard(*this);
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
  void initMutex() {
    int rc = pthread_mutex_init(&mutex_, nullptr);
    if (rc != 0) {
      TARN_LOG_ID(4, PTHREAD_MUTEX_INIT_FAILED, rc);
      throw static_cast<int>(PTHREAD_MUTEX_INIT_FAILED);
    }
  }
  void lock() const {
    int rc = pthread_mutex_lock(&mutex_);
    if (rc != 0) {
      TARN_LOG_ID(4, PTHREAD_MUTEX_LOCK_FAILED, rc);
      throw static_cast<int>(PTHREAD_MUTEX_LOCK_FAILED);
    }
  }
  void unlock() const {
    int rc = pthread_mutex_unlock(&mutex_);
    if (rc != 0) {
      TARN_LOG_ID(4, PTHREAD_MUTEX_UNLOCK_FAILED, rc);
      throw static_cast<int>(PTHREAD_MUTEX_UNLOCK_FAILED);
    }
  }
  // Holds the mutex; a T whose copy throws (out of memory) still leaves it released.
  class Guard {
   public:
    explicit Guard(const TSD& tsd) : tsd_(tsd) { tsd_.lock(); }
    ~Guard() {
      if (held_) pthread_mutex_unlock(&tsd_.mutex_);
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    // Unlocks, throwing the message code when that fails.
    void release() {
      held_ = false;
      tsd_.unlock();
    }

   private:
    const TSD& tsd_;
    bool held_ = true;
  };

  // A new copy of the initializer, or null when there is none.
  T* copyInitializer() const {
    Guard guard(*this);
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
  mutable pthread_mutex_t mutex_;
};
