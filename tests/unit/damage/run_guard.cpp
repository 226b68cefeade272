/*
 * Times each armed read on a thread of its own and steps in twice when the read is late, first
 * through the break byte, then by aborting. Arm and Disarm change the shared state under one mutex
 * and raise a generation number, which tells the waiting thread that the read it was timing is
 * over. Separately, the replaced operator new forms pass each requested size to Record, which
 * keeps the maximum while probing is on. They allocate with malloc or aligned_alloc, so the
 * matching deletes must go on using free.
 */
#include "run_guard.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace damage {

namespace {

// Seconds a read may go on after the break byte was raised before the program aborts.
constexpr double kAbortAfterBreak = 10;

std::atomic<bool> probing{false};
std::atomic<size_t> largest{0};

// Runs inside operator new, so it must not allocate itself. A failed exchange reloads `seen`: with
// size 300 and seen 100, another thread storing 500 makes the loop end and leaves 500.
void Record(size_t size) {
  if (!probing.load(std::memory_order_relaxed)) return;
  size_t seen = largest.load(std::memory_order_relaxed);
  while (size > seen && !largest.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
  }
}

void* Allocate(size_t size) {
  // Recorded before the attempt, so a huge request counts even when malloc refuses it.
  Record(size);
  // malloc(0) may return null, which would be taken for a failure here.
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

void* AllocateAligned(size_t size, std::align_val_t align) {
  Record(size);
  const size_t alignment = static_cast<size_t>(align);
  // aligned_alloc wants a multiple of the alignment: 100 bytes at 64 become 163 / 64 * 64 = 128.
  const size_t rounded = (size + alignment - 1) / alignment * alignment;
  if (void* p = std::aligned_alloc(alignment, rounded == 0 ? alignment : rounded)) return p;
  throw std::bad_alloc();
}

}  // namespace

Watchdog::Watchdog(volatile uint8_t* breakByte) : breakByte_(breakByte), thread_([this] { Run(); }) {}

Watchdog::~Watchdog() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void Watchdog::Arm(double seconds, const std::string& what) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    seconds_ = seconds;
    what_ = what;
    armed_ = true;
    fired_ = false;
    ++generation_;
  }
  wake_.notify_all();
}

void Watchdog::Disarm() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    armed_ = false;
    // `fired_` stays as it is, so Fired() can still be asked after the read.
    ++generation_;
  }
  wake_.notify_all();
  *breakByte_ = 0;
}

void Watchdog::Run() {
  using Clock = std::chrono::steady_clock;
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stop_) {
    if (!armed_) {
      wake_.wait(lock);
      continue;
    }
    // `armed_` alone would miss a quick Disarm and Arm: the flag is true again, but the generation
    // has moved on by two.
    const uint64_t generation = generation_;
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds_);
    if (wake_.wait_until(lock, deadline, [&] { return stop_ || generation_ != generation; })) continue;
    fired_ = true;
    std::fprintf(stderr, "HANG: still reading after %.0f s; raising the break byte. Damage: %s\n", seconds_,
                 what_.c_str());
    *breakByte_ = 1;
    const auto last = Clock::now() + std::chrono::duration<double>(kAbortAfterBreak);
    if (wake_.wait_until(lock, last, [&] { return stop_ || generation_ != generation; })) continue;
    std::fprintf(stderr, "HANG: the read does not poll the break byte. Damage: %s\n", what_.c_str());
    std::abort();
  }
}

LargestAllocation::LargestAllocation() {
  // Cleared before probing starts, or a size recorded in between would be lost.
  largest = 0;
  probing = true;
}

LargestAllocation::~LargestAllocation() { probing = false; }

size_t LargestAllocation::bytes() const { return largest.load(); }

}  // namespace damage

// Every allocation of this program goes through the probe.
void* operator new(size_t size) { return damage::Allocate(size); }
void* operator new[](size_t size) { return damage::Allocate(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  try {
    return damage::Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  try {
    return damage::Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new(size_t size, std::align_val_t align) { return damage::AllocateAligned(size, align); }
void* operator new[](size_t size, std::align_val_t align) { return damage::AllocateAligned(size, align); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { std::free(p); }

// In a build with the undefined-behaviour sanitizer, a report ends the program (and so
// fails the test) instead of scrolling by.
extern "C" const char* __ubsan_default_options() { return "halt_on_error=1:print_stacktrace=1"; }
