// Databases that the engine made, with a damaged header page: zeroed, or a page size
// field that is not the file's. The page size and the structure version come from the
// pages themselves, and every table is still read in full.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine_table.h"
#include "ods/layout.h"
#include "ods/page_size_probe.h"
#include "ods_test_util.h"
#include "support/firebird.h"

namespace {

using odstest::Column;

// Has the engine build databases, damages copies of their first page in memory and on disk, and
// checks that the probe still finds the page size and that the tables give the engine's own
// totals. The parameterized test asks the engine for totals while the file is intact, then writes
// each damaged copy to its own path, probes it, opens and scans it, and walks both tables. Two
// further tests take away the stored page numbers, or anything that resembles a page. The skip
// macro returns from the function it stands in, so it belongs directly in a test body.
#define REQUIRE_ENGINE() \
  if (!fbtest::Available()) GTEST_SKIP() << fbtest::UnavailableReason()

// Two tables over many pages: short rows, and rows with blobs in the record and on
// their own pages.
const char kScript[] = R"(
CREATE TABLE A (ID INTEGER NOT NULL, S VARCHAR(60));
CREATE TABLE B (ID INTEGER NOT NULL, M BLOB SUB_TYPE TEXT);
SET TERM ^;
EXECUTE BLOCK AS DECLARE i INTEGER = 1; BEGIN
  WHILE (i <= 3000) DO BEGIN
    INSERT INTO A VALUES (:i, 'row ' || :i || LPAD('', MOD(:i, 50), 'x'));
    IF (MOD(:i, 10) = 0) THEN
      INSERT INTO B VALUES (:i, LPAD('', MOD(:i, 7) * 3000, 'memo ' || :i));
    i = i + 1;
  END
END^
SET TERM ;^
)";

struct TableCheck {
  const char* name;
  uint32_t relation;
  std::vector<FieldInfo> columns;
};

// The relation numbers follow the order of the CREATE TABLE statements in kScript, so reordering
// those means changing these. The script gives A 3000 rows with ID sum 3000 * 3001 / 2 = 4501500,
// and B every tenth ID: 300 rows, sum 451500.
const std::vector<TableCheck>& Tables() {
  static const std::vector<TableCheck> tables = {
      {"A", odstest::kFirstUserRelation, {Column("ID", kRdbLong, 4, 0), Column("S", kRdbVarying, 60, 1)}},
      {"B", odstest::kFirstUserRelation + 1, {Column("ID", kRdbLong, 4, 0), Column("M", kRdbBlob, 8, 1, 1)}},
  };
  return tables;
}

// Rows and the sum of their IDs.
struct Totals {
  int64_t rows = 0;
  int64_t idSum = 0;
  bool operator==(const Totals&) const = default;
};

// Lets a failed EXPECT_EQ print the totals in words; gtest finds it because it is in the same
// namespace as Totals.
std::ostream& operator<<(std::ostream& out, const Totals& t) {
  return out << t.rows << " rows, ID sum " << t.idSum;
}

Totals EngineTotals(const std::string& path, const char* table) {
  const auto rows = fbtest::Select(path, std::string("SELECT COUNT(*), SUM(ID) FROM ") + table);
  if (rows.size() != 1 || rows[0].size() != 2) return {-1, -1};
  return {std::stoll(rows[0][0]), std::stoll(rows[0][1])};
}

// Returns -1 totals when the table can't be opened and -2 when an ID can't be read. A negative
// result from moving just ends the loop, so lost rows show up as totals that are too small.
Totals ReadTotals(CDatabasePages& db, const TableCheck& check) {
  CTable table;
  std::strcpy(table.properties.name, check.name);
  table.properties.relationId = check.relation;
  table.properties.columns = check.columns;
  table.properties.formats = odstest::ReadFormats(db, check.relation);
  Totals totals;
  if (db.GetTableBlks(check.relation, table.properties) != kOk || table.Open(&db) != kOk) return {-1, -1};
  for (int r = table.MoveFirst(true); !table.AtEnd() && r >= 0; r = table.MoveNext(true)) {
    int32_t id = 0;
    if (table.GetField(0, &id) != kOk) return {-2, -2};
    ++totals.rows;
    totals.idSum += id;
  }
  return totals;
}

std::vector<char> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

