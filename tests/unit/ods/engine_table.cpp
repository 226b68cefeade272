/*
 * Opens an engine-made database and prepares a cursor over one table for the tests. The file is
 * scanned first, because the formats and the table's blocks both come from the scanned pages. The
 * formats are read through a second CTable, whose columns are laid out by hand, and then given to
 * the table before its cursor opens.
 */
#include "engine_table.h"

#include <gtest/gtest.h>

#include <cstring>

#include "ods/layout.h"

namespace odstest {

namespace {
constexpr uint32_t kFormatsRelation = 8;  // RDB$FORMATS
}

std::vector<TableFormat> ReadFormats(CDatabasePages& db, uint32_t relation) {
  CTable formats;
  std::strcpy(formats.properties.name, "RDB$FORMATS");
  formats.properties.relationId = kFormatsRelation;
  formats.properties.systemFlag = 1;
  formats.properties.columns = {Column("RDB$RELATION_ID", kRdbShort, 2, 0), Column("RDB$FORMAT", kRdbShort, 2, 1),
                                Column("RDB$DESCRIPTOR", kRdbBlob, 8, 2)};
  formats.LayoutColumns();
  formats.properties.blocks = db.BlocksOf(kFormatsRelation);
  std::vector<TableFormat> result;
  if (formats.Open(&db) != kOk) return result;
  for (int r = formats.MoveFirst(true); !formats.AtEnd() && r >= 0; r = formats.MoveNext(true)) {
    int16_t id = 0, number = 0;
    uint8_t blobId[8];
    // The system table holds the formats of all relations, so rows of others are skipped.
    if (formats.GetField(0, &id) != kOk || static_cast<uint32_t>(id) != relation) continue;
    TableFormat format;
    formats.GetField(1, &number);
    format.formatNumber = static_cast<uint16_t>(number);
    if (formats.GetField(2, blobId) == kOk) {
      // When the blob cannot be read, the format is still added, with its number but without
      // descriptors from the blob.
      if (const BlobData* blob = formats.ReadBlob(blobId)) FormatFromBlob(blob->data(), blob->size(), &format);
    }
    result.push_back(format);
  }
  return result;
}

bool EngineFile::Open(const std::string& path, const std::vector<FieldInfo>& columns, uint32_t relation) {
  if (OpenAndScan(db, path) != kOk) return false;
  // A mismatch here fails the calling test but does not make Open return false.
  EXPECT_EQ(db.primaryHeader.odsMajor, 12);
  EXPECT_EQ(db.primaryHeader.odsType, 0x80);
  std::strcpy(table.properties.name, "T");
  table.properties.relationId = relation;
  table.properties.columns = columns;
  table.properties.formats = ReadFormats(db, relation);
  if (db.GetTableBlks(relation, table.properties) != kOk) return false;
  return table.Open(&db) == kOk;
}

}  // namespace odstest
