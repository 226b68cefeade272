#include "ods/array_descriptor.h"

#include "ods/layout.h"

namespace ods {

namespace {

constexpr uint8_t kArrayVersion = 1;
constexpr uint8_t kInterBaseArrayVersion = 2;  // InterBase XE and later, 28-byte entries
constexpr uint32_t kInterBaseEntry = 28;

// Where the parts of a dimension's entry are, by the entry's size.
struct EntryLayout {
  uint32_t size;     // bytes of the entry
  uint32_t type;     // of the element descriptor's type, scale and length
  uint32_t scale;
  uint32_t length;
  uint32_t subType;
  uint32_t steps;    // then the lower and the upper bound
};
constexpr EntryLayout kEntryLayouts[] = {
    // A 12-byte element descriptor: every engine since Firebird 3 (a 4-byte field where
    // a pointer was) and the 32-bit engines before it.
    {24, 0, 1, 2, 4, 12},
    // InterBase 2009 and later: a 16-byte element descriptor whose type is its second
    // byte and whose length is at 4, then the steps and bounds unpadded.
    {28, 1, 2, 4, 6, 16},
    // The 64-bit engines before Firebird 3: the descriptor's 8-byte pointer, the entry
    // padded to 8.
    {32, 0, 1, 2, 4, 16},
};

uint16_t Word(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Long(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// Whether an element of this type may have this length.
bool ElementLengthFits(uint8_t type, uint32_t length) {
  switch (type) {
    case kDtypeText: return length >= 1 && length <= 32767;
    case kDtypeCstring: return length >= 2 && length <= 32767;
    case kDtypeVarying: return length >= 3 && length <= 32767;
    case kDtypeShort: return length == 2;
    case kDtypeLong:
    case kDtypeReal:
    case kDtypeSqlDate:
    case kDtypeSqlTime: return length == 4;
    case kDtypeQuad:
    case kDtypeDouble:
    case kDtypeDFloat:
    case kDtypeTimestamp:
    case kDtypeInt64:
    case kDtypeDecfloat16: return length == 8;
    case kDtypeBoolean: return length == 1;
    case kDtypeDecfloat34:
    case kDtypeInt128: return length == 16;
    case kDtypeTimeTz: return length == 6 || length == 8;
    case kDtypeTimestampTz: return length == 10 || length == 12;
    default: return false;  // blobs, arrays and keys are no elements
  }
}

}  // namespace

bool ReadArrayLayout(const uint8_t* data, size_t size, ArrayLayout* layout) {
  if (data == nullptr || size < kArrayHeaderSize) return false;
  if (data[0] != kArrayVersion && data[0] != kInterBaseArrayVersion) return false;
  const int dimensions = data[1];
  if (dimensions < 1 || dimensions > kArrayMaxDimensions) return false;
  const uint32_t elementLength = Word(data + 4);
  const uint32_t descriptorLength = Word(data + 6);
  const uint32_t count = Long(data + 8);
  const uint32_t totalLength = Long(data + 12);
  const EntryLayout* entry = nullptr;
  for (const EntryLayout& candidate : kEntryLayouts)
    if (descriptorLength == kArrayHeaderSize + candidate.size * static_cast<uint32_t>(dimensions)) entry = &candidate;
  if (entry == nullptr || size < descriptorLength) return false;
  if (data[0] == kInterBaseArrayVersion && entry->size != kInterBaseEntry) return false;
  const uint8_t* first = data + kArrayHeaderSize;
  const uint8_t type = first[entry->type];
  if (Word(first + entry->length) != elementLength || !ElementLengthFits(type, elementLength)) return false;
  // The bounds, and the steps each must have: the product of the later dimensions' sizes.
  uint64_t elements = 1;
  for (int d = dimensions - 1; d >= 0; --d) {
    const uint8_t* e = data + kArrayHeaderSize + entry->size * static_cast<uint32_t>(d) + entry->steps;
    const int32_t lower = static_cast<int32_t>(Long(e + 4));
    const int32_t upper = static_cast<int32_t>(Long(e + 8));
    if (lower > upper || Long(e) != elements) return false;
    elements *= static_cast<uint64_t>(int64_t{upper} - lower + 1);
    if (elements > UINT32_MAX) return false;
    layout->bounds[d] = ArrayBounds{lower, upper};
  }
  if (elements != count || elements * elementLength != totalLength || totalLength > INT32_MAX) return false;
  if (size - descriptorLength > totalLength) return false;
  layout->dataType = type;
  layout->scale = static_cast<int8_t>(first[entry->scale]);
  layout->elementLength = static_cast<uint16_t>(elementLength);
  layout->subType = static_cast<int16_t>(Word(first + entry->subType));
  layout->dimensions = dimensions;
  layout->count = count;
  layout->totalLength = totalLength;
  layout->dataOffset = descriptorLength;
  layout->dataLength = static_cast<uint32_t>(size - descriptorLength);
  return true;
}

}  // namespace ods
