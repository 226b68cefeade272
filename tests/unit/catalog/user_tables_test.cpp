// The table pass over databases made by the engine: every user table is found with
// its columns typed from its domains and its rows readable through its stored
// formats, value by value as the engine returns them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <map>

#include "catalog/catalog.h"
#include "catalog_test_util.h"
#include "ods/layout.h"
#include "run/run_state.h"
#include "support/firebird.h"

namespace {

// The rows of ALL_TYPES cover three situations: nearly everything null, the low ends of the types,
// and the high ends. The first row must still give C_CODE a value because its domain is NOT NULL.
// Apostrophes in names and values are there because the catalog hands text out with them doubled.
const char kTablesScript[] = R"(
CREATE DOMAIN D_CODE AS CHAR(3) CHARACTER SET NONE NOT NULL;
CREATE DOMAIN D_MONEY AS NUMERIC(15,2) DEFAULT 0;
CREATE TABLE ALL_TYPES (
  ID INTEGER NOT NULL PRIMARY KEY,
  C_SMALL SMALLINT, C_INT INTEGER, C_BIG BIGINT,
  C_NUM4 NUMERIC(4,2), C_NUM9 NUMERIC(9,3), C_NUM18 NUMERIC(18,4),
  C_DEC9 DECIMAL(9,2), C_DEC18 DECIMAL(18,2), C_MONEY D_MONEY,
  C_FLOAT FLOAT, C_DOUBLE DOUBLE PRECISION,
  C_DATE DATE, C_TIME TIME, C_TS TIMESTAMP,
  C_CHAR_1 CHAR(10) CHARACTER SET NONE, C_VAR_1 VARCHAR(20) CHARACTER SET NONE,
  C_CHAR_U CHAR(10) CHARACTER SET UTF8, C_VAR_U VARCHAR(20) CHARACTER SET UTF8,
  C_CODE D_CODE,
  C_BOOL BOOLEAN,
  C_TEXT BLOB SUB_TYPE TEXT SEGMENT SIZE 80, C_BIN BLOB SUB_TYPE BINARY,
  C_ARR INTEGER [1:4],
  C_DEF VARCHAR(10) DEFAULT 'dflt',
  C_COMP COMPUTED BY (C_INT * 2));
INSERT INTO ALL_TYPES (ID, C_CODE) VALUES (1, 'NUL');
INSERT INTO ALL_TYPES VALUES (2, -32768, -2147483648, -9223372036854775808, -99.99, -123456.789,
  -99999999999999.9999, -9999999.99, -9999999999999999.99, -1.5, -1.5e-25, -2.5e300,
  DATE '0001-01-01', TIME '00:00:00', TIMESTAMP '1858-11-17 00:00:00.0001',
  'O''Brien', 'it''s ''quoted''', 'Grüße', 'жёлтый цвет', 'A''B', FALSE,
  'short text', x'00FF0A41', NULL, 'given');
INSERT INTO ALL_TYPES VALUES (3, 32767, 2147483647, 9223372036854775807, 0.05, 0.001,
  0.0001, 0.01, 12345678901234.56, 1234567.25, 3.14159265358979, 1.0e-300,
  DATE '9999-12-31', TIME '23:59:59.9999', TIMESTAMP '2024-02-29 13:05:09.5',
  '  lead', 'trail   ', '€', 'mixed ü and ß', 'ABC', TRUE,
  NULL, NULL, NULL, NULL);
CREATE TABLE "Mixed Case" ("lower" INTEGER, "with space" VARCHAR(5), "it's" CHAR(2));
INSERT INTO "Mixed Case" VALUES (1, 'a b', 'q''');
CREATE TABLE EMPTY_ONE (A INTEGER NOT NULL, B VARCHAR(3));
CREATE VIEW V_TYPES (ID, C_INT) AS SELECT ID, C_INT FROM ALL_TYPES;
CREATE VIEW V_MIXED AS SELECT * FROM "Mixed Case";
COMMIT;
-- A table altered between inserts: every row keeps the format it was written with.
CREATE TABLE EVOLVING (ID INTEGER NOT NULL, A VARCHAR(10), B INTEGER);
COMMIT;
INSERT INTO EVOLVING VALUES (1, 'one', 10);
INSERT INTO EVOLVING VALUES (2, NULL, 20);
COMMIT;
ALTER TABLE EVOLVING ADD C NUMERIC(9,2);
COMMIT;
INSERT INTO EVOLVING VALUES (3, 'three', 30, 3.25);
COMMIT;
ALTER TABLE EVOLVING DROP A;
ALTER TABLE EVOLVING ADD D VARCHAR(5);
COMMIT;
INSERT INTO EVOLVING VALUES (4, 40, 4.5, 'four');
COMMIT;
ALTER TABLE EVOLVING ALTER D TYPE VARCHAR(30);
COMMIT;
INSERT INTO EVOLVING VALUES (5, 50, -5.75, 'five is longer than before');
UPDATE EVOLVING SET C = 2.5 WHERE ID = 2;
COMMIT;
)";

