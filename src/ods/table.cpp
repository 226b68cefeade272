// The table cursor: buffers, the page and slot cursors, and row navigation.
#include "ods/table.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "log/log.h"
#include "ods/database_pages.h"
#include "ods/layout.h"
#include "report/recovery_model.h"
#include "run/run_state.h"

std::vector<BlockEntry> MakeBlockList(const std::vector<PageRef>& pages, uint32_t recordsPerPage) {
  std::vector<BlockEntry> blocks;
  blocks.reserve(pages.size());
  for (const PageRef& page : pages) {
    BlockEntry entry;
    entry.pageNumber = page.pageNumber;
    entry.sequence = page.sequence;
    // Widened before multiplying so that large sequences do not overflow 32 bits. With 100 records
    // per page, sequence 2 starts at 200 even when the page of sequence 1 is absent.
    entry.firstRecord = static_cast<uint64_t>(page.sequence) * recordsPerPage;
    blocks.push_back(entry);
  }
  return blocks;
}

CTable::CTable() = default;

namespace {
// A plain tally shared by all cursors. Relaxed order is enough because no other data is published
// through it.
std::atomic<uint64_t> gRecordsDecoded{0};
}  // namespace

uint64_t CTable::RecordsDecoded() { return gRecordsDecoded.load(std::memory_order_relaxed); }
void CTable::ResetRecordsDecoded() { gRecordsDecoded.store(0, std::memory_order_relaxed); }

CTable::~CTable() {
  // Close is virtual; a subclass's Close has already run in its own destructor.
  CTable::Close();
}

int CTable::Open(CDatabasePages* database) {
  db = database;
  // Stays false until every step has succeeded, so a table whose Open failed counts as not open
  // and Close has nothing to release.
  isOpen = false;
  lookups_.clear();
  fragmentPageNumber = 0;
  if (db == nullptr || db->pageSize == 0) return kReadFailed;
  const uint32_t pageSize = db->pageSize;
  scratchPages.assign(static_cast<size_t>(pageSize) * 2, 0);
  if (db->ReadPages(scratchPages.data(), properties.stdPointerPage, 2) == kReadFailed) {
    scratchPages.clear();
    return kReadFailed;
  }
  recordBuffer.assign(recordCapacity, 0);
  recordLength = 0;
  recordHighWater = 0;
  recordComplete = true;
  std::memset(recordHeader, 0, sizeof(recordHeader));
  pageBuffer.assign(pageSize + kPageSlack, 0);
  fragmentPage.assign(pageSize + kPageSlack, 0);
  currentPage = nullptr;
  ResetPageCursor();
  slotCursor.Reset(nullptr, 0, ods::kSlotSize);
  atEnd = false;
  isOpen = true;
  return kOk;
}

void CTable::Close() {
  // Counted before the isOpen test and then zeroed, so a second Close, such as the destructor's,
  // adds nothing twice.
  gRecordsDecoded.fetch_add(recordsDecoded_, std::memory_order_relaxed);
  recordsDecoded_ = 0;
  if (!isOpen) return;
  // Swapping with an empty temporary gives the memory back; clear() would keep the capacity.
  std::vector<uint8_t>().swap(scratchPages);
  std::vector<uint8_t>().swap(recordBuffer);
  std::vector<uint8_t>().swap(pageBuffer);
  std::vector<uint8_t>().swap(fragmentPage);
  std::vector<uint8_t>().swap(locateScratch);
  std::vector<uint32_t>().swap(blobPageList);
  std::vector<ColumnLookup>().swap(lookups_);
  fragmentPageNumber = 0;
  // A system table's block list stays with its description; a user table's goes.
  if (properties.systemFlag == 0) {
    std::vector<BlockEntry>().swap(properties.blocks);
    std::vector<BlockEntry>().swap(properties.blobBlocks);
  }
  std::vector<TableFormat>().swap(properties.formats);
  blob.Release();
  currentPage = nullptr;
  recordLength = 0;
  recordHighWater = 0;
  // Both cursors point into memory that may just have been freed, so they must not keep their old
  // arrays.
  pageCursor.Reset(nullptr, 0, sizeof(BlockEntry));
  slotCursor.Reset(nullptr, 0, ods::kSlotSize);
  isOpen = false;
}

