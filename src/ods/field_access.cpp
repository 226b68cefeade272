// Column values of the current row: where a value lies (stored formats or computed
// offsets), how it is handed out per program type code, and the search by value.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "log/log.h"
#include "ods/database_pages.h"
#include "ods/layout.h"
#include "ods/ods_version.h"
#include "ods/stored_value.h"
#include "ods/table.h"
#include "run/run_state.h"

namespace {

constexpr size_t kLocateScratchSize = 65536;
constexpr uint8_t kBlank = 0x20;

// The casts through a signed type of the stored width extend the sign: a 2-byte 0xFFFF becomes -1,
// not 65535.
int64_t SignedValue(const uint8_t* at, uint16_t rdbType) {
  switch (rdbType) {
    case kRdbShort: return static_cast<int16_t>(ods::Get16(at));
    case kRdbLong: return static_cast<int32_t>(ods::Get32(at));
    case kRdbInt64: return static_cast<int64_t>(ods::Get64(at));
    default: return 0;
  }
}

// Bytes of a key of a column of that type code that Locate compares (texts aside).
size_t KeyWidth(uint16_t typeCode) {
  // NUMERIC and DECIMAL take 10 bytes because GetFieldValue hands them out as an 8-byte integer
  // followed by a 2-byte scale.
  switch (typeCode) {
    case kTypeSmallint: return 2;
    case kTypeDouble: return 8;
    case kTypeNumeric:
    case kTypeDecimal: return 10;
    default: return 4;
  }
}

void LogTextBeyondRecord() {
  gLog.Log("[ERROR] CTable::GetFieldValue: error: field end grather then record end");
}

}  // namespace

// Derives the program's type code from the stored type and subtype. Anything unmatched keeps
// kTypeUnknown, for which LookupKey makes no key.
void CTable::KindOfType(FieldInfo& column) {
  column.typeCode = kTypeUnknown;
  switch (column.rdbType) {
    case kRdbText: column.typeCode = kTypeChar; break;
    case kRdbShort:
    case kRdbLong:
      // The subtype is tested before the width, so a 2-byte column of subtype 1 becomes NUMERIC
      // and is handed out with its scale, not as a plain SMALLINT.
      column.typeCode = column.subType == 1   ? kTypeNumeric
                        : column.subType == 2 ? kTypeDecimal
                        : column.rdbType == kRdbShort ? kTypeSmallint
                                                      : kTypeInteger;
      break;
    case kRdbInt64:
      // Subtype 0 counts as NUMERIC too, so a plain 64-bit column uses the 10-byte form of value
      // and scale.
      column.typeCode = (column.subType == 0 || column.subType == 1) ? kTypeNumeric
                        : column.subType == 2                         ? kTypeDecimal
                                                                      : kTypeUnknown;
      break;
    case kRdbFloat: column.typeCode = kTypeFloat; break;
    case kRdbDouble: column.typeCode = kTypeDouble; break;
    case kRdbDate: column.typeCode = kTypeDate; break;
    case kRdbTime: column.typeCode = kTypeTime; break;
    case kRdbTimestamp: column.typeCode = kTypeTimestamp; break;
    case kRdbVarying: column.typeCode = kTypeVarchar; break;
    case kRdbBlob: column.typeCode = kTypeBlob; break;
    case kRdbOneByte:
    case kRdbBoolean: column.typeCode = kTypeBoolean; break;
    case kRdbInt128: column.typeCode = kTypeInt128; break;
    case kRdbDecfloat16: column.typeCode = kTypeDecfloat16; break;
    case kRdbDecfloat34: column.typeCode = kTypeDecfloat34; break;
    case kRdbTimeTz: column.typeCode = kTypeTimeTz; break;
    case kRdbTimestampTz: column.typeCode = kTypeTimestampTz; break;
    default: break;
  }
}

