// The delta file of a database locked for a physical backup, and the backup state of
// the header that says whether one belongs to the database.
//
// While the lock holds, the engine leaves the database files as they were at the lock
// and writes every page it changes or adds into the delta file; after the unlock it
// merges them back. Every page the delta file holds is therefore the newest copy of
// the database page of the same number, including pages past the end of the files.
//
// Measured on databases and delta files that Firebird 3 (ODS 12) and Firebird 4
// (ODS 13) wrote: locked with nbackup -L, changed, and stopped in the middle of a merge.
//
// Header (page 0 of the primary file):
//   42  2  flags; bits 0x0C00 are the backup state: 0 normal, 0x0400 locked,
//          0x0800 merging (the copies are being written back; the delta file is still
//          the newest copy of every page it holds)
//   entry of kind 6 (ods/layout.h, kHeaderEntryDeltaFile): the delta file's name when
//          the database was given one; otherwise it is the primary file's path
//          followed by ".delta"
//
// Delta file: a sequence of groups, each an allocation page followed by the copies it
// lists; C = page size / 4 - 1 copies fit one allocation page.
//   allocation page:  0  4   number n of copies in the group (at most C)
//                     4  4n  the database page number of each copy, in file order
// Copy j (from 0) of the group whose allocation page is delta page A is delta page
// A + 1 + j; the next allocation page is delta page A + C + 1 and exists only when
// the group is full. The engine lists each page once and rewrites its copy in place.
// The copies are ordinary pages: from ODS 12 on they store their own database page
// number at offset 12 (ods/layout.h), which also rebuilds a damaged allocation page.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/file.h"

namespace ods {

constexpr uint16_t kBackupStateMask = 0x0C00;
constexpr uint16_t kBackupLocked = 0x0400;
constexpr uint16_t kBackupMerge = 0x0800;

constexpr size_t kDeltaCountAt = 0;
constexpr size_t kDeltaPagesAt = 4;
constexpr size_t kDeltaEntrySize = 4;
constexpr const char16_t* kDeltaSuffix = u".delta";

enum class BackupState { kNormal, kLocked, kMerge, kDamaged };

BackupState BackupStateOf(uint16_t headerFlags);
// "normal", "locked for backup", "merging after a backup lock", "damaged".
const char* BackupStateText(BackupState state);

// Copies per allocation page for a page size.
uint32_t DeltaGroupCapacity(uint32_t pageSize);

// The page map of one delta file: which database pages it holds and at which of its
// pages. Built once when the file is opened (from its allocation pages; a group whose
// allocation page is damaged from its copies' own numbers); a copy found unreadable
// later is dropped from the map, logged once, and the database files' page is used.
class DeltaFile {
 public:
  // A delta page that holds no usable copy (an allocation page, a dropped copy).
  static constexpr uint32_t kNoPage = 0xFFFFFFFFu;

  // Opens the file read-only and builds the page map. ownNumbers: the pages store
  // their own numbers (ODS 12 and later). False when the file cannot be opened.
  bool Open(const std::u16string& path, uint32_t pageSize, bool ownNumbers);
  void Close();
  bool IsOpen() const { return file_.IsOpen(); }
  const std::u16string& path() const { return path_; }

  // True when the map holds a copy of database page `page`.
  bool Holds(uint32_t page) const;
  // The first page at or after `page` that the map holds (2^32 when none).
  uint64_t NextHeld(uint32_t page) const;
  // Reads the copy of database page `page` into `out` (one page). False when the map
  // holds none, or when the copy cannot be read or stores another number (it is then
  // dropped: the database files' page stands in for it).
  bool ReadCopy(uint32_t page, uint8_t* out);

  // Pages of the delta file (allocation pages included).
  uint64_t PhysicalPages() const { return pageAt_.size(); }
  // The database page that delta page k holds, or kNoPage.
  uint32_t PageAt(uint64_t k) const { return k < pageAt_.size() ? pageAt_[k] : kNoPage; }
  // Reads `pages` delta pages from delta page k; *got receives the bytes read.
  bool ReadRaw(uint64_t k, uint8_t* buffer, size_t pages, size_t* got);
  // Checks a copy that was read: from ODS 12 on it must store the page number the map
  // gives it. A copy that fails is dropped and logged. True when it is kept.
  bool CheckCopy(uint64_t k, const uint8_t* page, size_t bytes);

  // Copies in the map, and those at or after database page `page`.
  uint64_t PagesHeld() const { return entries_.size(); }
  uint64_t PagesFrom(uint32_t page) const;
  // Copies dropped since the file was opened (unreadable or misnumbered).
  uint64_t Dropped() const { return dropped_; }

 private:
  struct Entry {
    uint32_t page;   // database page number
    uint32_t index;  // delta page that holds its copy
  };
  void ReadGroups();
  void ListGroupByNumbers(uint64_t first, uint64_t end, std::vector<uint8_t>& buffer);
  void ResolveRepeats();
  void Drop(uint64_t k, const char* why);

  platform::File file_;
  std::u16string path_;
  uint32_t pageSize_ = 0;
  bool ownNumbers_ = false;
  std::vector<Entry> entries_;      // sorted by page, one per page
  std::vector<uint32_t> pageAt_;    // per delta page: database page or kNoPage
  uint64_t dropped_ = 0;
};

}  // namespace ods