int CTable::Create() {
  int r = MoveFirst(true);
  // A result of 1 is no reason to stop: it also stands for a first row found further on. atEnd
  // decides the loop.
  if (r == kBreak) return kBreak;
  while (!atEnd) {
    if (BreakRaised()) return kBreak;
    if (MoveNext(true) == kBreak) return kBreak;
  }
  return kOk;
}

int CTable::FillRow() {
  gLog.Printf("You shouldn't invoke this method from CTable class cause it's virtual one. "
              "First you will override it!");
  return 0;
}

uint32_t CTable::PageSize() const { return db != nullptr ? db->pageSize : 0; }

void CTable::ResetPageCursor() {
  const uint32_t blocks = properties.blockCount();
  const uint32_t first = std::min(walkFirst_, blocks);
  // Subtracting the already clamped first keeps this from wrapping. With 10 blocks, first 8 and
  // count 5 give 2 blocks; first 12 becomes 10 and gives none.
  const uint32_t count = std::min(walkCount_, blocks - first);
  pageCursor.Reset(properties.blocks.data() + first, count, sizeof(BlockEntry));
}

// MoveFirst must follow. A MoveNext straight after this would find the slot cursor at its end and
// step past the first chosen block without reading it.
void CTable::WalkBlocks(uint32_t first, uint32_t count) {
  walkFirst_ = first;
  walkCount_ = count;
  ResetPageCursor();
  // The page in memory is no longer the cursor's block: nothing is read from it.
  currentPage = nullptr;
  slotCursor.Reset(nullptr, 0, ods::kSlotSize);
}

const uint8_t* CTable::LoadBlockPage(uint32_t index, uint8_t* into) {
  if (db == nullptr || index >= properties.blocks.size()) return nullptr;
  uint32_t pages = 0;
  // A read that reports success but delivers no page counts as a failure too.
  if (db->ReadPages(into, properties.blocks[index].pageNumber, 1, &pages) != kOk || pages == 0) {
    return nullptr;
  }
  return into;
}

bool CTable::LoadCurrentBlock() {
  // Cleared first, so a failed load cannot leave the previous page looking current. The slot
  // cursor is not touched here: the caller has to reset it whether the load succeeds or fails.
  currentPage = nullptr;
  if (pageCursor.AtEnd() || pageCursor.IsEmpty()) return false;
  currentPage = LoadBlockPage(CurrentBlock(), pageBuffer.data());
  if (currentPage == nullptr)
    report::Current().NoteDamage(properties.blocks[CurrentBlock()].pageNumber, properties.relationId,
                                 report::Damage::kUnreadable);
  return currentPage != nullptr;
}

uint32_t CTable::SlotLimit(const uint8_t* page) const {
  const uint32_t pageSize = PageSize();
  if (page == nullptr || pageSize == 0) return 0;
  if (page[ods::kPageTypeAt] != ods::kPageTypeData && page[ods::kPageTypeAt] != ods::kPageTypeBlobRecords)
    return 0;
  // The stored count comes from the page and may be damaged, so the smallest of several bounds
  // wins. On a 4096-byte page the divisor of 15 alone cuts a count of 65535 to 273.
  uint32_t count = ods::Get16(page + ods::kDataSlotCountAt);
  count = std::min(count, pageSize / ods::kSlotLimitDivisor);
  // No page holds more records than a page can number: slots past that read record
  // bytes as slot entries and take the record numbers of the next page.
  count = std::min(count, CDatabasePages::RecordsPerPage(pageSize));
  // Keeps the slot array itself within the page, since the cursor reads every entry below this
  // count.
  count = std::min<uint32_t>(count, static_cast<uint32_t>((pageSize - ods::kDataSlotsAt) / ods::kSlotSize));
  return count;
}

void CTable::ResetSlotCursor() {
  if (currentPage == nullptr) {
    slotCursor.Reset(nullptr, 0, ods::kSlotSize);
    return;
  }
  slotCursor.Reset(currentPage + ods::kDataSlotsAt, SlotLimit(currentPage), ods::kSlotSize);
}

