// The statements of the schema objects beyond tables and routines' bodies: collations,
// mappings, DDL privileges, kinds of tables and their fallback definitions, role
// privileges, the order of views, and rows older than a column's change to a text.
#include <gtest/gtest.h>

#include <cstring>

#include "script/passes/collations.h"
#include "script/passes/functions.h"
#include "script/passes/grants.h"
#include "script/passes/mappings.h"
#include "script/passes/rebuild_helpers.h"
#include "script/rows/row_values.h"
#include "script/passes/sql_security.h"
#include "script/passes/table_definition.h"
#include "script/rows/value_text.h"
#include "script/passes/views.h"

namespace script {
namespace {

TEST(SchemaObjects, CollationsKeepTheirBaseAttributesAndSpecificAttributes) {
  // The version attributes are the engine's, computed from its own library: left out,
  // wherever they stand and however they are written.
  CollationDefinition ci{"COLL_CI_AI", "UTF8", "UNICODE",
                         kCollationPadSpace | kCollationCaseInsensitive | kCollationAccentInsensitive,
                         "COLL-VERSION=153.120;ICU-VERSION=72.1;NUMERIC-SORT=1"};
  // Each flag adds its phrase, in the order pad, case, accent. Of the three attributes parted by
  // semicolons only NUMERIC-SORT=1 is left, with no stray semicolon in its literal.
  EXPECT_EQ(CollationStatement(ci),
            "CREATE COLLATION COLL_CI_AI FOR UTF8 FROM EXTERNAL ('UNICODE') PAD SPACE CASE "
            "INSENSITIVE ACCENT INSENSITIVE 'NUMERIC-SORT=1';\n");
  // With no flag set, no phrase stands between the base collation and the attributes. The small
  // letters of icu-version show that the left-out names are matched whatever their case.
  CollationDefinition de{"DE", "UTF8", "UNICODE", 0, "LOCALE=de_DE;icu-version=63.1"};
  EXPECT_EQ(CollationStatement(de), "CREATE COLLATION DE FOR UTF8 FROM EXTERNAL ('UNICODE') 'LOCALE=de_DE';\n");
  // Created without FROM: the engine finds the collation under its own name.
  CollationDefinition plain{"DOS437_UNICODE", "DOS437", "", 0, "COLL-VERSION=153.120"};
  // An empty base name leaves out the FROM clause. When no attribute survives, the quoted literal
  // goes as well, instead of standing there empty.
  EXPECT_EQ(CollationStatement(plain), "CREATE COLLATION DOS437_UNICODE FOR DOS437;\n");
  // Outside texts: a name that needs quotes, an apostrophe in the attributes.
  CollationDefinition odd{"my coll", "WIN1252", "WIN_PTBR", 0, "X=it's"};
  // The two kinds of quoting differ: the name goes into double quotes as an identifier, while the
  // attributes are a string literal whose apostrophe is doubled.
  EXPECT_EQ(CollationStatement(odd),
            "CREATE COLLATION \"my coll\" FOR WIN1252 FROM EXTERNAL ('WIN_PTBR') 'X=it''s';\n");
}

TEST(SchemaObjects, MappingsSayTheirMethodSourceAndTarget) {
  struct Case {
    // The values follow the statement: name, method letter, plug-in, database, kind of source,
    // source name, 0 for a user or 1 for a role, and target. "P" without a plug-in gives ANY
    // PLUGIN, and "S" adds SERVERWIDE. A source name of "*" becomes FROM ANY, and an empty target
    // ends the statement after USER or ROLE.
    MappingRow row;
    const char* text;
  } cases[] = {
      {{"M_ANY", "P", "", "", "USER", "*", 0, "GUEST"},
       "CREATE MAPPING M_ANY USING ANY PLUGIN FROM ANY \"USER\" TO USER GUEST;\n"},
      {{"M_ROLE", "P", "SRP", "", "USER", "carol", 1, "R_DDL"},
       "CREATE MAPPING M_ROLE USING PLUGIN SRP FROM \"USER\" \"carol\" TO ROLE R_DDL;\n"},
      {{"M_WIDE", "S", "", "", "GROUP", "*", 1, ""},
       "CREATE MAPPING M_WIDE USING ANY PLUGIN SERVERWIDE FROM ANY \"GROUP\" TO ROLE;\n"},
      {{"M_MAP", "M", "", "OTHER", "USER", "*", 0, ""},
       "CREATE MAPPING M_MAP USING MAPPING IN OTHER FROM ANY \"USER\" TO USER;\n"},
      {{"M_STAR", "*", "", "", "Certificate", "x", 0, "Y"},
       "CREATE MAPPING M_STAR USING \"*\" FROM \"Certificate\" \"x\" TO USER Y;\n"},
      // A method the statement cannot say, or no kind of source: nothing is written.
      {{"M_BAD", "Q", "", "", "USER", "*", 0, ""}, ""},
      {{"M_BAD", "P", "", "", "", "*", 0, ""}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(MappingStatement(c.row), c.text) << c.row.name;
}

TEST(SchemaObjects, DdlPrivilegesAndGrantorsAreGrantedAsTheEngineWritesThem) {
  // Builds one stored grant. The option comes last and defaults to 0, so only the row that expects
  // WITH GRANT OPTION has to give it.
  const auto row = [](const char* user, int userType, const char* privilege,
                      const char* relation, const char* grantor, int option = 0) {
    GrantRow r;
    r.user = user;
    r.userType = userType;
    r.privilege = privilege;
    r.relation = relation;
    r.grantor = grantor;
    r.grantOption = option;
    return r;
  };
  // On the SQL$ names the letters C, L and O mean CREATE, ALTER and DROP. ANY follows ALTER and
  // DROP but not CREATE, and DATABASE goes without it. On an ordinary relation S is SELECT, and M
  // grants the role named in the relation field. The rows granted by SYSDBA get no GRANTED BY;
  // those granted by ANN do.
  struct Case {
    GrantRow row;
    const char* text;
  } cases[] = {
      {row("R_DDL", kObjectRole, "C", "SQL$TABLES", "SYSDBA"), "GRANT CREATE TABLE TO ROLE \"R_DDL\";\n"},
      {row("R_DDL", kObjectRole, "L", "SQL$PROCEDURES", "SYSDBA"),
       "GRANT ALTER ANY PROCEDURE TO ROLE \"R_DDL\";\n"},
      {row("ANN", kObjectUser, "O", "SQL$VIEWS", "", 1),
       "GRANT DROP ANY VIEW TO \"ANN\" WITH GRANT OPTION;\n"},
      {row("ANN", kObjectUser, "C", "SQL$CHARSETS", "SYSDBA"), "GRANT CREATE CHARACTER SET TO \"ANN\";\n"},
      {row("X", kObjectUser, "L", "SQL$DATABASE", "SYSDBA"), "GRANT ALTER DATABASE TO \"X\";\n"},
      {row("Y", kObjectUser, "O", "SQL$DATABASE", "SYSDBA"), "GRANT DROP DATABASE TO \"Y\";\n"},
      {row("BOB", kObjectUser, "S", "PERSON", "ANN"),
       "GRANT SELECT ON \"PERSON\" TO \"BOB\" GRANTED BY \"ANN\";\n"},
      {row("BOB", kObjectUser, "M", "R_DDL", "ANN"), "GRANT \"R_DDL\" TO \"BOB\" GRANTED BY \"ANN\";\n"},
  };
  for (const Case& c : cases) {
    // Starts as true, so the check below passes only if GrantStatement itself clears the flag for
    // a privilege it can write.
    bool unknown = true;
    EXPECT_EQ(GrantStatement(c.row, &unknown), c.text) << c.row.relation;
    EXPECT_FALSE(unknown);
  }
  // A DDL privilege on an object the engine does not name grants nothing.
  bool unknown = false;
  // Here the flag starts as false, the other way round, so that the call has to set it. The empty
  // text alone would not tell the caller why nothing was written.
  EXPECT_EQ(GrantStatement(row("ANN", kObjectUser, "C", "SQL$NOTHING", ""), &unknown), "");
  EXPECT_TRUE(unknown);
}

// Makes a column with only the given fields set; the rest keep the values of FieldInfo{}, so a
// test states just what matters to it. The default length of 4 bytes fits the INTEGER columns, and
// text columns pass their own. A name too long for the array is cut and still ends in a zero.
FieldInfo Column(const char* name, uint16_t rdbType, uint16_t typeCode, uint16_t length = 4) {
  FieldInfo f{};
  std::snprintf(f.name, sizeof f.name, "%s", name);
  f.rdbType = rdbType;
  f.typeCode = typeCode;
  f.length = length;
  return f;
}

TEST(SchemaObjects, TablesKeepTheirKindAndSecurity) {
  const std::vector<FieldInfo> columns = {Column("K", kRdbLong, kTypeInteger)};
  // One entry per column: the extras are matched to the columns by position.
  const std::vector<ColumnExtras> extras(1);
  struct Case {
    // The options are the kind, the external file and the security clause. The file name comes
    // with its apostrophe already doubled and must not be doubled again. The clause brings a
    // leading blank, which gives way to a line break in the statement.
    TableOptions options;
    const char* text;
  } cases[] = {
      {{TableKind::kTemporaryPreserve, "", ""},
       "CREATE GLOBAL TEMPORARY TABLE \"G\" (K INTEGER)\nON COMMIT PRESERVE ROWS;\n"},
      {{TableKind::kTemporaryDelete, "", " SQL SECURITY DEFINER"},
       "CREATE GLOBAL TEMPORARY TABLE \"G\" (K INTEGER)\nON COMMIT DELETE ROWS\nSQL SECURITY DEFINER;\n"},
      {{TableKind::kExternal, "/data/o''neil.dat", ""},
       "CREATE TABLE \"G\" EXTERNAL FILE '/data/o''neil.dat' (K INTEGER);\n"},
      {{TableKind::kPersistent, "", " SQL SECURITY INVOKER"},
       "CREATE TABLE \"G\" (K INTEGER)\nSQL SECURITY INVOKER;\n"},
  };
  for (const Case& c : cases) {
    bool blobs = false;
    EXPECT_EQ(TableDefinition("CREATE", "G", columns, extras, c.options, &blobs), c.text);
  }
  // The numbers are the stored relation types. The two temporary kinds differ in what a commit
  // does with their rows, so swapping 4 and 5 would give a table that loses or keeps the wrong
  // ones.
  EXPECT_EQ(TableKindOf(4), TableKind::kTemporaryPreserve);
  EXPECT_EQ(TableKindOf(5), TableKind::kTemporaryDelete);
  EXPECT_EQ(TableKindOf(2), TableKind::kExternal);
  EXPECT_EQ(TableKindOf(0), TableKind::kPersistent);
  // The rows of an external table live in its own file outside the database, so it counts as
  // holding none.
  EXPECT_TRUE(HoldsNoRows(TableKind::kExternal));
  EXPECT_FALSE(HoldsNoRows(TableKind::kPersistent));
}

// The fallback holds the same columns with base types only, and creates the table
// only when the first definition failed.
TEST(SchemaObjects, TheFallbackDefinitionNamesNothingAnEarlierScriptCreates) {
  FieldInfo id = Column("ID", kRdbLong, kTypeInteger);
  id.notNull = 1;
  // 120 bytes are 30 characters of UTF8 at four bytes each. The expected VARCHAR(30) shows that
  // the definition counts in characters, not bytes.
  FieldInfo name = Column("NAME", kRdbVarying, kTypeVarchar, 120);
  name.charLength = 30;
  FieldInfo code = Column("CODE", kRdbVarying, kTypeVarchar, 40);
  code.charLength = 10;
  // The three entries belong to ID, NAME and CODE in that order. The identity needs no other
  // object and stays in the fallback; the domain D_CI and the collation COLL_NUM are created by
  // other statements and must vanish from it.
  std::vector<ColumnExtras> extras(3);
  extras[0].identity = IdentityKind::kByDefault;
  extras[0].identityStart = 100;
  extras[1].charset = "UTF8";
  extras[1].domain = "D_CI";
  extras[2].charset = "UTF8";
  extras[2].collation = "COLL_NUM";
  // The extras name a domain and a collation, either of which may be missing when the table is
  // created. A column with default extras depends on nothing, so it needs no fallback.
  EXPECT_TRUE(DependsOnEarlierObjects(extras));
  EXPECT_FALSE(DependsOnEarlierObjects({ColumnExtras{}}));
  // The name as the cursor hands it out, its apostrophe doubled.
  const std::string fallback = FallbackTableDefinition("it''s", {id, name, code}, extras, TableOptions{});
  // The name is used twice inside string literals, once to look the table up and once within the
  // CREATE TABLE text, so its doubled apostrophe is right in both places. The block ends at END
  // without a terminator, since it holds semicolons of its own.
  EXPECT_EQ(fallback,
            "EXECUTE BLOCK AS\nBEGIN\n  IF (NOT EXISTS (SELECT 1 FROM RDB$RELATIONS WHERE "
            "RDB$RELATION_NAME = 'it''s')) THEN\n    EXECUTE STATEMENT 'CREATE TABLE \"it''s\" (ID "
            "INTEGER GENERATED BY DEFAULT AS IDENTITY (START WITH 100) NOT NULL, NAME VARCHAR(30) "
            "CHARACTER SET UTF8, CODE VARCHAR(10) CHARACTER SET UTF8)';\nEND");
}

TEST(SchemaObjects, RolesKeepTheirSystemPrivileges) {
  // Bit n of byte n / 8 is privilege n: 1 and 2 in the first byte, 11 in the second.
  const std::string bits("\x06\x08\0\0\0\0\0\0", 8);
  // The length of 8 given with the literal matters: without it the string would end at the first
  // zero byte. The names come out in the order of their bits, 0x06 giving 1 and 2, and 0x08 in the
  // second byte giving 8 + 3 = 11.
  EXPECT_EQ(SystemPrivilegesText(bits), "USER_MANAGEMENT, READ_RAW_PAGES, USE_GBAK_UTILITY");
  EXPECT_EQ(RoleStatement("R_SYS", bits),
            "CREATE ROLE R_SYS SET SYSTEM PRIVILEGES TO USER_MANAGEMENT, READ_RAW_PAGES, "
            "USE_GBAK_UTILITY;\n");
  // A mask without a set bit and an empty mask both give a plain role, because SET SYSTEM
  // PRIVILEGES TO needs at least one name after it.
  EXPECT_EQ(RoleStatement("r", std::string(8, '\0')), "CREATE ROLE \"r\";\n");
  EXPECT_EQ(RoleStatement("R", ""), "CREATE ROLE R;\n");
  // Bits of no privilege the engine names (0, 60) are left out.
  EXPECT_EQ(SystemPrivilegesText(std::string("\x01\0\0\0\0\0\0\x10", 8)), "");
}

TEST(SchemaObjects, ViewsComeAfterTheViewsTheyRead) {
  // Each view is listed with what it reads. T is a table and not among the names to be ordered, so
  // it must not turn up in the result. A and B read each other, which makes the cycle.
  const std::map<std::string, std::vector<std::string>> uses = {
      {"V_TOP", {"V_MID", "T"}}, {"V_MID", {"V_BASE"}}, {"V_BASE", {"T"}},
      {"A", {"B"}},              {"B", {"A"}},
  };
  // The walk goes from V_TOP to V_MID to V_BASE and places each name after what it reads, so
  // V_BASE comes out first. When the turn of V_BASE and V_MID comes in the list, they are already
  // placed and are not repeated.
  EXPECT_EQ(DependencyOrder({"V_TOP", "V_BASE", "V_MID"}, uses),
            (std::vector<std::string>{"V_BASE", "V_MID", "V_TOP"}));
  // A cycle, which only damage makes, ends the walk without losing a name.
  EXPECT_EQ(DependencyOrder({"A", "B"}, uses), (std::vector<std::string>{"B", "A"}));
}

TEST(SchemaObjects, ViewsThatCallRoutinesAreFoundInTheirSource) {
  const std::set<std::string> routines = {"F_USES", "PKG", "Mixed"};
  // A bare name is compared in capitals, as the engine reads it, so f_uses finds F_USES.
  EXPECT_TRUE(NamesRoutine("SELECT f_uses(1) FROM RDB$DATABASE", routines));
  // For a packaged function the package's name is enough; the member after the dot need not be in
  // the set.
  EXPECT_TRUE(NamesRoutine("SELECT PKG.ONE() FROM T", routines));
  // A quoted name keeps its case, so it matches the mixed-case entry exactly.
  EXPECT_TRUE(NamesRoutine("SELECT \"Mixed\"(1) FROM T", routines));
  // Names inside a string, a line comment or a block comment are no calls.
  EXPECT_FALSE(NamesRoutine("SELECT 'F_USES' FROM T -- PKG\n/* F_USES */", routines));
  // Bare MIXED is not the routine "Mixed", and F_USES_NOT is a longer word that merely begins with
  // a routine's name.
  EXPECT_FALSE(NamesRoutine("SELECT MIXED(1), F_USES_NOT FROM T", routines));
  EXPECT_FALSE(NamesRoutine("SELECT F_USES(1) FROM T", {}));
}

TEST(SchemaObjects, TheRebuildsHelpersAreDroppedUnlessTheOriginalHadThem) {
  // The helper's name is matched with its case: a function stored in small letters is a different
  // one and belongs to the user.
  EXPECT_TRUE(IsRebuildHelperName("DATAFILE2BLOB"));
  EXPECT_FALSE(IsRebuildHelperName("datafile2blob"));
  // The argument holds the functions the original database had. HEX2BLOB and FILE2BLOB are among
  // them and must survive, so only the other two helpers are dropped.
  EXPECT_EQ(DropRebuildHelpersText({"HEX2BLOB", "FILE2BLOB"}),
            "DROP EXTERNAL FUNCTION BLOB_APPEND_HEX;\nDROP EXTERNAL FUNCTION DATAFILE2BLOB;\n");
  EXPECT_EQ(DropRebuildHelpersText({"HEX2BLOB", "FILE2BLOB", "BLOB_APPEND_HEX", "DATAFILE2BLOB"}), "");
}

// A row written before its column became a text reads as the engine converts it.
TEST(SchemaObjects, OlderRowsOfAColumnThatBecameATextReadAsTheEngineConvertsThem) {
  // The date lies at 0, the time at 4, the text at 8 and later a double at 12. Date and time are
  // neighbours, so the same eight bytes from 0 also read as a timestamp.
  uint8_t record[32] = {};
  // Days are counted from 17 November 1858, the day zero of Firebird's dates.
  const int32_t day = 51910;  // 2001-01-01
  // Time counts ten-thousandths of a second: 13:05:09 is 47109 seconds, or 471090000 units, and
  // the 5000 added are the half second seen as .5000 below.
  const uint32_t time = (13 * 3600 + 5 * 60 + 9) * 10000 + 5000;
  std::memcpy(record, &day, 4);
  std::memcpy(record + 4, &time, 4);
  std::memcpy(record + 8, "xy  ", 4);
  // Reads the bytes at an offset by the type they were stored with, and writes them for the kind
  // the column has now. A character limit of 0 means none. The record is captured by reference, so
  // bytes copied into it later are seen too.
  const auto value = [&](uint8_t type, uint16_t length, uint32_t at, ColumnKind kind,
                         uint32_t characters = 0) {
    FieldDescriptor stored;
    stored.dataType = type;
    stored.length = length;
    ColumnExtras extras;
    extras.textCharacterLimit = characters;
    std::string out;
    EXPECT_EQ(AppendStoredValue(out, stored, kind, extras, record, sizeof record, at),
              ValueResult::kWritten);
    return out;
  };
  EXPECT_EQ(value(ods::kDtypeSqlDate, 4, 0, ColumnKind::kVarchar), "'2001-01-01'");
  // The same bytes for a column that is still a date get the DATE prefix, which a text column must
  // not have.
  EXPECT_EQ(value(ods::kDtypeSqlDate, 4, 0, ColumnKind::kDate), "DATE '2001-01-01'");
  EXPECT_EQ(value(ods::kDtypeSqlTime, 4, 4, ColumnKind::kVarchar), "'13:05:09.5000'");
  EXPECT_EQ(value(ods::kDtypeTimestamp, 8, 0, ColumnKind::kBlob), "'2001-01-01 13:05:09.5000'");
  // Floating-point values in the engine's text, whatever the locale.
  const double doubles[] = {1.5, 1e20, -0.1, 0.0};
  // Double precision is written with 16 digits, trailing zeros included; 1e20 needs an exponent
  // because it has more digits before the point than that.
  const char* doubleTexts[] = {"1.500000000000000", "1.000000000000000e+20", "-0.1000000000000000",
                               "0.000000000000000"};
  for (size_t i = 0; i < 4; ++i) {
    std::string text;
    ASSERT_TRUE(AppendEngineFloatText(text, doubles[i], false));
    EXPECT_EQ(text, doubleTexts[i]);
  }
  std::string single;
  // True asks for single precision, written with 8 digits. The final 1 is the rounding of 1.5e-7
  // to a float.
  ASSERT_TRUE(AppendEngineFloatText(single, 1.5e-7, true));
  EXPECT_EQ(single, "1.5000001e-07");
  std::memcpy(record + 12, &doubles[0], 8);
  EXPECT_EQ(value(ods::kDtypeDouble, 8, 12, ColumnKind::kVarchar), "'1.500000000000000'");
  // A column that is still a double gets the short number; the full 16 digits are only for the
  // text the engine would have made of it.
  EXPECT_EQ(value(ods::kDtypeDouble, 8, 12, ColumnKind::kDouble), "1.5");
  // A CHAR that became a VARCHAR keeps its blanks, as many as the column holds.
  EXPECT_EQ(value(ods::kDtypeText, 4, 8, ColumnKind::kVarchar), "'xy  '");
  // A limit of 3 cuts the four stored characters to "xy" and one blank.
  EXPECT_EQ(value(ods::kDtypeText, 4, 8, ColumnKind::kVarchar, 3), "'xy '");
  // A CHAR column pads its values with blanks itself, so the trailing ones need not be written.
  EXPECT_EQ(value(ods::kDtypeText, 4, 8, ColumnKind::kChar), "'xy'");
}

}  // namespace
}  // namespace script

namespace script {
namespace {

TEST(SchemaObjects, FunctionsAreDeclaredFirstAndGivenTheirBodiesLater) {
  FunctionText f;
  f.name = "F_ADD";
  f.arguments = "(A INTEGER, B INTEGER = 2)";
  f.returns = "INTEGER";
  f.deterministic = true;
  f.source = "BEGIN\n  RETURN A + B;\nEND";
  // The header has the full signature but an empty body, so a body written later can call any
  // function already declared, even one whose own body is still to come.
  EXPECT_EQ(FunctionHeaderStatement(f),
            "CREATE FUNCTION F_ADD (A INTEGER, B INTEGER = 2)\nRETURNS INTEGER DETERMINISTIC\nAS\n"
            "BEGIN END");
  // The signature is repeated in full, default value included, and the stored source follows AS
  // unchanged. Neither statement brings a terminator.
  EXPECT_EQ(FunctionBodyStatement(f),
            "ALTER FUNCTION F_ADD (A INTEGER, B INTEGER = 2)\nRETURNS INTEGER DETERMINISTIC\nAS\n"
            "BEGIN\n  RETURN A + B;\nEND");
  // A function of a plug-in engine is declared whole and has no body to give.
  FunctionText external;
  external.name = "f ext";
  external.returns = "INTEGER";
  external.engine = "UDR";
  external.entryPoint = "mod!it's";
  external.sqlSecurity = " SQL SECURITY INVOKER";
  // Without arguments the blank after the name remains. The security clause brings its own leading
  // blank and stands before EXTERNAL NAME, and the apostrophe in the entry point is doubled for
  // its literal.
  EXPECT_EQ(FunctionHeaderStatement(external),
            "CREATE FUNCTION \"f ext\" \nRETURNS INTEGER SQL SECURITY INVOKER\nEXTERNAL NAME "
            "'mod!it''s' ENGINE UDR");
  EXPECT_EQ(FunctionBodyStatement(external), "");
}

}  // namespace
}  // namespace script

namespace script {
namespace {

// The engine that runs the script decides how RESTART WITH is read.
TEST(SchemaObjects, IdentitiesRestartByTheRuleOfTheEngineThatRunsTheScript) {
  ColumnExtras byDefault;
  byDefault.identity = IdentityKind::kByDefault;
  byDefault.identityIncrement = 5;
  // The generator stands at 102 with a step of 5, so the next value has to be 107. Firebird 3 adds
  // the step to the restart value, so it is given 102; later engines hand out the restart value
  // itself and are given 102 + 5.
  EXPECT_EQ(IdentityRestartBlock("it''s", "ID", byDefault, 102),
            "EXECUTE BLOCK AS\nBEGIN\n  IF (RDB$GET_CONTEXT('SYSTEM', 'ENGINE_VERSION') STARTING WITH "
            "'3.') THEN\n    EXECUTE STATEMENT 'ALTER TABLE \"it''s\" ALTER COLUMN ID RESTART WITH "
            "102';\n  ELSE\n    EXECUTE STATEMENT 'ALTER TABLE \"it''s\" ALTER COLUMN ID RESTART WITH "
            "107';\nEND");
}

}  // namespace
}  // namespace script
