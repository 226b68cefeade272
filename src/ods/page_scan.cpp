// The page scan: every page header of every file is looked at once; data pages are
// grouped by relation and sorted by their stored sequence, generator pages collected.
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "log/log.h"
#include "ods/database_pages.h"
#include "ods/layout.h"
#include "ods/ods_version.h"
#include "ods/page_inventory.h"
#include "report/recovery_model.h"
#include "run/run_state.h"

namespace {

// The scan reads runs of pages of about this many bytes and looks at their headers.
constexpr size_t kScanRunBytes = 1 << 20;

// Data pages flagged as orphans are not part of their relation's page sequence: they
// hold the tail fragments of long records (reached through the fragment chain) and
// all carry sequence 0.
constexpr uint8_t kDataPageOrphan = 0x01;

// Reads the runs of one file for the scan, in file order. Copying the pages out of the
// system's cache is most of the scan's time, so in a file of several runs a few threads
// read the runs ahead, side by side, into a ring of buffers, while the scan looks at the
// headers of the run before; a small file is read on the scan's own thread.
class RunReader {
 public:
  RunReader(platform::File& file, uint32_t pageSize, uint64_t first, uint64_t end, size_t runPages)
      : file_(file), pageSize_(pageSize), first_(first), end_(end), runPages_(runPages),
        runs_(end > first ? (end - first + runPages - 1) / runPages : 0) {
    const size_t slots = runs_ >= kSlots ? kSlots : 1;
    slots_.resize(slots);
    for (Slot& slot : slots_) slot.bytes.resize(runPages * pageSize);
    if (slots == 1) return;
    for (unsigned t = 0; t < kReaders; ++t) {
      try {
        threads_.emplace_back([this, t] { ReadAhead(t); });
      } catch (const std::system_error&) {
        break;  // the runs of the missing threads are read by the scan itself
      }
    }
  }
  ~RunReader() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }
  RunReader(const RunReader&) = delete;
  RunReader& operator=(const RunReader&) = delete;

  // The next run: its first physical page, the pages looked at and their bytes (valid
  // until the next call); false after the last.
  bool Next(uint64_t* k, size_t* pages, const uint8_t** bytes) {
    if (next_ >= runs_) return false;
    const uint64_t run = next_++;
    Slot& slot = slots_[run % slots_.size()];
    if (slots_.size() == 1) {
      Fill(slot, run);
    } else {
      std::unique_lock<std::mutex> lock(mutex_);
      consumed_ = run;  // the caller is done with the run before
      changed_.notify_all();
      if (run % kReaders >= threads_.size()) {
        // A reader that did not start: its runs (and their slots) are this thread's.
        lock.unlock();
        Fill(slot, run);
      } else {
        changed_.wait(lock, [&] { return slot.run == run && slot.ready; });
      }
    }
    *k = first_ + run * runPages_;
    *pages = slot.pages;
    *bytes = slot.bytes.data();
    return true;
  }

 private:
  static constexpr unsigned kReaders = 4;
  static constexpr size_t kSlots = 2 * kReaders;

  struct Slot {
    std::vector<uint8_t> bytes;
    uint64_t run = UINT64_MAX;  // the run it holds or is being filled with
    bool ready = false;
    size_t pages = 0;
  };

