// The page scan: every page header of every file is looked at once; data pages are
// grouped by relation and sorted by their stored sequence, generator pages collected.
#include <algorithm>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "log/log.h"
#include "ods/database_pages.h"
#include "ods/layout.h"
#include "ods/ods_version.h"
#include "ods/page_inventory.h"
#include "report/recovery_model.h"
#include "run/ordered_workers.h"
#include "run/run_state.h"

namespace {

// The scan takes the file in runs of pages of about this many bytes and looks at their
// headers.
constexpr size_t kScanRunBytes = 1 << 20;

// Data pages flagged as orphans are not part of their relation's page sequence: they
// hold the tail fragments of long records (reached through the fragment chain) and
// all carry sequence 0.
constexpr uint8_t kDataPageOrphan = 0x01;

// Runs of a file from which the scan has them read ahead on a few threads: the reads of
// the headers are most of the scan's time. A smaller file is read on the scan's own
// thread.
constexpr uint64_t kRunsReadAhead = 8;
constexpr unsigned kScanReaders = 4;

// A run of the scan: the headers of its pages (kScanHeaderSize bytes each), and how many
// of them are looked at.
struct ScanRun {
  std::vector<uint8_t> bytes;
  size_t pages = 0;
};

// Reads the headers of `want` pages from physical page k into run. The run is asked of
// the system as one stretch, then each page's header is read on its own: only the
// header is copied out of the system's cache, and a page that cannot be read is looked
// at as zeros, so only what fails is lost. At the end of the file a partial last page
// is still looked at.
void ReadRun(platform::File& file, uint32_t pageSize, uint64_t k, size_t want, ScanRun& run) {
  file.WillNeed(k * pageSize, static_cast<uint64_t>(want) * pageSize);
  uint8_t* bytes = run.bytes.data();
  run.pages = want;
  for (size_t i = 0; i < want; ++i) {
    size_t one = 0;
    uint8_t* at = bytes + i * ods::kScanHeaderSize;
    const bool ok = file.ReadAt((k + i) * pageSize, at, ods::kScanHeaderSize, &one);
    if (ok && one == 0) {  // the end of the file
      run.pages = i;
      break;
    }
    if (!ok) one = 0;
    if (one < ods::kScanHeaderSize) std::memset(at + one, 0, ods::kScanHeaderSize - one);
  }
}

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
  const uint64_t runs = physical > firstPhysical ? (physical - firstPhysical + runPages - 1) / runPages : 0;
  const auto read = [&](uint64_t r, ScanRun& run) {
    const uint64_t k = firstPhysical + r * runPages;
    ReadRun(entry.handle, pageSize, k, static_cast<size_t>(std::min<uint64_t>(runPages, physical - k)), run);
  };
  const auto scan = [&](uint64_t r, const ScanRun& run) {
    if (BreakRaised()) return kBreak;
    const uint64_t k = firstPhysical + r * runPages;
    for (size_t i = 0; i < run.pages; ++i) {
      const uint64_t databasePage = fileIndex == 0 ? k + i : entry.firstPage + (k + i) - 1;
      if (databasePage > 0xFFFFFFFFull) break;
      const uint32_t number = static_cast<uint32_t>(databasePage);
      // The delta file's copy stands for the page (ScanDelta has seen it).
      if (delta_.Holds(number)) continue;
      ScanHeader(run.bytes.data() + i * ods::kScanHeaderSize, number, ownNumbers, tally);
    }
    return kOk;
  };
  if (runs < kRunsReadAhead) {
    ScanRun run;
    run.bytes.resize(runPages * ods::kScanHeaderSize);
    for (uint64_t r = 0; r < runs; ++r) {
      read(r, run);
      if (scan(r, run) == kBreak) return kBreak;
    }
  } else {
    std::vector<ScanRun> slots(kRunsReadAhead);
    for (ScanRun& run : slots) run.bytes.resize(runPages * ods::kScanHeaderSize);
    const int result = run::RunOrdered(
        kScanReaders, static_cast<uint32_t>(runs), static_cast<uint32_t>(kRunsReadAhead),
        [&](unsigned, uint32_t r, uint32_t slot) { read(r, slots[slot]); },
        [&](uint32_t r, uint32_t slot) { return scan(r, slots[slot]); });
    if (result == kBreak) return kBreak;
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
