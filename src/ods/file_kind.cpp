/*
 * Classifies the first bytes of a file by trying tests in a fixed order and returning at the first
 * match. A plausible header page yields an empty string, so callers must read empty as "no
 * objection". Exact signatures come next, and the broad zero and text checks run last, before the
 * catch-all answer.
 */
#include "ods/file_kind.h"

#include <cstring>

#include "ods/layout.h"

namespace ods {

namespace {

bool StartsWith(const uint8_t* bytes, size_t n, const char* magic, size_t length) {
  return n >= length && std::memcmp(bytes, magic, length) == 0;
}

// A gbak backup starts with its backup record: attribute 2 (the backup format), length
// 4, a small format version.
bool IsBackup(const uint8_t* bytes, size_t n) {
  // Seven bytes are the three tested here plus the four that Get32 reads: 0, 2, 4, 10, 0, 0, 0
  // gives format 10 and passes.
  if (n < 7 || bytes[0] != 0 || bytes[1] != 2 || bytes[2] != 4) return false;
  const uint32_t format = Get32(bytes + 3);
  return format >= 1 && format <= 64;
}

bool IsHeaderPage(const uint8_t* bytes, size_t n) {
  if (n < kHeaderPageSizeAt + 2 || bytes[kPageTypeAt] != kPageTypeHeader) return false;
  const uint32_t size = Get16(bytes + kHeaderPageSizeAt);
  return size != 0 && size % kPageSizeUnit == 0;
}

// Printable ASCII, line ends and tabs, or the bytes of UTF-8 sequences.
bool IsText(const uint8_t* bytes, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const uint8_t c = bytes[i];
    if (c == '\n' || c == '\r' || c == '\t' || c == '\f' || (c >= 0x20 && c < 0x7F)) continue;
    // The lead byte sets how many continuation bytes must follow: 0xE2 needs two. Zero, other
    // control bytes, stray continuation bytes and 0xC0 or 0xC1 get 0 and fail.
    size_t follow = c >= 0xF0 && c < 0xF8 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 ? 1 : 0;
    if (c >= 0xF8 || follow == 0) return false;
    for (; follow > 0; --follow) {
      if (++i >= n) return true;  // cut at the end of the sample
      if ((bytes[i] & 0xC0) != 0x80) return false;
    }
  }
  return true;
}

}  // namespace

std::string DescribeNonDatabase(const uint8_t* bytes, size_t n, uint64_t fileSize) {
  // Without the n test, an empty sample would pass the zero-byte loop below.
  if (fileSize == 0 || n == 0) return "it is empty";
  if (IsHeaderPage(bytes, n)) return {};
  if (IsBackup(bytes, n)) return "it is a gbak backup, not a database: restore it with gbak -c first";
  if (StartsWith(bytes, n, "%PDF-", 5)) return "it is a PDF document";
  if (StartsWith(bytes, n, "PK\x03\x04", 4)) return "it is a ZIP archive";
  if (StartsWith(bytes, n, "\x1F\x8B", 2)) return "it is a gzip-compressed file";
  if (StartsWith(bytes, n, "7z\xBC\xAF\x27\x1C", 6)) return "it is a 7-Zip archive";
  // Length 16 takes in the literal's terminating zero, which is part of the signature.
  if (StartsWith(bytes, n, "SQLite format 3", 16)) return "it is an SQLite database";
  bool zeros = true;
  for (size_t i = 0; i < n && zeros; ++i) zeros = bytes[i] == 0;
  if (zeros) return "its first page holds only zero bytes (no database header)";
  if (IsText(bytes, n)) return "it is a text file";
  return "it holds no database header (random bytes)";
}

}  // namespace ods