// A column whose type was changed: rows written before hold the old type.
const char kRetypedScript[] = R"(
CREATE TABLE RETYPED (ID INTEGER NOT NULL, B INTEGER, C CHAR(3));
COMMIT;
INSERT INTO RETYPED VALUES (1, -7, 'abc');
COMMIT;
ALTER TABLE RETYPED ALTER B TYPE BIGINT;
ALTER TABLE RETYPED ALTER C TYPE CHAR(8);
COMMIT;
INSERT INTO RETYPED VALUES (2, 5000000000, 'abcdefgh');
COMMIT;
)";

// The database is built on the first call and shared by the tests of the fixture, so they must
// only read it. A failed build is remembered as an empty path, which SetUp turns into a failure.
const std::string& TablesDatabase() {
  static const std::string path = [] {
    const std::string db = fbtest::TempDir() + "/tables.fdb";
    if (!fbtest::CreateDatabase(db, kTablesScript, 4096, "UTF8")) return std::string();
    return db;
  }();
  return path;
}

// What the table pass handed to one table's Create.
struct RecordedTable {
  TableProperties properties;                  // columns and formats as gathered
  std::vector<std::vector<std::string>> rows;  // values by column, as RowText renders them
  // Raised together with each row added to rows, so the two agree.
  int64_t rowCount = 0;
};

