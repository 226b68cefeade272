// The readers on damaged copies of a database that Firebird 3 made: the page scan, the
// catalog open, the cursor over every user and system table (fragment chains
// included), every column value and every blob, and the whole script generation.
// Each copy is damaged from a seed (damage_image.h), so a failure names the seed and
// the damage, and QYV_DAMAGE_SEED / QYV_DAMAGE_ITERATIONS run other or more copies.
//
// What must hold on every copy: the reads end (no hang: run_guard.h), no allocation
// is larger than the file can explain, and nothing crashes (run it in a sanitizer
// build to see memory errors). When the damage stays inside one page of user data,
// every row and blob that does not live on that page reads exactly as from the clean
// file, no row is handed out twice, and new rows appear only on the damaged page.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/catalog.h"
#include "damage_image.h"
#include "ods/layout.h"
#include "platform/codepage.h"
#include "run/run_state.h"
#include "run_guard.h"
#include "script/passes/database.h"
#include "support/firebird.h"

namespace {

using damage::Damage;
using damage::Image;
using damage::RecordKey;

// A read of a damaged copy of this small database takes milliseconds; this bound only
// separates slow from endless.
constexpr double kReadSeconds = 20;

// ITEMS fills several data pages with short rows of many types; NOTES has rows longer
// than a page (fragment chains over orphan pages) and blobs inside the record and on
// blob pages; BIG has blobs that need pointer pages (two levels). A few objects of
// every other kind give the script passes catalog rows to read.
constexpr const char* kSchema = R"SQL(
CREATE DOMAIN D_QTY AS SMALLINT DEFAULT 1 CHECK (VALUE >= 0);
CREATE GENERATOR G_ITEMS;
SET GENERATOR G_ITEMS TO 300;
CREATE EXCEPTION E_BAD 'bad item';
DECLARE EXTERNAL FUNCTION ADD_ONE INTEGER RETURNS INTEGER BY VALUE
  ENTRY_POINT 'add_one' MODULE_NAME 'damage_udf';
CREATE TABLE ITEMS (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(60), CODE CHAR(8),
  QTY D_QTY, PRICE NUMERIC(12,2), RATE DOUBLE PRECISION, BORN DATE, SEEN TIMESTAMP,
  FLAG BOOLEAN, BIGV BIGINT, AT_TIME TIME);
CREATE TABLE NOTES (ID INTEGER NOT NULL, ITEM INTEGER REFERENCES ITEMS (ID), TXT VARCHAR(16000),
  MEMO BLOB SUB_TYPE TEXT, RAW BLOB SUB_TYPE BINARY);
CREATE TABLE BIG (ID INTEGER, DATA BLOB SUB_TYPE BINARY);
CREATE INDEX NOTES_ID ON NOTES (ID);
CREATE VIEW CHEAP (ID, NAME) AS SELECT ID, NAME FROM ITEMS WHERE PRICE < 10;
CREATE ROLE CLERK;
GRANT SELECT ON ITEMS TO CLERK;
SET TERM ^;
CREATE PROCEDURE ITEM_COUNT RETURNS (N INTEGER) AS
BEGIN
  SELECT COUNT(*) FROM ITEMS INTO :N;
  SUSPEND;
END^
CREATE TRIGGER ITEMS_BI FOR ITEMS BEFORE INSERT AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(G_ITEMS, 1);
  IF (NEW.ID < 0) THEN EXCEPTION E_BAD;
END^
SET TERM ;^
COMMIT;
SET TERM ^;
EXECUTE BLOCK AS
DECLARE I INTEGER = 1;
DECLARE B BLOB SUB_TYPE BINARY;
BEGIN
  WHILE (I <= 300) DO BEGIN
    INSERT INTO ITEMS VALUES (:I, 'item ' || :I || LPAD('', MOD(:I, 30), 'x'), 'C' || MOD(:I, 97),
      MOD(:I, 300), :I * 1.25, :I / 7.0, DATEADD(:I DAY TO DATE '2001-02-03'),
      DATEADD(:I * 1000 SECOND TO TIMESTAMP '2020-01-01 10:00:00'), MOD(:I, 2) = 0, :I * 100000000000,
      DATEADD(:I * 100 SECOND TO TIME '08:00:00'));
    I = I + 1;
  END
  I = 1;
  WHILE (I <= 90) DO BEGIN
    INSERT INTO NOTES VALUES (:I, :I,
      IIF(MOD(:I, 3) = 0, LPAD('', 12000, 'L' || :I), 'short ' || :I),
      IIF(MOD(:I, 2) = 0, LPAD('', 9000, 'memo' || :I), 'tiny memo ' || :I),
      IIF(MOD(:I, 5) = 0, LPAD('', 20000, 'raw' || :I), NULL));
    I = I + 1;
  END
  B = LPAD('', 33000, 'abcdefghij');
  I = 0;
  WHILE (I < 7) DO BEGIN
    B = B || B;
    I = I + 1;
  END
  INSERT INTO BIG VALUES (1, :B);
  INSERT INTO BIG VALUES (2, LPAD('', 30000, 'big two'));
END^
SET TERM ;^
)SQL";

