// The reader of one relation. Given the relation's data pages in sequence order (its
// block list) and its columns, CTable walks the relation row by row, decodes each row
// into its record buffer and hands out column values, and reads the blobs that the
// rows refer to. System tables (CSysTable, which keeps all its pages in memory) and
// user tables (whose scripts the script layer writes in a subclass) derive from it.
//
// Ownership: a table owns its properties (columns, block list, formats) and its
// buffers: one current page, one fragment page, one record buffer and one blob buffer,
// allocated once in Open and reused for every row and value.
#pragma once
#include <cstddef>
#include <bitset>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "ods/blob.h"
#include "ods/field_info.h"
#include "ods/record_format.h"
#include "ods/record_versions.h"
#include "ods/result_codes.h"
#include "ods/stream_cursor.h"

class CDatabasePages;

// A data page found by the scan.
struct PageRef {
  uint32_t pageNumber = 0;  // database page number
  uint32_t sequence = 0;    // the page's stored sequence within its relation
};

// One page of a table's block list.
struct BlockEntry {
  uint32_t pageNumber = 0;  // first member: page 0 is never a data page ("empty")
  uint32_t sequence = 0;    // stored sequence of the page
  // Record number of the page's slot 0: sequence x records per page.
  uint64_t firstRecord = 0;
};

// Builds a block list from pages sorted by sequence: firstRecord comes from each
// page's own stored sequence, so pages after a missing one keep their numbers.
std::vector<BlockEntry> MakeBlockList(const std::vector<PageRef>& pages, uint32_t recordsPerPage);

// The table's properties, filled by whoever creates the table before Open.
struct TableProperties {
  char name[kFieldNameSize] = {};  // zero-terminated table name, as the cursor hands it out
  uint32_t relationId = 0;
  uint32_t stdPointerPage = 0;    // system tables; 0 for user tables
  uint32_t stdIndexRootPage = 0;  // system tables; 0 for user tables
  std::vector<FieldInfo> columns;
  int32_t systemFlag = 0;  // 1 for system tables; RDB$SYSTEM_FLAG for user tables
  std::vector<BlockEntry> blocks;  // the block list, in sequence order
  // Versions that keep blob records on pages of their own (ods::kPageTypeBlobRecords):
  // those pages, in sequence order, numbered like data pages. Empty otherwise.
  std::vector<BlockEntry> blobBlocks;
  // Records per blob record page where it is not the version's records per data
  // page (a user relation's blob record pages); 0: the version's.
  uint32_t blobRecordsPerPage = 0;
  std::vector<TableFormat> formats;  // stored record formats; empty for system tables
  // True when a row whose format number is not among `formats` is read by the
  // columns' own offsets (system tables whose later formats are stored).
  bool formatsExact = false;
  // Bytes of the null-flag area at the start of a record; 0 stands for 4.
  int32_t nullBytes = 0;
  // Format numbers whose records no known format decodes: the cursor passes over them.
  std::bitset<256> unreadableFormats;

  uint32_t columnCount() const { return static_cast<uint32_t>(columns.size()); }
  uint32_t blockCount() const { return static_cast<uint32_t>(blocks.size()); }
  uint32_t formatCount() const { return static_cast<uint32_t>(formats.size()); }
  uint32_t NullAreaSize() const { return nullBytes > 0 ? static_cast<uint32_t>(nullBytes) : 4; }
};

class CTable {
 public:
  CTable();
  virtual ~CTable();
  // Record versions decoded by every cursor closed since the last reset: the work of a
  // run, which grows with the catalog's size, never with its square.
  static uint64_t RecordsDecoded();
  static void ResetRecordsDecoded();
  CTable(const CTable&) = delete;
  CTable& operator=(const CTable&) = delete;

  // ---- virtual operations -------------------------------------------------
  // Remembers db, test-reads the two pages at stdPointerPage (kReadFailed when that
  // read fails), allocates the buffers and puts the page cursor on the block list.
  virtual int Open(CDatabasePages* db);
  // Releases the buffers and the owned arrays (nothing while not open).
  virtual void Close();
  // Writes the table's output. The base version walks every row and writes nothing:
  // kOk, or kBreak.
  virtual int Create();
  // Positions on the first slot of the first readable page (unreadable pages hold no
  // rows and are passed over). kOk; 1 when no page could be read (atEnd set); kBreak.
  virtual int FirstRecord();
  // Advances to the next non-empty slot, across pages. kOk; 1 at the end (atEnd set);
  // kBreak.
  virtual int NextRecord();
  // Copies the current row into the row fields of a subclass. The base version logs
  // that it must be overridden and returns 0.
  virtual int FillRow();

