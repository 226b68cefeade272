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
  // Tells the system that bytes [pos, pos + n) are read soon: it may start reading them
  // from the disk (nothing on systems without such a hint).
  void WillNeed(uint64_t pos, uint64_t n);
  // Reads or writes at the current position.
  bool Read(void* buffer, size_t n, size_t* got);
  // Writes all n bytes; false when any could not be written.
  bool Write(const void* data, size_t n);
  // Writes all n bytes at pos; the current position afterwards is unspecified.
  bool WriteAt(uint64_t pos, const void* data, size_t n);
  bool Seek(uint64_t pos);
  bool SeekEnd();
  // Creates a new file for writing without following links: fails (kExists) when any
  // entry has that name, a symbolic link or reparse point included. `executable` gives
  // the new file the execute permissions the process allows (POSIX).
  bool CreateExclusive(const std::u16string& path, bool executable = false);
  // True when another process holds the file as a database engine does while it has the
  // database open (an exclusive or shared lock on POSIX, write access that denies
  // others' on Windows). The file stays untouched.
  bool HeldByAnotherProcess() const;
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
// Renames `from` to `to`, replacing an existing file `to` (a link there is replaced
// itself, never followed).
bool RenameReplacing(const std::u16string& from, const std::u16string& to);
// True when path itself is a symbolic link (POSIX) or a reparse point (Windows): an entry
// that leads elsewhere.
bool IsLink(const std::u16string& path);
// What the entry at path is, the entry itself (a link is never followed): nothing, a
// link (a symbolic link or a reparse point), a directory, or anything else.
enum class EntryKind { kNone, kLink, kDirectory, kOther };
EntryKind EntryAt(const std::u16string& path);
// What a path that is not a regular file is, for messages: "a directory", "a FIFO (named
// pipe)", "a device", "a socket"; empty for a regular file or a missing path.
std::string NonRegularKind(const std::u16string& path);

// Which file a path names, whatever name it is reached by: device and inode on POSIX,
// volume serial number and file index on Windows.
struct FileIdentity {
  uint64_t volume = 0;
  uint64_t index = 0;
  bool operator==(const FileIdentity&) const = default;
};
// false when the path names nothing that can be examined.
bool IdentityOf(const std::u16string& path, FileIdentity* identity);
// True when path names an existing entry that is not a directory.
bool FileExists(const std::u16string& path);
// The first line of the file at path (of its first 4,096 bytes), without its line end,
// as narrow text; false when the file cannot be read.
bool ReadFirstLine(const std::u16string& path, std::string* line);
// The whole regular file at path; false when it cannot be read or holds more than
// `limit` bytes.
bool ReadWholeFile(const std::u16string& path, size_t limit, std::string* text);

}  // namespace platform