// Days between 1858-11-17 and 0001-01-01... are not needed: dates are compared as the
// stored day numbers, which the engine gives as DATE - DATE '1858-11-17'.
std::string ValueText(CTable& table, const FieldInfo& column) {
  // A computed column has no stored value to read; the engine side puts an empty text in the same
  // place.
  if (column.computed) return "";
  // Nulls are looked up by field id, not by position in the list: after a column is dropped, as in
  // EVOLVING, the two no longer match.
  if (table.IsNull(column.fieldId)) return "<null>";
  uint8_t value[160] = {};
  // A failed read becomes a marker text, so it shows up as a differing row in the comparison
  // instead of ending the walk.
  if (table.GetFieldValue(column, value) != kOk) return "?";
  switch (column.typeCode) {
    case kTypeChar:
    case kTypeVarchar:
      // Trailing blanks are cut here and in EngineText, so CHAR padding does not matter. It also
      // means that the blanks at the end of 'trail   ' are not compared.
      return cattest::TrimRight(cattest::Undoubled(reinterpret_cast<char*>(value)));
    case kTypeSmallint:
      return std::to_string(static_cast<int16_t>(ods::Get16(value)));
    case kTypeInteger:
      return std::to_string(static_cast<int32_t>(ods::Get32(value)));
    case kTypeNumeric:
    case kTypeDecimal: {
      // The buffer holds a 64-bit integer followed at byte 8 by a 16-bit scale, zero or negative
      // for decimals. For -99.99 in C_NUM4 that is -9999 and -2, which gives "-99.99".
      const int64_t v = static_cast<int64_t>(ods::Get64(value));
      const int scale = -static_cast<int16_t>(ods::Get16(value + 8));
      // With no decimal places the integer is already the text, and inserting a point would be
      // wrong.
      if (scale <= 0) return std::to_string(v);
      const bool negative = v < 0;
      // Negating the lowest 64-bit value would overflow, so one is added before the sign is turned
      // and given back in unsigned arithmetic: -9999 becomes 9998, then 9999.
      std::string digits = std::to_string(negative ? -(v + 1) + 1ULL : static_cast<uint64_t>(v));
      if (negative && v == INT64_MIN) digits = "9223372036854775808";
      while (digits.size() <= static_cast<size_t>(scale)) digits.insert(0, "0");
      // The padding above leaves at least one digit before the point: 0.05 with two decimals is
      // stored as 5, padded to "005", and becomes "0.05".
      digits.insert(digits.size() - scale, ".");
      return (negative ? "-" : "") + digits;
    }
    case kTypeFloat: {
      float f;
      std::memcpy(&f, value, 4);
      char text[40];
      // Six significant digits are what a 4-byte float reliably keeps, so 3.14159265358979 reads
      // "3.14159". EngineText prints with the same format, and the two must be changed together.
      std::snprintf(text, sizeof text, "%.6g", f);
      return text;
    }
    case kTypeDouble: {
      double d;
      std::memcpy(&d, value, 8);
      char text[40];
      std::snprintf(text, sizeof text, "%.14g", d);
      return text;
    }
    case kTypeDate:
      // The day number is signed because dates before 1858-11-17 count backwards; 0001-01-01 is
      // negative.
      return std::to_string(static_cast<int32_t>(ods::Get32(value)));
    case kTypeTime:
      // Time is counted in units of a tenth of a millisecond, 10000 to the second, which is why
      // EngineExpression multiplies milliseconds by 10.
      return std::to_string(ods::Get32(value));
    case kTypeTimestamp:
      // Day number first, then time of day at byte 4. TIMESTAMP '2024-02-29 13:05:09.5' gives
      // "60369 471095000", since 13:05:09.5 is 47109.5 seconds.
      return std::to_string(static_cast<int32_t>(ods::Get32(value))) + " " +
             std::to_string(ods::Get32(value + 4));
    // EngineText passes booleans through unchanged, so these words have to match the engine's
    // output exactly.
    case kTypeBoolean:
      return value[0] ? "<true>" : "<false>";
    case kTypeBlob: {
      // The column value is only the blob's id; the content is fetched through it here. A null
      // blob has already returned "<null>" above.
      const BlobData* blob = table.ReadBlob(value);
      if (blob == nullptr) return "?blob";
      if (column.subType == 1) return std::string(blob->text(), blob->size());
      // Binary content is shown as upper-case hex, the form in which isql prints OCTETS text:
      // x'00FF0A41' becomes "00FF0A41".
      std::string hex;
      char byte[3];
      for (uint32_t i = 0; i < blob->size(); ++i) {
        std::snprintf(byte, sizeof byte, "%02X", blob->data()[i]);
        hex += byte;
      }
      return hex;
    }
    default:
      return "?type";
  }
}

// Takes the place of the table the pass would otherwise create, and copies what it was given and
// can read into a map it does not own. The map must outlive the calls to Create.
class RecordingTable : public CTable {
 public:
  explicit RecordingTable(std::map<std::string, RecordedTable>* out) : out_(out) {}
  int Create() override {
    // The entry is made before any row is read, so a table without rows, such as EMPTY_ONE, is
    // still recorded as found.
    RecordedTable& recorded = (*out_)[properties.name];
    // Copied before LayoutColumns can run, so the record keeps the columns and formats as the pass
    // gathered them.
    recorded.properties = properties;
    // Without a stored format there is nothing that says where the values lie in a record, so the
    // layout is worked out from the columns before the first row is read.
    if (properties.formats.empty()) LayoutColumns();
    // Only kBreak stops the walk here. Any other result goes on to AtEnd, which ends the loop at
    // once for an empty table.
    const int r = MoveFirst(true);
    if (r == kBreak) return kBreak;
    while (!AtEnd()) {
      std::vector<std::string> row;
      // Array and computed columns get an empty text instead of being left out, so that index i in
      // a row still means column i.
      for (const FieldInfo& column : properties.columns)
        row.push_back(column.isArray || column.computed ? "" : ValueText(*this, column));
      recorded.rows.push_back(std::move(row));
      ++recorded.rowCount;
      if (MoveNext(true) == kBreak) return kBreak;
    }
    return kOk;
  }

 private:
  std::map<std::string, RecordedTable>* out_;
};

