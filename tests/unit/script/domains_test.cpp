/*
 * Checks how a stored field description becomes the type text of a domain, and how that text and
 * the optional clauses become a CREATE DOMAIN statement. The type text is passed on unchanged,
 * trailing blanks included, so both steps are compared to the last blank.
 */
#include "script/passes/domains.h"

#include <gtest/gtest.h>

namespace script {
namespace {

StoredType Type(int fieldType, int subType = 0, int length = 0) {
  StoredType type;
  type.fieldType = fieldType;
  type.subType = subType;
  type.length = length;
  return type;
}

// An absent segment size, array range or character set still leaves its blank, which is why a
// plain INTEGER ends in three.
TEST(DomainTypeText, KeepsTheBlanksOfTheFourPieces) {
  EXPECT_EQ(DomainTypeText(Type(8, 0, 4), {}, nullptr), "INTEGER   ");
  StoredType name = Type(37, 0, 20);
  EXPECT_EQ(DomainTypeText(name, {}, "WIN1252"), "VARCHAR (20)   CHARACTER SET WIN1252");
  StoredType memo = Type(261, 1, 8);
  memo.segmentLength = 80;
  EXPECT_EQ(DomainTypeText(memo, {}, nullptr), "BLOB SUB_TYPE 1 SEGMENT SIZE 80   ");
  EXPECT_EQ(DomainTypeText(Type(8, 0, 4), {std::pair(1, 10), std::pair(0, 5)}, nullptr),
            "INTEGER  [00001:00010, 00000:00005] ");
  // Bounds are padded to five digits, and the minus sign comes on top of them: -2 becomes -00002.
  StoredType codes = Type(37, 0, 8);
  EXPECT_EQ(DomainTypeText(codes, {std::pair(-2, 3)}, "ASCII"),
            "VARCHAR (8)  [-00002:00003] CHARACTER SET ASCII");
}

// The clauses follow the type in the order CREATE DOMAIN takes them.
TEST(DomainStatement, ClausesInTheEngineOrder) {
  DomainClauses all;
  all.defaultSource = "DEFAULT 'it''s'";
  all.notNull = true;
  all.checkSource = "CHECK (VALUE <> 'don''t')";
  all.collation = "PXW_INTL";
  // CHECK starts its line without the tab that the other clauses have.
  EXPECT_EQ(DomainStatement("D_NAME", "VARCHAR (40)   CHARACTER SET WIN1252", all),
            "CREATE DOMAIN D_NAME AS VARCHAR (40)   CHARACTER SET WIN1252\n\tDEFAULT 'it''s'"
            "\n\tNOT NULL\nCHECK (VALUE <> 'don''t')\n\tCOLLATE PXW_INTL;\n");
  EXPECT_EQ(DomainStatement("D", "INTEGER   ", {}), "CREATE DOMAIN D AS INTEGER   ;\n");
  // Names that do not stand bare are quoted, the cursor's doubled apostrophe undone.
  EXPECT_EQ(DomainStatement("d_Lower", "INTEGER", {}), "CREATE DOMAIN \"d_Lower\" AS INTEGER;\n");
  EXPECT_EQ(DomainStatement("it''s", "INTEGER", {}), "CREATE DOMAIN \"it's\" AS INTEGER;\n");
  // All in upper case, yet quoted, because VALUE is a keyword in a domain's CHECK.
  EXPECT_EQ(DomainStatement("VALUE", "INTEGER", {}), "CREATE DOMAIN \"VALUE\" AS INTEGER;\n");
}

}  // namespace
}  // namespace script
