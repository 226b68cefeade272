// The database files: opening the primary file and its continuation chain, the page
// size, the numbering of the files' pages and the page reader.
#include "ods/database_pages.h"

#include <algorithm>
#include <cstring>

#include "log/log.h"
#include "ods/layout.h"
#include "ods/ods_version.h"
#include "ods/page_size_probe.h"
#include "platform/codepage.h"
#include "platform/error_text.h"
#include "platform/paths.h"
#include "run/file_settings.h"
#include "run/run_state.h"

namespace {

// Bytes of a header page read by OpenFiles: enough for the largest page size.
constexpr size_t kHeaderReadSize = 65536;
// No chain is longer than this many files (a damaged header may name files forever).
constexpr size_t kMaxFiles = 4096;
// Pages of a continuation file whose own numbers are compared with its first page.
constexpr uint32_t kNumberSample = 64;

std::string Narrow(const std::u16string& text) { return platform::ToNarrow(text); }

// The file-name part of a stored name, which may use either separator.
std::string StoredFileName(const std::string& name) {
  const size_t cut = name.find_last_of("/\\");
  return cut == std::string::npos ? name : name.substr(cut + 1);
}

uint64_t PagesInSize(uint64_t size, uint32_t pageSize) {
  return pageSize == 0 ? 0 : (size + pageSize - 1) / pageSize;
}

uint32_t ClampPages(uint64_t pages) {
  return pages > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(pages);
}

}  // namespace

bool IsAbsoluteStoredName(const std::string& name) {
  if (name.empty()) return false;
  if (name[0] == '/' || name[0] == '\\') return true;
  return name.size() > 2 && name[1] == ':' && (name[2] == '\\' || name[2] == '/');
}

std::u16string StoredPathFrom(const std::u16string& folder, const std::string& storedName) {
  const std::u16string stored = platform::FromNarrow(storedName);
  return platform::AbsolutePath(IsAbsoluteStoredName(storedName) ? stored : platform::JoinPath(folder, stored));
}

CDatabasePages::CDatabasePages() = default;
CDatabasePages::~CDatabasePages() { CloseFiles(); }

int CDatabasePages::OpenFiles(const std::u16string& primaryPath) {
  CloseFiles();
  FileEntry primary;
  if (primaryPath.empty() ||
      !primary.handle.OpenRegularForReading(primaryPath)) {
    gLog.Printf("can`t open file %s", Narrow(primaryPath).c_str());
    return kReadFailed;
  }
  primary.path = primaryPath;
  const int64_t size = primary.handle.Size();
  primary.sizeBytes = size > 0 ? static_cast<uint64_t>(size) : 0;
  fileTable.push_back(std::move(primary));

  std::vector<uint8_t> header(kHeaderReadSize);
  // The header entries are laid out by the run's version; without one (the header was
  // not probed), by the version the primary header states.
  uint8_t major = OdsMajor;
  uint8_t type = OdsType;
  for (size_t current = 0;; ++current) {
    if (BreakRaised()) return kBreak;
    size_t got = 0;
    std::fill(header.begin(), header.end(), 0);
    fileTable[current].handle.ReadAt(0, header.data(), header.size(), &got);
    if (current == 0 && major == 0) {
      uint16_t minor = 0;
      ods::ReadOdsVersion(header.data(), got, &major, &type, &minor);
    }
    ods::HeaderPage parsed = ods::ParseHeaderPage(header.data(), got, major, type);
    if (current == 0) {
      primaryHeader = parsed;
      SqlDialect1 = ods::HeaderSaysDialect1(header.data(), got, ods::CurrentOds());
      if (SqlDialect1) gLog.Log("SQL dialect 1: texts in double quotes of stored sources are strings");
    }
    fileHeaders_.push_back(parsed);
    if (parsed.continuationName.empty()) break;
    if (fileTable.size() >= kMaxFiles) {
      gLog.Printf("OpenFiles: more than %u files in the chain, the rest is left out",
                  static_cast<unsigned>(kMaxFiles));
      break;
    }

    const std::string& stored = parsed.continuationName;
    const std::vector<std::u16string> candidates = CandidatePaths(stored, true);
    FileEntry next;
    bool opened = false;
    bool repeated = false;
    for (const std::u16string& candidate : candidates) {
      const bool known = std::any_of(fileTable.begin(), fileTable.end(),
                                     [&](const FileEntry& e) { return e.path == candidate; });
      if (known) {
        repeated = true;
        continue;
      }
      if (OpenNamedFile(candidate, next.handle)) {
        next.path = candidate;
        opened = true;
        break;
      }
    }
    if (!opened) {
      if (repeated) {
        gLog.Printf("OpenFiles: the chain names %s again; it ends here", stored.c_str());
      } else {
        gLog.Printf("can`t open file %s", stored.c_str());
      }
      break;
    }
    const int64_t nextSize = next.handle.Size();
    next.sizeBytes = nextSize > 0 ? static_cast<uint64_t>(nextSize) : 0;
    gLog.Printf("Continuation file %s opened (%llu bytes)", Narrow(next.path).c_str(),
                static_cast<unsigned long long>(next.sizeBytes));
    fileTable.push_back(std::move(next));
  }
  return BreakRaised() ? kBreak : kOk;
}

