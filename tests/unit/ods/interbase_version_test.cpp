// What the version description says for the older versions and for InterBase's own
// line of versions, as measured on files those engines made.
#include <gtest/gtest.h>

#include "ods/ods_version.h"

namespace {

using ods::DescribeOds;

TEST(InterBaseVersions, EachStepOfItsOwnLine) {
  const struct {
    uint8_t major;
    uint32_t recordsPerPage1k;  // records per 1 KiB data page
    bool blobPages, systemFormats, longHeader;
    size_t entriesAt, nextTransactionAt;
    uint8_t secondaryFlag;
  } cases[] = {
      {10, 58, false, false, false, 96, 36, 0},    // InterBase 6
      {11, 58, false, false, false, 96, 36, 0},    // InterBase 7
      {13, 25, false, true, false, 96, 36, 0},     // InterBase 2009
      {15, 25, true, true, false, 96, 36, 0},      // InterBase XE
      {16, 25, true, true, true, 136, 40, 0x20},   // InterBase XE3
      {17, 25, true, true, true, 136, 40, 0x20},
      {18, 25, true, true, true, 136, 40, 0x20},
      {19, 25, true, true, true, 136, 40, 0x20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "InterBase ODS " << int(c.major));
    const ods::OdsVersion v = DescribeOds(c.major, 0, 0);
    EXPECT_FALSE(v.firebird);
    EXPECT_EQ((1024 - v.recordsPerPageHeader) / v.recordsPerPageUnit, c.recordsPerPage1k);
    EXPECT_EQ(v.blobRecordPages, c.blobPages);
    EXPECT_EQ(v.systemFormatsStored, c.systemFormats);
    EXPECT_EQ(v.longHeaderTransactions, c.longHeader);
    EXPECT_EQ(v.headerEntriesAt, c.entriesAt);
    EXPECT_EQ(v.headerNextTransactionAt, c.nextTransactionAt);
    EXPECT_EQ(v.secondaryDataPageFlag, c.secondaryFlag);
    EXPECT_EQ(v.nameLength, c.major >= 11 ? 67 : 31);
    EXPECT_EQ(v.fileEntryKind, 3);
    EXPECT_EQ(v.lastPageEntryKind, 4);
    // None of Firebird's ODS 12 and 13 rules applies to InterBase's versions 12 and on.
    EXPECT_FALSE(v.pagesOwnNumbers);
    EXPECT_FALSE(v.longTransactions);
    EXPECT_FALSE(v.catalog13);
  }
  // Firebird keeps the engine's count at every version.
  EXPECT_EQ((4096 - DescribeOds(13, 0x80, 0).recordsPerPageHeader) / DescribeOds(13, 0x80, 0).recordsPerPageUnit, 239u);
  EXPECT_FALSE(DescribeOds(13, 0x80, 0).blobRecordPages);
}

TEST(OlderVersions, UserRelationsStartAfterTheVersionsSystemRelations) {
  EXPECT_EQ(DescribeOds(8, 0, 0).firstUserRelation, 31);
  EXPECT_EQ(DescribeOds(9, 0, 1).firstUserRelation, 32);
  EXPECT_EQ(DescribeOds(10, 0, 0).firstUserRelation, 128);
  EXPECT_EQ(DescribeOds(11, 0x80, 2).firstUserRelation, 128);
}

}  // namespace