// The temporary stream is closed at the end of the statement, so the bytes are written out before
// a caller opens the file again. An existing file is replaced.
void WriteFile(const std::string& path, const std::vector<char>& bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that returns a
// value.
ods::PageSizeProbe Probe(const std::string& path) {
  platform::File file;
  EXPECT_TRUE(file.Open(odstest::Path16(path), platform::Access::kRead, platform::Disposition::kOpenExisting));
  return ods::ProbePageSize(file, static_cast<uint64_t>(file.Size()));
}

enum class Damage { kZeroed, kSize1024, kSize32768, kSize0 };

struct DamageCase {
  Damage damage;
  const char* name;
};

const DamageCase kDamages[] = {
    {Damage::kZeroed, "zeroed"},
    {Damage::kSize1024, "size1024"},
    {Damage::kSize32768, "size32768"},
    {Damage::kSize0, "size0"},
};

// Changes the bytes in place. Zeroing clears the whole first page, version bytes included; the
// other cases overwrite two bytes and leave the version readable. 32768 still fits the unsigned
// 16-bit field.
void Apply(Damage damage, std::vector<char>& bytes, uint32_t pageSize) {
  auto setSize = [&](uint16_t size) { std::memcpy(bytes.data() + ods::kHeaderPageSizeAt, &size, 2); };
  switch (damage) {
    case Damage::kZeroed: std::memset(bytes.data(), 0, pageSize); break;
    case Damage::kSize1024: setSize(1024); break;
    case Damage::kSize32768: setSize(32768); break;
    case Damage::kSize0: setSize(0); break;
  }
}

class HeaderDamage : public ::testing::TestWithParam<int> {};

TEST_P(HeaderDamage, PageSizeAndVersionComeFromThePagesAndEveryRowIsRead) {
  REQUIRE_ENGINE();
  const uint32_t pageSize = static_cast<uint32_t>(GetParam());
  const std::string base = fbtest::TempDir() + "/header_" + std::to_string(pageSize) + ".fdb";
  ASSERT_TRUE(fbtest::CreateDatabase(base, kScript, static_cast<int>(pageSize)));
  std::vector<Totals> expected;
  for (const TableCheck& check : Tables()) {
    expected.push_back(EngineTotals(base, check.name));
    // Also stops on the -1 totals of a failed query, which would otherwise compare equal to the -1
    // totals of a table that fails to open.
    ASSERT_GT(expected.back().rows, 0) << check.name;
  }
  const std::vector<char> original = ReadFile(base);

  // The undamaged file: the pages agree with the header.
  const ods::PageSizeProbe clean = Probe(base);
  EXPECT_EQ(clean.pageSize, pageSize);
  EXPECT_TRUE(clean.ownNumbers);

  for (const DamageCase& damage : kDamages) {
    SCOPED_TRACE(damage.name);
    // Each case starts from the intact bytes, so damage doesn't add up.
    std::vector<char> bytes = original;
    Apply(damage.damage, bytes, pageSize);
    const std::string path = base + "." + damage.name;
    WriteFile(path, bytes);

    const uint8_t major = static_cast<uint8_t>(bytes[ods::kHeaderOdsMajorAt]);
    const uint8_t type = static_cast<uint8_t>(bytes[ods::kHeaderOdsTypeAt]);
    EXPECT_EQ(ods::KnownOdsVersion(major, type), damage.damage != Damage::kZeroed);
    const ods::PageSizeProbe probe = Probe(path);
    EXPECT_EQ(probe.pageSize, pageSize);
    EXPECT_TRUE(probe.ownNumbers);  // what makes a zeroed header ODS 12 of Firebird
    // More than half of the sampled pages must match: with 9 sampled, at least 5.
    EXPECT_GT(probe.matched, probe.sampled / 2);

    // Declared inside the loop and before db, so the version lasts through the scan and the reads
    // and is put back after each case.
    odstest::OdsVersion version(12, ods::kOdsTypeFirebird);
    CDatabasePages db;
    ASSERT_EQ(odstest::OpenAndScan(db, path), kOk);
    EXPECT_EQ(db.pageSize, pageSize);
    // Believing a field of 1024 in a 4096-byte-page file would give four times this count.
    EXPECT_EQ(db.TotalPages(), original.size() / pageSize);
    for (size_t i = 0; i < Tables().size(); ++i) {
      EXPECT_EQ(ReadTotals(db, Tables()[i]), expected[i]) << Tables()[i].name;
    }
  }
}

// Neither 1024 nor 32768 is in this list, so those two damages are wrong for every parameter.
INSTANTIATE_TEST_SUITE_P(PageSizes, HeaderDamage, ::testing::Values(4096, 8192, 16384));

// Without the stored page numbers (older versions keep none there) the data pages
// still show the size: the engine's pages with offsets 12..15 erased on every page.
TEST(HeaderProbe, DataPagesShowTheSizeWithoutPageNumbers) {
  REQUIRE_ENGINE();
  for (const uint32_t pageSize : {4096u, 16384u}) {
    SCOPED_TRACE(pageSize);
    const std::string base = fbtest::TempDir() + "/nonumbers_" + std::to_string(pageSize) + ".fdb";
    ASSERT_TRUE(fbtest::CreateDatabase(base, kScript, static_cast<int>(pageSize)));
    std::vector<char> bytes = ReadFile(base);
    // The bound leaves an incomplete page at the end of the file untouched.
    for (size_t at = 0; at + pageSize <= bytes.size(); at += pageSize)
      std::memset(bytes.data() + at + ods::kPageNumberAt, 0, 4);
    std::memset(bytes.data(), 0, pageSize);
    WriteFile(base, bytes);
    const ods::PageSizeProbe probe = Probe(base);
    EXPECT_EQ(probe.pageSize, pageSize);
    EXPECT_FALSE(probe.ownNumbers);
  }
}

// Nothing that looks like pages: no size is claimed, and a header with no valid size
// still ends the check.
TEST(HeaderProbe, NoSizeForAFileWithoutPages) {
  const std::string path = fbtest::TempDir() + "/nopages.fdb";
  std::vector<char> bytes(64 * 1024);
  // The pattern repeats every 251 bytes, which divides no page size, so page starts differ: offset
  // 4096 holds 58, offset 8192 holds 116.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 % 251);
  std::memset(bytes.data(), 0, 4096);
  WriteFile(path, bytes);
  EXPECT_EQ(Probe(path).pageSize, 0u);
  CDatabasePages db;
  // Opening succeeds even here; the missing page size is reported by CheckPageSize.
  ASSERT_EQ(db.OpenFiles(odstest::Path16(path)), kOk);
  EXPECT_EQ(db.CheckPageSize(), kBadArgument);
}

}  // namespace
