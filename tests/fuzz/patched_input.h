// Inputs of the recovery fuzz target as patches to a few engine-made base files, so
// that an input is a few bytes and libFuzzer runs hundreds of them per second while
// every run still reads a whole database.
//
// An input: one byte that chooses the base (modulo their number), then records
//   u32 offset, u16 length, `length` bytes    the bytes written at offset
//   u32 0xFFFFFFFF, u32 size                  the file cut or grown (zeros) to size
// (little-endian). A record that is cut short ends the list; offsets and sizes beyond
// kMaxGrowth past the base are clamped.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class PatchedInput {
 public:
  static constexpr uint32_t kResize = 0xFFFFFFFFu;
  static constexpr size_t kMaxGrowth = 1 << 20;

  // Reads every regular file of `folder` (in name order) as a base; false when none.
  bool LoadBases(const std::string& folder);
  size_t BaseCount() const { return bases_.size(); }

  // The file an input stands for, in a buffer reused from run to run.
  const std::vector<uint8_t>& Apply(const uint8_t* data, size_t size);

  // A mutation of the input `data` (capacity maxSize): the file it stands for mutated by
  // `mutate` (which changes a file in place and returns its new size), written back as
  // the patches that turn the base into it. Returns the new input's size, or 0 when the
  // patches do not fit (the caller mutates the input's bytes instead).
  template <typename Mutate>
  size_t MutateFile(uint8_t* data, size_t size, size_t maxSize, Mutate mutate) {
    if (size == 0 || bases_.empty()) return 0;
    Apply(data, size);
    const size_t limit = bases_[data[0] % bases_.size()].size() + kMaxGrowth;
    file_.resize(limit);
    const size_t used = mutate(file_.data(), fileSize_, limit);
    file_.resize(used < limit ? used : limit);
    return Encode(data[0], data, maxSize);
  }

 private:
  // The patches from the base chosen by `index` to file_, written into out.
  size_t Encode(uint8_t index, uint8_t* out, size_t maxSize) const;

  std::vector<std::vector<uint8_t>> bases_;
  std::vector<uint8_t> file_;
  size_t fileSize_ = 0;
};
