// The rows of one range of a table's blocks, rendered to text by a worker and written
// by the table's writer in block order. A worker decodes rows and turns their values
// into text on its own cursor; what must happen in row order (blobs are read and go to
// the blob files, whose names and offsets the row texts carry) is left to the writer,
// so the scripts come out the same whatever the number of workers, and a chunk's size
// is bounded by its pages, not by the blobs its rows name.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ods/record_versions.h"

namespace script {

// On cache lines of its own: the workers fill chunks side by side.
struct alignas(64) RowChunk {
  // One row: its INSERT statement, as the script takes it (its end and the statement
  // marker included), from the end of the previous row's to `end` in `text`, with the
  // blob values [firstBlob, firstBlob + blobCount) of `blobs` to insert; nothing for a
  // row that is left out.
  struct Row {
    size_t end = 0;
    uint32_t firstBlob = 0;
    uint32_t blobCount = 0;
    bool complete = true;  // false: the row cannot be written whole and is left out
    bool allNull = false;  // every value NULL (a row without blobs only)
    bool repaired = false; // a text repaired of damage, or a broken chain of versions
    uint64_t record = 0;   // its record's number and page, for the report of a damaged row
    uint32_t page = 0;
  };
  // One blob value: its call goes at byte `at` of `text`. A worker reads the blobs of
  // its rows up to a bound of bytes per chunk; the writer reads the others itself, in row
  // order, so a chunk's blob data stays bounded.
  struct Blob {
    size_t at = 0;
    uint8_t id[8] = {};      // the blob id (keyed values only)
    bool keyed = true;       // false: a stored default, its bytes in blobData
    bool preRead = false;    // keyed, read whole by the worker: its bytes in blobData
    bool array = false;      // an array's data: NULL, the call in a comment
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
