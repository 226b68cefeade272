// The built-in column lists and where their values lie in a record, per version.
#include "catalog/system_layout.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "catalog/system_columns.h"

namespace {

using namespace catalog;

constexpr uint8_t kFirebird = 0x80;
constexpr uint8_t kInterBase = 0;

std::vector<FieldInfo> LaidOut(uint16_t relationId, uint8_t odsMajor, uint8_t odsType) {
  std::vector<FieldInfo> columns =
      BuiltInColumns(*SystemTableDefOf(relationId), NameLength(odsMajor, odsType));
  LayOutSystemColumns(columns, 4, odsMajor, odsType);
  return columns;
}

const FieldInfo& Column(const std::vector<FieldInfo>& columns, const char* name) {
  for (const FieldInfo& c : columns)
    if (std::strcmp(c.name, name) == 0) return c;
  ADD_FAILURE() << "no column " << name;
  static FieldInfo none{};
  return none;
}

struct OffsetCase {
  uint8_t odsMajor, odsType;
  uint16_t relationId;
  const char* column;
  uint16_t offset;
};

TEST(SystemLayout, PlacesEveryVersionsColumnsWhereItsEngineWroteThem) {
  const OffsetCase cases[] = {
      // 31-byte names, blobs on 4 bytes.
      {10, kFirebird, kRelDatabase, "RDB$DESCRIPTION", 0},
      {10, kFirebird, kRelDatabase, "RDB$RELATION_ID", 8},
      {10, kFirebird, kRelDatabase, "RDB$SECURITY_CLASS", 10},
      {10, kFirebird, kRelDatabase, "RDB$CHARACTER_SET_NAME", 41},
      {10, kFirebird, kRelRelations, "RDB$VIEW_SOURCE", 8},
      {10, kFirebird, kRelRelations, "RDB$RELATION_ID", 24},
      {10, kFirebird, kRelFields, "RDB$SYSTEM_FLAG", 144},
      {10, kFirebird, kRelRelationFields, "RDB$QUERY_HEADER", 288},
      {10, kFirebird, kRelRelationFields, "RDB$DEFAULT_SOURCE", 388},
      // InterBase ODS 11: 67-byte names.
      {11, kInterBase, kRelDatabase, "RDB$CHARACTER_SET_NAME", 77},
      {11, kInterBase, kRelFields, "RDB$SYSTEM_FLAG", 216},
      {11, kInterBase, kRelRelationFields, "RDB$FIELD_SOURCE", 134},
      // Firebird ODS 11: blobs after the first column on 8 bytes from the record start.
      {11, kFirebird, kRelRelations, "RDB$VIEW_SOURCE", 12},
      {11, kFirebird, kRelRelations, "RDB$RELATION_ID", 28},
      {11, kFirebird, kRelRelationFields, "RDB$QUERY_HEADER", 292},
      {11, kFirebird, kRelRelationFields, "RDB$DEFAULT_SOURCE", 396},
      // Firebird 3 (ODS 12), measured on its files: the first column is aligned too.
      {12, kFirebird, kRelDatabase, "RDB$DESCRIPTION", 4},
      {12, kFirebird, kRelDatabase, "RDB$RELATION_ID", 12},
      {12, kFirebird, kRelDatabase, "RDB$SECURITY_CLASS", 14},
      {12, kFirebird, kRelDatabase, "RDB$CHARACTER_SET_NAME", 45},
      {12, kFirebird, kRelRelations, "RDB$VIEW_BLR", 4},
      {12, kFirebird, kRelRelations, "RDB$VIEW_SOURCE", 12},
      {12, kFirebird, kRelRelations, "RDB$RELATION_ID", 28},
      {12, kFirebird, kRelRelations, "RDB$RELATION_NAME", 38},
      {12, kFirebird, kRelFields, "RDB$FIELD_LENGTH", 116},
      {12, kFirebird, kRelFields, "RDB$FIELD_TYPE", 120},
  };
  for (const OffsetCase& c : cases) {
    const auto columns = LaidOut(c.relationId, c.odsMajor, c.odsType);
    EXPECT_EQ(Column(columns, c.column).offset, c.offset)
        << SystemTableDefOf(c.relationId)->name << "." << c.column << " in ODS " << int(c.odsMajor)
        << " type " << int(c.odsType);
  }
}

TEST(SystemLayout, NameColumnsFollowTheVersionFixedCharsDoNot) {
  for (const auto& [major, type, length] :
       {std::tuple{11, kInterBase, 67}, std::tuple{10, kInterBase, 31},
        std::tuple{12, kFirebird, 31}, std::tuple{11, kFirebird, 31}}) {
    const auto privileges = LaidOut(kRelUserPrivileges, major, type);
    EXPECT_EQ(Column(privileges, "RDB$USER").length, length);
    EXPECT_EQ(Column(privileges, "RDB$PRIVILEGE").length, 6);
    const auto constraints = LaidOut(kRelRelationConstraints, major, type);
    EXPECT_EQ(Column(constraints, "RDB$CONSTRAINT_TYPE").length, 11);
    EXPECT_EQ(Column(constraints, "RDB$DEFERRABLE").length, 3);
  }
}

TEST(SystemLayout, BuiltInListsHaveTheirTypesAndCounts) {
  const uint16_t counts[] = {4, 28, 3, 13, 19, 16, 4, 3, 3, 6,  5, 10, 5, 8, 10, 7,
                             3, 8,  4, 3,  4,  6,  5, 2, 6, 11, 7, 9,  7, 5, 2};
  for (uint16_t id = 1; id <= 31; ++id) {
    ASSERT_NE(SystemTableDefOf(id), nullptr);
    EXPECT_EQ(SystemTableDefOf(id)->relationId, id);
    EXPECT_EQ(SystemTableDefOf(id)->columnCount, counts[id - 1]) << SystemTableDefOf(id)->name;
  }
  EXPECT_EQ(SystemTableDefOf(0), nullptr);
  EXPECT_EQ(SystemTableDefOf(32), nullptr);

  const auto fields = LaidOut(kRelFields, 12, kFirebird);
  EXPECT_EQ(Column(fields, "RDB$SYSTEM_FLAG").rdbType, kRdbLong);  // INTEGER in the old lists
  EXPECT_EQ(Column(fields, "RDB$SYSTEM_FLAG").typeCode, kTypeInteger);
  EXPECT_EQ(Column(fields, "RDB$EDIT_STRING").typeCode, kTypeVarchar);
  EXPECT_EQ(Column(fields, "RDB$EDIT_STRING").length, 125);
  EXPECT_EQ(Column(fields, "RDB$COMPUTED_SOURCE").typeCode, kTypeBlob);
  EXPECT_EQ(Column(fields, "RDB$COMPUTED_SOURCE").subType, 1);
  EXPECT_EQ(Column(fields, "RDB$COMPUTED_SOURCE").length, 8);
  const auto indices = LaidOut(kRelIndices, 12, kFirebird);
  EXPECT_EQ(Column(indices, "RDB$STATISTICS").typeCode, kTypeDouble);
  const auto transactions = LaidOut(kRelTransactions, 12, kFirebird);
  EXPECT_EQ(Column(transactions, "RDB$TIMESTAMP").typeCode, kTypeTimestamp);
  // Every other field of a system column is zero.
  for (const FieldInfo& c : fields) {
    EXPECT_EQ(c.domain[0], '\0');
    EXPECT_EQ(c.precision, 0);
    EXPECT_EQ(c.scale, 0);
    EXPECT_EQ(c.fieldId, 0);
    EXPECT_EQ(c.computed, 0);
  }
}

TEST(SystemLayout, EngineAlignmentPlacesWideValuesOnEightBytesFromTheRecordStart) {
  auto column = [](uint16_t rdbType, uint16_t length) {
    FieldInfo f{};
    f.rdbType = rdbType;
    f.length = length;
    return f;
  };
  // What Firebird 3 wrote for RDB$TRIGGERS: two names, a SMALLINT, a 64-bit integer.
  std::vector<FieldInfo> triggers = {column(kRdbText, 31), column(kRdbText, 31),
                                     column(kRdbShort, 2), column(kRdbInt64, 8),
                                     column(kRdbBlob, 8)};
  EXPECT_EQ(LayOutSystemColumns(triggers, 4, 12, kFirebird), 88u);  // the record's length
  EXPECT_EQ(triggers[2].offset, 62);
  EXPECT_EQ(triggers[3].offset, 68);  // record byte 72
  EXPECT_EQ(triggers[4].offset, 76);
  // With an 8-byte null-flag area the same values move by 4 bytes less.
  LayOutSystemColumns(triggers, 8, 12, kFirebird);
  EXPECT_EQ(triggers[3].offset, 64);
  // VARCHAR: length word on 2 bytes, then its bytes.
  std::vector<FieldInfo> texts = {column(kRdbText, 3), column(kRdbVarying, 5), column(kRdbLong, 4)};
  LayOutSystemColumns(texts, 4, 12, kFirebird);
  EXPECT_EQ(texts[1].offset, 4);
  EXPECT_EQ(texts[2].offset, 12);
  // Lengths are counted past the 16-bit offsets, in both layouts.
  std::vector<FieldInfo> wide = {column(kRdbVarying, 32765), column(kRdbVarying, 32765),
                                 column(kRdbLong, 4)};
  EXPECT_EQ(LayOutSystemColumns(wide, 4, 12, kFirebird), 65544u);
  EXPECT_EQ(LayOutSystemColumns(wide, 4, 10, kFirebird), 65544u);
}

TEST(SystemLayout, NullFlagAreaGrowsInWholeWords) {
  EXPECT_EQ(NullFlagBytes(0), 4u);
  EXPECT_EQ(NullFlagBytes(30), 4u);
  EXPECT_EQ(NullFlagBytes(31), 4u);
  EXPECT_EQ(NullFlagBytes(32), 8u);
  EXPECT_EQ(NullFlagBytes(64), 12u);
}

}  // namespace

