// Reading a blob: finding its blob record by record number, then its data inside the
// record or on blob pages listed by a page vector (one level) or by pointer pages (two
// levels), segmented or stream.
#include <algorithm>
#include <cstring>
#include <string>

#include "log/log.h"
#include "ods/database_pages.h"
#include "ods/layout.h"
#include "ods/ods_version.h"
#include "ods/table.h"
#include "report/recovery_model.h"
#include "run/run_state.h"

namespace {

// The record number that a blob id's two words name: bits 32-39 of it sit in the third
// byte of the first word (beside the relation id), bits 0-31 in the second.
uint64_t BlobRecordNumber(uint32_t relationWord, uint32_t recordNumber) {
  const uint64_t high = (relationWord >> 16) & 0xFF;
  return (high << 32) | recordNumber;
}
uint64_t BlobRecordNumber(const uint8_t* blobId) {
  return BlobRecordNumber(ods::Get32(blobId + ods::kBlobIdRelationAt), ods::Get32(blobId + ods::kBlobIdNumberAt));
}

void LogReturned(uint32_t length) { gLog.Debug("[DBG] blob ret = 0x%x", length); }

// Notes a page of a blob that does not hold the blob's part, and names it in `lost`
// (the log line of the blob names every such page). A page that is a blob page (of
// another blob) is not damaged itself: the list of the blob's pages is. Page 0 stands
// for a page whose number was on a lost pointer page.
void LostBlobPage(uint32_t page, uint32_t relation, const uint8_t* read, std::string* lost) {
  if (page == 0) return;
  if (read[ods::kPageTypeAt] != ods::kPageTypeBlob)
    report::Current().NoteDamage(page, relation, report::Damage::kBlobPage);
  if (lost->size() < 4000) *lost += (lost->empty() ? "" : ", ") + std::to_string(page);
}

}  // namespace

const BlobData* CTable::ReadBlob(const uint8_t* blobId) {
  return ReadBlobRecord(BlobRecordNumber(blobId));
}

const BlobData* CTable::ReadBlob(uint32_t relationWord, uint32_t recordNumber) {
  return ReadBlobRecord(BlobRecordNumber(relationWord, recordNumber));
}

const BlobData* CTable::ReadBlobRecord(uint64_t recordNumber) {
  const uint8_t* record = nullptr;
  uint32_t length = 0;
  return LocateBlobRecord(recordNumber, &record, &length) ? ReadBlobFromRecord(record, length) : nullptr;
}

const BlobData* CTable::ReadBlobWithin(const uint8_t* blobId, uint32_t maxBytes) {
  const uint8_t* record = nullptr;
  uint32_t length = 0;
  quietBlobRead_ = true;
  const BlobData* blob = nullptr;
  if (LocateBlobRecord(BlobRecordNumber(blobId), &record, &length)) {
    const uint8_t flag = record[ods::kBlobFlagsAt];
    const bool inRecord = flag == ods::kBlobStreamInRecord || flag == ods::kBlobSegmentedInRecord;
    if ((inRecord && length - ods::kBlobHeaderSize <= maxBytes) ||
        (!inRecord && ods::Get32(record + ods::kBlobLengthAt) <= maxBytes))
      blob = ReadBlobFromRecord(record, length);
  }
  quietBlobRead_ = false;
  return blob;
}

bool CTable::LocateBlobRecord(uint64_t recordNumber, const uint8_t** record, uint32_t* recordLength) {
  const uint32_t pageSize = PageSize();
  // Blob records sit on the relation's blob record pages where the version has them,
  // else among its rows.
  const bool ownPages = ods::CurrentOds().blobRecordPages;
  const std::vector<BlockEntry>& blocks = ownPages ? properties.blobBlocks : properties.blocks;
  if (!isOpen || pageSize == 0 || blocks.empty()) return false;
  if (BreakRaised()) return false;
  const uint32_t perPage =
      ownPages && properties.blobRecordsPerPage != 0 ? properties.blobRecordsPerPage : db->RecordsPerPage();
  const uint64_t sequence = recordNumber / perPage;
  const uint32_t line = static_cast<uint32_t>(recordNumber % perPage);
  if (line > pageSize / ods::kSlotLimitDivisor) {
    if (!quietBlobRead_) gLog.Printf("invalid record number %u for blob", line);
    return false;
  }
  // The blob record's page is the page of that sequence (the block list is sorted).
  auto found = std::lower_bound(blocks.begin(), blocks.end(), sequence,
                                [](const BlockEntry& e, uint64_t s) { return e.sequence < s; });
  if (found == blocks.end() || found->sequence != sequence) return false;
  const uint32_t index = static_cast<uint32_t>(found - blocks.begin());

  const uint8_t* page = nullptr;
  if (ownPages) {
    page = FragmentPageOf(blocks[index].pageNumber);
    if (page != nullptr && page[ods::kPageTypeAt] != ods::kPageTypeBlobRecords) page = nullptr;
  } else if (currentPage != nullptr && !pageCursor.AtEnd() && CurrentBlock() == index) {
    page = currentPage;
  } else if (fragmentPageNumber != 0 && fragmentPageNumber == blocks[index].pageNumber) {
    // The blobs of many rows share a page: it is read once for all of them.
    page = fragmentPage.data();
  } else {
    page = LoadBlockPage(index, fragmentPage.data());
    fragmentPageNumber = page == fragmentPage.data() ? blocks[index].pageNumber : 0;
  }
  if (!ownPages && page != nullptr && page[ods::kPageTypeAt] != ods::kPageTypeData) page = nullptr;
  if (page == nullptr) return false;
  if (line >= SlotLimit(page)) return false;
  const uint8_t* slot = page + ods::kDataSlotsAt + static_cast<size_t>(line) * ods::kSlotSize;
  const uint32_t offset = ods::Get16(slot + ods::kSlotOffsetAt);
  const uint32_t length = ods::Get16(slot + ods::kSlotLengthAt);
  if (length == 0 || offset + length > pageSize || length < ods::kBlobHeaderSize) return false;
  *record = page + offset;
  *recordLength = length;
  return true;
}

