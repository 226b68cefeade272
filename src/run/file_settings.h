// The host's settings about which files a run may read and overwrite. Process-wide, kept
// across runs, changed only by the exports.
#pragma once
#include <string>
#include <vector>

namespace run {

// Continuation files the user named: a header may chain to these wherever they are.
// Any other continuation file is followed only inside the primary file's folder.
inline std::vector<std::u16string> UserContinuationFiles;

// An output folder that holds an earlier run is cleared of that run's files and used;
// without it such a folder is refused.
inline bool OverwriteEarlierRun = false;

}  // namespace run
