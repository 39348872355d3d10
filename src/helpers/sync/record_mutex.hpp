#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>         // std::unique_lock, which every user of the lock needs
#include <shared_mutex>  // std::shared_lock, likewise
#include <thread>

namespace zarn {

// The reader-writer lock of the shared records, with the interface of std::shared_mutex. Records are locked only
// by code that holds the Python interpreter lock and never while Python code runs, so in practice the lock is
// always free when asked for: taking and releasing it is one atomic operation each, where a pthread rwlock pays
// several. Should it ever be held elsewhere, waiters yield until it is free.
class RecordMutex {
 public:
  void lock() {
    int32_t expected = 0;
    while (!state_.compare_exchange_weak(expected, kWriter, std::memory_order_acquire, std::memory_order_relaxed)) {
      expected = 0;
      std::this_thread::yield();
    }
  }
  bool try_lock() {
    int32_t expected = 0;
    return state_.compare_exchange_strong(expected, kWriter, std::memory_order_acquire, std::memory_order_relaxed);
  }
  void unlock() { state_.store(0, std::memory_order_release); }

  void lock_shared() {
    while (!try_lock_shared()) std::this_thread::yield();
  }
  bool try_lock_shared() {
    int32_t readers = state_.load(std::memory_order_relaxed);
    while (readers != kWriter) {
      if (state_.compare_exchange_weak(readers, readers + 1, std::memory_order_acquire, std::memory_order_relaxed)) {
        return true;
      }
    }
    return false;
  }
  void unlock_shared() { state_.fetch_sub(1, std::memory_order_release); }

 private:
  static constexpr int32_t kWriter = -1;
  std::atomic<int32_t> state_{0};  // number of readers, or kWriter
};

}  // namespace zarn