const BlobData* CTable::ReadBlobFromRecord(const uint8_t* record, uint32_t length) {
  const uint8_t flag = record[ods::kBlobFlagsAt];
  const uint8_t* data = record + ods::kBlobDataAt;
  const uint32_t available = length - static_cast<uint32_t>(ods::kBlobHeaderSize);
  switch (flag) {
    case ods::kBlobStreamInRecord: {
      const uint32_t n = ods::Get32(record + ods::kBlobLengthAt);
      if (n > available) return nullptr;
      if (!blob.Start(n, BlobKind::kStreamInRecord, 0)) return nullptr;
      std::memcpy(blob.mutable_data(), data, n);
      LogReturned(n);
      return &blob;
    }
    case ods::kBlobSegmentedInRecord: {
      const uint32_t count = ods::Get32(record + ods::kBlobSegmentCountAt);
      if (!blob.Start(available, BlobKind::kSegmentedInRecord, 0)) return nullptr;
      uint8_t* out = blob.mutable_data();
      uint32_t produced = 0;
      uint32_t pos = 0;
      for (uint32_t i = 0; i < count; ++i) {
        if (BreakRaised() || available - pos < ods::kSegmentLengthSize) break;
        const uint32_t segment = ods::Get16(data + pos);
        pos += ods::kSegmentLengthSize;
        if (segment > available - pos) {
          blob.MarkIncomplete();
          break;
        }
        std::memcpy(out + produced, data + pos, segment);
        produced += segment;
        pos += segment;
      }
      blob.Resize(produced);
      LogReturned(produced);
      return &blob;
    }
    case ods::kBlobSegmentedOnPages: return ReadBlobFromPages(record, length, false);
    case ods::kBlobStreamOnPages: return ReadBlobFromPages(record, length, true);
    default: return nullptr;
  }
}

const uint8_t* CTable::FragmentPageOf(uint32_t pageNumber) {
  if (pageNumber == 0 || fragmentPage.size() < PageSize()) return nullptr;
  if (pageNumber == fragmentPageNumber) return fragmentPage.data();
  fragmentPageNumber = 0;
  uint32_t pages = 0;
  if (db->ReadPages(fragmentPage.data(), pageNumber, 1, &pages) != kOk || pages == 0) return nullptr;
  fragmentPageNumber = pageNumber;
  return fragmentPage.data();
}

bool CTable::ReadBlobPage(uint32_t pageNumber, uint8_t* into) {
  if (pageNumber == 0) return false;
  uint32_t pages = 0;
  if (db->ReadPages(into, pageNumber, 1, &pages) != kOk || pages == 0) return false;
  if (into[ods::kPageTypeAt] != ods::kPageTypeBlob) return false;
  report::Current().NoteOwner(pageNumber, properties.relationId);
  return true;
}

