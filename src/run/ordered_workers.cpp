#include "run/ordered_workers.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "run/run_state.h"

namespace run {

unsigned WorkerCount() {
  if (VqInternalData::Jobs > 0) return static_cast<unsigned>(VqInternalData::Jobs);
  // Asked once: the library reads it from the system on every call, and every table asks.
  static const unsigned cores = std::thread::hardware_concurrency();
  return cores > 0 ? cores : 1;
}

int RunOrdered(unsigned workers, uint32_t count, uint32_t window,
               const std::function<void(unsigned worker, uint32_t item, uint32_t slot)>& produce,
               const std::function<int(uint32_t item, uint32_t slot)>& consume) {
  if (window == 0) window = 1;
  std::mutex lock;
  // Two wake-ups, so that a worker's finished item wakes only the consumer and a
  // consumed item only one worker, not every thread each time.
  std::condition_variable itemReady;  // the consumer waits here
  std::condition_variable slotFree;   // workers wait here
  uint32_t next = 0;      // the next item a worker takes
  uint32_t consumed = 0;  // items consumed so far
  bool stop = false;
  std::vector<char> ready(window, 0);
  std::vector<std::exception_ptr> failures(window);

  const auto work = [&](unsigned worker) {
    for (;;) {
      uint32_t item = 0;
      {
        std::unique_lock<std::mutex> guard(lock);
        slotFree.wait(guard, [&] { return stop || next >= count || next < consumed + window; });
        if (stop || next >= count) return;
        item = next++;
      }
      std::exception_ptr failure;
      try {
        produce(worker, item, item % window);
      } catch (...) {
        failure = std::current_exception();
      }
      {
        std::lock_guard<std::mutex> guard(lock);
        failures[item % window] = failure;
        ready[item % window] = 1;
      }
      itemReady.notify_one();
    }
  };

  std::vector<std::thread> threads;
  threads.reserve(workers);
  for (unsigned w = 0; w < workers; ++w) threads.emplace_back(work, w);
  const auto finish = [&]() {
    {
      std::lock_guard<std::mutex> guard(lock);
      stop = true;
    }
    slotFree.notify_all();
    for (std::thread& thread : threads) thread.join();
  };

  int result = 0;
  for (uint32_t item = 0; item < count && result == 0; ++item) {
    const uint32_t slot = item % window;
    std::exception_ptr failure;
    {
      std::unique_lock<std::mutex> guard(lock);
      itemReady.wait(guard, [&] { return ready[slot] != 0; });
      failure = failures[slot];
    }
    if (failure) {
      finish();
      std::rethrow_exception(failure);
    }
    try {
      result = consume(item, slot);
    } catch (...) {
      finish();
      throw;
    }
    {
      std::lock_guard<std::mutex> guard(lock);
      ready[slot] = 0;
      consumed = item + 1;
    }
    // One more item may be taken: one worker is enough to take it.
    slotFree.notify_one();
  }
  finish();
  return result;
}

}  // namespace run
