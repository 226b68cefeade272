/*
 * Stores blobs as length-prefixed records in numbered files and writes the SQL calls that read
 * them back. After Start, Write creates a file when a record needs one, appends the record, and
 * moves to the next number once the file is full. BlobPlaceMap keeps, by blob id, the place Write
 * reports, which AppendCall can turn into a call again without storing the blob twice.
 */
#include "script/rows/blob_files.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "log/log.h"
#include "platform/codepage.h"
#include "platform/paths.h"
#include "run/result_codes.h"
#include "script/text/sql_text.h"

namespace script {

namespace {

std::u16string FileName(uint32_t number) {
  std::u16string name = u"blob_data";
  for (char c : std::to_string(number)) name += static_cast<char16_t>(c);
  return name + u".dat";
}

}  // namespace

// Needs a non-empty slots_ whose size is a power of two, as the mask replaces a modulo. The probe
// ends because Insert keeps at least half of the slots free.
size_t BlobPlaceMap::SlotOf(uint64_t key) const {
  // The keys are blob ids, whose low bits barely change from row to row: mixed first.
  uint64_t mixed = key ^ (key >> 33);
  mixed *= 0xff51afd7ed558ccdULL;
  mixed ^= mixed >> 33;
  const size_t mask = slots_.size() - 1;
  size_t at = static_cast<size_t>(mixed) & mask;
  while (slots_[at].used && slots_[at].key != key) at = (at + 1) & mask;
  return at;
}

const BlobPlace* BlobPlaceMap::Find(uint64_t key) const {
  // The first key is always kept in order, and every key kept otherwise is below the last
  // one kept in order when it comes.
  if (ordered_.empty() || key > ordered_.back().key) return nullptr;
  // The test above rules out a key beyond the last, so lower_bound cannot return end(). With 10,
  // 20, 30 in order, 25 lands on 30, differs, and is looked up in slots_.
  const auto at = std::lower_bound(ordered_.begin(), ordered_.end(), key,
                                   [](const Slot& slot, uint64_t k) { return slot.key < k; });
  if (at->key == key) return &at->place;
  // Also guards SlotOf against an empty slots_.
  if (used_ == 0) return nullptr;
  const Slot& slot = slots_[SlotOf(key)];
  return slot.used ? &slot.place : nullptr;
}

// The key must be new. Growing either vector moves its slots, so a pointer from Find does not
// outlive an Insert.
void BlobPlaceMap::Insert(uint64_t key, const BlobPlace& place) {
  if (ordered_.empty() || key > ordered_.back().key) {
    ordered_.push_back(Slot{key, place, true});
    return;
  }
  // The first key here makes 64 slots; the 33rd doubles them, as 2 * 33 exceeds 64. Every key is
  // placed anew because its slot depends on the mask.
  if (2 * (used_ + 1) > slots_.size()) {
    std::vector<Slot> old(slots_.empty() ? 64 : 2 * slots_.size());
    old.swap(slots_);
    for (const Slot& slot : old)
      if (slot.used) slots_[SlotOf(slot.key)] = slot;
  }
  Slot& slot = slots_[SlotOf(key)];
  slot.key = key;
  slot.place = place;
  slot.used = true;
  ++used_;
}

// Swapping with an empty vector frees the memory, which clear() would keep. Smaller tables stay
// allocated for reuse, but their used flags must be reset or Find would return old places.
void BlobPlaceMap::Clear() {
  if (ordered_.capacity() > 1024) std::vector<Slot>().swap(ordered_);
  ordered_.clear();
  if (used_ == 0) return;
  if (slots_.size() > 1024) {
    std::vector<Slot>().swap(slots_);
  } else {
    for (Slot& slot : slots_) slot.used = false;
  }
  used_ = 0;
}

void BlobFileWriter::Start(const std::u16string& folder, const std::string& scriptFolder) {
  Close();
  folder_ = folder;
  scriptFolder_ = scriptFolder;
  callPrefix_.clear();
  number_ = 0;
  offset_ = 0;
}

// Uses the current scriptFolder_, so `place` must come from the same table's files.
void BlobFileWriter::AppendCall(const BlobPlace& place, std::string& sql) const {
  std::string path = scriptFolder_;
  path += platform::NarrowSeparator();
  path += "blob_data" + std::to_string(place.file) + ".dat";
  sql += "DATAFILE2BLOB(";
  AppendStringLiteral(sql, path);
  sql += ", '";
  char digits[24];
  sql.append(digits, std::to_chars(digits, digits + sizeof digits, place.offset).ptr);
  sql += "')";
}

int BlobFileWriter::Write(const uint8_t* data, uint32_t size, std::string& sql, BlobPlace* place) {
  if (!file_.IsOpen()) {
    if (!file_.Create(platform::JoinPath(folder_, FileName(number_)))) {
      gLog.ErrorValue("BlobFileWriter: cannot create",
                      platform::ToNarrow(FileName(number_)).c_str());
      return kWriteFailed;
    }
  }
  // Shifting out the bytes keeps the order little-endian on any host: 1000 becomes E8 03 00 00.
  const uint8_t length[4] = {static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8),
                             static_cast<uint8_t>(size >> 16), static_cast<uint8_t>(size >> 24)};
  if (!file_.Write(length, sizeof length) || (size > 0 && !file_.Write(data, size))) {
    gLog.Error("BlobFileWriter: cannot write a blob record");
    return kWriteFailed;
  }
  if (callPrefix_.empty()) {
    std::string path = scriptFolder_;
    path += platform::NarrowSeparator();
    path += "blob_data" + std::to_string(number_) + ".dat";
    callPrefix_ = "DATAFILE2BLOB(";
    AppendStringLiteral(callPrefix_, path);
    callPrefix_ += ", '";
  }
  // Remembers the length of sql, so the call can be taken back if closing the full file fails.
  const size_t mark = sql.size();
  sql += callPrefix_;
  char digits[24];
  sql.append(digits, std::to_chars(digits, digits + sizeof digits, offset_).ptr);
  sql += "')";
  if (place) *place = BlobPlace{number_, offset_};

  // Widened before the addition, so a size near the 32-bit limit cannot wrap. A 10-byte blob at
  // offset 0 puts the next record at 14.
  offset_ += uint64_t{size} + 4;
  // Tested after the write, so a record is never split and the last one may reach past the limit.
  if (offset_ >= kBlobFileLimit) {
    if (!file_.Close()) {
      gLog.Error("BlobFileWriter: cannot write a blob record");
      sql.resize(mark);
      return kWriteFailed;
    }
    callPrefix_.clear();
    ++number_;
    offset_ = 0;
  }
  return kOk;
}

bool BlobFileWriter::Close() {
  return file_.Close();
}

}  // namespace script
