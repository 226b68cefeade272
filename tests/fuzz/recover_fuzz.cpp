// libFuzzer target of the whole recovery path: the input is a database file, which is
// recovered into a rebuild folder exactly as qyv-recover does it. A run fails when the
// sanitizers report, when it hangs (libFuzzer's -timeout), when the rebuild folder
// grows beyond a small multiple of the input, or when anything is written outside
// the run's own folder.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "log/log.h"
#include "plugin/recovery_driver.h"

namespace {

// Output allowed per input byte, and a fixed allowance for the scripts every folder has.
constexpr uint64_t kOutputPerInputByte = 64;
constexpr uint64_t kFixedOutput = 4u << 20;

std::string gWork;    // private folder of this process
std::string gInput;   // the database file of each run
std::string gOutput;  // the rebuild folder of each run

std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// Total size of the files below `path`; removes them when `remove` is set.
uint64_t WalkFolder(const std::string& path, bool remove) {
  uint64_t total = 0;
  DIR* dir = opendir(path.c_str());
  if (!dir) return 0;
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string child = path + "/" + name;
    struct stat st;
    if (lstat(child.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      total += WalkFolder(child, remove);
      if (remove) rmdir(child.c_str());
    } else {
      total += static_cast<uint64_t>(st.st_size);
      if (remove) unlink(child.c_str());
    }
  }
  closedir(dir);
  return total;
}

// The names in the work folder other than the input and the output folder.
std::string StrayEntries() {
  std::string stray;
  DIR* dir = opendir(gWork.c_str());
  if (!dir) return stray;
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == ".." || name == "in.fdb" || name == "out") continue;
    stray += name + " ";
  }
  closedir(dir);
  return stray;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* base = std::getenv("QYV_FUZZ_TMP");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/qyv-fuzz.XXXXXX";
  if (!mkdtemp(pattern.data())) {
    std::perror("mkdtemp");
    std::abort();
  }
  gWork = pattern;
  gInput = gWork + "/in.fdb";
  gOutput = gWork + "/out";
  gLog.Close();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* file = std::fopen(gInput.c_str(), "wb");
  if (!file) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
  std::fclose(file);
  mkdir(gOutput.c_str(), 0700);

  // The host appends one character to the input path, which the plug-in drops.
  const std::u16string input = Wide(gInput) + u"*";
  const std::u16string output = Wide(gOutput) + u"/";
  RunRecovery(input.c_str(), output.c_str());
  // The driver makes the output folder current; leave it before it is removed.
  if (chdir(gWork.c_str()) != 0) std::abort();

  const uint64_t written = WalkFolder(gOutput, true);
  if (written > kFixedOutput + kOutputPerInputByte * size) {
    std::fprintf(stderr, "output of %llu bytes from an input of %zu bytes\n",
                 static_cast<unsigned long long>(written), size);
    std::abort();
  }
  if (const std::string stray = StrayEntries(); !stray.empty()) {
    std::fprintf(stderr, "written outside the rebuild folder: %s\n", stray.c_str());
    std::abort();
  }
  return 0;
}
