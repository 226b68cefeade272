// Reading the stored descriptor of array values, on the bytes the engines stored (taken
// from the blob data files of databases they made: Firebird 3 and 4 with values written
// through the client's array calls, InterBase example databases), and on damaged and
// cut copies of them.
#include "ods/array_descriptor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "ods/layout.h"

#include "support/page_builder.h"

namespace {

using ods::ArrayLayout;
using ods::ReadArrayLayout;

std::vector<uint8_t> Hex(const char* hex) { return pagebuild::FromHex(hex); }

// Firebird 3, INTEGER[3].
const char kFb3Integer[] =
    "0101010004002800030000000c000000090004000000000000000000010000000100000003000000fb17aa3b3e5ab93b"
    "7f6337c4";
// Firebird 3, VARCHAR(5)[-1:1, 2:3]; the second entry's element descriptor is whatever was in memory.
const char kFb3Varchar[] =
    "0102010007004000060000002a00000003000700000000000000000002000000ffffffff01000000a2e87138607f0000"
    "cb6c2f6b01000000020000000300000005006e6f70717200000000000000010070000000000200717200000003007273"
    "74000004007374757672";
// Firebird 3, BIGINT[-3:-2, 1:2, 0:1].
const char kFb3Bigint[] =
    "0103010008005800080000004000000013000800000000000000000004000000fdfffffffeffffffa2e87138607f0000"
    "cb6c2f6b020000000100000002000000cb6c2f6b000000004003020001000000000000000100000021d03e2c940bb701"
    "9aaf4cb2dc7bb701ed70a5c7da1348fe8c6e68be6d5cb801054e7644b6ccb80182d27b3501c346fef70c925047adb901"
    "70ec9fd68f1dba01";
// Firebird 3, INTEGER[3] of which only element 2 was written: the elements end after it.
const char kFb3Partial[] =
    "0101010004002800030000000c000000090004000000000000000000010000000100000003000000000000000a64e1ff";
// Firebird 4, TIMESTAMP WITH TIME ZONE[2].
const char kFb4TimestampTz[] =
    "010101000c00280002000000180000001a000c000000000000000000010000000100000002000000b9de0000e72d9e0f"
    "fdff0000cade0000368f5a10ffff0000";
// InterBase 2009 (ODS 13.2), INTEGER[4]: 28-byte entries.
const char kInterBase2009[] =
    "0101010004002c0004000000100000000009000004000000000000000000000001000000010000000400000001000000"
    "010000000100000000000000";
// a later InterBase (ODS 19), VARCHAR(15)[5]: version 2, 28-byte entries.
const char kInterBaseVersion2[] =
    "0201010011002c0005000000550000000203000011000000000000000000000001000000010000000500000009004a61"
    "70616e6573650a00000000000009004d616e646172696e0a0000000000000800456e676c6973680a0000000000000001"
    "000a74616c69616e0a0000000000000001000a0000000000000000000000000000";

// Each row pairs stored bytes with the layout the reader must report. The rows cover one to three
// dimensions, negative lower bounds, 24- and 28-byte entries, and an array stored only in part.
TEST(ArrayDescriptor, ReadsWhatTheEnginesStored) {
  struct Case {
    const char* hex;
    uint8_t type;
    int8_t scale;
    // For VARCHAR this includes the two-byte length word in front of the text: VARCHAR(5) has 7
    // and VARCHAR(15) has 17.
    uint16_t elementLength;
    std::vector<ods::ArrayBounds> bounds;
    // dataOffset is where the elements begin, 16 bytes of header plus the entries: 16 + 24 = 40
    // for one dimension, 16 + 3 * 24 = 88 for three, 16 + 28 = 44 with the longer entries.
    // dataLength is what is really stored after it, so kFb3Partial has 8 although its three
    // elements would take 12.
    uint32_t dataOffset, dataLength;
  };
  const Case cases[] = {
      {kFb3Integer, ods::kDtypeLong, 0, 4, {{1, 3}}, 40, 12},
      {kFb3Varchar, ods::kDtypeVarying, 0, 7, {{-1, 1}, {2, 3}}, 64, 42},
      {kFb3Bigint, ods::kDtypeInt64, 0, 8, {{-3, -2}, {1, 2}, {0, 1}}, 88, 64},
      {kFb3Partial, ods::kDtypeLong, 0, 4, {{1, 3}}, 40, 8},
      {kFb4TimestampTz, ods::kDtypeTimestampTz, 0, 12, {{1, 2}}, 40, 24},
      {kInterBase2009, ods::kDtypeLong, 0, 4, {{1, 4}}, 44, 16},
      {kInterBaseVersion2, ods::kDtypeVarying, 0, 17, {{1, 5}}, 44, 85},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> bytes = Hex(c.hex);
    ArrayLayout layout;
    ASSERT_TRUE(ReadArrayLayout(bytes.data(), bytes.size(), &layout)) << c.hex;
    EXPECT_EQ(layout.dataType, c.type) << c.hex;
    EXPECT_EQ(layout.scale, c.scale) << c.hex;
    EXPECT_EQ(layout.elementLength, c.elementLength) << c.hex;
    // Must stop the test on a mismatch, because the loop below indexes the layout's bounds by the
    // expected number of dimensions.
    ASSERT_EQ(layout.dimensions, static_cast<int>(c.bounds.size())) << c.hex;
    // The element count is worked out from the expected bounds, not listed in the table. For
    // [-1:1, 2:3] it is 3 * 2 = 6, and with 7 bytes an element the total length is 42.
    uint32_t count = 1;
    for (size_t d = 0; d < c.bounds.size(); ++d) {
      EXPECT_EQ(layout.bounds[d].lower, c.bounds[d].lower) << c.hex << " dimension " << d;
      EXPECT_EQ(layout.bounds[d].upper, c.bounds[d].upper) << c.hex << " dimension " << d;
      count *= static_cast<uint32_t>(c.bounds[d].upper - c.bounds[d].lower + 1);
    }
    EXPECT_EQ(layout.count, count) << c.hex;
    EXPECT_EQ(layout.totalLength, count * c.elementLength) << c.hex;
    EXPECT_EQ(layout.dataOffset, c.dataOffset) << c.hex;
    EXPECT_EQ(layout.dataLength, c.dataLength) << c.hex;
  }
}

// The scale is the byte after the element type and is signed: 0xFE must come out as -2, not 254.
// The lower bound of 0 also has to be taken as it is stored.
TEST(ArrayDescriptor, TheScaleOfANumericElement) {
  // Firebird 3, NUMERIC(15,2)[0:1]: an INT64 element of scale -2.
  const std::vector<uint8_t> bytes = Hex(
      "0101010008002800020000001000000013fe080001000000000000000100000000000000010000"
      "0021d03e2c940bb7019aaf4cb2dc7bb701");
  ArrayLayout layout;
  ASSERT_TRUE(ReadArrayLayout(bytes.data(), bytes.size(), &layout));
  EXPECT_EQ(layout.dataType, ods::kDtypeInt64);
  EXPECT_EQ(layout.scale, -2);
  EXPECT_EQ(layout.bounds[0].lower, 0);
}

// Tries every length that ends inside the descriptor, for example 0 to 39 bytes for kFb3Integer.
// Cuts at or after dataOffset are left out, since a descriptor followed by too few element bytes
// is still an array, as kFb3Partial shows.
TEST(ArrayDescriptor, ACutDescriptorIsNoArray) {
  for (const char* hex : {kFb3Integer, kFb3Bigint, kInterBase2009}) {
    const std::vector<uint8_t> bytes = Hex(hex);
    ArrayLayout layout;
    ASSERT_TRUE(ReadArrayLayout(bytes.data(), bytes.size(), &layout));
    for (size_t size = 0; size < layout.dataOffset; ++size)
      EXPECT_FALSE(ReadArrayLayout(bytes.data(), size, &layout)) << hex << " cut to " << size;
  }
  // With no bytes there is nothing to read and no layout to fill, so the call has to return false
  // without using either pointer.
  EXPECT_FALSE(ReadArrayLayout(nullptr, 0, nullptr));
}

TEST(ArrayDescriptor, ADamagedDescriptorIsNoArray) {
  // One change each to the INTEGER[3] of Firebird 3 or the BIGINT of three dimensions.
  struct Case {
    const char* what;
    const char* hex;
    // Offset of the changed byte. The header has the version at 0, dimensions at 1, element length
    // at 4, descriptor length at 6, count at 8 and total length at 12. The first entry starts at
    // 16 with the type; its step is at 28, its lower bound at 32 and its upper bound at 36. Each
    // further 24-byte entry repeats this, so the second lower bound is at 56.
    size_t at;
    uint8_t value;
  };
  // Many of these values are plausible alone and wrong only beside the others. An upper bound of 2
  // leaves two elements where the count says 3, and element length 5 needs 15 bytes where the
  // total says 12. A step is the number of elements in the dimensions after it, so the first of
  // the 2 by 2 by 2 BIGINT array must be 4.
  const Case cases[] = {
      {"version 0", kFb3Integer, 0, 0},
      {"version 3", kFb3Integer, 0, 3},
      {"version 2 with 24-byte entries", kFb3Integer, 0, 2},
      {"no dimension", kFb3Integer, 1, 0},
      {"17 dimensions", kFb3Integer, 1, 17},
      {"two dimensions in the room of one", kFb3Integer, 1, 2},
      {"element length 5", kFb3Integer, 4, 5},
      {"descriptor length 41", kFb3Integer, 6, 41},
      {"element count 4", kFb3Integer, 8, 4},
      {"total length 16", kFb3Integer, 12, 16},
      {"element type blob", kFb3Integer, 16, ods::kDtypeBlob},
      {"element type array", kFb3Integer, 16, ods::kDtypeArray},
      {"element type 0", kFb3Integer, 16, 0},
      {"element descriptor's length 8", kFb3Integer, 18, 8},
      {"step 2 in the last dimension", kFb3Integer, 28, 2},
      {"lower bound above the upper", kFb3Integer, 32, 4},
      {"upper bound 2", kFb3Integer, 36, 2},
      {"first step 3", kFb3Bigint, 28, 3},
      {"second lower bound 3", kFb3Bigint, 56, 3},
      {"INTEGER element of 8 bytes", kFb3Bigint, 16, ods::kDtypeLong},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = Hex(c.hex);
    ASSERT_LT(c.at, bytes.size()) << c.what;
    bytes[c.at] = c.value;
    ArrayLayout layout;
    EXPECT_FALSE(ReadArrayLayout(bytes.data(), bytes.size(), &layout)) << c.what;
  }
  // More element bytes than the array has elements.
  std::vector<uint8_t> longer = Hex(kFb3Integer);
  // Makes 13 element bytes where three INTEGERs take 12. Fewer bytes than the total are accepted,
  // more are not.
  longer.push_back(0);
  ArrayLayout layout;
  EXPECT_FALSE(ReadArrayLayout(longer.data(), longer.size(), &layout));
  // Bounds whose product overflows: 2^16 by 2^16 elements.
  std::vector<uint8_t> wide = Hex(kFb3Varchar);
  // In each entry the upper bound lies 8 bytes after the 12-byte element descriptor. Setting its
  // two low bytes turns both upper bounds into 65535, while the stored count of 6 and total length
  // of 42 stay as they were.
  wide[16 + 12 + 8] = 0xFF;
  wide[16 + 12 + 9] = 0xFF;
  wide[16 + 24 + 12 + 8] = 0xFF;
  wide[16 + 24 + 12 + 9] = 0xFF;
  EXPECT_FALSE(ReadArrayLayout(wide.data(), wide.size(), &layout));
}

// Checks no particular result, only that whatever the reader accepts agrees with itself and stays
// inside the buffer. The fixed seed repeats the same damage on each run, so a failure can be
// reproduced.
TEST(ArrayDescriptor, RandomDamageNeverGivesAnInconsistentArray) {
  std::mt19937 random(7);
  for (const char* hex : {kFb3Varchar, kFb3Bigint, kInterBaseVersion2}) {
    const std::vector<uint8_t> original = Hex(hex);
    for (int round = 0; round < 20000; ++round) {
      std::vector<uint8_t> bytes = original;
      // Changes one to three bytes among the first 64, where the header and entries are; each of
      // the three samples is longer than that.
      for (int n = 1 + static_cast<int>(random() % 3); n > 0; --n)
        bytes[random() % 64] = static_cast<uint8_t>(random());
      // About one round in eight is also cut to a random shorter length, possibly to nothing.
      bytes.resize(random() % 8 == 0 ? random() % bytes.size() : bytes.size());
      ArrayLayout layout;
      // Refusal is a valid outcome. Acceptance is too, since damage may hit only element bytes or
      // parts of an entry that carry no meaning.
      if (!ReadArrayLayout(bytes.data(), bytes.size(), &layout)) continue;
      ASSERT_GE(layout.dimensions, 1);
      // Added in 64 bits, so a huge length cannot wrap around and pass.
      ASSERT_LE(layout.dataOffset + uint64_t{layout.dataLength}, bytes.size());
      ASSERT_LE(layout.dataLength, layout.totalLength);
      uint64_t count = 1;
      for (int d = 0; d < layout.dimensions; ++d) {
        ASSERT_LE(layout.bounds[d].lower, layout.bounds[d].upper);
        // The subtraction is done in 64 bits because damaged bounds may lie further apart than an
        // int32_t can hold.
        count *= static_cast<uint64_t>(int64_t{layout.bounds[d].upper} - layout.bounds[d].lower + 1);
      }
      ASSERT_EQ(count, layout.count);
      ASSERT_EQ(count * layout.elementLength, layout.totalLength);
    }
  }
}

}  // namespace