uint64_t Hash(const void* data, size_t size, uint64_t seed = 0) {
  return std::hash<std::string_view>{}(std::string_view(static_cast<const char*>(data), size)) * 31 + seed;
}

// Everything the readers got out of one file.
struct Snapshot {
  int opened = 0;                         // OpenAllSystemTables
  std::map<uint64_t, uint64_t> rows;      // RecordKey of a row -> hash of its record
  std::map<uint64_t, uint64_t> blobs;     // RecordKey of a blob record -> hash of the blob
  std::map<uint64_t, uint64_t> blobRow;   // blob -> the row that refers to it
  uint64_t repeatedRows = 0;              // record numbers handed out twice
  uint64_t firstRepeated = 0;             // the first of them
  size_t userTables = 0;
};

// Walks the table: every row, every column value, every blob the rows refer to.
void WalkTable(CTable& table, bool systemTable, Snapshot* snapshot) {
  static std::vector<uint8_t> value(2 * 0xFFFF + 64);
  const uint32_t relation = table.properties.relationId;
  int r = table.MoveFirst(true);
  while (r != kBreak && !table.AtEnd()) {
    const uint64_t row = RecordKey(relation, table.CurrentRecordNumber());
    uint64_t h = Hash(table.RecordBuffer(), table.RecordLength());
    h = Hash(table.RecordHeader() + ods::kRecFormatAt, 1, h) + table.RecordComplete();
    if (!snapshot->rows.emplace(row, h).second && snapshot->repeatedRows++ == 0) snapshot->firstRepeated = row;
    for (uint32_t i = 0; i < table.properties.columnCount(); ++i) {
      const FieldInfo& column = table.properties.columns[i];
      std::fill(value.begin(), value.begin() + 16, 0);
      if (table.GetFieldValue(column, value.data()) != kOk || column.typeCode != kTypeBlob) continue;
      if (table.IsNull(systemTable ? i : column.fieldId)) continue;
      const uint8_t* id = value.data();
      const uint64_t number = (static_cast<uint64_t>(id[ods::kBlobIdNumberHighAt]) << 32) |
                              ods::Get32(id + ods::kBlobIdNumberAt);
      if (number == 0 && ods::Get32(id) == 0) continue;
      const BlobData* blob = table.ReadBlob(id);
      if (blob == nullptr) continue;
      const uint64_t key = RecordKey(relation, number);
      snapshot->blobs[key] = Hash(blob->data(), blob->size()) + blob->complete();
      snapshot->blobRow[key] = row;
    }
    r = table.MoveNext(true);
  }
}

// The run's version from the header, as the driver's probe reads it.
void ProbeVersion(const std::string& path) {
  uint8_t header[68] = {};
  std::ifstream in(path, std::ios::binary);
  in.read(reinterpret_cast<char*>(header), sizeof header);
  OdsMajor = header[18];
  OdsType = header[19];
  const size_t minorAt = (OdsType == ods::kOdsTypeFirebird && OdsMajor >= 12) ? 64 : 62;
  OdsMinor = static_cast<uint16_t>(header[minorAt] | (header[minorAt + 1] << 8));
}

