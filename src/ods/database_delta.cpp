// The delta file of a backup lock as part of the database: finding and opening it for
// the header's backup state, and the scan of its copies.
#include <algorithm>
#include <cstring>
#include <vector>

#include "log/log.h"
#include "ods/database_pages.h"
#include "ods/layout.h"
#include "ods/ods_version.h"
#include "platform/codepage.h"
#include "platform/file.h"
#include "platform/paths.h"
#include "run/run_state.h"

namespace {

// The scan reads runs of delta pages of about this many bytes.
constexpr size_t kDeltaRunBytes = 1 << 20;

constexpr uint8_t kFirstOdsWithBackupState = 11;

std::string Narrow(const std::u16string& text) { return platform::ToNarrow(text); }

// True when `path` lies in `folder` or a folder below it (an engine's delta file may be
// named into a subfolder of the database's): no ".." leads out of it.
bool InFolderTree(const std::u16string& path, const std::u16string& folder) {
  if (folder.empty() || path.size() <= folder.size() || path.compare(0, folder.size(), folder) != 0) return false;
  if (!platform::IsSeparator(folder.back()) && !platform::IsSeparator(path[folder.size()])) return false;
  for (size_t at = folder.size(); at < path.size();) {
    size_t end = at;
    while (end < path.size() && !platform::IsSeparator(path[end])) ++end;
    if (path.compare(at, end - at, u"..") == 0) return false;
    at = end + 1;
  }
  return true;
}

}  // namespace

std::vector<std::u16string> CDatabasePages::DeltaCandidates() const {
  if (!VqInternalData::DeltaPath.empty()) return {VqInternalData::DeltaPath};
  if (fileTable.empty()) return {};
  if (!primaryHeader.deltaName.empty()) {
    // Where the header says it was made when that is in the primary file's folder, else its
    // file name beside the primary file: a file elsewhere is read only when the user
    // names it (--delta), as continuation files are.
    const std::string& stored = primaryHeader.deltaName;
    const size_t cut = stored.find_last_of("/\\");
    const std::u16string folder = platform::SplitPath(fileTable[0].path).folder;
    const std::u16string storedPath = StoredPathFrom(folder, stored);
    const std::u16string beside =
        platform::JoinPath(folder, platform::FromNarrow(cut == std::string::npos ? stored : stored.substr(cut + 1)));
    std::vector<std::u16string> candidates;
    if (InFolderTree(storedPath, folder)) {
      candidates.push_back(storedPath);
    } else if (platform::FileExists(platform::FromNarrow(stored))) {
      gLog.Printf("The header names the delta file %s outside the folder of the primary file; it is not read "
                  "(name it with --delta), only its name is looked for beside the primary file",
                  stored.c_str());
    }
    if (candidates.empty() || beside != candidates.front()) candidates.push_back(beside);
    return candidates;
  }
  return {fileTable[0].path + ods::kDeltaSuffix};
}

void CDatabasePages::OpenDelta() {
  delta_.Close();
  // The backup lock came with Firebird's ODS 11; other versions use those flag bits
  // for other things or not at all.
  const bool hasBackupState = ods::CurrentOds().firebird && OdsMajor >= kFirstOdsWithBackupState;
  backupState = hasBackupState ? ods::BackupStateOf(primaryHeader.flags) : ods::BackupState::kNormal;
  const unsigned flags = primaryHeader.flags;
  const std::vector<std::u16string> candidates = DeltaCandidates();
  if (backupState == ods::BackupState::kNormal) {
    // A delta file left behind after the merge holds pages older than the database's.
    for (const std::u16string& candidate : candidates) {
      if (!platform::FileExists(candidate)) continue;
      gLog.Printf("The database is not locked for backup (header flags 0x%X); the delta file %s is not used",
                  flags, Narrow(candidate).c_str());
    }
    return;
  }
  gLog.Printf("Backup state: %s (header flags 0x%X)", ods::BackupStateText(backupState), flags);
  const bool ownNumbers = ods::CurrentOds().pagesOwnNumbers;
  for (const std::u16string& candidate : candidates) {
    if (!platform::FileExists(candidate) && !platform::IsDirectory(candidate)) continue;
    if (!platform::IsRegularFile(candidate)) {
      gLog.Printf("Delta file %s is not a regular file; it is not opened", Narrow(candidate).c_str());
      continue;
    }
    if (delta_.Open(candidate, pageSize, ownNumbers)) break;
    gLog.Printf("can`t open file %s", Narrow(candidate).c_str());
  }
  if (!delta_.IsOpen()) {
    const std::string name = candidates.empty() ? std::string("(none)") : Narrow(candidates.front());
    if (backupState == ods::BackupState::kMerge) {
      gLog.Printf("WARNING: the database was being merged after a backup lock; its delta file %s was not "
                  "found: the pages not merged yet are as they were at the lock", name.c_str());
    } else if (backupState == ods::BackupState::kLocked) {
      gLog.Printf("WARNING: the database was locked for backup; its delta file %s was not found: the data "
                  "is as it was at the lock", name.c_str());
    } else {
      // Both state bits: a damaged header rather than a lost delta file.
      gLog.Printf("The backup state of the header is damaged (flags 0x%X) and no delta file %s was found: "
                  "the database files are read as they are", flags, name.c_str());
      return;
    }
    qyv_gl.DeltaMissing = 1;
    return;
  }
  gLog.Printf("Delta file %s opened: %llu pages, copies of %llu database pages (%llu past the end of the "
              "database files)", Narrow(delta_.path()).c_str(),
              static_cast<unsigned long long>(delta_.PhysicalPages()),
              static_cast<unsigned long long>(delta_.PagesHeld()),
              static_cast<unsigned long long>(delta_.PagesFrom(static_cast<uint32_t>(
                  std::min<uint64_t>(FilesEnd(), 0xFFFFFFFFull)))));
}

