// The system tables of databases made by the engine, decoded by the catalog and
// compared with what the engine itself returns, value by value.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

#include "catalog/catalog.h"
#include "catalog_test_util.h"
#include "run/run_state.h"
#include "support/firebird.h"

namespace {

// A catalog with something in nearly every system table: domains, a quoted table,
// constraints of every kind, an index, a view, a procedure, table, database and DDL
// triggers (64-bit trigger types), an exception whose message is longer than the old
// 78 bytes, a generator, an external function, a role, grants and comments.
const char kCatalogScript[] = R"(
CREATE DOMAIN D_POSITIVE AS INTEGER CHECK (VALUE > 0);
CREATE DOMAIN D_NAME AS VARCHAR(40) CHARACTER SET UTF8 DEFAULT 'none' NOT NULL;
CREATE EXCEPTION E_FAIL 'It''s a failure whose message is longer than seventy-eight bytes, the old limit of the list';
CREATE SEQUENCE G_ONE;
ALTER SEQUENCE G_ONE RESTART WITH 42;
CREATE TABLE CUSTOMER (ID INTEGER NOT NULL PRIMARY KEY, NAME D_NAME, CODE CHAR(5) UNIQUE,
  RATE NUMERIC(9,2) DEFAULT 1.5, NOTE BLOB SUB_TYPE TEXT, TOTAL COMPUTED BY (ID * 2));
CREATE TABLE "order" (ID BIGINT NOT NULL, CUSTOMER_ID INTEGER REFERENCES CUSTOMER(ID) ON DELETE CASCADE,
  AMOUNT D_POSITIVE, CONSTRAINT PK_ORDER PRIMARY KEY (ID), CONSTRAINT CK_AMOUNT CHECK (AMOUNT < 1000000));
CREATE DESCENDING INDEX IX_RATE ON CUSTOMER (RATE, CODE);
CREATE VIEW V_CUSTOMER (ID, NAME) AS SELECT ID, NAME FROM CUSTOMER;
CREATE ROLE R_READER;
GRANT SELECT ON CUSTOMER TO R_READER;
GRANT UPDATE (NAME) ON CUSTOMER TO USER1 WITH GRANT OPTION;
GRANT R_READER TO USER2;
DECLARE EXTERNAL FUNCTION F_ABS DOUBLE PRECISION RETURNS DOUBLE PRECISION BY VALUE
  ENTRY_POINT 'IB_UDF_abs' MODULE_NAME 'ib_udf';
COMMENT ON TABLE CUSTOMER IS 'Customers';
SET TERM ^;
CREATE PROCEDURE P_ADD (A INTEGER, B INTEGER) RETURNS (C INTEGER) AS BEGIN C = A + B; SUSPEND; END^
CREATE TRIGGER T_CUSTOMER_BI FOR CUSTOMER ACTIVE BEFORE INSERT POSITION 3 AS
BEGIN IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(G_ONE, 1); END^
CREATE TRIGGER T_CONNECT ACTIVE ON CONNECT AS BEGIN END^
CREATE TRIGGER T_DDL ACTIVE BEFORE ANY DDL STATEMENT AS BEGIN END^
SET TERM ;^
INSERT INTO CUSTOMER (ID, NAME, CODE, RATE, NOTE) VALUES (1, 'O''Brien', 'A1', 2.25, 'first');
INSERT INTO "order" VALUES (10, 1, 500);
SET STATISTICS INDEX IX_RATE;
)";

const std::string& CatalogDatabase() {
  static const std::string path = [] {
    const std::string db = fbtest::TempDir() + "/catalog.fdb";
    if (!fbtest::CreateDatabase(db, kCatalogScript, 4096, "UTF8")) return std::string();
    return db;
  }();
  return path;
}

class SystemTables : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fbtest::Available()) GTEST_SKIP() << fbtest::UnavailableReason();
    ASSERT_FALSE(CatalogDatabase().empty());
  }
};

