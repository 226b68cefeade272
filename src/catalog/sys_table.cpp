/*
 * Serves the rows of a system table from memory. The constructor picks the built-in columns and
 * lays them out; Open then finds the table's blocks and copies each page into one buffer, from
 * which LoadBlockPage hands pages to the base cursor. The read functions fetch one column of the
 * current row into a shared scratch buffer and convert it by the column's type code. Each fetch
 * overwrites that scratch, so a value is copied out before the next one. Code that changes the
 * columns or the null-flag area must call LayOut before reading again.
 */
#include "catalog/sys_table.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "catalog/catalog.h"
#include "catalog/system_layout.h"
#include "log/log.h"
#include "ods/database_pages.h"
#include "ods/layout.h"
#include "run/run_state.h"

namespace {

// Stands in for an id that has no description, so definition_ can be dereferenced without a test;
// such a table has no columns.
const catalog::SystemTableDef kNoDefinition{0, "", nullptr, 0};

// Extra room after the longest text in the value scratch: numeric values take 10
// bytes, and GetFieldValue zeroes 9 before it stores 8.
constexpr size_t kScratchSlack = 16;

// Capacity includes the terminator, and a capacity of 0 writes nothing.
void CopyText(const char* text, char* out, size_t capacity) {
  if (capacity == 0) return;
  size_t n = 0;
  while (n + 1 < capacity && text[n] != '\0') ++n;
  // A cut through a doubled apostrophe would leave a lone one, which ends the
  // literal the text is placed in: drop the odd apostrophe.
  if (text[n] != '\0') {
    // Counts the run of apostrophes just before the cut. With capacity 5, the text abc''d is first
    // cut to abc' with a run of 1, so the result is abc. With capacity 6 the run is 2, a whole
    // pair, and abc'' is kept.
    size_t quotes = 0;
    while (quotes < n && text[n - 1 - quotes] == '\'') ++quotes;
    if (quotes % 2 != 0) --n;
  }
  std::memcpy(out, text, n);
  out[n] = '\0';
}

}  // namespace

CSysTable::CSysTable(uint16_t relationId) {
  const catalog::SystemTableDef* definition = catalog::SystemTableDefOf(relationId);
  definition_ = definition != nullptr ? definition : &kNoDefinition;
  nameLength = catalog::NameLength(OdsMajor, OdsType);
  std::strncpy(properties.name, definition_->name, sizeof properties.name - 1);
  properties.relationId = relationId;
  properties.systemFlag = 1;
  if (relationId >= 1) {
    // Pages are assigned in pairs by relation id: relation 1 has pointer page 6 and index root
    // page 7, relation 5 has 14 and 15. Id 0 is excluded because the subtraction would wrap
    // around.
    properties.stdPointerPage = 6 + 2 * (relationId - 1u);
    properties.stdIndexRootPage = 7 + 2 * (relationId - 1u);
  }
  properties.nullBytes = 0;
  UseBuiltInColumns();
}

// Inside a destructor the call resolves to this class's own Close, so the page copy is released
// even when a subclass object is destroyed.
CSysTable::~CSysTable() { Close(); }

void CSysTable::UseBuiltInColumns() {
  properties.columns = catalog::BuiltInColumns(*definition_, nameLength);
  // Drops a null-flag size that ApplyDescription may have set; it has to happen before LayOut,
  // which uses the area size.
  properties.nullBytes = 0;
  LayOut();
}

uint32_t CSysTable::LayOut() {
  DropLookups();
  const uint32_t length =
      catalog::LayOutSystemColumns(properties.columns, properties.NullAreaSize(), OdsMajor, OdsType);
  // The columns of a system table are its fields in order: a stored format finds each
  // by its index.
  for (size_t i = 0; i < properties.columns.size(); ++i)
    properties.columns[i].fieldId = static_cast<uint16_t>(i);
  size_t longest = 8;
  for (const FieldInfo& column : properties.columns)
    longest = std::max<size_t>(longest, column.length);
  // Text comes with its apostrophes doubled, so a column may need twice its length plus a
  // terminator. A longest column of 67 bytes gives 2 * 67 + 1 + 16 = 151 bytes. The scratch only
  // grows, so going back to a shorter layout keeps the larger buffer.
  const size_t size = 2 * longest + 1 + kScratchSlack;
  if (valueScratch_.size() < size) valueScratch_.assign(size, 0);
  return length;
}

