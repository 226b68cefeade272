#include "script/text/output_file.h"

#include <cstring>

#include "log/log.h"
#include "platform/codepage.h"
#include "run/run_state.h"
#include "platform/error_text.h"
#include "platform/paths.h"
#include "run/outcome.h"
#include "script/text/folder_record.h"

namespace script {

bool OutputFile::Create(const std::u16string& path, bool executable) {
  Close();
  path_ = path;
  part_ = path + std::u16string(kPartSuffix);
  failed_ = false;
  used_ = 0;
  discard_ = VqInternalData::Diagnose;
  if (discard_) return true;
  if (platform::IsLink(path_)) {
    Report("it is a link to elsewhere, which is not followed");
    return false;
  }
  if (platform::IsDirectory(path_)) {
    Report("a folder of that name is in the way");
    return false;
  }
  // A temporary file that an earlier run left (or a link of that name) goes first; a
  // link is removed itself.
  if (platform::IsLink(part_) || platform::FileExists(part_)) platform::DeleteFileAt(part_);
  NoteCreatedFile(path_);
  if (!file_.CreateExclusive(part_, executable)) {
    Report(platform::SystemErrorText(platform::LastErrorCode()));
    return false;
  }
  if (!buffer_) buffer_ = std::make_unique_for_overwrite<char[]>(kBufferSize);
  return true;
}

void OutputFile::Report(const std::string& why) {
  if (failed_) return;
  failed_ = true;
  const std::string text = "writing " + platform::ToNarrow(path_) + " failed: " + why;
  gLog.Error(("OutputFile: " + text).c_str());
  run::NoteFailure(text);
  run::MarkFolderIncomplete(text);
}

bool OutputFile::Fail() {
  Report(platform::SystemErrorText(platform::LastErrorCode()));
  used_ = 0;
  return false;
}

bool OutputFile::Write(const void* data, size_t n) {
  if (discard_) return true;
  if (failed_ || !file_.IsOpen()) return false;
  if (n > kBufferSize - used_) {
    if (!Flush()) return false;
    // What does not fit the buffer goes out in one piece.
    if (n >= kBufferSize) return file_.Write(data, n) || Fail();
  }
  std::memcpy(buffer_.get() + used_, data, n);
  used_ += n;
  return true;
}

bool OutputFile::Flush() {
  if (discard_) return true;
  if (failed_ || !file_.IsOpen()) return false;
  if (used_ == 0) return true;
  const size_t n = used_;
  used_ = 0;
  return file_.Write(buffer_.get(), n) || Fail();
}

bool OutputFile::Close() {
  if (discard_) {
    discard_ = false;
    return true;
  }
  if (!file_.IsOpen()) return !failed_;
  const bool flushed = Flush();
  file_.Close();
  if (!flushed) return false;
  if (!platform::RenameReplacing(part_, path_)) return Fail();
  return true;
}

}  // namespace script