class RecordingCatalog : public CCatalog {
 public:
  // The tables write into this catalog's own map, so the recorded rows can be read for as long as
  // the catalog returned by RunTablePass is kept.
  CTable* NewUserTable() override { return new RecordingTable(&tables); }
  // Keyed by the name as the catalog hands it out, with apostrophes doubled; use Undoubled before
  // comparing a key with the engine's name.
  std::map<std::string, RecordedTable> tables;
};

// Opens the system tables and then runs the pass over RDB$RELATIONS, which asks NewUserTable for a
// table and calls its Create. The result is that of the opening if it failed, otherwise that of
// the pass.
std::unique_ptr<RecordingCatalog> RunTablePass(const std::string& path, int* result) {
  cattest::NewCatalog(path);  // sets the version
  auto catalog = std::make_unique<RecordingCatalog>();
  // Each byte becomes one UTF-16 unit, which holds for ASCII paths.
  std::u16string wide(path.begin(), path.end());
  *result = catalog->OpenAllSystemTables(wide.c_str(), u"");
  // The counters are global to the process. They are cleared after opening and before the pass, so
  // that TableCount and ProgressStep describe this run and not an earlier test's.
  qyv_gl.ResetCounters();
  if (*result == kOk) *result = catalog->m_RDB$RELATIONS.Create();
  return catalog;
}

// The engine's text of a column, in the forms ValueText renders.
std::string EngineExpression(const FieldInfo& column, const std::string& quoted) {
  // Changes the question instead of the answer: types that the engine would print as formatted
  // dates or times are asked for as the raw numbers that ValueText returns. A change to a case in
  // one needs the same change in the other.
  switch (column.typeCode) {
    case kTypeDate:
      return "CAST(" + quoted + " AS DATE) - DATE '1858-11-17'";
    case kTypeTime:
      return "CAST(DATEDIFF(MILLISECOND FROM TIME '00:00:00' TO " + quoted + ") * 10 AS BIGINT)";
    case kTypeTimestamp:
      return "(CAST(" + quoted +
             " AS DATE) - DATE '1858-11-17') || ' ' || CAST(DATEDIFF(MILLISECOND "
             "FROM TIME '00:00:00' TO CAST(" +
             quoted + " AS TIME)) * 10 AS BIGINT)";
    case kTypeBlob:
      // The cast to OCTETS makes the engine return binary content as text that isql prints in hex;
      // it limits such a blob to 8000 bytes.
      return column.subType == 1 ? quoted
                                 : "CAST(" + quoted + " AS VARCHAR(8000) CHARACTER SET OCTETS)";
    default:
      return quoted;
  }
}

// Makes a delimited identifier, needed for names with lower case, spaces or apostrophes. It
// expects the plain name, so callers undo the catalog's doubling first.
std::string Quoted(const char* name) {
  std::string out = "\"";
  for (const char* p = name; *p; ++p) out += *p == '"' ? std::string("\"\"") : std::string(1, *p);
  return out + "\"";
}

std::string EngineText(const FieldInfo& column, const std::string& text) {
  // Checked before the number cases, where strtod would turn "<null>" into 0.
  if (text == "<null>") return text;
  // The engine prints floating-point numbers with its own count of digits, so the text is parsed
  // and printed again in ValueText's format. A FLOAT also goes through a 4-byte float, to be
  // rounded as the stored value was.
  if (column.typeCode == kTypeFloat || column.typeCode == kTypeDouble) {
    char out[40];
    if (column.typeCode == kTypeFloat)
      std::snprintf(out, sizeof out, "%.6g",
                    static_cast<float>(std::strtod(text.c_str(), nullptr)));
    else
      std::snprintf(out, sizeof out, "%.14g", std::strtod(text.c_str(), nullptr));
    return out;
  }
  if (column.typeCode == kTypeChar || column.typeCode == kTypeVarchar)
    return cattest::TrimRight(text);
  return text;
}

class UserTables : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must come before TablesDatabase, which needs the engine to build the file.
    if (!fbtest::Available()) GTEST_SKIP() << fbtest::UnavailableReason();
    ASSERT_FALSE(TablesDatabase().empty());
  }
};

