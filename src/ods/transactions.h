// Transaction states: the header page's transaction counters and the transaction
// inventory pages, read once per recovery into a bit map that the record cursor asks
// for every version it meets ("is the transaction that wrote this committed?").
//
// Layout (measured on files of Firebird 3, ODS 12; gstat -h shows the same values):
// header page
//   28  4  oldest interesting transaction (low 32 bits)
//   32  4  oldest active transaction
//   36  4  next transaction: the highest number handed out so far
//   72  4  oldest snapshot
//  124  8  ODS 12.0: high 16 bits of the four counters, in the order next, oldest
//          interesting, oldest active, oldest snapshot (ODS 13: at 120)
// (the next transaction's offset, 36, is kHeaderNextTransactionAt of ods/layout.h;
// InterBase ODS 16 and later keep the four as 8-byte values at 24, 32, 40 and 48)
// transaction inventory page (type 3), one link of a chain in transaction order;
// RDB$PAGES lists each with RDB$PAGE_TYPE 3 and its place in the chain as its
// RDB$PAGE_SEQUENCE:
//   16  4  next inventory page (0 at the end)
//   20  .. two bits per transaction, four transactions a byte, the lowest number in
//          the low bits: 0 active, 1 limbo, 2 dead, 3 committed
#pragma once
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <set>
#include <vector>

class CDatabasePages;

namespace ods {

constexpr size_t kHeaderOldestInterestingAt = 28;
constexpr size_t kHeaderOldestActiveAt = 32;
constexpr size_t kHeaderOldestSnapshotAt = 72;
constexpr size_t kHeaderTransactionHighAt12 = 124;
constexpr size_t kHeaderTransactionHighAt13 = 120;

constexpr size_t kTipNextAt = 16;
constexpr size_t kTipBitsAt = 20;
constexpr uint32_t kTransactionsPerTipByte = 4;

// RDB$PAGES (relation 0): the four columns at their record offsets (the null flags
// take the first 4 bytes).
constexpr uint32_t kRelPages = 0;
constexpr size_t kPagesPageNumberAt = 4;
constexpr size_t kPagesRelationAt = 8;
constexpr size_t kPagesSequenceAt = 12;
constexpr size_t kPagesTypeAt = 16;
constexpr size_t kPagesRecordSize = 18;
constexpr uint16_t kPagesTypeTransactions = 3;

enum TransactionState : uint8_t {
  kTransactionActive = 0,
  kTransactionLimbo = 1,
  kTransactionDead = 2,
  kTransactionCommitted = 3,
};

// The header page's counters.
struct TransactionCounters {
  uint64_t oldestInteresting = 0;
  uint64_t oldestActive = 0;
  uint64_t oldestSnapshot = 0;
  uint64_t next = 0;
};

// Reads the counters from a header page of `size` bytes (fewer bytes read as zero).
// The high words are taken for ODS 12 and later Firebird files only.
TransactionCounters ReadTransactionCounters(const uint8_t* page, size_t size, uint8_t odsMajor,
                                            uint8_t odsType);

// Transactions one inventory page of `pageSize` bytes holds.
inline uint64_t TransactionsPerTip(uint32_t pageSize) {
  return pageSize > kTipBitsAt ? static_cast<uint64_t>(pageSize - kTipBitsAt) * kTransactionsPerTipByte
                               : 0;
}

}  // namespace ods

// The state of every transaction of the file. Until Load ran (and for numbers it
// cannot know) every transaction counts as committed: data is kept rather than lost.
//
// Owned by the page reader (CDatabasePages::transactions); the tables ask it.
class TransactionInventory {
 public:
  // Reads the counters from the primary header and the inventory pages: `pages` holds
  // the page of each place in the chain as RDB$PAGES lists it (0 where it lists none);
  // a place it does not list is taken from the previous page's link. A page that
  // cannot be read, is not an inventory page, or is missing altogether counts all its
  // transactions as committed, logged once per page. A transaction still active in the
  // file is dead: nothing runs on a file under recovery.
  void Load(CDatabasePages& db, const std::vector<uint32_t>& pages);
  // The chain of inventory pages as RDB$PAGES (relation 0) lists them, by sequence.
  static std::vector<uint32_t> ListedPages(CDatabasePages& db);
  // Back to "everything committed".
  void Reset();

  bool Loaded() const { return loaded_; }
  const ods::TransactionCounters& Counters() const { return counters_; }

  // True when the version written by transaction `number` is committed data: number
  // 0, numbers below the oldest interesting, numbers the file does not know (above
  // the next transaction: logged once per range), and committed ones.
  bool Committed(uint64_t number) const {
    if (number < counters_.oldestInteresting || !loaded_ || number == 0) return true;
    if (number > counters_.next) return Beyond(number);
    return StateOf(number) == ods::kTransactionCommitted;
  }
  // The stored state (active reads as dead); committed for numbers Committed accepts
  // without the map.
  ods::TransactionState State(uint64_t number) const;
  // Logs a limbo transaction the first time it is met.
  void NoteLimbo(uint64_t number) const;

 private:
  ods::TransactionState StateOf(uint64_t number) const {
    const uint8_t byte = bits_[number / ods::kTransactionsPerTipByte];
    return static_cast<ods::TransactionState>((byte >> (2 * (number % ods::kTransactionsPerTipByte))) & 3);
  }
  bool Beyond(uint64_t number) const;

  bool loaded_ = false;
  ods::TransactionCounters counters_;
  std::vector<uint8_t> bits_;  // (next + 1) x 2 bits
  // Guards the two records below: workers decoding rows in parallel share the inventory.
  mutable std::mutex noteLock_;
  mutable uint64_t beyondFrom_ = 0;  // lowest unknown number logged so far (0: none)
  mutable std::set<uint64_t> limboLogged_;
};
