/*
 * Turns a clean database file into damaged copies that a seed reproduces, and works out which rows
 * and blobs depend on which page. Loading reads the whole file, sorts its pages by type, then
 * follows fragment chains and blob page lists to fill two maps, so the page table must exist
 * before the maps are built. Damaging draws both the target page and the change from one seeded
 * generator. Changes go into page copies held in the result, leaving the image as loaded, and
 * successive changes to one page add up. Notes on what was changed build the description that a
 * failing test prints.
 */
#include "damage_image.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "ods/layout.h"

namespace damage {

namespace {

// The type byte at the start of a page. PageInfo::orphan() and the tests write 5 and 8 as plain
// numbers, so a change here has to be made there too.
constexpr uint8_t kPointer = 4, kData = 5, kBlob = 8;
// Relations from this number up count as user tables, lower ones as catalog tables. The tests use
// the same bound when they count user rows.
constexpr uint32_t kFirstUserRelation = 128;
// A chain or page list of the clean file is never longer than this.
constexpr int kMaxSteps = 100000;

uint16_t Get16(const uint8_t* p) { return ods::Get16(p); }
uint32_t Get32(const uint8_t* p) { return ods::Get32(p); }

}  // namespace

// The state moves on by a fixed step and the result is mixed from it, with unsigned wraparound
// intended. The output depends on nothing but the seed and the number of draws so far, so adding,
// removing or reordering a draw in a mutation changes the damage that existing seeds stand for.
uint64_t Rng::Next() {
  uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// The maps come last because they need both pageSize and pages. After a false return bytes and
// pageSize may already be overwritten, so the image is usable only after true.
bool Image::Load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  bytes.resize(static_cast<size_t>(in.tellg()));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A short read sets the fail state, so a file that yields fewer bytes than its measured size is
  // refused.
  if (!in) return false;
  if (bytes.size() < 1024) return false;
  pageSize = Get16(bytes.data() + ods::kHeaderPageSizeAt);
  // Zero has to be refused here: the page loop below would not end, since (n + 1) * 0 stays within
  // any file size.
  if (pageSize == 0 || pageSize % 1024 != 0) return false;
  pages.clear();
  // A partial page at the end is left out: with 4096-byte pages, a file of 10000 bytes gives pages
  // 0 and 1 and leaves 1808 bytes in no page.
  for (uint32_t n = 0; static_cast<size_t>(n + 1) * pageSize <= bytes.size(); ++n) {
    const uint8_t* p = bytes.data() + static_cast<size_t>(n) * pageSize;
    PageInfo info;
    info.number = n;
    info.type = p[ods::kPageTypeAt];
    info.flags = p[ods::kPageFlagsAt];
    if (info.type == kData) {
      info.relation = Get16(p + ods::kDataRelationAt);
      info.sequence = Get32(p + ods::kDataSequenceAt);
    }
    // Pushed in file order, so pages[n].number == n. DamageOnePage relies on this when it indexes
    // by page number.
    pages.push_back(info);
  }
  MapRowsAndBlobs();
  return true;
}

// Both arguments must match, so false does not mean "either": a page of relation 130 with the
// orphan flag is returned for (true, true) and for no other combination.
std::vector<uint32_t> Image::DataPages(bool user, bool orphans) const {
  std::vector<uint32_t> out;
  for (const PageInfo& page : pages) {
    if (page.type != kData || page.orphan() != orphans) continue;
    if ((page.relation >= kFirstUserRelation) != user) continue;
    out.push_back(page.number);
  }
  return out;
}

std::vector<uint32_t> Image::PagesOfType(uint8_t type) const {
  std::vector<uint32_t> out;
  for (const PageInfo& page : pages)
    if (page.type == type) out.push_back(page.number);
  return out;
}

// Starts from data pages that are not orphans, because a record's number comes from the sequence
// of the page where it begins. Orphan pages enter the maps through the chains that lead to them.
void Image::MapRowsAndBlobs() {
  recordsTouching.clear();
  blobsTouching.clear();
  const uint32_t perPage = RecordsPerPage();
  auto page = [&](uint32_t n) -> const uint8_t* {
    return n < PageCount() ? bytes.data() + static_cast<size_t>(n) * pageSize : nullptr;
  };
  // The record in slot `line` of page `n`, or nullptr.
  auto record = [&](uint32_t n, uint32_t line, uint32_t* length) -> const uint8_t* {
    const uint8_t* p = page(n);
    // The page and line come from pointers inside records, so a number past the file, a page of
    // another type or a slot past the count ends the search with nullptr.
    if (p == nullptr || p[0] != kData || line >= Get16(p + ods::kDataSlotCountAt)) return nullptr;
    const uint8_t* slot = p + ods::kDataSlotsAt + 4 * static_cast<size_t>(line);
    // Held in 32 bits so that the sum of two 16-bit values cannot wrap and slip past the page size
    // check.
    const uint32_t offset = Get16(slot), size = Get16(slot + 2);
    if (size == 0 || offset + size > pageSize) return nullptr;
    *length = size;
    return p + offset;
  };
  for (const PageInfo& info : pages) {
    if (info.type != kData || info.orphan()) continue;
    const uint8_t* p = page(info.number);
    const uint32_t slots = Get16(p + ods::kDataSlotCountAt);
    for (uint32_t s = 0; s < slots; ++s) {
      uint32_t length = 0;
      const uint8_t* r = record(info.number, s, &length);
      // An empty slot is skipped but still uses up its number, because s goes on counting.
      if (r == nullptr || length <= ods::kRecFlagsAt) continue;
      // With 4096-byte pages perPage is (4096 - 28) / 17 = 239, so slot 5 of the page with
      // sequence 2 is record 483. The tests go back the same way: 483 / 239 = 2.
      const uint64_t key = RecordKey(info.relation, static_cast<uint64_t>(info.sequence) * perPage + s);
      const uint16_t flags = Get16(r + ods::kRecFlagsAt);
      if (flags & ods::kRecordBlob) {
        blobsTouching[info.number].insert(key);
        // Without the large flag, or with less than a full blob header, no page list is read and
        // the blob counts for its own page alone.
        if (!(flags & ods::kRecordLarge) || length < ods::kBlobHeaderSize) continue;
        const uint8_t level = r[ods::kBlobLevelAt];
        // Page numbers take 4 bytes, so a record 12 bytes longer than the blob header lists 3
        // pages.
        const uint32_t entries = (length - static_cast<uint32_t>(ods::kBlobHeaderSize)) / 4;
        for (uint32_t i = 0; i < entries; ++i) {
          const uint32_t n = Get32(r + ods::kBlobDataAt + 4 * i);
          blobsTouching[n].insert(key);
          const uint8_t* pointer = page(n);
          // At level 2 the listed pages are pointer pages, whose entries name further pages of the
          // blob, so those get the same key. At other levels the list is already complete.
          if (level != 2 || pointer == nullptr) continue;
          // The stored length is capped at what fits behind a 28-byte page header, 4068 bytes or
          // 1017 entries on a 4096-byte page, which keeps the loop inside the page.
          const uint32_t used = std::min<uint32_t>(Get16(pointer + ods::kBlobPageLengthAt), pageSize - 28);
          for (uint32_t j = 0; j + 4 <= used; j += 4)
            blobsTouching[Get32(pointer + ods::kBlobPageDataAt + j)].insert(key);
        }
        continue;
      }
      recordsTouching[info.number].insert(key);
      // A fragmented row: every page its chain runs over.
      const uint8_t* at = r;
      uint32_t atLength = length;
      // The length is tested before the next-page and next-line fields are read. The last fragment
      // lacks the incomplete flag and ends the loop, its page having been added by the step that
      // led to it. The step limit ends a chain that runs in a circle.
      for (int steps = 0; steps < kMaxSteps && atLength >= ods::kRecFragmentHeaderSize &&
                          (Get16(at + ods::kRecFlagsAt) & ods::kRecordIncomplete);
           ++steps) {
        const uint32_t next = Get32(at + ods::kRecNextPageAt);
        recordsTouching[next].insert(key);
        at = record(next, Get16(at + ods::kRecNextLineAt), &atLength);
        if (at == nullptr) break;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Mutations.

namespace {

// Serves one Damage: it keeps a reference to the image and a pointer to the result, so both must
// outlive it.
class Mutator {
 public:
  Mutator(const Image& image, uint64_t seed, Damage* damage)
      : image_(image), rng_(seed), damage_(damage) {
    // The full length is set first because Truncate cuts down from it, and a result without a cut
    // must still give the whole file's size.
    damage_->size = image.bytes.size();
    Note("seed %llu:", static_cast<unsigned long long>(seed));
  }

  Rng& rng() { return rng_; }

  // vsnprintf limits one note to 255 characters, and a longer one is cut off.
  void Note(const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (!damage_->description.empty()) damage_->description += ' ';
    damage_->description += text;
  }

  // The damaged copy of page n (the clean bytes until it is changed).
  uint8_t* Page(uint32_t n) {
    // The first request for a page copies its clean bytes and later ones return the same copy, so
    // a mere look also enters the page in the result. Adding other pages does not invalidate the
    // pointer, since map nodes stay in place and the vectors are not resized again. n must be a
    // page of the image.
    auto [at, added] = damage_->pages.try_emplace(n);
    if (added) {
      const auto first = image_.bytes.begin() + static_cast<size_t>(n) * image_.pageSize;
      at->second.assign(first, first + image_.pageSize);
    }
    return at->second.data();
  }
  uint32_t PageSize() const { return image_.pageSize; }

  // A value that readers tend to get wrong, for a 32-bit field of page `self`.
  uint32_t Value32(uint32_t self) {
    const uint32_t ps = image_.pageSize, count = image_.PageCount();
    const uint32_t values[] = {0,          1,          2,           0x7F,        0x80,       0xFF,
                               0xFFFF,     0x10000,    0x7FFFFFFF,  0x80000000u, 0xFFFFFFFEu, 0xFFFFFFFFu,
                               ps - 1,     ps,         ps + 1,      count - 1,   count,      count + 1,
                               self,       self + 1,   self - 1};
    // A quarter of the draws are random bits, a quarter a page number within the file, and half
    // come from the table. For page 0, self - 1 wraps to 0xFFFFFFFF.
    switch (rng_.Below(4)) {
      case 0: return static_cast<uint32_t>(rng_.Next());
      case 1: return static_cast<uint32_t>(rng_.Below(count));  // some page of the file
      default: return values[rng_.Below(std::size(values))];
    }
  }
  uint16_t Value16() {
    // For 4096-byte pages the entries that depend on the page size are 4095, 4096, 4097, 273 and
    // 274.
    const uint32_t ps = image_.pageSize;
    const uint16_t values[] = {0,      1,      2,      12,     13,     21,     22,     23,
                               28,     0x7F,   0x80,   0xFF,   0x7FFF, 0x8000, 0xFFFF, 0xFFFE,
                               static_cast<uint16_t>(ps - 1), static_cast<uint16_t>(ps),
                               static_cast<uint16_t>(ps + 1), static_cast<uint16_t>(ps / 15),
                               static_cast<uint16_t>(ps / 15 + 1)};
    return rng_.OneIn(4) ? static_cast<uint16_t>(rng_.Next()) : values[rng_.Below(std::size(values))];
  }
  uint8_t Flag8() {
    const uint8_t values[] = {0x00, 0x04, 0x08, 0x0C, 0x10, 0x20, 0x28, 0x30, 0x48, 0x50, 0x70, 0x01, 0x02, 0xFF};
    return rng_.OneIn(5) ? static_cast<uint8_t>(rng_.Next()) : values[rng_.Below(std::size(values))];
  }

  void Set16(uint32_t n, uint32_t at, uint16_t v, const char* what) {
    // A field that would cross the page end is dropped without a copy or a note, so a chosen
    // mutation may change nothing. Set32 and Set8 do the same.
    if (at + 2 > PageSize()) return;
    ods::Put16(Page(n) + at, v);
    Note("page %u +%u (%s) = 0x%X;", n, at, what, v);
  }
  void Set32(uint32_t n, uint32_t at, uint32_t v, const char* what) {
    if (at + 4 > PageSize()) return;
    ods::Put32(Page(n) + at, v);
    Note("page %u +%u (%s) = 0x%X;", n, at, what, v);
  }
  void Set8(uint32_t n, uint32_t at, uint8_t v, const char* what) {
    if (at >= PageSize()) return;
    Page(n)[at] = v;
    Note("page %u +%u (%s) = 0x%X;", n, at, what, v);
  }

  // Bytes [from, to) of page n: flipped bits, or a range zeroed, set to 0xFF or noise.
  void Scramble(uint32_t n, uint32_t from, uint32_t to) {
    // An empty range returns before Page(n) is called, so it does not enter the page in the
    // result.
    if (from >= to) return;
    uint8_t* p = Page(n);
    const uint32_t span = to - from;
    switch (rng_.Below(4)) {
      case 0: {
        const uint32_t flips = 1 + static_cast<uint32_t>(rng_.Below(16));
        // Two flips can hit the same bit and cancel out; the note gives the number of flips drawn.
        for (uint32_t i = 0; i < flips; ++i) p[from + rng_.Below(span)] ^= static_cast<uint8_t>(1u << rng_.Below(8));
        Note("page %u: %u bits flipped in [%u, %u);", n, flips, from, to);
        break;
      }
      default: {
        const uint32_t start = from + static_cast<uint32_t>(rng_.Below(span));
        // At least 1 byte and at most 512, and not past `to`, so the range stays inside the part
        // the caller allows.
        const uint32_t length = 1 + static_cast<uint32_t>(rng_.Below(std::min<uint32_t>(to - start, 512)));
        const uint64_t kind = rng_.Below(3);
        for (uint32_t i = 0; i < length; ++i)
          p[start + i] = kind == 0 ? 0 : kind == 1 ? 0xFF : static_cast<uint8_t>(rng_.Next());
        Note("page %u: [%u, %u) %s;", n, start, start + length, kind == 0 ? "zeroed" : kind == 1 ? "0xFF" : "noise");
      }
    }
  }

  // A slot of data page n that holds a record, or -1.
  int RecordSlot(uint32_t n, uint32_t* offset, uint32_t* length) {
    // Reads the damaged copy, so a second mutation sees what the first one did to the slots.
    const uint8_t* p = Page(n);
    // An earlier mutation may have changed the slot count. The cap, 1018 slots on a 4096-byte
    // page, keeps the slot reads inside the page.
    const uint32_t slots = std::min<uint32_t>(Get16(p + ods::kDataSlotCountAt), (PageSize() - 24) / 4);
    if (slots == 0) return -1;
    for (int tries = 0; tries < 8; ++tries) {
      const uint32_t s = static_cast<uint32_t>(rng_.Below(slots));
      *offset = Get16(p + 24 + 4 * s);
      *length = Get16(p + 26 + 4 * s);
      // Takes a slot whose record lies wholly between the 24-byte header and the page end. After
      // eight misses the result is -1 and the two outputs hold the last rejected values.
      if (*length > 0 && *offset + *length <= PageSize() && *offset >= 24) return static_cast<int>(s);
    }
    return -1;
  }

  // One mutation of data page n from byte `from` on (the header before it is kept).
  void DataPage(uint32_t n, uint32_t from) {
    uint32_t offset = 0, length = 0;
    const int slot = RecordSlot(n, &offset, &length);
    // Half of the draws (2 to 6) go to a record field. An operation whose condition fails, such as
    // one that needs a record when none was found, falls through to the Scramble at the end.
    const uint64_t op = rng_.Below(10);
    if (op == 0 && from <= 22) {
      // An empty page must not end the table.
      Set16(n, 22, rng_.OneIn(3) ? 0 : Value16(), "slot count");
    } else if (op == 1 && slot >= 0) {
      const uint32_t at = 24 + 4 * static_cast<uint32_t>(slot) + (rng_.OneIn(2) ? 0 : 2);
      const uint16_t old = Get16(Page(n) + at);
      // Half the time the old value is nudged by -16 to +16: 100 becomes something from 84 to 116.
      const uint16_t v = rng_.OneIn(2) ? Value16() : static_cast<uint16_t>(old + rng_.Below(33) - 16);
      // The slots start at 24, so a position divisible by 4 is the offset half of a slot and the
      // other is its length.
      Set16(n, at, v, at % 4 == 0 ? "slot offset" : "slot length");
    } else if (op >= 2 && op <= 6 && slot >= 0) {
      RecordField(n, offset, length);
    } else if (op == 7 && slot >= 0 && length > 13) {
      Scramble(n, offset + 13, offset + length);  // the compressed bytes of one record
    } else if (op == 8) {
      // Another data page's body over this one.
      const std::vector<uint32_t> all = image_.DataPages(rng_.OneIn(2), rng_.OneIn(3));
      if (all.empty()) return;
      const uint32_t source = rng_.Pick(all);
      // The bytes come from the clean image, so if page n itself is drawn as the source, its
      // earlier changes from `from` on are undone.
      std::copy(image_.bytes.begin() + static_cast<size_t>(source) * PageSize() + from,
                image_.bytes.begin() + static_cast<size_t>(source + 1) * PageSize(), Page(n) + from);
      Note("page %u: body of page %u copied over it;", n, source);
    } else {
      Scramble(n, from, PageSize());
    }
  }

  // A field of the record at `offset` (row, fragment or blob record).
  void RecordField(uint32_t n, uint32_t offset, uint32_t length) {
    // A blob record becomes a blob of another kind now and then: stream blobs are none
    // that isql can make.
    if ((Page(n)[offset + 10] & ods::kRecordBlob) && rng_.OneIn(3)) {
      const uint8_t kinds[] = {ods::kBlobSegmentedInRecord, ods::kBlobStreamInRecord, ods::kBlobSegmentedOnPages,
                               ods::kBlobStreamOnPages};
      Set8(n, offset + 10, kinds[rng_.Below(std::size(kinds))], "blob kind");
      return;
    }
    // The same bytes mean different things in rows, fragments and blobs, hence the double names in
    // the notes. These writes are not checked against the record's length, so on a short record
    // they can land in its neighbour; the page end is the limit.
    switch (rng_.Below(12)) {
      case 0: Set32(n, offset + 0, Value32(n), "transaction / lead page"); break;
      case 1: Set32(n, offset + 4, Value32(n), "back page / blob max sequence"); break;
      case 2: Set8(n, offset + 10, Flag8(), "record flags"); break;
      case 3: Set8(n, offset + 12, static_cast<uint8_t>(rng_.Below(5)), "format / blob level"); break;
      case 4: Set32(n, offset + 16, Value32(n), "next page / segment count"); break;
      case 5: Set16(n, offset + 20, Value16(), "next line"); break;
      case 6: Set32(n, offset + 20, Value32(n), "blob length"); break;
      case 7: Set16(n, offset + 8, Value16(), "longest segment"); break;
      default: {
        // A page-vector entry, or the first segment's length of a blob in the record.
        const uint32_t entries = length > 28 ? (length - 28) / 4 : 0;
        // A record of 40 bytes has (40 - 28) / 4 = 3 entries, at 28, 32 and 36 from its start. One
        // shorter than 32 bytes has none and gets the 16-bit write.
        if (entries == 0 || rng_.OneIn(4)) {
          Set16(n, offset + 28, Value16(), "first segment length");
        } else {
          Set32(n, offset + 28 + 4 * static_cast<uint32_t>(rng_.Below(entries)), Value32(n), "page vector entry");
        }
      }
    }
  }

  // One mutation of blob or pointer page n from byte `from` on.
  void BlobPage(uint32_t n, uint32_t from) {
    // The bytes before 16 are left alone whatever `from` is. The first two cases do nothing when
    // `from` lies past their field, while the entry case ignores `from` because entries start at
    // 28.
    switch (rng_.Below(6)) {
      case 0: if (from <= 16) Set32(n, 16, Value32(n), "lead page"); break;
      case 1: if (from <= 20) Set32(n, 20, Value32(n), "sequence in the blob"); break;
      case 2: Set16(n, std::max<uint32_t>(from, 24), Value16(), "bytes used"); break;
      case 3: Set32(n, 28 + 4 * static_cast<uint32_t>(rng_.Below((PageSize() - 28) / 4)), Value32(n), "entry"); break;
      default: Scramble(n, std::max<uint32_t>(from, 16), PageSize());
    }
  }

  void HeaderPage() {
    switch (rng_.Below(7)) {
      case 0: {
        const uint16_t sizes[] = {0, 512, 1024, 2048, 4096, 8192, 16384, 32768, 0xFC00, 0xFFFF, 4097};
        Set16(0, 16, sizes[rng_.Below(std::size(sizes))], "page size");
        break;
      }
      case 1: Set8(0, 18, static_cast<uint8_t>(rng_.Below(16)), "ODS major"); break;
      case 2: Set8(0, 19, rng_.OneIn(2) ? 0 : static_cast<uint8_t>(rng_.Next()), "ODS type"); break;
      case 3: Set16(0, 66, Value16(), "end of the header entries"); break;
      case 4: {
        // A continuation entry naming the file itself or nothing that exists.
        uint8_t* p = Page(0);
        // The first name has to match the file name under which the tests write the copy, or the
        // entry no longer points at the file itself.
        const char* names[] = {"damage.fdb", "", "/no/such/file.fdb", "..", "damage.fdb\\x"};
        const char* name = names[rng_.Below(std::size(names))];
        const size_t len = std::strlen(name);
        // Two entries in a row, each a type byte, a length byte and the content. With the 10
        // characters of "damage.fdb" the first fills bytes 132 to 143, and the second has its type
        // at 144, its length 4 at 145 and its value at 146 to 149.
        p[132] = 2;
        p[133] = static_cast<uint8_t>(len);
        std::memcpy(p + 134, name, len);
        p[134 + len] = rng_.OneIn(2) ? 3 : 0;
        p[135 + len] = 4;
        ods::Put32(p + 136 + len, Value32(0));
        Note("page 0: continuation entry \"%s\";", name);
        break;
      }
      default: Scramble(0, 16, PageSize());
    }
  }

  // Whole pages: zero, 0xFF, noise, or another page's bytes.
  void WholePage(uint32_t n) {
    uint8_t* p = Page(n);
    switch (rng_.Below(4)) {
      case 0: std::fill(p, p + PageSize(), 0); Note("page %u zeroed;", n); break;
      case 1: std::fill(p, p + PageSize(), 0xFF); Note("page %u all 0xFF;", n); break;
      case 2:
        for (uint32_t i = 0; i < PageSize(); ++i) p[i] = static_cast<uint8_t>(rng_.Next());
        Note("page %u noise;", n);
        break;
      default: {
        // The source is read from the clean image, so changes made earlier to that page are not
        // carried over.
        const uint32_t source = static_cast<uint32_t>(rng_.Below(image_.PageCount()));
        std::copy(image_.bytes.begin() + static_cast<size_t>(source) * PageSize(),
                  image_.bytes.begin() + static_cast<size_t>(source + 1) * PageSize(), p);
        Note("page %u = copy of page %u;", n, source);
      }
    }
  }

  void Truncate() {
    const size_t size = damage_->size;
    size_t cut = static_cast<size_t>(rng_.Below(size));
    // Half of the cuts move down to a page boundary, and half of those then add up to 63 bytes.
    // With 4096-byte pages, 10000 becomes 8192 or something up to 8255.
    if (rng_.OneIn(2)) cut = cut / PageSize() * PageSize() + (rng_.OneIn(2) ? 0 : rng_.Below(64));
    // The added bytes can pass the end when the last page is partial: in a file of 8200 bytes,
    // 8192 + 63 would be too long.
    damage_->size = std::min(cut, size);
    damage_->truncated = true;
    Note("cut at byte %zu;", damage_->size);
  }

 private:
  const Image& image_;
  Rng rng_;
  Damage* damage_;
};

}  // namespace

Damage DamageAnywhere(const Image& image, uint64_t seed) {
  Damage damage;
  Mutator m(image, seed, &damage);
  Rng& rng = m.rng();
  // The groups come from the clean image, so a mutation that changes a page's type or relation
  // does not move it to another group for the rounds that follow.
  const std::vector<uint32_t> userData = image.DataPages(true, false);
  const std::vector<uint32_t> orphans = image.DataPages(true, true);
  const std::vector<uint32_t> catalog = image.DataPages(false, false);
  const std::vector<uint32_t> blobs = image.PagesOfType(kBlob);
  const std::vector<uint32_t> pointers = image.PagesOfType(kPointer);
  const uint64_t mutations = 1 + rng.Below(4);
  for (uint64_t i = 0; i < mutations; ++i) {
    // The bounds are tested in rising order, so a draw whose group is empty passes to the next
    // range: 10 without user data pages picks an orphan page if there is one.
    const uint64_t where = rng.Below(100);
    if (where < 25 && !userData.empty()) {
      m.DataPage(rng.Pick(userData), 22);
    } else if (where < 35 && !orphans.empty()) {
      m.DataPage(rng.Pick(orphans), 22);
    } else if (where < 55 && !catalog.empty()) {
      m.DataPage(rng.Pick(catalog), 22);
    } else if (where < 70 && !blobs.empty()) {
      m.BlobPage(rng.Pick(blobs), 16);
    } else if (where < 75 && !pointers.empty()) {
      m.Scramble(rng.Pick(pointers), 16, image.pageSize);
    } else if (where < 80) {
      m.HeaderPage();
    } else if (where < 88) {
      // A data page's header: its relation, sequence or type.
      const uint32_t n = rng.Pick(rng.OneIn(2) ? userData : catalog);
      switch (rng.Below(3)) {
        case 0: m.Set32(n, 16, rng.OneIn(2) ? m.Value32(n) : static_cast<uint32_t>(rng.Below(16)), "page sequence"); break;
        // Numbers below 140 cover the catalog's relations and the first user ones, so the page may
        // claim to belong to a different table.
        case 1: m.Set16(n, 20, rng.OneIn(2) ? m.Value16() : static_cast<uint16_t>(rng.Below(140)), "relation"); break;
        default: m.Set8(n, 0, static_cast<uint8_t>(rng.Below(12)), "page type");
      }
    } else if (where < 97) {
      m.WholePage(static_cast<uint32_t>(rng.Below(image.PageCount())));
    } else {
      m.Truncate();
      // A cut ends the round early, but page changes made before it stay in the result; the test's
      // writer skips those past the new end.
      break;
    }
  }
  return damage;
}

Damage DamageOnePage(const Image& image, uint64_t seed, const std::vector<uint32_t>& candidates) {
  Damage damage;
  Mutator m(image, seed, &damage);
  Rng& rng = m.rng();
  // The result then holds the seed note and the full size but no page, which the test notices by
  // its check for exactly one page.
  if (candidates.empty()) return damage;
  const uint32_t n = rng.Pick(candidates);
  const bool data = image.pages[n].type == kData;
  const uint64_t mutations = 1 + rng.Below(3);
  for (uint64_t i = 0; i < mutations; ++i) {
    // All rounds hit the same page, so their changes add up. Starting at 22 spares the sequence at
    // 16 and the relation at 20, and record writes stay behind them too, because RecordSlot
    // refuses offsets below 24.
    if (data) m.DataPage(n, 22);
    else m.BlobPage(n, 16);
  }
  // The page counts as damaged even when no mutation changed it: the test knows which.
  if (damage.pages.empty()) m.Page(n);
  return damage;
}

}  // namespace damage