// For a VARYING column this is the declared text length without its 2-byte length prefix;
// LayoutColumns and GetFieldValue add those 2 bytes themselves.
uint32_t CTable::StorageWidth(const FieldInfo& column) {
  switch (column.rdbType) {
    case kRdbShort: return 2;
    case kRdbQuad:
    case kRdbInt64:
    case kRdbDouble:
    case kRdbTimestamp:
    case kRdbBlob:
    case kRdbDecfloat16:
    case kRdbTimeTz: return 8;
    case kRdbTimestampTz: return 12;
    case kRdbInt128:
    case kRdbDecfloat34: return 16;
    case kRdbText:
    case kRdbVarying: return column.length;
    case kRdbOneByte:
    case kRdbBoolean: return 1;
    default: return 4;
  }
}

bool CTable::AlignedTo8(uint16_t rdbType) {
  return rdbType == kRdbInt128 || rdbType == kRdbDecfloat16 || rdbType == kRdbDecfloat34 ||
         rdbType == kRdbTimeTz || rdbType == kRdbTimestampTz;
}

// Computes offsets for rows that have no usable stored format. They count from the end of the
// null-flag area, so readers add NullAreaSize(). For example, a SMALLINT at 0 followed by an
// INTEGER puts the latter at 4 (2 rounded up), and a VARCHAR(10) after that at 8. A break returns
// early and leaves the later offsets as they were.
void CTable::LayoutColumns() {
  std::vector<FieldInfo>& columns = properties.columns;
  if (columns.empty()) return;
  columns[0].offset = 0;
  const uint32_t nullArea = properties.NullAreaSize();
  const bool blobsOn8 = ods::CurrentOds().blobAlign8;
  for (size_t i = 1; i < columns.size(); ++i) {
    if (BreakRaised()) return;
    FieldInfo& column = columns[i];
    const FieldInfo& previous = columns[i - 1];
    if (column.computed) {
      column.offset = previous.offset;
      continue;
    }
    uint32_t offset = previous.offset + StorageWidth(previous) + (previous.rdbType == kRdbVarying ? 2 : 0);
    if (column.rdbType == kRdbShort || column.rdbType == kRdbVarying) offset = (offset + 1) & ~1u;
    if (column.rdbType != kRdbShort && column.rdbType != kRdbText && column.rdbType != kRdbVarying) {
      offset = (offset + 3) & ~3u;
    }
    if ((blobsOn8 && column.rdbType == kRdbBlob) || AlignedTo8(column.rdbType)) {
      // The rounding applies to the position in the record, not to the offset: with a null area of
      // 4 and an offset of 8, position 12 rounds up to 16 and the offset becomes 12.
      offset = ((nullArea + offset + 7) & ~7u) - nullArea;
    }
    // Offsets are kept in 16 bits. Without the clamp, 65540 would wrap to 4 and point at an
    // earlier column's bytes.
    column.offset = static_cast<uint16_t>(std::min<uint32_t>(offset, 0xFFFF));
  }
}

// A null result means that there are no formats, or that they are exact and none has the row's
// number. ValuePosition and GetFieldValue then fall back on the offsets from LayoutColumns.
const TableFormat* CTable::RowFormat() const {
  const std::vector<TableFormat>& formats = properties.formats;
  if (formats.empty()) return nullptr;
  // The stored format of the row's number; when none has it, the entry at that
  // position, or else the last one.
  const uint8_t number = RecordFormat();
  for (const TableFormat& candidate : formats) {
    if (candidate.formatNumber == number) return &candidate;
  }
  if (properties.formatsExact) return nullptr;
  // With five formats and no match, number 3 takes the third entry, while 0 or 9 takes the last.
  return (number >= 1 && number <= formats.size()) ? &formats[number - 1] : &formats.back();
}

// Null also covers a field id past the end of the descriptors, as for a column added after the
// format was made. Callers treat both cases as a value the row does not hold.
const FieldDescriptor* CTable::StoredField(const TableFormat& format, uint32_t fieldId) {
  if (fieldId >= format.descriptors.size()) return nullptr;
  const FieldDescriptor& d = format.descriptors[fieldId];
  // The engine writes an all-zero descriptor for a field that the format does not hold
  // (a dropped column); no value starts inside the null-flag area.
  if (d.dataType == ods::kDtypeUnknown && d.offset == 0) return nullptr;
  return &d;
}