  // ---- navigation -----------------------------------------------------------
  // Positions on the first row; with `read`, decodes it. kOk when the first slot held
  // a row (decoded when asked); 1 when the cursor had to move on to a later row, or
  // found none (atEnd set); kBreak; a negative page-read code from FirstRecord.
  int MoveFirst(bool read);
  // Advances to the next row; with `read`, decodes it. Slots that hold no row (blob
  // records, back versions, deleted or damaged records) and rows that cannot be
  // decoded are passed over. kOk; 1 at the end (atEnd set); kBreak.
  int MoveNext(bool read);
  // MoveFirst(true) / MoveNext(true) and, unless negative or at the end, + FillRow().
  int MoveFirstFill();
  int MoveNextFill();

  // ---- values ---------------------------------------------------------------
  // kNotFound after the end; kBadArgument for an index not below columnCount;
  // otherwise GetFieldValue of that column.
  int GetField(uint32_t index, void* destination);
  // Copies the column's value from the current row into destination, by its
  // typeCode. Room needed: texts 2 x length + 1 bytes (every byte may be a doubled
  // apostrophe), NUMERIC/DECIMAL 10 bytes, everything else 8 bytes.
  // A row written before the column's type, length or scale changed holds the value
  // in the form its own format describes; it is converted to the column's current
  // type as the engine converts it (see ods/stored_value.h). A row whose format lacks
  // the field (added later) hands out the default that the formats store for it
  // (except for BLOB columns, whose default is a text: see MissingFieldDefault).
  // kOk; kNotFound when the value lies outside the decoded row, cannot be converted,
  // or its format has no descriptor for the column and no default is stored; kBreak.
  int GetFieldValue(const FieldInfo& column, void* destination);
  // Where the column's value starts in the record buffer (by the row's format or the
  // computed offsets); false when the row's format has no descriptor for it.
  bool ValuePosition(const FieldInfo& column, uint32_t* position) const;
  // True when field number `fieldNumber` is NULL in the current row (its bit in the
  // null-flag area). For user tables pass the column's fieldId, for system tables
  // the column's index. A number beyond the null-flag area reads as not NULL.
  bool IsNull(uint32_t fieldNumber) const;
  // Whether a user-table column is NULL in the current row as the engine reads it: by
  // its bit in the null-flag area when the row's format holds the field; otherwise
  // (the field was added after the row was written) NULL unless a default is stored
  // for it (MissingFieldDefault), which GetFieldValue then hands out.
  bool FieldIsNull(const FieldInfo& column) const;
  // For a row whose format lacks the column's field: the descriptor of the default
  // that the row reads for it (the one stored by the first format, from the row's own
  // on, that holds a default for the field: NOT NULL fields added with a DEFAULT), with
  // *value (when given) pointing at its bytes (descriptor length of them). Its offset
  // is the value's place among the format's defaults, not in the record. A VARCHAR or
  // BLOB column's default is stored as text. nullptr when the row's format holds the
  // field, or when no default is stored (the row reads NULL).
  const FieldDescriptor* MissingFieldDefault(const FieldInfo& column, const uint8_t** value) const;
  // The stored format the current row was written with: the one of its format
  // number, else the entry at that position, else the last; nullptr without formats.
  const TableFormat* RowFormat() const;
  // The descriptor of field `fieldId` in `format`, or nullptr when the format does not
  // hold the field (no descriptor, or the all-zero one of a dropped column).
  static const FieldDescriptor* StoredField(const TableFormat& format, uint32_t fieldId);