const BlobData* CTable::ReadBlobFromPages(const uint8_t* record, uint32_t length, bool stream) {
  const uint32_t pageSize = PageSize();
  const uint32_t lead = ods::Get32(record + ods::kBlobLeadPageAt);
  const uint64_t pageTotal = static_cast<uint64_t>(ods::Get32(record + ods::kBlobMaxSequenceAt)) + 1;
  const uint32_t total = ods::Get32(record + ods::kBlobLengthAt);
  const uint32_t segments = ods::Get32(record + ods::kBlobSegmentCountAt);
  const uint32_t vectorCount = (length - static_cast<uint32_t>(ods::kBlobHeaderSize)) / 4;
  const uint8_t* vector = record + ods::kBlobDataAt;
  const uint32_t perPage = pageSize - static_cast<uint32_t>(ods::kBlobPageDataAt);
  if (vectorCount == 0 || pageTotal > db->TotalPages() || total > pageTotal * pageSize) return nullptr;

  // One level when the record says so (or, without a level, when the vector starts with
  // the lead page); two levels otherwise.
  uint8_t level = record[ods::kBlobLevelAt];
  if (level != 1 && level != 2) level = ods::Get32(vector) == lead ? 1 : 2;

  // The blob page buffer is the second scratch page; pointer pages go to the first.
  if (scratchPages.size() < 2 * static_cast<size_t>(pageSize)) return nullptr;
  uint8_t* pointerPage = scratchPages.data();
  uint8_t* dataPage = scratchPages.data() + pageSize;

  bool damaged = false;
  std::string lostPages;  // the damaged pages, for the log (no allocation while there are none)
  blobPageList.clear();
  if (level == 1) {
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(vectorCount, pageTotal));
    for (uint32_t i = 0; i < n; ++i) blobPageList.push_back(ods::Get32(vector + 4 * static_cast<size_t>(i)));
  } else {
    const uint32_t perPointerPage = perPage / 4;
    for (uint32_t i = 0; i < vectorCount && blobPageList.size() < pageTotal; ++i) {
      if (BreakRaised()) break;
      const uint32_t pointer = ods::Get32(vector + 4 * static_cast<size_t>(i));
      uint32_t used = 0;
      const bool ok = ReadBlobPage(pointer, pointerPage) &&
                      ods::Get32(pointerPage + ods::kBlobPageLeadAt) == lead &&
                      (used = ods::Get16(pointerPage + ods::kBlobPageLengthAt)) <= perPage;
      // A lost pointer page keeps its place in the list, so later pages keep theirs.
      const uint32_t entries = ok ? used / 4 : perPointerPage;
      if (!ok) {
        damaged = true;
        if (!quietBlobRead_) LostBlobPage(pointer, properties.relationId, pointerPage, &lostPages);
      }
      for (uint32_t j = 0; j < entries && blobPageList.size() < pageTotal; ++j) {
        blobPageList.push_back(ok ? ods::Get32(pointerPage + ods::kBlobPageDataAt + 4 * static_cast<size_t>(j)) : 0);
      }
    }
  }

  if (!blob.Start(total, stream ? BlobKind::kStreamOnPages : BlobKind::kSegmentedOnPages, level)) {
    if (!quietBlobRead_) gLog.Printf("requested size of buffer to large: %u", total);
    return nullptr;
  }
  uint8_t* out = blob.mutable_data();
  uint64_t produced = 0;
  uint32_t segmentLeft = 0;  // bytes of the current segment still to come
  bool stop = false;
  // Segments cannot be followed past a lost page; the pages after it are still checked,
  // so that the log names every damaged page of the blob.
  bool segmentsLost = false;
  for (size_t i = 0; i < blobPageList.size() && !stop; ++i) {
    if (BreakRaised()) {
      damaged = true;
      break;
    }
    // A page belongs to this blob when it names the blob's lead page and its place.
    const bool ok = ReadBlobPage(blobPageList[i], dataPage) &&
                    ods::Get32(dataPage + ods::kBlobPageLeadAt) == lead &&
                    ods::Get32(dataPage + ods::kBlobPageSequenceAt) == i &&
                    ods::Get16(dataPage + ods::kBlobPageLengthAt) <= perPage;
    if (!ok) {
      damaged = true;
      if (!quietBlobRead_) LostBlobPage(blobPageList[i], properties.relationId, dataPage, &lostPages);
      // Stream data: every page but the last is full, so the next page's bytes keep
      // their place. Segments cannot be followed past a lost page.
      if (stream) produced += perPage;
      else segmentsLost = true;
      continue;
    }
    if (segmentsLost) continue;
    const uint32_t used = ods::Get16(dataPage + ods::kBlobPageLengthAt);
    // A page holds the data and, of a segmented blob, a length word per segment.
    if (used > static_cast<uint64_t>(total) + 2 + (stream ? 0 : 2ull * segments)) return nullptr;
    const uint8_t* bytes = dataPage + ods::kBlobPageDataAt;
    if (stream) {
      if (produced + used > total) {
        if (!quietBlobRead_) gLog.Error("Read blog: buffer overlow");
        if (produced < total) std::memcpy(out + produced, bytes, total - produced);
        produced = total;
        break;
      }
      std::memcpy(out + produced, bytes, used);
      produced += used;
      continue;
    }
    uint32_t pos = 0;
    while (pos < used) {
      if (segmentLeft == 0) {
        if (used - pos < ods::kSegmentLengthSize) break;
        segmentLeft = ods::Get16(bytes + pos);
        pos += ods::kSegmentLengthSize;
        continue;
      }
      const uint32_t take = std::min(segmentLeft, used - pos);
      if (produced + take > total) {
        if (!quietBlobRead_) gLog.Error("Read blog: buffer overlow");
        std::memcpy(out + produced, bytes + pos, static_cast<size_t>(total - produced));
        produced = total;
        stop = true;
        break;
      }
      std::memcpy(out + produced, bytes + pos, take);
      produced += take;
      pos += take;
      segmentLeft -= take;
    }
  }
  if (damaged || produced < total) {
    blob.MarkIncomplete();
    blob.mutableDamagedPages() = lostPages;
    if (!quietBlobRead_) gLog.Printf("ReadBlob: blob of %u bytes at lead page %u is incomplete", total, lead);
  }
  LogReturned(total);
  return &blob;
}
