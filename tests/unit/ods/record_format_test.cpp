// Converting a stored descriptor blob into field descriptors, by version, and the
// defaults that ODS 12 formats store after them.
#include <gtest/gtest.h>

#include "ods/layout.h"
#include "ods_test_util.h"

namespace {

using pagebuild::Bytes;

TEST(RecordFormat, DescriptorBlobIsReadByVersion) {
  // 48 bytes: four 12-byte descriptors, or three 16-byte ones.
  Bytes blob(48, 0);
  for (int i = 0; i < 4; ++i) {
    blob[12 * i] = static_cast<uint8_t>(9 + i);
    pagebuild::Put32(blob, 12 * i + 8, 100 + 4 * i);
  }
  std::vector<FieldDescriptor> out;
  ASSERT_EQ(DescriptorsFromBlob(blob.data(), blob.size(), 11, 0x80, &out), kOk);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[3].dataType, 12);
  EXPECT_EQ(out[3].offset, 112u);

  Bytes wide(48, 0);
  wide[16 + 1] = 8;                      // type
  wide[16 + 2] = 0xFE;                   // scale -2
  pagebuild::Put16(wide, 16 + 4, 4);     // length
  pagebuild::Put32(wide, 16 + 12, 24);   // offset
  ASSERT_EQ(DescriptorsFromBlob(wide.data(), wide.size(), 11, 0, &out), kOk);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[1].dataType, 8);
  EXPECT_EQ(out[1].scale, -2);
  EXPECT_EQ(out[1].length, 4);
  EXPECT_EQ(out[1].offset, 24u);
  // InterBase's BOOLEAN (type 20, 2 bytes) reads as the boolean type; before InterBase
  // 7 (ODS 10) there is no such type and the code stays.
  wide[32 + 1] = 20;
  pagebuild::Put16(wide, 32 + 4, 2);
  ASSERT_EQ(DescriptorsFromBlob(wide.data(), wide.size(), 16, 0, &out), kOk);
  EXPECT_EQ(out[2].dataType, ods::kDtypeBoolean);
  EXPECT_EQ(out[2].length, 2);
  ASSERT_EQ(DescriptorsFromBlob(wide.data(), wide.size(), 11, 0x80, &out), kOk);
  EXPECT_NE(out[0].dataType, ods::kDtypeBoolean);

  // ODS 12: a count in front, the descriptors from byte 2, trailing bytes ignored; a
  // count larger than the blob holds is cut to what it holds.
  Bytes counted(2 + 13 * 12 + 2, 0);
  pagebuild::Put16(counted, 0, 13);
  pagebuild::Put32(counted, 2 + 12 * 12 + 8, 777);
  ASSERT_EQ(DescriptorsFromBlob(counted.data(), counted.size(), 12, 0x80, &out), kOk);
  ASSERT_EQ(out.size(), 13u);
  EXPECT_EQ(out[12].offset, 777u);
  pagebuild::Put16(counted, 0, 500);
  ASSERT_EQ(DescriptorsFromBlob(counted.data(), counted.size(), 12, 0x80, &out), kOk);
  EXPECT_EQ(out.size(), 13u);
  ASSERT_EQ(DescriptorsFromBlob(counted.data(), 1, 12, 0x80, &out), kOk);
  EXPECT_TRUE(out.empty());
}

// A format that the engine wrote (relation 128 after ADD N INTEGER DEFAULT 5 NOT NULL
// and ADD S VARCHAR(10) DEFAULT 'x' NOT NULL): nine descriptors, then two defaults.
const char kFormatHex[] =
    "090009000400000000000400000009000400000000000800000001000C00040000000C00000003001600040000001800"
    "000008000200000000002E00000009FE040001000000300000000C000800000000003800000009000400000000004000"
    "000003002A0004000000440000000200070009000400000000000000000005000000080001000100040000000000000078";

Bytes FromHex(const char* hex) {
  Bytes bytes;
  for (size_t i = 0; hex[i] != 0 && hex[i + 1] != 0; i += 2)
    bytes.push_back(static_cast<uint8_t>(std::stoi(std::string(hex + i, 2), nullptr, 16)));
  return bytes;
}

TEST(RecordFormat, Ods12FormatsCarryTheDefaultsOfAddedFields) {
  const Bytes blob = FromHex(kFormatHex);
  ASSERT_EQ(blob.size(), 145u);
  TableFormat format;
  ASSERT_EQ(FormatFromBlob(blob.data(), blob.size(), 12, 0x80, &format), kOk);
  ASSERT_EQ(format.descriptorCount(), 9u);
  EXPECT_EQ(format.descriptors[8].dataType, ods::kDtypeVarying);
  EXPECT_EQ(format.descriptors[8].offset, 68u);
  ASSERT_EQ(format.defaults.size(), 2u);
  const StoredDefault* n = format.DefaultOf(7);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->descriptor.dataType, ods::kDtypeLong);
  EXPECT_EQ(ods::Get32(format.defaultValues.data() + n->descriptor.offset), 5u);
  const StoredDefault* s = format.DefaultOf(8);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->descriptor.dataType, ods::kDtypeText);  // a VARCHAR's default: text of its length
  EXPECT_EQ(s->descriptor.length, 1);
  EXPECT_EQ(format.defaultValues[s->descriptor.offset], 'x');
  EXPECT_EQ(format.DefaultOf(0), nullptr);

  // A default cut by the blob's end is dropped, the ones before it kept; a descriptor
  // count beyond the blob leaves no default area to read.
  ASSERT_EQ(FormatFromBlob(blob.data(), blob.size() - 1, 12, 0x80, &format), kOk);
  EXPECT_EQ(format.defaults.size(), 1u);
  Bytes overstated = blob;
  pagebuild::Put16(overstated, 0, 12);
  ASSERT_EQ(FormatFromBlob(overstated.data(), overstated.size(), 12, 0x80, &format), kOk);
  EXPECT_EQ(format.descriptorCount(), 11u);
  EXPECT_TRUE(format.defaults.empty());
  // Older versions have no default area.
  ASSERT_EQ(FormatFromBlob(blob.data(), blob.size(), 11, 0x80, &format), kOk);
  EXPECT_EQ(format.descriptorCount(), 12u);
  EXPECT_TRUE(format.defaults.empty());
}

}  // namespace