  void ReadAhead(unsigned t) {
    for (uint64_t run = t; run < runs_; run += kReaders) {
      Slot& slot = slots_[run % slots_.size()];
      {
        std::unique_lock<std::mutex> lock(mutex_);
        // The slot is free once the scan has gone past the run it held.
        changed_.wait(lock, [&] { return stop_ || run < consumed_ + slots_.size(); });
        if (stop_) return;
        slot.run = run;
        slot.ready = false;
      }
      Fill(slot, run);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        slot.ready = true;
      }
      changed_.notify_all();
    }
  }

  void Fill(Slot& slot, uint64_t run) {
    const uint64_t k = first_ + run * runPages_;
    const size_t want = static_cast<size_t>(std::min<uint64_t>(runPages_, end_ - k));
    uint8_t* bytes = slot.bytes.data();
    size_t got = 0;
    const bool ok = file_.ReadAt(k * pageSize_, bytes, want * pageSize_, &got);
    slot.pages = want;
    if (!ok) {
      // A bad stretch of the file: read it page by page and lose only what fails.
      for (size_t i = 0; i < want; ++i) {
        size_t one = 0;
        uint8_t* at = bytes + i * pageSize_;
        if (!file_.ReadAt((k + i) * pageSize_, at, ods::kScanHeaderSize, &one)) one = 0;
        if (one < ods::kScanHeaderSize) std::memset(at + one, 0, ods::kScanHeaderSize - one);
      }
    } else if (got < want * pageSize_) {
      // The end of the file: a partial last page is still looked at.
      slot.pages = (got + pageSize_ - 1) / pageSize_;
      std::memset(bytes + got, 0, want * pageSize_ - got);
    }
  }

  platform::File& file_;
  const uint32_t pageSize_;
  const uint64_t first_, end_;
  const size_t runPages_;
  const uint64_t runs_;
  std::vector<Slot> slots_;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool stop_ = false;
  uint64_t consumed_ = 0;  // runs before this one are done with
  uint64_t next_ = 0;
};

}  // namespace

int CDatabasePages::ScanPages() {
  qyv_gl.SetStatusText("Scan file");
  dataPageMap.clear();
  blobRecordPageMap.clear();
  generatorPages.clear();
  seenGenerators_.clear();
  pointerPages_.clear();
  scanCounts = ScanCounts{};
  for (FileEntry& entry : fileTable) entry.scanned = false;
  if (pageSize == 0) return kBadArgument;

  ScanTally tally;
  // The delta file first: a copy found unreadable there leaves its page to the files.
  if (ScanDelta(&tally) == kBreak) return kBreak;
  for (size_t fileIndex = 0; fileIndex < fileTable.size(); ++fileIndex) {
    if (ScanFile(fileIndex, &tally) == kBreak) return kBreak;
  }
  if (SortPageLists() == kBreak) return kBreak;
  LogScan(tally);
  return kOk;
}

int CDatabasePages::ScanAddedFiles() {
  if (pageSize == 0 || fileTable.empty()) return kOk;
  const bool ownNumbers = ods::CurrentOds().pagesOwnNumbers;
  bool any = false;
  for (size_t i = 1; i < fileTable.size(); ++i) {
    if (fileTable[i].scanned) continue;
    any = true;
    if (BreakRaised()) return kBreak;
    if (ownNumbers) fileTable[i].firstPage = FirstPageFromNumbers(fileTable[i], fileTable[0].firstPage);
  }
  if (!any) return kOk;
  // The chain order is the order of the first pages; the primary file stays first.
  std::stable_sort(fileTable.begin() + 1, fileTable.end(),
                   [](const FileEntry& a, const FileEntry& b) { return a.firstPage < b.firstPage; });
  qyv_gl.SetStatusText("Scan file");
  ScanTally tally;
  for (size_t i = 1; i < fileTable.size(); ++i) {
    if (fileTable[i].scanned) continue;
    if (ScanFile(i, &tally) == kBreak) return kBreak;
  }
  if (SortPageLists() == kBreak) return kBreak;
  LogScan(tally);
  return kOk;
}

int CDatabasePages::ScanFile(size_t fileIndex, ScanTally* tally) {
  gLog.Log("Start scan file");
  const size_t runPages = std::max<size_t>(1, kScanRunBytes / pageSize);
  const bool ownNumbers = ods::CurrentOds().pagesOwnNumbers;
  FileEntry& entry = fileTable[fileIndex];
  const uint64_t physical = (entry.sizeBytes + pageSize - 1) / pageSize;
  // A continuation file's physical page 0 is its own header, outside the numbering.
  const uint64_t firstPhysical = fileIndex == 0 ? 0 : 1;
  RunReader reader(entry.handle, pageSize, firstPhysical, physical, runPages);
  uint64_t k = 0;
  size_t pages = 0;
  const uint8_t* run = nullptr;
  while (reader.Next(&k, &pages, &run)) {
    if (BreakRaised()) return kBreak;
    for (size_t i = 0; i < pages; ++i) {
      const uint64_t databasePage = fileIndex == 0 ? k + i : entry.firstPage + (k + i) - 1;
      if (databasePage > 0xFFFFFFFFull) break;
      const uint32_t number = static_cast<uint32_t>(databasePage);
      // The delta file's copy stands for the page (ScanDelta has seen it).
      if (delta_.Holds(number)) continue;
      ScanHeader(run + i * pageSize, number, ownNumbers, tally);
    }
  }
  entry.scanned = true;
  return kOk;
}