TEST_F(SystemTables, EveryColumnOfEverySystemTableReadsAsTheEngineReadsIt) {
  int result = -1;
  auto catalog = cattest::OpenCatalog(CatalogDatabase(), &result);
  ASSERT_EQ(result, kOk);
  // Firebird 3 widened or moved columns in about half of the tables.
  EXPECT_GT(catalog->describedColumns, 10);

  for (uint16_t id = 1; id <= 31; ++id) {
    CSysTable& table = *catalog->SystemTable(id);
    std::string select;
    std::vector<uint32_t> compared;
    for (uint32_t c = 0; c < table.properties.columnCount(); ++c) {
      const FieldInfo& column = table.properties.columns[c];
      if (column.typeCode == kTypeBlob || column.typeCode == kTypeTimestamp) continue;
      select += (select.empty() ? "SELECT " : ", ") + std::string(column.name);
      compared.push_back(c);
    }
    select += std::string(" FROM ") + table.properties.name;

    std::vector<std::vector<std::string>> engine = fbtest::Select(CatalogDatabase(), select);
    for (auto& row : engine)
      for (size_t i = 0; i < row.size(); ++i)
        row[i] = cattest::EngineValueText(table.properties.columns[compared[i]], row[i]);

    std::vector<std::vector<std::string>> ours;
    for (table.MoveFirst(true); !table.AtEnd(); table.MoveNext(true)) {
      std::vector<std::string> row;
      for (uint32_t c : compared) row.push_back(cattest::SystemValueText(table, c));
      ours.push_back(row);
    }
    const auto expected = cattest::SortedRows(engine);
    const auto decoded = cattest::SortedRows(ours);
    EXPECT_EQ(decoded.size(), expected.size()) << table.properties.name;
    std::vector<std::string> missing, extra;
    std::set_difference(expected.begin(), expected.end(), decoded.begin(), decoded.end(),
                        std::back_inserter(missing));
    std::set_difference(decoded.begin(), decoded.end(), expected.begin(), expected.end(),
                        std::back_inserter(extra));
    EXPECT_TRUE(missing.empty() && extra.empty())
        << table.properties.name << ": " << missing.size() << " engine rows not decoded, e.g. "
        << (missing.empty() ? "" : missing[0]) << "\n  decoded instead, e.g. "
        << (extra.empty() ? "" : extra[0]);
  }
}

// The current-row fields hold what the columns hold, in the widths Firebird 3 uses.
TEST_F(SystemTables, CurrentRowFieldsHoldTheRowsValues) {
  int result = -1;
  auto catalog = cattest::OpenCatalog(CatalogDatabase(), &result);
  ASSERT_EQ(result, kOk);
  const std::string db = CatalogDatabase();

  // 64-bit trigger types (DDL triggers do not fit 32 bits).
  auto triggers =
      fbtest::Select(db,
                     "SELECT TRIM(RDB$TRIGGER_NAME), RDB$TRIGGER_TYPE, RDB$TRIGGER_SEQUENCE "
                     "FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME STARTING WITH 'T_'");
  ASSERT_EQ(triggers.size(), 3u);
  CRdbTRIGGERS& t = catalog->m_RDB$TRIGGERS;
  for (const auto& row : triggers) {
    const std::string name = row[0];
    ASSERT_EQ(t.Locate(CRdbTRIGGERS::kTriggerName, name.c_str(), true), kOk) << name;
    t.FillRow();
    EXPECT_EQ(std::to_string(t.RDB$TRIGGER_TYPE), row[1]) << name;
    EXPECT_EQ(std::to_string(t.RDB$TRIGGER_SEQUENCE), row[2]) << name;
    EXPECT_STREQ(t.RDB$TRIGGER_NAME, name.c_str());
  }

  // A message longer than 78 bytes, whole and with its apostrophe doubled.
  CRdbEXCEPTIONS& e = catalog->m_RDB$EXCEPTIONS;
  ASSERT_EQ(e.MoveFirstFill(), kOk);
  EXPECT_STREQ(e.RDB$EXCEPTION_NAME, "E_FAIL");
  EXPECT_STREQ(e.RDB$MESSAGE,
               "It''s a failure whose message is longer than seventy-eight bytes, the old limit of "
               "the list");

  // Entry point and module name after the widened columns.
  CRdbFUNCTIONS& f = catalog->m_RDB$FUNCTIONS;
  ASSERT_EQ(f.Locate(CRdbFUNCTIONS::kFunctionName, "F_ABS", true), kOk);
  f.FillRow();
  EXPECT_STREQ(f.RDB$MODULE_NAME, "ib_udf");
  EXPECT_STREQ(f.RDB$ENTRYPOINT, "IB_UDF_abs");
  EXPECT_EQ(f.RDB$RETURN_ARGUMENT, 0);

  // The database's default character set, after the first (blob) column.
  catalog->m_RDB$DATABASE.MoveFirstFill();
  EXPECT_STREQ(catalog->m_RDB$DATABASE.RDB$CHARACTER_SET_NAME, "UTF8");

  // Domain details after RDB$SYSTEM_FLAG and RDB$EDIT_STRING.
  CRdbFIELDS& d = catalog->m_RDB$FIELDS;
  ASSERT_EQ(d.Locate(CRdbFIELDS::kFieldName, "D_NAME", true), kOk);
  d.FillRow();
  EXPECT_EQ(d.RDB$FIELD_TYPE, 37);
  EXPECT_EQ(d.RDB$FIELD_LENGTH, 160);
  EXPECT_EQ(d.RDB$CHARACTER_LENGTH, 40);
  EXPECT_EQ(d.RDB$CHARACTER_SET_ID, 4);  // UTF8
  EXPECT_EQ(d.RDB$NULL_FLAG, 1);
  EXPECT_EQ(d.RDB$SYSTEM_FLAG, 0);
  const BlobData* defaultSource = d.ReadBlobColumn(CRdbFIELDS::kDefaultSource);
  ASSERT_NE(defaultSource, nullptr);
  EXPECT_EQ(std::string(defaultSource->text(), defaultSource->size()), "DEFAULT 'none'");

  // Walking a table again reads nothing from the file: the pages are in memory.
  catalog->CloseFiles();
  EXPECT_EQ(d.Locate(CRdbFIELDS::kFieldName, "D_POSITIVE", true), kOk);
  CRdbRELATIONS& r = catalog->m_RDB$RELATIONS;
  EXPECT_EQ(r.Locate(CRdbRELATIONS::kRelationName, "order", true), kOk);
}

