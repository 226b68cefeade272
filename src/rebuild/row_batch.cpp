#include "rebuild/row_batch.h"

#include <cfloat>
#include <cstring>

namespace rebuild {

namespace {

// Rows and message bytes sent at once: few calls, bounded memory.
constexpr size_t kBatchRows = 2000;
constexpr size_t kBatchBytes = size_t{8} << 20;
// The longest value of a varying field.
constexpr uint32_t kVaryingRoom = 32765;
// The room a text value starts with in a column that is not text itself (a date, say).
constexpr uint32_t kTextRoom = 32;

int16_t BaseType(int16_t type) { return static_cast<int16_t>(type & ~api::kSqlNullable); }

bool IsText(int16_t type) { return type == api::kSqlText || type == api::kSqlVarying; }

// The room of text values in a column: its own length when it is text.
uint32_t DescribedRoom(const api::SqlVar& described) {
  return IsText(BaseType(described.sqltype)) && described.sqllen > 0 ? static_cast<uint32_t>(described.sqllen)
                                                                      : kTextRoom;
}

}  // namespace

bool EngineDouble(int64_t exact, int scale, double* value) {
  // The engine converts the 64-bit integer to a double and divides it by the power of
  // ten, each step rounded to a double; only a build whose arithmetic rounds each step
  // to a double does the same.
#if FLT_EVAL_METHOD == 0
  static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,
                                       1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};
  if (scale < 0 || scale > 18) return false;
  const double whole = static_cast<double>(exact);
  *value = scale == 0 ? whole : whole / kPowers[scale];
  return true;
#else
  (void)exact;
  (void)scale;
  (void)value;
  return false;
#endif
}

bool RowBatch::Fits(const std::vector<Binding>& bindings) const {
  if (!formatted_ || bindings.size() != slots_.size()) return false;
  for (size_t i = 0; i < bindings.size(); ++i) {
    const Binding& need = bindings[i];
    if (need.type == 0) continue;
    const Slot& slot = slots_[i];
    if (need.type != slot.binding.type || need.scale != slot.binding.scale ||
        need.subType != slot.binding.subType || need.charSet != slot.binding.charSet)
      return false;
    if (need.type == api::kSqlText ? need.size > slot.room : need.size != slot.binding.size) return false;
  }
  return true;
}

bool RowBatch::Reformat(const std::vector<Binding>& bindings, std::string* error) {
  ReleaseFormat();
  formatted_ = false;
  for (size_t i = 0; i < slots_.size(); ++i) {
    Slot& slot = slots_[i];
    const Binding& need = bindings[i];
    if (need.type == 0) {
      if (slot.binding.type != 0) continue;
      // A column whose first values are null: text of the column's room until a value says more.
      slot.binding = Binding{api::kSqlText, 0, 0, api::kCharsetNone, 0};
      slot.room = DescribedRoom(described_[i]);
      continue;
    }
    if (need.type == api::kSqlText) {
      uint32_t room = DescribedRoom(described_[i]);
      if (slot.binding.type == api::kSqlText && slot.binding.charSet == need.charSet) {
        if (slot.room > room) room = slot.room;
        // Text that outgrows its room: twice the room, so a column of growing values
        // changes its format a few times only.
        if (need.size > room) room = room * 2;
      }
      if (need.size > room) room = need.size;
      slot.room = room < kVaryingRoom ? room : kVaryingRoom;
    }
    slot.binding = need;
  }
  formatted_ = Layout(error);
  return formatted_;
}

void RowBatch::Begin(const RowOrigin& origin) {
  const size_t at = messages_.size();
  messages_.resize(at + step_);
  unsigned char* message = &messages_[at];
  std::memset(message, 0, step_);
  const int16_t null = -1;
  for (const Slot& slot : slots_) std::memcpy(message + slot.nullOffset, &null, sizeof null);
  origins_.push_back(origin);
}

char* RowBatch::Field(size_t column) { return FieldOf(origins_.size() - 1, column); }

char* RowBatch::FieldOf(size_t row, size_t column) {
  unsigned char* message = &messages_[row * step_];
  const int16_t present = 0;
  std::memcpy(message + slots_[column].nullOffset, &present, sizeof present);
  return reinterpret_cast<char*>(message + slots_[column].offset);
}

void RowBatch::SetValue(size_t column, const char* data, size_t size) {
  char* field = Field(column);
  if (slots_[column].binding.type == api::kSqlText) {
    const uint16_t length = static_cast<uint16_t>(size);
    std::memcpy(field, &length, sizeof length);
    field += sizeof length;
  }
  if (size != 0) std::memcpy(field, data, size);
}

void RowBatch::DropLast() {
  if (origins_.empty()) return;
  origins_.pop_back();
  messages_.resize(messages_.size() - step_);
}

bool RowBatch::full() const { return origins_.size() >= kBatchRows || messages_.size() >= kBatchBytes; }

size_t RowBatch::Execute(const Failed& failed, const Renew& renew) {
  const size_t count = origins_.size();
  if (count == 0) return 0;
  std::string error;
  size_t inserted = 0;
  state_.assign(count, 0);
  const Sent sent = SendAll(count, &state_, &error);
  if (sent == Sent::kAll) {
    inserted = count;
  } else if (sent == Sent::kUnknown) {
    for (size_t i = 0; i < count; ++i) failed(origins_[i], error);
  } else {
    // The rows that failed (or, after rows undone as a whole, every row) run on their
    // own: the engine's message then names the row, and the others stay in.
    const bool whole = sent == Sent::kNone;
    for (size_t i = 0; i < count; ++i) {
      if (!whole && state_[i] != 0) {
        ++inserted;
        continue;
      }
      if ((whole && !renew(i, &error)) || !SendOne(i, &error))
        failed(origins_[i], error);
      else
        ++inserted;
    }
  }
  Finish();
  Discard();
  return inserted;
}

}  // namespace rebuild
