// Result codes that every operation returns and FileRecover hands to the host.
#pragma once
#include <cstdint>

constexpr int32_t kOk = 0;
// A row, table or file was not found; from FileRecover: the companion library or its
// Initialize entry is missing.
constexpr int32_t kNotFound = -1;
// A bad argument: no input path, an output file that cannot be created, an invalid page size.
constexpr int32_t kBadArgument = -2;
// No usable catalog: the system tables could not be read.
constexpr int32_t kNoCatalog = -3;
// A file cannot be opened or read.
constexpr int32_t kReadFailed = -4;
// An output write failed.
constexpr int32_t kWriteFailed = -5;
// The output file name would be longer than a path may be.
constexpr int32_t kNameTooLong = -31;
// The host raised its break byte.
constexpr int32_t kBreak = -1000;
// Added by page reads for a page outside every database file.
constexpr int32_t kPageOutsideFiles = -2000;

// Longest path, terminator included, that the run accepts for its input, output and
// folders (the 260-unit path buffers of the plug-in interface).
constexpr int kMaxPath = 260;

// What a FileRecover result means, for hosts and messages.
inline const char* ResultCodeMeaning(int32_t code) {
  switch (code) {
    case kOk: return "the recovery completed";
    case kNotFound: return "the companion library vqcmn is missing beside the plug-in";
    case kBadArgument: return "a bad argument: no input path, or no output file can be created in the output folder";
    case kNoCatalog: return "no usable catalog: the system tables of the database could not be read";
    case kReadFailed: return "the input file cannot be opened or read";
    case kWriteFailed: return "writing an output file failed";
    case kNameTooLong: return "the output file name is too long";
    case kBreak: return "the recovery was cancelled";
    default: return "unknown result code";
  }
}
