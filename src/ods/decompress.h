// The run-length compression of stored records. A control byte c of 0..127 is
// followed by c literal bytes; a control byte of 128..255 by one byte repeated 256 - c
// times (1 to 128).
#pragma once
#include <cstddef>
#include <cstdint>

struct DecompressResult {
  size_t produced = 0;  // bytes written to the output
  // False when decoding stopped before the end of the input: the output was full, or
  // a literal or run passed the end of the input (a damaged or truncated record).
  bool complete = true;
};

// Decodes `inLength` bytes at `in` into at most `capacity` bytes at `out`. Never reads
// past the input nor writes past the capacity. Returns kOk, or kBreak when the host's
// break flag is raised (polled every few thousand control bytes); `result` then holds
// what was decoded so far.
int Decompress(const uint8_t* in, size_t inLength, uint8_t* out, size_t capacity,
               DecompressResult* result);
