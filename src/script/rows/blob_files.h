// The blob data files of one table: Blob/<table>/blob_data<N>.dat, each a plain
// sequence of records (a 4-byte little-endian length N, then N bytes). A record is
// named in the row data by its file and the offset of its length field; a file takes
// records until it reaches 256 MiB, then the next record starts the next file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "script/text/output_file.h"

namespace script {

// Size from which the next record goes into a new file.
inline constexpr uint64_t kBlobFileLimit = 0x10000000;

// Where a record was written: its file's number and the offset of its length field.
struct BlobPlace {
  uint32_t file = 0;
  uint64_t offset = 0;
};

// Where the records of a table's blobs went, by blob id. The rows of a table name their
// blobs mostly in the order of the ids (a blob's record follows its row's): those are
// kept in that order, with no lookup at all for an id above every one before; the
// others go to a table open by its keys. A table of many rows costs no allocation per blob.
class BlobPlaceMap {
 public:
  // The place of `key`'s record; nullptr when none was written for it.
  const BlobPlace* Find(uint64_t key) const;
  // Notes the place of a key that has none yet.
  void Insert(uint64_t key, const BlobPlace& place);
  // Forgets every key (the memory of a large table is given back).
  void Clear();

 private:
  struct Slot {
    uint64_t key = 0;
    BlobPlace place;
    bool used = false;
  };
  size_t SlotOf(uint64_t key) const;
  std::vector<Slot> ordered_;  // keys rising, every slot used
  std::vector<Slot> slots_;    // a power of two of them, at most half used
  size_t used_ = 0;
};

class BlobFileWriter {
 public:
  // Starts the files of one table in `folder` (BlobFolder/<table stem>, which must
  // exist), which the scripts name as `scriptFolder`: the same folder relative to the
  // rebuild folder (Blob/<table stem>), so that the folder can be moved and its paths
  // need no character of the code page that the folder's own path may hold. Nothing
  // is created before the first record.
  void Start(const std::u16string& folder, const std::string& scriptFolder);

  // Appends one record and appends to `sql` the call that reads it back:
  // DATAFILE2BLOB('Blob/<table stem>/blob_data<N>.dat', '<offset>'). kOk, or kWriteFailed when the
  // file cannot be created or the record not written (sql is then unchanged).
  // *place (when given) receives where the record went.
  int Write(const uint8_t* data, uint32_t size, std::string& sql, BlobPlace* place = nullptr);

  // Appends the call that reads the record written earlier at `place`.
  void AppendCall(const BlobPlace& place, std::string& sql) const;

  // Closes the current file. False when a record of it could not be written.
  bool Close();

  uint32_t fileNumber() const { return number_; }
  uint64_t offset() const { return offset_; }

 private:
  std::u16string folder_;
  std::string scriptFolder_;  // the folder as the scripts name it
  std::string callPrefix_;    // DATAFILE2BLOB('<current file>', '  (of the current file)
  OutputFile file_;
  uint32_t number_ = 0;
  uint64_t offset_ = 0;
};

}  // namespace script
