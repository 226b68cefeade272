// Correcting the built-in lists from the catalog's own description, and refusing a
// description that was read from misplaced bytes.
#include "catalog/self_description.h"

#include <gtest/gtest.h>

#include <cstring>

#include "catalog/catalog.h"
#include "plugin/run_state.h"

namespace {

using catalog::CatalogDescription;
using catalog::RelationDescription;

class SelfDescription : public ::testing::Test {
 protected:
  void SetUp() override {
    OdsMajor = 12;
    OdsType = 0x80;
  }
};

const FieldInfo& Column(const CSysTable& table, const char* name) {
  for (const FieldInfo& c : table.properties.columns)
    if (std::strcmp(c.name, name) == 0) return c;
  ADD_FAILURE() << name;
  static FieldInfo none{};
  return none;
}

// RDB$TRIGGERS as Firebird 3 describes it (field ids 0-13).
RelationDescription Firebird3Triggers() {
  RelationDescription d;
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
  EXPECT_EQ(catalog::ApplyDescription(Firebird3Triggers(), triggers), 1);
  // Offsets of the record Firebird 3 wrote for RDB$TRIGGER_1 (from the end of the
  // 4-byte null-flag area).
  EXPECT_EQ(Column(triggers, "RDB$TRIGGER_TYPE").offset, 68);
  EXPECT_EQ(Column(triggers, "RDB$TRIGGER_TYPE").typeCode, kTypeBigint);
  EXPECT_EQ(Column(triggers, "RDB$TRIGGER_SOURCE").offset, 76);
  EXPECT_EQ(Column(triggers, "RDB$TRIGGER_BLR").offset, 84);
  EXPECT_EQ(Column(triggers, "RDB$TRIGGER_INACTIVE").offset, 100);
  EXPECT_EQ(Column(triggers, "RDB$SYSTEM_FLAG").offset, 102);
  EXPECT_EQ(Column(triggers, "RDB$FLAGS").offset, 104);
  EXPECT_EQ(triggers.properties.columnCount(), 10u);  // appended columns are not added

  triggers.UseBuiltInColumns();
  EXPECT_EQ(Column(triggers, "RDB$TRIGGER_TYPE").typeCode, kTypeSmallint);
}

TEST_F(SelfDescription, OnlyKnownTypesAndPlausibleLengthsAreTaken) {
  CRdbEXCEPTIONS exceptions;
  RelationDescription d;
  d.columns = {{"RDB$EXCEPTION_NAME", kRdbText, 0},  // no length: kept
               {"RDB$EXCEPTION_NUMBER", 99, 4},      // unknown type: kept
               {"RDB$MESSAGE", kRdbVarying, 1023},   // taken
               {"RDB$SYSTEM_FLAG", kRdbShort, 7}};   // fixed width: length ignored
  d.fieldCount = 4;
  EXPECT_EQ(catalog::ApplyDescription(d, exceptions), 1);
  EXPECT_EQ(Column(exceptions, "RDB$EXCEPTION_NAME").length, 31);
  EXPECT_EQ(Column(exceptions, "RDB$EXCEPTION_NUMBER").rdbType, kRdbLong);
  EXPECT_EQ(Column(exceptions, "RDB$MESSAGE").length, 1023);
  EXPECT_EQ(Column(exceptions, "RDB$SYSTEM_FLAG").length, 2);
  EXPECT_EQ(Column(exceptions, "RDB$SYSTEM_FLAG").offset, 1076);
}

TEST_F(SelfDescription, ManyFieldsWidenTheNullFlagArea) {
  CRdbROLES roles;
  RelationDescription d;
  d.columns = {{"RDB$ROLE_NAME", kRdbText, 31}, {"RDB$OWNER_NAME", kRdbText, 31}};
  d.fieldCount = 40;
  catalog::ApplyDescription(d, roles);
  EXPECT_EQ(roles.properties.NullAreaSize(), 8u);
  OdsMajor = 11;  // older versions keep the 4-byte area
  CRdbROLES older;
  catalog::ApplyDescription(d, older);
  EXPECT_EQ(older.properties.NullAreaSize(), 4u);
}

TEST_F(SelfDescription, ADescriptionThatContradictsTheLayoutItWasReadWithIsRefused) {
  CRdbRELATION_FIELDS relationFields;
  CRdbFIELDS fields;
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
  wideType["RDB$FIELDS"].columns[2].rdbType = kRdbLong;
  EXPECT_FALSE(catalog::DescriptionIsConsistent(wideType, relationFields, fields));

  CatalogDescription manyFields = good();
  manyFields["RDB$FIELDS"].fieldCount = 33;  // the rows were read with the wrong null area
  EXPECT_FALSE(catalog::DescriptionIsConsistent(manyFields, relationFields, fields));
}

}  // namespace
