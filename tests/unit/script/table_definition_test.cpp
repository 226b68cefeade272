/*
 * Checks the text of CREATE TABLE and of the ALTER TABLE statements that complete it. Each test
 * builds columns as FieldInfo, pairs them by position with ColumnExtras for what the field itself
 * does not hold, such as character set, domain, identity or computed expression, and compares the
 * whole statement. Computed expressions and identity restarts are separate statements because they
 * follow once the tables exist or are filled.
 */
#include "script/passes/table_definition.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Sets only the name and the two type codes. Lengths, precision and flags keep the values of
// FieldInfo{} until a test fills them in.
FieldInfo Column(const char* name, uint16_t rdbType, uint16_t typeCode) {
  FieldInfo f{};
  std::snprintf(f.name, sizeof f.name, "%s", name);
  f.rdbType = rdbType;
  f.typeCode = typeCode;
  return f;
}

// Covers the extras of text and array columns; domain, identity and computed fields keep their
// defaults and are set by the tests that need them.
script::ColumnExtras Extras(const char* charset, const char* collation, int charsetId,
                           int bytesPerCharacter, const char* bounds) {
  script::ColumnExtras extras;
  extras.charset = charset;
  extras.collation = collation;
  extras.charsetId = charsetId;
  extras.bytesPerCharacter = bytesPerCharacter;
  extras.bounds = bounds;
  return extras;
}

std::string Definition(const std::vector<FieldInfo>& columns,
                       std::vector<script::ColumnExtras> extras = {}, bool* blobs = nullptr) {
  // Extras must match the columns one to one, so missing entries are filled with defaults. A test
  // of plain columns can then pass none at all.
  extras.resize(columns.size());
  bool hasBlobData = false;
  std::string sql = script::TableDefinition("CREATE", "CUSTOMER", columns, extras, &hasBlobData);
  if (blobs) *blobs = hasBlobData;
  return sql;
}

TEST(TableDefinition, WritesEveryColumnOnOneLine) {
  FieldInfo id = Column("ID", kRdbLong, kTypeInteger);
  id.notNull = 1;
  FieldInfo name = Column("NAME", kRdbVarying, kTypeVarchar);
  name.length = 40;
  name.charLength = 40;
  name.defaultSource = "DEFAULT 'none'";
  FieldInfo photo = Column("PHOTO", kRdbBlob, kTypeBlob);
  photo.length = 80;
  // A NUMERIC is stored as a whole number with a negative scale: -2 means two decimals, written as
  // NUMERIC(9,2).
  FieldInfo price = Column("PRICE", kRdbLong, kTypeNumeric);
  price.subType = 1;
  price.precision = 9;
  price.scale = -2;
  bool blobs = false;
  // The default comes before NOT NULL and the like, and a blob states its sub-type even when it is
  // 0. The flag reports that the table has blob data.
  EXPECT_EQ(Definition({id, name, photo, price}, {}, &blobs),
            "CREATE TABLE \"CUSTOMER\" (ID INTEGER NOT NULL, NAME VARCHAR(40) DEFAULT 'none', "
            "PHOTO BLOB SUB_TYPE 0 SEGMENT SIZE 80, PRICE NUMERIC(9,2));\n");
  EXPECT_TRUE(blobs);
}

