/*
 * Holds the folder state and failure text of a run in two process-wide values. The first reason
 * and the first failure win until ResetOutcome; MarkFolderComplete also drops the reason, so a
 * later MarkFolderIncomplete can set one.
 */
#include "run/outcome.h"

namespace run {

namespace {
FolderState folderState;
std::string failureText;
}  // namespace

const FolderState& RebuildFolderState() { return folderState; }

void MarkFolderIncomplete(const std::string& reason) {
  folderState.complete = false;
  if (folderState.reason.empty()) folderState.reason = reason;
}

void MarkFolderComplete() {
  folderState.complete = true;
  folderState.reason.clear();
}

const std::string& FailureText() { return failureText; }

void NoteFailure(const std::string& text) {
  if (failureText.empty()) failureText = text;
}

void ResetOutcome() {
  folderState = FolderState{};
  failureText.clear();
}

}  // namespace run