bool CDatabasePages::OpenNamedFile(const std::u16string& candidate, platform::File& handle) const {
  // A name stored in the file is outside input: only a regular file is read, and only
  // one of the candidates (the primary's folder, or named by the user).
  if (!handle.OpenRegularForReading(candidate)) {
    gLog.Printf("%s is not a regular file that can be read; not opened", Narrow(candidate).c_str());
    return false;
  }
  if (!IsContinuationHeader(handle)) {
    handle.Close();
    return false;
  }
  return true;
}

bool CDatabasePages::IsContinuationHeader(platform::File& handle) const {
  uint8_t own[ods::kHeaderFlagsAt] = {};
  size_t got = 0;
  handle.ReadAt(0, own, sizeof own, &got);
  // The same database: a header page of the primary's page size and on-disk structure
  // (when the primary's header states them soundly), and a place in the chain (the
  // primary file is sequence 0).
  const bool primarySound = primaryHeader.pageSize != 0 && primaryHeader.pageSize % ods::kPageSizeUnit == 0;
  const char* wrong = nullptr;
  if (got < sizeof own || own[ods::kPageTypeAt] != ods::kPageTypeHeader) {
    wrong = "it has no header page";
  } else if (primarySound && (ods::Get16(own + ods::kHeaderPageSizeAt) != primaryHeader.pageSize ||
                              own[ods::kHeaderOdsMajorAt] != primaryHeader.odsMajor ||
                              own[ods::kHeaderOdsTypeAt] != primaryHeader.odsType)) {
    wrong = "its page size or on-disk structure is not the database's";
  } else if (ods::Get16(own + ods::kHeaderSequenceAt) == 0) {
    wrong = "its header says it is a primary file (sequence 0)";
  }
  if (wrong == nullptr) return true;
  gLog.Printf("The file named as a continuation file is not one of this database (%s); it is not read", wrong);
  return false;
}

std::vector<std::u16string> CDatabasePages::CandidatePaths(const std::string& storedName, bool explain) const {
  std::vector<std::u16string> candidates;
  if (storedName.empty() || fileTable.empty()) return candidates;
  const std::u16string folder = platform::SplitPath(fileTable[0].path).folder;
  const std::u16string stored = platform::FromNarrow(storedName);
  const std::u16string fileName = platform::FromNarrow(StoredFileName(storedName));
  // Files the user named are taken wherever they are: by the whole stored path or by the
  // stored file name.
  for (const std::u16string& named : run::UserContinuationFiles) {
    if (named == stored || platform::SplitPath(named).name + platform::SplitPath(named).extension == fileName)
      candidates.push_back(named);
  }
  // Otherwise only the primary's folder: the stored path when it is there (a relative one
  // is taken from there), else the file of that name there.
  const std::u16string storedPath = StoredPathFrom(folder, storedName);
  if (platform::SplitPath(storedPath).folder == folder) {
    candidates.push_back(storedPath);
  } else if (candidates.empty() && explain) {
    gLog.Printf("The database names the continuation file %s outside the folder of the primary file; only its "
                "name is looked for beside the primary file (a file elsewhere is read only when the user "
                "names it)", storedName.c_str());
  }
  std::u16string beside = platform::JoinPath(folder, fileName);
  if (!fileName.empty() && std::find(candidates.begin(), candidates.end(), beside) == candidates.end())
    candidates.push_back(std::move(beside));
  return candidates;
}