// Each case: one column and the text it is defined with.
TEST(TableDefinition, ColumnTypes) {
  struct Case {
    FieldInfo column;
    script::ColumnExtras extras;
    const char* text;
  };
  // Builds the exact number types. Sub-type 1 is NUMERIC and 2 is DECIMAL. Without a stored
  // precision the width of the integer decides: 4 digits for a short, 9 for a long.
  auto numeric = [](uint16_t rdbType, uint16_t typeCode, int precision, int scale, int subType) {
    FieldInfo f = Column("N", rdbType, typeCode);
    f.precision = static_cast<uint16_t>(precision);
    f.scale = static_cast<int16_t>(scale);
    f.subType = static_cast<uint16_t>(subType);
    return f;
  };
  // 40 bytes hold 10 characters of UTF8, and the character count is what gets written.
  FieldInfo utf8 = Column("U", kRdbVarying, kTypeVarchar);
  utf8.length = 40;
  utf8.charLength = 10;
  FieldInfo ci = Column("C", kRdbText, kTypeChar);
  ci.length = 12;
  ci.charLength = 3;
  ci.notNull = 1;
  // Without a character count the length is worked out from the bytes: 12 divided by 4 bytes per
  // character gives CHAR(3).
  FieldInfo noCharLength = Column("C", kRdbText, kTypeChar);
  noCharLength.length = 12;
  FieldInfo text = Column("T", kRdbBlob, kTypeBlob);
  text.subType = 1;
  text.length = 80;
  // The bounds come ready as text and follow the type directly, without a blank.
  FieldInfo array = Column("A", kRdbLong, kTypeInteger);
  array.isArray = 1;
  FieldInfo quoted = Column("Name", kRdbLong, kTypeInteger);
  FieldInfo reserved = Column("ORDER", kRdbLong, kTypeInteger);
  // The name carries the doubled apostrophe of the cursor, which must be single again inside
  // double quotes.
  FieldInfo apostrophe = Column("IT''S", kRdbLong, kTypeInteger);
  const Case cases[] = {
      {numeric(kRdbShort, kTypeNumeric, 0, -2, 1), {}, "N NUMERIC(4,2)"},  // no stored precision
      {numeric(kRdbInt64, kTypeNumeric, 0, 0, 0), {}, "N BIGINT"},         // a BIGINT column
      {numeric(kRdbInt64, kTypeNumeric, 18, -4, 2), {}, "N DECIMAL(18,4)"},
      {numeric(kRdbLong, kTypeInteger, 0, -2, 0), {}, "N NUMERIC(9,2)"},  // scale without sub-type
      {numeric(kRdbLong, kTypeNumeric, 9, 0, 1), {}, "N NUMERIC(9,0)"},
      {Column("F", kRdbFloat, kTypeFloat), {}, "F FLOAT"},
      {Column("D", kRdbDouble, kTypeDouble), {}, "D DOUBLE PRECISION"},
      {Column("B", kRdbBoolean, kTypeBoolean), {}, "B BOOLEAN"},
      {Column("S", kRdbTimestamp, kTypeTimestamp), {}, "S TIMESTAMP"},
      {utf8, Extras("UTF8", "", 4, 4, ""), "U VARCHAR(10) CHARACTER SET UTF8"},
      {ci, Extras("UTF8", "UNICODE_CI", 4, 4, ""),
       "C CHAR(3) CHARACTER SET UTF8 NOT NULL COLLATE UNICODE_CI"},
      {noCharLength, Extras("UTF8", "", 4, 4, ""), "C CHAR(3) CHARACTER SET UTF8"},
      {text, Extras("WIN1252", "", 53, 1, ""),
       "T BLOB SUB_TYPE 1 SEGMENT SIZE 80 CHARACTER SET WIN1252"},
      {array, Extras("", "", -1, 0, "[1:10]"), "A INTEGER[1:10]"},
      {quoted, {}, "\"Name\" INTEGER"},
      {reserved, {}, "\"ORDER\" INTEGER"},
      {apostrophe, {}, "\"IT'S\" INTEGER"},
  };
  // One column per table, so a difference in the text points to a single type.
  for (const Case& c : cases) {
    const std::string sql = Definition({c.column}, {c.extras});
    EXPECT_EQ(sql, std::string("CREATE TABLE \"CUSTOMER\" (") + c.text + ");\n");
  }
}

