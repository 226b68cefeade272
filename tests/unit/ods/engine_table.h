// One user table of a database that the engine made, opened for reading: the file
// scanned, the table's stored formats read from RDB$FORMATS, its cursor open.
#pragma once

#include <string>
#include <vector>

#include "ods/database_pages.h"
#include "ods/table.h"
#include "ods_test_util.h"

namespace odstest {

constexpr uint32_t kFirstUserRelation = 128;

// The stored formats of `relation` (descriptors and stored defaults), read from
// RDB$FORMATS with the system-table layout (RDB$RELATION_ID SMALLINT, RDB$FORMAT
// SMALLINT, RDB$DESCRIPTOR BLOB).
std::vector<TableFormat> ReadFormats(CDatabasePages& db, uint32_t relation);

// A database made by the engine, scanned, with one user table's cursor over the given
// columns. Open checks that the file is ODS 12 of Firebird.
class EngineFile {
 public:
  bool Open(const std::string& path, const std::vector<FieldInfo>& columns,
            uint32_t relation = kFirstUserRelation);
  OdsVersion version{12, 0x80};  // the run's version, for the file's lifetime
  CDatabasePages db;
  CTable table;
};

}  // namespace odstest
