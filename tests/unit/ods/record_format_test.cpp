// Converting a stored descriptor blob into field descriptors, by version.
#include <gtest/gtest.h>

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

}  // namespace