int CTable::FirstRecord() {
  atEnd = false;
  if (pageCursor.IsEmpty()) {
    atEnd = true;
    return 1;
  }
  pageCursor.Rewind();
  for (;;) {
    if (BreakRaised()) return kBreak;
    if (LoadCurrentBlock()) {
      ResetSlotCursor();
      // kOk promises a loaded page, not a row: its first slot may be empty, or the page may have
      // no slots. MoveFirst checks for both.
      return kOk;
    }
    // An unreadable page holds no rows; the next one is tried.
    pageCursor.Advance();
    if (pageCursor.AtEnd()) {
      slotCursor.Reset(nullptr, 0, ods::kSlotSize);
      atEnd = true;
      return 1;
    }
  }
}

int CTable::NextRecord() {
  for (;;) {
    if (BreakRaised()) return kBreak;
    // The result is ignored because false also stands for an empty slot; AtEnd and Status below
    // separate the cases.
    slotCursor.Advance();
    if (slotCursor.AtEnd()) {
      pageCursor.Advance();
      if (pageCursor.AtEnd()) {
        atEnd = true;
        return 1;
      }
      if (!LoadCurrentBlock()) {
        // With an empty slot cursor the next pass finds it at its end and goes on to the following
        // page.
        slotCursor.Reset(nullptr, 0, ods::kSlotSize);
        continue;
      }
      ResetSlotCursor();
      // A page without slots. Otherwise the cursor already stands on slot 0, which is tested below
      // without another Advance.
      if (slotCursor.AtEnd()) continue;
    }
    if (slotCursor.Status() == 0) return kOk;
  }
}

namespace {

// The low flag byte of the record a slot points to, or -1 when the slot cannot hold
// a record of the page.
int SlotRecordFlag(const uint8_t* page, const uint8_t* slot, uint32_t pageSize) {
  if (page == nullptr || slot == nullptr) return -1;
  const uint32_t offset = ods::Get16(slot + ods::kSlotOffsetAt);
  const uint32_t length = ods::Get16(slot + ods::kSlotLengthAt);
  // This vouches for the flag byte alone; code that reads more of the record needs its own bounds
  // check.
  if (length <= ods::kRecFlagsAt || offset + ods::kRecFlagsAt >= pageSize) return -1;
  return page[offset + ods::kRecFlagsAt];
}

// Slots worth decoding: rows, and, when reading, delete stubs (an older version under
// a stub may be the row).
bool MayHoldRow(int flag, bool read) {
  if (flag < 0) return false;
  return ods::IsRowFlag(static_cast<uint8_t>(flag)) || (read && flag == ods::kRecordDeleted);
}

}  // namespace

int CTable::MoveNext(bool read) {
  for (;;) {
    if (BreakRaised()) return kBreak;
    const int r = NextRecord();
    if (r != kOk) return r;
    const int flag = SlotRecordFlag(currentPage, CurrentSlot(), PageSize());
    if (flag < 0) NoteSlotOutsidePage();
    if (!MayHoldRow(flag, read)) continue;
    // Without decoding, the flag alone decides, so this walk can stop on rows that a decoding walk
    // passes over, and it skips delete stubs that a decoding walk tries.
    if (!read) return kOk;
    const int decoded = ReadRecord();
    if (decoded == kBreak) return decoded;
    // The format is tested only after a successful decode, because it is taken from the decoded
    // row's header.
    if (decoded == kOk && !OfUnreadableFormat()) return kOk;
    // A row that cannot be decoded is passed over, never handed out as another row.
  }
}

bool CTable::OfUnreadableFormat() {
  // The format number is a single byte, so it cannot exceed the 256 bits of the set.
  if (properties.unreadableFormats.none() || !properties.unreadableFormats.test(RecordFormat())) return false;
  // The test also counts, so it must run once per decoded row.
  ++unreadableRows_;
  return true;
}

