// Paths with the native separator, folders and the current directory.
#pragma once
#include <string>

namespace platform {

// '\\' on Windows, '/' elsewhere.
char16_t Separator();
char NarrowSeparator();
bool IsSeparator(char16_t c);  // either separator on Windows, '/' elsewhere

// Splits "C:\a\b.fdb" or "/a/b.fdb" into folder (with its trailing separator,
// drive included), base name and extension (with its dot). Missing parts are empty.
struct PathParts {
  std::u16string folder;
  std::u16string name;
  std::u16string extension;
};
PathParts SplitPath(const std::u16string& path);

// folder + separator (unless folder already ends with one) + name.
std::u16string JoinPath(const std::u16string& folder, const std::u16string& name);

bool IsDirectory(const std::u16string& path);
// True when path names an ordinary file (not a folder, device, pipe or socket).
bool IsRegularFile(const std::u16string& path);
bool CreateDirectoryAt(const std::u16string& path);  // one level
// Creates the folder (one level), or accepts an existing real folder; false for an entry
// that is a link (symbolic link, reparse point) or no folder, which is never followed.
bool MakeOwnDirectory(const std::u16string& path);
bool RemoveDirectoryAt(const std::u16string& path);  // an empty folder
std::u16string CurrentDirectory();
bool SetCurrentDirectoryTo(const std::u16string& path);
// The path made absolute against the current directory (no symlink resolution).
std::u16string AbsolutePath(const std::u16string& path);

}  // namespace platform
