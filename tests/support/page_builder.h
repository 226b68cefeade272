// Builds database pages and records in memory, byte for byte as the engine lays them
// out, so that tests can show how the readers treat one exact arrangement (a loop in a
// fragment chain, a slot array that runs off the page, a blob page list that repeats).
//
//   pagebuild::Image image(4096);
//   image.Header(0x80, 12);                       // page 0
//   pagebuild::DataPage page(4096, 128, 0);       // relation 128, sequence 0
//   page.Add(pagebuild::PlainRecord(row));
//   image.Put(5, page.bytes);
//   image.Write(path);
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace pagebuild {

using Bytes = std::vector<uint8_t>;

Bytes FromText(const std::string& text);
// The bytes of a text of hexadecimal digit pairs ("01ff").
Bytes FromHex(const std::string& hex);
void Put16(Bytes& b, size_t at, uint16_t v);
void Put32(Bytes& b, size_t at, uint32_t v);
void Put64(Bytes& b, size_t at, uint64_t v);
void Append16(Bytes& b, uint16_t v);
void Append32(Bytes& b, uint32_t v);

// The engine's run-length compression: runs of 3 or more equal bytes become repeats,
// the rest literal runs of up to 127 bytes.
Bytes Compress(const Bytes& row);

// A record header of `size` bytes (13 plain, 22 with a next-fragment pointer).
Bytes RecordHeader(size_t size, uint8_t flags, uint8_t format, uint32_t transaction);

// A plain primary record: 13-byte header + the compressed row.
Bytes PlainRecord(const Bytes& row, uint8_t format = 1, uint32_t transaction = 2,
                  uint8_t flags = 0x00);
// A record with a 22-byte header pointing at (nextPage, nextLine): the head of a
// fragmented record (flags 0x08 and the like) or a middle fragment (0x0C).
Bytes ChainedRecord(const Bytes& compressed, uint32_t nextPage, uint16_t nextLine,
                    uint8_t flags = 0x08, uint8_t format = 1, uint32_t transaction = 2);
// The last fragment of a chain: 13-byte header with flags 0x04 + compressed data.
Bytes LastFragment(const Bytes& compressed, uint32_t transaction = 0);

// Blob records.
Bytes SegmentedBlobRecord(const std::vector<Bytes>& segments);  // flag 0x10
Bytes StreamBlobRecord(const Bytes& data);                      // flag 0x30
// A blob on pages (flag 0x50 segmented, 0x70 stream). `vector` holds the data pages
// (level 1) or the pointer pages (level 2).
Bytes PagedBlobRecord(uint32_t leadPage, uint32_t maxSequence, uint32_t totalLength, uint8_t level,
                      const std::vector<uint32_t>& vector, bool stream = false, uint32_t segments = 0);
// A blob page: data page of a blob or (pointers) pointer page.
Bytes BlobPage(uint32_t pageSize, uint32_t leadPage, uint32_t sequence, const Bytes& data,
               bool pointers = false);
// Segments laid out as on blob pages: length word, bytes, ...
Bytes SegmentStream(const std::vector<Bytes>& segments);

// A data page; records are placed from the end of the page downwards.
class DataPage {
 public:
  DataPage(uint32_t pageSize, uint16_t relation, uint32_t sequence, uint8_t flags = 0);
  // Adds a record in the next slot; returns the slot index.
  uint16_t Add(const Bytes& record);
  // Adds an empty slot (offset and length 0).
  uint16_t AddEmpty();
  // Overwrites slot `index`'s entry.
  void SetSlot(uint16_t index, uint16_t offset, uint16_t length);
  // Sets the stored slot count (to claim more slots than the page has).
  void SetSlotCount(uint16_t count);
  Bytes bytes;

 private:
  uint32_t pageSize_;
  uint32_t free_;  // lowest offset used by a record
};

Bytes GeneratorPage(uint32_t pageSize, uint32_t sequence, const std::vector<int64_t>& values,
                    size_t valuesAt = 24);

// A header page. `entries` are (kind, data) pairs written from `entriesAt`.
struct HeaderEntry {
  uint8_t kind;
  Bytes data;
};
Bytes HeaderPage(uint32_t pageSize, uint8_t odsType, uint8_t odsMajor,
                 const std::vector<HeaderEntry>& entries = {}, size_t entriesAt = 132);

// A database file image: pages by physical position; missing pages are zero.
class Image {
 public:
  explicit Image(uint32_t pageSize) : pageSize_(pageSize) {}
  void Put(uint32_t physical, const Bytes& page);
  // Writes page 0: an ODS 12 Firebird header (or the given version) with entries.
  void Header(uint8_t odsType = 0x80, uint8_t odsMajor = 12, const std::vector<HeaderEntry>& entries = {});
  // Page 0 of a continuation file: Header(), with the file's place in the chain.
  void ContinuationHeader(uint16_t sequence = 1, const std::vector<HeaderEntry>& entries = {});
  // Sets each page's own number at offset 12 (ODS 12), first page numbered `first`.
  void NumberPages(uint32_t firstDatabasePage, uint32_t firstPhysical = 0);
  uint32_t PageCount() const;
  // Writes the file (`extraPages` zero pages appended); false on failure.
  bool Write(const std::string& path, uint32_t extraPages = 0) const;
  std::map<uint32_t, Bytes> pages;

 private:
  uint32_t pageSize_;
};

// A fresh folder for one test's files (under the build's test-tmp).
std::string TestFolder(const std::string& name);

}  // namespace pagebuild