void CDatabasePages::ScanHeader(const uint8_t* header, uint32_t number, bool ownNumbers, ScanTally* tally) {
  ++scanCounts.pages;
  const uint8_t type = header[ods::kPageTypeAt];
  ods::NoteScannedPage(number, header);
  if (type == ods::kPageTypeData) {
    // Pages that hold only fragment tails and back versions are no part of the
    // relation's page sequence, like orphans (where the version marks them).
    const uint8_t apart = static_cast<uint8_t>(kDataPageOrphan | ods::CurrentOds().secondaryDataPageFlag);
    if (header[ods::kPageFlagsAt] & apart) {
      ++tally->orphans;
      return;
    }
    ++scanCounts.dataPages;
    if (ownNumbers && ods::Get32(header + ods::kPageNumberAt) != number) ++tally->misnumbered;
    const uint32_t relation = ods::Get16(header + ods::kDataRelationAt);
    const uint32_t sequence = ods::Get32(header + ods::kDataSequenceAt);
    dataPageMap[relation].push_back(PageRef{number, sequence});
  } else if (type == ods::kPageTypeGenerator) {
    const uint32_t key = ods::Get16(header + ods::kGeneratorKeyAt);
    const uint32_t sequence = ods::Get32(header + ods::kGeneratorSequenceAt);
    if (!seenGenerators_.insert({key, sequence}).second) {
      gLog.Printf("duplicate order: ID=0x%X, page_num=0x%X (0x%llX), order=0x%X", key, number,
                  static_cast<unsigned long long>(number) * pageSize, sequence);
      ++scanCounts.duplicates;
      return;
    }
    ++scanCounts.generatorPages;
    generatorPages.push_back(PageRef{number, sequence});
  } else if (type == ods::kPageTypePointer) {
    pointerPages_[ods::Get16(header + ods::kPointerRelationAt)].push_back(number);
  } else if (type == ods::kPageTypeBlob) {
    ++scanCounts.blobPages;
  } else if (type == ods::kPageTypeBlobRecords && ods::CurrentOds().blobRecordPages) {
    ++scanCounts.blobPages;
    blobRecordPageMap[ods::Get16(header + ods::kDataRelationAt)].push_back(
        PageRef{number, ods::Get32(header + ods::kDataSequenceAt)});
  }
}