const StoredDefault* CTable::DefaultForRow(const TableFormat& rowFormat, uint32_t fieldId,
                                           const TableFormat** holder) const {
  // As the engine does: the default of the first format, from the row's own on, that
  // stores one for the field.
  const StoredDefault* found = nullptr;
  for (const TableFormat& format : properties.formats) {
    if (format.formatNumber < rowFormat.formatNumber) continue;
    // The formats need not be sorted, so the lowest suitable number is kept. For a row of format 2
    // and defaults in formats 5, 3 and 4 in that order, 5 is taken first, 3 replaces it and 4 is
    // passed over. `*holder` is read only once something was found, so callers need not set it.
    if (found != nullptr && format.formatNumber >= (*holder)->formatNumber) continue;
    if (const StoredDefault* entry = format.DefaultOf(fieldId)) {
      found = entry;
      *holder = &format;
    }
  }
  return found;
}

// The position counts from the start of the record, null-flag area included. False means that the
// row's format holds no such field, and leaves `*position` untouched.
bool CTable::ValuePosition(const FieldInfo& column, uint32_t* position) const {
  const TableFormat* format = RowFormat();
  if (format == nullptr) {
    *position = properties.NullAreaSize() + column.offset;
    return true;
  }
  const FieldDescriptor* stored = StoredField(*format, column.fieldId);
  if (stored == nullptr) return false;
  *position = stored->offset;
  return true;
}

// Null has several meanings here: no record, a field that the row does store, or a missing field
// without a default. FieldIsNull therefore checks the format first. The returned pointers lead
// into `properties.formats` and last no longer than it stays unchanged.
const FieldDescriptor* CTable::MissingFieldDefault(const FieldInfo& column, const uint8_t** value) const {
  if (recordBuffer.empty()) return nullptr;
  const TableFormat* format = RowFormat();
  if (format == nullptr || StoredField(*format, column.fieldId) != nullptr) return nullptr;
  const TableFormat* holder = nullptr;
  const StoredDefault* entry = DefaultForRow(*format, column.fieldId, &holder);
  if (entry == nullptr) return nullptr;
  if (value != nullptr) *value = holder->defaultValues.data() + entry->descriptor.offset;
  return &entry->descriptor;
}

// The row's null flags are consulted for a field that its format holds, or when there is no
// format. A field missing from the format is null unless a stored default stands in for it.
bool CTable::FieldIsNull(const FieldInfo& column) const {
  const TableFormat* format = RowFormat();
  if (format == nullptr || StoredField(*format, column.fieldId) != nullptr) return IsNull(column.fieldId);
  return MissingFieldDefault(column, nullptr) == nullptr;
}

// One bit per field, lowest bit first: field 10 is bit 2 of byte 1, and a set bit means null. A
// field beyond the null area or the buffer is reported as not null.
bool CTable::IsNull(uint32_t fieldNumber) const {
  if (recordBuffer.empty()) return false;
  const uint32_t byte = fieldNumber / 8;
  if (byte >= properties.NullAreaSize() || byte >= recordBuffer.size()) return false;
  return (recordBuffer[byte] >> (fieldNumber % 8)) & 1;
}

int CTable::GetField(uint32_t index, void* destination) {
  if (atEnd) return kNotFound;
  if (index >= properties.columns.size()) return kBadArgument;
  return GetFieldValue(properties.columns[index], destination);
}

