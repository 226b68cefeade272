#include "rebuild/store_request.h"

#include <string_view>

#include "rebuild/statement_tokens.h"

namespace rebuild {

namespace {

// Codes of the engine's request language used here.
namespace blr {
constexpr unsigned char kVersion5 = 5, kBegin = 2, kMessage = 4, kLoop = 9, kReceive = 12, kStore = 15,
                        kRelation = 74, kAssignment = 1, kParameter2 = 41, kField = 23, kEnd = 255,
                        kEndOfCommand = 76;
constexpr unsigned char kText = 14, kShort = 7, kQuad = 9, kSqlDate = 12, kSqlTime = 13, kInt64 = 16, kBool = 23,
                        kDouble = 27, kTimestamp = 35, kVarying2 = 38;
}  // namespace blr

// The largest message and request the classic calls take (their lengths are 16-bit).
constexpr size_t kLongestMessage = 32767;
constexpr size_t kLongestRequest = 32767;
constexpr size_t kLongestName = 255;
// Rows in one message of the request: one call into the engine for each group of them.
constexpr size_t kRowsPerMessage = 16;

// The savepoints the rows run under.
constexpr std::string_view kRowsSavepoint = "SAVEPOINT QYV_BATCH";
constexpr std::string_view kUndoRows = "ROLLBACK TO SAVEPOINT QYV_BATCH";
constexpr std::string_view kReleaseRows = "RELEASE SAVEPOINT QYV_BATCH ONLY";
constexpr std::string_view kRowSavepoint = "SAVEPOINT QYV_ROW";
constexpr std::string_view kUndoRow = "ROLLBACK TO SAVEPOINT QYV_ROW";
constexpr std::string_view kReleaseRow = "RELEASE SAVEPOINT QYV_ROW ONLY";

void Add16(std::string& out, size_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}

bool AddName(std::string& out, const std::string& name) {
  if (name.empty() || name.size() > kLongestName) return false;
  out += static_cast<char>(name.size());
  out += name;
  return true;
}

size_t Aligned(size_t offset, size_t alignment) { return (offset + alignment - 1) / alignment * alignment; }

// The request type, size and alignment of a value bound as `b` (text in a varying field
// of `room` bytes); false for a type the request does not carry.
bool TypeOf(const Binding& b, uint32_t room, std::string* out, size_t* size, size_t* alignment) {
  switch (b.type) {
    case api::kSqlText:
      *out += static_cast<char>(blr::kVarying2);
      Add16(*out, static_cast<uint16_t>(b.charSet));  // the character set, collation 0
      Add16(*out, room);
      *size = room + 2;
      *alignment = 2;
      return true;
    case api::kSqlInt64:
      *out += static_cast<char>(blr::kInt64);
      *out += static_cast<char>(b.scale);
      *size = *alignment = 8;
      return true;
    case api::kSqlDouble:
      *out += static_cast<char>(blr::kDouble);
      *size = *alignment = 8;
      return true;
    case api::kSqlBoolean:
      *out += static_cast<char>(blr::kBool);
      *size = *alignment = 1;
      return true;
    case api::kSqlDate:
    case api::kSqlTime:
      *out += static_cast<char>(b.type == api::kSqlDate ? blr::kSqlDate : blr::kSqlTime);
      *size = *alignment = 4;
      return true;
    case api::kSqlTimestamp:
      *out += static_cast<char>(blr::kTimestamp);
      *size = 8;
      *alignment = 4;
      return true;
    case api::kSqlBlob:
      *out += static_cast<char>(blr::kQuad);
      *out += '\0';
      *size = 8;
      *alignment = 4;
      return true;
    default: return false;
  }
}

}  // namespace

bool LayOutStore(const std::string& table, const std::vector<std::string>& columns,
                 const std::vector<Binding>& types, const std::vector<uint32_t>& rooms, StoreLayout* layout,
                 size_t rows) {
  const size_t count = columns.size();
  if (count == 0 || rows == 0 || types.size() != count || rooms.size() != count) return false;
  // The fields of one row: each value aligned to its type, then its null flag.
  std::string fields;
  layout->offsets.assign(count, 0);
  layout->nullOffsets.assign(count, 0);
  size_t offset = 0;
  for (size_t i = 0; i < count; ++i) {
    size_t size = 0, alignment = 1;
    if (!TypeOf(types[i], rooms[i], &fields, &size, &alignment)) return false;
    offset = Aligned(offset, alignment);
    layout->offsets[i] = static_cast<unsigned>(offset);
    offset += size;
    fields += static_cast<char>(blr::kShort);
    fields += '\0';
    offset = Aligned(offset, 2);
    layout->nullOffsets[i] = static_cast<unsigned>(offset);
    offset += 2;
  }
  // Several rows: one after the other, each at a multiple of the row's length rounded up
  // to 8 (no type aligns wider), so that each row lies as a message of one row would, and
  // text fields that nothing reads fill the gaps.
  const size_t step = Aligned(offset, 8);
  const size_t pad = rows == 1 ? 0 : step - offset;
  const size_t items = 2 * count + (pad != 0 ? 1 : 0);
  if (items * rows > 0xFFFF) return false;
  layout->length = rows == 1 ? offset : rows * step;
  if (layout->length > kLongestMessage) return false;
  std::string& text = layout->blr;
  text.clear();
  text += static_cast<char>(blr::kVersion5);
  text += static_cast<char>(blr::kBegin);
  text += static_cast<char>(blr::kMessage);
  text += '\0';
  Add16(text, items * rows);
  for (size_t row = 0; row < rows; ++row) {
    text += fields;
    if (pad != 0) {
      text += static_cast<char>(blr::kText);
      Add16(text, pad);
    }
  }
  // Each message received is stored as its rows of the table.
  text += static_cast<char>(blr::kLoop);
  text += static_cast<char>(blr::kReceive);
  text += '\0';
  if (rows > 1) text += static_cast<char>(blr::kBegin);
  for (size_t row = 0; row < rows; ++row) {
    text += static_cast<char>(blr::kStore);
    text += static_cast<char>(blr::kRelation);
    if (!AddName(text, table)) return false;
    text += static_cast<char>(row);  // its context: one per store of the request
    text += static_cast<char>(blr::kBegin);
    for (size_t i = 0; i < count; ++i) {
      const size_t item = row * items + 2 * i;
      text += static_cast<char>(blr::kAssignment);
      text += static_cast<char>(blr::kParameter2);
      text += '\0';
      Add16(text, item);
      Add16(text, item + 1);
      text += static_cast<char>(blr::kField);
      text += static_cast<char>(row);
      if (!AddName(text, columns[i])) return false;
    }
    text += static_cast<char>(blr::kEnd);
    if (text.size() > kLongestRequest) return false;
  }
  if (rows > 1) text += static_cast<char>(blr::kEnd);
  text += static_cast<char>(blr::kEnd);
  text += static_cast<char>(blr::kEndOfCommand);
  return text.size() <= kLongestRequest;
}

bool StoreRequest::Open(const InsertStatement& insert, const std::vector<api::SqlVar>& described) {
  Close();
  const ClientLibrary& client = connection_.client();
  if (client.compileRequest == nullptr || client.startRequest == nullptr || client.send == nullptr ||
      client.unwindRequest == nullptr || client.releaseRequest == nullptr)
    return false;
  std::string_view table;
  std::vector<std::string_view> names;
  if (!InsertNames(insert.head, &table, &names) || names.size() != described.size()) return false;
  table_ = StoredName(table);
  columns_.clear();
  for (std::string_view name : names) columns_.push_back(StoredName(name));
  described_ = described;
  slots_.assign(described.size(), Slot());
  refused_ = false;
  open_ = true;
  return true;
}

void StoreRequest::ReleaseFormat() {
  api::Status ignored[api::kStatusLength];
  if (request_ != 0) connection_.client().releaseRequest(ignored, &request_);
  if (groupRequest_ != 0) connection_.client().releaseRequest(ignored, &groupRequest_);
  request_ = 0;
  groupRequest_ = 0;
  groupRows_ = 0;
  groupsTried_ = false;
}

void StoreRequest::Close() {
  ReleaseFormat();
  formatted_ = false;
  open_ = false;
  Discard();
}

void StoreRequest::SlotTypes(std::vector<Binding>* types, std::vector<uint32_t>* rooms) const {
  types->resize(slots_.size());
  rooms->resize(slots_.size());
  for (size_t i = 0; i < slots_.size(); ++i) {
    (*types)[i] = slots_[i].binding;
    (*rooms)[i] = slots_[i].room;
  }
}

bool StoreRequest::Layout(std::string* error) {
  std::vector<Binding> types;
  std::vector<uint32_t> rooms;
  SlotTypes(&types, &rooms);
  StoreLayout layout;
  if (!LayOutStore(table_, columns_, types, rooms, &layout)) {
    *error = "the rows take no store request";
    refused_ = true;
    return false;
  }
  if (connection_.client().compileRequest(connection_.status(), connection_.database(), &request_,
                                          static_cast<short>(layout.blr.size()), layout.blr.data()) != 0) {
    *error = connection_.LastError();
    request_ = 0;
    refused_ = true;
    return false;
  }
  for (size_t i = 0; i < slots_.size(); ++i) {
    slots_[i].offset = layout.offsets[i];
    slots_[i].nullOffset = layout.nullOffsets[i];
  }
  messageLength_ = layout.length;
  step_ = (messageLength_ + 7) & ~size_t{7};
  return true;
}

void StoreRequest::CompileGroups() {
  groupsTried_ = true;
  std::vector<Binding> types;
  std::vector<uint32_t> rooms;
  SlotTypes(&types, &rooms);
  // As many rows as the limits of a request and a message allow; without a request for
  // groups (too few fit, or the engine refuses it) every row is a call.
  for (size_t rows = kRowsPerMessage; rows >= 2; rows /= 2) {
    StoreLayout group;
    if (!LayOutStore(table_, columns_, types, rooms, &group, rows)) continue;
    api::Status ignored[api::kStatusLength];
    if (connection_.client().compileRequest(ignored, connection_.database(), &groupRequest_,
                                            static_cast<short>(group.blr.size()), group.blr.data()) != 0) {
      groupRequest_ = 0;
      return;
    }
    groupRows_ = rows;
    return;
  }
}

bool StoreRequest::Run(size_t first, size_t count, std::string* error) {
  size_t row = first;
  const size_t end = first + count;
  // The request for groups is made for a format once it has rows enough to fill one: a
  // table of a few rows never pays for it.
  if (!groupsTried_ && count >= kRowsPerMessage) CompileGroups();
  // Whole groups through it (the rows lie one after the other, each at its step, as its
  // message takes them), the rest one message each.
  if (groupRows_ != 0 && count >= groupRows_) {
    const size_t groups = count / groupRows_;
    if (!Send(&groupRequest_, groups, groupRows_, row, error)) return false;
    row += groups * groupRows_;
  }
  return row == end || Send(&request_, end - row, 1, row, error);
}

bool StoreRequest::Send(api::Handle* request, size_t messages, size_t rowsPerMessage, size_t row,
                        std::string* error) {
  const ClientLibrary& client = connection_.client();
  const size_t length = rowsPerMessage == 1 ? messageLength_ : rowsPerMessage * step_;
  if (client.startRequest(connection_.status(), request, connection_.transaction(), 0) != 0) {
    *error = connection_.LastError();
    return false;
  }
  bool sent = true;
  for (size_t i = 0; i < messages; ++i, row += rowsPerMessage) {
    if (client.send(connection_.status(), request, 0, static_cast<short>(length), Message(row), 0) != 0) {
      *error = connection_.LastError();
      sent = false;
      break;
    }
  }
  // The request waits for its next message: ended here, what it stored stays.
  api::Status ignored[api::kStatusLength];
  client.unwindRequest(ignored, request, 0);
  return sent;
}

RowBatch::Sent StoreRequest::SendAll(size_t count, std::vector<char>*, std::string* error) {
  marked_ = connection_.Execute(std::string(kRowsSavepoint), error);
  if (!marked_) return Sent::kNone;
  if (Run(0, count, error)) return Sent::kAll;
  std::string undoError;
  if (!connection_.Execute(std::string(kUndoRows), &undoError)) {
    *error += "\n-the rows sent together could not be undone: " + undoError;
    return Sent::kUnknown;
  }
  return Sent::kNone;
}

bool StoreRequest::SendOne(size_t row, std::string* error) {
  // A row that fails leaves nothing of itself.
  if (!connection_.Execute(std::string(kRowSavepoint), error)) return false;
  std::string ignored;
  if (Run(row, 1, error)) {
    connection_.Execute(std::string(kReleaseRow), &ignored);
    return true;
  }
  connection_.Execute(std::string(kUndoRow), &ignored);
  return false;
}

void StoreRequest::Finish() {
  if (marked_) {
    std::string ignored;
    connection_.Execute(std::string(kReleaseRows), &ignored);
  }
  marked_ = false;
}

}  // namespace rebuild
