#include "ods/array_descriptor.h"

#include "ods/layout.h"

namespace ods {

namespace {

constexpr uint8_t kArrayVersion = 1;
// Entry sizes of a dimension: with a 4-byte field in place of the descriptor's pointer
// (every engine since Firebird 3, and 32-bit engines), or with an 8-byte pointer.
constexpr uint32_t kDimensionEntry = 24;
constexpr uint32_t kWideDimensionEntry = 32;
constexpr uint32_t kElementDescriptor = 12;
constexpr uint32_t kWideElementDescriptor = 16;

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
  if (data[0] != kArrayVersion) return false;
  const int dimensions = data[1];
  if (dimensions < 1 || dimensions > kArrayMaxDimensions) return false;
  const uint32_t elementLength = Word(data + 4);
  const uint32_t descriptorLength = Word(data + 6);
  const uint32_t count = Long(data + 8);
  const uint32_t totalLength = Long(data + 12);
  uint32_t entry = 0, descriptor = 0;
  if (descriptorLength == kArrayHeaderSize + kDimensionEntry * static_cast<uint32_t>(dimensions)) {
    entry = kDimensionEntry;
    descriptor = kElementDescriptor;
  } else if (descriptorLength == kArrayHeaderSize + kWideDimensionEntry * static_cast<uint32_t>(dimensions)) {
    entry = kWideDimensionEntry;
    descriptor = kWideElementDescriptor;
  } else {
    return false;
  }
  if (size < descriptorLength) return false;
  const uint8_t* first = data + kArrayHeaderSize;
  const uint8_t type = first[0];
  if (Word(first + 2) != elementLength || !ElementLengthFits(type, elementLength)) return false;
  // The bounds, and the steps each must have: the product of the later dimensions' sizes.
  uint64_t elements = 1;
  for (int d = dimensions - 1; d >= 0; --d) {
    const uint8_t* e = data + kArrayHeaderSize + entry * static_cast<uint32_t>(d) + descriptor;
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
  layout->scale = static_cast<int8_t>(first[1]);
  layout->elementLength = static_cast<uint16_t>(elementLength);
  layout->subType = static_cast<int16_t>(Word(first + 4));
  layout->dimensions = dimensions;
  layout->count = count;
  layout->totalLength = totalLength;
  layout->dataOffset = descriptorLength;
  layout->dataLength = static_cast<uint32_t>(size - descriptorLength);
  return true;
}

}  // namespace ods