int CDatabasePages::SortPageLists() {
  gLog.Log("Sorting Tables' pages in right order");
  std::vector<uint8_t> buffer;
  // Of two blob record pages with one sequence the first in file order stays.
  for (auto& [relation, pages] : blobRecordPageMap) {
    std::stable_sort(pages.begin(), pages.end(),
                     [](const PageRef& a, const PageRef& b) { return a.sequence < b.sequence; });
    pages.erase(std::unique(pages.begin(), pages.end(),
                            [](const PageRef& a, const PageRef& b) { return a.sequence == b.sequence; }),
                pages.end());
  }
  for (auto& [relation, pages] : dataPageMap) {
    if (BreakRaised()) return kBreak;
    // Stable: pages of one sequence stay in scan (file) order.
    std::stable_sort(pages.begin(), pages.end(),
                     [](const PageRef& a, const PageRef& b) { return a.sequence < b.sequence; });
    // The pointer pages are read only for a relation that has duplicates.
    bool listedRead = false;
    std::vector<uint32_t> listed;
    size_t kept = 0;
    for (size_t first = 0; first < pages.size();) {
      size_t end = first + 1;
      while (end < pages.size() && pages[end].sequence == pages[first].sequence) ++end;
      size_t chosen = first;
      if (end - first > 1) {
        if (!listedRead) {
          listed = ListedDataPages(relation, buffer);
          listedRead = true;
        }
        // Released pages keep their old header in the file, so a sequence may be claimed
        // by a stale page besides the live one: the pointer pages name the live one; a
        // released page holds no records; otherwise the first in file order stays.
        std::vector<size_t> candidates;
        for (size_t i = first; i < end; ++i) {
          if (std::binary_search(listed.begin(), listed.end(), pages[i].pageNumber)) candidates.push_back(i);
        }
        if (candidates.empty()) {
          for (size_t i = first; i < end; ++i) candidates.push_back(i);
        }
        chosen = candidates.front();
        if (candidates.size() > 1) {
          for (size_t i : candidates) {
            if (HoldsRecords(pages[i].pageNumber, buffer)) {
              chosen = i;
              break;
            }
          }
        }
      }
      for (size_t i = first; i < end; ++i) {
        if (i == chosen) continue;
        const PageRef& dropped = pages[i];
        // A page the pointer pages do not list is a released one, and one without records
        // lost none: neither is damage.
        if ((listed.empty() || std::binary_search(listed.begin(), listed.end(), dropped.pageNumber)) &&
            HoldsRecords(dropped.pageNumber, buffer))
          report::Current().NoteDamage(dropped.pageNumber, relation, report::Damage::kDuplicate, dropped.sequence);
        gLog.Printf("duplicate order: ID=0x%X, page_num=0x%X (0x%llX), order=0x%X", relation,
                    dropped.pageNumber, static_cast<unsigned long long>(dropped.pageNumber) * pageSize,
                    dropped.sequence);
        ++scanCounts.duplicates;
        --scanCounts.dataPages;
      }
      pages[kept++] = pages[chosen];
      first = end;
    }
    pages.resize(kept);
  }
  return kOk;
}

std::vector<uint32_t> CDatabasePages::ListedDataPages(uint32_t relation, std::vector<uint8_t>& buffer) {
  std::vector<uint32_t> listed;
  auto found = pointerPages_.find(relation);
  if (found == pointerPages_.end()) return listed;
  buffer.resize(pageSize);
  const size_t capacity = (pageSize - ods::kPointerPagesAt) / ods::kPointerEntrySize;
  for (uint32_t pointerPage : found->second) {
    uint32_t got = 0;
    if (ReadPages(buffer.data(), pointerPage, 1, &got) != kOk || got != 1) continue;
    const uint8_t* page = buffer.data();
    // The page may have been reused since the scan looked at it.
    if (page[ods::kPageTypeAt] != ods::kPageTypePointer || ods::Get16(page + ods::kPointerRelationAt) != relation)
      continue;
    const size_t count = std::min<size_t>(ods::Get16(page + ods::kPointerCountAt), capacity);
    for (size_t i = 0; i < count; ++i) {
      const uint32_t dataPage = ods::Get32(page + ods::kPointerPagesAt + i * ods::kPointerEntrySize);
      if (dataPage != 0) listed.push_back(dataPage);
    }
  }
  std::sort(listed.begin(), listed.end());
  listed.erase(std::unique(listed.begin(), listed.end()), listed.end());
  return listed;
}

bool CDatabasePages::HoldsRecords(uint32_t pageNumber, std::vector<uint8_t>& buffer) {
  buffer.resize(pageSize);
  uint32_t got = 0;
  if (ReadPages(buffer.data(), pageNumber, 1, &got) != kOk || got != 1) return false;
  const uint8_t* page = buffer.data();
  if (page[ods::kPageTypeAt] != ods::kPageTypeData) return false;
  const size_t slots = std::min<size_t>(ods::Get16(page + ods::kDataSlotCountAt),
                                        (pageSize - ods::kDataSlotsAt) / ods::kSlotSize);
  const size_t recordsFrom = ods::kDataSlotsAt + slots * ods::kSlotSize;
  for (size_t i = 0; i < slots; ++i) {
    const uint8_t* slot = page + ods::kDataSlotsAt + i * ods::kSlotSize;
    const size_t offset = ods::Get16(slot + ods::kSlotOffsetAt);
    const size_t length = ods::Get16(slot + ods::kSlotLengthAt);
    if (offset == 0 || length == 0) continue;
    // A record lies after the slot array, within the page, and is at least a header.
    if (offset >= recordsFrom && length >= ods::kRecHeaderSize && offset + length <= pageSize) return true;
  }
  return false;
}

