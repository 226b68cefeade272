// Completing the file table from RDB$FILES.
#include <cstdint>

#include "catalog/system_tables.h"
#include "log/log.h"
#include "run/run_state.h"

namespace {

uint32_t PagesOfFile(const FileEntry& file, uint32_t pageSize) {
  const int64_t size = file.handle.Size();
  const uint64_t bytes = size >= 0 ? static_cast<uint64_t>(size) : file.sizeBytes;
  return pageSize == 0 ? 0 : static_cast<uint32_t>(bytes / pageSize);
}

// The cursor doubles every apostrophe of a text; a file name is compared as stored.
std::string Undoubled(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    out.push_back(text[i]);
    if (text[i] == '\'' && i + 1 < text.size() && text[i + 1] == '\'') ++i;
  }
  return out;
}

}  // namespace

int CRdbFILES::LoadFileTable(std::vector<FileEntry>& files) {
  if (files.empty() || db == nullptr) return 1;
  const uint32_t pageSize = db->pageSize;
  files[0].pageCount = PagesOfFile(files[0], pageSize);

  int r = MoveFirst(true);
  if (r == kBreak) return kBreak;
  if (r < 0 || atEnd) return 1;

  // The files of the database named by the rows (shadow files are not part of it).
  struct NamedFile {
    std::string name;
    int64_t start = 0;
    int64_t length = 0;
  };
  std::vector<NamedFile> named;
  while (!atEnd) {
    if (BreakRaised()) return kBreak;
    NamedFile row;
    row.name = Undoubled(ReadText(kFileName));
    int64_t shadow = 0;
    const bool isShadow = ReadInteger(kShadowNumber, &shadow) == kOk && shadow != 0;
    if (ReadInteger(kFileStart, &row.start) != kOk) row.start = 0;
    if (ReadInteger(kFileLength, &row.length) != kOk) row.length = 0;
    if (!isShadow && !row.name.empty()) named.push_back(std::move(row));
    if (MoveNext(true) == kBreak) return kBreak;
  }

  // A row whose file the table does not hold (the chain of the headers was broken):
  // the file is opened and its pages scanned now.
  const bool sameTable = &files == &db->fileTable;
  bool added = false;
  for (const NamedFile& row : named) {
    if (BreakRaised()) return kBreak;
    bool held = false;
    for (size_t i = 0; i < files.size() && !held; ++i) held = db->IsFileNamed(i, row.name);
    if (held || !sameTable) continue;
    if (row.start <= 0 || row.start > UINT32_MAX) {
      gLog.Printf("RDB$FILES names %s without a first page; it is left out", row.name.c_str());
      continue;
    }
    const uint32_t length = row.length > 0 && row.length <= UINT32_MAX ? static_cast<uint32_t>(row.length) : 0;
    if (db->AddContinuationFile(row.name, static_cast<uint32_t>(row.start), length)) added = true;
  }
  if (added && db->ScanAddedFiles() == kBreak) return kBreak;

  for (const NamedFile& row : named) {
    for (size_t i = 1; i < files.size(); ++i) {
      if (BreakRaised()) return kBreak;
      if (!db->IsFileNamed(i, row.name)) continue;
      // A continuation file starts after the file before it, and a length of 0 says
      // nothing: otherwise the numbering taken from the headers stays.
      if (row.start > files[i - 1].firstPage && row.start <= UINT32_MAX &&
          (i + 1 == files.size() || row.start < files[i + 1].firstPage))
        files[i].firstPage = static_cast<uint32_t>(row.start);
      if (row.length > 0 && row.length <= UINT32_MAX) files[i].pageCount = static_cast<uint32_t>(row.length);
    }
  }
  // The last file holds what its size says (a continuation file's header page is not
  // numbered); no file reaches into the range of the next.
  if (files.size() > 1) {
    const uint32_t pages = PagesOfFile(files.back(), pageSize);
    files.back().pageCount = pages > 0 ? pages - 1 : 0;
  }
  for (size_t i = 0; i + 1 < files.size(); ++i) {
    const uint32_t next = files[i + 1].firstPage;
    if (next > files[i].firstPage && files[i].pageCount > next - files[i].firstPage)
      files[i].pageCount = next - files[i].firstPage;
  }
  return kOk;
}
