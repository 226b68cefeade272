// Loads the rows of INSERT statements: one prepared statement per column list (kept
// while the table's rows come), every row's values bound as typed values, blob values
// written through the blob API from the blob data files.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/file.h"
#include "rebuild/connection.h"
#include "rebuild/insert_statement.h"

namespace rebuild {

class RowLoader {
 public:
  RowLoader(Connection& connection, const std::u16string& folder)
      : connection_(connection), folder_(folder) {}
  ~RowLoader() { Release(); }
  RowLoader(const RowLoader&) = delete;
  RowLoader& operator=(const RowLoader&) = delete;

  enum class Result {
    kInserted,
    kFailed,        // *error says why
    kAsItStands,    // a value that only the statement's own text gives exactly to its
                    // column (a zoned time for a column without a zone, a 128-bit
                    // number for a column that is not one): nothing was done
  };
  // Inserts one row. A blob that cannot be read from its file is bound as NULL and
  // described in *blobError (the row is kept).
  Result Insert(const InsertStatement& insert, std::string* error, std::string* blobError);

  // Frees the prepared statements, which hold their tables (before DDL, at the end).
  void Release();

  uint64_t blobs() const { return blobs_; }

 private:
  struct Prepared {
    std::string head;
    api::Handle statement = 0;
    std::vector<char> area;  // the SqlDa
    std::vector<api::SqlVar> described;
    api::SqlDa* da() { return reinterpret_cast<api::SqlDa*>(area.data()); }
  };

  Prepared* Find(const InsertStatement& insert, std::string* error);
  bool WriteBlob(const InsertStatement& insert, const Value& value, api::Quad* id,
                 std::string* blobError, bool* written);
  bool CopyRecord(api::Handle* blob, const BlobPart& part, std::string* problem);
  bool CopyFile(api::Handle* blob, const BlobPart& part, std::string* problem);
  bool Put(api::Handle* blob, const char* data, size_t size);
  platform::File* OpenBlobFile(const std::string& path, std::string* problem);

  Connection& connection_;
  std::u16string folder_;
  std::vector<Prepared> prepared_;  // a few column lists, the last used at the back
  std::vector<char> data_;          // the bound values of one row
  std::vector<size_t> offsets_;
  std::vector<int16_t> indicators_;
  std::vector<char> buffer_;        // blob bytes on their way from a file
  std::string openPath_;            // the blob data file kept open
  platform::File openFile_;
  uint64_t blobs_ = 0;
};

}  // namespace rebuild
