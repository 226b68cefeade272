// A mutator that works on whole pages and on the fields the readers follow from one
// page to another, so that random inputs reach the structures byte flips rarely make:
// zeroed and garbage pages, pages copied over others, cut files, data page slots that
// share records or have wrong lengths, fragment pointers into chains, blob levels and
// lead pages, header entries that name continuation files. One mutation in a few is
// left to libFuzzer's byte-level mutator.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>

#include "page_mutator.h"
#include "ods/layout.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace {

using ods::Get16;
using ods::Put16;
using ods::Put32;

// The page size of the header, or the smallest page size when it holds none.
size_t PageSizeOf(const uint8_t* data, size_t size) {
  if (size < ods::kHeaderPageSizeAt + 2) return ods::kPageSizeUnit;
  const size_t pageSize = Get16(data + ods::kHeaderPageSizeAt);
  if (pageSize == 0 || pageSize % ods::kPageSizeUnit != 0) return ods::kPageSizeUnit;
  return pageSize;
}

class PageMutator {
 public:
  PageMutator(uint8_t* data, size_t size, size_t maxSize, unsigned seed)
      : data_(data), size_(size), maxSize_(maxSize), random_(seed),
        pageSize_(PageSizeOf(data, size)), pages_(size / pageSize_) {}

  size_t Mutate() {
    if (pages_ < 2) return LLVMFuzzerMutate(data_, size_, maxSize_);
    switch (Below(12)) {
      case 0: std::memset(Page(Below(pages_)), 0, pageSize_); break;
      case 1: Garbage(Page(Below(pages_)), pageSize_); break;
      case 2: std::memcpy(Page(Below(pages_)), Page(Below(pages_)), pageSize_); break;
      case 3: return Cut();
      case 4: Slots(); break;
      case 5: RecordHeader(); break;
      case 6: FragmentChain(); break;
      case 7: BlobField(); break;
      case 8: HeaderEntry(); break;
      case 9: return Append();
      default: {
        // Byte-level mutation inside one page.
        uint8_t* page = Page(Below(pages_));
        LLVMFuzzerMutate(page, pageSize_, pageSize_);
        break;
      }
    }
    return size_;
  }

 private:
  size_t Below(size_t n) { return n == 0 ? 0 : random_() % n; }
  uint8_t* Page(size_t n) { return data_ + n * pageSize_; }
  void Garbage(uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(random_());
  }

  // A page of the given type, or any page when the file has none.
  uint8_t* PageOfType(uint8_t type) {
    const size_t start = Below(pages_);
    for (size_t k = 0; k < pages_; ++k) {
      uint8_t* page = Page((start + k) % pages_);
      if (page[ods::kPageTypeAt] == type) return page;
    }
    return Page(start);
  }

  // A value that the readers take for a page number, a line or a length.
  uint32_t Interesting() {
    switch (Below(6)) {
      case 0: return static_cast<uint32_t>(Below(pages_));
      case 1: return static_cast<uint32_t>(Below(8));
      case 2: return 0xFFFFFFFFu;
      case 3: return static_cast<uint32_t>(pageSize_ - Below(32));
      case 4: return static_cast<uint32_t>(pages_ + Below(4));
      default: return static_cast<uint32_t>(random_());
    }
  }

  size_t Cut() {
    const size_t keep = 1 + Below(pages_ - 1);
    return keep * pageSize_ - (Below(2) ? Below(pageSize_) : 0);
  }

  size_t Append() {
    if (size_ + pageSize_ > maxSize_) return size_;
    std::memcpy(data_ + size_, Page(Below(pages_)), pageSize_);
    return size_ + pageSize_;
  }

  // Slots of a data page: shared with another slot, a wrong offset or length, or a
  // changed slot count.
  void Slots() {
    uint8_t* page = PageOfType(ods::kPageTypeData);
    const size_t slotRoom = (pageSize_ - ods::kDataSlotsAt) / ods::kSlotSize;
    const size_t count = Get16(page + ods::kDataSlotCountAt);
    const size_t used = count == 0 || count > slotRoom ? 1 : count;
    switch (Below(4)) {
      case 0: {  // every slot points at the record of one
        const size_t source = Below(used);
        for (size_t s = 0; s < used; ++s)
          std::memcpy(page + ods::kDataSlotsAt + s * ods::kSlotSize,
                      page + ods::kDataSlotsAt + source * ods::kSlotSize, ods::kSlotSize);
        break;
      }
      case 1:
        Put16(page + ods::kDataSlotsAt + Below(used) * ods::kSlotSize + ods::kSlotOffsetAt,
              static_cast<uint16_t>(Interesting()));
        break;
      case 2:
        Put16(page + ods::kDataSlotsAt + Below(used) * ods::kSlotSize + ods::kSlotLengthAt,
              static_cast<uint16_t>(Interesting()));
        break;
      default:
        Put16(page + ods::kDataSlotCountAt, static_cast<uint16_t>(Below(2) ? Interesting() : slotRoom));
        break;
    }
  }