// A column of a written domain names the domain instead of its type and adds only
// what the column itself says; a computed column keeps its place with a placeholder
// expression and gets its own once every table exists.
TEST(TableDefinition, DomainAndComputedColumns) {
  FieldInfo id = Column("ID", kRdbLong, kTypeInteger);
  script::ColumnExtras positive;
  positive.domain = "D_POSITIVE";
  // The domain already forbids nulls and the column itself does not, so nothing is repeated after
  // D_POSITIVE.
  positive.domainNotNull = true;
  FieldInfo name = Column("NAME", kRdbVarying, kTypeVarchar);
  name.charLength = 40;
  name.notNull = 1;
  name.defaultSource = "DEFAULT 'x'";
  // The character set belongs to the domain and is not written again, but the column's own
  // collation is. Default, NOT NULL and COLLATE keep that order.
  script::ColumnExtras lower = Extras("WIN1252", "PXW_INTL", 53, 1, "");
  lower.domain = "d_Lower";
  FieldInfo total = Column("TOTAL", kRdbInt64, kTypeNumeric);
  total.computed = 1;
  script::ColumnExtras computed;
  computed.computed = true;
  computed.computedType = "NUMERIC(18, 2)";
  computed.computedSource = "(QTY * PRICE)";
  // Without a known type there is nothing to put before a placeholder, so this column is missing
  // from CREATE TABLE and is added later with its expression.
  FieldInfo odd = Column("Odd", 9, kTypeUnknown);
  odd.computed = 1;
  script::ColumnExtras untyped;
  untyped.computed = true;
  untyped.computedSource = " (SELECT COUNT(*) FROM \"T\")\n";
  FieldInfo memo = Column("MEMO", kRdbBlob, kTypeBlob);
  memo.computed = 1;
  script::ColumnExtras text;
  text.computed = true;
  text.computedType = "BLOB SUB_TYPE 1 SEGMENT SIZE 0";
  text.computedSource = "(A) || (')')";
  // Starts as true, so the false checked below must come from the call.
  bool blobs = true;
  EXPECT_EQ(Definition({id, name, total, odd, memo}, {positive, lower, computed, untyped, text}, &blobs),
            "CREATE TABLE \"CUSTOMER\" (ID D_POSITIVE, NAME \"d_Lower\" DEFAULT 'x' NOT NULL "
            "COLLATE PXW_INTL, TOTAL NUMERIC(18, 2) COMPUTED BY (NULL), "
            "MEMO BLOB SUB_TYPE 1 SEGMENT SIZE 0 COMPUTED BY (NULL));\n");
  EXPECT_FALSE(blobs) << "a computed blob has no data";

  // The expression already stands in parentheses and gets no second pair. ALTER replaces the
  // placeholder, so the column keeps its place.
  EXPECT_EQ(script::ComputedColumnStatement("CUSTOMER", "TOTAL", computed),
            "ALTER TABLE \"CUSTOMER\" ALTER TOTAL TYPE NUMERIC(18, 2) COMPUTED BY (QTY * PRICE);\n");
  // An untyped column was never created, hence ADD instead of ALTER. Blanks and line ends around
  // the stored expression are trimmed.
  EXPECT_EQ(script::ComputedColumnStatement("CUSTOMER", "Odd", untyped),
            "ALTER TABLE \"CUSTOMER\" ADD \"Odd\" COMPUTED BY (SELECT COUNT(*) FROM \"T\");\n");
  // "(A) || (')')" starts and ends with a parenthesis without being one expression in
  // parentheses: it gets its own pair.
  EXPECT_EQ(script::ComputedColumnStatement("CUSTOMER", "MEMO", text),
            "ALTER TABLE \"CUSTOMER\" ALTER MEMO TYPE BLOB SUB_TYPE 1 SEGMENT SIZE 0 COMPUTED BY "
            "((A) || (')'));\n");
  // An expression that ends in a line comment keeps its closing parenthesis on the
  // next line; one that would end the statement is not written.
  text.computedSource = "(A) -- note";
  EXPECT_EQ(script::ComputedColumnStatement("CUSTOMER", "MEMO", text),
            "ALTER TABLE \"CUSTOMER\" ALTER MEMO TYPE BLOB SUB_TYPE 1 SEGMENT SIZE 0 COMPUTED BY "
            "((A) -- note\n);\n");
  text.computedSource = "(A); SHELL x";
  EXPECT_EQ(script::ComputedColumnStatement("CUSTOMER", "MEMO", text), "");
}

TEST(TableDefinition, ColumnsWithoutATypeAreLeftOut) {
  FieldInfo unknown = Column("Q", 9, kTypeUnknown);
  FieldInfo id = Column("ID", kRdbLong, kTypeInteger);
  // The skipped column leaves no comma behind, although it came first.
  EXPECT_EQ(Definition({unknown, id}), "CREATE TABLE \"CUSTOMER\" (ID INTEGER);\n");
  EXPECT_EQ(Definition({}), "CREATE TABLE \"CUSTOMER\" ();\n");
}

TEST(TableDefinition, ADefaultWithBytesOutsideAsciiIsDropped) {
  FieldInfo name = Column("NAME", kRdbVarying, kTypeVarchar);
  name.charLength = 10;
  name.defaultSource = "DEFAULT 'caf\xE9'";
  // Only the default goes; the column keeps its type and the table is still created.
  EXPECT_EQ(Definition({name}), "CREATE TABLE \"CUSTOMER\" (NAME VARCHAR(10));\n");
  // Control characters are refused, but tab, carriage return and line feed are ordinary white
  // space in a default and pass.
  EXPECT_FALSE(script::DefaultSourceAccepted("DEFAULT '\x01'"));
  EXPECT_TRUE(script::DefaultSourceAccepted("DEFAULT 'a'\r\n\t"));
}

