// Decoding the record of the current slot: plain records and fragmented records whose
// chain of fragments runs over other pages.
#include <algorithm>
#include <cstring>

#include "log/log.h"
#include "ods/database_pages.h"
#include "ods/decompress.h"
#include "ods/layout.h"
#include "ods/ods_version.h"
#include "ods/record_versions.h"
#include "ods/table.h"
#include "report/recovery_model.h"
#include "run/run_state.h"

namespace {

// A chain never has more fragments than this: a row of 65,535 bytes spread over the
// smallest pages needs fewer than 100.
constexpr uint32_t kMaxFragments = 1024;

bool LongTransactionHeaders() { return ods::LongTransactionHeaders(); }

// Bytes of the header in front of the compressed data of a plain record or a last
// fragment.
size_t PlainHeaderSize(const uint8_t* record) {
  if (LongTransactionHeaders() && (ods::Get16(record + ods::kRecFlagsAt) & ods::kRecordLongTransaction)) {
    return ods::kRecLongHeaderSize;
  }
  return ods::kRecHeaderSize;
}

void CopyHeader(uint8_t* to, const uint8_t* record, uint32_t available) {
  ods::CopyRecordHeader(to, record, available);
}

}  // namespace

bool CTable::ReadFragment(const uint8_t* header, Fragment* fragment) {
  const uint32_t pageSize = PageSize();
  if (db == nullptr || pageSize == 0 || fragmentPage.size() < pageSize) return false;
  const uint32_t page = ods::Get32(header + ods::kRecNextPageAt);
  const uint32_t line = ods::Get16(header + ods::kRecNextLineAt);
  const uint8_t* p = FragmentPageOf(page);
  if (p == nullptr) return false;
  // A fragment lies on a data page of the same relation, in one of its slots.
  if (p[ods::kPageTypeAt] != ods::kPageTypeData) return false;
  if (ods::Get16(p + ods::kDataRelationAt) != static_cast<uint16_t>(properties.relationId)) return false;
  if (line >= ods::Get16(p + ods::kDataSlotCountAt)) return false;
  const size_t slotAt = ods::kDataSlotsAt + static_cast<size_t>(line) * ods::kSlotSize;
  if (slotAt + ods::kSlotSize > pageSize) return false;
  const uint32_t offset = ods::Get16(p + slotAt + ods::kSlotOffsetAt);
  const uint32_t length = ods::Get16(p + slotAt + ods::kSlotLengthAt);
  if (offset == 0 || offset + length > pageSize) return false;
  fragment->record = p + offset;
  fragment->length = length;
  CopyHeader(fragment->header, p + offset, pageSize - offset);
  return true;
}

uint64_t CTable::FragmentLimit() const {
  return db ? 2 * db->TotalPages() * CDatabasePages::RecordsPerPage(PageSize()) : 0;
}

bool CTable::OverlapsRecordOfEarlierSlot(uint32_t offset, uint32_t length) {
  const uint32_t pageSize = PageSize();
  if (offset >= pageSize || length == 0 || offset + length > pageSize) return false;
  if (offsetOwner_.size() != pageSize) {
    offsetOwner_.assign(pageSize, 0);
    coveredBytes_.assign(pageSize, 0);
    offsetOwnerBlock_ = static_cast<size_t>(-1);
  }
  if (offsetOwnerBlock_ != pageCursor.Index()) {
    std::fill(offsetOwner_.begin(), offsetOwner_.end(), 0);
    std::fill(coveredBytes_.begin(), coveredBytes_.end(), 0);
    offsetOwnerBlock_ = pageCursor.Index();
  }
  const uint16_t slot = static_cast<uint16_t>(slotCursor.Index() + 1);
  if (offsetOwner_[offset] == slot) return false;  // the same slot read again
  if (std::memchr(coveredBytes_.data() + offset, 1, length) != nullptr) return true;
  std::memset(coveredBytes_.data() + offset, 1, length);
  offsetOwner_[offset] = slot;
  return false;
}

int CTable::ReadRecord() {
  const uint32_t pageSize = PageSize();
  const uint8_t* slot = CurrentSlot();
  if (currentPage == nullptr || slot == nullptr || recordBuffer.empty()) return 1;
  const uint32_t offset = ods::Get16(slot + ods::kSlotOffsetAt);
  const uint32_t length = ods::Get16(slot + ods::kSlotLengthAt);
  if (length == 0) return 1;
  if (offset + length > pageSize) {
    gLog.Log("Out of range of the page");
    report::Current().NoteDamage(CurrentPageNumber(), properties.relationId, report::Damage::kBadSlots);
    ClearRecord();
    return 1;
  }
  if (OverlapsRecordOfEarlierSlot(offset, length)) {
    gLog.Printf("CTable::ReadRecord: slot %u of a page of %s points into the record of an earlier "
                "slot; passed over", static_cast<unsigned>(slotCursor.Index()), properties.name);
    report::Current().NoteDamage(CurrentPageNumber(), properties.relationId, report::Damage::kBadSlots);
    ClearRecord();
    return 1;
  }
  const uint8_t* record = currentPage + offset;
  const uint8_t flag = length > ods::kRecFlagsAt ? record[ods::kRecFlagsAt] : 0xFF;
  // Only rows (and delete stubs, whose older versions may be the row) are decoded; a
  // record too short for its own header is none.
  const bool stub = flag == ods::kRecordDeleted;
  if ((!ods::IsRowFlag(flag) && !stub) || length < ods::kRecHeaderSize) return 1;

  ClearRecord();
  recordComplete = true;
  chainBroken = false;
  CopyHeader(recordHeader, record, pageSize - offset);
  // One look at the transaction map per record; the back versions only when the
  // primary version is not the row.
  if (stub || deletedRows ||
      !db->transactions.Committed(ods::RecordTransaction(record, length, LongTransactionHeaders()))) {
    return SelectVersion(record, length);
  }
  return DecodeRow(record, length);
}

