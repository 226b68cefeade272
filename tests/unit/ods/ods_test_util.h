// Helpers shared by the page and record reader tests.
#pragma once

#include <cstring>
#include <algorithm>
#include <string>
#include <vector>

#include "ods/database_pages.h"
#include "ods/table.h"
#include "platform/codepage.h"
#include "run/run_state.h"
#include "support/page_builder.h"

namespace odstest {

// Sets the run's on-disk structure version for one test and restores it afterwards.
class OdsVersion {
 public:
  OdsVersion(uint8_t major, uint8_t type) : major_(OdsMajor), type_(OdsType) {
    OdsMajor = major;
    OdsType = type;
  }
  ~OdsVersion() {
    OdsMajor = major_;
    OdsType = type_;
  }

 private:
  uint8_t major_, type_;
};

// Points the host's break flag at a byte of the test for its lifetime.
class BreakByte {
 public:
  BreakByte() : saved_(VqInternalData::BreakFlag) { VqInternalData::BreakFlag = &flag; }
  ~BreakByte() { VqInternalData::BreakFlag = saved_; }
  volatile uint8_t flag = 0;

 private:
  const volatile uint8_t* saved_;
};

inline std::u16string Path16(const std::string& path) { return platform::FromUtf8(path); }

// Opens, checks and scans the database at path. Returns the first failing result.
inline int OpenAndScan(CDatabasePages& db, const std::string& path) {
  int r = db.OpenFiles(Path16(path));
  if (r != kOk) return r;
  r = db.CheckPageSize();
  if (r != kOk) return r;
  return db.ScanPages();
}

// A column description with its program type code.
inline FieldInfo Column(const char* name, uint16_t rdbType, uint16_t length, uint16_t fieldId,
                        uint16_t subType = 0, int16_t scale = 0) {
  FieldInfo f{};
  std::strncpy(f.name, name, sizeof(f.name) - 1);
  f.rdbType = rdbType;
  f.length = length;
  f.fieldId = fieldId;
  f.subType = subType;
  f.scale = scale;
  CTable::KindOfType(f);
  return f;
}

// A row of the test table: null flags (4 bytes), ID INTEGER, NAME VARCHAR(20).
inline pagebuild::Bytes Row(int32_t id, const std::string& name, uint8_t nullFlags = 0) {
  pagebuild::Bytes row(4 + 4 + 2 + 20, 0);
  row[0] = nullFlags;
  pagebuild::Put32(row, 4, static_cast<uint32_t>(id));
  pagebuild::Put16(row, 8, static_cast<uint16_t>(name.size()));
  std::copy(name.begin(), name.end(), row.begin() + 10);
  return row;
}

// A database image with one user table (relation 128, columns ID and NAME as in Row)
// and the cursor over it.
class TableFile {
 public:
  explicit TableFile(uint32_t pageSize = 4096) : image(pageSize), pageSize(pageSize) { image.Header(); }

  // Writes the image, scans it and opens the table; false on any failure.
  bool Open(const std::string& name, uint32_t relation = 128) {
    path = pagebuild::TestFolder(name) + "/db.fdb";
    if (!image.Write(path)) return false;
    if (OpenAndScan(db, path) != kOk) return false;
    std::strcpy(table.properties.name, "T");
    table.properties.relationId = relation;
    table.properties.columns = {Column("ID", kRdbLong, 4, 0), Column("NAME", kRdbVarying, 20, 1)};
    table.LayoutColumns();
    if (db.GetTableBlks(relation, table.properties) != kOk) return false;
    return table.Open(&db) == kOk;
  }

  // The ID of every row, walking the table.
  std::vector<int32_t> Ids() {
    std::vector<int32_t> ids;
    for (int r = table.MoveFirst(true); !table.AtEnd(); r = table.MoveNext(true)) {
      if (r < 0) break;
      int32_t id = 0;
      if (table.GetField(0, &id) == kOk) ids.push_back(id);
    }
    return ids;
  }

  std::string Name() {
    char value[64] = {};
    return table.GetField(1, value) == kOk ? std::string(value) : std::string("<none>");
  }

  pagebuild::Image image;
  uint32_t pageSize;
  std::string path;
  CDatabasePages db;
  CTable table;
  OdsVersion version{12, 0x80};
};

}  // namespace odstest
