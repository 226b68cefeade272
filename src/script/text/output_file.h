// A file of the rebuild folder written through a buffer of its own: scripts and blob
// data files are written in many small pieces (a statement, a marker, a record), which
// reach the operating system in writes of up to one buffer.
//
// A file is written under a temporary name (its name + ".part") and gets its own name
// when Close finds every byte written, so a file of the folder under its own name is
// always whole. An existing entry of that name that is a link (a symbolic link, a
// reparse point) is refused and never followed; a regular file is replaced.
//
// A failed write is final: the file takes nothing more, every later Write, Flush and
// Close returns false, and the failure is logged once, where it is first seen, and
// becomes the run's failure text (the path and the operating system's reason). The
// buffer is allocated on the first Open and kept for the next files opened through
// the same object.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/file.h"

namespace script {

class FileCloser;

class OutputFile {
 public:
  static constexpr size_t kBufferSize = size_t{1} << 20;

  OutputFile() = default;
  ~OutputFile() { Close(); }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Creates the file at `path` (see above), closing the previous one first (its result
  // is lost; close it first where it matters). False when it cannot be created.
  // `executable`: a script the user runs (POSIX permissions).
  bool Create(const std::u16string& path, bool executable = false);
  // Create, with the file noted among the folder's files now but made (its name looked
  // at, the file created) only when its first bytes go out: its buffer is full, or it is
  // closed, on the closer's thread when it is closed later, so that a writer that starts
  // many files leaves their making to that thread. A file that cannot be made there
  // fails as a write that fails.
  void CreateLater(const std::u16string& path);
  // A run that only diagnoses (VqInternalData::Diagnose) opens no file: every file
  // "created" takes its bytes and drops them.
  bool IsOpen() const { return file_.IsOpen() || createLater_ || discard_; }

  // Appends n bytes. False when the file is not open or a write failed (now or before).
  bool Write(const void* data, size_t n);
  bool Write(std::string_view text) { return Write(text.data(), text.size()); }
  // Hands the buffered bytes to the operating system. False as Write.
  bool Flush();
  // Flushes and closes, and gives the file its name. True when every byte written since
  // Create reached the file (or nothing was opened); false otherwise (the file keeps its
  // temporary name).
  bool Close();
  // Close, with the last write, the closing and the renaming left to `closer`'s thread
  // while the caller goes on: the file's failure then comes out of the closer. False
  // when a write of the file failed already.
  bool CloseLater(FileCloser& closer);

 private:
  bool Fail();
  // Records why the file failed, once: the log line and the run's failure.
  void Report(const std::string& why);
  // Takes the file's name (closing the previous one): Create and CreateLater up to the
  // look at it.
  void Name(const std::u16string& path, bool executable);
  // Makes the file (one made later: after a look at its name); false (reported) when it
  // cannot be made.
  bool CreateNow();

  platform::File file_;
  std::u16string path_;  // the file's own name
  std::u16string part_;  // the name it is written under
  std::unique_ptr<char[]> buffer_;
  size_t used_ = 0;
  bool failed_ = false;
  bool discard_ = false;
  bool executable_ = false;
  bool createLater_ = false;  // named, the file not made yet
};

// Finishes files of the folder on threads of their own: a writer that has given a file
// all its bytes hands it over (OutputFile::CloseLater) and goes on with its next file
// while these threads write the last bytes and close the files, several side by side, and
// give them their names in the order they were handed over. At most a few files wait,
// each with its buffer, so memory stays bounded; a writer that hands over one more waits.
// A file that fails keeps its temporary name, as after Close, and so does every file
// handed over after it: nothing is named after a failure.
class FileCloser {
 public:
  FileCloser() = default;
  ~FileCloser();
  FileCloser(const FileCloser&) = delete;
  FileCloser& operator=(const FileCloser&) = delete;

  // Returns once every file handed over is finished. False when one could not be
  // written whole: the first such file is reported (once) as a failed write is.
  bool Wait();
  // The same without waiting: false when a file finished so far failed.
  bool AllWritten();

 private:
  friend class OutputFile;
  struct Job {
    platform::File file;
    std::unique_ptr<char[]> buffer;
    size_t used = 0;
    std::u16string part;  // the name it was written under
    std::u16string path;  // its own name
    bool create = false;  // the file is to be made first (OutputFile::CreateLater)
    uint64_t order = 0;   // its place among the files handed over
    bool written = false; // every byte reached the file and it is closed
    std::string why;      // why not
  };
  static constexpr size_t kWaitingFiles = 4;
  // Files finished side by side: finishing a file is mostly the system copying its
  // bytes into its cache, which one thread does hardly faster than a writer hands
  // them over.
  static constexpr unsigned kThreads = 2;
  // Queues a file; returns a buffer for the writer's next one.
  std::unique_ptr<char[]> Take(Job job);
  void Run();
  // Names the written files whose turn it is, in the order they were handed over (one
  // thread at a time), with the lock held (released while naming).
  void NameInOrder(std::unique_lock<std::mutex>& guard);
  // What Wait and AllWritten return, with the lock held (released to report).
  bool Outcome(std::unique_lock<std::mutex>& guard);

  std::mutex lock_;
  // Each waits for one thing, so a file handed over wakes one thread, not every one.
  std::condition_variable work_;  // the threads: a file handed over, or the end
  std::condition_variable room_;  // a writer handing over: room in the queue
  std::condition_variable done_;  // Wait: every file finished
  std::deque<Job> jobs_;      // handed over, not yet taken by a thread
  std::vector<Job> written_;  // written and closed, waiting for their turn to be named
  std::vector<std::unique_ptr<char[]>> spare_;
  uint64_t handedOver_ = 0;   // files handed over so far
  uint64_t named_ = 0;        // files finished (named, or not after a failure) so far
  bool naming_ = false;       // a thread is naming files
  bool stop_ = false;
  std::vector<std::thread> threads_;
  bool failed_ = false;
  bool reported_ = false;
  std::u16string failedPath_;
  std::string failedWhy_;
};

}  // namespace script