bool CDatabasePages::IsFileNamed(size_t index, const std::string& storedName) const {
  if (index >= fileTable.size()) return false;
  for (const std::u16string& candidate : CandidatePaths(storedName)) {
    if (fileTable[index].path == candidate) return true;
  }
  return false;
}

bool CDatabasePages::AddContinuationFile(const std::string& storedName, uint32_t firstPage,
                                         uint32_t pageCount) {
  if (fileTable.empty() || fileTable.size() >= kMaxFiles) return false;
  FileEntry added;
  bool opened = false;
  for (const std::u16string& candidate : CandidatePaths(storedName, true)) {
    // The stored path names the file wherever it was made; when nothing is there, the
    // file may have been moved beside the primary file under its own name.
    const bool known = std::any_of(fileTable.begin(), fileTable.end(),
                                   [&](const FileEntry& e) { return e.path == candidate; });
    if (known) return false;
    if (OpenNamedFile(candidate, added.handle)) {
      added.path = candidate;
      opened = true;
      break;
    }
  }
  if (!opened) {
    gLog.Printf("can`t open file %s", storedName.c_str());
    return false;
  }
  const int64_t size = added.handle.Size();
  added.sizeBytes = size > 0 ? static_cast<uint64_t>(size) : 0;
  added.firstPage = firstPage;
  CapAtInventory(added);
  const uint64_t physical = PagesInSize(added.sizeBytes, pageSize);
  added.pageCount = pageCount != 0 ? pageCount : ClampPages(physical > 0 ? physical - 1 : 0);
  gLog.Printf("Continuation file %s opened from RDB$FILES (%llu bytes), starts at page %u",
              Narrow(added.path).c_str(), static_cast<unsigned long long>(added.sizeBytes), firstPage);
  fileTable.push_back(std::move(added));
  return true;
}

uint32_t CDatabasePages::FirstPageFromNumbers(FileEntry& entry, uint32_t minimum) {
  const uint64_t physical = (entry.sizeBytes + pageSize - 1) / pageSize;
  std::vector<uint8_t> header(ods::kPageHeaderSize);
  // First pages implied by the sampled pages (stored number - physical index + 1).
  std::map<uint32_t, uint32_t> implied;
  uint32_t sampled = 0;
  // Zero pages are passed over, but only so many are looked at: a file of zeros (a
  // sparse file) is not read whole here.
  for (uint64_t k = 1; k < physical && sampled < kNumberSample && k <= kNumberSample * 64; ++k) {
    size_t got = 0;
    if (!entry.handle.ReadAt(k * pageSize, header.data(), header.size(), &got) ||
        got < ods::kPageHeaderSize || header[ods::kPageTypeAt] == 0)
      continue;
    const uint32_t stored = ods::Get32(header.data() + ods::kPageNumberAt);
    ++sampled;
    if (stored >= k) ++implied[static_cast<uint32_t>(stored - k + 1)];
  }
  uint32_t best = entry.firstPage;
  uint32_t bestCount = 0;
  for (const auto& [first, count] : implied) {
    if (count > bestCount) {
      best = first;
      bestCount = count;
    }
  }
  if (best == entry.firstPage || bestCount * 2 <= sampled || best <= minimum) {
    if (sampled != 0) {
      const auto found = implied.find(entry.firstPage);
      gLog.Printf("File %s: %u of %u sampled pages confirm first page %u",
                  platform::ToNarrow(entry.path).c_str(), found == implied.end() ? 0u : found->second,
                  sampled, entry.firstPage);
    }
    return entry.firstPage;
  }
  gLog.Printf("File %s: %u of %u sampled pages number it from page %u, not %u; their numbering is used",
              platform::ToNarrow(entry.path).c_str(), bestCount, sampled, best, entry.firstPage);
  return best;
}

