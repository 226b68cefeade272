// The census walks the file with its own few offsets, kept apart from the readers on
// purpose: a shared mistake would otherwise hide itself.
#include "census/page_census.h"

#include <fstream>
#include <iterator>
#include <vector>

namespace census {
namespace {

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16)) |
         (static_cast<uint32_t>(p[3]) << 24);
}

// Page types and the fields read, the same on every version these files hold.
constexpr uint8_t kHeader = 1, kPointer = 4, kData = 5;
constexpr size_t kPageSizeAt = 16, kOdsAt = 18;
constexpr size_t kPtrNextAt = 20, kPtrCountAt = 24, kPtrRelationAt = 26, kPtrPagesAt = 32;
constexpr size_t kDataRelationAt = 20, kDataCountAt = 22, kDataSlotsAt = 24;
constexpr size_t kRecordFlagsAt = 10, kRecordHeader = 13;
// Record flags that make a slot something other than a live primary record.
constexpr uint16_t kDeleted = 0x01, kOldVersion = 0x02, kFragmentTail = 0x04,
                   kBlob = 0x10;

}  // namespace

bool TakeCensus(const std::string& path, Census& out, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open " + path;
    return false;
  }
  std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (file.size() < 1024 || file[0] != kHeader) {
    error = path + ": no header page";
    return false;
  }
  out = Census{};
  out.pageSize = U16(&file[kPageSizeAt]);
  if (out.pageSize < 1024 || out.pageSize % 1024 != 0) {
    error = path + ": no valid page size";
    return false;
  }
  out.pages = static_cast<uint32_t>(file.size() / out.pageSize);
  out.odsMajor = file[kOdsAt];
  out.firebird = (file[kOdsAt + 1] & 0x80) != 0;
  auto page = [&](uint32_t n) -> const uint8_t* {
    return n < out.pages ? &file[static_cast<size_t>(n) * out.pageSize] : nullptr;
  };

  // Every pointer page starts a chain of its relation or sits in one; the first of
  // each chain is the one no other pointer page names as its next.
  std::vector<bool> named(out.pages, false);
  for (uint32_t n = 0; n < out.pages; ++n) {
    const uint8_t* p = page(n);
    uint32_t next = U32(p + kPtrNextAt);
    if (p[0] == kPointer && next < out.pages) named[next] = true;
  }
  const uint32_t entries = (out.pageSize - kPtrPagesAt) / 4;
  for (uint32_t first = 0; first < out.pages; ++first) {
    const uint8_t* head = page(first);
    if (head[0] != kPointer || named[first]) continue;
    const uint16_t relation = U16(head + kPtrRelationAt);
    RelationCount& count = out.relations[relation];
    std::vector<bool> seen(out.pages, false);
    for (uint32_t n = first; n != 0 && n < out.pages && !seen[n]; n = U32(page(n) + kPtrNextAt)) {
      seen[n] = true;
      const uint8_t* ptr = page(n);
      if (ptr[0] != kPointer || U16(ptr + kPtrRelationAt) != relation) break;
      ++count.pointerPages;
      const uint32_t used = U16(ptr + kPtrCountAt) < entries ? U16(ptr + kPtrCountAt) : entries;
      for (uint32_t e = 0; e < used; ++e) {
        if (U32(ptr + kPtrPagesAt + 4 * e) != 0) ++count.listedPages;
        const uint8_t* dp = page(U32(ptr + kPtrPagesAt + 4 * e));
        if (dp == nullptr || dp == file.data() || dp[0] != kData ||
            U16(dp + kDataRelationAt) != relation)
          continue;
        ++count.dataPages;
        const uint32_t slots = U16(dp + kDataCountAt);
        for (uint32_t s = 0; s < slots && kDataSlotsAt + 4 * (s + 1) <= out.pageSize; ++s) {
          const uint32_t at = U16(dp + kDataSlotsAt + 4 * s);
          const uint32_t length = U16(dp + kDataSlotsAt + 4 * s + 2);
          if (at == 0 || length < kRecordHeader || at + length > out.pageSize) continue;
          const uint16_t flags = U16(dp + at + kRecordFlagsAt);
          if (flags & (kDeleted | kOldVersion | kFragmentTail | kBlob)) continue;
          ++count.liveRecords;
        }
      }
    }
  }
  return true;
}

}  // namespace census
