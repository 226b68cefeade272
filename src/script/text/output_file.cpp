#include "script/text/output_file.h"

#include <algorithm>
#include <cstring>

#include "log/log.h"
#include "platform/codepage.h"
#include "run/run_state.h"
#include "platform/error_text.h"
#include "platform/last_error.h"
#include "run/outcome.h"
#include "script/text/folder_record.h"

namespace script {

namespace {

// Why the entry at `path` keeps a file of the folder from being made there (the entry
// itself is looked at, a link never followed); empty when nothing does.
std::string EntryInTheWay(const std::u16string& path) {
  switch (platform::EntryAt(path)) {
    case platform::EntryKind::kLink: return "it is a link to elsewhere, which is not followed";
    case platform::EntryKind::kDirectory: return "a folder of that name is in the way";
    default: return std::string();
  }
}

// Creates `part`, the temporary name of a file of the folder, for writing: false with
// *why when it cannot be created.
bool CreatePart(const std::u16string& part, bool executable, platform::File* file, std::string* why) {
  bool created = file->CreateExclusive(part, executable);
  if (!created && platform::LastErrorKind() == platform::ErrorKind::kExists) {
    // A temporary file that an earlier run left (or a link of that name) goes first; a
    // link is removed itself.
    const auto code = platform::LastErrorCode();
    const platform::EntryKind kind = platform::EntryAt(part);
    if (kind == platform::EntryKind::kLink || kind == platform::EntryKind::kOther) {
      platform::DeleteFileAt(part);
      created = file->CreateExclusive(part, executable);
    } else {
      platform::SetLastErrorCode(code);
    }
  }
  if (!created) *why = platform::SystemErrorText(platform::LastErrorCode());
  return created;
}

// A file made later: its name looked at, then the file made.
bool MakeLater(const std::u16string& path, const std::u16string& part, platform::File* file, std::string* why) {
  *why = EntryInTheWay(path);
  return why->empty() && CreatePart(part, false, file, why);
}

}  // namespace

void OutputFile::Name(const std::u16string& path, bool executable) {
  Close();
  path_ = path;
  part_ = path + std::u16string(kPartSuffix);
  failed_ = false;
  used_ = 0;
  executable_ = executable;
  createLater_ = false;
  discard_ = VqInternalData::Diagnose;
  if (!discard_ && !buffer_) buffer_ = std::make_unique_for_overwrite<char[]>(kBufferSize);
}

bool OutputFile::Create(const std::u16string& path, bool executable) {
  Name(path, executable);
  if (discard_) return true;
  if (const std::string why = EntryInTheWay(path_); !why.empty()) {
    Report(why);
    return false;
  }
  NoteCreatedFile(path_);
  return CreateNow();
}

void OutputFile::CreateLater(const std::u16string& path) {
  Name(path, false);
  if (discard_) return;
  // Noted now, so that the folder's list names its files in the order they were begun.
  NoteCreatedFile(path_);
  createLater_ = true;
}

bool OutputFile::CreateNow() {
  std::string why;
  const bool made = createLater_ ? MakeLater(path_, part_, &file_, &why) : CreatePart(part_, executable_, &file_, &why);
  createLater_ = false;
  if (made) return true;
  Report(why);
  return false;
}

namespace {

// The log line and the run's failure of a file that could not be written whole.
void ReportFailedFile(const std::u16string& path, const std::string& why) {
  const std::string text = "writing " + platform::ToNarrow(path) + " failed: " + why;
  gLog.Error(("OutputFile: " + text).c_str());
  run::NoteFailure(text);
  run::MarkFolderIncomplete(text);
}

}  // namespace

void OutputFile::Report(const std::string& why) {
  if (failed_) return;
  failed_ = true;
  ReportFailedFile(path_, why);
}

bool OutputFile::Fail() {
  Report(platform::SystemErrorText(platform::LastErrorCode()));
  used_ = 0;
  return false;
}

bool OutputFile::Write(const void* data, size_t n) {
  if (discard_) return true;
  if (failed_ || !IsOpen()) return false;
  if (n > kBufferSize - used_) {
    if (!Flush()) return false;
    // What does not fit the buffer goes out in one piece.
    if (n >= kBufferSize) return (!createLater_ || CreateNow()) && (file_.Write(data, n) || Fail());
  }
  std::memcpy(buffer_.get() + used_, data, n);
  used_ += n;
  return true;
}

bool OutputFile::Flush() {
  if (discard_) return true;
  if (failed_ || !IsOpen()) return false;
  if (used_ == 0) return true;
  if (createLater_ && !CreateNow()) return false;
  const size_t n = used_;
  used_ = 0;
  return file_.Write(buffer_.get(), n) || Fail();
}

bool OutputFile::Close() {
  if (discard_) {
    discard_ = false;
    return true;
  }
  if (createLater_ && !CreateNow()) return false;
  if (!file_.IsOpen()) return !failed_;
  const bool flushed = Flush();
  file_.Close();
  if (!flushed) return false;
  if (!platform::RenameReplacing(part_, path_)) return Fail();
  return true;
}

bool OutputFile::CloseLater(FileCloser& closer) {
  if (discard_ || failed_ || !IsOpen()) return Close();
  FileCloser::Job job;
  job.create = createLater_;
  createLater_ = false;
  job.file = std::move(file_);
  job.buffer = std::move(buffer_);
  job.used = used_;
  job.part = part_;
  job.path = path_;
  file_ = platform::File();
  used_ = 0;
  buffer_ = closer.Take(std::move(job));
  return true;
}

FileCloser::~FileCloser() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    stop_ = true;
  }
  work_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