int CDatabasePages::CheckPageSize() {
  if (fileTable.empty()) return kBadArgument;
  uint8_t bytes[2] = {};
  size_t got = 0;
  fileTable[0].handle.ReadAt(ods::kHeaderPageSizeAt, bytes, sizeof(bytes), &got);
  uint32_t size = got == 2 ? ods::Get16(bytes) : 0;
  const bool valid = size != 0 && size % ods::kPageSizeUnit == 0;
  if (!valid) gLog.Printf("Page size not valid: %u", size);
  // The header may be damaged: the pages themselves say which size they have. A size
  // they show clearly wins over the header's.
  const ods::PageSizeProbe probe = ods::ProbePageSize(fileTable[0].handle, fileTable[0].sizeBytes);
  if (probe.pageSize != 0 && probe.pageSize != size) {
    const char* how = probe.ownNumbers ? "their own page numbers" : "the data pages";
    if (valid) {
      gLog.Printf("Page size %u of the header does not match the file; page size %u detected from %s "
                  "(%u of %u pages) is used", size, probe.pageSize, how, probe.matched, probe.sampled);
    } else {
      gLog.Printf("Page size %u detected from %s (%u of %u pages) is used", probe.pageSize, how,
                  probe.matched, probe.sampled);
    }
    size = probe.pageSize;
  } else if (!valid) {
    return kBadArgument;
  }
  pageSize = size;
  NumberFiles();
  BoundByInventory();
  OpenDelta();
  return kOk;
}

void CDatabasePages::BoundByInventory() {
  inventoryEnd_ = 0;
  if (fileTable.size() < 2 || pageSize == 0) return;
  const ods::OdsVersion& version = ods::CurrentOds();
  // The layout of the inventory pages is known for Firebird and for InterBase up to ODS 11.
  if (!version.known || (!version.firebird && version.major > 11)) return;
  const size_t bitsAt = version.firebird && version.major >= 12 ? ods::kInventoryBitsAt12 : ods::kInventoryBitsAt;
  const uint64_t perInventoryPage = static_cast<uint64_t>(pageSize - bitsAt) * 8;
  const uint64_t end = FilesEnd();
  std::vector<uint8_t> page(pageSize);
  uint64_t last = 0;
  bool found = false;
  // Every place an inventory page can stand, up to the end of the files: a few reads.
  for (uint64_t sequence = 0;; ++sequence) {
    const uint64_t number = sequence == 0 ? ods::kFirstInventoryPage : sequence * perInventoryPage - 1;
    if (number >= end || number > 0xFFFFFFFFull) break;
    uint32_t got = 0;
    if (ReadPages(page.data(), static_cast<uint32_t>(number), 1, &got) == kOk && got == 1 &&
        page[ods::kPageTypeAt] == ods::kPageTypeInventory) {
      last = sequence;
      found = true;
    }
  }
  if (!found) return;
  // No page beyond the range of the last inventory page belongs to the database.
  inventoryEnd_ = (last + 1) * perInventoryPage;
  for (size_t i = 1; i < fileTable.size(); ++i) CapAtInventory(fileTable[i]);
}

void CDatabasePages::CapAtInventory(FileEntry& entry) {
  if (inventoryEnd_ == 0 || pageSize == 0) return;
  const uint64_t pages = inventoryEnd_ > entry.firstPage ? inventoryEnd_ - entry.firstPage : 0;
  const uint64_t bytes = (pages + 1) * pageSize;  // its own header page first
  if (entry.sizeBytes <= bytes) return;
  gLog.Printf("File %s holds %llu bytes; only the %llu pages the page inventory covers are read",
              Narrow(entry.path).c_str(), static_cast<unsigned long long>(entry.sizeBytes),
              static_cast<unsigned long long>(pages));
  entry.sizeBytes = bytes;
  if (entry.pageCount > pages) entry.pageCount = ClampPages(pages);
}