  // Finds the first row, from the current one or from the first, whose column
  // `column` equals `key`; the cursor stays on it. kOk; kNotFound (the cursor is then
  // at the end); kBreak. The first search of a column walks the table once and indexes
  // every row by that column's value; every later search (until the table is closed,
  // its block list or that column's layout changes) looks the value up and decodes only
  // the row found. *ordinal, when given, receives the row's place among the rows that
  // MoveFirst and MoveNext hand out (0 for the first).
  int Locate(uint32_t column, const void* key, bool fromStart, uint32_t* ordinal = nullptr);
  // Drops the lookup indices of Locate (the rows or the columns' layout changed).
  void DropLookups() { lookups_.clear(); }
  // The number of rows, walking the table from MoveFirst to its end; or kBreak.
  int64_t CountRows();
  // Computes every column's offset from the column list (system tables and user
  // tables without stored formats).
  void LayoutColumns();
  // Sets column.typeCode from rdbType and subType.
  static void KindOfType(FieldInfo& column);
  // Bytes the column's value occupies (a VARCHAR's length word not included).
  static uint32_t StorageWidth(const FieldInfo& column);
  // True for the types of Firebird 4 that a record aligns to 8 bytes.
  static bool AlignedTo8(uint16_t rdbType);

  // ---- records --------------------------------------------------------------
  // Decodes the record in the current slot into the record buffer. kOk (a row was
  // decoded, possibly only in part: see RecordComplete), 1 (no readable row in the
  // slot), kBreak.
  int ReadRecord();

  // A fragment found by ReadFragment.
  struct Fragment {
    const uint8_t* record = nullptr;  // in the fragment page
    uint32_t length = 0;
    uint8_t header[30] = {};  // copy of its first bytes, to follow the chain with
  };
  // Reads the fragment that `header` (a head record or fragment header) points to.
  bool ReadFragment(const uint8_t* header, Fragment* fragment);

  // ---- blobs ----------------------------------------------------------------
  // Reads the blob with the 8-byte blob id `blobId` (as GetFieldValue hands it out)
  // from this table's pages. nullptr when it cannot be found or read; otherwise this
  // table's blob buffer, valid until the next ReadBlob or Close. The cursor's position
  // and current page are not changed; the fragment page is overwritten.
  const BlobData* ReadBlob(const uint8_t* blobId);
  // The same with the blob id's two words: the first holds the relation id (and, in
  // its third byte, bits 32-39 of the record number), the second the record number.
  const BlobData* ReadBlob(uint32_t relationWord, uint32_t recordNumber);
  // The blob record with the given 64-bit record number.
  const BlobData* ReadBlobRecord(uint64_t recordNumber);
  // ReadBlob for a blob of at most `maxBytes` (inside its record or on blob pages), read
  // quietly: nothing is logged or noted of damage, so a blob that comes back incomplete
  // can be read again for good. nullptr for a longer one as for one not found.
  const BlobData* ReadBlobWithin(const uint8_t* blobId, uint32_t maxBytes);

  // ---- page range -----------------------------------------------------------
  // Restricts the walk of MoveFirst and MoveNext to `count` blocks of the block list
  // from block `first` (cut to the list), so that workers can each walk a part of one
  // table. Blobs are still found on every page of the table. The whole list again with
  // WalkAllBlocks.
  void WalkBlocks(uint32_t first, uint32_t count);
  void WalkAllBlocks() { WalkBlocks(0, UINT32_MAX); }

  // ---- accessors ------------------------------------------------------------
  bool AtEnd() const { return atEnd; }
  bool IsOpen() const { return isOpen; }
  const uint8_t* RecordBuffer() const { return recordBuffer.data(); }
  uint32_t RecordLength() const { return recordLength; }
  uint32_t RecordCapacity() const { return recordCapacity; }
  // False when the current row could not be decoded whole (a broken fragment chain or
  // a truncated compressed record): the bytes not decoded are zero.
  bool RecordComplete() const { return recordComplete; }
  // Version selection (ods/record_versions.cpp). Normally the cursor hands out, for
  // each record, its newest committed version; with deleted rows asked for, it hands
  // out instead the versions that committed deletes left behind (the newest committed
  // version under a committed delete stub) and nothing else.
  void SetDeletedRows(bool deleted) { deletedRows = deleted; }
  bool DeletedRows() const { return deletedRows; }
  // What the selection met since MoveFirst.
  const VersionCounts& Versions() const { return versionCounts; }
  // Rows passed over since MoveFirst because their format is unreadable.
  uint64_t RowsOfUnreadableFormats() const { return unreadableRows_; }
  // True when the current row is the newest version of a record whose older versions
  // could not be followed to a committed one (a damaged row, kept whole).
  bool VersionChainBroken() const { return chainBroken; }

