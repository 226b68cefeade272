// Completing the file table from RDB$FILES.
#include <cstdint>

#include "catalog/system_tables.h"
#include "log/log.h"
#include "platform/codepage.h"
#include "plugin/run_state.h"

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
  // Paths as text of the run's code page, to compare with the names of the rows.
  std::vector<std::string> paths;
  paths.reserve(files.size());
  for (const FileEntry& file : files) paths.push_back(platform::ToNarrow(file.path));

  while (!atEnd) {
    if (BreakRaised()) return kBreak;
    const std::string name = Undoubled(ReadText(kFileName));
    for (size_t i = 1; i < files.size(); ++i) {
      if (BreakRaised()) return kBreak;
      if (name != paths[i]) continue;
      int64_t start = 0, length = 0;
      // A continuation file starts after the file before it, and a length of 0 says
      // nothing: otherwise the numbering taken from the headers stays.
      if (ReadInteger(kFileStart, &start) == kOk && start > files[i - 1].firstPage &&
          start <= UINT32_MAX)
        files[i].firstPage = static_cast<uint32_t>(start);
      if (ReadInteger(kFileLength, &length) == kOk && length > 0)
        files[i].pageCount = static_cast<uint32_t>(length);
    }
    if (files.size() > 1) files.back().pageCount = PagesOfFile(files.back(), pageSize);
    if (MoveNext(true) == kBreak) return kBreak;
  }
  return kOk;
}