void CDatabasePages::NumberFiles() {
  const bool ownNumbers = ods::CurrentOds().pagesOwnNumbers;
  std::vector<uint8_t> page(pageSize);
  for (size_t i = 0; i < fileTable.size(); ++i) {
    FileEntry& entry = fileTable[i];
    const ods::HeaderPage* header = i < fileHeaders_.size() ? &fileHeaders_[i] : nullptr;
    const bool last = i + 1 == fileTable.size();
    const uint64_t physical = PagesInSize(entry.sizeBytes, pageSize);
    if (i > 0) {
      const FileEntry& previous = fileTable[i - 1];
      const ods::HeaderPage* previousHeader = i - 1 < fileHeaders_.size() ? &fileHeaders_[i - 1] : nullptr;
      uint64_t first = static_cast<uint64_t>(previous.firstPage) + previous.pageCount;
      const char* source = "the size of the previous file";
      if (previousHeader != nullptr && previousHeader->hasLastPage &&
          previousHeader->lastPage >= previous.firstPage) {
        first = static_cast<uint64_t>(previousHeader->lastPage) + 1;
        source = "the header";
      } else if (ownNumbers && physical > 1) {
        // Physical page 1 stores its own database page number.
        size_t got = 0;
        if (entry.handle.ReadAt(pageSize, page.data(), pageSize, &got) && got >= ods::kPageHeaderSize) {
          const uint32_t stored = ods::Get32(page.data() + ods::kPageNumberAt);
          if (stored > previous.firstPage) {
            first = stored;
            source = "its first page";
          }
        }
      }
      entry.firstPage = ClampPages(first);
      // A damaged last-page entry of the previous header moves the whole file: the
      // pages' own numbers, when most of them agree, say where it starts.
      if (ownNumbers && physical > 1) {
        const uint32_t numbered = FirstPageFromNumbers(entry, previous.firstPage);
        if (numbered != entry.firstPage) {
          entry.firstPage = numbered;
          source = "its pages' own numbers";
        }
      }
      gLog.Printf("File %u starts at page %u (from %s)", static_cast<unsigned>(i), entry.firstPage, source);
    }
    // Database pages of the file: up to the header's last page when the chain goes on,
    // else as many as the file holds (a continuation file's header is not numbered).
    uint64_t count = i == 0 ? physical : (physical > 0 ? physical - 1 : 0);
    if (!last && header != nullptr && header->hasLastPage && header->lastPage >= entry.firstPage) {
      count = static_cast<uint64_t>(header->lastPage) - entry.firstPage + 1;
    }
    entry.pageCount = ClampPages(count);
  }
  // No file reaches into the range of the next.
  for (size_t i = 0; i + 1 < fileTable.size(); ++i) {
    FileEntry& entry = fileTable[i];
    const uint32_t next = fileTable[i + 1].firstPage;
    if (next > entry.firstPage && entry.pageCount > next - entry.firstPage) entry.pageCount = next - entry.firstPage;
  }
}

uint64_t CDatabasePages::PhysicalPages(size_t index) const {
  if (index >= fileTable.size()) return 0;
  const uint64_t physical = PagesInSize(fileTable[index].sizeBytes, pageSize);
  if (index == 0) return physical;
  return physical > 0 ? physical - 1 : 0;
}

uint64_t CDatabasePages::TotalPages() const {
  uint64_t total = 0;
  for (size_t i = 0; i < fileTable.size(); ++i) {
    total += std::min<uint64_t>(fileTable[i].pageCount, PhysicalPages(i));
  }
  // Pages the database gained while locked for backup exist only in the delta file.
  return total + delta_.PagesFrom(static_cast<uint32_t>(std::min<uint64_t>(FilesEnd(), 0xFFFFFFFFull)));
}