TEST_F(SystemTables, RelationFieldsLogLinesListTheEnginesRows) {
  const std::string logPath = fbtest::TempDir() + "/relation_fields.log";
  std::vector<std::string> lines;
  {
    cattest::LogCapture capture(logPath);
    int result = -1;
    auto catalog = cattest::OpenCatalog(CatalogDatabase(), &result);
    ASSERT_EQ(result, kOk);
    lines = capture.Lines();
  }
  std::vector<std::string> logged;
  std::string total;
  bool listing = false;
  for (const std::string& line : lines) {
    if (line == "RDB$RELATION_FIELDS rows:")
      listing = true;
    else if (listing && line.rfind("table: ", 0) == 0)
      logged.push_back(line);
    else if (listing && line.rfind("Total number of rows in RDB$RELATION_FIELDS: ", 0) == 0) {
      total = line;
      listing = false;
    }
    EXPECT_EQ(line.find("[ERROR]"), std::string::npos) << line;
  }
  auto rows = fbtest::Select(CatalogDatabase(),
                             "SELECT TRIM(RDB$RELATION_NAME), TRIM(RDB$FIELD_NAME), "
                             "TRIM(RDB$FIELD_SOURCE) FROM RDB$RELATION_FIELDS");
  std::vector<std::string> expected;
  for (const auto& row : rows) {
    std::string relation = row[0];
    // The log shows names as the cursor hands them out: apostrophes doubled.
    expected.push_back("table: " + relation + "; field: " + row[1] + "; source: " + row[2]);
  }
  std::sort(expected.begin(), expected.end());
  std::sort(logged.begin(), logged.end());
  EXPECT_EQ(logged, expected);
  EXPECT_EQ(total, "Total number of rows in RDB$RELATION_FIELDS: " + std::to_string(rows.size()));
}

// The whole run through the host: the analysis opens the catalog and logs no error.
TEST_F(SystemTables, TheHostOpensTheDatabaseWithoutAnError) {
  const char* bin = std::getenv("QYV_BIN");
  const std::string host =
      std::string(bin != nullptr ? bin : QYV_BINARY_DIR "/bin") + "/qyv-recover";
  if (!std::filesystem::exists(host)) GTEST_SKIP() << "no " << host;
  const std::string folder = fbtest::TempDir() + "/host_run";
  const std::string log = fbtest::TempDir() + "/host_run.log";
  std::filesystem::remove_all(folder);
  std::filesystem::remove(log);
  const std::string command = "'" + host + "' --log '" + log + "' '" + CatalogDatabase() + "' '" +
                              folder + "' > /dev/null 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream in(log);
  std::string line;
  bool opened = false;
  while (std::getline(in, line)) {
    opened = opened || line == "Database was Opened!";
    EXPECT_EQ(line.find("[ERROR]"), std::string::npos) << line;
  }
  EXPECT_TRUE(opened);
}

}  // namespace
