// libFuzzer target of the whole recovery path: the input stands for a database file,
// which is recovered into a rebuild folder exactly as qyv-recover does it. With
// QYV_FUZZ_BASES naming a folder of engine-made databases, an input is a few patches
// to one of them (patched_input.h), mutated through the page mutator on the file it
// stands for; without it, an input is the file itself. QYV_FUZZ_LOG names a log file
// of every run (for looking into a finding). A run fails when the
// sanitizers report, when it hangs (libFuzzer's -timeout), when the rebuild folder
// grows beyond a small multiple of the input, or when anything is written outside
// the run's own folder.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "log/log.h"
#include "page_mutator.h"
#include "patched_input.h"
#include "plugin/qyvdll.h"
#include "plugin/recovery_driver.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace {

// Output allowed per input byte, and a fixed allowance for the scripts every folder has.
constexpr uint64_t kOutputPerInputByte = 64;
constexpr uint64_t kFixedOutput = 4u << 20;

std::string gWork;    // private folder of this process
std::string gInput;   // the database file of each run
std::string gOutput;  // the rebuild folder of each run
std::string gStart;   // the current folder at the start, where relative corpus paths lead
PatchedInput gPatched;
bool gPatches = false;  // inputs are patches to the bases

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
  char start[4096];
  if (!getcwd(start, sizeof start)) std::abort();
  gStart = start;
  gInput = gWork + "/in.fdb";
  gOutput = gWork + "/out";
  gLog.Close();
  if (const char* bases = std::getenv("QYV_FUZZ_BASES"); bases && *bases) {
    if (!gPatched.LoadBases(bases)) {
      std::fprintf(stderr, "no base database in %s\n", bases);
      std::abort();
    }
    gPatches = true;
  }
  if (const char* log = std::getenv("QYV_FUZZ_LOG"); log && *log) SetLogPath(Wide(log).c_str());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (gPatches) {
    const std::vector<uint8_t>& bytes = gPatched.Apply(data, size);
    data = bytes.data();
    size = bytes.size();
  }
  FILE* file = std::fopen(gInput.c_str(), "wb");
  if (!file) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
  std::fclose(file);
  mkdir(gOutput.c_str(), 0700);

  // The host appends one character to the input path, which the plug-in drops.
  const std::u16string input = Wide(gInput) + u"*";
  const std::u16string output = Wide(gOutput) + u"/";
  RunRecovery(input.c_str(), output.c_str());
  // The driver makes the output folder current; go back, so that the folder can be
  // removed and libFuzzer finds the corpus under the relative names it was given.
  if (chdir(gStart.c_str()) != 0) std::abort();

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

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize,
                                          unsigned int seed) {
  if (!gPatches) return MutatePages(data, size, maxSize, seed);
  // One mutation in four changes the patches' own bytes (offsets, lengths, the base).
  if (seed % 4 != 0) {
    const size_t mutated = gPatched.MutateFile(data, size, maxSize, [seed](uint8_t* file, size_t used, size_t limit) {
      return MutatePages(file, used, limit, seed / 4);
    });
    if (mutated != 0) return mutated;
  }
  return LLVMFuzzerMutate(data, size, maxSize);
}

extern "C" size_t LLVMFuzzerCustomCrossOver(const uint8_t* data1, size_t size1, const uint8_t* data2,
                                            size_t size2, uint8_t* out, size_t maxOutSize,
                                            unsigned int seed) {
  if (!gPatches) return CrossPages(data1, size1, data2, size2, out, maxOutSize, seed);
  // The patches of both on the first one's base.
  size_t used = std::min(size1, maxOutSize);
  std::memcpy(out, data1, used);
  if (size2 > 1) {
    const size_t more = std::min(size2 - 1, maxOutSize - used);
    std::memcpy(out + used, data2 + 1, more);
    used += more;
  }
  return used;
}
