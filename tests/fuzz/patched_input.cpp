/*
 * Turns a short fuzz input into a whole file and back. The base files are loaded first, since both
 * directions pick one by index modulo their number. Decoding copies the base into a reused buffer
 * and applies the records in order; encoding compares that buffer, perhaps mutated meanwhile, with
 * the same base and writes the differences as records.
 */
#include "patched_input.h"

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

uint32_t Read32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void Write32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Two changed runs closer than this are written as one patch.
constexpr size_t kJoinGap = 8;

}  // namespace

bool PatchedInput::LoadBases(const std::string& folder) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return false;
  std::vector<std::string> names;
  while (dirent* entry = readdir(dir))
    if (entry->d_name[0] != '.') names.push_back(entry->d_name);
  closedir(dir);
  // readdir gives no fixed order; sorting lets an input's first byte choose the same base in every
  // run over the same folder.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    FILE* file = std::fopen((folder + "/" + name).c_str(), "rb");
    if (!file) continue;
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
    std::fclose(file);
    if (!bytes.empty()) bases_.push_back(std::move(bytes));
  }
  return !bases_.empty();
}

const std::vector<uint8_t>& PatchedInput::Apply(const uint8_t* data, size_t size) {
  const std::vector<uint8_t>& base = bases_[size > 0 ? data[0] % bases_.size() : 0];
  const size_t limit = base.size() + kMaxGrowth;
  file_.assign(base.begin(), base.end());
  size_t at = 1;
  while (at + 8 <= size) {
    const uint32_t offset = Read32(data + at);
    if (offset == kResize) {
      file_.resize(std::min<size_t>(Read32(data + at + 4), limit));
      at += 8;
      continue;
    }
    const size_t length = static_cast<size_t>(data[at + 4]) | static_cast<size_t>(data[at + 5]) << 8;
    at += 6;
    const size_t count = std::min(length, size - at);
    // An offset past the limit becomes the limit, so nothing is copied, yet the record's bytes are
    // still skipped to reach the next one.
    const size_t begin = std::min<size_t>(offset, limit);
    const size_t end = std::min(begin + count, limit);
    if (end > file_.size()) file_.resize(end);
    std::memcpy(file_.data() + begin, data + at, end - begin);
    at += count;
  }
  // MutateFile stretches file_ to the limit before mutating, so the real size is kept here.
  fileSize_ = file_.size();
  return file_;
}

size_t PatchedInput::Encode(uint8_t index, uint8_t* out, size_t maxSize) const {
  const std::vector<uint8_t>& base = bases_[index % bases_.size()];
  size_t used = 0;
  const auto room = [&](size_t n) { return used + n <= maxSize; };
  if (!room(1)) return 0;
  out[used++] = index;
  // The size record comes first, so the patches after it land in a file already cut or grown.
  if (file_.size() != base.size()) {
    if (!room(8)) return 0;
    Write32(out + used, kResize);
    Write32(out + used + 4, static_cast<uint32_t>(file_.size()));
    used += 8;
  }
  const size_t common = std::min(file_.size(), base.size());
  // Beyond the base, the resize record gives zeros.
  const auto changed = [&](size_t j) { return j < common ? file_[j] != base[j] : file_[j] != 0; };
  size_t i = 0;
  while (i < file_.size()) {
    if (!changed(i)) {
      ++i;
      continue;
    }
    // A run of changed bytes, joined across short gaps, at most 65,535 bytes.
    size_t end = i + 1, last = i + 1;
    // With changes at 100 and 105 only, last moves from 101 to 106: one record of 6 + 6 bytes
    // instead of two of 6 + 1.
    while (end < file_.size() && end - i < 0xFFFF) {
      if (changed(end)) last = end + 1;
      else if (end - last >= kJoinGap) break;
      ++end;
    }
    const size_t length = last - i;
    if (!room(6 + length)) return 0;
    Write32(out + used, static_cast<uint32_t>(i));
    out[used + 4] = static_cast<uint8_t>(length);
    out[used + 5] = static_cast<uint8_t>(length >> 8);
    std::memcpy(out + used + 6, file_.data() + i, length);
    used += 6 + length;
    // Resumes after the last changed byte; the unchanged tail scanned beyond it is not written.
    i = last;
  }
  return used;
}