int CTable::MoveFirst(bool read) {
  // The block list may have been given after Open.
  ResetPageCursor();
  if (pageCursor.IsEmpty()) {
    atEnd = true;
    gLog.Printf("CTable::MoveFirst: data stream was not opened (%s)", properties.name);
    return 1;
  }
  atEnd = false;
  // The counters describe one walk and start again here; fragmentsRead_ also feeds the limit on
  // following fragment chains.
  versionCounts = VersionCounts();
  fragmentsRead_ = 0;
  unreadableRows_ = 0;
  // An index that no block has, so the coverage noted for a page in an earlier walk is not taken
  // for this one's.
  offsetOwnerBlock_ = static_cast<size_t>(-1);
  const int r = FirstRecord();
  if (r < 0) {
    gLog.Printf("CTable::MoveFirst: moving first item fails with code %d", r);
    return r;
  }
  if (r != kOk || atEnd) return 1;
  const uint8_t* slot = CurrentSlot();
  const int flag = SlotRecordFlag(currentPage, slot, PageSize());
  if (flag < 0) NoteSlotOutsidePage();
  // A page without slots also has status 0; its flag of -1 is what keeps it out here.
  if (slotCursor.Status() == 0 && MayHoldRow(flag, read)) {
    if (!read) return kOk;
    const int decoded = ReadRecord();
    if (decoded == kBreak) return decoded;
    if (decoded == kOk && !OfUnreadableFormat()) return kOk;
    // A slot without a row of its own (a delete stub) is no read error.
    if (decoded != kOk && flag != ods::kRecordDeleted) gLog.Error("can`t read record");
  }
  // The first slot gave no row, so the search goes on from it. The result is 1 whether or not a
  // later row turns up; callers look at atEnd.
  if (MoveNext(read) == kBreak) return kBreak;
  return 1;
}

int CTable::MoveFirstFill() {
  const int r = MoveFirst(true);
  if (r < 0 || atEnd) return r;
  // The sum mixes two codes: after a move past the first slot r is 1, so a FillRow result of 0
  // gives 1 although a row was filled. Only atEnd tells the end.
  return r + FillRow();
}

int CTable::MoveNextFill() {
  const int r = MoveNext(true);
  if (r < 0 || atEnd) return r;
  return r + FillRow();
}

// Rows are decoded, so those that cannot be are left out. The count covers only the blocks chosen
// by WalkBlocks, and the cursor's former position is lost.
int64_t CTable::CountRows() {
  const int r = MoveFirst(true);
  if (r == kBreak) return kBreak;
  int64_t count = 0;
  while (!atEnd) {
    if (BreakRaised()) return kBreak;
    ++count;
    if (MoveNext(true) == kBreak) return kBreak;
  }
  return count;
}

void CTable::NoteSlotOutsidePage() const {
  const uint8_t* slot = CurrentSlot();
  // An empty slot (a released record) is no damage.
  if (slot == nullptr || (ods::Get16(slot + ods::kSlotOffsetAt) == 0 && ods::Get16(slot + ods::kSlotLengthAt) == 0)) return;
  report::Current().NoteDamage(CurrentPageNumber(), properties.relationId, report::Damage::kBadSlots);
}

uint8_t CTable::RecordFormat() const { return recordHeader[ods::kRecFormatAt]; }

uint64_t CTable::CurrentRecordNumber() const {
  if (pageCursor.IsEmpty() || pageCursor.AtEnd()) return 0;
  // With firstRecord 200, slot 5 is record 205. The 0 returned above is also the number of slot 0
  // in sequence 0, so callers should check AtEnd first.
  return properties.blocks[CurrentBlock()].firstRecord + slotCursor.Index();
}

uint32_t CTable::CurrentPageNumber() const {
  if (pageCursor.IsEmpty() || pageCursor.AtEnd() || currentPage == nullptr) return 0;
  return properties.blocks[CurrentBlock()].pageNumber;
}

void CTable::ClearRecord() {
  if (recordHighWater > 0) {
    // Only bytes that earlier rows may have written are cleared: after a row of 120 bytes, 120 and
    // not the whole buffer. This holds only while whatever writes to the buffer raises
    // recordHighWater to match.
    std::memset(recordBuffer.data(), 0, std::min<size_t>(recordHighWater, recordBuffer.size()));
  }
  recordHighWater = 0;
}