// Finds the value by the row's format, or by computed offsets without one, and writes it in the
// form its type code calls for. The destination must hold that form, which is 10 bytes for NUMERIC
// and DECIMAL. The null flag is not looked at; FieldIsNull answers that question.
int CTable::GetFieldValue(const FieldInfo& column, void* destination) {
  if (recordBuffer.empty()) return kNotFound;
  uint32_t position = 0;
  const FieldDescriptor* stored = nullptr;
  if (const TableFormat* format = RowFormat()) {
    stored = StoredField(*format, column.fieldId);
    if (stored == nullptr) {
      // A field added after the row was written: its stored default, or nothing.
      const TableFormat* holder = nullptr;
      const StoredDefault* entry = DefaultForRow(*format, column.fieldId, &holder);
      if (entry == nullptr) return kNotFound;
      const uint32_t size = static_cast<uint32_t>(holder->defaultValues.size());
      return ods::ConvertStoredValue(entry->descriptor, holder->defaultValues.data(), size, size,
                                     entry->descriptor.offset, column, destination);
    }
    position = stored->offset;
    // A value written before the column's type, length or scale changed.
    if (ods::StoredTypeKnown(*stored) && !ods::StoredAsColumn(*stored, column)) {
      return ods::ConvertStoredValue(*stored, recordBuffer.data(), recordLength, recordCapacity, position,
                                     column, destination);
    }
  } else {
    position = properties.NullAreaSize() + column.offset;
  }
  // The 64-bit width keeps the sum with `position` from wrapping. This bound is the capacity;
  // texts are tested again below against `recordLength`.
  const uint64_t width = StorageWidth(column) + (column.rdbType == kRdbVarying ? 2 : 0);
  if (position + width > recordCapacity) return kNotFound;
  const uint8_t* at = recordBuffer.data() + position;
  uint8_t* out = static_cast<uint8_t*>(destination);
  if (column.isArray) {
    std::memcpy(out, at, 8);
    return kOk;
  }
  switch (column.typeCode) {
    case kTypeChar: {
      if (BreakRaised()) return kBreak;
      const uint32_t n = column.length;
      if (position + n > recordLength) {
        LogTextBeyondRecord();
        return kNotFound;
      }
      ods::CopyValueText(at, n, reinterpret_cast<char*>(out));
      return kOk;
    }
    case kTypeVarchar: {
      if (BreakRaised()) return kBreak;
      const uint32_t n = ods::Get16(at);
      if (position + 2 + n > recordLength) {
        LogTextBeyondRecord();
        return kNotFound;
      }
      // A stored length beyond the declared one is damage; the destination holds no more.
      if (n > column.length) {
        gLog.Printf("[ERROR] CTable::GetFieldValue: %s: stored length %u exceeds the declared %u",
                    column.name, n, column.length);
        return kNotFound;
      }
      ods::CopyValueText(at + 2, n, reinterpret_cast<char*>(out));
      return kOk;
    }
    case kTypeSmallint: std::memcpy(out, at, 2); return kOk;
    case kTypeInteger:
    case kTypeFloat:
    case kTypeDate:
    case kTypeTime: std::memcpy(out, at, 4); return kOk;
    case kTypeDouble:
    case kTypeTimestamp:
    case kTypeBlob: std::memcpy(out, at, 8); return kOk;
    case kTypeBoolean: out[0] = at[0]; return kOk;
    case kTypeDecfloat16:
    case kTypeTimeTz: std::memcpy(out, at, 8); return kOk;
    case kTypeTimestampTz: std::memcpy(out, at, 12); return kOk;
    case kTypeInt128:
    case kTypeDecfloat34: std::memcpy(out, at, 16); return kOk;
    case kTypeBigint:
      std::memset(out, 0, 9);
      std::memcpy(out, at, 8);
      return kOk;
    case kTypeNumeric:
    case kTypeDecimal: {
      std::memset(out, 0, 9);
      // The integer is widened to 8 bytes whatever its stored size: a 2-byte 0xFF85 with scale -2
      // gives -123 and then -2, which stands for -1.23.
      ods::Put64(out, static_cast<uint64_t>(SignedValue(at, column.rdbType)));
      ods::Put16(out + 8, static_cast<uint16_t>(column.scale));
      return kOk;
    }
    default: return kOk;
  }
}