// Every user table the scan found pages of, opened through the catalog and walked.
void ReadUserTables(CCatalog& catalog, Snapshot* snapshot) {
  const std::set<uint16_t> relations = catalog.relationIds;
  for (uint16_t id : relations) {
    if (BreakRaised()) return;
    if (id < 128) continue;
    std::unique_ptr<CTable> table = catalog.OpenUserTable(id);
    if (!table) continue;
    ++snapshot->userTables;
    WalkTable(*table, false, snapshot);
  }
}

// Opens the catalog on the file; the result of OpenAllSystemTables.
int OpenCatalog(CCatalog& catalog, const std::string& path) {
  const std::u16string wide = platform::FromUtf8(path);
  return catalog.OpenAllSystemTables(wide.c_str(), u"");
}

Snapshot ReadEverything(const std::string& path) {
  Snapshot snapshot;
  ProbeVersion(path);
  CCatalog catalog;
  snapshot.opened = OpenCatalog(catalog, path);
  if (snapshot.opened != kOk) return snapshot;
  for (uint32_t id = 1; id <= 31; ++id) {
    if (BreakRaised()) return snapshot;
    if (CSysTable* table = catalog.SystemTable(id)) WalkTable(*table, true, &snapshot);
  }
  ReadUserTables(catalog, &snapshot);
  return snapshot;
}

uint64_t EnvNumber(const char* name, uint64_t fallback) {
  const char* text = std::getenv(name);
  return text != nullptr && *text != '\0' ? std::strtoull(text, nullptr, 10) : fallback;
}

class DamagedFile : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!fbtest::Available()) return;
    const std::string clean = fbtest::TempDir() + "/clean.fdb";
    if (!fbtest::CreateDatabase(clean, kSchema, 4096)) return;
    image_ = new Image;
    if (!image_->Load(clean)) {
      delete image_;
      image_ = nullptr;
      return;
    }
    cleanPath_ = new std::string(clean);
  }
  static void TearDownTestSuite() {
    delete image_;
    image_ = nullptr;
    delete cleanPath_;
    cleanPath_ = nullptr;
  }

  void SetUp() override {
    if (!fbtest::Available()) GTEST_SKIP() << fbtest::UnavailableReason();
    ASSERT_NE(image_, nullptr) << "the engine's database could not be made or read";
    savedBreak_ = VqInternalData::BreakFlag;
    VqInternalData::BreakFlag = &breakByte_;
    path_ = fbtest::TempDir() + "/damage.fdb";
    seed_ = EnvNumber("QYV_DAMAGE_SEED", 20240611);
  }
  void TearDown() override { VqInternalData::BreakFlag = savedBreak_; }

  static uint64_t Iterations(uint64_t fallback) { return EnvNumber("QYV_DAMAGE_ITERATIONS", fallback); }

  // Writes the damaged copy where the reads expect it: the pages the last copy
  // changed go back to their clean bytes, then this copy's pages are written (the
  // whole file after a cut).
  void Write(const Damage& damage) {
    const size_t pageSize = image_->pageSize;
    const bool whole = !written_ || lastCut_ || damage.truncated;
    if (whole) {
      std::ofstream out(path_, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(image_->bytes.data()), static_cast<std::streamsize>(damage.size));
    }
    std::fstream out(path_, std::ios::binary | std::ios::in | std::ios::out);
    auto put = [&](const uint8_t* bytes, uint32_t page) {
      const size_t at = page * pageSize;
      if (at >= damage.size) return;
      out.seekp(static_cast<std::streamoff>(at));
      out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(std::min(pageSize, damage.size - at)));
    };
    if (!whole)
      for (uint32_t page : lastTouched_) put(image_->bytes.data() + page * pageSize, page);
    lastTouched_.clear();
    for (const auto& [page, bytes] : damage.pages) {
      put(bytes.data(), page);
      lastTouched_.insert(page);
    }
    written_ = true;
    lastCut_ = damage.truncated;
  }

  // Runs `read` under the watchdog and the allocation probe and checks both.
  template <typename Read>
  void Guarded(const Damage& damage, Read read) {
    const auto start = std::chrono::steady_clock::now();
    {
      damage::LargestAllocation largest;
      watchdog_.Arm(kReadSeconds, damage.description);
      read();
      watchdog_.Disarm();
      // Nothing the readers hold is larger than the file, and no buffer grows past
      // twice what it holds.
      const size_t bound = 2 * image_->bytes.size() + (2u << 20);
      EXPECT_LE(largest.bytes(), bound) << "an allocation larger than the file explains; " << damage.description;
    }
    EXPECT_FALSE(watchdog_.Fired()) << "the read did not end within " << kReadSeconds << " s; "
                                    << damage.description;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    slowest_ = std::max(slowest_, seconds);
  }

  static Image* image_;
  static std::string* cleanPath_;
  volatile uint8_t breakByte_ = 0;
  const volatile uint8_t* savedBreak_ = nullptr;
  damage::Watchdog watchdog_{&breakByte_};
  std::string path_;
  uint64_t seed_ = 0;
  double slowest_ = 0;
  bool written_ = false;
  bool lastCut_ = false;
  std::set<uint32_t> lastTouched_;
};