int CSysTable::Open(CDatabasePages* database) {
  gLog.LogValue("CSysTable::Open: in (%s)", properties.name);
  const int opened = CTable::Open(database);
  gLog.LogNumber("CSysTable::Open: opened with res == %d", opened);
  if (opened != kOk) return opened;

  const uint32_t id = properties.relationId;
  // With an owning catalog, its list of relation ids decides whether the table exists; a table on
  // its own asks the page scan instead.
  const bool known = catalog_ != nullptr
                         ? catalog_->relationIds.count(static_cast<uint16_t>(id)) != 0
                         : database->dataPageMap.count(id) != 0;
  if (!known) {
    gLog.Printf("Table (ID==0x%X) was not founded", id);
    return kNotFound;
  }
  if (BreakRaised()) return kBreak;
  // The block list numbers records by each page's stored sequence, as the engine
  // does, so that blob ids of rows on pages after a missing one still find their blob.
  properties.blocks = database->BlocksOf(id);
  properties.blobBlocks = database->BlobBlocksOf(id);
  if (BreakRaised()) return kBreak;
  gLog.Printf("CSysTable::Open: iterate blocks (%d): pass6",
              static_cast<int>(properties.blockCount()));
  gLog.Log("CSysTable::Open: iterate blocks: pass7");

  ResetPageCursor();
  if (properties.blocks.empty() || properties.blocks.front().pageNumber == 0)
    gLog.Printf("DataStream wasn't opened!");

  const uint32_t pageSize = database->pageSize;
  try {
    pageCopy_.assign(static_cast<size_t>(properties.blockCount()) * pageSize + 30, 0);
  } catch (const std::bad_alloc&) {
    gLog.Printf("CSysTable::Open: no memory for %u pages of %s", properties.blockCount(),
                properties.name);
    // The block list is emptied along with the copy, so the cursor has no blocks whose pages were
    // never loaded.
    pageCopy_.clear();
    properties.blocks.clear();
    ResetPageCursor();
    return kReadFailed;
  }
  for (uint32_t i = 0; i < properties.blockCount(); ++i) {
    if (BreakRaised()) return kBreak;
    // Block i goes to offset i * pageSize, the same rule LoadBlockPage uses to find it, so an
    // unreadable page must keep its slot or the later pages would shift.
    uint8_t* slot = pageCopy_.data() + static_cast<size_t>(i) * pageSize;
    // An unreadable page holds no rows: its part of the copy stays zero.
    if (database->ReadPages(slot, properties.blocks[i].pageNumber, 1) != kOk)
      std::memset(slot, 0, pageSize);
  }
  ResetPageCursor();

  // Only RDB$RELATION_FIELDS goes on to list its rows, and the result of that listing becomes the
  // result of Open.
  if (id != catalog::kRelRelationFields) return kOk;
  return ListRelationFields();
}

// Writes the rows to the log and leaves the cursor moved, so a caller has to start again with
// MoveFirst. An empty table gives 1, not kOk.
int CSysTable::ListRelationFields() {
  gLog.Log("RDB$RELATION_FIELDS rows:");
  uint32_t rows = 0;
  const int first = MoveFirst(true);
  if (first < 0 || atEnd) return first == kBreak ? kBreak : 1;
  // Twice the name size leaves room for a name made up entirely of doubled apostrophes, plus the
  // terminator.
  char field[kFieldNameSize * 2 + 1];
  char relation[kFieldNameSize * 2 + 1];
  char source[kFieldNameSize * 2 + 1];
  while (!atEnd) {
    if (BreakRaised()) return kBreak;
    // The reads stop at the first failure. Without this reset, a failure in column 0 would log the
    // relation name of the previous row.
    relation[0] = '\0';
    const bool read = ReadText(0, field, sizeof field) == kOk &&
                      ReadText(1, relation, sizeof relation) == kOk &&
                      ReadText(2, source, sizeof source) == kOk;
    if (read) {
      gLog.Printf("table: %s; field: %s; source: %s", relation, field, source);
      ++rows;
    } else {
      gLog.Printf("table: %s (%d): error reading field", relation, catalog::kRelRelationFields);
    }
    if (MoveNext(true) == kBreak) return kBreak;
  }
  gLog.Printf("Total number of rows in RDB$RELATION_FIELDS: %u", rows);
  return kOk;
}

