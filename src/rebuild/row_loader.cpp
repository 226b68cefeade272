#include "rebuild/row_loader.h"

#include <cstring>

#include "platform/codepage.h"
#include "platform/paths.h"

namespace rebuild {

namespace {

// Column lists kept prepared at a time; a table's scripts use one.
constexpr size_t kPreparedKept = 4;
// Bytes per blob segment (its length is 16-bit).
constexpr size_t kSegment = 32768;
// The prepared text: "<head> VALUES (?, ?, ...)".
std::string ParameterText(const InsertStatement& insert) {
  std::string text(insert.head);
  text += " VALUES (";
  for (size_t i = 0; i < insert.columns; ++i) text += i == 0 ? "?" : ", ?";
  text += ')';
  return text;
}

size_t Align8(size_t n) { return (n + 7) & ~size_t{7}; }

int16_t BaseType(const api::SqlVar& var) { return static_cast<int16_t>(var.sqltype & ~api::kSqlNullable); }

// A column that takes the text of an exact number of up to 128 bits without loss.
bool TakesWideText(const api::SqlVar& described) {
  const int16_t type = BaseType(described);
  return type == api::kSqlInt128 || type == api::kSqlDecfloat16 || type == api::kSqlDecfloat34;
}

// True when the value binds to the described column as the statement's text gives it.
bool Bindable(const Value& value, const api::SqlVar& described) {
  switch (value.kind) {
    case Value::Kind::kWideExact: return value.hasReal || TakesWideText(described);
    case Value::Kind::kZoned:
      return BaseType(described) == (value.withDate ? api::kSqlTimestampTz : api::kSqlTimeTz);
    default: return true;
  }
}

}  // namespace

void RowLoader::Release() {
  for (Prepared& entry : prepared_)
    if (entry.statement != 0)
      connection_.client().freeStatement(connection_.status(), &entry.statement, api::kDsqlDrop);
  prepared_.clear();
}

RowLoader::Prepared* RowLoader::Find(const InsertStatement& insert, std::string* error) {
  if (!prepared_.empty() && prepared_.back().head == insert.head) return &prepared_.back();
  for (size_t i = 0; i < prepared_.size(); ++i) {
    if (prepared_[i].head != insert.head) continue;
    Prepared found = std::move(prepared_[i]);
    prepared_.erase(prepared_.begin() + static_cast<std::ptrdiff_t>(i));
    prepared_.push_back(std::move(found));
    return &prepared_.back();
  }
  if (prepared_.size() == kPreparedKept) {
    connection_.client().freeStatement(connection_.status(), &prepared_.front().statement,
                                       api::kDsqlDrop);
    prepared_.erase(prepared_.begin());
  }
  const ClientLibrary& client = connection_.client();
  Prepared entry;
  entry.head.assign(insert.head);
  if (client.allocateStatement(connection_.status(), connection_.database(), &entry.statement) != 0) {
    *error = connection_.LastError();
    return nullptr;
  }
  const std::string text = ParameterText(insert);
  unsigned short length = 0;
  if (!StatementLength(text, &length)) {
    *error = "a column list of more than 64 KiB that holds a zero byte";
    client.freeStatement(connection_.status(), &entry.statement, api::kDsqlDrop);
    return nullptr;
  }
  const size_t count = insert.columns;
  entry.area.assign(sizeof(api::SqlDa) + (count - 1) * sizeof(api::SqlVar), 0);
  api::SqlDa* da = entry.da();
  da->version = api::kSqlDaVersion1;
  da->sqln = static_cast<int16_t>(count);
  if (client.prepare(connection_.status(), connection_.transaction(), &entry.statement, length, text.c_str(),
                     connection_.dialect(), nullptr) != 0 ||
      client.describeBind(connection_.status(), &entry.statement, api::kSqlDaVersion1, da) != 0 ||
      static_cast<size_t>(da->sqld) != count) {
    *error = connection_.LastError();
    client.freeStatement(connection_.status(), &entry.statement, api::kDsqlDrop);
    return nullptr;
  }
  entry.described.assign(da->sqlvar, da->sqlvar + count);
  prepared_.push_back(std::move(entry));
  return &prepared_.back();
}

RowLoader::Result RowLoader::Insert(const InsertStatement& insert, std::string* error, std::string* blobError) {
  if (!connection_.Begin(error)) return Result::kFailed;
  Prepared* prepared = Find(insert, error);
  if (prepared == nullptr) return Result::kFailed;
  api::SqlDa* da = prepared->da();
  const size_t count = insert.columns;
  for (size_t i = 0; i < count; ++i)
    if (!Bindable(insert.values[i], prepared->described[i])) return Result::kAsItStands;
  offsets_.resize(count);
  indicators_.assign(count, 0);
  data_.clear();

  // Every value's bytes first (the area may move while it grows), the pointers after.
  for (size_t i = 0; i < count; ++i) {
    const Value& value = insert.values[i];
    const api::SqlVar& described = prepared->described[i];
    api::SqlVar& var = da->sqlvar[i];
    var.sqlscale = 0;
    var.sqlsubtype = 0;
    size_t size = 0;
    const size_t at = data_.size();
    switch (value.kind) {
      case Value::Kind::kNull:
        var.sqltype = api::kSqlText | api::kSqlNullable;
        size = 1;
        indicators_[i] = -1;
        break;
      case Value::Kind::kBoolean:
        var.sqltype = api::kSqlBoolean | api::kSqlNullable;
        size = 1;
        break;
      case Value::Kind::kExact:
        var.sqltype = api::kSqlInt64 | api::kSqlNullable;
        var.sqlscale = static_cast<int16_t>(-value.scale);
        size = 8;
        break;
      case Value::Kind::kDouble:
        var.sqltype = api::kSqlDouble | api::kSqlNullable;
        size = 8;
        break;
      case Value::Kind::kWideExact:
        // The engine converts the text to the 128-bit or decimal column exactly.
        var.sqltype = static_cast<int16_t>((TakesWideText(described) ? api::kSqlText : api::kSqlDouble) |
                                           api::kSqlNullable);
        size = TakesWideText(described) ? value.text.size() : 8;
        break;
      case Value::Kind::kZoned:
        var.sqltype = static_cast<int16_t>((value.withDate ? api::kSqlTimestampTz : api::kSqlTimeTz) |
                                           api::kSqlNullable);
        size = static_cast<size_t>(value.withDate ? api::kTimestampTzLength : api::kTimeTzLength);
        break;
      case Value::Kind::kText:
      case Value::Kind::kOctets:
        if (value.text.size() > 32767) {
          *error = "a text value of " + std::to_string(value.text.size()) + " bytes is longer than any column";
          return Result::kFailed;
        }
        // A literal's character set: that of the connection, or binary for X'..'.
        var.sqltype = api::kSqlText | api::kSqlNullable;
        var.sqlsubtype = value.kind == Value::Kind::kOctets ? api::kCharsetOctets : api::kCharsetNone;
        size = value.text.size();
        break;
      case Value::Kind::kBlob:
        var.sqltype = api::kSqlBlob | api::kSqlNullable;
        if ((described.sqltype & ~api::kSqlNullable) == api::kSqlBlob) {
          var.sqlsubtype = described.sqlsubtype;
          var.sqlscale = described.sqlscale;
        }
        size = sizeof(api::Quad);
        break;
    }
    var.sqllen = static_cast<int16_t>(size);
    data_.resize(Align8(at + size));
    offsets_[i] = at;
    switch (value.kind) {
      case Value::Kind::kBoolean: data_[at] = value.boolean ? 1 : 0; break;
      case Value::Kind::kExact: std::memcpy(&data_[at], &value.exact, 8); break;
      case Value::Kind::kDouble: std::memcpy(&data_[at], &value.real, 8); break;
      case Value::Kind::kWideExact:
        if (TakesWideText(described))
          std::memcpy(&data_[at], value.text.data(), size);
        else
          std::memcpy(&data_[at], &value.real, 8);
        break;
      case Value::Kind::kZoned: {
        // The UTC day number and time, then the zone id: the stored value itself.
        char* p = &data_[at];
        if (value.withDate) {
          std::memcpy(p, &value.date, 4);
          p += 4;
        }
        std::memcpy(p, &value.time, 4);
        std::memcpy(p + 4, &value.zone, 2);
        break;
      }
      case Value::Kind::kText:
      case Value::Kind::kOctets:
        if (size != 0) std::memcpy(&data_[at], value.text.data(), size);
        break;
      case Value::Kind::kBlob: {
        api::Quad id{};
        bool written = false;
        if (!WriteBlob(insert, value, &id, blobError, &written)) {
          *error = connection_.LastError();
          return Result::kFailed;
        }
        if (written)
          std::memcpy(&data_[at], &id, sizeof id);
        else
          indicators_[i] = -1;
        break;
      }
      default: break;
    }
  }
  if (data_.empty()) data_.resize(8);
  for (size_t i = 0; i < count; ++i) {
    da->sqlvar[i].sqldata = data_.data() + offsets_[i];
    da->sqlvar[i].sqlind = &indicators_[i];
  }
  if (connection_.client().execute(connection_.status(), connection_.transaction(), &prepared->statement,
                                   api::kSqlDaVersion1, da) != 0) {
    *error = connection_.LastError();
    return Result::kFailed;
  }
  return Result::kInserted;
}

bool RowLoader::Put(api::Handle* blob, const char* data, size_t size) {
  while (size > 0) {
    const size_t n = size < kSegment ? size : kSegment;
    if (connection_.client().putSegment(connection_.status(), blob, static_cast<unsigned short>(n), data) != 0)
      return false;
    data += n;
    size -= n;
  }
  return true;
}

platform::File* RowLoader::OpenBlobFile(const std::string& path, std::string* problem) {
  if (openFile_.IsOpen() && openPath_ == path) return &openFile_;
  openFile_.Close();
  openPath_.clear();
  if (!openFile_.Open(platform::FromNarrow(path), platform::Access::kRead,
                      platform::Disposition::kOpenExisting)) {
    // A folder that was moved: the file's place below the folder (Blob/<table>/<file>).
    std::u16string wide = platform::FromNarrow(path);
    size_t cut = wide.size();
    for (int parts = 0; parts < 3 && cut != std::u16string::npos && cut > 0; ++parts) {
      cut = wide.find_last_of(u"/\\", cut - 1);
    }
    if (cut == std::u16string::npos ||
        !openFile_.Open(platform::JoinPath(folder_, wide.substr(cut + 1)), platform::Access::kRead,
                        platform::Disposition::kOpenExisting)) {
      *problem = "cannot open the blob file " + path;
      return nullptr;
    }
  }
  openPath_ = path;
  return &openFile_;
}

bool RowLoader::CopyRecord(api::Handle* blob, const BlobPart& part, std::string* problem) {
  platform::File* file = OpenBlobFile(part.path, problem);
  if (file == nullptr) return true;
  unsigned char header[4];
  size_t got = 0;
  const int64_t size = file->Size();
  if (!file->ReadAt(part.offset, header, sizeof header, &got) || got != sizeof header) {
    *problem = "no blob record at offset " + std::to_string(part.offset) + " of " + part.path;
    return true;
  }
  const uint64_t length = uint64_t{header[0]} | uint64_t{header[1]} << 8 | uint64_t{header[2]} << 16 |
                          uint64_t{header[3]} << 24;
  if (size < 0 || part.offset + 4 + length > static_cast<uint64_t>(size)) {
    *problem = "the blob record at offset " + std::to_string(part.offset) + " of " + part.path +
               " runs past the end of the file";
    return true;
  }
  buffer_.resize(kSegment);
  uint64_t position = part.offset + 4;
  for (uint64_t left = length; left > 0;) {
    const size_t n = left < kSegment ? static_cast<size_t>(left) : kSegment;
    if (!file->ReadAt(position, buffer_.data(), n, &got) || got != n) {
      *problem = "cannot read " + part.path;
      return true;
    }
    if (!Put(blob, buffer_.data(), n)) return false;
    position += n;
    left -= n;
  }
  return true;
}

bool RowLoader::CopyFile(api::Handle* blob, const BlobPart& part, std::string* problem) {
  platform::File file;
  if (!file.Open(platform::FromNarrow(part.path), platform::Access::kRead,
                 platform::Disposition::kOpenExisting)) {
    *problem = "cannot open " + part.path;
    return true;
  }
  buffer_.resize(kSegment);
  for (uint64_t position = 0;;) {
    size_t got = 0;
    if (!file.ReadAt(position, buffer_.data(), kSegment, &got)) {
      *problem = "cannot read " + part.path;
      return true;
    }
    if (got == 0) return true;
    if (!Put(blob, buffer_.data(), got)) return false;
    position += got;
  }
}

bool RowLoader::WriteBlob(const InsertStatement& insert, const Value& value, api::Quad* id,
                          std::string* blobError, bool* written) {
  *written = false;
  if (value.blobIsNull) return true;
  const ClientLibrary& client = connection_.client();
  api::Handle blob = 0;
  if (client.createBlob2(connection_.status(), connection_.database(), connection_.transaction(), &blob,
                         id, 0, nullptr) != 0)
    return false;
  std::string problem;
  bool ok = true;
  for (size_t p = value.firstPart; ok && problem.empty() && p < value.firstPart + value.partCount; ++p) {
    const BlobPart& part = insert.parts[p];
    switch (part.kind) {
      case BlobPart::Kind::kRecord: ok = CopyRecord(&blob, part, &problem); break;
      case BlobPart::Kind::kFile: ok = CopyFile(&blob, part, &problem); break;
      case BlobPart::Kind::kHex: ok = Put(&blob, part.hex.data(), part.hex.size()); break;
    }
  }
  if (!ok) {
    api::Status ignored[api::kStatusLength];
    client.closeBlob(ignored, &blob);
    return false;
  }
  if (client.closeBlob(connection_.status(), &blob) != 0) return false;
  if (!problem.empty()) {
    // The value the function module gives for a blob it cannot read: NULL.
    if (!blobError->empty()) *blobError += "; ";
    *blobError += problem;
    return true;
  }
  *written = true;
  ++blobs_;
  return true;
}

}  // namespace rebuild