Image* DamagedFile::image_ = nullptr;
std::string* DamagedFile::cleanPath_ = nullptr;

TEST_F(DamagedFile, TheCleanFileReadsWhole) {
  const Snapshot clean = ReadEverything(*cleanPath_);
  ASSERT_EQ(clean.opened, kOk);
  EXPECT_EQ(clean.userTables, 3u);
  EXPECT_EQ(clean.repeatedRows, 0u);
  size_t userRows = 0;
  for (const auto& [key, hash] : clean.rows) userRows += (key >> 40) >= 128;
  EXPECT_EQ(userRows, 300u + 90u + 2u);
  // NOTES: 45 memos on pages, 45 in the record, 18 raw blobs; BIG: 2 blobs.
  size_t userBlobs = 0;
  for (const auto& [key, hash] : clean.blobs) userBlobs += (key >> 40) >= 128;
  EXPECT_EQ(userBlobs, 90u + 18u + 2u);
  EXPECT_FALSE(image_->DataPages(true, true).empty()) << "no fragment pages: the rows are not long enough";
}

// Damage of every kind anywhere in the file: the scan, the catalog and every table end.
TEST_F(DamagedFile, ReadsEndOnDamageAnywhere) {
  const uint64_t iterations = Iterations(120);
  for (uint64_t i = 0; i < iterations; ++i) {
    const Damage damage = damage::DamageAnywhere(*image_, seed_ + i);
    Write(damage);
    Guarded(damage, [&] { ReadEverything(path_); });
    if (HasFailure()) break;
  }
  RecordProperty("slowest_read_seconds", std::to_string(slowest_));
}

