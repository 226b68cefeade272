// What the version description says for each family and version the readers meet.
#include <gtest/gtest.h>

#include "ods/ods_version.h"
#include "run/run_state.h"

namespace {

using ods::Compression;
using ods::DescriptorForm;
using ods::DescribeOds;

// The first three fields are the input of DescribeOds and the rest are what it must answer. The
// rows below fill them by position, so a new field has to be added at the same place in every row.
struct VersionCase {
  uint8_t major, type;
  uint16_t minor;
  size_t entriesAt, minorAt, generatorsAt;
  uint16_t nameLength;
  // Compared with both pagesOwnNumbers and longTransactions; a version in which those two differ
  // would need a field for each.
  bool ownNumbers;
  DescriptorForm descriptors;
  Compression compression;
  uint16_t unpackedFlag;
  bool newerMinor;
};

TEST(OdsVersion, EachVersionReadsByItsOwnRules) {
  const VersionCase cases[] = {
      {10, 0x80, 1, 96, 62, 32, 31, false, DescriptorForm::kPlain, Compression::kClassic, 0, false},
      {11, 0x80, 2, 96, 62, 32, 31, false, DescriptorForm::kPlain, Compression::kClassic, 0, false},
      {12, 0x80, 0, 132, 64, 24, 31, true, DescriptorForm::kCounted, Compression::kClassic, 0, false},
      {13, 0x80, 0, 128, 64, 24, 252, true, DescriptorForm::kCounted, Compression::kClassic, 0, false},
      {13, 0x80, 1, 128, 64, 24, 252, true, DescriptorForm::kCounted, Compression::kLongRuns, 0x800,
       false},
      // A minor the system does not know yet: the rules of the newest one, flagged.
      {13, 0x80, 7, 128, 64, 24, 252, true, DescriptorForm::kCounted, Compression::kLongRuns, 0x800,
       true},
      {11, 0x00, 0, 96, 62, 32, 67, false, DescriptorForm::kWide, Compression::kClassic, 0, false},
      {10, 0x00, 0, 96, 62, 32, 31, false, DescriptorForm::kPlain, Compression::kClassic, 0, false},
  };
  for (const VersionCase& c : cases) {
    // The casts make the numbers readable: a uint8_t is streamed as a character, so major 13 would
    // come out as a carriage return.
    SCOPED_TRACE(testing::Message() << int(c.major) << "." << c.minor << " type " << int(c.type));
    const ods::OdsVersion v = DescribeOds(c.major, c.type, c.minor);
    EXPECT_TRUE(v.known);
    EXPECT_EQ(v.headerEntriesAt, c.entriesAt);
    EXPECT_EQ(v.headerMinorAt, c.minorAt);
    // Every version walks its entries by kind; the older ones name the next file by 3.
    EXPECT_EQ(v.fileEntryKind, c.major >= 12 && c.type == 0x80 ? 2 : 3);
    EXPECT_EQ(v.generatorValuesAt, c.generatorsAt);
    EXPECT_EQ(v.nameLength, c.nameLength);
    EXPECT_EQ(v.pagesOwnNumbers, c.ownNumbers);
    EXPECT_EQ(v.longTransactions, c.ownNumbers);
    EXPECT_EQ(v.descriptorForm, c.descriptors);
    EXPECT_EQ(v.compression, c.compression);
    EXPECT_EQ(v.unpackedRecordFlag, c.unpackedFlag);
    EXPECT_EQ(v.newerMinor, c.newerMinor);
    // This depends on the major version alone, so minors 0, 1 and 7 of 13 must all have it set.
    EXPECT_EQ(v.catalog13, c.major == 13);
  }
  // An unknown major and an unknown type are each enough to make the version unknown. Only the
  // flag is checked here, not the other fields.
  EXPECT_FALSE(DescribeOds(14, 0x80, 0).known);
  EXPECT_FALSE(DescribeOds(12, 0x40, 0).known);
}

TEST(OdsVersion, CurrentFollowsTheRunValues) {
  // The run values are globals shared with other tests, so they are kept here and put back on the
  // last line. The checks between are EXPECT, not ASSERT, because a fatal failure would return
  // before that line.
  const uint8_t major = OdsMajor, type = OdsType;
  const uint16_t minor = OdsMinor;
  OdsMajor = 12, OdsType = 0x80, OdsMinor = 0;
  EXPECT_EQ(ods::CurrentOds().nameLength, 31);
  // OdsType keeps the 0x80 set above. The second call has to see the new numbers, so a description
  // remembered from the first call would fail here.
  OdsMajor = 13, OdsMinor = 1;
  EXPECT_EQ(ods::CurrentOds().nameLength, 252);
  EXPECT_EQ(ods::CurrentOds().compression, Compression::kLongRuns);
  char text[32];
  ods::FormatOdsVersion(ods::CurrentOds(), text, sizeof text);
  EXPECT_STREQ(text, "ODS 13.1 type 80");
  OdsMajor = major, OdsType = type, OdsMinor = minor;
}

}  // namespace
