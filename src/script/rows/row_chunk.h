// The rows of one range of a table's blocks, rendered to text by a worker and written
// by the table's writer in block order. A worker decodes rows and turns their values
// into text on its own cursor; what must happen in row order (blob records go to the
// blob files, whose names and offsets the row texts carry) is left to the writer, so
// the scripts come out the same whatever the number of workers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ods/record_versions.h"

namespace script {

struct RowChunk {
  // One row: its values from the end of the previous row's to `end` in `text`, with the
  // blob values [firstBlob, firstBlob + blobCount) of `blobs` to insert.
  struct Row {
    size_t end = 0;
    uint32_t firstBlob = 0;
    uint32_t blobCount = 0;
    bool complete = true;  // false: the row cannot be written whole and is left out
    bool repaired = false; // a text repaired of damage, or a broken chain of versions
  };
  // One blob value: its call goes at byte `at` of `text`.
  struct Blob {
    size_t at = 0;
    uint64_t id = 0;         // the blob id (keyed values only)
    bool keyed = true;       // false: a stored default, written without a blob id
    bool array = false;      // an array's data: NULL, the call in a comment
    bool readable = false;   // data holds the blob; false: it could not be read, or an
                             // earlier row of the chunk carries it
    bool repeated = false;   // an earlier row of the chunk named the same blob id
    size_t dataAt = 0;
    uint32_t dataSize = 0;
  };

  std::string text;
  std::vector<Row> rows;
  std::vector<Blob> blobs;
  std::vector<uint8_t> blobData;
  VersionCounts versions;  // what the version selection met in the range
  int result = 0;          // kOk, or kBreak

  void Clear() {
    text.clear();
    rows.clear();
    blobs.clear();
    blobData.clear();
    versions = VersionCounts();
    result = 0;
  }
};

}  // namespace script
