// The run-length compression of stored records. A control byte c of 0..127 is
// followed by c literal bytes; a control byte of 128..255 by one byte repeated 256 - c
// times (1 to 128). ODS 13.1 (Compression::kLongRuns) reads two controls anew: -1 is
// followed by a 2-byte little-endian run length and the byte, -2 by a 4-byte length and
// the byte; a control 0 (no literal bytes) is padding in every version.
#pragma once
#include <cstddef>
#include <cstdint>

#include "ods/ods_version.h"

struct DecompressResult {
  size_t produced = 0;  // bytes written to the output
  // False when decoding stopped before the end of the input: the output was full, or
  // a literal or run passed the end of the input (a damaged or truncated record).
  bool complete = true;
};

// Decodes `inLength` bytes at `in` into at most `capacity` bytes at `out` by the rules
// of `compression`. Never reads past the input nor writes past the capacity. Returns
// kOk, or kBreak when the host's break flag is raised (polled every few thousand
// control bytes); `result` then holds what was decoded so far.
int Decompress(const uint8_t* in, size_t inLength, uint8_t* out, size_t capacity,
               ods::Compression compression, DecompressResult* result);

// The same by the rules of the run's version (ods::CurrentOds()).
int Decompress(const uint8_t* in, size_t inLength, uint8_t* out, size_t capacity,
               DecompressResult* result);

// The data of a record (or of one of its fragments) whose record header holds
// `recordFlags`: copied as it is when the run's version marks such a record as stored
// unpacked (ODS 13.1: flag 0x800), decompressed otherwise. The same results as
// Decompress; an unpacked record longer than the capacity is cut and incomplete.
int DecodeRecordData(const uint8_t* in, size_t inLength, uint8_t* out, size_t capacity,
                     uint16_t recordFlags, DecompressResult* result);