void CSysTable::Close() {
  pageCopy_.clear();
  // clear alone keeps the capacity, so shrink_to_fit asks for the memory back. currentPage is
  // reset because it may point into the copy.
  pageCopy_.shrink_to_fit();
  currentPage = nullptr;
  CTable::Close();
}

// Returns a pointer into the page copy, not a fresh buffer, so it is valid until the copy is
// released or filled again. The bounds test also covers a copy that is empty or shorter than the
// block list.
const uint8_t* CSysTable::LoadBlockPage(uint32_t index, uint8_t*) {
  if (index >= properties.blockCount() || db == nullptr) return nullptr;
  const size_t pageSize = db->pageSize;
  const size_t start = static_cast<size_t>(index) * pageSize;
  if (pageSize == 0 || start + pageSize > pageCopy_.size()) return nullptr;
  return pageCopy_.data() + start;
}

CSysTable::Position CSysTable::SavePosition() const {
  return Position{pageCursor, slotCursor, currentPage, atEnd};
}

// The page is not loaded again: the saved pointer is put back as it was, which is why a position
// must not outlive the page copy.
void CSysTable::RestorePosition(const Position& position) {
  pageCursor = position.pages;
  slotCursor = position.slots;
  currentPage = position.page;
  atEnd = position.atEnd;
}

// Clearing the first 16 bytes keeps remains of the previous value out of the numeric readers,
// which look at no more than 8 bytes.
int CSysTable::FetchValue(uint32_t column) {
  std::memset(valueScratch_.data(), 0, kScratchSlack);
  return GetField(column, valueScratch_.data());
}

int CSysTable::ReadInteger(uint32_t column, int64_t* value) {
  if (column >= properties.columnCount()) return kBadArgument;
  const int r = FetchValue(column);
  if (r != kOk) return r;
  const uint8_t* v = valueScratch_.data();
  int64_t result = 0;
  // The signed casts extend the sign to 64 bits: a SMALLINT stored as 0xFFFF reads as -1, not
  // 65535. For NUMERIC and DECIMAL the stored integer is returned with no scale applied.
  switch (properties.columns[column].typeCode) {
    case kTypeSmallint:
      result = static_cast<int16_t>(ods::Get16(v));
      break;
    case kTypeInteger:
      result = static_cast<int32_t>(ods::Get32(v));
      break;
    case kTypeNumeric:
    case kTypeDecimal:
    case kTypeBigint:
      result = static_cast<int64_t>(ods::Get64(v));
      break;
    case kTypeBoolean:
      result = v[0];
      break;
    default:
      return kNotFound;
  }
  *value = IsNull(column) ? 0 : result;
  return kOk;
}

int CSysTable::ReadText(uint32_t column, char* out, size_t capacity) {
  // Set before any check, so the caller finds an empty string after each kind of failure.
  if (capacity > 0) out[0] = '\0';
  if (column >= properties.columnCount()) return kBadArgument;
  const uint16_t type = properties.columns[column].typeCode;
  if (type != kTypeChar && type != kTypeVarchar) return kNotFound;
  const int r = FetchValue(column);
  if (r == kOk) CopyText(reinterpret_cast<const char*>(valueScratch_.data()), out, capacity);
  return r;
}

// Not cut to a capacity, unlike the other overload. An empty result can mean an empty value, a
// failed read or a column that is not text.
std::string CSysTable::ReadText(uint32_t column) {
  if (column >= properties.columnCount()) return {};
  const uint16_t type = properties.columns[column].typeCode;
  if ((type != kTypeChar && type != kTypeVarchar) || FetchValue(column) != kOk) return {};
  return std::string(reinterpret_cast<const char*>(valueScratch_.data()));
}