// Damage inside one page of user data (a data page, a fragment page, a blob or pointer
// page): only what lives on that page is lost or changed. Every kind of violation is
// reported once, with the first damage that shows it.
TEST_F(DamagedFile, DamageStaysOnItsPage) {
  // The damage never reaches the catalog's pages: one catalog, opened on the clean
  // file, serves every copy; each copy is scanned again and its user tables are read.
  Damage none;
  none.size = image_->bytes.size();
  Write(none);
  ProbeVersion(path_);
  CCatalog catalog;
  ASSERT_EQ(OpenCatalog(catalog, path_), kOk);
  Snapshot clean;
  ReadUserTables(catalog, &clean);
  ASSERT_EQ(clean.userTables, 3u);
  const std::vector<uint32_t> kinds[] = {image_->DataPages(true, false), image_->DataPages(true, true),
                                         image_->PagesOfType(8)};
  const uint32_t perPage = image_->RecordsPerPage();
  std::map<std::string, std::string> violations;  // kind -> first example
  auto violation = [&](const std::string& kind, uint64_t key, const Damage& damage) {
    violations.emplace(kind, "row " + std::to_string(key >> 40) + ":" + std::to_string(key & 0xFFFFFFFFFFull) +
                                 "; " + damage.description);
  };
  const uint64_t iterations = Iterations(240);
  for (uint64_t i = 0; i < iterations; ++i) {
    const Damage damage = damage::DamageOnePage(*image_, seed_ + i, kinds[i % 3]);
    ASSERT_EQ(damage.pages.size(), 1u);
    const damage::PageInfo& page = image_->pages[damage.pages.begin()->first];
    Write(damage);
    Snapshot got;
    Guarded(damage, [&] {
      catalog.ScanPages();
      ReadUserTables(catalog, &got);
    });
    if (HasFatalFailure()) return;
    if (got.repeatedRows != 0) violation("a record number is handed out twice", got.firstRepeated, damage);

    const auto& touchingRows = image_->recordsTouching[page.number];
    const auto& touchingBlobs = image_->blobsTouching[page.number];
    // A row may change when it lives on the page (new rows there included) or its
    // fragment chain runs over it; a blob when its record or one of its pages is there
    // or the row that refers to it may change.
    auto rowMayChange = [&](uint64_t key) {
      const bool onPage = page.type == 5 && !page.orphan() && (key >> 40) == page.relation &&
                          (key & 0xFFFFFFFFFFull) / perPage == page.sequence;
      return onPage || touchingRows.count(key) != 0;
    };
    auto blobMayChange = [&](uint64_t key) {
      auto owner = clean.blobRow.find(key);
      return rowMayChange(key) || touchingBlobs.count(key) != 0 ||
             (owner != clean.blobRow.end() && rowMayChange(owner->second));
    };
    for (const auto& [key, hash] : clean.rows) {
      if (rowMayChange(key)) continue;
      auto found = got.rows.find(key);
      if (found == got.rows.end()) violation("a row of another page is lost", key, damage);
      else if (found->second != hash) violation("a row of another page changes", key, damage);
    }
    for (const auto& [key, hash] : got.rows) {
      if (clean.rows.count(key) == 0 && !rowMayChange(key)) violation("a row appears off the damaged page", key, damage);
    }
    for (const auto& [key, hash] : clean.blobs) {
      if (blobMayChange(key)) continue;
      auto found = got.blobs.find(key);
      if (found == got.blobs.end()) violation("a blob of another page is lost", key, damage);
      else if (found->second != hash) violation("a blob of another page changes", key, damage);
    }
  }
  for (const auto& [kind, example] : violations) ADD_FAILURE() << kind << ": " << example;
  RecordProperty("slowest_read_seconds", std::to_string(slowest_));
}

// The whole script generation on damaged copies: every pass ends with a result code.
TEST_F(DamagedFile, ScriptsEndOnDamageAnywhere) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::path(fbtest::TempDir()) / "damage-out";
  const uint64_t iterations = Iterations(120) / 5;
  for (uint64_t i = 0; i < iterations; ++i) {
    // Other seeds than the reads test.
    const Damage damage = damage::DamageAnywhere(*image_, seed_ + 1000003 + i);
    Write(damage);
    std::error_code ec;
    fs::remove_all(folder, ec);
    fs::create_directories(folder / "Blob", ec);
    OutputFolder = platform::FromUtf8(folder.string());
    BlobFolder = platform::FromUtf8((folder / "Blob").string());
    BlobFolderReady = true;
    InputPath = platform::FromUtf8(path_);
    int result = kOk;
    Guarded(damage, [&] {
      ProbeVersion(path_);
      CDatabase database;
      const std::u16string wide = platform::FromUtf8(path_);
      result = database.OpenAllSystemTables(wide.c_str(), OutputFolder.c_str());
      if (result == kOk) result = database.CreateScripts();
      database.Cleanup();
    });
    EXPECT_TRUE(result == kOk || result == kNoCatalog || result == kNotFound || result == kBreak)
        << "result " << result << "; " << damage.description;
    if (HasFailure()) break;
  }
  RecordProperty("slowest_run_seconds", std::to_string(slowest_));
}

}  // namespace
