// The database files of one recovery, the one page reader that every other reader
// goes through, and the page scan that finds each relation's data pages.
//
// Order of use: OpenFiles (primary file and its continuation chain), CheckPageSize
// (validates the page size and numbers the pages of the continuation files), ScanPages,
// then any number of ReadPages / GetTableBlks. Files the header chain did not reach
// may be added later (AddContinuationFile, then ScanAddedFiles) before the user tables
// take their page lists. CloseFiles ends it. The catalog
// (CCatalog) derives from this class, and the recovery context (CDatabase) from that.
#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ods/delta_file.h"
#include "ods/header_page.h"
#include "ods/result_codes.h"
#include "ods/table.h"
#include "ods/transactions.h"
#include "platform/file.h"

// A file name the header stores names its folder from the root (/x, C:\x, \\server\x):
// the full path of a file the header names (a continuation or delta file) as made from
// the database's folder `folder`, stored names relative to it.
bool IsAbsoluteStoredName(const std::string& name);
std::u16string StoredPathFrom(const std::u16string& folder, const std::string& storedName);

// One database file.
struct FileEntry {
  platform::File handle;
  // Database page number of the first page of the file: 0 for the primary file; for
  // a continuation file, one more than the last page of the previous file (its own
  // physical page 0 is its header and not numbered: physical page k >= 1 is database
  // page firstPage + k - 1).
  uint32_t firstPage = 0;
  // Database pages the file holds (set by CheckPageSize from the file's size; the
  // catalog may set it from RDB$FILES).
  uint32_t pageCount = 0;
  std::u16string path;  // as opened
  uint64_t sizeBytes = 0;  // size of the file when it was opened
  // True once the page scan has looked at the file's pages.
  bool scanned = false;
};

class CDatabasePages {
 public:
  CDatabasePages();
  virtual ~CDatabasePages();
  CDatabasePages(const CDatabasePages&) = delete;
  CDatabasePages& operator=(const CDatabasePages&) = delete;

  // Opens the primary file (read and write access shared with other processes;
  // nothing is ever written) and follows the continuation chain of the headers,
  // opening each file named there: a file the user named (run::UserContinuationFiles,
  // by path or file name), else the stored path when it is in the primary file's
  // folder, else the file of that name in that folder. A file elsewhere is never read
  // unless the user named it, and only a file whose header is a continuation header of
  // this database is taken. A name already in the table, or a file that cannot be
  // opened, ends the chain. kOk; kReadFailed when the primary file cannot be opened
  // ("can`t open file %s"); kBreak.
  int OpenFiles(const std::u16string& primaryPath);
  // Sets pageSize: the primary header's page size, unless the pages of the primary
  // file clearly show another size (ods::ProbePageSize), which is then logged and used.
  // A header size that is not a non-zero multiple of 1024 is logged as "Page size not
  // valid: %u"; kBadArgument when the pages show no size either. On success numbers
  // the files' pages (firstPage, pageCount) from the headers' last-page entries, the
  // pages' stored numbers (ODS 12) or the file sizes, and, when the header says the
  // database is locked for backup or merging, opens its delta file (OpenDelta).
  int CheckPageSize();
  // Reads `count` pages from database page `page` into buffer (count x pageSize
  // bytes), across files when the run crosses a file's end. A page the delta file
  // holds is read from there, also past the end of the files. Bytes that no file
  // supplied (past the end of the files) are zero. *pagesRead receives the whole
  // pages read. kOk (also for a short read); kOutsideFiles ("page number %u is out of
  // db") for a page no file holds, once fileMapReady; kReadFailed on an
  // operating-system error; kBreak (polled once fileMapReady).
  int ReadPages(void* buffer, uint32_t page, uint32_t count, uint32_t* pagesRead = nullptr);
  // Pages ReadPages has delivered since the files were opened (how much work a file
  // has caused).
  std::atomic<uint64_t> pagesDelivered{0};
  // Reads every page header once and fills dataPageMap (sorted by sequence) and
  // generatorPages; a page the delta file holds is seen as its copy there. Of two data
  // pages with one (relation, sequence) the scan keeps the one the relation's pointer
  // pages list, else the one that holds records (a released page keeps its old header
  // but no records), else the first in file order; each page dropped is logged. kOk, or kBreak (the lists keep what was collected, unsorted).
  int ScanPages();
  // Opens a continuation file by its stored name (read-only; the stored path, or else
  // the file of that name beside the primary file) and appends it to fileTable with
  // the given first page and page count (0: as many as the file holds), unscanned.
  // False when no candidate can be opened or the file is already in the table.
  bool AddContinuationFile(const std::string& storedName, uint32_t firstPage, uint32_t pageCount);
  // True when fileTable[index] is the file a stored name resolves to.
  bool IsFileNamed(size_t index, const std::string& storedName) const;
  // Completes the page scan after files were added to the table: checks each unscanned
  // file's first page against its pages' own numbers (ODS 12), puts the continuation
  // files in the order of their first pages, and scans the unscanned files into
  // dataPageMap and generatorPages (page lists sorted again). kOk or kBreak.
  int ScanAddedFiles();
  // Moves the relation's pages from dataPageMap into props.blocks. kOk; kNotFound
  // ("Datapages with ID = 0x%X not found"); kBreak.
  int GetTableBlks(uint32_t relationId, TableProperties& props);
  // The relation's block list without removing it from dataPageMap (system tables).
  // Empty when the scan found no pages for it.
  std::vector<BlockEntry> BlocksOf(uint32_t relationId) const;
  // The relation's blob record pages as a block list (empty for versions without them).
  std::vector<BlockEntry> BlobBlocksOf(uint32_t relationId) const;
  // Records per page of a user relation's blob record pages when it is not
  // RecordsPerPage(); 0 otherwise.
  uint32_t UserBlobRecordsPerPage(const std::vector<BlockEntry>& blobBlocks);