TEST_F(UserTables, EveryTableAndColumnIsFoundAsTheEngineDescribesIt) {
  int result = -1;
  auto catalog = RunTablePass(TablesDatabase(), &result);
  ASSERT_EQ(result, kOk);

  auto engineTables =
      fbtest::Select(TablesDatabase(),
                     "SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG = 0 "
                     "AND RDB$VIEW_BLR IS NULL ORDER BY 1");
  std::vector<std::string> expectedNames, foundNames;
  for (const auto& row : engineTables) expectedNames.push_back(row[0]);
  // The views are left out of the engine's query, so a view recorded as a table would appear here
  // as an extra name.
  for (const auto& [name, table] : catalog->tables) foundNames.push_back(cattest::Undoubled(name));
  std::sort(foundNames.begin(), foundNames.end());
  EXPECT_EQ(foundNames, expectedNames);  // views are not tables
  // The script makes four tables and two views, so the count is 4 and the step checked next is 90
  // / (4 + 2) = 15.
  EXPECT_EQ(qyv_gl.TableCount, static_cast<int>(expectedNames.size()));
  // 90 points spread over the relations of id 128 and more, views included.
  EXPECT_FLOAT_EQ(qyv_gl.ProgressStep, static_cast<float>(90.0 / (expectedNames.size() + 2)));

  for (const auto& [name, table] : catalog->tables) {
    const std::string plain = cattest::Undoubled(name);
    std::string literal;
    // The plain name goes into an SQL string literal, where an apostrophe has to be doubled.
    for (char c : plain) literal += c == '\'' ? std::string("''") : std::string(1, c);
    // Type 261 is a blob: its length is expected to be the segment length and its character length
    // 8, the size of a blob id. For other types without a character length the byte length stands
    // in. Sorting by position lines the rows up with the catalog's columns.
    auto engine = fbtest::Select(
        TablesDatabase(),
        "SELECT TRIM(rf.RDB$FIELD_NAME), TRIM(rf.RDB$FIELD_SOURCE), rf.RDB$FIELD_POSITION, "
        "rf.RDB$FIELD_ID, f.RDB$FIELD_TYPE, f.RDB$FIELD_SUB_TYPE, "
        "IIF(f.RDB$FIELD_TYPE = 261, f.RDB$SEGMENT_LENGTH, f.RDB$FIELD_LENGTH), "
        "COALESCE(f.RDB$FIELD_PRECISION, 0), f.RDB$FIELD_SCALE, "
        "IIF(f.RDB$FIELD_TYPE = 261, 8, COALESCE(NULLIF(f.RDB$CHARACTER_LENGTH, 0), "
        "f.RDB$FIELD_LENGTH)), "
        "COALESCE(rf.RDB$NULL_FLAG, 0), IIF(f.RDB$COMPUTED_SOURCE IS NULL, 0, 1) "
        "FROM RDB$RELATION_FIELDS rf JOIN RDB$FIELDS f ON f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE "
        "WHERE rf.RDB$RELATION_NAME = '" +
            literal + "' ORDER BY rf.RDB$FIELD_POSITION");
    const auto& columns = table.properties.columns;
    // Has to stop the test on a difference, because the loop below uses one index for both lists.
    ASSERT_EQ(columns.size(), engine.size()) << plain;
    EXPECT_EQ(table.properties.systemFlag, 0);
    for (size_t i = 0; i < columns.size(); ++i) {
      const FieldInfo& c = columns[i];
      const auto& e = engine[i];
      const std::string where = plain + "." + e[0];
      EXPECT_EQ(cattest::Undoubled(c.name), e[0]) << where;
      EXPECT_EQ(cattest::Undoubled(c.domain), e[1]) << where;
      EXPECT_EQ(std::to_string(c.position), e[2]) << where;
      EXPECT_EQ(std::to_string(c.fieldId), e[3]) << where;
      EXPECT_EQ(std::to_string(c.rdbType), e[4]) << where;
      EXPECT_EQ(std::to_string(c.subType), e[5] == "<null>" ? "0" : e[5]) << where;
      EXPECT_EQ(std::to_string(c.length), e[6]) << where;
      // A NUMERIC stored without precision gets its scale's digits.
      const int precision = std::stoi(e[7]);
      const int scale = std::stoi(e[8]);
      // With precision 0 and scale -2 the expected precision is 0 + 2 = 2; D_MONEY, with 15 and
      // -2, keeps 15.
      EXPECT_EQ(c.precision, -scale > precision ? precision - scale : precision) << where;
      EXPECT_EQ(std::to_string(c.scale), e[8]) << where;
      EXPECT_EQ(std::to_string(c.charLength), e[9]) << where;
      EXPECT_EQ(std::to_string(c.notNull), e[10]) << where;
      EXPECT_EQ(std::to_string(c.computed), e[11]) << where;
      EXPECT_NE(c.typeCode, kTypeUnknown) << where;
    }
  }

  const auto& all = catalog->tables.at("ALL_TYPES").properties.columns;
  // Returns a copy of the named column. The name must exist in ALL_TYPES, as the search result is
  // used without a check.
  auto column = [&](const char* name) {
    return *std::find_if(all.begin(), all.end(),
                         [&](const FieldInfo& c) { return std::strcmp(c.name, name) == 0; });
  };
  EXPECT_EQ(column("C_CHAR_U").length, 40);  // bytes of 10 UTF8 characters
  EXPECT_EQ(column("C_CHAR_U").charLength, 10);
  EXPECT_EQ(column("C_TEXT").length, 80);
  EXPECT_EQ(column("C_BOOL").typeCode, kTypeBoolean);
  EXPECT_EQ(column("C_NUM18").typeCode, kTypeNumeric);
  EXPECT_EQ(column("C_DEC9").typeCode, kTypeDecimal);
  EXPECT_EQ(column("C_DEF").defaultSource, "DEFAULT 'dflt'");
  EXPECT_EQ(column("C_COMP").computed, 1);
  EXPECT_EQ(column("C_CODE").notNull, 0);  // NOT NULL of the domain, not of the column
  EXPECT_EQ(column("ID").notNull, 1);
}

