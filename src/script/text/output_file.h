// A file of the rebuild folder written through a buffer of its own: scripts and blob
// data files are written in many small pieces (a statement, a marker, a record), which
// reach the operating system in writes of up to one buffer.
//
// A failed write is final: the file takes nothing more, every later Write, Flush and
// Close returns false, and the failure is logged once, where it is first seen. The
// buffer is allocated on the first Open and kept for the next files opened through
// the same object.
#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/file.h"

namespace script {

class OutputFile {
 public:
  static constexpr size_t kBufferSize = size_t{1} << 20;

  OutputFile() = default;
  ~OutputFile() { Close(); }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Creates (or empties) the file at `path`, closing the previous one first (its result
  // is lost; close it first where it matters). False when it cannot be created.
  bool Create(const std::u16string& path);
  // A run that only diagnoses (VqInternalData::Diagnose) opens no file: every file
  // "created" takes its bytes and drops them.
  bool IsOpen() const { return file_.IsOpen() || discard_; }

  // Appends n bytes. False when the file is not open or a write failed (now or before).
  bool Write(const void* data, size_t n);
  bool Write(std::string_view text) { return Write(text.data(), text.size()); }
  // Hands the buffered bytes to the operating system. False as Write.
  bool Flush();
  // Flushes and closes. True when every byte written since Create reached the file
  // (or nothing was opened); false otherwise.
  bool Close();

 private:
  bool Fail();

  platform::File file_;
  std::u16string path_;  // for the log line of a failure
  std::unique_ptr<char[]> buffer_;
  size_t used_ = 0;
  bool failed_ = false;
  bool discard_ = false;
};

}  // namespace script
