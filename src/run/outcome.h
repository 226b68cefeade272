// How the current (or last) run ended, beyond its result code: whether the rebuild
// folder it wrote is complete and, when not, why; and the one sentence that says what
// failed (a path and the operating system's reason), which hosts print beside the code.
#pragma once
#include <string>

namespace run {

// The rebuild folder of the run. `complete` only once every script was written whole;
// `reason` says what is missing otherwise ("cancelled during the table pass", "writing
// /out/T1.sql failed: No space left on device", ...).
struct FolderState {
  bool complete = false;
  std::string reason;
};

// The state of the current run's folder, for the report.
const FolderState& RebuildFolderState();
// Marks the folder incomplete; the first reason given in a run is kept.
void MarkFolderIncomplete(const std::string& reason);
// Marks the folder complete (every script was written).
void MarkFolderComplete();

// The first failure of the run in words, such as "/data/x.fdb: No such file or
// directory"; empty when nothing failed.
const std::string& FailureText();
// Records text as the run's failure unless one was recorded already.
void NoteFailure(const std::string& text);

// Forgets both for a new run (an incomplete folder with no reason yet).
void ResetOutcome();

}  // namespace run
