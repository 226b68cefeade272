/*
 * Turns byte vectors into records, pages and whole file images that tests can bend out of shape.
 * The Put helpers write little-endian numbers at fixed offsets, and every higher builder rests on
 * them. Record and blob functions return a header followed by its payload; DataPage stacks such
 * records on one page and keeps its slot count in the page bytes themselves. Image collects
 * finished pages by physical position, and Write sends them out in order. Pages are copied when
 * put, so a DataPage must be complete before Image::Put, and NumberPages must come after the last
 * page is in.
 */
#include "support/page_builder.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace pagebuild {

Bytes FromText(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Reads two digits at a time; an odd digit at the end is dropped, so "01f" gives the single byte
// 0x01.
Bytes FromHex(const std::string& hex) {
  Bytes bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

// Writes the low byte first and grows the vector with zeros when the value ends past it. That
// growth is what lets Append16 write at b.size().
void Put16(Bytes& b, size_t at, uint16_t v) {
  if (b.size() < at + 2) b.resize(at + 2);
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

void Put32(Bytes& b, size_t at, uint32_t v) {
  if (b.size() < at + 4) b.resize(at + 4);
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

void Put64(Bytes& b, size_t at, uint64_t v) {
  if (b.size() < at + 8) b.resize(at + 8);
  for (int i = 0; i < 8; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

void Append16(Bytes& b, uint16_t v) { Put16(b, b.size(), v); }
void Append32(Bytes& b, uint32_t v) { Put32(b, b.size(), v); }

// Collects bytes in `literal` until a run of three or more equal bytes forces a flush. Five 'A'
// and one 'B' become FB 41 01 42: 256 - 5 = 0xFB, which is -5 as a signed byte, then the byte to
// repeat, then a literal of length 1.
Bytes Compress(const Bytes& row) {
  Bytes out;
  size_t i = 0;
  Bytes literal;
  auto flush = [&] {
    size_t at = 0;
    while (at < literal.size()) {
      // The count must stay a positive signed byte, so 200 literal bytes go out as pieces of 127
      // and 73.
      const size_t n = std::min<size_t>(127, literal.size() - at);
      out.push_back(static_cast<uint8_t>(n));
      out.insert(out.end(), literal.begin() + at, literal.begin() + at + n);
      at += n;
    }
    literal.clear();
  };
  while (i < row.size()) {
    size_t run = 1;
    while (i + run < row.size() && row[i + run] == row[i] && run < 128) ++run;
    if (run >= 3) {
      flush();
      out.push_back(static_cast<uint8_t>(256 - run));
      out.push_back(row[i]);
      i += run;
    } else {
      // Runs of one or two bytes join the pending literal, since a repeat also costs two bytes and
      // would split the literal around it.
      literal.insert(literal.end(), row.begin() + i, row.begin() + i + run);
      i += run;
    }
  }
  flush();
  return out;
}

// `size` must be at least 13, because the format byte sits at offset 12. Bytes that are not set
// here stay zero.
Bytes RecordHeader(size_t size, uint8_t flags, uint8_t format, uint32_t transaction) {
  Bytes h(size, 0);
  Put32(h, 0, transaction);
  h[10] = flags;
  h[12] = format;
  return h;
}

Bytes PlainRecord(const Bytes& row, uint8_t format, uint32_t transaction, uint8_t flags) {
  Bytes r = RecordHeader(13, flags, format, transaction);
  Bytes c = Compress(row);
  r.insert(r.end(), c.begin(), c.end());
  return r;
}

// Takes data that is already compressed, unlike PlainRecord, so a test can cut one compressed row
// at any byte and spread the pieces over a chain. The pointer fills offsets 16 to 21, directly
// before the data.
Bytes ChainedRecord(const Bytes& compressed, uint32_t nextPage, uint16_t nextLine, uint8_t flags,
                    uint8_t format, uint32_t transaction) {
  Bytes r = RecordHeader(22, flags, format, transaction);
  Put32(r, 16, nextPage);
  Put16(r, 20, nextLine);
  r.insert(r.end(), compressed.begin(), compressed.end());
  return r;
}

Bytes LastFragment(const Bytes& compressed, uint32_t transaction) {
  Bytes r(13 + compressed.size(), 0);
  Put32(r, 0, transaction);
  r[10] = 0x04;
  std::copy(compressed.begin(), compressed.end(), r.begin() + 13);
  return r;
}

namespace {

// Leaves the word at offset 8, the longest segment, at zero; SegmentedBlobRecord fills it in
// afterwards.
Bytes BlobHeader(uint8_t flags, uint32_t lead, uint32_t maxSequence, uint32_t segments, uint32_t length,
                 uint8_t level) {
  Bytes r(28, 0);
  Put32(r, 0, lead);
  Put32(r, 4, maxSequence);
  r[10] = flags;
  r[12] = level;
  Put32(r, 16, segments);
  Put32(r, 20, length);
  return r;
}

}  // namespace

Bytes SegmentStream(const std::vector<Bytes>& segments) {
  Bytes out;
  for (const Bytes& s : segments) {
    Append16(out, static_cast<uint16_t>(s.size()));
    out.insert(out.end(), s.begin(), s.end());
  }
  return out;
}

Bytes SegmentedBlobRecord(const std::vector<Bytes>& segments) {
  uint32_t total = 0;
  uint16_t longest = 0;
  for (const Bytes& s : segments) {
    // Counts data bytes without the length words: segments of 3 and 5 bytes give a total of 8 and
    // a longest of 5, while the stream stored after the header takes 12 bytes.
    total += static_cast<uint32_t>(s.size());
    longest = std::max<uint16_t>(longest, static_cast<uint16_t>(s.size()));
  }
  Bytes r = BlobHeader(0x10, 0, 0, static_cast<uint32_t>(segments.size()), total, 0);
  Put16(r, 8, longest);
  Bytes data = SegmentStream(segments);
  r.insert(r.end(), data.begin(), data.end());
  return r;
}

Bytes StreamBlobRecord(const Bytes& data) {
  Bytes r = BlobHeader(0x30, 0, 0, 0, static_cast<uint32_t>(data.size()), 0);
  r.insert(r.end(), data.begin(), data.end());
  return r;
}

Bytes PagedBlobRecord(uint32_t leadPage, uint32_t maxSequence, uint32_t totalLength, uint8_t level,
                      const std::vector<uint32_t>& vector, bool stream, uint32_t segments) {
  Bytes r = BlobHeader(stream ? 0x70 : 0x50, leadPage, maxSequence, segments, totalLength, level);
  for (uint32_t page : vector) Append32(r, page);
  return r;
}

Bytes BlobPage(uint32_t pageSize, uint32_t leadPage, uint32_t sequence, const Bytes& data, bool pointers) {
  Bytes p(pageSize, 0);
  p[0] = 8;
  p[1] = pointers ? 1 : 0;
  Put32(p, 16, leadPage);
  Put32(p, 20, sequence);
  // Stores the full size even when the data does not fit: 5000 bytes on a 4096-byte page are
  // recorded as 5000, but only 4096 - 28 = 4068 are copied.
  Put16(p, 24, static_cast<uint16_t>(data.size()));
  std::copy(data.begin(), data.begin() + std::min<size_t>(data.size(), pageSize - 28), p.begin() + 28);
  return p;
}

DataPage::DataPage(uint32_t pageSize, uint16_t relation, uint32_t sequence, uint8_t flags)
    : bytes(pageSize, 0), pageSize_(pageSize), free_(pageSize) {
  bytes[0] = 5;
  bytes[1] = flags;
  Put32(bytes, 16, sequence);
  Put16(bytes, 20, relation);
}

uint16_t DataPage::Add(const Bytes& record) {
  // The next index comes from the count stored in the page, so a count changed through
  // SetSlotCount also moves where the next record's slot goes.
  const uint16_t index = static_cast<uint16_t>(bytes[22] | (bytes[23] << 8));
  // Rounds down to a multiple of 4: on an empty 4096-byte page a 30-byte record starts at 4064,
  // not 4066.
  free_ = (free_ - static_cast<uint32_t>(record.size())) & ~3u;
  std::copy(record.begin(), record.end(), bytes.begin() + free_);
  SetSlot(index, static_cast<uint16_t>(free_), static_cast<uint16_t>(record.size()));
  SetSlotCount(index + 1);
  return index;
}

uint16_t DataPage::AddEmpty() {
  const uint16_t index = static_cast<uint16_t>(bytes[22] | (bytes[23] << 8));
  SetSlot(index, 0, 0);
  SetSlotCount(index + 1);
  return index;
}

void DataPage::SetSlot(uint16_t index, uint16_t offset, uint16_t length) {
  const size_t at = 24 + 4 * static_cast<size_t>(index);
  // Without this check Put16 would enlarge the page. On 4096 bytes, slot 1017 ends exactly at the
  // page end and slot 1018 is ignored.
  if (at + 4 > pageSize_) return;
  Put16(bytes, at, offset);
  Put16(bytes, at + 2, length);
}

void DataPage::SetSlotCount(uint16_t count) { Put16(bytes, 22, count); }

Bytes GeneratorPage(uint32_t pageSize, uint32_t sequence, const std::vector<int64_t>& values, size_t valuesAt) {
  Bytes p(pageSize, 0);
  p[0] = 9;
  Put32(p, 16, sequence);
  // Values that would cross the page end are left out; 4096 bytes with values from offset 24 hold
  // 509 of them.
  for (size_t i = 0; i < values.size() && valuesAt + 8 * (i + 1) <= pageSize; ++i) {
    Put64(p, valuesAt + 8 * i, static_cast<uint64_t>(values[i]));
  }
  return p;
}

Bytes HeaderPage(uint32_t pageSize, uint8_t odsType, uint8_t odsMajor, const std::vector<HeaderEntry>& entries,
                 size_t entriesAt) {
  Bytes p(pageSize, 0);
  p[0] = 1;
  Put16(p, 16, static_cast<uint16_t>(pageSize));
  p[18] = odsMajor;
  p[19] = odsType;
  size_t at = entriesAt;
  for (const HeaderEntry& e : entries) {
    p[at] = e.kind;
    p[at + 1] = static_cast<uint8_t>(e.data.size());
    std::copy(e.data.begin(), e.data.end(), p.begin() + at + 2);
    // Each entry takes a kind byte, a length byte and its data, so one entry with 5 bytes of data
    // at 132 puts the end mark at 139, the offset that is stored at 66.
    at += 2 + e.data.size();
  }
  p[at] = 0;  // end of the entries
  if (odsMajor >= 12) Put16(p, 66, static_cast<uint16_t>(at));
  return p;
}

void Image::Put(uint32_t physical, const Bytes& page) {
  Bytes copy = page;
  // Pads or cuts the page to the image's page size, which keeps each page at physical * pageSize
  // in the file.
  copy.resize(pageSize_, 0);
  pages[physical] = std::move(copy);
}

void Image::Header(uint8_t odsType, uint8_t odsMajor, const std::vector<HeaderEntry>& entries) {
  // Firebird 3 from 132; InterBase ODS 16 and later from 136; older versions from 96.
  const size_t entriesAt = odsType == 0x80 ? (odsMajor >= 12 ? 132 : 96) : (odsMajor >= 16 ? 136 : 96);
  Put(0, HeaderPage(pageSize_, odsType, odsMajor, entries, entriesAt));
}

void Image::NumberPages(uint32_t firstDatabasePage, uint32_t firstPhysical) {
  for (auto& [physical, page] : pages) {
    // Gaps still use up numbers: with first page 100 at position 1, position 3 gets 102 even if
    // position 2 is missing.
    if (physical >= firstPhysical) Put32(page, 12, firstDatabasePage + (physical - firstPhysical));
  }
}

void Image::ContinuationHeader(uint16_t sequence, const std::vector<HeaderEntry>& entries) {
  Header(0x80, 12, entries);
  // Must follow Header(), which replaces the whole of page 0.
  Put16(pages[0], 40, sequence);
}

// Counts up to the highest position, gaps included: pages 0 and 5 alone make 6.
uint32_t Image::PageCount() const { return pages.empty() ? 0 : pages.rbegin()->first + 1; }

bool Image::Write(const std::string& path, uint32_t extraPages) const {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  const uint32_t count = PageCount() + extraPages;
  const Bytes zero(pageSize_, 0);
  for (uint32_t i = 0; i < count; ++i) {
    auto found = pages.find(i);
    const Bytes& page = found == pages.end() ? zero : found->second;
    out.write(reinterpret_cast<const char*>(page.data()), static_cast<std::streamsize>(page.size()));
  }
  // Closing first flushes the buffer, so a write error that shows only then still makes the result
  // false.
  out.close();
  return !out.fail();
}

std::string TestFolder(const std::string& name) {
  namespace fs = std::filesystem;
  const fs::path folder =
      fs::path(QYV_BINARY_DIR) / "test-tmp" / ("pages-" + std::to_string(getpid())) / name;
  std::error_code ec;
  // Empties the folder on every call, so asking twice for the same name in one process deletes the
  // files made after the first call.
  fs::remove_all(folder, ec);
  fs::create_directories(folder, ec);
  return folder.string();
}

}  // namespace pagebuild