// Turns a value into map key bytes. LookupOf uses it for the rows and Locate for the wanted value,
// so both sides have to pass through the same normalisation. For NUMERIC and DECIMAL the scale is
// part of the key: 15 with scale -1 does not match 150 with scale -2. False means that the value
// cannot be matched, as with NaN or a type not listed.
bool CTable::LookupKey(const FieldInfo& field, const char* value, size_t textLength, std::string* key) {
  switch (field.typeCode) {
    case kTypeChar:
    case kTypeVarchar: key->assign(value, textLength); return true;
    case kTypeSmallint:
    case kTypeInteger:
    case kTypeNumeric:
    case kTypeDecimal: key->assign(value, KeyWidth(field.typeCode)); return true;
    case kTypeFloat: {
      float f;
      std::memcpy(&f, value, 4);
      if (std::isnan(f)) return false;
      // Equal values, one key: -0 equals 0.
      const double d = f == 0 ? 0.0 : static_cast<double>(f);
      key->assign(reinterpret_cast<const char*>(&d), sizeof d);
      return true;
    }
    case kTypeDouble: {
      double d;
      std::memcpy(&d, value, 8);
      if (std::isnan(d)) return false;
      // Negative zero equals zero but differs in its sign bit, so without this step the two would
      // get different keys.
      if (d == 0) d = 0.0;
      key->assign(reinterpret_cast<const char*>(&d), sizeof d);
      return true;
    }
    default: return false;
  }
}

// Returns an index from value to row positions, built by walking the whole table and reused until
// the table changes. Building moves the cursors and leaves the table at its end, so a caller must
// save its position first. Null means that a break was raised.
const CTable::ColumnLookup* CTable::LookupOf(uint32_t column) {
  const FieldInfo& field = properties.columns[column];
  if (lookups_.size() < properties.columns.size()) lookups_.resize(properties.columns.size());
  ColumnLookup& lookup = lookups_[column];
  // These are the properties the index was built from; a difference in any of them forces a new
  // walk. The last test keeps a lookup without blocks from passing as built.
  const bool current = lookup.blocks == properties.blocks.data() && lookup.blockCount == properties.blocks.size() &&
                       lookup.typeCode == field.typeCode && lookup.offset == field.offset &&
                       lookup.length == field.length && lookup.fieldId == field.fieldId &&
                       lookup.nullBytes == properties.nullBytes && lookup.formatCount == properties.formats.size() &&
                       lookup.deletedRows == deletedRows && lookup.walkFirst == walkFirst_ &&
                       lookup.walkCount == walkCount_ && lookup.blocks != nullptr;
  if (current) return &lookup;

  lookup = ColumnLookup();
  // A declared length of 32767 needs exactly the 65536 bytes of the default size; a longer one
  // makes the buffer grow.
  const size_t needed = std::max<size_t>(kLocateScratchSize, 2 * static_cast<size_t>(field.length) + 2);
  if (locateScratch.size() < needed) locateScratch.assign(needed, 0);
  char* value = reinterpret_cast<char*>(locateScratch.data());
  std::string key;
  uint32_t ordinal = 0;
  for (int r = MoveFirst(true); !atEnd; r = MoveNext(true)) {
    if (r == kBreak || BreakRaised()) return nullptr;
    if (r >= 0) {
      // Clears what the previous row left, so that a value that fills fewer bytes does not pick up
      // old ones in its key.
      std::memset(value, 0, 16);
      const int got = GetField(column, value);
      if (got == kBreak) return nullptr;
      const bool text = field.typeCode == kTypeChar || field.typeCode == kTypeVarchar;
      if (got == kOk && LookupKey(field, value, text ? std::strlen(value) : 0, &key))
        lookup.rows[key].push_back(RowPosition{pageCursor.Index(), slotCursor.Index(), ordinal});
      // Counts each row that was read, also one whose value gave no key, so the ordinal is the
      // row's place in the walk from 0, not among the indexed rows.
      ++ordinal;
    }
  }
  // Recorded after a complete walk. A break returns before this point, so a partly filled index
  // does not get the marks of a current one.
  lookup.typeCode = field.typeCode;
  lookup.offset = field.offset;
  lookup.length = field.length;
  lookup.fieldId = field.fieldId;
  lookup.blocks = properties.blocks.data();
  lookup.blockCount = properties.blocks.size();
  lookup.nullBytes = properties.nullBytes;
  lookup.formatCount = properties.formats.size();
  lookup.deletedRows = deletedRows;
  lookup.walkFirst = walkFirst_;
  lookup.walkCount = walkCount_;
  return &lookup;
}

