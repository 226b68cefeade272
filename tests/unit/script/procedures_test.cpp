/*
 * Checks the SQL text built for procedures and views against exact strings, including blanks and
 * line breaks. A procedure is written in two steps, first a CREATE with a stub body and then an
 * ALTER with the real one, both using the same parameter text.
 */
#include "script/passes/procedures.h"

#include <gtest/gtest.h>

#include "script/passes/views.h"

namespace script {
namespace {

// The leading true marks the slot as filled from a row; a default ProcedureParameter counts as not
// found.
ProcedureParameter Param(const char* name, const char* type) { return {true, name, type}; }

TEST(ProcedureText, ParametersOfEachDirection) {
  EXPECT_EQ(ProcedureParameterText({Param("A", "INTEGER   "), Param("y", "CHAR (3)   ")}, {}),
            "(A INTEGER   , \"y\" CHAR (3)   )");
  EXPECT_EQ(ProcedureParameterText({Param("MIN_AMOUNT", "INTEGER")},
                                   {Param("ORDER_ID", "INTEGER"), Param("NOTE", "D_MEMO")}),
            "(MIN_AMOUNT INTEGER) returns (ORDER_ID INTEGER, NOTE D_MEMO)");
  EXPECT_EQ(ProcedureParameterText({}, {Param("N", "BIGINT")}), " returns (N BIGINT)");
  // Slots without any row found give no list at all.
  EXPECT_EQ(ProcedureParameterText({ProcedureParameter{}}, {}), "");
}

// The flag picks the stub, SUSPEND for true and EXIT for false. Statements end in ^! because the
// bodies contain semicolons themselves.
TEST(ProcedureText, HeaderThenBody) {
  EXPECT_EQ(ProcedureHeaderStatement("P_Mixed", "(X D_POSITIVE)", false),
            "CREATE PROCEDURE \"P_Mixed\" (X D_POSITIVE) AS\nBEGIN EXIT; END\n^!\n");
  EXPECT_EQ(ProcedureHeaderStatement("P", " returns (N INTEGER)", true),
            "CREATE PROCEDURE P  returns (N INTEGER) AS\nBEGIN SUSPEND; END\n^!\n");
  EXPECT_EQ(ProcedureBodyStatement("P", "", "BEGIN\n  SUSPEND;\nEND"),
            "ALTER PROCEDURE P  AS\nBEGIN\n  SUSPEND;\nEND\n^!\n");
}

TEST(ViewText, ColumnsAsIdentifiers) {
  EXPECT_EQ(ViewStatement("View Mixed", {"Key", "value"}, "SELECT \"Key\", \"value\" FROM \"order\""),
            "CREATE VIEW \"View Mixed\"\n(\t\"Key\",\n\t\"value\") AS\nSELECT \"Key\", \"value\" FROM "
            "\"order\";\n");
  // A column without a name is left out together with its comma.
  EXPECT_EQ(ViewStatement("V", {"", "N"}, "SELECT 1 FROM RDB$DATABASE"),
            "CREATE VIEW V\n(\tN) AS\nSELECT 1 FROM RDB$DATABASE;\n");
  EXPECT_EQ(ViewStatement("V", {}, "SELECT 1 FROM RDB$DATABASE"),
            "CREATE VIEW V\nAS\nSELECT 1 FROM RDB$DATABASE;\n");
}

}  // namespace
}  // namespace script
