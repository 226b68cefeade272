// The ordered worker pool: items produced on several threads are consumed in order,
// never more than the window ahead, and a stop or a failure ends the run cleanly.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "run/ordered_workers.h"

namespace {

TEST(OrderedWorkers, ItemsAreConsumedInOrderWithinTheWindow) {
  // One worker, fewer workers than the window of 6, and more workers than it has slots.
  for (unsigned workers : {1u, 3u, 8u}) {
    constexpr uint32_t kItems = 200, kWindow = 6;
    // UINT32_MAX marks a slot not filled yet; it can't be mistaken for an item, since items end at
    // 199.
    std::vector<uint32_t> slots(kWindow, UINT32_MAX);
    std::atomic<uint32_t> consumedSoFar{0};
    std::atomic<bool> aheadOfWindow{false};
    std::vector<uint32_t> order;
    const int result = run::RunOrdered(
        workers, kItems, kWindow,
        [&](unsigned, uint32_t item, uint32_t slot) {
          // With 2 items consumed, items up to 7 may be under way; item 8 would be ahead of the
          // window.
          if (item >= consumedSoFar + kWindow) aheadOfWindow = true;
          // Later items often finish first.
          std::this_thread::sleep_for(std::chrono::microseconds((item * 7919) % 300));
          // The vector has no lock, so the pool itself must keep a slot from being refilled before
          // its item is consumed.
          slots[slot] = item;
        },
        [&](uint32_t item, uint32_t slot) {
          // If the slot was overwritten too early or not yet filled, the marker goes into the
          // order and the comparison below fails.
          order.push_back(slots[slot] == item ? item : UINT32_MAX);
          consumedSoFar = item + 1;
          return 0;
        });
    EXPECT_EQ(result, 0);
    ASSERT_EQ(order.size(), kItems) << workers;
    for (uint32_t i = 0; i < kItems; ++i) ASSERT_EQ(order[i], i) << workers;
    EXPECT_FALSE(aheadOfWindow) << workers;
  }
}

TEST(OrderedWorkers, AStopOrAFailureEndsTheRun) {
  std::vector<uint32_t> consumed;
  EXPECT_EQ(run::RunOrdered(
                4, 1000, 8, [](unsigned, uint32_t, uint32_t) {},
                [&](uint32_t item, uint32_t) {
                  consumed.push_back(item);
                  // A result other than 0 stops the run and becomes its return value. Item 10 is
                  // itself recorded first, so items 0 to 10 make 11.
                  return item == 10 ? -13 : 0;
                }),
            -13);
  EXPECT_EQ(consumed.size(), 11u);

  EXPECT_THROW(run::RunOrdered(
                   4, 100, 8,
                   [](unsigned, uint32_t item, uint32_t) {
                     // Thrown while an item is produced, the exception has to reach the caller of
                     // RunOrdered; left to escape a std::thread, it would terminate the program.
                     if (item == 20) throw std::runtime_error("no memory");
                   },
                   [](uint32_t, uint32_t) { return 0; }),
               std::runtime_error);
  EXPECT_THROW(run::RunOrdered(
                   3, 100, 4, [](unsigned, uint32_t, uint32_t) {},
                   [](uint32_t item, uint32_t) -> int {
                     if (item == 5) throw std::runtime_error("write");
                     return 0;
                   }),
               std::runtime_error);
}

}  // namespace
