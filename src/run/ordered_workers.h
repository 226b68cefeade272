// A fixed number of worker threads that produce the items of a sequence while the
// calling thread consumes them strictly in order: the table writer has its rows
// decoded and rendered in parallel and still writes them as one thread would, and the
// page scan has the file read ahead and still looks at its pages in file order. At most
// `window` items are produced ahead of the one being consumed, so memory is bounded
// by the window, not by the number of items.
#pragma once
#include <cstdint>
#include <functional>

namespace run {

// The number of workers a run uses: the host's setting (VqInternalData::Jobs), or the
// processors available when it is 0; at least 1.
unsigned WorkerCount();

// Calls produce(worker, item, slot) for every item in [0, count) on `workers` threads
// (worker in [0, workers), slot = item % window, a slot is reused only after its item
// was consumed) and consume(item, slot) on the calling thread for item 0, 1, ... in
// order. Stops after the first consume that returns other than 0, and returns that
// result (0 when every item was consumed). An exception thrown by produce reaches the
// caller once the workers have stopped.
int RunOrdered(unsigned workers, uint32_t count, uint32_t window,
               const std::function<void(unsigned worker, uint32_t item, uint32_t slot)>& produce,
               const std::function<int(uint32_t item, uint32_t slot)>& consume);

}  // namespace run
