// The parts of path handling that only look at characters.
#include "platform/paths.h"

namespace platform {

namespace {

bool IsDriveLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

// Length of a leading "X:" drive, which only Windows paths have.
size_t DriveLength(const std::u16string& path) {
  if (Separator() == u'\\' && path.size() >= 2 && path[1] == u':' && IsDriveLetter(path[0])) return 2;
  return 0;
}

}  // namespace

PathParts SplitPath(const std::u16string& path) {
  size_t folderEnd = DriveLength(path);
  // Scans backwards for the last separator and stops at the drive: "/a/b.fdb" gives the folder
  // "/a/", and "C:b.fdb" on Windows gives "C:".
  for (size_t i = path.size(); i > folderEnd; --i) {
    if (IsSeparator(path[i - 1])) {
      folderEnd = i;
      break;
    }
  }
  PathParts parts;
  parts.folder = path.substr(0, folderEnd);
  std::u16string rest = path.substr(folderEnd);
  // Searching only behind the folder keeps dots in folder names out. The last dot decides:
  // "a.tar.gz" gives "a.tar" and ".gz".
  size_t dot = rest.rfind(u'.');
  if (dot == std::u16string::npos) {
    parts.name = rest;
  } else {
    parts.name = rest.substr(0, dot);
    parts.extension = rest.substr(dot);
  }
  return parts;
}

std::u16string JoinPath(const std::u16string& folder, const std::u16string& name) {
  if (folder.empty()) return name;
  std::u16string joined = folder;
  // A bare drive gets no separator, because "C:x" is relative to the drive's current directory
  // while "C:\x" starts at its root.
  bool endsWithSeparator = IsSeparator(folder.back()) || folder.size() == DriveLength(folder);
  if (!endsWithSeparator) joined += Separator();
  joined += name;
  return joined;
}

}  // namespace platform
