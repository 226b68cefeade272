/*
 * Builds result blobs from hexadecimal text or from files, through the callbacks the engine passes
 * in. The exported functions first check that the result can be written, then validate their
 * arguments, and only then send bytes through Put, which cuts them into segments. Hexadecimal text
 * is checked whole before the first byte goes out, while file data is streamed, so a read that
 * fails midway clears the handle after some segments were already put.
 */
#include "blob_functions.h"

#include <cstdint>
#include <cstring>
#include <fstream>

namespace {

// Bytes handed to the engine per segment (a segment length is 16-bit).
constexpr size_t kSegment = 32768;

// Must pass before ReturnNull or Put is used, since both dereference result unchecked.
bool CanReturn(BLOBCALLBACK result) {
  return result != nullptr && result->blob_handle != nullptr && result->blob_put_segment != nullptr;
}

void ReturnNull(BLOBCALLBACK result) {
  result->blob_handle = nullptr;
}

// Size 0 makes no call at all, so empty input leaves the blob empty but not NULL. 70000 bytes go
// out as 32768, 32768 and 4464.
void Put(BLOBCALLBACK result, const unsigned char* data, size_t size) {
  while (size > 0) {
    const size_t n = size < kSegment ? size : kSegment;
    result->blob_put_segment(result->blob_handle, data, static_cast<ISC_USHORT>(n));
    data += n;
    size -= n;
  }
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// True when text is whole bytes of hexadecimal, with blanks only between bytes.
bool IsHex(const char* text) {
  for (const char* p = text; *p != '\0';) {
    if (IsBlank(*p)) {
      ++p;
      continue;
    }
    // An odd last digit pairs with the terminating zero, which is no digit, so the scan stops
    // inside the text. "0A ff" passes, "0 Aff" does not.
    if (HexDigit(p[0]) < 0 || HexDigit(p[1]) < 0) return false;
    p += 2;
  }
  return true;
}

// Writes the bytes of a text that IsHex accepted.
void PutHex(BLOBCALLBACK result, const char* text) {
  unsigned char buffer[4096];
  size_t n = 0;
  for (const char* p = text; *p != '\0';) {
    if (IsBlank(*p)) {
      ++p;
      continue;
    }
    // "aF" gives 10 * 16 + 15 = 175. Both digits are known to be valid here, so -1 cannot occur.
    buffer[n++] = static_cast<unsigned char>(HexDigit(p[0]) * 16 + HexDigit(p[1]));
    p += 2;
    if (n == sizeof buffer) {
      Put(result, buffer, n);
      n = 0;
    }
  }
  Put(result, buffer, n);
}

// A decimal offset, blanks around it allowed.
bool ParseOffset(const char* text, uint64_t* offset) {
  const char* p = text;
  while (IsBlank(*p)) ++p;
  if (*p < '0' || *p > '9') return false;
  uint64_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    // Keeps value * 10 + 9 within 64 bits, so the next line cannot wrap.
    if (value > (UINT64_MAX - 9) / 10) return false;
    value = value * 10 + static_cast<uint64_t>(*p - '0');
  }
  while (IsBlank(*p)) ++p;
  if (*p != '\0') return false;
  *offset = value;
  return true;
}

// Size of an open file, or -1.
int64_t FileSize(std::ifstream& file) {
  file.seekg(0, std::ios::end);
  const std::streamoff size = file.tellg();
  if (!file || size < 0) return -1;
  return static_cast<int64_t>(size);
}

// Streams `size` bytes from the current position into the blob; false when the file
// ended or failed before them.
bool CopyFromFile(std::ifstream& file, uint64_t size, BLOBCALLBACK result) {
  unsigned char buffer[kSegment];
  while (size > 0) {
    const size_t n = size < kSegment ? static_cast<size_t>(size) : kSegment;
    file.read(reinterpret_cast<char*>(buffer), static_cast<std::streamsize>(n));
    // A short read drops the whole chunk, but earlier chunks are already in the blob.
    if (static_cast<size_t>(file.gcount()) != n) return false;
    Put(result, buffer, n);
    size -= n;
  }
  return true;
}

}  // namespace

extern "C" {

void udf_hex2blob(const char* hex, BLOBCALLBACK result) {
  if (!CanReturn(result)) return;
  if (hex == nullptr || !IsHex(hex)) return ReturnNull(result);
  PutHex(result, hex);
}

void udf_blob_append_hex(BLOBCALLBACK blob, const char* hex, BLOBCALLBACK result) {
  if (!CanReturn(result)) return;
  if (hex == nullptr || !IsHex(hex)) return ReturnNull(result);
  if (blob != nullptr && blob->blob_handle != nullptr && blob->blob_get_segment != nullptr) {
    unsigned char buffer[kSegment];
    for (;;) {
      ISC_USHORT got = 0;
      const short status = blob->blob_get_segment(blob->blob_handle, buffer, sizeof buffer, &got);
      if (status == blb_got_eof) break;
      if (got > sizeof buffer) got = sizeof buffer;
      Put(result, buffer, got);
      // An empty segment does not end the copy by itself; it does so only when the status reports
      // neither a fragment nor a full segment.
      if (got == 0 && status != blb_got_fragment && status != blb_got_full_segment) break;
    }
  }
  PutHex(result, hex);
}

void udf_file2blob(const char* path, BLOBCALLBACK result) {
  if (!CanReturn(result)) return;
  if (path == nullptr || *path == '\0') return ReturnNull(result);
  std::ifstream file(path, std::ios::binary);
  if (!file) return ReturnNull(result);
  const int64_t size = FileSize(file);
  if (size < 0) return ReturnNull(result);
  file.seekg(0);
  if (!file || !CopyFromFile(file, static_cast<uint64_t>(size), result)) ReturnNull(result);
}

void udf_datafile2blob(const char* path, const char* offset, BLOBCALLBACK result) {
  if (!CanReturn(result)) return;
  uint64_t position = 0;
  if (path == nullptr || *path == '\0' || offset == nullptr || !ParseOffset(offset, &position))
    return ReturnNull(result);
  std::ifstream file(path, std::ios::binary);
  if (!file) return ReturnNull(result);
  const int64_t size = FileSize(file);
  // Comparing position with size first keeps the unsigned subtraction from wrapping. With size
  // 100, position 96 still leaves room for the length field, 97 does not.
  if (size < 0 || position > static_cast<uint64_t>(size) ||
      static_cast<uint64_t>(size) - position < 4)
    return ReturnNull(result);
  file.seekg(static_cast<std::streamoff>(position));
  unsigned char header[4];
  file.read(reinterpret_cast<char*>(header), sizeof header);
  if (file.gcount() != static_cast<std::streamsize>(sizeof header)) return ReturnNull(result);
  // Each byte is widened before its shift, so a high top byte cannot turn negative. Bytes 16, 1,
  // 0, 0 give 272.
  const uint64_t length = uint64_t{header[0]} | uint64_t{header[1]} << 8 |
                          uint64_t{header[2]} << 16 | uint64_t{header[3]} << 24;
  // With size 100 and position 10, at most 86 bytes can follow the length field.
  if (length > static_cast<uint64_t>(size) - position - 4) return ReturnNull(result);
  if (!CopyFromFile(file, length, result)) ReturnNull(result);
}
}