namespace {

// ODS 13 names are 252 bytes: the columns that bootstrap the catalog lie where Firebird
// 4 writes them (offsets from the start of the record, measured on its files).
TEST(SystemLayout, Ods13BootstrapColumnsFollowTheWideNames) {
  EXPECT_EQ(NameLength(13, kFirebird), 252);
  const std::vector<FieldInfo> fields = LaidOut(kRelRelationFields, 13, kFirebird);
  EXPECT_EQ(4 + Column(fields, "RDB$FIELD_NAME").offset, 4);
  EXPECT_EQ(4 + Column(fields, "RDB$RELATION_NAME").offset, 256);
  EXPECT_EQ(4 + Column(fields, "RDB$FIELD_SOURCE").offset, 508);
  EXPECT_EQ(Column(fields, "RDB$FIELD_SOURCE").length, 252);
  const std::vector<FieldInfo> domains = LaidOut(kRelFields, 13, kFirebird);
  EXPECT_EQ(4 + Column(domains, "RDB$QUERY_NAME").offset, 256);
  // The same lists of ODS 12 keep their 31-byte names.
  EXPECT_EQ(4 + Column(LaidOut(kRelRelationFields, 12, kFirebird), "RDB$FIELD_SOURCE").offset, 66);
}

}  // namespace