TEST(TableDefinition, TableNamesStayQuoted) {
  bool blobs = false;
  // The table's name also comes from the cursor: its apostrophe pair becomes one, then its double
  // quotes are doubled. The verb is taken from the caller.
  EXPECT_EQ(script::TableDefinition("RECREATE", "my \"t''s\"", {}, {}, &blobs),
            "RECREATE TABLE \"my \"\"t's\"\"\" ();\n");
}

}  // namespace

namespace {

// Identity columns keep their kind, start and step, and continue after their generator's
// value (RESTART WITH n leaves the generator one step before n).
TEST(TableDefinition, IdentityColumns) {
  script::ColumnExtras always;
  always.identity = script::IdentityKind::kAlways;
  always.identityStart = 100;
  always.identityIncrement = 5;
  script::ColumnExtras byDefault;
  byDefault.identity = script::IdentityKind::kByDefault;
  byDefault.identityStart = -50;
  byDefault.identityIncrement = -2;
  script::ColumnExtras plain;
  std::vector<FieldInfo> columns = {Column("ID", kRdbLong, kTypeInteger), Column("N", kRdbInt64, kTypeBigint),
                                    Column("V", kRdbLong, kTypeInteger)};
  columns[0].notNull = 1;
  // The identity clause stands between the type and NOT NULL. None of these columns is a blob, and
  // the flag's pointer may be null.
  EXPECT_EQ(script::TableDefinition("CREATE", "T", columns, {always, byDefault, plain}, nullptr),
            "CREATE TABLE \"T\" (ID INTEGER GENERATED ALWAYS AS IDENTITY (START WITH 100 INCREMENT BY 5)"
            " NOT NULL, N BIGINT GENERATED BY DEFAULT AS IDENTITY (START WITH -50 INCREMENT BY -2),"
            " V INTEGER);\n");
  // The generator stands at 105 and the step is 5, so numbering goes on with 110.
  EXPECT_EQ(script::IdentityRestartStatement("T", "ID", always, 105),
            "ALTER TABLE \"T\" ALTER COLUMN ID RESTART WITH 110;\n");
  // A negative step counts down: -52 and -2 give -54.
  EXPECT_EQ(script::IdentityRestartStatement("T", "N", byDefault, -52),
            "ALTER TABLE \"T\" ALTER COLUMN N RESTART WITH -54;\n");
  // A step of 1 is what the engine assumes, so INCREMENT BY is left out.
  byDefault.identityIncrement = 1;
  EXPECT_EQ(script::IdentityClause(byDefault), " GENERATED BY DEFAULT AS IDENTITY (START WITH -50)");
}

// A stored default is written whole and cannot take the rest of the definition with it:
// a long string stays closed, a final line comment gets its line end, a default that
// would end the statement is left out (the column and its table stay).
TEST(TableDefinition, StoredDefaultsStayInsideTheirColumn) {
  // Far longer than a usual default, to show that nothing cuts it and loses the closing
  // apostrophe.
  const std::string longText = "DEFAULT '" + std::string(5000, 'x') + "'";
  struct Case {
    // The expected text includes the blank before the default, so a refused one leaves no gap
    // before the comma.
    std::string stored;
    std::string written;
  } cases[] = {
      {longText, " " + longText},
      {"DEFAULT 7 -- note", " DEFAULT 7 -- note\n"},
      {"DEFAULT 7; SHELL touch x", ""},
      {"DEFAULT 'open", ""},
  };
  for (const Case& c : cases) {
    FieldInfo a = Column("A", kRdbVarying, kTypeVarchar);
    a.charLength = 10;
    a.defaultSource = c.stored;
    // A second column follows on purpose: without the line end after "-- note", the comma and all
    // of B would become part of the comment.
    FieldInfo b = Column("B", kRdbLong, kTypeInteger);
    b.notNull = 1;
    EXPECT_EQ(Definition({a, b}),
              "CREATE TABLE \"CUSTOMER\" (A VARCHAR(10)" + c.written + ", B INTEGER NOT NULL);\n")
        << c.stored;
  }
}

}  // namespace
