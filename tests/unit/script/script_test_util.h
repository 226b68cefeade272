// Helpers of the script tests: a fresh output folder per test and file contents.
#pragma once
#include <string>

namespace scripttest {

// Makes an empty folder under the test program's temporary folder, sets OutputFolder
// (and BlobFolder, unless withBlobFolder is false) to it and returns its path.
std::string FreshOutputFolder(const std::string& name, bool withBlobFolder = true);

// The content of a file, or "<missing>".
std::string ReadFile(const std::string& path);

bool Exists(const std::string& path);

}  // namespace scripttest
