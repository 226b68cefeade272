// Files on Win32: CreateFileW handles shared for reading and writing.
#include "platform/file.h"

#include <windows.h>

#include <limits>

#include "platform/last_error.h"
#include "platform/win32/wide.h"

namespace platform {

namespace {

// Wide() only reinterprets the pointer, which needs units of equal size.
static_assert(sizeof(wchar_t) == sizeof(char16_t), "Win32 wide characters are UTF-16 units");

HANDLE AsHandle(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// Copies the thread's Win32 error into the platform's own record. Call it right after the failing
// call, before another Win32 call can replace the error. It returns false so that callers can
// write "return Fail()".
bool Fail() {
  SetLastErrorCode(static_cast<int>(::GetLastError()));
  return false;
}

// ReadFile and WriteFile take 32-bit counts.
constexpr size_t kMaxChunk = 1u << 30;

// A synchronous handle reads and writes at the position an OVERLAPPED names.
OVERLAPPED At(uint64_t pos) {
  // The position is split into two halves: 0x180000000 gives Offset 0x80000000 and OffsetHigh 1.
  // The other fields stay zero, so no event is attached.
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(pos);
  at.OffsetHigh = static_cast<DWORD>(pos >> 32);
  return at;
}

// Reads until n bytes arrived, the end of the file or an error. readSome(out, count,
// done, &read) makes one read call of at most count bytes, done bytes into the request;
// false on an error.
template <typename ReadSome>
bool ReadUntilFull(intptr_t handle, void* buffer, size_t n, size_t* got, ReadSome readSome) {
  size_t done = 0;
  // Set before the handle test, so the count is defined on each way out.
  if (got) *got = 0;
  if (handle == -1) {
    SetLastErrorCode(ERROR_INVALID_HANDLE);
    return false;
  }
  char* out = static_cast<char*>(buffer);
  while (done < n) {
    // A request of 2.5 GiB becomes calls of 1 GiB, 1 GiB and 0.5 GiB; a short read simply leads to
    // another call for the rest.
    const DWORD chunk = static_cast<DWORD>(n - done < kMaxChunk ? n - done : kMaxChunk);
    DWORD read = 0;
    if (!readSome(out + done, chunk, done, &read)) {
      // The bytes that arrived before the error are still reported.
      if (got) *got = done;
      return Fail();
    }
    // The end of the file is a success with fewer bytes, so a caller that needs all n must compare
    // got with n.
    if (read == 0) break;
    done += read;
  }
  if (got) *got = done;
  return true;
}

// Writes all n bytes or fails. writeSome(in, count, done, &written) makes one write
// call of at most count bytes, done bytes into the request; false on an error.
template <typename WriteSome>
bool WriteFully(intptr_t handle, const void* data, size_t n, WriteSome writeSome) {
  if (handle == -1) {
    SetLastErrorCode(ERROR_INVALID_HANDLE);
    return false;
  }
  const char* in = static_cast<const char*>(data);
  size_t done = 0;
  while (done < n) {
    const DWORD chunk = static_cast<DWORD>(n - done < kMaxChunk ? n - done : kMaxChunk);
    DWORD written = 0;
    if (!writeSome(in + done, chunk, done, &written)) return Fail();
    // A call that succeeds without writing would repeat forever, so it is turned into an error.
    if (written == 0) {
      SetLastErrorCode(ERROR_WRITE_FAULT);
      return false;
    }
    done += written;
  }
  return true;
}

}  // namespace

// The earlier handle is closed first, so a failed Open leaves the object closed and not on its old
// file.
bool File::Open(const std::u16string& path, Access access, Disposition disposition) {
  Close();
  DWORD desired = 0;
  switch (access) {
    case Access::kRead: desired = GENERIC_READ; break;
    case Access::kWrite: desired = GENERIC_WRITE; break;
    case Access::kReadWrite: desired = GENERIC_READ | GENERIC_WRITE; break;
  }
  DWORD creation = OPEN_EXISTING;
  switch (disposition) {
    case Disposition::kCreateNew: creation = CREATE_NEW; break;
    case Disposition::kCreateAlways: creation = CREATE_ALWAYS; break;
    case Disposition::kOpenExisting: creation = OPEN_EXISTING; break;
    case Disposition::kOpenAlways: creation = OPEN_ALWAYS; break;
  }
  // FILE_SHARE_DELETE is not given: while this handle is open, others may read and write the file
  // but not delete or rename it.
  HANDLE h = ::CreateFileW(Wide(path), desired, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, creation,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  // INVALID_HANDLE_VALUE is -1, the same value that handle_ holds when closed.
  if (h == INVALID_HANDLE_VALUE) return Fail();
  handle_ = reinterpret_cast<intptr_t>(h);
  return true;
}

bool File::OpenRegularForReading(const std::u16string& path) {
  Close();
  // Device and pipe namespaces are never database files.
  if (path.rfind(u"\\\\.\\", 0) == 0 || path.rfind(u"\\\\?\\GLOBALROOT", 0) == 0) {
    ::SetLastError(ERROR_INVALID_NAME);
    return false;
  }
  HANDLE h = ::CreateFileW(Wide(path), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return Fail();
  BY_HANDLE_FILE_INFORMATION info;
  // The tests are made on the open handle and not on the path, so they describe the very file that
  // will be read. FILE_TYPE_DISK rules out consoles and pipes that a plain name can reach.
  if (::GetFileType(h) != FILE_TYPE_DISK || !::GetFileInformationByHandle(h, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    ::CloseHandle(h);
    ::SetLastError(ERROR_INVALID_NAME);
    return false;
  }
  handle_ = reinterpret_cast<intptr_t>(h);
  return true;
}

bool File::CreateExclusive(const std::u16string& path, bool) {
  Close();
  // CREATE_NEW fails on any existing entry; a reparse point there is opened as itself,
  // never followed.
  HANDLE h = ::CreateFileW(Wide(path), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return Fail();
  handle_ = reinterpret_cast<intptr_t>(h);
  return true;
}

// True only on a sharing violation. False also covers a closed handle, a name that cannot be
// fetched and any other error of the probe.
bool File::HeldByAnotherProcess() const {
  if (handle_ == -1) return false;
  // The engine opens its database for writing. A second handle that denies others write
  // access fails then with a sharing violation; ours is read-only and does not count.
  wchar_t name[MAX_PATH + 8] = {};
  // On success the result is the length without the terminator; for a buffer that is too small it
  // is the size needed, which the next line catches.
  const DWORD n = ::GetFinalPathNameByHandleW(AsHandle(handle_), name, MAX_PATH + 7, FILE_NAME_NORMALIZED);
  if (n == 0 || n > MAX_PATH + 7) return false;
  HANDLE probe = ::CreateFileW(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (probe == INVALID_HANDLE_VALUE) return ::GetLastError() == ERROR_SHARING_VIOLATION;
  ::CloseHandle(probe);
  return false;
}

bool File::IsOpen() const { return handle_ != -1; }

// May be called repeatedly: the reset to -1 keeps a handle from being closed twice.
void File::Close() {
  if (handle_ != -1) {
    ::CloseHandle(AsHandle(handle_));
    handle_ = -1;
  }
}

// Each chunk names its own position, pos + done, so no Seek is needed. On a synchronous handle the
// file pointer still moves along, so a later Read continues behind these bytes.
bool File::ReadAt(uint64_t pos, void* buffer, size_t n, size_t* got) {
  const HANDLE h = AsHandle(handle_);
  return ReadUntilFull(handle_, buffer, n, got, [h, pos](char* out, DWORD count, size_t done, DWORD* read) {
    OVERLAPPED at = At(pos + done);
    if (::ReadFile(h, out, count, read, &at)) return true;
    // With an OVERLAPPED, reading at or past the end fails with ERROR_HANDLE_EOF. ReadUntilFull
    // expects a successful read of zero bytes there.
    if (::GetLastError() != ERROR_HANDLE_EOF) return false;
    *read = 0;  // the end of the file: nothing more arrives
    return true;
  });
}

// Reads from the file pointer and advances it. Without an OVERLAPPED the end of a file already
// shows as success with zero bytes.
bool File::Read(void* buffer, size_t n, size_t* got) {
  const HANDLE h = AsHandle(handle_);
  return ReadUntilFull(handle_, buffer, n, got, [h](char* out, DWORD count, size_t, DWORD* read) {
    return ::ReadFile(h, out, count, read, nullptr) != 0;
  });
}

bool File::Write(const void* data, size_t n) {
  const HANDLE h = AsHandle(handle_);
  return WriteFully(handle_, data, n, [h](const char* in, DWORD count, size_t, DWORD* written) {
    return ::WriteFile(h, in, count, written, nullptr) != 0;
  });
}

// Does nothing on this platform; callers may give the hint without any effect.
void File::WillNeed(uint64_t, uint64_t) {}

// Writes at pos + done for each chunk; a write beyond the end extends the file. As in ReadAt, the
// file pointer moves too.
bool File::WriteAt(uint64_t pos, const void* data, size_t n) {
  const HANDLE h = AsHandle(handle_);
  return WriteFully(handle_, data, n, [h, pos](const char* in, DWORD count, size_t done, DWORD* written) {
    OVERLAPPED at = At(pos + done);
    return ::WriteFile(h, in, count, written, &at) != 0;
  });
}

// A position beyond the end is accepted; the file grows only when something is written there.
bool File::Seek(uint64_t pos) {
  LARGE_INTEGER distance;
  distance.QuadPart = static_cast<LONGLONG>(pos);
  if (!::SetFilePointerEx(AsHandle(handle_), distance, nullptr, FILE_BEGIN)) return Fail();
  return true;
}

bool File::SeekEnd() {
  LARGE_INTEGER distance;
  distance.QuadPart = 0;
  if (!::SetFilePointerEx(AsHandle(handle_), distance, nullptr, FILE_END)) return Fail();
  return true;
}

// Gives -1 for a closed handle or a failed query, and records no error code for either.
int64_t File::Size() const {
  LARGE_INTEGER size;
  if (handle_ == -1 || !::GetFileSizeEx(AsHandle(handle_), &size)) return -1;
  return static_cast<int64_t>(size.QuadPart);
}

uintptr_t File::NativeHandle() const { return static_cast<uintptr_t>(handle_); }

// Sorts the recorded code, not the thread's current Win32 error. A file locked or held by someone
// else counts as access denied; codes not listed, such as ERROR_WRITE_FAULT, become kOther.
ErrorKind LastErrorKind() {
  switch (static_cast<DWORD>(LastErrorCode())) {
    case ERROR_SUCCESS: return ErrorKind::kNone;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME: return ErrorKind::kNotFound;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return ErrorKind::kExists;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return ErrorKind::kAccessDenied;
    default: return ErrorKind::kOther;
  }
}

bool DeleteFileAt(const std::u16string& path) {
  if (!::DeleteFileW(Wide(path))) return Fail();
  return true;
}

bool RenameReplacing(const std::u16string& from, const std::u16string& to) {
  // Without MOVEFILE_COPY_ALLOWED a move of a file to another volume fails instead of turning into
  // a copy and delete.
  if (!::MoveFileExW(Wide(from), Wide(to), MOVEFILE_REPLACE_EXISTING)) return Fail();
  return true;
}

bool IsLink(const std::u16string& path) {
  const DWORD attributes = ::GetFileAttributesW(Wide(path));
  // INVALID_FILE_ATTRIBUTES has all bits set, so it must be ruled out before a flag is tested;
  // otherwise a missing path would look like a link.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

EntryKind EntryAt(const std::u16string& path) {
  const DWORD attributes = ::GetFileAttributesW(Wide(path));
  if (attributes == INVALID_FILE_ATTRIBUTES) return EntryKind::kNone;
  // Tested before the directory bit, because a junction carries both bits and must be reported as
  // a link.
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return EntryKind::kLink;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EntryKind::kDirectory : EntryKind::kOther;
}

// An empty result means either that no special kind was found or that the attributes could not be
// read.
std::string NonRegularKind(const std::u16string& path) {
  if (path.rfind(u"\\\\.\\", 0) == 0) return "a device";
  const DWORD attributes = ::GetFileAttributesW(Wide(path));
  if (attributes == INVALID_FILE_ATTRIBUTES) return {};
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return "a directory";
  if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) return "a device";
  return {};
}

bool IdentityOf(const std::u16string& path, FileIdentity* identity) {
  // Access 0 asks for attributes only, and FILE_FLAG_BACKUP_SEMANTICS lets directories be opened
  // too. Links are followed, so a link and its target give the same identity.
  HANDLE h = ::CreateFileW(Wide(path), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return Fail();
  BY_HANDLE_FILE_INFORMATION info;
  const bool known = ::GetFileInformationByHandle(h, &info) != 0;
  // Saved before CloseHandle, which may change the thread's error.
  if (!known) SetLastErrorCode(static_cast<int>(::GetLastError()));
  ::CloseHandle(h);
  if (!known) return false;
  identity->volume = info.dwVolumeSerialNumber;
  // High 1 and low 2 give 0x100000002. The index is unique only within a volume, so compare both
  // fields.
  identity->index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return true;
}

bool FileExists(const std::u16string& path) {
  DWORD attributes = ::GetFileAttributesW(Wide(path));
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace platform