int CTable::DecodeRow(const uint8_t* record, uint32_t length) {
  ++recordsDecoded_;
  bool complete = true;
  const int status = DecodeVersion(record, length, recordBuffer.data(), recordCapacity, &recordLength, &complete);
  recordHighWater = std::max(recordHighWater, recordLength);
  if (status != kOk) return status;
  if (!complete) recordComplete = false;
  return kOk;
}

int CTable::DecodeVersion(const uint8_t* record, uint32_t length, uint8_t* into, uint32_t capacity,
                          uint32_t* produced, bool* complete) {
  *produced = 0;
  const uint8_t flag = record[ods::kRecFlagsAt];
  if (flag & ods::kRecordIncomplete) return DecodeFragmented(record, length, into, capacity, produced, complete);

  const size_t headerSize = PlainHeaderSize(record);
  DecompressResult result;
  const int status = length > headerSize
                         ? DecodeRecordData(record + headerSize, length - headerSize, into, capacity,
                                            ods::Get16(record + ods::kRecFlagsAt), &result)
                         : kOk;
  *produced = static_cast<uint32_t>(result.produced);
  if (status != kOk) {
    gLog.Error("error uncompressed record");
    return status;
  }
  if (!result.complete) {
    *complete = false;
    gLog.Printf("CTable::ReadRecord: record %llu of %s is damaged; decoded %u bytes",
                static_cast<unsigned long long>(CurrentRecordNumber()), properties.name, *produced);
  }
  return kOk;
}

int CTable::DecodeFragmented(const uint8_t* head, uint32_t length, uint8_t* into, uint32_t capacity,
                             uint32_t* produced, bool* complete) {
  *produced = 0;
  if (length < ods::kRecFragmentHeaderSize) {
    *complete = false;
    return kOk;
  }
  DecompressResult result;
  // Each fragment says for itself whether it is stored packed: the engine stores the
  // head unpacked where packing would not make it shorter, whatever its other fragments are.
  int status = DecodeRecordData(head + ods::kRecFragmentHeaderSize, length - ods::kRecFragmentHeaderSize,
                                into, capacity, ods::Get16(head + ods::kRecFlagsAt), &result);
  uint32_t decoded = static_cast<uint32_t>(result.produced);
  *produced = decoded;
  if (status != kOk) return status;
  bool whole = result.complete;

  const uint32_t headTransaction = ods::Get32(head + ods::kRecTransactionAt);
  uint8_t header[ods::kRecordHeaderCopySize];
  CopyHeader(header, head, length);
  // Fragments already visited (page, line), to end a chain that loops.
  uint64_t visited[kMaxFragments];
  uint32_t steps = 0;
  bool ended = false;  // the last fragment was reached
  while (decoded < capacity) {
    if (BreakRaised()) return kBreak;
    const uint64_t next = (static_cast<uint64_t>(ods::Get32(header + ods::kRecNextPageAt)) << 16) |
                          ods::Get16(header + ods::kRecNextLineAt);
    if (steps >= kMaxFragments || std::find(visited, visited + steps, next) != visited + steps) break;
    // Chains that share fragments (many heads leading into one long chain) would read
    // the same pages again for every head.
    if (fragmentsRead_ >= FragmentLimit()) break;
    ++fragmentsRead_;
    visited[steps++] = next;
    Fragment fragment;
    if (!ReadFragment(header, &fragment) || fragment.length == 0) break;
    // A fragment of this record carries the head's transaction (or none).
    const uint32_t transaction = ods::Get32(fragment.header + ods::kRecTransactionAt);
    if (transaction != headTransaction && transaction != 0) break;
    const uint8_t flag = fragment.header[ods::kRecFlagsAt];
    if (flag == 0) break;
    const bool more = (flag & ods::kRecordIncomplete) != 0;
    const size_t headerSize = more ? ods::kRecFragmentHeaderSize : PlainHeaderSize(fragment.header);
    if (fragment.length < headerSize) break;
    status = DecodeRecordData(fragment.record + headerSize, fragment.length - headerSize, into + decoded,
                              capacity - decoded, ods::Get16(fragment.header + ods::kRecFlagsAt), &result);
    decoded += static_cast<uint32_t>(result.produced);
    *produced = decoded;
    if (status != kOk) {
      gLog.Error("error uncompressed record");
      return status;
    }
    if (!result.complete) whole = false;
    if (!more) {
      ended = true;
      break;
    }
    std::memcpy(header, fragment.header, sizeof(header));
  }
  if (!ended || !whole) {
    *complete = false;
    gLog.Printf("CTable::ReadRecord: the fragments of record %llu of %s are damaged; decoded %u bytes",
                static_cast<unsigned long long>(CurrentRecordNumber()), properties.name, decoded);
  }
  return kOk;
}
