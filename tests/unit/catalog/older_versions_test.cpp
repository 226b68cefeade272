// Catalogs of the versions the engine here cannot make (InterBase with 67-byte names
// and 16-byte format descriptors, older Firebird with 12-byte descriptors without a
// count; pages of 2 KiB; InterBase from ODS 13 on with its own records per page and,
// from ODS 15, blob records on pages of their own), built page by page in memory: the
// table pass finds the user table, its columns, its format and its row.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "catalog/catalog.h"
#include "catalog/system_layout.h"
#include "catalog_test_util.h"
#include "ods/layout.h"
#include "run/run_state.h"
#include "support/page_builder.h"

namespace {

using pagebuild::Bytes;

constexpr uint16_t kTable = 128;

// One row of a system table, laid out by the table's own columns.
class Row {
 public:
  explicit Row(const CSysTable& table) : columns_(table.properties.columns) {
    const FieldInfo& last = columns_.back();
    bytes_.assign(4 + last.offset + catalog::SystemValueWidth(last) + 2, 0);
    for (size_t i = 0; i < columns_.size(); ++i) bytes_[i / 8] |= 1 << (i % 8);  // all NULL
  }
  Row& Text(uint32_t c, const std::string& text) {
    const FieldInfo& f = Set(c);
    uint8_t* at = bytes_.data() + 4 + f.offset;
    if (f.rdbType == kRdbVarying) {
      pagebuild::Put16(bytes_, 4 + f.offset, static_cast<uint16_t>(text.size()));
      std::memcpy(bytes_.data() + 4 + f.offset + 2, text.data(), text.size());
    } else {
      std::memset(at, ' ', f.length);
      std::memcpy(at, text.data(), std::min<size_t>(text.size(), f.length));
    }
    return *this;
  }
  Row& Int(uint32_t c, int64_t value) {
    const FieldInfo& f = Set(c);
    if (f.rdbType == kRdbShort)
      pagebuild::Put16(bytes_, 4 + f.offset, static_cast<uint16_t>(value));
    else
      pagebuild::Put32(bytes_, 4 + f.offset, static_cast<uint32_t>(value));
    return *this;
  }
  Row& Blob(uint32_t c, uint16_t relation, uint32_t record) {
    Set(c);
    pagebuild::Put16(bytes_, 4 + columns_[c].offset, relation);
    pagebuild::Put32(bytes_, 4 + columns_[c].offset + 4, record);
    return *this;
  }
  Bytes Record() const { return pagebuild::PlainRecord(bytes_, 0); }