int CSysTable::ReadBlobId(uint32_t column, uint8_t (&id)[8]) {
  std::memset(id, 0, sizeof id);
  if (column >= properties.columnCount()) return kBadArgument;
  if (properties.columns[column].typeCode != kTypeBlob) return kNotFound;
  const int r = FetchValue(column);
  if (r == kOk) std::memcpy(id, valueScratch_.data(), sizeof id);
  return r;
}

const BlobData* CSysTable::ReadBlobColumn(uint32_t column) {
  uint8_t id[8];
  if (ReadBlobId(column, id) != kOk || IsNull(column)) return nullptr;
  static constexpr uint8_t kZero[8] = {};
  // An id of all zeros is treated as "no blob" even when the column is not flagged NULL.
  if (std::memcmp(id, kZero, sizeof id) == 0) return nullptr;
  return ReadBlob(id);
}

// A column that fails does not stop the rest; its result goes into the sum and its field keeps the
// earlier value.
int CSysTable::FillFields(std::initializer_list<FieldBinding> bindings) {
  int sum = 0;
  for (const FieldBinding& binding : bindings) {
    const int r = FetchValue(binding.column);
    sum += r;
    if (r == kOk) Store(binding);
  }
  return sum;
}

// Decodes by the column's actual type, then converts to the type of the bound field. A field can
// thus still be filled after ApplyDescription has changed its column, for example from SMALLINT to
// a 64-bit type. A type that does not fit the binding leaves the field as it was.
void CSysTable::Store(const FieldBinding& binding) {
  using Kind = FieldBinding::Kind;
  const uint8_t* v = valueScratch_.data();
  const uint16_t type = properties.columns[binding.column].typeCode;
  if (binding.kind == Kind::kText) {
    if (type == kTypeChar || type == kTypeVarchar)
      CopyText(reinterpret_cast<const char*>(v), static_cast<char*>(binding.target),
               binding.capacity);
    return;
  }
  if (binding.kind == Kind::kBytes8) {
    // Only types with an 8-byte value are let through, because the copy takes 8 bytes whatever the
    // column holds.
    if (type == kTypeDouble || type == kTypeTimestamp || type == kTypeBlob || type == kTypeBigint ||
        type == kTypeNumeric || type == kTypeDecimal)
      std::memcpy(binding.target, v, 8);
    return;
  }
  int64_t integer = 0;
  double real = 0;
  bool isInteger = true;
  switch (type) {
    case kTypeSmallint:
      integer = static_cast<int16_t>(ods::Get16(v));
      break;
    case kTypeInteger:
      integer = static_cast<int32_t>(ods::Get32(v));
      break;
    case kTypeNumeric:
    case kTypeDecimal:
    case kTypeBigint:
      integer = static_cast<int64_t>(ods::Get64(v));
      break;
    case kTypeBoolean:
      integer = v[0];
      break;
    case kTypeFloat: {
      float f;
      std::memcpy(&f, v, sizeof f);
      real = f;
      isInteger = false;
      break;
    }
    case kTypeDouble:
      std::memcpy(&real, v, sizeof real);
      isInteger = false;
      break;
    default:
      return;
  }
  switch (binding.kind) {
    case Kind::kInt16: {
      // A floating value loses its fraction toward zero, so 2.9 is stored as 2 and -2.9 as -2. The
      // same holds for the two wider integer kinds.
      const int16_t value = static_cast<int16_t>(isInteger ? integer : static_cast<int64_t>(real));
      std::memcpy(binding.target, &value, sizeof value);
      break;
    }
    case Kind::kInt32: {
      const int32_t value = static_cast<int32_t>(isInteger ? integer : static_cast<int64_t>(real));
      std::memcpy(binding.target, &value, sizeof value);
      break;
    }
    case Kind::kInt64: {
      const int64_t value = isInteger ? integer : static_cast<int64_t>(real);
      std::memcpy(binding.target, &value, sizeof value);
      break;
    }
    case Kind::kDouble: {
      const double value = isInteger ? static_cast<double>(integer) : real;
      std::memcpy(binding.target, &value, sizeof value);
      break;
    }
    default:
      break;
  }
}
