// Choosing the committed version of a record: the walk over its back versions.
#include "ods/record_versions.h"

#include <algorithm>
#include <cstring>

#include "log/log.h"
#include "ods/database_pages.h"
#include "ods/layout.h"
#include "ods/ods_version.h"
#include "ods/table.h"
#include "run/run_state.h"

namespace ods {

// Bytes of the 16-bit high transaction word in a long record header.
constexpr size_t kRecTransactionHighAt = 14;

// Missing bytes become zero because callers reuse one buffer for version after version; a leftover
// tail would mix two headers.
void CopyRecordHeader(uint8_t* to, const uint8_t* record, uint32_t available) {
  const size_t n = std::min<size_t>(kRecordHeaderCopySize, available);
  std::memcpy(to, record, n);
  if (n < kRecordHeaderCopySize) std::memset(to + n, 0, kRecordHeaderCopySize - n);
}

bool LongTransactionHeaders() { return CurrentOds().longTransactions; }

uint64_t RecordTransaction(const uint8_t* record, uint32_t length, bool longHeaders) {
  uint64_t number = Get32(record + kRecTransactionAt);
  // The high word is read only when the record is long enough to hold it and its own flag
  // announces it, since long and short headers occur in the same file. A low word of 5 with a high
  // word of 1 gives 4294967301.
  if (longHeaders && length >= kRecLongHeaderSize && (Get16(record + kRecFlagsAt) & kRecordLongTransaction)) {
    number |= static_cast<uint64_t>(Get16(record + kRecTransactionHighAt)) << 32;
  }
  return number;
}

// Works in place because replaced and kept bytes both advance the same position, so nothing
// shifts. With the newer version "ABCDEF", the list 2, 'x', 'y', -3 writes "xy", keeps "CDE" and
// returns 5, which drops the "F".
int64_t ApplyDifferences(const uint8_t* diff, size_t diffLength, uint8_t* record, size_t length,
                         size_t capacity) {
  (void)length;  // the older version may be longer than the newer (another format)
  size_t at = 0;
  size_t i = 0;
  while (i < diffLength) {
    const int8_t control = static_cast<int8_t>(diff[i++]);
    if (control > 0) {
      const size_t n = static_cast<size_t>(control);
      if (i + n > diffLength || at + n > capacity) return -1;
      std::memcpy(record + at, diff + i, n);
      i += n;
      at += n;
    } else {
      // Widening to int before negating turns -128 into 128. A zero control also lands here and
      // moves nothing; the loop still advances because the control byte is already consumed.
      const size_t n = static_cast<size_t>(-static_cast<int>(control));
      if (at + n > capacity) return -1;
      at += n;
    }
  }
  return static_cast<int64_t>(at);
}

}  // namespace ods

// On success the record points into versionPage, so it is valid only until the next call
// overwrites that buffer.
bool CTable::ReadBackVersion(uint32_t page, uint32_t line, const uint8_t** record, uint32_t* length) {
  const uint32_t pageSize = PageSize();
  if (versionPage.size() < pageSize + kPageSlack) versionPage.assign(pageSize + kPageSlack, 0);
  uint32_t pages = 0;
  if (db->ReadPages(versionPage.data(), page, 1, &pages) != kOk || pages == 0) return false;
  const uint8_t* p = versionPage.data();
  if (p[ods::kPageTypeAt] != ods::kPageTypeData) return false;
  if (ods::Get16(p + ods::kDataRelationAt) != static_cast<uint16_t>(properties.relationId)) return false;
  if (line >= SlotLimit(p)) return false;
  const size_t slotAt = ods::kDataSlotsAt + static_cast<size_t>(line) * ods::kSlotSize;
  const uint32_t offset = ods::Get16(p + slotAt + ods::kSlotOffsetAt);
  const uint32_t size = ods::Get16(p + slotAt + ods::kSlotLengthAt);
  if (offset == 0 || size < ods::kRecHeaderSize || offset + size > pageSize) return false;
  // A back pointer may lead to a slot holding some other record; only one flagged as part of a
  // chain is accepted as an older version.
  if ((p[offset + ods::kRecFlagsAt] & ods::kRecordChain) == 0) return false;
  *record = p + offset;
  *length = size;
  return true;
}