uint64_t CDatabasePages::FilesEnd() const {
  uint64_t end = 0;
  for (size_t i = 0; i < fileTable.size(); ++i) {
    const FileEntry& entry = fileTable[i];
    end = std::max(end, entry.firstPage + std::min<uint64_t>(entry.pageCount, PhysicalPages(i)));
  }
  return end;
}

int CDatabasePages::ScanDelta(ScanTally* tally) {
  if (!delta_.IsOpen()) return kOk;
  gLog.Printf("Start scan delta file %s", Narrow(delta_.path()).c_str());
  const bool ownNumbers = ods::CurrentOds().pagesOwnNumbers;
  const size_t runPages = std::max<size_t>(1, kDeltaRunBytes / pageSize);
  std::vector<uint8_t> run(runPages * pageSize);
  const uint64_t physical = delta_.PhysicalPages();
  // One copy: checked, then classified like a page of the files.
  // Pages added while the database was locked are all in the delta file: a copy of a page
  // beyond the files' end by more than the delta holds belongs to no page of this
  // database (a damaged map), and is passed over.
  const uint64_t beyond = FilesEnd() + physical;
  uint64_t passedOver = 0;
  auto visit = [&](uint64_t k, const uint8_t* page, size_t bytes) {
    if (delta_.PageAt(k) == ods::DeltaFile::kNoPage) return;  // an allocation page
    const uint32_t number = delta_.PageAt(k);
    if (number >= beyond) {
      ++passedOver;
      return;
    }
    if (!delta_.CheckCopy(k, page, bytes)) return;
    ScanHeader(page, number, ownNumbers, tally);
  };
  for (uint64_t k = 0; k < physical;) {
    if (BreakRaised()) return kBreak;
    const size_t want = static_cast<size_t>(std::min<uint64_t>(runPages, physical - k));
    size_t got = 0;
    if (delta_.ReadRaw(k, run.data(), want, &got)) {
      for (size_t i = 0; i < want; ++i) {
        const size_t from = i * pageSize;
        visit(k + i, run.data() + from, got > from ? std::min<size_t>(pageSize, got - from) : 0);
      }
    } else {
      // A bad stretch of the delta file: page by page, losing only the copies that fail.
      for (size_t i = 0; i < want; ++i) {
        size_t one = 0;
        if (!delta_.ReadRaw(k + i, run.data(), 1, &one)) one = 0;
        visit(k + i, run.data(), one);
      }
    }
    k += want;
  }
  if (passedOver != 0)
    gLog.Printf("Delta file %s: %llu copies name pages beyond any the database can have; passed over",
                Narrow(delta_.path()).c_str(), static_cast<unsigned long long>(passedOver));
  qyv_gl.DeltaPages = delta_.PagesHeld();
  gLog.Printf("Delta file %s merged: it replaces %llu pages of the database; %llu copies could not be used",
              Narrow(delta_.path()).c_str(), static_cast<unsigned long long>(delta_.PagesHeld()),
              static_cast<unsigned long long>(delta_.Dropped()));
  return kOk;
}
