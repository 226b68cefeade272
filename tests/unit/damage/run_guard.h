// Guards of one read of a damaged file: a watchdog that turns a hang into a test
// failure, and a probe of the largest single allocation.
//
// The watchdog: Arm(seconds, what) before the read, Disarm() after it. When the read
// is still running at the deadline, the watchdog prints `what`, raises the host's
// break byte (loops that poll it then end with kBreak, and the test reports the hang
// through Fired()), and when the read still has not returned a few seconds later it
// aborts the program: a loop that does not even poll the break byte is a hang.
//
// The allocation probe counts every operator new of the program (this test program
// replaces the global operator new) while a LargestAllocation scope is alive.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace damage {

class Watchdog {
 public:
  // `breakByte` is the byte that VqInternalData::BreakFlag points at during the reads.
  explicit Watchdog(volatile uint8_t* breakByte);
  ~Watchdog();
  void Arm(double seconds, const std::string& what);
  void Disarm();
  // True when the last armed read passed its deadline.
  bool Fired() const { return fired_; }

 private:
  void Run();

  volatile uint8_t* breakByte_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::thread thread_;
  bool stop_ = false;
  bool armed_ = false;
  bool fired_ = false;
  uint64_t generation_ = 0;
  double seconds_ = 0;
  std::string what_;
};

// The largest single allocation made while the scope lives (scopes do not nest).
class LargestAllocation {
 public:
  LargestAllocation();
  ~LargestAllocation();
  size_t bytes() const;
};

}  // namespace damage
