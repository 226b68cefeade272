/*
 * Steps an index through an array of equal-sized elements and retests the current element's first
 * word after each move onto one, so callers see emptiness and the end as separate states.
 */
#include "ods/stream_cursor.h"

#include "ods/layout.h"

bool StreamCursor::Reset(const void* first, uint32_t count, size_t stride) {
  first_ = static_cast<const uint8_t*>(first);
  stride_ = stride;
  count_ = first_ == nullptr ? 0 : count;
  index_ = 0;
  atEnd_ = true;
  atStart_ = true;
  status_ = 0;
  if (count_ == 0) return false;
  ComputeStatus();
  atEnd_ = false;
  return status_ == 0;
}

bool StreamCursor::Advance() {
  if (atEnd_) return false;
  ++index_;
  if (index_ >= count_) {
    index_ = count_;
    atEnd_ = true;
    return false;
  }
  ComputeStatus();
  if (count_ != 0) atStart_ = false;
  // False here means an empty element, not the end; callers tell the two apart with AtEnd.
  return status_ == 0;
}

void StreamCursor::StepBack() {
  if (count_ == 0) return;
  // Past the end index_ equals count_, so this lands on the last element.
  if (index_ > 0) --index_;
  if (index_ == 0) atStart_ = true;
  ComputeStatus();
  atEnd_ = false;
}

void StreamCursor::MoveTo(uint32_t index) {
  if (count_ == 0) return;
  index_ = index < count_ ? index : count_ - 1;
  atStart_ = index_ == 0;
  atEnd_ = false;
  ComputeStatus();
}

const uint8_t* StreamCursor::Current() const {
  if (count_ == 0 || index_ >= count_) return nullptr;
  return first_ + static_cast<size_t>(index_) * stride_;
}

void StreamCursor::ComputeStatus() {
  const uint8_t* element = Current();
  status_ = (element == nullptr || ods::Get32(element) == 0) ? -1 : 0;
}
