// Column values of the current row: positions, program type codes, record formats and
// the search by value.
#include <gtest/gtest.h>

#include <cstring>

#include "ods_test_util.h"

namespace {

using odstest::Column;
using odstest::TableFile;
using pagebuild::Bytes;
using pagebuild::DataPage;

TEST(FieldAccess, LayoutColumnsAlignsByType) {
  odstest::OdsVersion version(12, 0x80);
  CTable table;
  table.properties.columns = {Column("A", kRdbShort, 2, 0), Column("B", kRdbLong, 4, 1), Column("C", kRdbText, 3, 2),
                              Column("D", kRdbShort, 2, 3), Column("E", kRdbVarying, 5, 4),
                              Column("F", kRdbBlob, 8, 5)};
  table.LayoutColumns();
  const uint16_t expected[] = {0, 4, 8, 12, 14, 28};  // F: 4 + 28 = 32 is a multiple of 8
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(table.properties.columns[i].offset, expected[i]) << i;

  odstest::OdsVersion older(10, 0x80);
  table.LayoutColumns();
  EXPECT_EQ(table.properties.columns[5].offset, 24);
}

TEST(FieldAccess, KindOfTypeAndStorageWidth) {
  const struct {
    uint16_t rdbType, subType, typeCode;
    uint32_t width;
  } cases[] = {{kRdbText, 0, kTypeChar, 10},       {kRdbShort, 1, kTypeNumeric, 2},
               {kRdbShort, 2, kTypeDecimal, 2},    {kRdbShort, 0, kTypeSmallint, 2},
               {kRdbLong, 0, kTypeInteger, 4},     {kRdbInt64, 0, kTypeNumeric, 8},
               {kRdbInt64, 5, kTypeUnknown, 8},    {kRdbDouble, 0, kTypeDouble, 8},
               {kRdbTimestamp, 0, kTypeTimestamp, 8}, {kRdbVarying, 0, kTypeVarchar, 10},
               {kRdbBlob, 1, kTypeBlob, 8},        {kRdbBoolean, 0, kTypeBoolean, 1},
               {kRdbOneByte, 0, kTypeBoolean, 1},  {kRdbDate, 0, kTypeDate, 4},
               {99, 0, kTypeUnknown, 4}};
  for (const auto& c : cases) {
    FieldInfo f = Column("X", c.rdbType, 10, 0, c.subType);
    EXPECT_EQ(f.typeCode, c.typeCode) << c.rdbType << "/" << c.subType;
    EXPECT_EQ(CTable::StorageWidth(f), c.width) << c.rdbType;
  }
  FieldInfo zero{};
  EXPECT_EQ(zero.name[0], 0);
  EXPECT_TRUE(zero.defaultSource.empty());
  EXPECT_EQ(zero.ordinal, 0u);
}

class FieldValues : public ::testing::Test {
 protected:
  void SetUp() override {
    columns_ = {Column("PRICE", kRdbShort, 2, 0, 1, -2), Column("N", kRdbLong, 4, 1),
                Column("NAME", kRdbText, 10, 2),          Column("V", kRdbVarying, 8, 3),
                Column("D", kRdbDouble, 8, 4),            Column("BIG", kRdbInt64, 8, 5, 0, 0),
                Column("FLAG", kRdbBoolean, 1, 6),        Column("B", kRdbBlob, 8, 7)};
    CTable layout;
    layout.properties.columns = columns_;
    layout.LayoutColumns();
    columns_ = layout.properties.columns;
    row_.assign(4 + columns_.back().offset + 8, 0);
    row_[0] = 0x02;  // N is NULL
    auto at = [&](size_t i) { return 4 + columns_[i].offset; };
    pagebuild::Put16(row_, at(0), static_cast<uint16_t>(-100));
    const char name[] = "O'Brien   ";
    std::memcpy(row_.data() + at(2), name, 10);
    pagebuild::Put16(row_, at(3), 3);
    std::memcpy(row_.data() + at(3) + 2, "a'b", 3);
    const double d = 2.5;
    std::memcpy(row_.data() + at(4), &d, 8);
    pagebuild::Put64(row_, at(5), static_cast<uint64_t>(-5000000000LL));
    row_[at(6)] = 1;
    pagebuild::Put32(row_, at(7), 128);
    pagebuild::Put32(row_, at(7) + 4, 239);
  }
  std::vector<FieldInfo> columns_;
  Bytes row_;
};

TEST_F(FieldValues, EachTypeIsHandedOutAsItsProgramType) {
  TableFile file;
  DataPage page(4096, 128, 0);
  page.Add(pagebuild::PlainRecord(row_));
  file.image.Put(1, page.bytes);
  ASSERT_TRUE(file.Open("values"));
  file.table.properties.columns = columns_;
  ASSERT_EQ(file.table.MoveFirst(true), kOk);

  uint8_t numeric[10];
  ASSERT_EQ(file.table.GetField(0, numeric), kOk);
  const uint8_t expected[10] = {0x9C, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF};
  EXPECT_EQ(std::memcmp(numeric, expected, 10), 0);
  EXPECT_TRUE(file.table.IsNull(1));
  EXPECT_FALSE(file.table.IsNull(0));
  EXPECT_FALSE(file.table.IsNull(200));

  char text[32];
  ASSERT_EQ(file.table.GetField(2, text), kOk);
  EXPECT_STREQ(text, "O''Brien");
  ASSERT_EQ(file.table.GetField(3, text), kOk);
  EXPECT_STREQ(text, "a''b");
  double d = 0;
  ASSERT_EQ(file.table.GetField(4, &d), kOk);
  EXPECT_EQ(d, 2.5);
  ASSERT_EQ(file.table.GetField(5, numeric), kOk);
  int64_t big = 0;
  std::memcpy(&big, numeric, 8);
  EXPECT_EQ(big, -5000000000LL);
  uint8_t flag = 0;
  ASSERT_EQ(file.table.GetField(6, &flag), kOk);
  EXPECT_EQ(flag, 1);
  uint8_t blobId[8];
  ASSERT_EQ(file.table.GetField(7, blobId), kOk);
  EXPECT_EQ(blobId[0], 128);
  EXPECT_EQ(blobId[4], 239);
  EXPECT_EQ(file.table.GetField(8, text), kBadArgument);
}

TEST_F(FieldValues, DamagedTextLengthsAreRefused) {
  TableFile file;
  DataPage page(4096, 128, 0);
  Bytes longer = row_;
  pagebuild::Put16(longer, 4 + columns_[3].offset, 9);  // VARCHAR(8) claiming 9 bytes
  page.Add(pagebuild::PlainRecord(longer));
  Bytes cut(row_.begin(), row_.begin() + 4 + columns_[2].offset + 5);  // row ends inside NAME
  page.Add(pagebuild::PlainRecord(cut));
  file.image.Put(1, page.bytes);
  ASSERT_TRUE(file.Open("damaged_text"));
  file.table.properties.columns = columns_;
  ASSERT_EQ(file.table.MoveFirst(true), kOk);
  char text[64];
  EXPECT_EQ(file.table.GetField(3, text), kNotFound);
  ASSERT_EQ(file.table.MoveNext(true), kOk);
  EXPECT_EQ(file.table.GetField(2, text), kNotFound);
}

// Rows of two formats: each row is read with the descriptors of its own format number,
// whatever the order the formats were stored in.
TEST(FieldAccess, RowsAreReadWithTheirOwnFormat) {
  TableFile file;
  DataPage page(4096, 128, 0);
  Bytes v1(12, 0), v2(16, 0);
  pagebuild::Put32(v1, 4, 11);   // format 1: ID at 4
  pagebuild::Put32(v2, 12, 22);  // format 2: ID moved to 12
  page.Add(pagebuild::PlainRecord(v1, 1));
  page.Add(pagebuild::PlainRecord(v2, 2));
  page.Add(pagebuild::PlainRecord(v2, 9));  // unknown format: the last one
  file.image.Put(1, page.bytes);
  ASSERT_TRUE(file.Open("formats"));
  TableFormat f1, f2;
  f1.formatNumber = 1;
  f1.descriptors.resize(1);
  f1.descriptors[0].offset = 4;
  f2.formatNumber = 2;
  f2.descriptors.resize(2);
  f2.descriptors[0].offset = 12;
  file.table.properties.formats = {f2, f1};
  file.table.properties.columns = {Column("ID", kRdbLong, 4, 0), Column("X", kRdbLong, 4, 1)};
  EXPECT_EQ(file.Ids(), (std::vector<int32_t>{11, 22, 0}));
  file.table.properties.formats = {f1, f2};
  EXPECT_EQ(file.Ids(), (std::vector<int32_t>{11, 22, 22}));
  // A field without a descriptor in the row's format cannot be read and, with no
  // default stored for it, is NULL; so is one whose descriptor is all zero (the
  // engine's mark of a field the format does not hold).
  ASSERT_EQ(file.table.MoveFirst(true), kOk);
  int32_t x = 0;
  EXPECT_EQ(file.table.GetField(1, &x), kNotFound);
  EXPECT_TRUE(file.table.FieldIsNull(file.table.properties.columns[1]));
  ASSERT_EQ(file.table.MoveNext(true), kOk);
  EXPECT_EQ(file.table.GetField(1, &x), kNotFound);
  EXPECT_TRUE(file.table.FieldIsNull(file.table.properties.columns[1]));
  EXPECT_FALSE(file.table.FieldIsNull(file.table.properties.columns[0]));
}

TEST(FieldAccess, LocateFindsRowsByValue) {
  TableFile file;
  DataPage page(4096, 128, 0);
  for (int i = 1; i <= 3; ++i) page.Add(pagebuild::PlainRecord(odstest::Row(i, "name" + std::to_string(i))));
  file.image.Put(1, page.bytes);
  ASSERT_TRUE(file.Open("locate"));
  int32_t key = 2;
  ASSERT_EQ(file.table.Locate(0, &key, true), kOk);
  EXPECT_EQ(file.Name(), "name2");
  EXPECT_EQ(file.table.Locate(1, "name3", false), kOk);
  key = 1;
  EXPECT_EQ(file.table.Locate(0, &key, false), kNotFound);  // not after the current row
  EXPECT_EQ(file.table.Locate(0, &key, true), kOk);

  // CHAR keys match without their trailing blanks; NUMERIC keys by all 10 bytes.
  TableFile chars;
  DataPage charPage(4096, 6, 0);
  for (const char* name : {"RDB$PAGES      ", "RDB$RELATIONS  "}) {
    Bytes row(4 + 16 + 4, 0);
    std::memcpy(row.data() + 4, name, 15);
    pagebuild::Put16(row, 20, name[4] == 'R' ? 14 : 13);
    charPage.Add(pagebuild::PlainRecord(row));
  }
  chars.image.Put(1, charPage.bytes);
  ASSERT_TRUE(chars.Open("locate_char", 6));
  chars.table.properties.columns = {Column("NAME", kRdbText, 15, 0), Column("N", kRdbShort, 2, 1, 1, -1)};
  chars.table.LayoutColumns();
  EXPECT_EQ(chars.table.Locate(0, "RDB$RELATIONS", true), kOk);
  uint8_t numeric[10] = {14, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  EXPECT_EQ(chars.table.Locate(1, numeric, true), kOk);
  char name[40];
  ASSERT_EQ(chars.table.GetField(0, name), kOk);
  EXPECT_STREQ(name, "RDB$RELATIONS");
}

TEST(FieldAccess, LocateIndexesTheTableOnceAndFindsEveryRowOfAKeyInWalkOrder) {
  // Ten pages of 20 rows; names repeat every 7 rows, so each name has rows on many pages.
  TableFile file;
  for (uint32_t p = 0; p < 10; ++p) {
    DataPage page(4096, 128, p);
    for (int i = 0; i < 20; ++i) {
      const int id = static_cast<int>(p) * 20 + i;
      page.Add(pagebuild::PlainRecord(odstest::Row(id, "name" + std::to_string(id % 7))));
    }
    file.image.Put(1 + p, page.bytes);
  }
  ASSERT_TRUE(file.Open("locate_index"));
  const auto idOf = [&]() {
    int32_t id = -1;
    file.table.GetField(0, &id);
    return id;
  };
  uint32_t ordinal = 0;
  ASSERT_EQ(file.table.Locate(1, "name3", true, &ordinal), kOk);
  EXPECT_EQ(idOf(), 3);
  EXPECT_EQ(ordinal, 3u);
  // Every row of the key, from the current one on, in walk order, as a walk finds them.
  std::vector<int32_t> found;
  for (int r = kOk; r == kOk;) {
    found.push_back(idOf());
    if (file.table.MoveNext(true) != kOk) break;
    r = file.table.Locate(1, "name3", false, &ordinal);
    if (r == kOk) {
      EXPECT_EQ(ordinal, static_cast<uint32_t>(idOf()));
    }
  }
  std::vector<int32_t> expected;
  for (int id = 3; id < 200; id += 7) expected.push_back(id);
  EXPECT_EQ(found, expected);
  EXPECT_TRUE(file.table.AtEnd());

  // A search of another column walks the table once (ten pages); every later one reads
  // only the page of the row it finds.
  const uint64_t before = file.db.pagesDelivered;
  for (int round = 0; round < 50; ++round) {
    int32_t key = 199 - round;
    ASSERT_EQ(file.table.Locate(0, &key, true), kOk);
    EXPECT_EQ(idOf(), 199 - round);
  }
  EXPECT_LE(file.db.pagesDelivered - before, 10u + 50u);
  int32_t missing = 500;
  EXPECT_EQ(file.table.Locate(0, &missing, true), kNotFound);
  EXPECT_TRUE(file.table.AtEnd());

  // A block list of fewer pages is indexed again: rows of the pages left out are gone.
  file.table.properties.blocks.resize(5);
  int32_t key = 150;
  EXPECT_EQ(file.table.Locate(0, &key, true), kNotFound);
  key = 99;
  EXPECT_EQ(file.table.Locate(0, &key, true), kOk);
}

}  // namespace
