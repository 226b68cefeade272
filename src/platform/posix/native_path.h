// File-system names on POSIX: the narrow form of a UTF-16 path.
#pragma once
#include <string>

namespace platform {

// Converts path to the bytes the system calls take. Returns false (and records
// EILSEQ as the last failure) when a character has no form in the narrow code set,
// or the path holds U+FFFD (bytes that were unreadable in it), so that a different
// file is never opened in its place.
bool NativePath(const std::u16string& path, std::string* out);

}  // namespace platform
