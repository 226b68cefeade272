#include "script/text/output_file.h"

#include <cstring>

#include "log/log.h"
#include "platform/codepage.h"
#include "run/run_state.h"

namespace script {

bool OutputFile::Create(const std::u16string& path) {
  Close();
  path_ = path;
  failed_ = false;
  used_ = 0;
  discard_ = VqInternalData::Diagnose;
  if (discard_) return true;
  if (!file_.Open(path, platform::Access::kReadWrite, platform::Disposition::kCreateAlways))
    return false;
  if (!buffer_) buffer_ = std::make_unique_for_overwrite<char[]>(kBufferSize);
  return true;
}

bool OutputFile::Fail() {
  if (!failed_) gLog.ErrorValue("OutputFile: cannot write", platform::ToNarrow(path_).c_str());
  failed_ = true;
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
  return flushed;
}

}  // namespace script
