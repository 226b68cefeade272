#include "ods/table.h"

#include "ods/database_pages.h"

std::vector<BlockEntry> MakeBlockList(const std::vector<PageRef>& pages, uint32_t recordsPerPage) {
  std::vector<BlockEntry> blocks;
  blocks.reserve(pages.size());
  for (const PageRef& p : pages) {
    BlockEntry e;
    e.pageNumber = p.pageNumber;
    e.sequence = p.sequence;
    e.firstRecord = static_cast<uint64_t>(p.sequence) * recordsPerPage;
    blocks.push_back(e);
  }
  return blocks;
}

CTable::CTable() = default;
CTable::~CTable() { Close(); }
int CTable::Open(CDatabasePages* database) { db = database; isOpen = true; return kOk; }
void CTable::Close() { isOpen = false; }
int CTable::Create() { return kOk; }
int CTable::FirstRecord() { atEnd = true; return 1; }
int CTable::NextRecord() { atEnd = true; return 1; }
int CTable::FillRow() { return 0; }
int CTable::MoveFirst(bool) { atEnd = true; return 1; }
int CTable::MoveNext(bool) { atEnd = true; return 1; }
int CTable::MoveFirstFill() { return MoveFirst(true); }
int CTable::MoveNextFill() { return MoveNext(true); }
int CTable::GetField(uint32_t, void*) { return kNotFound; }
int CTable::GetFieldValue(const FieldInfo&, void*) { return kNotFound; }
bool CTable::ValuePosition(const FieldInfo&, uint32_t*) const { return false; }
bool CTable::IsNull(uint32_t) const { return false; }
int CTable::Locate(uint32_t, const void*, bool) { return kNotFound; }
int64_t CTable::CountRows() { return 0; }
void CTable::LayoutColumns() {}
void CTable::KindOfType(FieldInfo& column) { column.typeCode = kTypeUnknown; }
uint32_t CTable::StorageWidth(const FieldInfo&) { return 4; }
int CTable::ReadRecord() { return 1; }
bool CTable::ReadFragment(const uint8_t*, Fragment*) { return false; }
const BlobData* CTable::ReadBlob(const uint8_t*) { return nullptr; }
const BlobData* CTable::ReadBlob(uint32_t, uint32_t) { return nullptr; }
const BlobData* CTable::ReadBlobRecord(uint64_t) { return nullptr; }
uint8_t CTable::RecordFormat() const { return recordHeader[12]; }
uint64_t CTable::CurrentRecordNumber() const { return 0; }
uint32_t CTable::CurrentPageNumber() const { return 0; }
const uint8_t* CTable::LoadBlockPage(uint32_t, uint8_t*) { return nullptr; }
void CTable::ResetPageCursor() {}
void CTable::ResetSlotCursor() {}
bool CTable::LoadCurrentBlock() { return false; }
uint32_t CTable::SlotLimit(const uint8_t*) const { return 0; }
uint32_t CTable::PageSize() const { return 0; }
void CTable::ClearRecord() {}
bool CTable::ReadBlobPage(uint32_t, uint8_t*) { return false; }
const BlobData* CTable::ReadBlobFromRecord(const uint8_t*, uint32_t) { return nullptr; }
const BlobData* CTable::ReadBlobFromPages(const uint8_t*, uint32_t, bool) { return nullptr; }
int CTable::DecodeFragmented(uint32_t, uint32_t) { return 1; }