  // First 30 bytes of the current head record; byte 12 is its format number.
  const uint8_t* RecordHeader() const { return recordHeader; }
  uint8_t RecordFormat() const;
  // Record number (sequence x records per page + slot) of the current slot.
  uint64_t CurrentRecordNumber() const;
  // Database page number of the current page, 0 when there is none.
  uint32_t CurrentPageNumber() const;
  CDatabasePages* Database() const { return db; }
  const BlobData& LastBlob() const { return blob; }

  // The properties record.
  TableProperties properties;

 protected:
  // Reads the page of block `index` and returns its bytes (pageSize of them): the base
  // version reads it into `into` with ReadPages and returns `into`, or nullptr when it
  // cannot be read. A table that keeps its pages in memory returns its copy instead.
  virtual const uint8_t* LoadBlockPage(uint32_t index, uint8_t* into);
  // Puts the page cursor on properties.blocks again (after the block list changed),
  // within the blocks WalkBlocks chose.
  void ResetPageCursor();
  // The index in properties.blocks of the page cursor's current block.
  uint32_t CurrentBlock() const { return walkFirst_ + pageCursor.Index(); }
  // Puts the slot cursor on the slot array of currentPage (bounded by the page).
  void ResetSlotCursor();
  // The slot entry of the cursor's current slot, or nullptr.
  const uint8_t* CurrentSlot() const { return slotCursor.Current(); }
  // Loads the page of the page cursor's current block into currentPage; false when
  // it cannot be read.
  bool LoadCurrentBlock();
  // Slots of a page that the cursor visits at most: the stored count, cut to
  // pageSize / 15 and to the slots that fit on the page.
  uint32_t SlotLimit(const uint8_t* page) const;
  uint32_t PageSize() const;
  // Clears the record buffer as far as the previous row wrote it.
  void ClearRecord();
  // Notes the current page as damaged in the report when the current slot is not empty
  // but points outside the page.
  void NoteSlotOutsidePage() const;

  CDatabasePages* db = nullptr;
  std::vector<uint8_t> scratchPages;  // 2 x pageSize, the test read of Open
  // The page the cursor stands on: pageBuffer, or memory of a subclass.
  const uint8_t* currentPage = nullptr;
  std::vector<uint8_t> pageBuffer;      // pageSize + 60
  std::vector<uint8_t> fragmentPage;    // pageSize + 60: fragment and blob pages
  std::vector<uint8_t> recordBuffer;    // recordCapacity bytes
  uint32_t recordCapacity = kRecordCapacityDefault;
  uint32_t recordLength = 0;
  uint32_t recordHighWater = 0;  // bytes of recordBuffer that may be non-zero
  uint64_t recordsDecoded_ = 0;  // by this cursor since it was opened; counted at Close
  bool recordComplete = true;
  StreamCursor pageCursor;  // over properties.blocks
  StreamCursor slotCursor;  // over the slot array of currentPage
  uint8_t recordHeader[30] = {};
  bool isOpen = false;
  bool atEnd = false;
  bool deletedRows = false;
  bool chainBroken = false;
  VersionCounts versionCounts;
  std::vector<uint8_t> versionPage;  // pageSize + 60, the page of a back version (on first use)
  std::vector<uint8_t> differences;  // a decoded difference record (on first use)
  BlobData blob;                        // reused by every ReadBlob
  std::vector<uint32_t> blobPageList;   // reused by ReadBlob for blobs on pages
  std::vector<uint8_t> locateScratch;   // values fetched by Locate
  // The page held in fragmentPage, 0 when none is known: blob records of many rows on
  // one page read it once.
  uint32_t fragmentPageNumber = 0;

  static constexpr uint32_t kRecordCapacityDefault = 0xFFFF;
  static constexpr uint32_t kPageSlack = 60;

