#include "ods/decompress.h"

#include <cstring>

#include "ods/result_codes.h"
#include "run/run_state.h"

namespace {
// Control bytes decoded between two looks at the break flag.
constexpr unsigned kBreakPollInterval = 4096;
}  // namespace

int Decompress(const uint8_t* in, size_t inLength, uint8_t* out, size_t capacity,
               DecompressResult* result) {
  size_t pos = 0;
  size_t produced = 0;
  bool complete = true;
  unsigned untilPoll = 0;
  while (pos < inLength) {
    if (untilPoll-- == 0) {
      untilPoll = kBreakPollInterval;
      if (BreakRaised()) {
        result->produced = produced;
        result->complete = false;
        return kBreak;
      }
    }
    const uint8_t control = in[pos];
    if (control < 128) {
      const size_t n = control;
      if (n > inLength - pos - 1 || n > capacity - produced) {
        complete = false;
        break;
      }
      std::memcpy(out + produced, in + pos + 1, n);
      produced += n;
      pos += 1 + n;
    } else {
      const size_t n = 256 - control;
      if (inLength - pos < 2 || n > capacity - produced) {
        complete = false;
        break;
      }
      std::memset(out + produced, in[pos + 1], n);
      produced += n;
      pos += 2;
    }
  }
  result->produced = produced;
  result->complete = complete;
  return kOk;
}
