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
#include <vector>

#include "ods/table.h"
#include "script/rows/blob_files.h"
#include "script/rows/row_chunk.h"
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

  // Renders the rows of a range of blocks into a chunk; one per cursor, so each worker
  // has its own (it reads the table's settings, which stay fixed while rows are written).
  class RowRenderer;

  // Looks up the character set, collation and array bounds of every column.
  int GatherColumnExtras();
  int WriteDefinition();
  int WriteRows();
  // With deleted rows asked for: the companion table <table>_DELETED (its definition
  // without constraints, its own scripts) when the table has such rows.
  int WriteDeletedRows();
  // Logs what the version selection passed over.
  void LogVersions() const;
  // Writes the rows of a rendered chunk, in order, into the scripts and blob files.
  // kOk, kWriteFailed or kBreak.
  int WriteChunk(const script::RowChunk& chunk);
  // Makes row_ the INSERT statement of row `row` of the chunk, a row with blob values:
  // they go to the blob files now, in row order. False when the row cannot be written
  // whole. kWriteFailed comes back through *result.
  bool AssembleRow(const script::RowChunk& chunk, const script::RowChunk::Row& row, int* result);
  // Appends the call of one blob value of a chunk (or NULL). kOk or kWriteFailed.
  // `record`: the number of the row's record, for the report of a blob it cannot read.
  int AppendBlob(const script::RowChunk& chunk, const script::RowChunk::Blob& blob, uint64_t record);
  // True when every value of a row's statement is NULL.
  bool AllValuesNull(std::string_view statement) const;
  // Renders and writes every row of the walk, on `jobs` workers when the table is large
  // enough to share out. kOk, kWriteFailed or kBreak.
  int RenderAndWriteRows(unsigned jobs);
  // Closes the current script and starts the next one of the table.
  int StartNextScript();
  // ALTER TABLE ... RESTART WITH for each identity column, and a COMMIT.
  int WriteIdentityRestarts();
  // Closes the script and the blob file; false when either could not be written whole.
  bool CloseFiles();

  // What the workers read while rows are written (fixed then), on cache lines of its own:
  // the writer's state below changes with every row, and a line that both shared would
  // go back and forth between the cores at every row.
  alignas(64) bool hasBlobData_ = false;
  bool blobFolderReady_ = false;
  bool anyNotNull_ = false;  // some inserted column may not hold NULL
  std::vector<script::ColumnExtras> extras_;
  std::vector<InsertColumn> insertColumns_;
  std::vector<FieldDescriptor> currentDescriptors_;  // of columns without a stored format
  std::string prefix_;  // INSERT INTO "T" (A, B) VALUES (

  // The writer's own.
  alignas(64) CDatabase* database_;
  script::OutputFile script_;
  std::u16string stem_;  // file name stem of the table's scripts and blob folder
  std::string name_;     // the table's name as the cursor hands it out
  script::TableOptions options_;
  script::BlobFileWriter blobs_;
  // Blobs already written, by blob id: a blob that many rows name (only a damaged or
  // crafted file has such rows) is read and written once, the rows name its record.
  script::BlobPlaceMap writtenBlobs_;
  std::string row_;     // a row's statement with its blob values: prefix, values, end
  uint64_t rowsWritten_ = 0;
  uint64_t* rowCounter_ = nullptr;  // the report counter of the rows being written
  VersionCounts versions_;   // what the version selection met in the last walk of the rows
};
