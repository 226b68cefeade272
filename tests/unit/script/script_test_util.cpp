/*
 * Gives each script test an empty output folder and reads back the files written there. The
 * folder's path goes into the program's global settings, so a test calls FreshOutputFolder before
 * the code that writes.
 */
#include "script_test_util.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/codepage.h"
#include "run/run_state.h"
#include "support/firebird.h"

namespace scripttest {

std::string FreshOutputFolder(const std::string& name, bool withBlobFolder) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::path(fbtest::TempDir()) / name;
  std::error_code ec;
  // Removes what an earlier run left; a folder that does not exist is no error here.
  fs::remove_all(folder, ec);
  fs::create_directories(folder, ec);
  OutputFolder = platform::FromUtf8(folder.string());
  // Reset first, so a test without a blob folder does not inherit the previous test's.
  BlobFolder.clear();
  BlobFolderReady = false;
  if (withBlobFolder) {
    fs::create_directories(folder / "Blob", ec);
    BlobFolder = platform::FromUtf8((folder / "Blob").string());
    BlobFolderReady = true;
  }
  return folder.string();
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return "<missing>";
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

bool Exists(const std::string& path) {
  return std::filesystem::exists(path);
}

}  // namespace scripttest
