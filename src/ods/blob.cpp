/*
 * Keeps one buffer for successive blob results: it only grows until Release, so size_, not the
 * vector's length, tells how many bytes count.
 */
#include "ods/blob.h"

#include <cstring>
#include <new>

bool BlobData::Start(uint32_t size, BlobKind kind, uint8_t level) {
  size_ = 0;
  kind_ = kind;
  level_ = level;
  complete_ = true;
  damagedPages_.clear();
  try {
    if (buffer_.size() < static_cast<size_t>(size) + 1) buffer_.resize(static_cast<size_t>(size) + 1);
  } catch (const std::bad_alloc&) {
    kind_ = BlobKind::kNone;
    return false;
  }
  std::memset(buffer_.data(), 0, static_cast<size_t>(size) + 1);
  size_ = size;
  return true;
}

bool BlobData::Resize(uint32_t size) {
  try {
    if (buffer_.size() < static_cast<size_t>(size) + 1) buffer_.resize(static_cast<size_t>(size) + 1);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // Growing from 4 to 10 clears 7 bytes, offsets 4 to 10, the last being the new terminator.
  if (size > size_) std::memset(buffer_.data() + size_, 0, size - size_ + 1);
  else buffer_[size] = 0;
  size_ = size;
  return true;
}

void BlobData::Release() {
  // The swap frees the memory, which clear() would keep; the zero byte left keeps text() an empty
  // string.
  std::vector<uint8_t>(1, 0).swap(buffer_);
  size_ = 0;
  kind_ = BlobKind::kNone;
  level_ = 0;
  complete_ = true;
}