 private:
  // A row as Locate finds it again: its block, its slot and its place in the walk.
  struct RowPosition {
    uint32_t block = 0;
    uint32_t slot = 0;
    uint32_t ordinal = 0;
  };
  // The rows of one column by value (the bytes Locate compares), each list in walk
  // order, and what the column looked like when it was built.
  struct ColumnLookup {
    std::unordered_map<std::string, std::vector<RowPosition>> rows;
    uint16_t typeCode = 0;
    uint16_t offset = 0;
    uint16_t length = 0;
    uint16_t fieldId = 0;
    const BlockEntry* blocks = nullptr;
    size_t blockCount = 0;
    int32_t nullBytes = 0;
    size_t formatCount = 0;
    bool deletedRows = false;
    uint32_t walkFirst = 0;
    uint32_t walkCount = 0;
  };
  // The index of `column`, built by one walk when missing or out of date; nullptr on
  // a break.
  const ColumnLookup* LookupOf(uint32_t column);
  // The comparable bytes of a value GetField handed out for `field`; false when no row
  // can equal it (NaN, or a type Locate does not compare).
  static bool LookupKey(const FieldInfo& field, const char* value, size_t textLength, std::string* key);
  // Puts the cursor on `row` and decodes it; false when it no longer decodes.
  bool MoveToRow(const RowPosition& row);
  std::vector<ColumnLookup> lookups_;
  // The blocks the walk covers (WalkBlocks).
  uint32_t walkFirst_ = 0;
  uint32_t walkCount_ = UINT32_MAX;

  // The default that a row of `rowFormat` reads for field `fieldId`, with the format
  // that stores it; nullptr when none does.
  const StoredDefault* DefaultForRow(const TableFormat& rowFormat, uint32_t fieldId,
                                     const TableFormat** holder) const;
  bool ReadBlobPage(uint32_t pageNumber, uint8_t* into);
  // Set while ReadBlobWithin reads: damage is neither logged nor noted.
  bool quietBlobRead_ = false;
  // Database page `pageNumber` in fragmentPage, read unless it is there already;
  // nullptr when it cannot be read.
  const uint8_t* FragmentPageOf(uint32_t pageNumber);
  // The blob record with the given record number in its page: false when it cannot be
  // found; *record then points into the current or the fragment page.
  bool LocateBlobRecord(uint64_t recordNumber, const uint8_t** record, uint32_t* length);
  const BlobData* ReadBlobFromRecord(const uint8_t* record, uint32_t length);
  const BlobData* ReadBlobFromPages(const uint8_t* record, uint32_t length, bool stream);
  // Decodes the record at `record` (`length` bytes, a head record or a back version;
  // a fragmented one follows its chain) into `into`. *produced: the bytes decoded,
  // *complete: false when the record or its chain is damaged. kOk or kBreak or the
  // decompression's code.
  int DecodeVersion(const uint8_t* record, uint32_t length, uint8_t* into, uint32_t capacity,
                    uint32_t* produced, bool* complete);
  int DecodeFragmented(const uint8_t* head, uint32_t length, uint8_t* into, uint32_t capacity,
                       uint32_t* produced, bool* complete);
  // Decodes the record at `record` into the record buffer as the current row.
  int DecodeRow(const uint8_t* record, uint32_t length);
  // The row of a record whose primary version is not the one to hand out (an
  // uncommitted version, a delete stub, or any record while deleted rows are asked
  // for): walks the back versions. kOk (a row), 1 (none), kBreak.
  int SelectVersion(const uint8_t* record, uint32_t length);
  // Reads the back version at (page, line) into versionPage: false when the page
  // cannot be read or the slot holds no back version of this relation.
  bool ReadBackVersion(uint32_t page, uint32_t line, const uint8_t** record, uint32_t* length);
  // Counts a version not taken.
  void NotTaken(uint64_t transaction);
  int DecodeFragmented(uint32_t offset, uint32_t length);
  // True when the record of the current slot (`length` bytes at `offset`) overlaps the
  // record of an earlier slot of the same page: no byte of a page is decoded for two
  // slots, so slots that share a record decode it once, for the first of them.
  bool OverlapsRecordOfEarlierSlot(uint32_t offset, uint32_t length);

  // Fragments read since the last MoveFirst. A sound file has each fragment in one
  // chain, so a scan reads no more fragments than the file has slots; a scan stops
  // following chains at twice that (FragmentLimit).
  uint64_t fragmentsRead_ = 0;
  uint64_t unreadableRows_ = 0;
  // True (and counted) when the decoded row is of an unreadable format.
  bool OfUnreadableFormat();
  uint64_t FragmentLimit() const;
  // The bytes of the current page that decoded records cover, and per record offset
  // the slot (index + 1) that decoded it; for the page of block offsetOwnerBlock_.
  std::vector<uint8_t> coveredBytes_;
  std::vector<uint16_t> offsetOwner_;
  size_t offsetOwnerBlock_ = static_cast<size_t>(-1);
};
