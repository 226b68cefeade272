// An independent count of the live primary records of a database file, for holding
// the recovered rows against. It walks the pages itself (no reader of src/ods): per
// relation, the data pages that its pointer pages list, and on them the slots whose
// record is not deleted, not an old version, not a fragment tail and not a blob.
#pragma once
#include <cstdint>
#include <map>
#include <string>

namespace census {

struct RelationCount {
  uint32_t pointerPages = 0;
  uint32_t dataPages = 0;
  uint64_t liveRecords = 0;
  // Entries of its pointer pages that name a page (a data page or not).
  uint32_t listedPages = 0;
};

struct Census {
  uint32_t pageSize = 0;
  uint32_t pages = 0;
  uint8_t odsMajor = 0;
  bool firebird = false;  // the ODS word's high bit
  std::map<uint16_t, RelationCount> relations;  // by relation id
};

// Reads the whole file at `path`; false with `error` set when it cannot be read or
// its header page is not one.
bool TakeCensus(const std::string& path, Census& out, std::string& error);

}  // namespace census