 private:
  const FieldInfo& Set(uint32_t c) {
    bytes_[c / 8] &= static_cast<uint8_t>(~(1 << (c % 8)));
    return columns_[c];
  }
  const std::vector<FieldInfo>& columns_;
  Bytes bytes_;
};

const std::string& Folder() {
  static const std::string folder = pagebuild::TestFolder("older_versions");
  return folder;
}

struct Version {
  const char* label;
  uint8_t odsType, odsMajor;
  bool wideDescriptors;  // InterBase ODS 11: 16 bytes per descriptor
  uint32_t pageSize = 4096;
};

bool InterBase(const Version& v, uint8_t fromMajor) { return v.odsType == 0 && v.odsMajor >= fromMajor; }

// Records per page of the system relations, the unit of their blob ids: the older
// engines' count, and InterBase's own from ODS 13 on (25 for 1 KiB pages).
uint32_t RecordsPerPage(const Version& v) {
  return InterBase(v, 13) ? (v.pageSize - 28) / 39 : (v.pageSize - 28) / 17;
}

// A page of blob records of `relation`: a data page, or from InterBase ODS 15 on a
// page of type 12 laid out as one.
pagebuild::DataPage BlobRecordPage(const Version& v, uint16_t relation, uint32_t sequence) {
  pagebuild::DataPage page(v.pageSize, relation, sequence);
  if (InterBase(v, 15)) page.bytes[0] = 12;
  return page;
}

// A stored descriptor of field `offset` in the version's form.
void AppendDescriptor(Bytes& blob, bool wide, uint8_t type, uint16_t length, uint32_t offset) {
  Bytes d(wide ? 16 : 12, 0);
  if (wide) {
    d[1] = type;
    pagebuild::Put16(d, 4, length);
    pagebuild::Put32(d, 12, offset);
  } else {
    d[0] = type;
    pagebuild::Put16(d, 2, length);
    pagebuild::Put32(d, 8, offset);
  }
  blob.insert(blob.end(), d.begin(), d.end());
}

// The catalog of one table T1 (an INTEGER and a VARCHAR(40) column whose name is as
// long as the version's names allow), a view, and one row of T1.
std::string BuildDatabase(const Version& v, const std::string& longName,
                          bool withRelations = true) {
  OdsType = v.odsType;
  OdsMajor = v.odsMajor;
  CCatalog layout;  // the version's system-table layouts
  const uint32_t kPageSize = v.pageSize;
  pagebuild::Image image(kPageSize);
  image.Header(v.odsType, v.odsMajor);
  // Versions with blob record pages keep them apart; the others among the rows.
  const bool ownBlobPages = InterBase(v, 15);

  // The first slots of RDB$RELATIONS, RDB$RELATION_FIELDS and RDB$FORMATS hold blobs,
  // not rows: the tables are read all the same.
  pagebuild::DataPage relations(kPageSize, 6, 0);
  pagebuild::DataPage relationBlobs = BlobRecordPage(v, 6, 0);
  (ownBlobPages ? relationBlobs : relations)
      .Add(pagebuild::SegmentedBlobRecord({pagebuild::FromText("SELECT 1 FROM T1")}));
  relations.Add(Row(layout.m_RDB$RELATIONS).Int(3, kTable).Int(4, 0).Text(8, "T1").Record());
  relations.Add(Row(layout.m_RDB$RELATIONS)
                    .Int(3, kTable + 1)
                    .Int(4, 0)
                    .Text(8, "V1")
                    .Blob(1, 6, 0)
                    .Record());
  // A relation without columns is skipped.
  relations.Add(
      Row(layout.m_RDB$RELATIONS).Int(3, kTable + 2).Int(4, 0).Text(8, "NO_COLUMNS").Record());
  if (withRelations) image.Put(10, relations.bytes);
  if (withRelations && ownBlobPages) image.Put(30, relationBlobs.bytes);

  pagebuild::DataPage fields(kPageSize, 2, 0);
  fields.Add(Row(layout.m_RDB$FIELDS).Text(0, "DOM_A").Int(8, 4).Int(10, kRdbLong).Record());
  fields.Add(Row(layout.m_RDB$FIELDS)
                 .Text(0, "DOM_B")
                 .Int(8, 40)
                 .Int(10, kRdbVarying)
                 .Int(24, 40)
                 .Record());
  // InterBase 7 and later: a BOOLEAN domain (field type 17, stored as type 20 of 2
  // bytes).
  if (v.wideDescriptors)
    fields.Add(Row(layout.m_RDB$FIELDS).Text(0, "DOM_C").Int(8, 2).Int(10, kRdbOneByte).Record());
  image.Put(11, fields.bytes);

  pagebuild::DataPage relationFields(kPageSize, 5, 0);
  pagebuild::DataPage relationFieldBlobs = BlobRecordPage(v, 5, 0);
  (ownBlobPages ? relationFieldBlobs : relationFields)
      .Add(pagebuild::SegmentedBlobRecord({pagebuild::FromText("DEFAULT 7")}));
  relationFields.Add(Row(layout.m_RDB$RELATION_FIELDS)
                         .Text(0, "A")
                         .Text(1, "T1")
                         .Text(2, "DOM_A")
                         .Int(6, 1)
                         .Int(9, 0)
                         .Int(16, 1)
                         .Blob(17, 5, 0)
                         .Record());
  relationFields.Add(
      Row(layout.m_RDB$RELATION_FIELDS).Text(0, "X").Text(1, "OTHER").Text(2, "DOM_A").Record());
  relationFields.Add(Row(layout.m_RDB$RELATION_FIELDS)
                         .Text(0, longName)
                         .Text(1, "T1")
                         .Text(2, "DOM_B")
                         .Int(6, 0)
                         .Int(9, 1)
                         .Record());
  if (v.wideDescriptors) {
    relationFields.Add(Row(layout.m_RDB$RELATION_FIELDS)
                           .Text(0, "FLAG")
                           .Text(1, "T1")
                           .Text(2, "DOM_C")
                           .Int(6, 2)
                           .Int(9, 2)
                           .Record());
  }
  image.Put(12, relationFields.bytes);
  if (ownBlobPages) image.Put(31, relationFieldBlobs.bytes);

  // Format 1 of T1: field 0 (INTEGER) at 8, field 1 (VARCHAR(40)) at 12.
  Bytes descriptors;
  AppendDescriptor(descriptors, v.wideDescriptors, 9, 4, 8);
  AppendDescriptor(descriptors, v.wideDescriptors, 3, 42, 12);
  if (v.wideDescriptors) AppendDescriptor(descriptors, true, 20, 2, 56);
  // The format's blob is the first record of the relation's second (blob record)
  // page: its id counts the version's records per page.
  pagebuild::DataPage formats(kPageSize, 8, 0);
  pagebuild::DataPage firstFormatBlobs = BlobRecordPage(v, 8, 0);
  pagebuild::DataPage formatBlobs = BlobRecordPage(v, 8, 1);
  (ownBlobPages ? firstFormatBlobs : formats).Add(pagebuild::SegmentedBlobRecord({pagebuild::FromText("x")}));
  formatBlobs.Add(pagebuild::SegmentedBlobRecord({descriptors}));
  formats.Add(Row(layout.m_RDB$FORMATS)
                  .Int(0, kTable)
                  .Int(1, 1)
                  .Blob(2, 8, RecordsPerPage(v))
                  .Record());
  image.Put(13, formats.bytes);
  image.Put(14, formatBlobs.bytes);
  if (ownBlobPages) image.Put(32, firstFormatBlobs.bytes);

  // A record has its format's length.
  Bytes row(v.wideDescriptors ? 58 : 54, 0);
  if (v.wideDescriptors) pagebuild::Put16(row, 56, 1);  // FLAG: TRUE
  pagebuild::Put32(row, 8, 42);
  pagebuild::Put16(row, 12, 5);
  std::memcpy(row.data() + 14, "hello", 5);
  pagebuild::DataPage data(kPageSize, kTable, 0);
  data.Add(pagebuild::PlainRecord(row, 1));
  image.Put(20, data.bytes);

  const std::string path =
      Folder() + "/" + v.label + (withRelations ? "" : "_norelations") + ".gdb";
  EXPECT_TRUE(image.Write(path, 60));
  return path;
}

class RecordingTable : public CTable {
 public:
  explicit RecordingTable(std::map<std::string, TableProperties>* out,
                          std::map<std::string, std::vector<std::string>>* rows)
      : out_(out), rows_(rows) {}
  int Create() override {
    (*out_)[properties.name] = properties;
    for (MoveFirst(true); !AtEnd(); MoveNext(true)) {
      for (const FieldInfo& c : properties.columns) {
        char value[96] = {};
        if (GetFieldValue(c, value) != kOk) {
          (*rows_)[properties.name].push_back("?");
        } else if (c.typeCode == kTypeInteger) {
          int32_t n;
          std::memcpy(&n, value, 4);
          (*rows_)[properties.name].push_back(std::to_string(n));
        } else {
          (*rows_)[properties.name].push_back(value);
        }
      }
    }
    return kOk;
  }

