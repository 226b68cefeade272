// Folders and the current directory on POSIX.
#include "platform/paths.h"

#include <errno.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "platform/codepage.h"
#include "platform/last_error.h"
#include "platform/posix/native_path.h"

namespace platform {

// Each pathname function below converts through NativePath first and gives up when it returns
// false, leaving the EILSEQ recorded there.
char16_t Separator() { return u'/'; }
char NarrowSeparator() { return '/'; }
bool IsSeparator(char16_t c) { return c == u'/'; }

bool NativePath(const std::u16string& path, std::string* out) {
  // An embedded zero is refused as well: c_str() would end at it, so "a", zero, "b" would name the
  // file "a".
  bool replaced = false;
  *out = ToNarrow(path, &replaced);
  // U+FFFD stands for narrow bytes that could not be read: the name they spelled is lost.
  if (replaced || path.find(u'\uFFFD') != std::u16string::npos || out->find('\0') != std::string::npos) {
    SetLastErrorCode(EILSEQ);
    return false;
  }
  return true;
}

// stat64 follows links, so a link to a folder counts as a folder. A path that is missing or cannot
// be converted gives false.
bool IsDirectory(const std::u16string& path) {
  std::string native;
  struct stat64 info;
  return NativePath(path, &native) && stat64(native.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsRegularFile(const std::u16string& path) {
  std::string native;
  struct stat64 info;
  return NativePath(path, &native) && stat64(native.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool CreateDirectoryAt(const std::u16string& path) {
  std::string native;
  if (!NativePath(path, &native)) return false;
  if (::mkdir(native.c_str(), 0777) != 0) {
    SetLastErrorCode(errno);
    return false;
  }
  return true;
}

// Creates first and looks only on EEXIST, which leaves no gap between a test and the creation. An
// existing real folder counts as success.
bool MakeOwnDirectory(const std::u16string& path) {
  std::string native;
  if (!NativePath(path, &native)) return false;
  if (::mkdir(native.c_str(), 0777) == 0) return true;
  if (errno != EEXIST) {
    SetLastErrorCode(errno);
    return false;
  }
  struct stat64 info;
  // lstat64 describes the link itself; stat64 would report its target and the S_ISLNK test could
  // not succeed.
  if (lstat64(native.c_str(), &info) != 0) {
    SetLastErrorCode(errno);
    return false;
  }
  if (S_ISLNK(info.st_mode)) {
    SetLastErrorCode(ELOOP);  // a link is never followed
    return false;
  }
  if (!S_ISDIR(info.st_mode)) {
    SetLastErrorCode(ENOTDIR);
    return false;
  }
  return true;
}

bool RemoveDirectoryAt(const std::u16string& path) {
  std::string native;
  if (!NativePath(path, &native)) return false;
  if (::rmdir(native.c_str()) != 0) {
    SetLastErrorCode(errno);
    return false;
  }
  return true;
}

std::u16string CurrentDirectory() {
  std::vector<char> buffer(PATH_MAX);
  // ERANGE means that the buffer is too small, so its size doubles until the name fits; other
  // errors are recorded and give an empty string.
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) {
      SetLastErrorCode(errno);
      return std::u16string();
    }
    buffer.resize(buffer.size() * 2);
  }
  return FromNarrow(buffer.data());
}

bool SetCurrentDirectoryTo(const std::u16string& path) {
  std::string native;
  if (!NativePath(path, &native)) return false;
  if (::chdir(native.c_str()) != 0) {
    SetLastErrorCode(errno);
    return false;
  }
  return true;
}

std::u16string AbsolutePath(const std::u16string& path) {
  std::u16string full = path;
  // A relative path is first put behind the current directory, so the loop can count on a leading
  // slash and start at index 1.
  if (path.empty() || path[0] != u'/') full = JoinPath(CurrentDirectory(), path);
  // Remove "." and empty components and fold ".." into its parent, as far as the
  // text goes; the root has no parent.
  std::vector<std::u16string> parts;
  size_t start = 1;
  // For "/a/./b/../c/" the parts become a, then a b, then a, then a c. The result is "/a/c", and
  // the trailing slash is put back. Links are not consulted: "/link/.." gives "/" wherever the
  // link leads.
  while (start <= full.size()) {
    size_t end = full.find(u'/', start);
    if (end == std::u16string::npos) end = full.size();
    std::u16string part = full.substr(start, end - start);
    if (part == u"..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != u".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::u16string result;
  for (const auto& part : parts) result += u"/" + part;
  if (result.empty()) result = u"/";
  // Keep a trailing separator that the caller wrote: it marks a folder.
  if (!path.empty() && path.back() == u'/' && result.back() != u'/') result += u'/';
  return result;
}

}  // namespace platform