  // Records per data page for a page size: the engine's count for every valid page
  // size (58 for 1024, 118 for 2048, 239 for 4096, 480 for 8192, 962 for 16384);
  // 0xFFFFFFFF for a size that is not a multiple of 1024.
  static uint32_t RecordsPerPage(uint32_t pageSize);
  uint32_t RecordsPerPage() const { return RecordsPerPage(pageSize); }

  // Closes every database file and empties the page maps.
  void CloseFiles();

  int32_t fileCount() const { return static_cast<int32_t>(fileTable.size()); }
  // Database pages of all files together (the bound of every loop over file content
  // and of blob and page-list sizes): each file counts no more pages than it really
  // holds, whatever a header or RDB$FILES claims.
  uint64_t TotalPages() const;
  // The pages file `index` really holds (a continuation file's header not counted).
  uint64_t PhysicalPages(size_t index) const;
  // The file holding database page `page`, or -1.
  int FileOfPage(uint32_t page) const;
  // The delta file of a backup lock (not open when the database has none).
  const ods::DeltaFile& delta() const { return delta_; }

  // Entry 0 is the primary file, then the continuation files in chain order.
  std::vector<FileEntry> fileTable;
  // Set by the catalog once the file table is complete (RDB$FILES). From then on a
  // page outside every file is an error and ReadPages polls the break flag. Before
  // it, pages are mapped by the numbering of CheckPageSize without an upper bound.
  bool fileMapReady = false;
  uint32_t pageSize = 0;
  // The data pages of each relation, in ascending sequence order after the scan.
  std::map<uint32_t, std::vector<PageRef>> dataPageMap;
  // The blob record pages of each relation (versions that have them), likewise.
  std::map<uint32_t, std::vector<PageRef>> blobRecordPageMap;
  // The generator pages, in scan order.
  std::vector<PageRef> generatorPages;
  // Transaction states of the file (loaded by the catalog once the pages are scanned).
  TransactionInventory transactions;
  // The primary file's header as parsed by OpenFiles.
  ods::HeaderPage primaryHeader;

  // The backup state of the primary header (Firebird ODS 11 and later; always
  // normal for other versions).
  ods::BackupState backupState = ods::BackupState::kNormal;

  // What the scan saw.
  struct ScanCounts {
    uint64_t pages = 0;
    uint64_t dataPages = 0;
    uint64_t generatorPages = 0;
    uint64_t blobPages = 0;
    uint64_t duplicates = 0;
  };
  ScanCounts scanCounts;

 private:
  // Header entries of each file as OpenFiles read them (parallel to the first entries
  // of fileTable until files are added from the catalog).
  std::vector<ods::HeaderPage> fileHeaders_;
  // The pointer pages the scan found, by the relation their header names.
  std::map<uint32_t, std::vector<uint32_t>> pointerPages_;
  // The (key, sequence) pairs of the generator pages the scan kept.
  std::set<std::pair<uint32_t, uint32_t>> seenGenerators_;
  struct ScanTally {
    uint64_t misnumbered = 0;
    uint64_t orphans = 0;
  };
  ods::DeltaFile delta_;

  void NumberFiles();
  // Finds and opens the delta file for the header's backup state: the file the host
  // named (VqInternalData::DeltaPath), else the name of the header entry (where it was
  // made, or beside the primary file), else the primary path + ".delta". Only a
  // regular file is opened. A locked or merging database without one is a warning.
  void OpenDelta();
  std::vector<std::u16string> DeltaCandidates() const;
  // Scans the delta file's copies before the files (ScanPages), dropping copies that
  // cannot be read, so that the files' pages stand in for them.
  int ScanDelta(ScanTally* tally);
  // Classifies one page header of database page `number` for the scan.
  void ScanHeader(const uint8_t* header, uint32_t number, bool ownNumbers, ScanTally* tally);
  // One past the last database page of the files.
  uint64_t FilesEnd() const;
  // The files a stored continuation name may be (see OpenFiles); `explain` logs why a
  // name outside the primary's folder is not taken.
  std::vector<std::u16string> CandidatePaths(const std::string& storedName, bool explain = false) const;
  // Opens a file that the database names, as a regular file only, when its header is a
  // continuation header of this database (IsContinuationHeader).
  bool OpenNamedFile(const std::u16string& candidate, platform::File& handle) const;
  // True when the file's page 0 is a header page with the primary's page size and
  // on-disk structure and a chain sequence above 0.
  bool IsContinuationHeader(platform::File& handle) const;
  // Caps the continuation files at the pages the database's page inventory can cover:
  // the range of the last page inventory page found (BoundByInventory).
  void BoundByInventory();
  // Caps one continuation file there (its size as read and its page count).
  void CapAtInventory(FileEntry& entry);
  // One past the last database page the page inventory covers; 0 when unknown.
  uint64_t inventoryEnd_ = 0;
  // The first page the file's own page numbers show (ODS 12), when most sampled pages
  // agree on one other than entry.firstPage and above `minimum`; else entry.firstPage.
  uint32_t FirstPageFromNumbers(FileEntry& entry, uint32_t minimum);
  int ScanFile(size_t fileIndex, ScanTally* tally);
  int SortPageLists();
  // The data page numbers the relation's pointer pages list (sorted, no zeros).
  std::vector<uint32_t> ListedDataPages(uint32_t relation, std::vector<uint8_t>& buffer);
  // True when the data page has at least one slot that points at a plausible record.
  bool HoldsRecords(uint32_t pageNumber, std::vector<uint8_t>& buffer);
  void LogScan(const ScanTally& tally) const;
};
