/*
 * Expands run-length compressed record data into a caller's buffer. One loop takes a control byte
 * at a time and either copies literals or fills a run; the other two functions lead to it, one by
 * supplying the compression rules of the run's version, the other by first testing a record flag
 * that may call for a plain copy. Bad or oversized data shows in `complete`, not in the return
 * code, so a caller that needs the whole record has to look at both.
 */
#include "ods/decompress.h"

#include <cstring>

#include "ods/layout.h"
#include "ods/result_codes.h"
#include "run/run_state.h"

namespace {
// Control bytes decoded between two looks at the break flag.
constexpr unsigned kBreakPollInterval = 4096;
// The controls that ODS 13.1 follows with a run length of 2 or 4 bytes.
constexpr uint8_t kLongRun16 = 0xFF;  // -1
constexpr uint8_t kLongRun32 = 0xFE;  // -2
}  // namespace

int Decompress(const uint8_t* in, size_t inLength, uint8_t* out, size_t capacity,
               ods::Compression compression, DecompressResult* result) {
  const bool longRuns = compression == ods::Compression::kLongRuns;
  size_t pos = 0;
  size_t produced = 0;
  bool complete = true;
  unsigned untilPoll = 0;
  while (pos < inLength) {
    // Starting at 0 makes the first pass poll, so a break already raised ends the call with
    // nothing written.
    if (untilPoll-- == 0) {
      untilPoll = kBreakPollInterval;
      if (BreakRaised()) {
        result->produced = produced;
        result->complete = false;
        return kBreak;
      }
    }
    const uint8_t control = in[pos];
    const size_t left = inLength - pos;
    if (control < 128) {
      const size_t n = control;
      // Neither subtraction can wrap: `left` is at least 1 inside the loop and `produced` never
      // passes `capacity`.
      if (n > left - 1 || n > capacity - produced) {
        complete = false;
        break;
      }
      std::memcpy(out + produced, in + pos + 1, n);
      produced += n;
      pos += 1 + n;
      continue;
    }
    // A run: its length, the bytes of the control, then the repeated byte.
    size_t n = 256 - control;
    size_t controlSize = 1;
    if (longRuns && control == kLongRun16) {
      controlSize = 3;
      // If the length bytes are cut off, n keeps its short value and the test on `left` below
      // rejects the run.
      if (left >= controlSize) n = ods::Get16(in + pos + 1);
    } else if (longRuns && control == kLongRun32) {
      controlSize = 5;
      if (left >= controlSize) n = ods::Get32(in + pos + 1);
    }
    if (left < controlSize + 1 || n > capacity - produced) {
      complete = false;
      break;
    }
    std::memset(out + produced, in[pos + controlSize], n);
    produced += n;
    pos += controlSize + 1;
  }
  result->produced = produced;
  result->complete = complete;
  return kOk;
}

int Decompress(const uint8_t* in, size_t inLength, uint8_t* out, size_t capacity,
               DecompressResult* result) {
  return Decompress(in, inLength, out, capacity, ods::CurrentOds().compression, result);
}

int DecodeRecordData(const uint8_t* in, size_t inLength, uint8_t* out, size_t capacity,
                     uint16_t recordFlags, DecompressResult* result) {
  const ods::OdsVersion& version = ods::CurrentOds();
  if (version.unpackedRecordFlag == 0 || (recordFlags & version.unpackedRecordFlag) == 0)
    return Decompress(in, inLength, out, capacity, version.compression, result);
  const size_t n = inLength < capacity ? inLength : capacity;
  std::memcpy(out, in, n);
  result->produced = n;
  result->complete = n == inLength;
  return kOk;
}