// Every recorded row of every table equals a row the engine returns for it.
void ExpectRowsAsTheEngineReadsThem(const std::string& db, const RecordingCatalog& catalog) {
  for (const auto& [name, table] : catalog.tables) {
    std::string select;
    for (const FieldInfo& c : table.properties.columns) {
      // Skipped columns are still selected, as an empty literal, so that each result row has one
      // value per column and can be indexed like the column list.
      const bool skipped = c.computed || c.rdbType == 0;
      const std::string quoted = Quoted(cattest::Undoubled(c.name).c_str());
      select += (select.empty() ? "SELECT " : ", ") +
                (skipped ? std::string("''") : EngineExpression(c, quoted));
    }
    select += " FROM " + Quoted(cattest::Undoubled(name).c_str());
    std::vector<std::vector<std::string>> expected;
    for (auto& row : fbtest::Select(db, select)) {
      std::vector<std::string> values;
      for (size_t i = 0; i < row.size(); ++i) {
        const FieldInfo& c = table.properties.columns[i];
        values.push_back(c.computed ? "" : EngineText(c, row[i]));
      }
      expected.push_back(values);
    }
    // Array columns hold an array id, which isql does not show.
    std::vector<std::vector<std::string>> decoded = table.rows;
    // Both sides are blanked in place, which is why decoded is a copy of the recorded rows and not
    // a reference to them.
    for (auto* rows : {&expected, &decoded})
      for (auto& row : *rows)
        for (size_t i = 0; i < row.size(); ++i)
          if (std::strcmp(table.properties.columns[i].name, "C_ARR") == 0) row[i] = "";
    // The SELECT has no ORDER BY, so both sides are sorted first. Comparing whole lists also
    // catches rows that the engine returns and the walk missed.
    EXPECT_EQ(cattest::SortedRows(decoded), cattest::SortedRows(expected)) << name;
  }
}

// EVOLVING gets its formats from CREATE TABLE and the four ALTER TABLE statements after it. Row 2
// is written in the first and, by the final UPDATE, again in the last.
TEST_F(UserTables, EveryRowReadsThroughItsOwnFormatAsTheEngineReadsIt) {
  int result = -1;
  auto catalog = RunTablePass(TablesDatabase(), &result);
  ASSERT_EQ(result, kOk);
  // EVOLVING was written in five formats.
  EXPECT_GE(catalog->tables.at("EVOLVING").properties.formats.size(), 5u);
  EXPECT_EQ(catalog->tables.at("ALL_TYPES").rowCount, 3);
  EXPECT_EQ(catalog->tables.at("EMPTY_ONE").rowCount, 0);
  ExpectRowsAsTheEngineReadsThem(TablesDatabase(), *catalog);
}