// Puts the cursors on an indexed row and reads it. `atEnd` is cleared first because GetField
// refuses to read while it is set; a failure leaves it cleared, and Locate sets it again.
bool CTable::MoveToRow(const RowPosition& row) {
  atEnd = false;
  pageCursor.MoveTo(row.block);
  if (!LoadCurrentBlock()) return false;
  // The block has to be loaded before the slot cursor is reset and moved, since the slots are
  // those of the loaded page.
  ResetSlotCursor();
  slotCursor.MoveTo(row.slot);
  // The bytes of the page that rows decoded before cover stay marked: an indexed row
  // overlaps none of them, since the walk that indexed it decoded them all in order.
  return ReadRecord() == kOk;
}

// Finds the first row from the starting point on whose column equals the key. On kOk the cursors
// stand on that row and its record is read; a failed search leaves `atEnd` set. The current row
// itself is included when `fromStart` is false, so a caller looking for the next match must move
// on first.
int CTable::Locate(uint32_t column, const void* key, bool fromStart, uint32_t* ordinal) {
  if (BreakRaised()) return kBreak;
  if (column >= properties.columns.size()) {
    if (fromStart && MoveFirst(true) == kBreak) return kBreak;
    return kNotFound;
  }
  // Where the search starts: the first row, or the current one.
  RowPosition from;
  if (!fromStart) {
    if (atEnd || pageCursor.IsEmpty()) return kNotFound;
    // Saved before LookupOf is called, because building the index moves both cursors.
    from.block = pageCursor.Index();
    from.slot = slotCursor.Index();
  }
  const FieldInfo& field = properties.columns[column];
  // A CHAR key is compared without its trailing blanks.
  std::string wanted;
  const bool text = field.typeCode == kTypeChar || field.typeCode == kTypeVarchar;
  size_t keyLength = 0;
  if (text) {
    const uint8_t* keyBytes = static_cast<const uint8_t*>(key);
    keyLength = std::strlen(static_cast<const char*>(key));
    if (field.typeCode == kTypeChar) {
      while (keyLength > 0 && keyBytes[keyLength - 1] == kBlank) --keyLength;
    }
  }
  char keyValue[16] = {};
  // The caller's key must supply KeyWidth bytes, for instance 10 for a NUMERIC. The largest width
  // fits the 16-byte buffer.
  if (!text) std::memcpy(keyValue, key, KeyWidth(field.typeCode));
  const bool comparable = LookupKey(field, text ? static_cast<const char*>(key) : keyValue, keyLength, &wanted);

  const ColumnLookup* lookup = LookupOf(column);
  if (lookup == nullptr) return kBreak;
  // Set here because a reused index leaves the cursors and `atEnd` as they were; the early returns
  // below then report the end consistently.
  atEnd = true;
  if (!comparable) return kNotFound;
  const auto found = lookup->rows.find(wanted);
  if (found == lookup->rows.end()) return kNotFound;
  const std::vector<RowPosition>& rows = found->second;
  // The positions were added in walk order, and the search needs them ascending by block, then
  // slot. From block 2, slot 5, the list (1,7), (2,5), (3,0) starts at (2,5).
  auto row = std::lower_bound(rows.begin(), rows.end(), from, [](const RowPosition& a, const RowPosition& b) {
    return a.block != b.block ? a.block < b.block : a.slot < b.slot;
  });
  for (; row != rows.end(); ++row) {
    if (BreakRaised()) return kBreak;
    // A row that can no longer be read is passed over and the next one with the same value is
    // tried.
    if (MoveToRow(*row)) {
      if (ordinal != nullptr) *ordinal = row->ordinal;
      return kOk;
    }
  }
  // Needed again after the loop, since each failed MoveToRow has cleared it.
  atEnd = true;
  return kNotFound;
}
