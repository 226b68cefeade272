/*
 * Builds and serves a map from database pages to their copies in a delta file. Open reads the
 * allocation pages into two structures, `entries_` for lookups by database page and `pageAt_` for
 * lookups by delta page, and then sorts the first and settles repeated pages. The lookups are
 * binary searches, so they depend on that order. Reads go through CheckCopy, or leave it to the
 * caller in the case of ReadRaw, and a copy that fails is removed from both structures together.
 */
#include "ods/delta_file.h"

#include <algorithm>
#include <cstring>

#include "log/log.h"
#include "ods/layout.h"
#include "platform/codepage.h"

namespace ods {

// The two bits are read as one code, not as separate flags: 0x0C00, with both set, matches no
// state and gives kDamaged. Other header bits are masked off first.
BackupState BackupStateOf(uint16_t headerFlags) {
  switch (headerFlags & kBackupStateMask) {
    case 0:
      return BackupState::kNormal;
    case kBackupLocked:
      return BackupState::kLocked;
    case kBackupMerge:
      return BackupState::kMerge;
    default:
      return BackupState::kDamaged;
  }
}

const char* BackupStateText(BackupState state) {
  switch (state) {
    case BackupState::kNormal:
      return "normal";
    case BackupState::kLocked:
      return "locked for backup";
    case BackupState::kMerge:
      return "merging after a backup lock";
    case BackupState::kDamaged:
      break;
  }
  return "damaged";
}

// A page of 4096 bytes gives 4096 / 4 - 1 = 1023, one slot being taken by the count. The guard
// keeps a page size below 4 from wrapping at the subtraction.
uint32_t DeltaGroupCapacity(uint32_t pageSize) {
  return pageSize < 2 * kDeltaEntrySize ? 0 : static_cast<uint32_t>(pageSize / kDeltaEntrySize - 1);
}

bool DeltaFile::Open(const std::u16string& path, uint32_t pageSize, bool ownNumbers) {
  Close();
  if (pageSize == 0 || !file_.Open(path, platform::Access::kRead, platform::Disposition::kOpenExisting)) {
    return false;
  }
  path_ = path;
  pageSize_ = pageSize;
  ownNumbers_ = ownNumbers;
  const int64_t size = file_.Size();
  const uint64_t bytes = size > 0 ? static_cast<uint64_t>(size) : 0;
  // Copies are numbered by 32-bit delta page numbers: a longer file is not one the
  // engine wrote.
  pageAt_.assign(static_cast<size_t>(std::min<uint64_t>(bytes / pageSize, kNoPage)), kNoPage);
  if (bytes % pageSize != 0) {
    gLog.Printf("Delta file %s: %llu bytes after its last whole page are left out",
                platform::ToNarrow(path_).c_str(), static_cast<unsigned long long>(bytes % pageSize));
  }
  ReadGroups();
  // Has to follow ReadGroups and come before any lookup: entries are appended in file order, while
  // the binary searches need them sorted with one entry per page.
  ResolveRepeats();
  return true;
}

void DeltaFile::Close() {
  file_.Close();
  path_.clear();
  entries_.clear();
  pageAt_.clear();
  dropped_ = 0;
}

void DeltaFile::ReadGroups() {
  const uint32_t capacity = DeltaGroupCapacity(pageSize_);
  const uint64_t physical = pageAt_.size();
  std::vector<uint8_t> allocation(pageSize_);
  std::vector<uint8_t> buffer;
  const std::string name = platform::ToNarrow(path_);
  // Groups have a fixed stride whatever their count says: with 4096-byte pages the allocation
  // pages are 0, 1024, 2048 and so on.
  for (uint64_t at = 0; at < physical; at += static_cast<uint64_t>(capacity) + 1) {
    size_t got = 0;
    const bool read = file_.ReadAt(at * pageSize_, allocation.data(), pageSize_, &got) && got == pageSize_;
    const uint32_t count = read ? Get32(allocation.data() + kDeltaCountAt) : 0;
    const uint64_t end = std::min<uint64_t>(physical, at + 1 + capacity);
    if (!read || count > capacity) {
      // The allocation page is lost: the copies of its group still say which pages they are.
      gLog.Printf("Delta file %s: allocation page %llu %s", name.c_str(), static_cast<unsigned long long>(at),
                  read ? "lists more copies than it can hold" : "cannot be read");
      if (ownNumbers_) {
        // The fixed stride lets the walk go on to the next group although this one's count is
        // unknown; `end` stops the scan before the next allocation page or at the end of the file.
        ListGroupByNumbers(at + 1, end, buffer);
        continue;
      }
      gLog.Printf("Delta file %s: the copies of that group are left out", name.c_str());
      break;
    }
    for (uint32_t j = 0; j < count; ++j) {
      const uint64_t k = at + 1 + j;
      if (k >= physical) {
        gLog.Printf("Delta file %s: %u copies listed at allocation page %llu are past the end of the file",
                    name.c_str(), count - j, static_cast<unsigned long long>(at));
        break;
      }
      const uint32_t page = Get32(allocation.data() + kDeltaPagesAt + j * kDeltaEntrySize);
      // No page has the number that marks a delta page as none.
      if (page == kNoPage) continue;
      pageAt_[k] = page;
      entries_.push_back(Entry{page, static_cast<uint32_t>(k)});
    }
    if (count < capacity) break;  // the last group
  }
}

// Rebuilds one group from the page numbers stored in its copies. Unreadable pages and those of
// type 0 are skipped. A number found here may also be listed by another group, which
// ResolveRepeats settles later. The buffer belongs to the caller so that several damaged groups
// can share it.
void DeltaFile::ListGroupByNumbers(uint64_t first, uint64_t end, std::vector<uint8_t>& buffer) {
  buffer.resize(pageSize_);
  uint64_t listed = 0;
  for (uint64_t k = first; k < end; ++k) {
    size_t got = 0;
    if (!file_.ReadAt(k * pageSize_, buffer.data(), pageSize_, &got) || got != pageSize_) continue;
    if (buffer[kPageTypeAt] == 0) continue;  // never written
    const uint32_t page = Get32(buffer.data() + kPageNumberAt);
    if (page == kNoPage) continue;
    pageAt_[k] = page;
    entries_.push_back(Entry{page, static_cast<uint32_t>(k)});
    ++listed;
  }
  gLog.Printf("Delta file %s: %llu copies of delta pages %llu to %llu listed by their own numbers",
              platform::ToNarrow(path_).c_str(), static_cast<unsigned long long>(listed),
              static_cast<unsigned long long>(first), static_cast<unsigned long long>(end - 1));
}

void DeltaFile::ResolveRepeats() {
  // The sort must be stable: copies of the same page then stay in file order, which the choice
  // between equal generations relies on.
  std::stable_sort(entries_.begin(), entries_.end(),
                   [](const Entry& a, const Entry& b) { return a.page < b.page; });
  uint8_t header[kPageHeaderSize];
  size_t kept = 0;
  for (size_t first = 0; first < entries_.size();) {
    size_t end = first + 1;
    while (end < entries_.size() && entries_[end].page == entries_[first].page) ++end;
    size_t chosen = first;
    if (end - first > 1) {
      // A damaged map lists a page twice: the copy written last has the highest
      // generation; of equal ones the first stays, as the engine looks up the first.
      uint32_t best = 0;
      for (size_t i = first; i < end; ++i) {
        size_t got = 0;
        if (!file_.ReadAt(uint64_t{entries_[i].index} * pageSize_, header, sizeof(header), &got) ||
            got != sizeof(header))
          continue;
        const uint32_t generation = Get32(header + kPageGenerationAt);
        // Generations 7, 9, 9 choose the second copy, as the third is not greater. The test for
        // `first` accepts a generation of 0 too. If no header can be read, the first copy stays
        // chosen.
        if (i == first || generation > best) {
          best = generation;
          chosen = i;
        }
      }
      gLog.Printf("Delta file %s: page %u has %u copies; the one at delta page %u (generation %u) is used",
                  platform::ToNarrow(path_).c_str(), entries_[first].page, static_cast<unsigned>(end - first),
                  entries_[chosen].index, best);
      for (size_t i = first; i < end; ++i) {
        // The losing copies are cleared here so that PageAt agrees with `entries_`, which keeps
        // only the chosen one.
        if (i != chosen) pageAt_[entries_[i].index] = kNoPage;
      }
    }
    // Compacts in place: `kept` never passes `first`, so no entry still to be examined is
    // overwritten.
    entries_[kept++] = entries_[chosen];
    first = end;
  }
  entries_.resize(kept);
}

bool DeltaFile::Holds(uint32_t page) const {
  auto found = std::lower_bound(entries_.begin(), entries_.end(), page,
                                [](const Entry& e, uint32_t p) { return e.page < p; });
  return found != entries_.end() && found->page == page;
}

uint64_t DeltaFile::PagesFrom(uint32_t page) const {
  auto found = std::lower_bound(entries_.begin(), entries_.end(), page,
                                [](const Entry& e, uint32_t p) { return e.page < p; });
  return static_cast<uint64_t>(entries_.end() - found);
}

bool DeltaFile::ReadRaw(uint64_t k, uint8_t* buffer, size_t pages, size_t* got) {
  *got = 0;
  return file_.ReadAt(k * pageSize_, buffer, pages * pageSize_, got);
}

// A delta page without a mapped copy is refused silently, while a short read or a wrong number
// goes through Drop. Without own numbers the length is the only thing tested.
bool DeltaFile::CheckCopy(uint64_t k, const uint8_t* page, size_t bytes) {
  const uint32_t expected = PageAt(k);
  if (expected == kNoPage) return false;
  if (bytes < pageSize_) {
    Drop(k, "cannot be read");
    return false;
  }
  if (ownNumbers_ && Get32(page + kPageNumberAt) != expected) {
    Drop(k, "stores another page number");
    return false;
  }
  return true;
}

// Clears the copy from both structures. A second call for the same delta page finds kNoPage and
// returns, so a copy is logged and counted once.
void DeltaFile::Drop(uint64_t k, const char* why) {
  const uint32_t page = PageAt(k);
  if (page == kNoPage) return;
  gLog.Printf("Delta file %s: the copy of page %u at delta page %llu %s; the page of the database files is used",
              platform::ToNarrow(path_).c_str(), page, static_cast<unsigned long long>(k), why);
  pageAt_[k] = kNoPage;
  auto found = std::lower_bound(entries_.begin(), entries_.end(), page,
                                [](const Entry& e, uint32_t p) { return e.page < p; });
  if (found != entries_.end() && found->page == page) entries_.erase(found);
  ++dropped_;
}

// 2^32 lies above any 32-bit page number, so "none" compares as later than every real page.
uint64_t DeltaFile::NextHeld(uint32_t page) const {
  auto found = std::lower_bound(entries_.begin(), entries_.end(), page,
                                [](const Entry& e, uint32_t p) { return e.page < p; });
  return found == entries_.end() ? uint64_t{1} << 32 : found->page;
}

bool DeltaFile::ReadCopy(uint32_t page, uint8_t* out) {
  auto found = std::lower_bound(entries_.begin(), entries_.end(), page,
                                [](const Entry& e, uint32_t p) { return e.page < p; });
  if (found == entries_.end() || found->page != page) return false;
  const uint32_t index = found->index;
  size_t got = 0;
  // A failed read counts as zero bytes, which makes CheckCopy drop the copy. `out` may have been
  // written to even when the result is false.
  if (!file_.ReadAt(uint64_t{index} * pageSize_, out, pageSize_, &got)) got = 0;
  return CheckCopy(index, out, got);
}

}  // namespace ods
