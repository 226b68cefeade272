// A database file held in memory for the damage tests: its pages classified once from
// the clean file, structure-aware mutations that damage a copy deterministically from
// a seed, and what the clean file says about where each row and blob lives (which
// pages a fragment chain or a blob runs over), so that a test can tell which rows a
// damaged page may take with it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace damage {

// A small deterministic generator (SplitMix64): the same seed gives the same damage
// with every standard library.
class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed) {}
  uint64_t Next();
  // A number in [0, bound); 0 when bound is 0.
  uint64_t Below(uint64_t bound) { return bound == 0 ? 0 : Next() % bound; }
  bool OneIn(uint64_t n) { return Below(n) == 0; }
  template <typename T>
  const T& Pick(const std::vector<T>& items) { return items[Below(items.size())]; }

 private:
  uint64_t state_;
};

struct PageInfo {
  uint32_t number = 0;
  uint8_t type = 0;
  uint8_t flags = 0;
  uint16_t relation = 0;  // data pages
  uint32_t sequence = 0;  // data pages
  bool orphan() const { return type == 5 && (flags & 1) != 0; }
};

// The clean database and its pages.
class Image {
 public:
  // Reads the file; false when it cannot be read or its page size is not valid.
  bool Load(const std::string& path);

  uint32_t pageSize = 0;
  std::vector<uint8_t> bytes;
  std::vector<PageInfo> pages;  // every whole page of the file, by number

  uint32_t PageCount() const { return static_cast<uint32_t>(pages.size()); }
  uint32_t RecordsPerPage() const { return (pageSize - 28) / 17; }
  // Pages by kind, from the clean file.
  std::vector<uint32_t> DataPages(bool user, bool orphans) const;
  std::vector<uint32_t> PagesOfType(uint8_t type) const;

  // Where the rows live, from the clean file: for every data page, the record numbers
  // (relation << 40 | record number) whose record or fragment chain touches it; for
  // every blob page, the blob ids (relation << 40 | blob record number) it belongs to.
  std::map<uint32_t, std::set<uint64_t>> recordsTouching;
  std::map<uint32_t, std::set<uint64_t>> blobsTouching;
  void MapRowsAndBlobs();
};

// Key of a row or blob record: relation and record number.
inline uint64_t RecordKey(uint32_t relation, uint64_t recordNumber) {
  return (static_cast<uint64_t>(relation) << 40) | recordNumber;
}

// One damaged copy of the image: the pages it changed and the file's length.
struct Damage {
  std::map<uint32_t, std::vector<uint8_t>> pages;  // page number -> its damaged bytes
  size_t size = 0;             // bytes of the damaged file (less than the image after a cut)
  bool truncated = false;
  std::string description;     // what was done, to reproduce a failure by hand
};

// Damage anywhere: 1 to 4 structure-aware mutations of pages of every kind (user and
// catalog data pages, fragments, blob and pointer pages, the header), or a cut file.
Damage DamageAnywhere(const Image& image, uint64_t seed);
// Damage confined to the body of one page of `candidates` (from byte 22 of a data page,
// 16 of a blob page on): the page keeps its type and, for data pages, its relation and
// sequence.
Damage DamageOnePage(const Image& image, uint64_t seed, const std::vector<uint32_t>& candidates);

}  // namespace damage