std::unique_ptr<char[]> FileCloser::Take(Job job) {
  std::unique_ptr<char[]> next;
  {
    std::unique_lock<std::mutex> guard(lock_);
    while (threads_.size() < kThreads) threads_.emplace_back(&FileCloser::Run, this);
    room_.wait(guard, [&] { return jobs_.size() < kWaitingFiles; });
    job.order = handedOver_++;
    jobs_.push_back(std::move(job));
    if (!spare_.empty()) {
      next = std::move(spare_.back());
      spare_.pop_back();
    }
  }
  work_.notify_one();
  if (!next) next = std::make_unique_for_overwrite<char[]>(OutputFile::kBufferSize);
  return next;
}

void FileCloser::Run() {
  for (;;) {
    Job job;
    bool failedBefore = false;
    {
      std::unique_lock<std::mutex> guard(lock_);
      work_.wait(guard, [&] { return stop_ || !jobs_.empty(); });
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
      failedBefore = failed_;
    }
    room_.notify_one();
    // After a failure nothing more is written: the file keeps its temporary name anyway.
    if (!failedBefore && job.create) {
      job.written = MakeLater(job.path, job.part, &job.file, &job.why);
    } else {
      job.written = !failedBefore;
    }
    if (job.written && job.used != 0 && !job.file.Write(job.buffer.get(), job.used)) {
      job.written = false;
      job.why = platform::SystemErrorText(platform::LastErrorCode());
    }
    job.file.Close();
    {
      std::unique_lock<std::mutex> guard(lock_);
      spare_.push_back(std::move(job.buffer));
      written_.push_back(std::move(job));
      NameInOrder(guard);
    }
    done_.notify_all();
  }
}

void FileCloser::NameInOrder(std::unique_lock<std::mutex>& guard) {
  if (naming_) return;  // the thread naming files takes this one too when its turn comes
  naming_ = true;
  for (;;) {
    auto next = std::find_if(written_.begin(), written_.end(), [&](const Job& j) { return j.order == named_; });
    if (next == written_.end()) break;
    Job job = std::move(*next);
    written_.erase(next);
    const bool failedBefore = failed_;
    guard.unlock();
    bool named = !failedBefore && job.written;
    if (named && !platform::RenameReplacing(job.part, job.path)) {
      named = false;
      job.why = platform::SystemErrorText(platform::LastErrorCode());
    }
    guard.lock();
    if (!named && !failed_) {
      failed_ = true;
      failedPath_ = job.path;
      failedWhy_ = job.why;
    }
    ++named_;
  }
  naming_ = false;
}

bool FileCloser::Outcome(std::unique_lock<std::mutex>& guard) {
  if (!failed_) return true;
  if (!reported_) {
    reported_ = true;
    const std::u16string path = failedPath_;
    const std::string why = failedWhy_;
    guard.unlock();
    ReportFailedFile(path, why);
  }
  return false;
}

bool FileCloser::Wait() {
  std::unique_lock<std::mutex> guard(lock_);
  done_.wait(guard, [&] { return named_ == handedOver_; });
  return Outcome(guard);
}

bool FileCloser::AllWritten() {
  std::unique_lock<std::mutex> guard(lock_);
  return Outcome(guard);
}

}  // namespace script
