/*
 * Turns the transaction counters of the header page and the chain of inventory pages into an
 * in-memory map of two bits per transaction, which then answers whether a record version counts as
 * committed. ListedPages scans RDB$PAGES for the page of each place in the chain, and Load takes
 * that list, reads the counters and copies the state bits. Queries lean on the counters first and
 * on the map only for numbers it covers. Load and Reset replace this state without taking the
 * lock, so they must not overlap with queries; the lock covers only the records of what was
 * already logged.
 */
#include "ods/transactions.h"

#include <algorithm>
#include <cstdio>

#include "log/log.h"
#include "ods/database_pages.h"
#include "ods/layout.h"
#include "ods/ods_version.h"
#include "run/run_state.h"

namespace ods {
namespace {

uint32_t Word32At(const uint8_t* page, size_t size, size_t at) {
  return at + 4 <= size ? Get32(page + at) : 0;
}
// Returns the word already shifted to bits 32-47, so the caller can OR it onto a 32-bit low part:
// high word 2 and low part 5 give 8589934597.
uint64_t High16At(const uint8_t* page, size_t size, size_t at) {
  return at + 2 <= size ? static_cast<uint64_t>(Get16(page + at)) << 32 : 0;
}

}  // namespace

TransactionCounters ReadTransactionCounters(const uint8_t* page, size_t size, uint8_t odsMajor,
                                            uint8_t odsType) {
  TransactionCounters c;
  // This choice rests on the current ODS description; odsMajor and odsType matter only for the
  // split counters below.
  if (CurrentOds().headerNextTransactionAt == kHeaderNextTransactionAtInterBase16) {
    // 8-byte counters: oldest interesting, oldest active, next, oldest snapshot.
    const auto word64 = [&](size_t at) -> uint64_t {
      return at + 8 <= size ? Get32(page + at) | static_cast<uint64_t>(Get32(page + at + 4)) << 32 : 0;
    };
    c.oldestInteresting = word64(kHeaderNextTransactionAtInterBase16 - 16);
    c.oldestActive = word64(kHeaderNextTransactionAtInterBase16 - 8);
    c.next = word64(kHeaderNextTransactionAtInterBase16);
    c.oldestSnapshot = word64(kHeaderNextTransactionAtInterBase16 + 8);
    return c;
  }
  c.next = Word32At(page, size, kHeaderNextTransactionAt);
  c.oldestInteresting = Word32At(page, size, kHeaderOldestInterestingAt);
  c.oldestActive = Word32At(page, size, kHeaderOldestActiveAt);
  c.oldestSnapshot = Word32At(page, size, kHeaderOldestSnapshotAt);
  if (odsMajor >= 12 && odsType == kOdsTypeFirebird) {
    const size_t high = odsMajor >= 13 ? kHeaderTransactionHighAt13 : kHeaderTransactionHighAt12;
    c.next |= High16At(page, size, high);
    c.oldestInteresting |= High16At(page, size, high + 2);
    c.oldestActive |= High16At(page, size, high + 4);
    c.oldestSnapshot |= High16At(page, size, high + 6);
  }
  return c;
}

}  // namespace ods

namespace {

// A file never has more inventory pages than pages; the map is never larger than the
// pages that hold it.
uint64_t TipPagesNeeded(uint64_t next, uint32_t pageSize) {
  // Transaction numbers start at 0 in the map, hence the + 1. With 4096-byte pages a page holds
  // (4096 - 20) * 4 = 16304 transactions: next 16303 needs one page, next 16304 needs two.
  const uint64_t perPage = ods::TransactionsPerTip(pageSize);
  return perPage == 0 ? 0 : next / perPage + 1;
}

}  // namespace

void TransactionInventory::Reset() {
  loaded_ = false;
  counters_ = ods::TransactionCounters();
  // Swapping with an empty vector gives the memory back, which clear() would not do.
  std::vector<uint8_t>().swap(bits_);
  beyondFrom_ = 0;
  limboLogged_.clear();
}

std::vector<uint32_t> TransactionInventory::ListedPages(CDatabasePages& db) {
  std::vector<uint32_t> pages;
  CTable table;
  std::snprintf(table.properties.name, sizeof table.properties.name, "RDB$PAGES");
  table.properties.relationId = ods::kRelPages;
  table.properties.systemFlag = 1;
  table.properties.blocks = db.BlocksOf(ods::kRelPages);
  if (table.properties.blocks.empty() || table.Open(&db) != kOk) return pages;
  const uint64_t bound = db.TotalPages();
  for (int r = table.MoveFirst(true); !table.AtEnd() && r != kBreak; r = table.MoveNext(true)) {
    // The fixed offsets read below reach up to byte 18, so shorter or incomplete records are
    // passed over.
    if (table.RecordLength() < ods::kPagesRecordSize || !table.RecordComplete()) continue;
    const uint8_t* row = table.RecordBuffer();
    if (ods::Get16(row + ods::kPagesTypeAt) != ods::kPagesTypeTransactions) continue;
    const uint32_t sequence = ods::Get32(row + ods::kPagesSequenceAt);
    // The sequence comes from file data and sets the vector's size; this bound keeps a damaged row
    // from forcing a huge allocation.
    if (sequence >= bound) continue;
    // Places skipped over are filled with 0, which Load takes as not listed. If two rows name the
    // same sequence, the later one wins.
    if (pages.size() <= sequence) pages.resize(sequence + 1, 0);
    pages[sequence] = ods::Get32(row + ods::kPagesPageNumberAt);
  }
  table.Close();
  return pages;
}

