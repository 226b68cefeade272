/*
 * Keeps two text records in a rebuild folder: its state, replaced as a whole, and a list of
 * created entries, extended line by line. The list is what lets a later run delete the earlier
 * output without touching other files, so its lines are checked before anything is removed.
 * Listing works through one file handle and folder prefix shared by the whole process:
 * StartFileList opens them, the note functions append, EndFileList closes. Notes made outside that
 * span are dropped without an error.
 */
#include "script/text/folder_record.h"

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <vector>

#include "platform/codepage.h"
#include "platform/paths.h"

namespace script {

namespace {

std::u16string In(const std::u16string& folder, std::u16string_view name) {
  return platform::JoinPath(folder, std::u16string(name));
}

// A link counts as present by itself, whatever its target.
bool Present(const std::u16string& path) { return platform::FileExists(path) || platform::IsLink(path); }

// The limit is 256 MiB (256 << 20 bytes).
bool ReadSmallFile(const std::u16string& path, std::string* text) {
  return platform::ReadWholeFile(path, 256 << 20, text);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(std::move(line));
  return lines;
}

// Writes text as a new file at path: a temporary file that is renamed over it. An
// entry at path that is a link is refused, never followed.
bool WriteReplacing(const std::u16string& path, const std::string& text) {
  if (platform::IsLink(path)) return false;
  const std::u16string part = path + std::u16string(kPartSuffix);
  // A part file left by an interrupted run is removed first, so that the exclusive create finds
  // the name free.
  if (platform::IsLink(part) || platform::FileExists(part)) platform::DeleteFileAt(part);
  platform::File file;
  if (!file.CreateExclusive(part)) return false;
  const bool written = file.Write(text.data(), text.size());
  // Closed before the rename, since Windows normally refuses to rename a file that is open.
  file.Close();
  // After a failed write or rename the part file is deleted and the earlier file at path is left
  // as it was.
  if (!written || !platform::RenameReplacing(part, path)) {
    platform::DeleteFileAt(part);
    return false;
  }
  return true;
}

// A recorded relative path that stays inside the folder: no root, no drive, no "..".
bool InsideFolder(const std::u16string& relative) {
  if (relative.empty() || platform::IsSeparator(relative.front())) return false;
  // "C:x" begins with no separator but still names another drive.
  if (relative.size() > 1 && relative[1] == u':') return false;
  size_t start = 0;
  // The bound includes the end of the text so that a trailing separator yields an empty last part:
  // "a/" is refused, as is "a//b".
  while (start <= relative.size()) {
    size_t end = start;
    while (end < relative.size() && !platform::IsSeparator(relative[end])) ++end;
    const std::u16string_view part(relative.data() + start, end - start);
    if (part == u".." || part == u"." || part.empty()) return false;
    start = end + 1;
  }
  // System calls end a path at a null character, so the path checked and the path used could
  // differ.
  return relative.find(u'\0') == std::u16string::npos;
}

// True when no folder between `folder` and the entry is a link (which would lead the
// removal outside).
bool NoLinkOnTheWay(const std::u16string& folder, const std::u16string& relative) {
  // For "a/b/c" this tests "a" and "a/b". The entry itself is not tested; the caller deals with a
  // link there.
  for (size_t i = 0; i < relative.size(); ++i) {
    if (platform::IsSeparator(relative[i]) && platform::IsLink(In(folder, relative.substr(0, i)))) return false;
  }
  return true;
}

platform::File fileList;
std::u16string listFolder;  // with its trailing separator

void Note(const char* kind, const std::u16string& path) {
  // The prefix is compared character by character, so a path must spell the folder just as
  // StartFileList got it. The folder itself is not recorded.
  if (!fileList.IsOpen() || path.size() <= listFolder.size() || path.compare(0, listFolder.size(), listFolder) != 0)
    return;
  const std::string line = std::string(kind) + " " + platform::ToUtf8(path.substr(listFolder.size())) + "\n";
  fileList.Write(line.data(), line.size());
}

}  // namespace

bool ReadFolderState(const std::u16string& folder, FolderState* state) {
  *state = FolderState{};
  std::string text;
  if (!ReadSmallFile(In(folder, kFolderStateName), &text)) return false;
  state->present = true;
  for (const std::string& line : Lines(text)) {
    // Split at the first ": ", so a value may contain that pair too. Lines without it, such as the
    // "#" remark, are skipped, and unknown keys have no effect.
    const size_t colon = line.find(": ");
    if (colon == std::string::npos) continue;
    const std::string key = line.substr(0, colon), value = line.substr(colon + 2);
    if (key == "state") {
      // Any other value counts as incomplete, and so does a file with no state line.
      state->complete = value == "complete";
    } else if (key == "reason") {
      state->reason = value;
    } else if (key == "source") {
      state->source = value;
    } else if (key == "final-dialect") {
      state->finalDialect = value == "1" ? 1 : 0;
    } else if (key == "source-id") {
      unsigned long long volume = 0, index = 0;
      // Both numbers must be read, or the state is left without a source identity.
      if (std::sscanf(value.c_str(), "%llu:%llu", &volume, &index) == 2) {
        state->hasSourceId = true;
        state->sourceId.volume = volume;
        state->sourceId.index = index;
      }
    }
  }
  if (!state->complete && state->reason.empty()) state->reason = "the run that wrote it did not finish";
  return true;
}

// Optional lines are written only when they say more than the defaults that ReadFolderState starts
// from, so a state read back keeps its meaning.
bool WriteFolderState(const std::u16string& folder, const FolderState& state) {
  // The state comes first: the batch files read the first line.
  std::string text = state.complete ? "state: complete\n" : "state: incomplete\n";
  text += "# The state of this rebuild folder, written by qyv-recover; qyv-rebuild and the batch files read it.\n";
  if (!state.complete && !state.reason.empty()) text += "reason: " + state.reason + "\n";
  if (!state.source.empty()) text += "source: " + state.source + "\n";
  if (state.hasSourceId)
    text += "source-id: " + std::to_string(state.sourceId.volume) + ":" + std::to_string(state.sourceId.index) + "\n";
  if (state.finalDialect == 1) text += "final-dialect: 1\n";
  return WriteReplacing(In(folder, kFolderStateName), text);
}

bool HoldsEarlierRun(const std::u16string& folder) {
  for (std::u16string_view name : {std::u16string_view(u"database.sql"), std::u16string_view(u"runme.sh"),
                                   std::u16string_view(u"runme.bat")}) {
    if (Present(In(folder, name))) return true;
  }
  // A run that wrote no file (its input was no database) leaves only its record.
  const std::u16string list = In(folder, kFolderFilesName);
  if (!Present(list)) return false;
  std::string text;
  // A list that is a link or can't be read is reported as an earlier run: its contents are
  // unknown, so the folder is not taken as free.
  if (platform::IsLink(list) || !ReadSmallFile(list, &text)) return true;
  for (const std::string& line : Lines(text)) {
    // Only a line that begins with "file " counts; the header and folder lines do not.
    if (line.rfind("file ", 0) == 0) return true;
  }
  return false;
}

// The list is read completely before anything is deleted. Without a readable list nothing is
// removed, as there is no telling which files belong to the run.
bool ClearEarlierRun(const std::u16string& folder, std::string* error) {
  const std::u16string list = In(folder, kFolderFilesName);
  std::string text;
  if (platform::IsLink(list) || !ReadSmallFile(list, &text)) {
    *error = platform::ToUtf8(folder) + " holds an earlier run without the list of its files (" +
             platform::ToUtf8(std::u16string(kFolderFilesName)) + "); empty it or choose another folder";
    return false;
  }
  std::vector<std::u16string> folders;
  for (const std::string& line : Lines(text)) {
    const size_t space = line.find(' ');
    if (space == std::string::npos) continue;
    const std::string kind = line.substr(0, space);
    const std::u16string relative = platform::FromUtf8(line.substr(space + 1));
    // An entry that fails the checks is skipped and the rest of the list is still worked through.
    if (!InsideFolder(relative) || !NoLinkOnTheWay(folder, relative)) continue;
    const std::u16string path = In(folder, relative);
    if (kind == "folder") {
      // Folders wait until the files are gone, because a folder must be empty to be removed.
      folders.push_back(path);
    } else if (kind == "file") {
      // A link is removed itself; a folder of that name is no file of ours.
      for (const std::u16string& candidate : {path, path + std::u16string(kPartSuffix)}) {
        if (platform::IsLink(candidate) || platform::FileExists(candidate)) platform::DeleteFileAt(candidate);
      }
    }
  }
  // Deepest first; a folder that still holds anything stays.
  std::sort(folders.begin(), folders.end(),
            [](const std::u16string& a, const std::u16string& b) { return a.size() > b.size(); });
  // A subfolder's path is longer than its parent's, so ordering by length is enough: "out/blob"
  // goes before "out".
  for (const std::u16string& path : folders) {
    if (!platform::IsLink(path)) platform::RemoveDirectoryAt(path);
  }
  // The list goes last, so a removal that is interrupted earlier can be repeated from it.
  for (std::u16string_view name : {kFolderStateName, kFolderFilesName}) {
    const std::u16string path = In(folder, name);
    if (Present(path)) platform::DeleteFileAt(path);
  }
  return true;
}

bool StartFileList(const std::u16string& folder) {
  EndFileList();
  const std::u16string path = In(folder, kFolderFilesName);
  if (!fileList.CreateExclusive(path)) return false;
  // The trailing separator keeps a sibling such as "out2/x" from passing as an entry of "out". The
  // prefix is set only after the list file was created.
  listFolder = platform::JoinPath(folder, u"");
  static constexpr std::string_view kHeader = "# Every file and folder the run wrote; qyv-recover --overwrite removes them.\n";
  fileList.Write(kHeader.data(), kHeader.size());
  return true;
}

void NoteCreatedFile(const std::u16string& path) { Note("file", path); }
void NoteCreatedFolder(const std::u16string& path) { Note("folder", path); }

// Clearing the prefix ends the span in which notes are taken. StartFileList also calls this, to
// close a list still open from before.
void EndFileList() {
  fileList.Close();
  listFolder.clear();
}

}  // namespace script
