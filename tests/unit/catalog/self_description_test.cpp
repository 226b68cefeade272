// Correcting the built-in lists from the catalog's own description, and refusing a
// description that was read from misplaced bytes.
#include "catalog/self_description.h"

#include <gtest/gtest.h>

#include <cstring>

#include "catalog/catalog.h"
#include "run/run_state.h"

namespace {

using catalog::CatalogDescription;
using catalog::RelationDescription;

// Fixes the file-format version that the tests run under. The table classes take their name
// length, alignment and null-flag area from the globals OdsMajor and OdsType, so the expected
// offsets below hold for this pair only.
class SelfDescription : public ::testing::Test {
 protected:
  // Runs before each test body, so the globals are set before a table object is constructed, and a
  // test that changes OdsMajor does not affect the next one.
  void SetUp() override {
    OdsMajor = 12;
    OdsType = 0x80;
  }
};

// Looks a column up by name, so a test does not depend on its index. The reference points into the
// table's own column list: read it at once, because a call that rebuilds the list can leave it
// dangling.
const FieldInfo& Column(const CSysTable& table, const char* name) {
  for (const FieldInfo& c : table.properties.columns)
    if (std::strcmp(c.name, name) == 0) return c;
  // The failure is recorded without ending the test. The static zeroed entry gives the caller a
  // valid reference to go on with.
  ADD_FAILURE() << name;
  static FieldInfo none{};
  return none;
}

// RDB$TRIGGERS as Firebird 3 describes it (field ids 0-13).
RelationDescription Firebird3Triggers() {
  RelationDescription d;
  // Fourteen columns against the ten of the built-in list. RDB$TRIGGER_TYPE is the one that
  // matters here: 64 bits wide, where the built-in list has a SMALLINT.
  d.columns = {{"RDB$TRIGGER_NAME", kRdbText, 31},     {"RDB$RELATION_NAME", kRdbText, 31},
               {"RDB$TRIGGER_SEQUENCE", kRdbShort, 2}, {"RDB$TRIGGER_TYPE", kRdbInt64, 8},
               {"RDB$TRIGGER_SOURCE", kRdbBlob, 8},    {"RDB$TRIGGER_BLR", kRdbBlob, 8},
               {"RDB$DESCRIPTION", kRdbBlob, 8},       {"RDB$TRIGGER_INACTIVE", kRdbShort, 2},
               {"RDB$SYSTEM_FLAG", kRdbShort, 2},      {"RDB$FLAGS", kRdbShort, 2},
               {"RDB$VALID_BLR", kRdbShort, 2},        {"RDB$DEBUG_INFO", kRdbBlob, 8},
               {"RDB$ENGINE_NAME", kRdbText, 31},      {"RDB$ENTRYPOINT", kRdbText, 255}};
  d.fieldCount = 14;
  return d;
}

TEST_F(SelfDescription, DescribedTypesMoveTheColumnsAfterThem) {
  CRdbTRIGGERS triggers;
  EXPECT_EQ(Column(triggers, "RDB$TRIGGER_INACTIVE").offset, 92);  // built-in: SMALLINT type
  // The result counts built-in columns that changed. Only RDB$TRIGGER_TYPE differs; described
  // columns that the built-in list lacks are not counted.
  EXPECT_EQ(catalog::ApplyDescription(Firebird3Triggers(), triggers), 1);
  // Offsets of the record Firebird 3 wrote for RDB$TRIGGER_1 (from the end of the
  // 4-byte null-flag area).
  EXPECT_EQ(Column(triggers, "RDB$TRIGGER_TYPE").offset, 68);
  EXPECT_EQ(Column(triggers, "RDB$TRIGGER_TYPE").typeCode, kTypeBigint);
  // The 64-bit type starts at 68, which is record byte 72 and so a multiple of 8, and ends at 76,
  // where the blob follows without padding.
  EXPECT_EQ(Column(triggers, "RDB$TRIGGER_SOURCE").offset, 76);
  EXPECT_EQ(Column(triggers, "RDB$TRIGGER_BLR").offset, 84);
  // With the SMALLINT, the first blob began at 68 instead of 76. Each column behind it therefore
  // moves by 8 bytes, this one from 92 to 100.
  EXPECT_EQ(Column(triggers, "RDB$TRIGGER_INACTIVE").offset, 100);
  EXPECT_EQ(Column(triggers, "RDB$SYSTEM_FLAG").offset, 102);
  EXPECT_EQ(Column(triggers, "RDB$FLAGS").offset, 104);
  EXPECT_EQ(triggers.properties.columnCount(), 10u);  // appending is a step of its own

  // Going back to the built-in list must also undo a changed type, not just drop appended columns.
  triggers.UseBuiltInColumns();
  EXPECT_EQ(Column(triggers, "RDB$TRIGGER_TYPE").typeCode, kTypeSmallint);
}

// RDB$GENERATORS as Firebird 3 describes it: the three built-in columns, then five
// appended ones (field ids and sub-types as read from its catalog).
RelationDescription Firebird3Generators() {
  RelationDescription d;
  // The last two values of each entry are the sub-type and the field id. Appending goes by the
  // field id.
  d.columns = {{"RDB$GENERATOR_NAME", kRdbText, 31, 3, 0},
               {"RDB$GENERATOR_ID", kRdbShort, 2, -1, 1},
               {"RDB$SYSTEM_FLAG", kRdbShort, 2, -1, 2},
               {"RDB$DESCRIPTION", kRdbBlob, 8, 1, 3},
               {"RDB$SECURITY_CLASS", kRdbText, 31, 3, 4},
               {"RDB$OWNER_NAME", kRdbText, 31, 3, 5},
               {"RDB$INITIAL_VALUE", kRdbInt64, 8, -1, 6},
               {"RDB$GENERATOR_INCREMENT", kRdbLong, 4, -1, 7}};
  d.fieldCount = 8;
  return d;
}

TEST_F(SelfDescription, AppendedColumnsFollowTheBuiltInOnesInFieldIdOrder) {
  CRdbGENERATORS generators;
  // Copied by value before the append, so it still holds the old offset when compared afterwards.
  const uint16_t flagAt = Column(generators, "RDB$SYSTEM_FLAG").offset;
  RelationDescription d = Firebird3Generators();
  std::swap(d.columns[3], d.columns[7]);  // row order is not field-id order
  EXPECT_EQ(catalog::AppendDescribedColumns(d, generators), 5);
  const auto& columns = generators.properties.columns;
  ASSERT_EQ(columns.size(), 8u);
  EXPECT_STREQ(columns[3].name, "RDB$DESCRIPTION");
  EXPECT_STREQ(columns[7].name, "RDB$GENERATOR_INCREMENT");
  EXPECT_EQ(Column(generators, "RDB$SYSTEM_FLAG").offset, flagAt);  // built-in ones stay
  // Offsets of the record Firebird 3 wrote (from the end of the null-flag area).
  EXPECT_EQ(Column(generators, "RDB$DESCRIPTION").offset, 36);
  EXPECT_EQ(Column(generators, "RDB$DESCRIPTION").subType, 1);
  EXPECT_EQ(Column(generators, "RDB$OWNER_NAME").offset, 75);
  // The owner name ends at 75 + 31 = 106. With the 4-byte null-flag area that is record byte 110,
  // so the 64-bit value waits for byte 112, offset 108.
  EXPECT_EQ(Column(generators, "RDB$INITIAL_VALUE").offset, 108);
  EXPECT_EQ(Column(generators, "RDB$INITIAL_VALUE").typeCode, kTypeBigint);
  EXPECT_EQ(Column(generators, "RDB$GENERATOR_INCREMENT").offset, 116);
  EXPECT_EQ(Column(generators, "RDB$GENERATOR_INCREMENT").length, 4);
  // A second call replaces the appended columns; the built-in list undoes them.
  EXPECT_EQ(catalog::AppendDescribedColumns(Firebird3Generators(), generators), 5);
  // Eight again, not 13: the five columns from the first call are gone before the new ones are
  // added.
  EXPECT_EQ(generators.properties.columnCount(), 8u);
  generators.UseBuiltInColumns();
  EXPECT_EQ(generators.properties.columnCount(), 3u);
}

// Columns are appended in id order up to the first one that cannot be placed, and nothing after it
// is taken, since its offset would depend on the missing one. Each expected count is thus the
// three built-in columns plus the good ones before the damage: with id 5 missing, ids 3 and 4 give
// 5.
TEST_F(SelfDescription, AppendingStopsWhereTheDescriptionCannotPlaceAColumn) {
  struct Case {
    const char* what;
    void (*damage)(RelationDescription&);
    size_t columns;  // after appending
  };
  const Case cases[] = {
      {"a field id is missing", [](RelationDescription& d) { d.columns[5].fieldId = -1; }, 5},
      {"a field id is given twice", [](RelationDescription& d) { d.columns[6].fieldId = 5; }, 5},
      {"a gap in the ids", [](RelationDescription& d) { d.columns[3].fieldId = 9; }, 3},
      {"an unknown type", [](RelationDescription& d) { d.columns[6].rdbType = 99; }, 6},
      {"an impossible length", [](RelationDescription& d) { d.columns[4].length = 0; }, 4},
      {"a built-in column elsewhere",
       [](RelationDescription& d) { d.columns[1].fieldId = 2; d.columns[2].fieldId = 1; }, 3},
      {"longer than a record",
       [](RelationDescription& d) {
         // The first wide column still fits: it runs from 44 to 32809. The second would end at
         // 65574, beyond what 16 bits can count, so five columns remain.
         d.columns[4] = {"RDB$SECURITY_CLASS", kRdbText, 32765, 3, 4};
         d.columns[5] = {"RDB$OWNER_NAME", kRdbText, 32765, 3, 5};
       },
       5},
  };
  for (const Case& c : cases) {
    CRdbGENERATORS generators;
    const uint16_t flagAt = Column(generators, "RDB$SYSTEM_FLAG").offset;
    RelationDescription d = Firebird3Generators();
    c.damage(d);
    catalog::AppendDescribedColumns(d, generators);
    EXPECT_EQ(generators.properties.columnCount(), c.columns) << c.what;
    // Whatever the damage, the built-in columns must keep their places.
    EXPECT_EQ(Column(generators, "RDB$SYSTEM_FLAG").offset, flagAt) << c.what;
  }
}

TEST_F(SelfDescription, OnlyKnownTypesAndPlausibleLengthsAreTaken) {
  CRdbEXCEPTIONS exceptions;
  RelationDescription d;
  d.columns = {{"RDB$EXCEPTION_NAME", kRdbText, 0},  // no length: kept
               {"RDB$EXCEPTION_NUMBER", 99, 4},      // unknown type: kept
               {"RDB$MESSAGE", kRdbVarying, 1023},   // taken
               {"RDB$SYSTEM_FLAG", kRdbShort, 7}};   // fixed width: length ignored
  d.fieldCount = 4;
  // Only RDB$MESSAGE counts as changed. An entry that is refused leaves its built-in column as it
  // was and does not stop the entries after it.
  EXPECT_EQ(catalog::ApplyDescription(d, exceptions), 1);
  EXPECT_EQ(Column(exceptions, "RDB$EXCEPTION_NAME").length, 31);
  EXPECT_EQ(Column(exceptions, "RDB$EXCEPTION_NUMBER").rdbType, kRdbLong);
  EXPECT_EQ(Column(exceptions, "RDB$MESSAGE").length, 1023);
  EXPECT_EQ(Column(exceptions, "RDB$SYSTEM_FLAG").length, 2);
  // The message starts at 36 and ends at 36 + 2 + 1023 = 1061. An 8-byte blob then lies at 1068,
  // record byte 1072, which puts the flag at 1076.
  EXPECT_EQ(Column(exceptions, "RDB$SYSTEM_FLAG").offset, 1076);
}

TEST_F(SelfDescription, ManyFieldsWidenTheNullFlagArea) {
  CRdbROLES roles;
  RelationDescription d;
  d.columns = {{"RDB$ROLE_NAME", kRdbText, 31}, {"RDB$OWNER_NAME", kRdbText, 31}};
  // The area follows this count, not the two columns listed: 40 flags need 5 bytes, rounded up to
  // 8.
  d.fieldCount = 40;
  catalog::ApplyDescription(d, roles);
  EXPECT_EQ(roles.properties.NullAreaSize(), 8u);
  // Set before the second table is constructed, so that it takes the older version's layout.
  OdsMajor = 11;  // older versions keep the 4-byte area
  CRdbROLES older;
  catalog::ApplyDescription(d, older);
  EXPECT_EQ(older.properties.NullAreaSize(), 4u);
}

TEST_F(SelfDescription, ADescriptionThatContradictsTheLayoutItWasReadWithIsRefused) {
  CRdbRELATION_FIELDS relationFields;
  CRdbFIELDS fields;
  // Returns a new description on each call, so every case below damages one property of an
  // otherwise accepted one.
  auto good = [] {
    CatalogDescription d;
    d["RDB$RELATION_FIELDS"].columns = {{"RDB$FIELD_NAME", kRdbText, 31},
                                        {"RDB$RELATION_NAME", kRdbText, 31},
                                        {"RDB$FIELD_SOURCE", kRdbText, 31},
                                        {"RDB$EDIT_STRING", kRdbVarying, 127}};
    d["RDB$RELATION_FIELDS"].fieldCount = 4;
    d["RDB$FIELDS"].columns = {{"RDB$FIELD_NAME", kRdbText, 31},
                               {"RDB$FIELD_LENGTH", kRdbShort, 2},
                               {"RDB$FIELD_TYPE", kRdbShort, 2},
                               {"RDB$SYSTEM_FLAG", kRdbShort, 2}};
    d["RDB$FIELDS"].fieldCount = 4;
    return d;
  };
  EXPECT_TRUE(catalog::DescriptionIsConsistent(good(), relationFields, fields));

  CatalogDescription longNames = good();
  longNames["RDB$RELATION_FIELDS"].columns[1].length = 252;  // names of a later version
  EXPECT_FALSE(catalog::DescriptionIsConsistent(longNames, relationFields, fields));

  CatalogDescription wideType = good();
  // The built-in list reads this column as a SMALLINT. A description that calls it an INTEGER
  // contradicts the very read that produced it.
  wideType["RDB$FIELDS"].columns[2].rdbType = kRdbLong;
  EXPECT_FALSE(catalog::DescriptionIsConsistent(wideType, relationFields, fields));

  CatalogDescription manyFields = good();
  // One flag more than the 4-byte area is used for: 32 fields or more take 8 bytes, which would
  // shift every value in the row.
  manyFields["RDB$FIELDS"].fieldCount = 33;  // the rows were read with the wrong null area
  EXPECT_FALSE(catalog::DescriptionIsConsistent(manyFields, relationFields, fields));
}

}  // namespace
