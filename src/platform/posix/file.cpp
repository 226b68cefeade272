// Files on POSIX: descriptors with explicit 64-bit positions.
#include "platform/file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/last_error.h"
#include "platform/posix/native_path.h"

namespace platform {

namespace {

// Must run directly after the failed call, since any later library call may change errno. The
// constant false lets callers record the error and return in one statement.
bool Fail() {
  SetLastErrorCode(errno);
  return false;
}

int OpenFlags(Access access, Disposition disposition) {
  int flags = O_CLOEXEC | O_LARGEFILE;
  switch (access) {
    case Access::kRead: flags |= O_RDONLY; break;
    case Access::kWrite: flags |= O_WRONLY; break;
    case Access::kReadWrite: flags |= O_RDWR; break;
  }
  switch (disposition) {
    case Disposition::kCreateNew: flags |= O_CREAT | O_EXCL; break;
    // Without O_EXCL an existing file is accepted, and O_TRUNC empties it during the open itself.
    case Disposition::kCreateAlways: flags |= O_CREAT | O_TRUNC; break;
    case Disposition::kOpenExisting: break;
    case Disposition::kOpenAlways: flags |= O_CREAT; break;
  }
  return flags;
}

// Reads until n bytes arrived, the end of the file or an error. readSome(out, count,
// done) makes one read call of at most count bytes, done bytes into the request.
template <typename ReadSome>
bool ReadUntilFull(intptr_t handle, void* buffer, size_t n, size_t* got, ReadSome readSome) {
  // The end of the file counts as success, so callers must compare *got with n. For n = 4096 on a
  // file of 100 bytes, the first call returns 100, the second returns 0, and the result is true
  // with *got = 100.
  size_t done = 0;
  if (got) *got = 0;
  if (handle < 0) {
    SetLastErrorCode(EBADF);
    return false;
  }
  char* out = static_cast<char*>(buffer);
  while (done < n) {
    const ssize_t r = readSome(out + done, n - done, done);
    if (r < 0) {
      // A signal arrived before any byte was transferred. Since done is unchanged, the same
      // request is simply repeated.
      if (errno == EINTR) continue;
      if (got) *got = done;
      return Fail();
    }
    if (r == 0) break;
    done += static_cast<size_t>(r);
  }
  if (got) *got = done;
  return true;
}

// Writes all n bytes or fails. writeSome(in, count, done) makes one write call of at
// most count bytes, done bytes into the request.
template <typename WriteSome>
bool WriteFully(intptr_t handle, const void* data, size_t n, WriteSome writeSome) {
  if (handle < 0) {
    SetLastErrorCode(EBADF);
    return false;
  }
  const char* in = static_cast<const char*>(data);
  size_t done = 0;
  while (done < n) {
    // One call may accept fewer bytes than asked. With n = 1000 and 600 accepted, the next round
    // passes in + 600 and a count of 400.
    const ssize_t r = writeSome(in + done, n - done, done);
    if (r < 0) {
      if (errno == EINTR) continue;
      // Bytes accepted in earlier rounds stay in the file, so a failed write can leave part of the
      // data behind.
      return Fail();
    }
    if (r == 0) {  // nothing accepted: the device is full
      SetLastErrorCode(ENOSPC);
      return false;
    }
    done += static_cast<size_t>(r);
  }
  return true;
}

}  // namespace

bool File::Open(const std::u16string& path, Access access, Disposition disposition) {
  // Closing first means that a failed Open leaves the object closed, not attached to its previous
  // file.
  Close();
  std::string native;
  if (!NativePath(path, &native)) return false;
  int fd;
  do {
    // The process umask still removes permissions from 0666; with a umask of 022 a new file gets
    // 0644.
    fd = ::open(native.c_str(), OpenFlags(access, disposition), 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Fail();
  struct stat64 info;
  if (fstat64(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    // A folder opened for reading is not a file.
    ::close(fd);
    SetLastErrorCode(EISDIR);
    return false;
  }
  handle_ = fd;
  return true;
}

bool File::OpenRegularForReading(const std::u16string& path) {
  Close();
  std::string native;
  if (!NativePath(path, &native)) return false;
  int fd;
  // O_NONBLOCK: opening a FIFO for reading would wait for a writer.
  do {
    fd = ::open(native.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Fail();
  struct stat64 info;
  // The check looks at the open descriptor and not at the path, so the file examined is the very
  // one that is read later, even if the name is replaced in between.
  if (fstat64(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    SetLastErrorCode(EINVAL);
    return false;
  }
  // The flag was needed only for the open. A failure to clear it is ignored, as the descriptor is
  // already known to be a regular file.
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  handle_ = fd;
  return true;
}

bool File::CreateExclusive(const std::u16string& path, bool executable) {
  Close();
  std::string native;
  if (!NativePath(path, &native)) return false;
  // O_EXCL fails on any existing entry, a symbolic link included (it is never followed).
  const int flags = O_CLOEXEC | O_LARGEFILE | O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY;
  int fd;
  do {
    fd = ::open(native.c_str(), flags, executable ? 0777 : 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Fail();
  handle_ = fd;
  return true;
}

bool File::HeldByAnotherProcess() const {
  if (handle_ < 0) return false;
  const int fd = static_cast<int>(handle_);
  // The engine holds its database with flock(): exclusively in the Super server mode,
  // shared in the Classic modes. A shared probe fails on the first; an exclusive one on
  // the second. Either probe is released at once.
  if (::flock(fd, LOCK_SH | LOCK_NB) != 0) return errno == EWOULDBLOCK;
  // Reached only when the shared probe succeeded, so no one else holds an exclusive lock. If
  // another holder has a shared lock, this request fails with EWOULDBLOCK and the result is true;
  // if nobody holds one, it succeeds and the result is false.
  const bool shared = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::flock(fd, LOCK_UN);
  return shared;
}

bool File::IsOpen() const { return handle_ >= 0; }

void File::Close() {
  if (handle_ >= 0) {
    ::close(static_cast<int>(handle_));
    // Resetting the handle makes a second Close, such as the destructor's, do nothing. Otherwise
    // it could close an unrelated file that had been given the same descriptor number.
    handle_ = -1;
  }
}

bool File::ReadAt(uint64_t pos, void* buffer, size_t n, size_t* got) {
  const int fd = static_cast<int>(handle_);
  // pread64 leaves the current position alone, so ReadAt does not disturb a sequence of Read
  // calls. Adding done continues after a short read: pos 4096 with 100 bytes done goes on at 4196.
  return ReadUntilFull(handle_, buffer, n, got, [fd, pos](char* out, size_t count, size_t done) {
    return pread64(fd, out, count, static_cast<off64_t>(pos + done));
  });
}

bool File::Read(void* buffer, size_t n, size_t* got) {
  const int fd = static_cast<int>(handle_);
  return ReadUntilFull(handle_, buffer, n, got,
                       [fd](char* out, size_t count, size_t) { return ::read(fd, out, count); });
}

bool File::Write(const void* data, size_t n) {
  const int fd = static_cast<int>(handle_);
  // A closed handle is rejected inside WriteFully before the lambda runs, so the descriptor -1
  // never reaches write.
  return WriteFully(handle_, data, n,
                    [fd](const char* in, size_t count, size_t) { return ::write(fd, in, count); });
}

void File::WillNeed(uint64_t pos, uint64_t n) {
  if (handle_ >= 0)
    posix_fadvise64(static_cast<int>(handle_), static_cast<off64_t>(pos), static_cast<off64_t>(n), POSIX_FADV_WILLNEED);
}

bool File::WriteAt(uint64_t pos, const void* data, size_t n) {
  const int fd = static_cast<int>(handle_);
  return WriteFully(handle_, data, n, [fd, pos](const char* in, size_t count, size_t done) {
    return pwrite64(fd, in, count, static_cast<off64_t>(pos + done));
  });
}

bool File::Seek(uint64_t pos) {
  // No check for a closed handle is needed here: lseek64 rejects descriptor -1 with EBADF, which
  // Fail records.
  if (lseek64(static_cast<int>(handle_), static_cast<off64_t>(pos), SEEK_SET) < 0) return Fail();
  return true;
}

bool File::SeekEnd() {
  if (lseek64(static_cast<int>(handle_), 0, SEEK_END) < 0) return Fail();
  return true;
}

int64_t File::Size() const {
  struct stat64 info;
  // Failure is reported only through -1; the thread's last error code is not updated here.
  if (handle_ < 0 || fstat64(static_cast<int>(handle_), &info) != 0) return -1;
  return static_cast<int64_t>(info.st_size);
}

uintptr_t File::NativeHandle() const { return static_cast<uintptr_t>(handle_); }

ErrorKind LastErrorKind() {
  // ENOTDIR means that a component in the middle of the path is not a folder, so nothing can exist
  // below it and it counts as not found. Codes not listed, such as EISDIR from Open, become
  // kOther.
  switch (LastErrorCode()) {
    case 0: return ErrorKind::kNone;
    case ENOENT:
    case ENOTDIR: return ErrorKind::kNotFound;
    case EEXIST: return ErrorKind::kExists;
    case EACCES:
    case EPERM:
    case EROFS: return ErrorKind::kAccessDenied;
    default: return ErrorKind::kOther;
  }
}

bool DeleteFileAt(const std::u16string& path) {
  std::string native;
  if (!NativePath(path, &native)) return false;
  // unlink removes the name only: a symbolic link goes and its target stays, and descriptors
  // already open on the file keep working.
  if (::unlink(native.c_str()) != 0) return Fail();
  return true;
}

bool RenameReplacing(const std::u16string& from, const std::u16string& to) {
  std::string nativeFrom, nativeTo;
  if (!NativePath(from, &nativeFrom) || !NativePath(to, &nativeTo)) return false;
  // The replacement is atomic, so other processes see either the old or the new file under the
  // target name. Both paths must lie on the same file system; otherwise rename fails with EXDEV.
  if (::rename(nativeFrom.c_str(), nativeTo.c_str()) != 0) return Fail();
  return true;
}

bool IsLink(const std::u16string& path) {
  std::string native;
  struct stat64 info;
  return NativePath(path, &native) && lstat64(native.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

EntryKind EntryAt(const std::u16string& path) {
  std::string native;
  struct stat64 info;
  // lstat64 describes the link itself, so a link whose target is missing still gives kLink. Any
  // failure to examine the entry gives kNone.
  if (!NativePath(path, &native) || lstat64(native.c_str(), &info) != 0) return EntryKind::kNone;
  if (S_ISLNK(info.st_mode)) return EntryKind::kLink;
  return S_ISDIR(info.st_mode) ? EntryKind::kDirectory : EntryKind::kOther;
}

std::string NonRegularKind(const std::u16string& path) {
  std::string native;
  struct stat64 info;
  // stat64 follows links, unlike in EntryAt: a link to a FIFO is described as a FIFO, and a
  // dangling link gives an empty text.
  if (!NativePath(path, &native) || stat64(native.c_str(), &info) != 0) return {};
  if (S_ISREG(info.st_mode)) return {};
  if (S_ISDIR(info.st_mode)) return "a directory";
  if (S_ISFIFO(info.st_mode)) return "a FIFO (named pipe)";
  if (S_ISSOCK(info.st_mode)) return "a socket";
  if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) return "a device";
  return "not a regular file";
}

bool IdentityOf(const std::u16string& path, FileIdentity* identity) {
  std::string native;
  struct stat64 info;
  if (!NativePath(path, &native)) return false;
  // Following links here makes a link and its target share one identity. The output is written
  // only on success.
  if (stat64(native.c_str(), &info) != 0) return Fail();
  identity->volume = static_cast<uint64_t>(info.st_dev);
  identity->index = static_cast<uint64_t>(info.st_ino);
  return true;
}

bool FileExists(const std::u16string& path) {
  std::string native;
  struct stat64 info;
  // Links are followed, so a dangling link does not exist here, while a FIFO or a device does.
  return NativePath(path, &native) && stat64(native.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

}  // namespace platform
