#include "ods/page_size_probe.h"

#include <cstring>
#include <iterator>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "ods/layout.h"

namespace ods {
namespace {

// Pages of one candidate size looked at, at most.
constexpr uint64_t kSamplePages = 2048;
// Page types run from the header page (1) to the highest type the engines write
// (InterBase ODS 15 and later: blob record pages 11 and 12, and 14).
constexpr uint8_t kHighestPageType = kPageTypeSecondaryList;
// The structure versions read.
constexpr uint8_t kOldestOds = 8;
constexpr uint8_t kNewestFirebirdOds = 13;
constexpr uint8_t kNewestInterBaseOds = 19;  // InterBase 2020

// The page numbers looked at for a file of `pages` pages: every page from 1 when there
// are few, else kSamplePages numbers spread evenly over the file.
template <typename Visit>
void ForEachSample(uint64_t pages, Visit visit) {
  if (pages < 2) return;
  const uint64_t available = pages - 1;
  const uint64_t count = available < kSamplePages ? available : kSamplePages;
  for (uint64_t i = 0; i < count; ++i) visit(1 + i * available / count);
}

bool PlausibleType(uint8_t type) { return type >= kPageTypeHeader && type <= kHighestPageType; }

// A data page of `size` bytes whose slot array and records lie inside the page and
// whose highest record ends in the page's upper half.
bool PlausibleDataPage(const uint8_t* page, uint32_t size) {
  if (page[kPageTypeAt] != kPageTypeData) return false;
  const uint32_t slots = Get16(page + kDataSlotCountAt);
  const uint32_t arrayEnd = static_cast<uint32_t>(kDataSlotsAt + slots * kSlotSize);
  if (slots == 0 || arrayEnd > size) return false;
  uint32_t highest = 0;
  for (uint32_t s = 0; s < slots; ++s) {
    const uint8_t* slot = page + kDataSlotsAt + s * kSlotSize;
    const uint32_t offset = Get16(slot + kSlotOffsetAt);
    const uint32_t length = Get16(slot + kSlotLengthAt);
    if (offset == 0 && length == 0) continue;
    if (offset < arrayEnd || length == 0 || offset + length > size) return false;
    if (offset + length > highest) highest = offset + length;
  }
  return highest > size / 2;
}

// Reads of the probe: the file's first bytes are read once and served from memory, so a
// small file costs one read instead of thousands; samples beyond them are read one by one.
class ProbeReader {
 public:
  static constexpr uint64_t kPrefixBytes = 4u << 20;

  ProbeReader(platform::File& file, uint64_t fileSize) : file_(file) {
    const size_t wanted = static_cast<size_t>(fileSize < kPrefixBytes ? fileSize : kPrefixBytes);
    if (wanted == 0) return;
    prefix_ = std::make_unique_for_overwrite<uint8_t[]>(wanted);
    if (!file_.ReadAt(0, prefix_.get(), wanted, &prefixSize_)) prefixSize_ = 0;
  }

  // True when all `size` bytes at `offset` were read into `out`. It keeps no state, so
  // several threads may read at once.
  bool Read(uint64_t offset, void* out, size_t size) const {
    if (offset + size <= prefixSize_) {
      std::memcpy(out, prefix_.get() + offset, size);
      return true;
    }
    size_t got = 0;
    return file_.ReadAt(offset, out, size, &got) && got == size;
  }

