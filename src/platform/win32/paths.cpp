// Folders and the current directory on Win32.
#include "platform/paths.h"

#include <windows.h>

#include <vector>

#include "platform/last_error.h"
#include "platform/win32/wide.h"

namespace platform {

char16_t Separator() { return u'\\'; }
char NarrowSeparator() { return '\\'; }
// Win32 takes both slashes in paths, so both count as separators although Separator() gives only
// the backslash.
bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

bool IsDirectory(const std::u16string& path) {
  DWORD attributes = ::GetFileAttributesW(Wide(path));
  // The invalid value has every bit set and would pass the directory test by itself, so it is
  // excluded first.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IsRegularFile(const std::u16string& path) {
  // Device names (\\.\..., CON, NUL) have no attributes or carry the device bit.
  if (path.rfind(u"\\\\.\\", 0) == 0) return false;
  DWORD attributes = ::GetFileAttributesW(Wide(path));
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

bool CreateDirectoryAt(const std::u16string& path) {
  if (!::CreateDirectoryW(Wide(path), nullptr)) {
    SetLastErrorCode(static_cast<int>(::GetLastError()));
    return false;
  }
  return true;
}

// Creates first and examines the entry only when the name is taken. An existing folder that is no
// reparse point counts as success.
bool MakeOwnDirectory(const std::u16string& path) {
  if (::CreateDirectoryW(Wide(path), nullptr)) return true;
  // Kept in a variable because the attribute query below can replace the thread's error.
  const DWORD error = ::GetLastError();
  if (error != ERROR_ALREADY_EXISTS) {
    SetLastErrorCode(static_cast<int>(error));
    return false;
  }
  const DWORD attributes = ::GetFileAttributesW(Wide(path));
  // A junction or symbolic link is a reparse point: it is never followed.
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    // One code stands for a plain file, a link and an entry whose attributes cannot be read.
    SetLastErrorCode(ERROR_CANT_ACCESS_FILE);
    return false;
  }
  return true;
}

bool RemoveDirectoryAt(const std::u16string& path) {
  if (!::RemoveDirectoryW(Wide(path))) {
    SetLastErrorCode(static_cast<int>(::GetLastError()));
    return false;
  }
  return true;
}

std::u16string CurrentDirectory() {
  std::vector<wchar_t> buffer(MAX_PATH + 1);
  for (;;) {
    DWORD n = ::GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
    if (n == 0) {
      SetLastErrorCode(static_cast<int>(::GetLastError()));
      return std::u16string();
    }
    // On success n excludes the terminator; otherwise it is the size needed with it. A folder name
    // of 300 units returns 301 at first, and the second call has room for 302. The loop repeats if
    // the folder changes to a longer one in between.
    if (n < buffer.size()) return FromWide(buffer.data(), n);
    buffer.resize(n + 1);
  }
}

bool SetCurrentDirectoryTo(const std::u16string& path) {
  if (!::SetCurrentDirectoryW(Wide(path))) {
    SetLastErrorCode(static_cast<int>(::GetLastError()));
    return false;
  }
  return true;
}

std::u16string AbsolutePath(const std::u16string& path) {
  // GetFullPathNameW fails on an empty string, so this case is answered here.
  if (path.empty()) return CurrentDirectory();
  std::vector<wchar_t> buffer(MAX_PATH + 1);
  for (;;) {
    DWORD n = ::GetFullPathNameW(Wide(path), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    if (n == 0) {
      SetLastErrorCode(static_cast<int>(::GetLastError()));
      // On failure the caller gets its own path back unchanged, with the error recorded, and not
      // an empty string.
      return path;
    }
    if (n < buffer.size()) return FromWide(buffer.data(), n);
    buffer.resize(n + 1);
  }
}

}  // namespace platform