int CDatabasePages::FileOfPage(uint32_t page) const {
  if (fileMapReady) {
    for (size_t i = 0; i < fileTable.size(); ++i) {
      const FileEntry& e = fileTable[i];
      if (e.firstPage <= page && page - e.firstPage < e.pageCount) return static_cast<int>(i);
    }
    return -1;
  }
  // Before the file table is complete: the last file that starts at or before the page,
  // with no upper bound (a page past every file reads as zeros).
  int found = fileTable.empty() ? -1 : 0;
  for (size_t i = 1; i < fileTable.size(); ++i) {
    if (fileTable[i].firstPage != 0 && fileTable[i].firstPage <= page) found = static_cast<int>(i);
  }
  return found;
}

int CDatabasePages::ReadPages(void* buffer, uint32_t page, uint32_t count, uint32_t* pagesRead) {
  if (pagesRead != nullptr) *pagesRead = 0;
  if (fileMapReady && BreakRaised()) return kBreak;
  if (pageSize == 0 || fileTable.empty()) return kReadFailed;
  uint8_t* out = static_cast<uint8_t*>(buffer);
  uint32_t delivered = 0;
  while (count > 0) {
    // A page the delta file holds is read from there alone (also one the database
    // gained while locked, past the end of the files).
    if (delta_.ReadCopy(page, out)) {
      ++delivered;
      out += pageSize;
      ++page;
      --count;
      continue;
    }
    const int index = FileOfPage(page);
    if (index < 0) {
      gLog.Printf("page number %u is out of db", page);
      if (pagesRead != nullptr) *pagesRead = delivered;
      return kOutsideFiles;
    }
    FileEntry& entry = fileTable[static_cast<size_t>(index)];
    uint32_t run = count;
    // A run never crosses into the range of the next file.
    if (static_cast<size_t>(index) + 1 < fileTable.size()) {
      const uint32_t nextFirst = fileTable[static_cast<size_t>(index) + 1].firstPage;
      if (nextFirst > page) run = std::min(run, nextFirst - page);
    }
    if (fileMapReady) run = std::min<uint64_t>(run, static_cast<uint64_t>(entry.firstPage) + entry.pageCount - page);
    // ... nor over a page that the delta file replaces; a copy it names but could not
    // give leaves its page to the files (and the run never ends up empty).
    const uint64_t held = delta_.NextHeld(page);
    run = static_cast<uint32_t>(std::min<uint64_t>(run, held > page ? held - page : 1));
    const uint64_t fudge = index > 0 ? 1 : 0;
    const uint64_t position = (static_cast<uint64_t>(page - entry.firstPage) + fudge) * pageSize;
    const size_t bytes = static_cast<size_t>(run) * pageSize;
    size_t got = 0;
    if (!entry.handle.ReadAt(position, out, bytes, &got)) {
      const std::string text = platform::SystemErrorText(platform::LastErrorCode());
      gLog.Printf("where is a error reading data block number %u, %u bytes length: %s",
                  page - entry.firstPage, static_cast<unsigned>(bytes), text.c_str());
      if (pagesRead != nullptr) *pagesRead = delivered;
      return kReadFailed;
    }
    // Bytes past the end of the file read as zero, never as what the buffer held.
    if (got < bytes) std::memset(out + got, 0, bytes - got);
    delivered += static_cast<uint32_t>(got / pageSize);
    pagesDelivered += got / pageSize;
    out += bytes;
    page += run;
    count -= run;
  }
  if (pagesRead != nullptr) *pagesRead = delivered;
  return kOk;
}

uint32_t CDatabasePages::RecordsPerPage(uint32_t pageSize) {
  if (pageSize == 0 || pageSize % ods::kPageSizeUnit != 0) return 0xFFFFFFFFu;
  const ods::OdsVersion& version = ods::CurrentOds();
  return (pageSize - version.recordsPerPageHeader) / version.recordsPerPageUnit;
}

void CDatabasePages::CloseFiles() {
  delta_.Close();
  backupState = ods::BackupState::kNormal;
  fileTable.clear();
  fileHeaders_.clear();
  dataPageMap.clear();
  generatorPages.clear();
  seenGenerators_.clear();
  pointerPages_.clear();
  fileMapReady = false;
  scanCounts = ScanCounts{};
  transactions.Reset();
}
