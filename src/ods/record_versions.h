// Choosing the version of a record that is the row: the transaction that wrote a
// version, and the difference records that back versions may be stored as.
//
// A record's primary version is the row when the transaction that wrote it is
// committed. Otherwise its header's back pointer (page, line) leads to the next older
// version, a record flagged kRecordChain; a version whose newer neighbour carries
// kRecordDelta is stored as the difference against that neighbour. A difference is
// run-length packed like a record (measured on Firebird 3 files); unpacked it is a
// list of control bytes: n > 0 is followed by n bytes that replace the next n bytes
// of the newer version, n < 0 keeps the next -n bytes. The older version ends where
// the list ends.
#pragma once
#include <cstddef>
#include <cstdint>

// What the version selection of one table walk met.
struct VersionCounts {
  uint64_t dead = 0;    // versions of dead (or, after a crash, still active) transactions
  uint64_t limbo = 0;   // versions of transactions in limbo
  uint64_t broken = 0;  // records whose chain of back versions is broken
  uint64_t NotTaken() const { return dead + limbo; }
};

namespace ods {

// A chain of back versions is never longer than this many versions.
constexpr uint32_t kMaxBackVersions = 4096;

// Copies the first kRecordHeaderCopySize bytes of a record (zeros past `available`).
void CopyRecordHeader(uint8_t* to, const uint8_t* record, uint32_t available);

// True when the run's version has 16-byte record headers with high transaction bits
// (Firebird ODS 12 and later).
bool LongTransactionHeaders();

// The transaction number that wrote the record (with its high bits in ODS 12 headers
// that carry kRecordLongTransaction; `longHeaders` says whether the file's version
// has them).
uint64_t RecordTransaction(const uint8_t* record, uint32_t length, bool longHeaders);

// Applies the unpacked difference list `diff` (`diffLength` bytes) to the newer
// version in `record` (`length` bytes of `capacity`), in place. Returns the length of
// the older version, or -1 when the list runs past the newer version or the capacity.
int64_t ApplyDifferences(const uint8_t* diff, size_t diffLength, uint8_t* record, size_t length,
                         size_t capacity);

}  // namespace ods
