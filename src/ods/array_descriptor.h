// The stored form of an array value: a blob whose content starts with the descriptor the
// engine stores for it, followed by the elements.
//
//   header (16 bytes, little-endian):
//     0  version (1; 2 in InterBase XE and later)
//     1  dimensions (1 to 16)
//     2  struct count (1)            4  element length (bytes of one element)
//     6  descriptor length           8  element count (product of the dimensions)
//    12  total length (element length * count)
//   then per dimension one entry of 24 bytes:
//     0  element descriptor: type, scale, 2 length, 2 subtype, 2 flags, 4 unused; only
//        the first dimension's is set, the others hold whatever was in memory
//    12  three 4-byte words: the elements one step of this subscript moves over (1 for
//        the last dimension), the lower bound, the upper bound
//   (InterBase 2009 and later: 28 bytes, a 16-byte element descriptor with the type in
//   its second byte and the length at 4; 64-bit engines before Firebird 3: 32 bytes,
//   a 16-byte descriptor and 4 bytes of padding at the end)
//   then the elements in row-major order (the last subscript varies fastest), each in the
//   form a record stores it (a VARCHAR as its length word and characters, the room of
//   the declared length). The engine stores elements only up to the last one that was
//   ever written: the elements past the end of the blob read as zero bytes.
#pragma once
#include <cstddef>
#include <cstdint>

namespace ods {

inline constexpr size_t kArrayHeaderSize = 16;
inline constexpr int kArrayMaxDimensions = 16;

struct ArrayBounds {
  int32_t lower = 0;
  int32_t upper = 0;
};

struct ArrayLayout {
  uint8_t dataType = 0;  // of the elements: an internal data type (kDtype...)
  int8_t scale = 0;
  uint16_t elementLength = 0;
  int16_t subType = 0;
  int dimensions = 0;
  ArrayBounds bounds[kArrayMaxDimensions];
  uint32_t count = 0;        // elements
  uint32_t totalLength = 0;  // bytes of all elements
  uint32_t dataOffset = 0;   // where the elements start: the descriptor's length
  uint32_t dataLength = 0;   // bytes of elements stored (at most totalLength)
};

// Reads the descriptor at the start of an array's stored bytes (`size` of them, the
// whole blob). False when the descriptor is cut or damaged: an unknown version, a count
// of dimensions, bounds, steps or lengths that do not agree with each other, an element
// type that no array holds, or more element bytes than the descriptor allows for.
bool ReadArrayLayout(const uint8_t* data, size_t size, ArrayLayout* layout);

}  // namespace ods
