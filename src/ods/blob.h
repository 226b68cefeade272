// The result of reading one blob. Each table owns one BlobData that every ReadBlob
// of that table reuses: the buffer grows to the largest blob read and is never
// allocated per value. A result stays valid until the table's next ReadBlob or Close.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// How a blob is stored, from the flag byte of its blob record.
enum class BlobKind : uint8_t {
  kNone = 0,
  kSegmentedInRecord,  // segments inside the blob record (flag 0x10)
  kStreamInRecord,     // stream data inside the blob record (flag 0x30)
  kSegmentedOnPages,   // segments on blob pages, one or two levels (flag 0x50)
  kStreamOnPages,      // stream data on blob pages, one or two levels (flag 0x70)
};

class BlobData {
 public:
  // The blob's bytes, followed by one zero byte (so text blobs read as C strings).
  const uint8_t* data() const { return buffer_.data(); }
  const char* text() const { return reinterpret_cast<const char*>(buffer_.data()); }
  uint32_t size() const { return size_; }
  BlobKind kind() const { return kind_; }
  // 0 data in the record, 1 page vector, 2 pointer pages.
  uint8_t level() const { return level_; }
  // False when pages of the blob were missing or damaged: the bytes they should have
  // supplied are zero (size still is the stored length).
  bool complete() const { return complete_; }

  // For the reader: starts a result of `size` bytes, all zero, plus the zero byte.
  // False when the memory cannot be had.
  bool Start(uint32_t size, BlobKind kind, uint8_t level);
  // Grows the result to `size` bytes (new bytes zero); false without memory.
  bool Resize(uint32_t size);
  uint8_t* mutable_data() { return buffer_.data(); }
  void MarkIncomplete() { complete_ = false; }
  // The numbers of the pages that did not hold the blob's part, as "12, 13" (empty
  // when none is known: its data ends early); set with MarkIncomplete.
  const std::string& damagedPages() const { return damagedPages_; }
  std::string& mutableDamagedPages() { return damagedPages_; }
  // Releases the buffer (Close).
  void Release();

 private:
  std::vector<uint8_t> buffer_ = std::vector<uint8_t>(1, 0);
  uint32_t size_ = 0;
  BlobKind kind_ = BlobKind::kNone;
  uint8_t level_ = 0;
  bool complete_ = true;
  std::string damagedPages_;
};