// Expects a transaction already found not committed: every state other than limbo is counted as
// dead.
void CTable::NotTaken(uint64_t transaction) {
  const TransactionInventory& inventory = db->transactions;
  if (inventory.State(transaction) == ods::kTransactionLimbo) {
    inventory.NoteLimbo(transaction);
    ++versionCounts.limbo;
  } else {
    ++versionCounts.dead;
  }
}

// Expects ReadRecord to have filled recordHeader. During the walk recordBuffer holds the last
// decoded version and the local header copy its back pointer and flags. Returns 1 when there is no
// row to hand out, and kOk when recordBuffer holds one.
int CTable::SelectVersion(const uint8_t* record, uint32_t length) {
  const TransactionInventory& inventory = db->transactions;
  const bool longHeaders = ods::LongTransactionHeaders();
  const bool stub = record[ods::kRecFlagsAt] == ods::kRecordDeleted;
  const bool committed = inventory.Committed(ods::RecordTransaction(record, length, longHeaders));
  if (deletedRows) {
    // Only the older versions under a committed delete are asked for.
    if (!stub || !committed) return 1;
  } else {
    if (committed) return stub ? 1 : DecodeRow(record, length);
    NotTaken(ods::RecordTransaction(record, length, longHeaders));
  }
  // The newer version stays decoded: an older one may be stored as its difference.
  if (!stub) {
    const int status = DecodeRow(record, length);
    if (status != kOk) return status;
  }

  uint8_t newer[ods::kRecordHeaderCopySize];
  std::memcpy(newer, recordHeader, sizeof(newer));
  // Ends a chain that loops: a database of 100 pages allows 100 steps, a large one
  // kMaxBackVersions.
  const uint64_t bound = std::min<uint64_t>(db->TotalPages(), ods::kMaxBackVersions);
  for (uint64_t steps = 0;; ++steps) {
    if (BreakRaised()) return kBreak;
    const uint32_t backPage = ods::Get32(newer + ods::kRecBackPageAt);
    const uint32_t backLine = ods::Get16(newer + ods::kRecBackLineAt);
    // No older version: the record has no committed row (an uncommitted insert).
    if (backPage == 0) return 1;
    const uint8_t* version = nullptr;
    uint32_t versionLength = 0;
    if (steps >= bound || !ReadBackVersion(backPage, backLine, &version, &versionLength)) break;

    bool complete = true;
    int status = kOk;
    if (newer[ods::kRecFlagsAt] & ods::kRecordDelta) {
      if (differences.size() < recordCapacity) differences.assign(recordCapacity, 0);
      uint32_t diffLength = 0;
      // Decoded into its own buffer, not through DecodeRow, because recordBuffer holds the newer
      // version the difference is applied to.
      status = DecodeVersion(version, versionLength, differences.data(), recordCapacity, &diffLength, &complete);
      if (status != kOk) return status;
      const int64_t older =
          ods::ApplyDifferences(differences.data(), diffLength, recordBuffer.data(), recordLength, recordCapacity);
      if (older < 0 || !complete) break;
      recordLength = static_cast<uint32_t>(older);
      recordHighWater = std::max(recordHighWater, recordLength);
    } else {
      ClearRecord();
      status = DecodeRow(version, versionLength);
      if (status != kOk) return status;
    }
    // This version is the newer neighbour in the next round. Its header must be copied before
    // ReadBackVersion reuses the page buffer.
    ods::CopyRecordHeader(newer, version, versionLength);
    std::memcpy(recordHeader, newer, sizeof(newer));
    const uint64_t transaction = ods::RecordTransaction(version, versionLength, longHeaders);
    if (inventory.Committed(transaction)) {
      // A committed version that is itself a delete means the row was already gone, so older
      // versions are not searched.
      return (version[ods::kRecFlagsAt] & ods::kRecordDeleted) != 0 ? 1 : kOk;
    }
    NotTaken(transaction);
  }

  // A broken chain: the primary version is kept, as a damaged row.
  ++versionCounts.broken;
  gLog.Printf("Record %llu of %s: its chain of back versions is broken; the newest version is kept",
              static_cast<unsigned long long>(CurrentRecordNumber()), properties.name);
  if (stub || deletedRows) return 1;
  // The walk may have left an older or partly patched version in recordBuffer and its header in
  // recordHeader, so both are rebuilt from the primary record.
  ClearRecord();
  ods::CopyRecordHeader(recordHeader, record, length);
  chainBroken = true;
  return DecodeRow(record, length);
}