 private:
  platform::File& file_;
  std::unique_ptr<uint8_t[]> prefix_;
  size_t prefixSize_ = 0;
};

uint32_t CountOwnNumbers(const ProbeReader& reader, uint64_t fileSize, uint32_t size, uint32_t* sampled) {
  uint32_t matched = 0;
  uint8_t head[kPageHeaderSize];
  ForEachSample(fileSize / size, [&](uint64_t k) {
    ++*sampled;
    if (!reader.Read(k * size, head, sizeof(head))) return;
    if (PlausibleType(head[kPageTypeAt]) && Get32(head + kPageNumberAt) == k) ++matched;
  });
  return matched;
}

uint32_t CountDataPages(const ProbeReader& reader, uint64_t fileSize, uint32_t size, std::vector<uint8_t>& page,
                        uint32_t* sampled) {
  uint32_t matched = 0;
  ForEachSample(fileSize / size, [&](uint64_t k) {
    ++*sampled;
    if (!reader.Read(k * size, page.data(), 1) || page[0] != kPageTypeData) return;
    if (!reader.Read(k * size, page.data(), size)) return;
    if (PlausibleDataPage(page.data(), size)) ++matched;
  });
  return matched;
}

// The candidate with the most matches when it has at least two and more than twice as
// many as any other; -1 otherwise.
int ClearWinner(const uint32_t (&counts)[std::size(kPageSizeCandidates)]) {
  int best = -1;
  uint32_t second = 0;
  for (int i = 0; i < static_cast<int>(std::size(kPageSizeCandidates)); ++i) {
    if (best < 0 || counts[i] > counts[best]) {
      if (best >= 0) second = counts[best];
      best = i;
    } else if (counts[i] > second) {
      second = counts[i];
    }
  }
  if (best < 0 || counts[best] < 2 || counts[best] <= 2 * second) return -1;
  return best;
}

// Runs count(i) for every candidate i, each on a thread of its own: the samples are
// thousands of small reads each, which the threads make side by side. A candidate whose
// thread cannot be started is counted on this one.
template <typename Count>
void ForEachCandidate(Count count) {
  std::vector<std::thread> threads;
  threads.reserve(std::size(kPageSizeCandidates));
  for (size_t i = 0; i < std::size(kPageSizeCandidates); ++i) {
    try {
      threads.emplace_back([&count, i] { count(i); });
    } catch (const std::system_error&) {
      count(i);
    }
  }
  for (std::thread& thread : threads) thread.join();
}

}  // namespace

PageSizeProbe ProbePageSize(platform::File& file, uint64_t fileSize) {
  constexpr size_t kCandidates = std::size(kPageSizeCandidates);
  PageSizeProbe probe;
  uint32_t counts[kCandidates] = {};
  uint32_t sampled[kCandidates] = {};
  ProbeReader reader(file, fileSize);
  ForEachCandidate([&](size_t i) {
    counts[i] = CountOwnNumbers(reader, fileSize, kPageSizeCandidates[i], &sampled[i]);
  });
  int winner = ClearWinner(counts);
  if (winner >= 0) {
    probe.ownNumbers = true;
  } else {
    ForEachCandidate([&](size_t i) {
      std::vector<uint8_t> page(kPageSizeCandidates[i]);
      sampled[i] = 0;
      counts[i] = CountDataPages(reader, fileSize, kPageSizeCandidates[i], page, &sampled[i]);
    });
    winner = ClearWinner(counts);
  }
  if (winner >= 0) {
    probe.pageSize = kPageSizeCandidates[winner];
    probe.matched = counts[winner];
    probe.sampled = sampled[winner];
  }
  return probe;
}

uint8_t ProbeFirebirdMajor(platform::File& file, uint32_t pageSize, const uint8_t* header,
                           size_t headerSize) {
  constexpr uint8_t kGuidEntry = 10, kGuidLength = 16;
  constexpr uint16_t kFirstPublicationRelation = 51, kLastPublicationRelation = 52;
  // The system relations' first data pages lie near the start of the file.
  constexpr uint64_t kPagesLookedAt = 1024;
  if (headerSize > kHeaderEntriesAt13 + 1 && header[kHeaderEntriesAt13] == kGuidEntry &&
      header[kHeaderEntriesAt13 + 1] == kGuidLength)
    return 13;
  if (pageSize == 0) return 12;
  const int64_t size = file.Size();
  const uint64_t pages = size > 0 ? static_cast<uint64_t>(size) / pageSize : 0;
  uint8_t head[kScanHeaderSize];
  for (uint64_t k = 1; k < pages && k <= kPagesLookedAt; ++k) {
    size_t got = 0;
    if (!file.ReadAt(k * pageSize, head, sizeof head, &got) || got != sizeof head) break;
    if (head[kPageTypeAt] != kPageTypeData || Get32(head + kPageNumberAt) != k) continue;
    const uint16_t relation = Get16(head + kDataRelationAt);
    if (relation >= kFirstPublicationRelation && relation <= kLastPublicationRelation) return 13;
  }
  return 12;
}

bool KnownOdsVersion(uint8_t odsMajor, uint8_t odsType) {
  if (odsMajor < kOldestOds) return false;
  if (odsType == kOdsTypeFirebird) return odsMajor <= kNewestFirebirdOds;
  if (odsType == kOdsTypeInterBase) return odsMajor <= kNewestInterBaseOds;
  return false;
}

}  // namespace ods
