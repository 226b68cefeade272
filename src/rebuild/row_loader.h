// Loads the rows of INSERT statements: one prepared statement per column list (kept
// while the table's rows come), every row's values bound as typed values, blob values
// written through the blob API from the blob data files. Where the engine takes batches
// (Firebird 4 and later), rows wait in the batch of their statement and go to the engine
// many at a time; elsewhere each row runs on its own.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/file.h"
#include "rebuild/array_load.h"
#include "rebuild/connection.h"
#include "rebuild/insert_statement.h"
#include "rebuild/row_batch.h"
#include "rebuild/row_block.h"

namespace rebuild {

class RowLoader {
 public:
  RowLoader(Connection& connection, const std::u16string& folder);
  ~RowLoader();
  RowLoader(const RowLoader&) = delete;
  RowLoader& operator=(const RowLoader&) = delete;

  enum class Result {
    kInserted,      // or waiting in a batch: a failure then comes through rowFailed
    kFailed,        // *error says why
    kAsItStands,    // a value that only the statement's own text gives exactly to its
                    // column (a zoned time for a column without a zone, a 128-bit
                    // number for a column that is not one): nothing was done, and the
                    // rows before it are in
  };
  // Inserts one row of the statement at `origin`. A blob that cannot be read from its
  // file is bound as NULL and described in *blobError (the row is kept).
  Result Insert(const InsertStatement& insert, const RowOrigin& origin, std::string* error,
                std::string* blobError);

  // Runs the rows that wait in a batch (before any other statement and every commit).
  void Flush();
  // Flushes, then frees the prepared statements, which hold their tables (before DDL,
  // at the end).
  void Release();

  // Called for each row of a batch that failed, with the engine's message.
  RowBatch::Failed rowFailed;

  uint64_t blobs() const { return blobs_; }

 private:
  struct Prepared {
    std::string head;
    api::Handle statement = 0;
    std::vector<char> area;  // the SqlDa
    std::vector<api::SqlVar> described;
    std::unique_ptr<RowBatch> batch;  // many rows at a time; null where the engine takes none
    std::unique_ptr<RowBlock> block;  // several rows per statement where it takes none
    bool blockTried = false;          // the block was prepared, or could not be
    api::SqlDa* da() { return reinterpret_cast<api::SqlDa*>(area.data()); }
  };

  Prepared* Find(const InsertStatement& insert, std::string* error);
  void Free(Prepared& entry);
  // Puts the row into the statement's batch; false when it must run on its own.
  bool Queue(Prepared& prepared, const InsertStatement& insert, const RowOrigin& origin, Result* result,
             std::string* error, std::string* blobError);
  Result InsertOne(Prepared& prepared, const InsertStatement& insert, std::string* error, std::string* blobError);
  // Appends the row's bound values to *into; keepRow: the row's place in a block whose
  // blobs are kept, or kNoRow.
  bool BindRow(const Prepared& prepared, const InsertStatement& insert, BoundRows* into, size_t keepRow,
               std::string* error, std::string* blobError);
  // Runs row `row` of *bound with the one-row statement.
  bool RunBound(Prepared& prepared, BoundRows& bound, size_t row, std::string* error);
  Result QueueInBlock(Prepared& prepared, const InsertStatement& insert, const RowOrigin& origin,
                      std::string* error, std::string* blobError);
  // Runs the rows of the block: all in one statement when it is full, else one by one.
  void RunBlock(Prepared& prepared);
  // Writes the kept blobs of `row` again, each into field(column).
  bool WriteKeptBlobs(size_t row, const std::function<char*(size_t)>& field, std::string* error);
  bool WriteBlob(const InsertStatement& insert, const Value& value, api::Quad* id,
                 std::string* blobError, bool* written);
  bool WriteBlobParts(const BlobPart* parts, size_t count, api::Quad* id, std::string* blobError, bool* written);
  // Keeps the parts of a blob value of a row in a batch, which writes it again if the
  // batch is undone; Run runs the batch with them.
  void Keep(const InsertStatement& insert, const Value& value, size_t row, size_t column);
  void Run(RowBatch& batch);
  bool CopyRecord(api::Handle* blob, const BlobPart& part, std::string* problem);
  // The file of a blob record and its length; nullptr with *problem set when it is not there.
  platform::File* OpenRecord(const BlobPart& part, uint64_t* length, std::string* problem);
  // Loads the array of value `column` of the row; *written false when it gives NULL.
  bool WriteArray(const InsertStatement& insert, size_t column, api::Quad* id, std::string* blobError,
                  bool* written);
  bool CopyFile(api::Handle* blob, const BlobPart& part, std::string* problem);
  bool Put(api::Handle* blob, const char* data, size_t size);
  platform::File* OpenBlobFile(const std::string& path, std::string* problem);

  Connection& connection_;
  std::u16string folder_;
  std::vector<Prepared> prepared_;  // a few column lists, the last used at the back
  api::Master* master_ = nullptr;         // the object interface, where the client has one
  api::ObjectStatus* objectStatus_ = nullptr;
  std::vector<Binding> bindings_;   // of one row's values
  struct KeptBlob {
    size_t row, column, firstPart, partCount;
  };
  std::vector<KeptBlob> kept_;      // the blob values of the rows in a batch, by row
  std::vector<BlobPart> parts_;     // their parts; the first keptParts_ are in use
  size_t keptParts_ = 0;
  BoundRows one_;                    // the bound values of one row
  std::vector<char> buffer_;        // blob bytes on their way from a file
  ArrayLoad arrays_;
  std::string openPath_;            // the blob data file kept open
  platform::File openFile_;
  uint64_t blobs_ = 0;
};

}  // namespace rebuild