// Rows written before a column's type changed hold the old type: they are read by the
// descriptor of their own format and converted to the column's type of now, with the
// types, lengths and scales the catalog gives.
TEST(UserTablesRetyped, RowsOfAnOlderFormatKeepTheirColumnsOldType) {
  if (!fbtest::Available()) GTEST_SKIP() << fbtest::UnavailableReason();
  const std::string db = fbtest::TempDir() + "/retyped.fdb";
  ASSERT_TRUE(fbtest::CreateDatabase(db, kRetypedScript, 4096, "UTF8"));
  // The first two rows are written before all four columns change type at once. N goes from two
  // decimals to one, so -12.35 and 0.05 cannot be returned as stored, and T turns the number -7
  // into text. Row 3 holds values that only the new types can take.
  ASSERT_TRUE(fbtest::RunScript(db, R"(
CREATE TABLE WIDER (ID INTEGER NOT NULL, S SMALLINT, V VARCHAR(5), N NUMERIC(4,2), T INTEGER);
COMMIT;
INSERT INTO WIDER VALUES (1, -2, 'it''s', -12.35, -7);
INSERT INTO WIDER VALUES (2, NULL, NULL, 0.05, NULL);
COMMIT;
ALTER TABLE WIDER ALTER S TYPE INTEGER, ALTER V TYPE VARCHAR(30), ALTER N TYPE NUMERIC(18,1),
  ALTER T TYPE VARCHAR(12);
COMMIT;
INSERT INTO WIDER VALUES (3, 100000, 'longer than five', 123456789.5, 'text');
)"));
  int result = -1;
  auto catalog = RunTablePass(db, &result);
  ASSERT_EQ(result, kOk);
  EXPECT_EQ(catalog->tables.at("WIDER").rowCount, 3);
  ExpectRowsAsTheEngineReadsThem(db, *catalog);
}

// The DELETE removes IDs 7, 1007 and so on up to 99007, 100 rows in all, so 99900 should remain
// and deleted records must be passed over during the walk.
TEST(UserTablesLarge, AHundredThousandRowsAreWalkedCompletely) {
  if (!fbtest::Available()) GTEST_SKIP() << fbtest::UnavailableReason();
  const std::string db = fbtest::TempDir() + "/large.fdb";
  ASSERT_TRUE(fbtest::CreateDatabase(db, R"(
CREATE TABLE BIG (ID INTEGER NOT NULL, V VARCHAR(40), N NUMERIC(18,2));
COMMIT;
SET TERM ^;
EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN
  WHILE (I < 100000) DO BEGIN
    INSERT INTO BIG VALUES (:I, 'row ' || :I, :I * 1.25);
    I = I + 1;
  END
END^
SET TERM ;^
DELETE FROM BIG WHERE MOD(ID, 1000) = 7;
)",
                                     4096, "UTF8"));
  int result = -1;
  auto catalog = RunTablePass(db, &result);
  ASSERT_EQ(result, kOk);
  const RecordedTable& big = catalog->tables.at("BIG");
  const auto count = fbtest::Select(db, "SELECT COUNT(*), SUM(ID) FROM BIG");
  ASSERT_EQ(count.size(), 1u);
  EXPECT_EQ(std::to_string(big.rowCount), count[0][0]);
  // The sum catches a row read twice in place of a lost one, which the count would not show. It
  // comes to 4994999300, too large for 32 bits.
  int64_t sum = 0;
  for (const auto& row : big.rows) sum += std::stoll(row[0]);
  EXPECT_EQ(std::to_string(sum), count[0][1]);

  // The same table, opened on its own, counts the same.
  auto other = cattest::OpenCatalog(db, &result);
  ASSERT_EQ(result, kOk);
  // User relations are numbered from 128, and BIG is the only table in this database.
  const int16_t id = 128;
  ASSERT_EQ(other->m_RDB$RELATIONS.Locate(CRdbRELATIONS::kRelationId, &id, true), kOk);
  auto table = other->OpenUserTable(128);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(std::to_string(table->CountRows()), count[0][0]);
}

}  // namespace