 private:
  std::map<std::string, TableProperties>* out_;
  std::map<std::string, std::vector<std::string>>* rows_;
};

class RecordingCatalog : public CCatalog {
 public:
  CTable* NewUserTable() override { return new RecordingTable(&tables, &rows); }
  std::map<std::string, TableProperties> tables;
  std::map<std::string, std::vector<std::string>> rows;
};

TEST(OlderVersions, TablePassReadsTheCatalogOfEachVersion) {
  const Version versions[] = {
      {"interbase_ods11", 0x00, 11, true},  // InterBase 7.0 to 7.5
      {"interbase_ods10", 0x00, 10, false},  // InterBase 6.0 and 6.5
      {"interbase_ods10_2k", 0x00, 10, false, 2048},
      {"firebird_ods10", 0x80, 10, false},
      {"firebird_ods10_2k", 0x80, 10, false, 2048},
      {"firebird_ods11", 0x80, 11, false},
      {"firebird_ods11_2k", 0x80, 11, false, 2048},
      {"interbase_ods13", 0x00, 13, true, 1024},  // InterBase 2009
      {"interbase_ods15", 0x00, 15, true, 2048},  // InterBase XE
      {"interbase_ods16", 0x00, 16, true, 1024},
      {"interbase_ods17", 0x00, 17, true, 2048},
      {"interbase_ods18", 0x00, 18, true, 4096},
      {"interbase_ods19", 0x00, 19, true, 16384},
  };
  for (const Version& v : versions) {
    SCOPED_TRACE(v.label);
    const bool longNames = v.odsMajor >= 11 && v.odsType == 0;
    // 67-byte names hold names the 31-byte ones cannot.
    const std::string longName = std::string(longNames ? 59 : 24, 'L') + "_COLUMN";
    const std::string path = BuildDatabase(v, longName);

    RecordingCatalog catalog;
    EXPECT_EQ(catalog.m_RDB$RELATION_FIELDS.nameLength, longNames ? 67 : 31);
    std::u16string wide(path.begin(), path.end());
    std::vector<std::string> log;
    {
      cattest::LogCapture capture(Folder() + "/" + v.label + ".log");
      ASSERT_EQ(catalog.OpenAllSystemTables(wide.c_str(), u""), kOk);
      EXPECT_EQ(catalog.describedColumns, 0);  // no description of the system tables here
      ASSERT_EQ(catalog.m_RDB$RELATIONS.Create(), kOk);
      log = capture.Lines();
    }
    EXPECT_NE(std::find(log.begin(), log.end(), "Table (ID==0xB) was not founded"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "Error opening table 82"), log.end());
    const std::string rows = v.wideDescriptors ? "4" : "3";
    EXPECT_NE(std::find(log.begin(), log.end(), "Total number of rows in RDB$RELATION_FIELDS: " + rows),
              log.end());

    ASSERT_EQ(catalog.tables.size(), 1u);  // the view is not a table
    const TableProperties& t1 = catalog.tables.at("T1");
    EXPECT_EQ(t1.relationId, kTable);
    ASSERT_EQ(t1.columns.size(), v.wideDescriptors ? 3u : 2u);  // OTHER's column is not T1's
    const FieldInfo& first = t1.columns[0];
    const FieldInfo& second = t1.columns[1];
    EXPECT_EQ(std::string(first.name), longName);  // position 0 sorts first
    EXPECT_EQ(first.ordinal, 1u);
    EXPECT_EQ(first.typeCode, kTypeVarchar);
    EXPECT_EQ(first.length, 40);
    EXPECT_EQ(first.charLength, 40);
    EXPECT_EQ(first.fieldId, 1);
    EXPECT_STREQ(second.name, "A");
    EXPECT_STREQ(second.domain, "DOM_A");
    EXPECT_EQ(second.typeCode, kTypeInteger);
    EXPECT_EQ(second.charLength, 4);
    EXPECT_EQ(second.notNull, 1);
    EXPECT_EQ(second.defaultSource, "DEFAULT 7");

    ASSERT_EQ(t1.formats.size(), 1u);
    ASSERT_EQ(t1.formats[0].descriptors.size(), v.wideDescriptors ? 3u : 2u);
    EXPECT_EQ(t1.formats[0].descriptors[0].offset, 8u);
    EXPECT_EQ(t1.formats[0].descriptors[1].offset, 12u);
    EXPECT_EQ(t1.formats[0].descriptors[1].length, 42);
    std::vector<std::string> expected{"hello", "42"};
    if (v.wideDescriptors) {
      EXPECT_EQ(t1.columns[2].typeCode, kTypeBoolean);
      EXPECT_EQ(t1.formats[0].descriptors[2].dataType, ods::kDtypeBoolean);
      expected.push_back("\x01");
    }
    EXPECT_EQ(catalog.rows.at("T1"), expected);
  }
}

// Without rows in RDB$RELATIONS the data pages still name the relation: its name comes
// from the RDB$RELATION_FIELDS rows whose fields its format stores, its rows are read.
TEST(OlderVersions, ARelationMissingFromRDBRelationsIsStillRecovered) {
  const Version v{"firebird_ods11", 0x80, 11, false};
  const std::string path = BuildDatabase(v, "B", false);
  RecordingCatalog catalog;
  std::u16string wide(path.begin(), path.end());
  ASSERT_EQ(catalog.OpenAllSystemTables(wide.c_str(), u""), kOk);
  ASSERT_EQ(catalog.m_RDB$RELATIONS.Create(), kOk);
  ASSERT_EQ(catalog.tables.count("T1"), 1u);
  EXPECT_EQ(catalog.tables.at("T1").relationId, kTable);
  EXPECT_EQ(catalog.rows.at("T1"), (std::vector<std::string>{"hello", "42"}));
  ASSERT_EQ(catalog.TableDefinitions().size(), 1u);
  EXPECT_EQ(catalog.TableDefinitions()[0].source, DefinitionSource::kRepaired);
}

}  // namespace