void TransactionInventory::Load(CDatabasePages& db, const std::vector<uint32_t>& listed) {
  Reset();
  const uint32_t pageSize = db.pageSize;
  if (pageSize == 0) return;
  std::vector<uint8_t> page(pageSize, 0);
  uint32_t got = 0;
  if (db.ReadPages(page.data(), 0, 1, &got) != kOk || got == 0) {
    gLog.Log("Transaction states: the header page cannot be read; every version counts as committed");
    return;
  }
  counters_ = ods::ReadTransactionCounters(page.data(), pageSize, OdsMajor, OdsType);
  const uint64_t perPage = ods::TransactionsPerTip(pageSize);
  const uint64_t needed = TipPagesNeeded(counters_.next, pageSize);
  // Also limits the size of the map allocated below, since next is taken from the file as it
  // stands.
  if (needed == 0 || needed > db.TotalPages()) {
    gLog.Printf("Transaction states: next transaction %llu does not fit the file; every version counts "
                "as committed",
                static_cast<unsigned long long>(counters_.next));
    return;
  }
  gLog.Printf("Transaction counters: next %llu, oldest interesting %llu, oldest active %llu, oldest "
              "snapshot %llu; %llu inventory pages",
              static_cast<unsigned long long>(counters_.next),
              static_cast<unsigned long long>(counters_.oldestInteresting),
              static_cast<unsigned long long>(counters_.oldestActive),
              static_cast<unsigned long long>(counters_.oldestSnapshot),
              static_cast<unsigned long long>(needed));
  const size_t bytesPerPage = static_cast<size_t>(perPage / ods::kTransactionsPerTipByte);
  // 0xFF is four states of 3, so any page skipped below leaves its transactions committed.
  bits_.assign(static_cast<size_t>(needed) * bytesPerPage, 0xFF);  // unknown: committed
  uint32_t linked = 0;  // the previous page's link
  for (uint64_t sequence = 0; sequence < needed; ++sequence) {
    // An interrupted load still ends as loaded; the places not reached keep their committed
    // default.
    if (BreakRaised()) break;
    uint32_t number = sequence < listed.size() ? listed[sequence] : 0;
    // Place 0 has no predecessor, so its page can come only from the list.
    if (number == 0) number = linked;
    // Cleared before the read so that a failed page does not pass an outdated link on to the next
    // place.
    linked = 0;
    const bool read = number != 0 && db.ReadPages(page.data(), number, 1, &got) == kOk && got != 0 &&
                      page[ods::kPageTypeAt] == ods::kPageTypeTransactions;
    if (!read) {
      gLog.Printf("Transaction states: inventory page %llu (page %u) cannot be read; transactions "
                  "%llu to %llu count as committed",
                  static_cast<unsigned long long>(sequence), number,
                  static_cast<unsigned long long>(sequence * perPage),
                  static_cast<unsigned long long>((sequence + 1) * perPage - 1));
      continue;
    }
    linked = ods::Get32(page.data() + ods::kTipNextAt);
    // Pages lie end to end without their headers, so a number indexes the map directly: with
    // 4096-byte pages, transaction 16306 is in byte 4076, the first of the second page, at bits
    // 4-5.
    std::copy_n(page.data() + ods::kTipBitsAt, bytesPerPage, bits_.begin() + sequence * bytesPerPage);
  }
  // Set only here: after any earlier return Committed accepts every number and the empty map is
  // not touched.
  loaded_ = true;
}

// Committed has to be asked first: it accepts numbers above next and the unloaded case, so StateOf
// indexes only inside the map.
ods::TransactionState TransactionInventory::State(uint64_t number) const {
  if (Committed(number)) return ods::kTransactionCommitted;
  const ods::TransactionState state = StateOf(number);
  return state == ods::kTransactionActive ? ods::kTransactionDead : state;
}

void TransactionInventory::NoteLimbo(uint64_t number) const {
  std::lock_guard<std::mutex> guard(noteLock_);
  // The lookup and the insertion are one step under the lock, so parallel workers log a number
  // once.
  if (limboLogged_.insert(number).second) {
    gLog.Printf("Transaction %llu is in limbo: its versions are not taken",
                static_cast<unsigned long long>(number));
  }
}

// Returns true in every case, so Committed can pass the result straight on. With next at 100,
// meeting 150, 160 and then 120 logs 150 and 120.
bool TransactionInventory::Beyond(uint64_t number) const {
  // Logged again only for a number below every one logged so far, so a run of
  // unknown numbers gives one line.
  std::lock_guard<std::mutex> guard(noteLock_);
  if (beyondFrom_ == 0 || number < beyondFrom_) {
    beyondFrom_ = number;
    gLog.Printf("Transaction %llu is above the next transaction %llu of the header; its versions count "
                "as committed",
                static_cast<unsigned long long>(number), static_cast<unsigned long long>(counters_.next));
  }
  return true;
}