  // The record a slot of a data page points at, or nullptr.
  uint8_t* SomeRecord(size_t* room) {
    uint8_t* page = PageOfType(ods::kPageTypeData);
    const size_t count = Get16(page + ods::kDataSlotCountAt);
    if (count == 0 || ods::kDataSlotsAt + count * ods::kSlotSize > pageSize_) return nullptr;
    const uint8_t* slot = page + ods::kDataSlotsAt + Below(count) * ods::kSlotSize;
    const size_t offset = Get16(slot + ods::kSlotOffsetAt);
    const size_t length = Get16(slot + ods::kSlotLengthAt);
    if (offset == 0 || offset >= pageSize_) return nullptr;
    *room = std::min(length, pageSize_ - offset);
    return page + offset;
  }

  void RecordHeader() {
    size_t room = 0;
    uint8_t* record = SomeRecord(&room);
    if (!record || room < ods::kRecHeaderSize) return;
    static constexpr uint16_t kFlags[] = {ods::kRecordDeleted, ods::kRecordChain, ods::kRecordFragment,
                                          ods::kRecordIncomplete, ods::kRecordBlob, ods::kRecordLarge,
                                          ods::kRecordDelta, ods::kRecordDamaged};
    switch (Below(4)) {
      case 0: Put16(record + ods::kRecFlagsAt, Get16(record + ods::kRecFlagsAt) ^ kFlags[Below(8)]); break;
      case 1: record[ods::kRecFormatAt] = static_cast<uint8_t>(Below(4) ? Below(8) : random_()); break;
      case 2: Put32(record + ods::kRecBackPageAt, Interesting()); break;
      default: Put16(record + ods::kRecBackLineAt, static_cast<uint16_t>(Interesting())); break;
    }
  }

  // A record made the head of a fragment chain that goes to another page's slot.
  void FragmentChain() {
    size_t room = 0;
    uint8_t* record = SomeRecord(&room);
    if (!record || room < ods::kRecFragmentHeaderSize) return;
    Put16(record + ods::kRecFlagsAt, Get16(record + ods::kRecFlagsAt) | ods::kRecordIncomplete);
    Put32(record + ods::kRecNextPageAt, Below(2) ? static_cast<uint32_t>(Below(pages_)) : Interesting());
    Put16(record + ods::kRecNextLineAt, static_cast<uint16_t>(Below(4)));
  }

  // A blob record's level, lead page, length or sequence count.
  void BlobField() {
    size_t room = 0;
    uint8_t* record = SomeRecord(&room);
    if (!record || room < ods::kBlobHeaderSize) return;
    switch (Below(4)) {
      case 0: record[ods::kBlobLevelAt] = static_cast<uint8_t>(Below(4)); break;
      case 1: Put32(record + ods::kBlobLeadPageAt, Interesting()); break;
      case 2: Put32(record + ods::kBlobLengthAt, Interesting()); break;
      default: Put32(record + ods::kBlobMaxSequenceAt, Interesting()); break;
    }
  }

  // A header entry naming a continuation file: the input itself, a device, a folder.
  void HeaderEntry() {
    static constexpr const char* kNames[] = {"in.fdb", "/dev/zero", ".", "/nonexistent/x.fdb",
                                             "../in.fdb", "out"};
    const char* name = kNames[Below(sizeof kNames / sizeof kNames[0])];
    const size_t length = std::strlen(name);
    size_t at = Below(2) ? ods::kHeaderEntriesAt12 : ods::kHeaderEntriesAt;
    if (at + 2 + length + 6 + 1 > pageSize_) return;
    uint8_t* header = Page(0);
    header[at] = ods::kHeaderEntryFile;
    header[at + 1] = static_cast<uint8_t>(length);
    std::memcpy(header + at + 2, name, length);
    at += 2 + length;
    header[at] = ods::kHeaderEntryLastPage;
    header[at + 1] = 4;
    Put32(header + at + 2, Interesting());
    header[at + 6] = ods::kHeaderEntryEnd;
  }

  uint8_t* data_;
  size_t size_;
  size_t maxSize_;
  std::minstd_rand random_;
  size_t pageSize_;
  size_t pages_;
};

}  // namespace

size_t MutatePages(uint8_t* data, size_t size, size_t maxSize, unsigned seed) {
  return PageMutator(data, size, maxSize, seed).Mutate();
}

// Crossing two inputs page by page: a run of pages of the second replaces the same
// pages of the first.
size_t CrossPages(const uint8_t* data1, size_t size1, const uint8_t* data2, size_t size2,
                  uint8_t* out, size_t maxOutSize, unsigned seed) {
  std::minstd_rand random(seed);
  const size_t size = std::min(size1, maxOutSize);
  std::memcpy(out, data1, size);
  const size_t pageSize = PageSizeOf(data1, size1);
  const size_t pages = std::min(size, size2) / pageSize;
  if (pages < 2) return size;
  const size_t first = 1 + random() % (pages - 1);
  const size_t count = 1 + random() % std::min<size_t>(8, pages - first);
  std::memcpy(out + first * pageSize, data2 + first * pageSize, count * pageSize);
  return size;
}
