/*
 * Pins the exact script text for constraints and indices, blanks and line breaks included. Table
 * and index names are quoted in every statement, while a constraint name is quoted when it can't
 * stand bare. Column text reaches IndexStatement already quoted, in the form IndexColumnList
 * builds from segments added in any order. Index ordinals are kept in a small set that can be
 * cleared and used again.
 */
#include "script/passes/constraints.h"

#include <gtest/gtest.h>

#include "script/passes/indices.h"

namespace script {
namespace {

TEST(ConstraintHead, GeneratedNamesAreLeftToTheEngine) {
  EXPECT_EQ(ConstraintHead("CUSTOMER", "PK_CUSTOMER"),
            "ALTER TABLE \"CUSTOMER\"\nADD CONSTRAINT PK_CUSTOMER\n");
  // Without a name the blank after ADD stays and the CONSTRAINT keyword goes, so the engine picks
  // a name of its own.
  EXPECT_EQ(ConstraintHead("ITEM", "INTEG_12"), "ALTER TABLE \"ITEM\"\nADD \n");
  EXPECT_EQ(ConstraintHead("order", "pk order"), "ALTER TABLE \"order\"\nADD CONSTRAINT \"pk order\"\n");
  // The prefix is matched with its case: in lower case it is a user's name.
  EXPECT_FALSE(IsGeneratedConstraintName("integ_1"));
  // Only INTEG_ and digits is the engine's; a user may name a key INTEG_1O1.
  EXPECT_EQ(ConstraintHead("T", "INTEG_1O1"), "ALTER TABLE \"T\"\nADD CONSTRAINT INTEG_1O1\n");
  EXPECT_FALSE(IsGeneratedConstraintName("INTEG_"));
}

TEST(ReferentialActions, OnlyRulesOtherThanTheDefault) {
  EXPECT_EQ(ReferentialActionText("RESTRICT", "RESTRICT"), "");
  EXPECT_EQ(ReferentialActionText("", ""), "");
  EXPECT_EQ(ReferentialActionText("CASCADE", "CASCADE"), " ON UPDATE CASCADE ON DELETE CASCADE");
  EXPECT_EQ(ReferentialActionText("RESTRICT", "SET NULL"), " ON DELETE SET NULL");
  // NO ACTION is written out, unlike RESTRICT, which is the default and yields nothing.
  EXPECT_EQ(ReferentialActionText("SET DEFAULT", "NO ACTION"),
            " ON UPDATE SET DEFAULT ON DELETE NO ACTION");
  // A rule that is not one of the known words is dropped whole, so stray text from the catalog
  // does not get into the script.
  EXPECT_EQ(ReferentialActionText("CASCADE; DROP", "RESTRICT"), "");
}

TEST(ConstraintIndexSet, RemembersOrdinals) {
  ConstraintIndexSet set;
  set.Add(3);
  // Ordinal 0 is a valid member, not a mark for "none".
  set.Add(0);
  EXPECT_TRUE(set.Contains(0));
  EXPECT_TRUE(set.Contains(3));
  EXPECT_FALSE(set.Contains(1));
  set.Clear();
  EXPECT_TRUE(set.Empty());
}

TEST(IndexColumnList, CollectsSegmentsByPosition) {
  IndexColumnList list;
  list.Add(1, "LINE_NO");
  list.Add(0, "Mixed Case");
  // Positions 16 and -1 are out of range and leave the count at 2.
  list.Add(16, "IGNORED");
  list.Add(-1, "IGNORED");
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Text(), "\"Mixed Case\", LINE_NO");
  IndexColumnList gap;
  gap.Add(1, "B");
  gap.Add(1, "C");  // replaces B; position 0 stays empty
  EXPECT_EQ(gap.Text(), ", C");
  EXPECT_EQ(IndexColumnList().Count(), 0);
}

TEST(IndexStatement, AscendingDescendingUniqueAndComputed) {
  // The two blanks after CREATE are where UNIQUE would stand.
  EXPECT_EQ(IndexStatement(false, false, "IX", "ORDERS", "CREATED", ""),
            "CREATE  ASC INDEX \"IX\" ON \"ORDERS\" (CREATED);\n");
  EXPECT_EQ(IndexStatement(true, true, "ix Mixed", "CUSTOMER", "\"Mixed Case\"", ""),
            "CREATE UNIQUE DESC INDEX \"ix Mixed\" ON \"CUSTOMER\" (\"Mixed Case\");\n");
  // The expression brings its own parentheses and takes the place of the column list.
  EXPECT_EQ(IndexStatement(false, false, "IX_E", "T", "", "(UPPER(A))"),
            "CREATE  ASC INDEX \"IX_E\" ON \"T\" COMPUTED BY (UPPER(A));\n");
  // Partial indices: the stored condition with its WHERE, or without it.
  EXPECT_EQ(IndexStatement(false, false, "IX_P", "T", "A", "", "WHERE A > 0"),
            "CREATE  ASC INDEX \"IX_P\" ON \"T\" (A)\n WHERE A > 0;\n");
  EXPECT_EQ(IndexStatement(true, false, "IX_P", "T", "", "(A * 2)", "  where B IS NULL"),
            "CREATE UNIQUE ASC INDEX \"IX_P\" ON \"T\" COMPUTED BY (A * 2)\n where B IS NULL;\n");
  // WHEREVER merely begins with the letters of WHERE; taken for the keyword, it would leave the
  // statement without one.
  EXPECT_EQ(IndexStatement(false, false, "IX_P", "T", "A", "", "WHEREVER = 1"),
            "CREATE  ASC INDEX \"IX_P\" ON \"T\" (A)\n WHERE WHEREVER = 1;\n");
  // A condition that ends in a line comment keeps the terminator on a line of its own.
  EXPECT_EQ(IndexStatement(false, false, "IX_P", "T", "A", "", "WHERE A = 1 -- one"),
            "CREATE  ASC INDEX \"IX_P\" ON \"T\" (A)\n WHERE A = 1 -- one\n;\n");
}

}  // namespace
}  // namespace script