void CDatabasePages::LogScan(const ScanTally& tally) const {
  gLog.Printf("ScanPages: %llu pages, %llu data pages of %u relations, %llu generator pages, "
              "%llu blob pages, %llu orphan data pages, %llu duplicates",
              static_cast<unsigned long long>(scanCounts.pages),
              static_cast<unsigned long long>(scanCounts.dataPages),
              static_cast<unsigned>(dataPageMap.size()),
              static_cast<unsigned long long>(scanCounts.generatorPages),
              static_cast<unsigned long long>(scanCounts.blobPages),
              static_cast<unsigned long long>(tally.orphans),
              static_cast<unsigned long long>(scanCounts.duplicates));
  if (tally.misnumbered != 0) {
    gLog.Printf("ScanPages: %llu data pages store another page number than their place",
                static_cast<unsigned long long>(tally.misnumbered));
  }
}

int CDatabasePages::GetTableBlks(uint32_t relationId, TableProperties& props) {
  gLog.Printf("GetTableBlks (ID==0x%X, Name==%s) START", relationId, props.name);
  auto found = dataPageMap.find(relationId);
  if (found == dataPageMap.end()) {
    gLog.Printf("Datapages with ID = 0x%X not found", relationId);
    return kNotFound;
  }
  if (BreakRaised()) return kBreak;
  props.blocks = MakeBlockList(found->second, RecordsPerPage());
  dataPageMap.erase(found);
  props.blobBlocks = BlobBlocksOf(relationId);
  props.blobRecordsPerPage = UserBlobRecordsPerPage(props.blobBlocks);
  if (props.blobRecordsPerPage != 0) {
    for (BlockEntry& block : props.blobBlocks)
      block.firstRecord = static_cast<uint64_t>(block.sequence) * props.blobRecordsPerPage;
  }
  gLog.Printf("GetTableBlks (ID==%X, Name==%s) END", relationId, props.name);
  return kOk;
}

std::vector<BlockEntry> CDatabasePages::BlocksOf(uint32_t relationId) const {
  auto found = dataPageMap.find(relationId);
  if (found == dataPageMap.end()) return {};
  return MakeBlockList(found->second, RecordsPerPage());
}

std::vector<BlockEntry> CDatabasePages::BlobBlocksOf(uint32_t relationId) const {
  auto found = blobRecordPageMap.find(relationId);
  if (found == blobRecordPageMap.end()) return {};
  return MakeBlockList(found->second, RecordsPerPage());
}

uint32_t CDatabasePages::UserBlobRecordsPerPage(const std::vector<BlockEntry>& blobBlocks) {
  // Measured on InterBase files: a user relation's blob ids count as many records per
  // page as its first blob record page holds slots (9 and 10 on 1 KiB pages, where
  // the system relations count 25); no page of the relation holds more.
  if (blobBlocks.empty() || blobBlocks.front().sequence != 0) return 0;
  std::vector<uint8_t> page(pageSize);
  uint32_t first = 0;
  uint32_t most = 0;
  for (const BlockEntry& block : blobBlocks) {
    uint32_t got = 0;
    if (ReadPages(page.data(), block.pageNumber, 1, &got) != kOk || got != 1 ||
        page[ods::kPageTypeAt] != ods::kPageTypeBlobRecords)
      return 0;
    const uint32_t slots = ods::Get16(page.data() + ods::kDataSlotCountAt);
    if (block.sequence == 0) first = slots;
    most = std::max(most, slots);
  }
  return first != 0 && first >= most && first < RecordsPerPage() ? first : 0;
}
