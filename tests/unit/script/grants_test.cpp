#include "script/passes/grants.h"

#include <gtest/gtest.h>

namespace script {
namespace {

GrantRow Row(const char* user, const char* privilege, const char* relation) {
  GrantRow row;
  row.user = user;
  row.privilege = privilege;
  row.relation = relation;
  return row;
}

TEST(GrantStatement, WritesTheGrantAsStored) {
  struct Case {
    GrantRow row;
    const char* text;
  } cases[] = {
      {Row("ANN", "U", "ORDERS"), "GRANT UPDATE ON \"ORDERS\" TO \"ANN\";\n"},
      {Row("BOB", "R", "CUSTOMER"), "GRANT REFERENCES ON \"CUSTOMER\" TO \"BOB\";\n"},
      {Row("BOB", "X", "P_SELECT"), "GRANT EXECUTE ON PROCEDURE \"P_SELECT\" TO \"BOB\";\n"},
      {Row("PUBLIC", "S", "order"), "GRANT SELECT ON \"order\" TO \"PUBLIC\";\n"},
      {Row("O''Hara", "D", "T"), "GRANT DELETE ON \"T\" TO \"O'Hara\";\n"},
      {Row("ANN", "M", "MANAGER"), "GRANT \"MANAGER\" TO \"ANN\";\n"},
  };
  for (const Case& c : cases) {
    bool unknown = true;
    EXPECT_EQ(GrantStatement(c.row, &unknown), c.text);
    EXPECT_FALSE(unknown);
  }
}

// Only what the row grants: the grant option only when stored, a column privilege
// only on its column, and the grantee of the kind it is.
TEST(GrantStatement, GrantsNoMoreThanTheRowHolds) {
  GrantRow withOption = Row("ANN", "U", "ORDERS");
  withOption.grantOption = 1;
  EXPECT_EQ(GrantStatement(withOption, nullptr),
            "GRANT UPDATE ON \"ORDERS\" TO \"ANN\" WITH GRANT OPTION;\n");
  GrantRow column = Row("CAROL", "U", "CUSTOMER");
  column.field = "Mixed Case";
  EXPECT_EQ(GrantStatement(column, nullptr),
            "GRANT UPDATE (\"Mixed Case\") ON \"CUSTOMER\" TO \"CAROL\";\n");
  GrantRow role = Row("MANAGER", "S", "V_THREE");
  role.userType = kObjectRole;
  EXPECT_EQ(GrantStatement(role, nullptr), "GRANT SELECT ON \"V_THREE\" TO ROLE \"MANAGER\";\n");
  GrantRow procedure = Row("P_EXEC", "I", "order");
  procedure.userType = kObjectProcedure;
  EXPECT_EQ(GrantStatement(procedure, nullptr),
            "GRANT INSERT ON \"order\" TO PROCEDURE \"P_EXEC\";\n");
  GrantRow trigger = Row("T_BI", "S", "ORDERS");
  trigger.userType = kObjectTrigger;
  EXPECT_EQ(GrantStatement(trigger, nullptr), "GRANT SELECT ON \"ORDERS\" TO TRIGGER \"T_BI\";\n");
  GrantRow admin = Row("CAROL", "M", "Auditor");
  admin.grantOption = 2;
  EXPECT_EQ(GrantStatement(admin, nullptr), "GRANT \"Auditor\" TO \"CAROL\" WITH ADMIN OPTION;\n");
  GrantRow defaultRole = admin;
  defaultRole.field = "D";
  EXPECT_EQ(GrantStatement(defaultRole, nullptr), "GRANT DEFAULT \"Auditor\" TO \"CAROL\" WITH ADMIN OPTION;\n");
  GrantRow usage = Row("BOB", "G", "G_BIG");
  usage.objectType = kObjectGenerator;
  EXPECT_EQ(GrantStatement(usage, nullptr), "GRANT USAGE ON SEQUENCE \"G_BIG\" TO \"BOB\";\n");
}

// A group keeps its kind; a privilege or grantee kind that names nothing known grants
// nothing (it used to be written as a grant to a user of that name).
TEST(GrantStatement, GroupsKeepTheirKindAndUnknownKindsGrantNothing) {
  GrantRow group = Row("STAFF", "S", "T");
  group.userType = kObjectGroup;
  EXPECT_EQ(GrantStatement(group, nullptr), "GRANT SELECT ON \"T\" TO GROUP \"STAFF\";\n");
  bool unknown = false;
  EXPECT_EQ(GrantStatement(Row("ANN", "Q", "T"), &unknown), "");
  EXPECT_TRUE(unknown);
  GrantRow strange = Row("ANN", "S", "T");
  strange.userType = 99;
  unknown = false;
  EXPECT_EQ(GrantStatement(strange, &unknown), "");
  EXPECT_TRUE(unknown);
  EXPECT_TRUE(IsSkippedGrant(Row("PUBLIC", "X", "FILE2BLOB")));
}

TEST(GrantStatement, SkipsSysdbaAndEngineObjects) {
  EXPECT_TRUE(IsSkippedGrant(Row("SYSDBA", "S", "T")));
  EXPECT_TRUE(IsSkippedGrant(Row("PUBLIC", "S", "RDB$PAGES")));
  EXPECT_TRUE(IsSkippedGrant(Row("PUBLIC", "S", "MON$DATABASE")));
  EXPECT_TRUE(IsSkippedGrant(Row("PUBLIC", "S", "SEC$USERS")));
  EXPECT_FALSE(IsSkippedGrant(Row("sysdba", "S", "T")));
  EXPECT_FALSE(IsSkippedGrant(Row("ANN", "S", "rdb$mine")));
}

// Privileges that no SQL statement grants are the engine's own; the grantable USAGE
// privileges and the DDL privileges on sequences stay.
TEST(GrantStatement, EngineOnlyPrivileges) {
  struct Case {
    const char* privilege;
    const char* relation;
    int objectType;
    bool engineSequence;
    bool engineOnly;
  } cases[] = {
      {"G", "D_AMOUNT", kObjectDomain, false, true},   // gbak's restore of an old backup
      {"G", "UTF8", kObjectCharset, false, true},      // Firebird 5, to PUBLIC
      {"G", "UNICODE_CI", kObjectCollation, false, true},
      {"G", "SQL$DEFAULT", kObjectGenerator, true, true},
      {"G", "SEQ_MOVE_NO", kObjectGenerator, false, false},
      {"G", "E_NEGATIVE", kObjectException, false, false},
      {"S", "PRODUCT", kObjectRelation, false, false},
      {"C", "SQL$GENERATORS", kObjectGenerator, false, false},
  };
  for (const Case& c : cases) {
    GrantRow row = Row("PUBLIC", c.privilege, c.relation);
    row.objectType = c.objectType;
    EXPECT_EQ(IsEngineOnlyGrant(row, c.engineSequence), c.engineOnly) << c.relation;
  }
}

}  // namespace
}  // namespace script
