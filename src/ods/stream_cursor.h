// A position in an array of fixed-size elements: the table cursor walks its block
// list and the slot array of its current data page with one each. An element is
// "empty" when its first 32-bit word is 0 (page number 0, or a slot with offset and
// length 0). The cursor does not own the array; whoever changes the array resets it.
#pragma once
#include <cstddef>
#include <cstdint>

class StreamCursor {
 public:
  // Starts over `count` elements of `stride` bytes at `first`. At end and at start
  // afterwards when count is 0 (returns false); otherwise on the first element, and
  // returns true when that element is not empty.
  bool Reset(const void* first, uint32_t count, size_t stride);
  // Moves to the next element; sets at-end after the last one. Returns true when the
  // new current element is not empty.
  bool Advance();
  // Moves back one element (not before the first).
  void StepBack();
  // Moves to element `index` (clamped to the last one), clearing at-end.
  void MoveTo(uint32_t index);
  // Back to the first element, not at end (a no-op on an empty array).
  void Rewind() { MoveTo(0); }

  bool IsEmpty() const { return count_ == 0; }
  bool AtEnd() const { return atEnd_; }
  bool AtStart() const { return atStart_; }
  // -1 when the current element's first word is 0, else 0.
  int Status() const { return status_; }
  uint32_t Index() const { return index_; }
  uint32_t Count() const { return count_; }
  // The current element; nullptr when the array is empty.
  const uint8_t* Current() const;

 private:
  void ComputeStatus();

  const uint8_t* first_ = nullptr;
  size_t stride_ = 0;
  uint32_t count_ = 0;
  uint32_t index_ = 0;
  int status_ = 0;
  bool atEnd_ = true;
  bool atStart_ = true;
};
