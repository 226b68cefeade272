// The writer of one user table: its script with the CREATE TABLE statement, then one
// INSERT per row, a new script every 1,000 rows, and the table's blob and array
// values in blob data files. The catalog's table pass creates it through
// CDatabase::NewUserTable, fills and opens it, and calls Create.
//
// Ownership: the table owns its scripts, its blob files and its row buffers (reused
// for every row); the recovery context it writes for outlives it.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "ods/table.h"
#include "script/rows/blob_files.h"
#include "script/rows/column_kind.h"
#include "script/passes/table_definition.h"

class CDatabase;

class CUserTable : public CTable {
 public:
  explicit CUserTable(CDatabase* database);
  ~CUserTable() override;

  // Writes the table's scripts: the definition, then the rows. kOk, kWriteFailed or kBreak.
  int Create() override;

  // Rows of the table written so far.
  uint64_t rowsWritten() const { return rowsWritten_; }

 private:
  // One column of the INSERT statements.
  struct InsertColumn {
    uint32_t index;  // in properties.columns
    script::ColumnKind kind;
  };

  // Looks up the character set, collation and array bounds of every column.
  int GatherColumnExtras();
  int WriteDefinition();
  int WriteRows();
  // With deleted rows asked for: the companion table <table>_DELETED (its definition
  // without constraints, its own scripts) when the table has such rows.
  int WriteDeletedRows();
  // Logs what the version selection passed over.
  void LogVersions() const;
  // Makes row_ the current row's INSERT statement; false when the row cannot be written
  // whole (it is then left out). kBreak and kWriteFailed come back through *result.
  bool AppendRow(int* result);
  // True when every value of the row being built is NULL.
  bool AllValuesNull() const;
  // Appends the blob or array value whose id is `id`: a reference to its record in the
  // table's blob file, or NULL. kOk or kWriteFailed.
  int AppendBlob(const uint8_t* id, bool array);
  // Appends what the current row reads for a column that its record format lacks (added
  // after the row was written): the default stored for the field when it was added,
  // else NULL, or for a NOT NULL column its default of now. kOk or kWriteFailed.
  int AppendMissingValue(const InsertColumn& insert);
  // The stored type of a column in the current row's record format (`format`, from
  // RowFormat; nullptr for a table without stored formats), and where its value starts.
  // nullptr when the format does not hold the column's field.
  const FieldDescriptor* StoredDescriptor(const FieldInfo& column, const TableFormat* format,
                                          uint32_t* position);
  // Closes the current script and starts the next one of the table.
  int StartNextScript();
  // ALTER TABLE ... RESTART WITH for each identity column, and a COMMIT.
  int WriteIdentityRestarts();
  // Closes the script and the blob file; false when either could not be written whole.
  bool CloseFiles();

  CDatabase* database_;
  script::OutputFile script_;
  std::u16string stem_;  // file name stem of the table's scripts and blob folder
  std::string name_;     // the table's name as the cursor hands it out
  bool hasBlobData_ = false;
  bool blobFolderReady_ = false;
  std::vector<script::ColumnExtras> extras_;
  script::TableOptions options_;
  std::vector<InsertColumn> insertColumns_;
  std::vector<FieldDescriptor> currentDescriptors_;  // of columns without a stored format
  script::BlobFileWriter blobs_;
  // Blobs already written, by blob id: a blob that many rows name (only a damaged or
  // crafted file has such rows) is read and written once, the rows name its record.
  std::unordered_map<uint64_t, script::BlobPlace> writtenBlobs_;
  std::string prefix_;  // INSERT INTO "T" (A, B) VALUES (
  std::string row_;     // the current row's statement: prefix, values and ");\n"
  uint64_t rowsWritten_ = 0;
  bool rowRepaired_ = false;  // the current row holds a text repaired of damage
  uint64_t* rowCounter_ = nullptr;  // the report counter of the rows being written
};
