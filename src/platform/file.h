// Files at 64-bit positions. One class owns one operating-system handle.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// How Open treats an existing or missing file.
enum class Disposition {
  kCreateNew,     // create; fail when the file exists
  kCreateAlways,  // create, or empty an existing file
  kOpenExisting,  // open; fail when the file is missing
  kOpenAlways,    // open, or create when missing
};

enum class Access { kRead, kWrite, kReadWrite };

// What went wrong in the last failed call of this thread, in the terms callers test.
enum class ErrorKind { kNone, kNotFound, kExists, kAccessDenied, kOther };

// An open file. Move-only; the destructor closes it. Other processes may read and
// write the same file while it is open (shared read/write).
class File {
 public:
  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  bool Open(const std::u16string& path, Access access, Disposition disposition);
  // Opens an existing regular file for reading only, without ever waiting: a FIFO, a
  // device, a socket or a folder is refused (false) before a byte is read.
  bool OpenRegularForReading(const std::u16string& path);
  bool IsOpen() const;
  void Close();

  // Reads up to n bytes at pos; *got receives the bytes read (fewer at the end).
  bool ReadAt(uint64_t pos, void* buffer, size_t n, size_t* got);
  // Reads or writes at the current position.
  bool Read(void* buffer, size_t n, size_t* got);
  // Writes all n bytes; false when any could not be written.
  bool Write(const void* data, size_t n);
  // Writes all n bytes at pos; the current position afterwards is unspecified.
  bool WriteAt(uint64_t pos, const void* data, size_t n);
  bool Seek(uint64_t pos);
  bool SeekEnd();
  // Size in bytes, or -1 when it cannot be read.
  int64_t Size() const;
  // The handle as a number, for log lines.
  uintptr_t NativeHandle() const;

 private:
  intptr_t handle_ = -1;
};

// Operating-system error code of the last failed call of this thread (errno values
// on POSIX, GetLastError values on Windows). Successful calls leave it unchanged.
int LastErrorCode();
ErrorKind LastErrorKind();
// Forgets the last failure of this thread: LastErrorCode() becomes 0.
void ClearLastError();

bool DeleteFileAt(const std::u16string& path);
// True when path names an existing entry that is not a directory.
bool FileExists(const std::u16string& path);
// The first line of the file at path (of its first 4,096 bytes), without its line end,
// as narrow text; false when the file cannot be read.
bool ReadFirstLine(const std::u16string& path, std::string* line);

}  // namespace platform
