// The rebuild folder's record of itself, kept in the folder beside the scripts:
//
//   qyv-folder.txt  "key: value" lines: state (complete or incomplete; the first line), reason (what is
//                   missing, when incomplete), source (the recovered database's path) and
//                   source-id (its identity: device and inode, or volume serial number
//                   and file index). Written at the start of a run as incomplete and
//                   replaced, by a rename, at its end.
//   qyv-files.txt   every file and folder the run created, one "file <path>" or
//                   "folder <path>" line each, relative to the folder; appended as they
//                   are created, so an interrupted run's files are known too.
//
// qyv-rebuild reads the state and the source's identity; --overwrite removes exactly the
// entries of the list.
#pragma once
#include <string>
#include <string_view>

#include "platform/file.h"

namespace script {

inline constexpr std::u16string_view kFolderStateName = u"qyv-folder.txt";
inline constexpr std::u16string_view kFolderFilesName = u"qyv-files.txt";
// The suffix of a file while it is written; the file gets its name once complete.
inline constexpr std::u16string_view kPartSuffix = u".part";

struct FolderState {
  bool present = false;   // the folder has a state file
  bool complete = false;
  std::string reason;     // why incomplete
  std::string source;     // path of the recovered database, as given
  bool hasSourceId = false;
  platform::FileIdentity sourceId;
  // The SQL dialect the rebuilt database is given once every script has run, when the
  // scripts run in another (a dialect 1 database whose names need quotes is built in
  // dialect 3: no statement can set a database's dialect); 0: the scripts' own.
  int finalDialect = 0;
};

// Reads the state file of `folder`; false when it has none (state.present is false then).
bool ReadFolderState(const std::u16string& folder, FolderState* state);
// Writes the state file (a temporary file renamed over the old one). false on failure.
bool WriteFolderState(const std::u16string& folder, const FolderState& state);

// True when the folder holds what a run writes (database.sql, a batch file, or a list of
// ours that names a file): an earlier run's output.
bool HoldsEarlierRun(const std::u16string& folder);
// Removes the earlier run's files and folders that its list names (a folder only when it
// is empty then), then the list and the state file. Nothing else is touched: no entry
// outside the folder, no link is followed. false with *error when the folder has no list.
bool ClearEarlierRun(const std::u16string& folder, std::string* error);

// The list of the current run: starts it empty in `folder` (false when it cannot be
// created), records created entries (paths outside the folder are not recorded) and
// ends it.
bool StartFileList(const std::u16string& folder);
void NoteCreatedFile(const std::u16string& path);
void NoteCreatedFolder(const std::u16string& path);
void EndFileList();

}  // namespace script
