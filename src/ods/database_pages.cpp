#include "ods/database_pages.h"

CDatabasePages::CDatabasePages() = default;
CDatabasePages::~CDatabasePages() { CloseFiles(); }

int CDatabasePages::OpenFiles(const std::u16string&) { return kReadFailed; }
int CDatabasePages::CheckPageSize() { return kBadArgument; }
int CDatabasePages::ReadPages(void*, uint32_t, uint32_t, uint32_t* pagesRead) {
  if (pagesRead) *pagesRead = 0;
  return kReadFailed;
}
int CDatabasePages::ScanPages() { return kOk; }
int CDatabasePages::GetTableBlks(uint32_t, TableProperties&) { return kNotFound; }
std::vector<BlockEntry> CDatabasePages::BlocksOf(uint32_t) const { return {}; }
uint32_t CDatabasePages::RecordsPerPage(uint32_t pageSize) {
  if (pageSize == 0 || pageSize % 1024 != 0) return 0xFFFFFFFFu;
  return (pageSize - 28) / 17;
}
void CDatabasePages::CloseFiles() {
  fileTable.clear();
  fileHeaders_.clear();
  dataPageMap.clear();
  generatorPages.clear();
  fileMapReady = false;
}
uint64_t CDatabasePages::TotalPages() const { return 0; }
int CDatabasePages::FileOfPage(uint32_t) const { return -1; }
void CDatabasePages::NumberFiles() {}
int CDatabasePages::ScanFile(size_t, std::map<uint32_t, std::vector<uint32_t>>*) { return kOk; }
