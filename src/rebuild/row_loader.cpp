/*
 * Loads INSERT rows one at a time: Insert picks the prepared statement for the row's column list,
 * then sends the row through a batch, a block of several rows, or a single execution. BindingOf
 * chooses how a value travels and WriteValue lays down its bytes, while blobs and arrays are
 * stored first and the row carries just their ids. The parts of blobs in waiting rows stay in
 * kept_ and parts_ until the run is over, because a run that is undone takes the stored blobs with
 * it. Those lists number rows without naming a statement, so rows of one statement have to run
 * before another statement gathers its own. Engine errors fail the row, whereas a blob or array
 * file that cannot be read gives NULL and a message.
 */
#include "rebuild/row_loader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/codepage.h"
#include "platform/paths.h"
#include "rebuild/engine_batch.h"
#include "rebuild/store_request.h"

namespace rebuild {

namespace {

// Column lists kept prepared at a time; a table's scripts use one.
constexpr size_t kPreparedKept = 4;
// Bytes per blob segment (its length is 16-bit).
constexpr size_t kSegment = 32768;
// The prepared text: "<head> VALUES (?, ?, ...)".
std::string ParameterText(const InsertStatement& insert) {
  // Only the head and the column count shape the text, so rows with an equal head can share one
  // prepared statement. Three columns give "VALUES (?, ?, ?)".
  std::string text(insert.head);
  text += " VALUES (";
  for (size_t i = 0; i < insert.columns; ++i) text += i == 0 ? "?" : ", ?";
  text += ')';
  return text;
}

// Rounds up to a multiple of 8: 0 stays 0, 5 and 8 give 8, 9 gives 16.
size_t Align8(size_t n) { return (n + 7) & ~size_t{7}; }

// Drops the nullable flag, which shares the type's number; a comparison with a plain type constant
// would otherwise miss nullable columns.
int16_t BaseType(const api::SqlVar& var) { return static_cast<int16_t>(var.sqltype & ~api::kSqlNullable); }

// A column that takes the text of an exact number of up to 128 bits without loss.
bool TakesWideText(const api::SqlVar& described) {
  const int16_t type = BaseType(described);
  return type == api::kSqlInt128 || type == api::kSqlDecfloat16 || type == api::kSqlDecfloat34;
}

// True when the value binds to the described column as the statement's text gives it.
bool Bindable(const Value& value, const api::SqlVar& described) {
  switch (value.kind) {
    // With a double to stand for it, a wide number goes to any column; without one, it needs a
    // column that takes its text.
    case Value::Kind::kWideExact: return value.hasReal || TakesWideText(described);
    case Value::Kind::kZoned:
      return BaseType(described) == (value.withDate ? api::kSqlTimestampTz : api::kSqlTimeTz);
    default: return true;
  }
}

// The column type that takes a moment as stored.
int16_t MomentType(Value::Moment moment) {
  switch (moment) {
    case Value::Moment::kDate: return api::kSqlDate;
    case Value::Moment::kTime: return api::kSqlTime;
    case Value::Moment::kTimestamp: return api::kSqlTimestamp;
    // BindingOf rules out kNone before it compares, so this 0 is not matched against a column.
    default: return 0;
  }
}

bool IsFloatingColumn(const api::SqlVar& described) {
  const int16_t type = BaseType(described);
  return type == api::kSqlDouble || type == api::kSqlFloat;
}

// How a value is bound to the described column. In a batch an exact number for a
// floating-point column is bound as the double the engine makes of it, so that rows of
// other digit counts share the batch's format.
Binding BindingOf(const Value& value, const api::SqlVar& described, bool batch) {
  Binding b;
  switch (value.kind) {
    case Value::Kind::kNull:
      // A placeholder of one byte: the indicator of -1 that BindRow sets is what makes the value
      // NULL.
      b.type = api::kSqlText;
      b.size = 1;
      break;
    case Value::Kind::kBoolean:
      b.type = api::kSqlBoolean;
      b.size = 1;
      break;
    case Value::Kind::kExact: {
      double ignored = 0;
      // EngineDouble is asked here for its answer alone. Where it refuses, the number stays a
      // scaled integer, and WriteValue follows the type chosen here.
      if (batch && IsFloatingColumn(described) && EngineDouble(value.exact, value.scale, &ignored)) {
        b.type = api::kSqlDouble;
      } else {
        b.type = api::kSqlInt64;
        // The engine takes the scale as a power of ten: 12.34, held as 1234 with scale 2, is bound
        // as 1234 with scale -2.
        b.scale = static_cast<int16_t>(-value.scale);
      }
      b.size = 8;
      break;
    }
    case Value::Kind::kDouble:
      b.type = api::kSqlDouble;
      b.size = 8;
      break;
    case Value::Kind::kWideExact:
      // The engine converts the text to the 128-bit or decimal column exactly.
      b.type = TakesWideText(described) ? api::kSqlText : api::kSqlDouble;
      b.size = TakesWideText(described) ? static_cast<uint32_t>(value.text.size()) : 8;
      break;
    case Value::Kind::kZoned:
      b.type = value.withDate ? api::kSqlTimestampTz : api::kSqlTimeTz;
      b.size = static_cast<uint32_t>(value.withDate ? api::kTimestampTzLength : api::kTimeTzLength);
      break;
    case Value::Kind::kText:
      // Only a column of exactly the literal's own type gets the stored form. A date literal for a
      // timestamp column, for one, falls through and goes as text for the engine to convert.
      if (value.moment != Value::Moment::kNone && MomentType(value.moment) == BaseType(described)) {
        b.type = BaseType(described);
        b.size = value.moment == Value::Moment::kTimestamp ? 8 : 4;
        break;
      }
      [[fallthrough]];
    case Value::Kind::kOctets:
      // A literal's character set: that of the connection, or binary for X'..'.
      b.type = api::kSqlText;
      b.charSet = value.kind == Value::Kind::kOctets ? api::kCharsetOctets : api::kCharsetNone;
      b.size = static_cast<uint32_t>(value.text.size());
      break;
    case Value::Kind::kBlob:
      b.type = api::kSqlBlob;
      if (BaseType(described) == api::kSqlBlob) {
        b.subType = described.sqlsubtype;
        // The descriptor of a blob column has its character set in sqlscale, and BindRow puts it
        // back there.
        b.charSet = described.sqlscale;
      }
      // The row holds the blob's id; the contents go through WriteBlobParts.
      b.size = sizeof(api::Quad);
      break;
  }
  return b;
}

// The bytes of a value other than null, text and blob, as its binding says.
void WriteValue(const Value& value, const Binding& binding, char* out) {
  // The binding has to be the one BindingOf gave for this same value, since its type decides the
  // layout, and out needs room for binding.size bytes. Copies go through memcpy, so out need not
  // be aligned.
  switch (value.kind) {
    case Value::Kind::kBoolean: out[0] = value.boolean ? 1 : 0; break;
    case Value::Kind::kExact:
      if (binding.type == api::kSqlDouble) {
        double real = 0;
        EngineDouble(value.exact, value.scale, &real);
        std::memcpy(out, &real, 8);
      } else {
        std::memcpy(out, &value.exact, 8);
      }
      break;
    case Value::Kind::kDouble: std::memcpy(out, &value.real, 8); break;
    case Value::Kind::kWideExact:
      if (binding.type == api::kSqlText)
        std::memcpy(out, value.text.data(), value.text.size());
      else
        std::memcpy(out, &value.real, 8);
      break;
    case Value::Kind::kZoned:
      // The UTC day number and time, then the zone id: the stored value itself.
      if (value.withDate) {
        // With a date, the day number, time and zone sit at 0, 4 and 8; without one, the time is
        // at 0 and the zone at 4.
        std::memcpy(out, &value.date, 4);
        out += 4;
      }
      std::memcpy(out, &value.time, 4);
      std::memcpy(out + 4, &value.zone, 2);
      break;
    case Value::Kind::kText:
    case Value::Kind::kOctets:
      // A type other than text means that BindingOf matched the moment to the column. A timestamp
      // fills 8 bytes, a date or a time alone 4.
      if (binding.type != api::kSqlText) {
        // A date, a time or both, as the engine stores them: day number, then time.
        if (value.moment != Value::Moment::kTime) {
          std::memcpy(out, &value.date, 4);
          out += 4;
        }
        if (value.moment != Value::Moment::kDate) std::memcpy(out, &value.time, 4);
      } else if (!value.text.empty()) {
        std::memcpy(out, value.text.data(), value.text.size());
      }
      break;
    // Nulls and blobs write nothing here: the callers set the indicator or copy the blob id
    // themselves.
    default: break;
  }
}

// Text values longer than this run on their own (a batch field holds less).
constexpr size_t kLongestText = 32767;
constexpr size_t kLongestBatchText = 32765;
// No row of a block: the blobs of a row bound on its own are not kept.
constexpr size_t kNoRow = SIZE_MAX;

}  // namespace

// The object interface counts as present only when the client has all three entry points and a
// status object comes back. Otherwise master_ stays null and Find goes straight to the store
// request.
RowLoader::RowLoader(Connection& connection, const std::u16string& folder)
    : connection_(connection), folder_(folder), arrays_(connection) {
  const ClientLibrary& client = connection_.client();
  if (client.getMasterInterface != nullptr && client.getStatementInterface != nullptr &&
      client.getTransactionInterface != nullptr) {
    master_ = client.getMasterInterface();
    if (master_ != nullptr) objectStatus_ = master_->table->getStatus(master_);
    if (objectStatus_ == nullptr) master_ = nullptr;
  }
}

RowLoader::~RowLoader() {
  // Rows that still wait run here, so rowFailed may be called during destruction and the
  // connection must still be open. The status object goes last, because the engine batches were
  // given it.
  Release();
  if (objectStatus_ != nullptr) objectStatus_->table->dispose(objectStatus_);
}

// Does not run waiting rows: the callers flush first, or those rows would be lost.
void RowLoader::Free(Prepared& entry) {
  entry.batch.reset();  // the batch's objects go before the statement they belong to
  entry.block.reset();
  if (entry.statement != 0)
    connection_.client().freeStatement(connection_.status(), &entry.statement, api::kDsqlDrop);
}

// Insert empties a statement's batch before it uses the block, and the block before it uses the
// batch, so at most one of the two has rows here and the order between them does not matter.
void RowLoader::Flush() {
  for (Prepared& entry : prepared_) {
    if (entry.batch != nullptr && entry.batch->rows() != 0) Run(*entry.batch);
    if (entry.block != nullptr && entry.block->rows() != 0) RunBlock(entry);
  }
}

void RowLoader::Keep(const InsertStatement& insert, const Value& value, size_t row, size_t column) {
  // Notes the place in parts_ as an index, since emplace_back may move the elements. Entries must
  // be added in rising row order, because WriteKeptBlobs searches kept_ by halves.
  KeptBlob kept{row, column, keptParts_, value.partCount};
  for (size_t p = 0; p < value.partCount; ++p) {
    const BlobPart& part = insert.parts[value.firstPart + p];
    // Entries past keptParts_ are left from earlier runs and are overwritten, which uses their
    // strings' memory again.
    if (keptParts_ == parts_.size()) parts_.emplace_back();
    BlobPart& copy = parts_[keptParts_++];
    copy.kind = part.kind;
    copy.path.assign(part.path);
    copy.offset = part.offset;
    copy.hex.assign(part.hex);
  }
  kept_.push_back(kept);
}

void RowLoader::Run(RowBatch& batch) {
  // A row that runs again after its batch was undone needs its blobs anew: those that
  // the batch had stored are gone with it.
  const RowBatch::Renew renew = [&](size_t row, std::string* error) {
    return WriteKeptBlobs(row, [&](size_t column) { return batch.FieldOf(row, column); }, error);
  };
  batch.Execute(rowFailed, renew);
  // Cleared only after Execute, which may still call renew. The row numbers hold for this one run,
  // so an entry left behind would be taken for a row of the next.
  kept_.clear();
  keptParts_ = 0;
}

void RowLoader::Release() {
  Flush();
  // A Prepared does not drop its statement handle when destroyed, so each entry is freed before
  // the list is cleared.
  for (Prepared& entry : prepared_) Free(entry);
  prepared_.clear();
  arrays_.Forget();
}

// The pointer returned leads into prepared_, so it holds only until the next Find or Release,
// which may move or free the entries.
RowLoader::Prepared* RowLoader::Find(const InsertStatement& insert, std::string* error) {
  // The same head as last time returns without a flush; this is what lets rows gather in a batch
  // or block.
  if (!prepared_.empty() && prepared_.back().head == insert.head) return &prepared_.back();
  // Rows keep their order: those waiting for another statement go first.
  Flush();
  for (size_t i = 0; i < prepared_.size(); ++i) {
    if (prepared_[i].head != insert.head) continue;
    // Moves the entry to the back, which leaves the one unused for longest at the front. From A B
    // C D, a use of B gives A C D B, and a fifth column list then pushes out A.
    Prepared found = std::move(prepared_[i]);
    prepared_.erase(prepared_.begin() + static_cast<std::ptrdiff_t>(i));
    prepared_.push_back(std::move(found));
    return &prepared_.back();
  }
  if (prepared_.size() == kPreparedKept) {
    // The flush above has emptied this entry's batch and block, so no row is lost with it.
    Free(prepared_.front());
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
  // SqlDa already contains one SqlVar, hence count - 1: three columns add two. The count must be
  // at least 1, as the subtraction is unsigned.
  entry.area.assign(sizeof(api::SqlDa) + (count - 1) * sizeof(api::SqlVar), 0);
  api::SqlDa* da = entry.da();
  da->version = api::kSqlDaVersion1;
  da->sqln = static_cast<int16_t>(count);
  // The engine's parameter count has to equal the column count too, because later code uses one
  // index for the values and for described.
  if (client.prepare(connection_.status(), connection_.transaction(), &entry.statement, length, text.c_str(),
                     connection_.dialect(), nullptr) != 0 ||
      client.describeBind(connection_.status(), &entry.statement, api::kSqlDaVersion1, da) != 0 ||
      static_cast<size_t>(da->sqld) != count) {
    *error = connection_.LastError();
    client.freeStatement(connection_.status(), &entry.statement, api::kDsqlDrop);
    return nullptr;
  }
  // A copy, because RunBound overwrites the SqlDa's variables for every row it runs, while
  // BindingOf goes on needing the columns as the engine described them.
  entry.described.assign(da->sqlvar, da->sqlvar + count);
  // Many rows at a time: through the client's batches where the engine has them, else
  // through a store request, with several rows per statement where it takes no request.
  bool engineBatch = false;
  if (master_ != nullptr) {
    auto batch = std::make_unique<EngineBatch>(connection_, master_, objectStatus_);
    if (batch->Open(&entry.statement, entry.described)) {
      entry.batch = std::move(batch);
      engineBatch = true;
    }
  }
  if (entry.batch == nullptr) {
    auto store = std::make_unique<StoreRequest>(connection_);
    if (store->Open(insert, entry.described)) entry.batch = std::move(store);
  }
  // The block is prepared only for rows that need it (a large statement to prepare, for
  // every table): where the engine takes no store request, at the first row.
  entry.blockTried = engineBatch;
  prepared_.push_back(std::move(entry));
  return &prepared_.back();
}

// Tries the batch, then the block, then a single execution. Rows that wait on another route run
// before this row is placed, which keeps the rows in the order they came.
RowLoader::Result RowLoader::Insert(const InsertStatement& insert, const RowOrigin& origin, std::string* error,
                                    std::string* blobError) {
  if (!connection_.Begin(error)) return Result::kFailed;
  Prepared* prepared = Find(insert, error);
  if (prepared == nullptr) return Result::kFailed;
  for (size_t i = 0; i < insert.columns; ++i) {
    if (!Bindable(insert.values[i], prepared->described[i])) {
      // The caller is to run the statement's own text next, so the waiting rows must go in before
      // it.
      Flush();
      return Result::kAsItStands;
    }
  }
  // A row with an array runs on its own: the array is written for the row it goes with.
  if (insert.hasArray) {
    Flush();
    return InsertOne(*prepared, insert, error, blobError);
  }
  // Rows keep their order where some wait in a batch and others in a block.
  Result result = Result::kInserted;
  if (prepared->batch != nullptr && prepared->batch->usable()) {
    if (prepared->block != nullptr && prepared->block->rows() != 0) RunBlock(*prepared);
    // False means that nothing of this row entered the batch, so the row can still take another
    // route without going in twice.
    if (Queue(*prepared, insert, origin, &result, error, blobError)) return result;
  }
  if (!prepared->blockTried) {
    // Set before Open, so that a block that could not be prepared is not tried again for every
    // row.
    prepared->blockTried = true;
    prepared->block = std::make_unique<RowBlock>(connection_);
    if (!prepared->block->Open(insert, prepared->described)) prepared->block.reset();
  }
  if (prepared->block != nullptr) {
    if (prepared->batch != nullptr && prepared->batch->rows() != 0) Run(*prepared->batch);
    return QueueInBlock(*prepared, insert, origin, error, blobError);
  }
  // Rows may still wait in the batch, for instance when this row was turned away for a long text.
  Flush();
  return InsertOne(*prepared, insert, error, blobError);
}

bool RowLoader::Queue(Prepared& prepared, const InsertStatement& insert, const RowOrigin& origin, Result* result,
                      std::string* error, std::string* blobError) {
  RowBatch& batch = *prepared.batch;
  const size_t count = insert.columns;
  // The bindings of the whole row are settled before batch.Begin, since the format has to suit all
  // of them and a refusal must leave no half-written row.
  bindings_.resize(count);
  for (size_t i = 0; i < count; ++i) {
    const Value& value = insert.values[i];
    if (value.kind == Value::Kind::kNull) {
      bindings_[i] = Binding();
      continue;
    }
    // For a double column, 1.5 and 1.25 as scaled integers would need scales -1 and -2, thus two
    // formats; as doubles they share one.
    bindings_[i] = BindingOf(value, prepared.described[i], true);
    if (bindings_[i].type == api::kSqlText && bindings_[i].size > kLongestBatchText) return false;
  }
  if (!batch.Fits(bindings_)) {
    // The waiting rows are laid out in the old format, so they run before it changes.
    Run(batch);
    std::string refused;
    if (!batch.Reformat(bindings_, &refused)) return false;
  }
  batch.Begin(origin);
  for (size_t i = 0; i < count; ++i) {
    const Value& value = insert.values[i];
    switch (value.kind) {
      // A field left untouched stands for NULL. A blob that could not be read relies on this as
      // well.
      case Value::Kind::kNull: break;
      case Value::Kind::kBlob: {
        api::Quad id{};
        bool written = false;
        if (!WriteBlob(insert, value, &id, blobError, &written) ||
            (written && !batch.RegisterBlob(id, error))) {
          // RegisterBlob may have left its own message; a failure of WriteBlob shows only in the
          // client's status. *error therefore has to be empty on entry.
          if (error->empty()) *error = connection_.LastError();
          // Takes the half-filled row out again. The method still returns true, because the row is
          // dealt with and must not be tried on another route.
          batch.DropLast();
          *result = Result::kFailed;
          return true;
        }
        if (written) {
          std::memcpy(batch.Field(i), &id, sizeof id);
          Keep(insert, value, batch.rows() - 1, i);
        }
        break;
      }
      default:
        if (bindings_[i].type == api::kSqlText)
          batch.SetValue(i, value.text.data(), value.text.size());
        else
          WriteValue(value, bindings_[i], batch.Field(i));
        break;
    }
  }
  // If this run refuses the row just added, the failure comes through rowFailed, although the
  // result here is kInserted.
  if (batch.full()) Run(batch);
  *result = Result::kInserted;
  return true;
}

bool RowLoader::BindRow(const Prepared& prepared, const InsertStatement& insert, BoundRows* into,
                        size_t keepRow, std::string* error, std::string* blobError) {
  // Marks where this row begins, so that a failure at a later column can cut away all of it and
  // leave the rows before it whole.
  const size_t first = into->vars.size(), firstByte = into->data.size();
  for (size_t i = 0; i < insert.columns; ++i) {
    const Value& value = insert.values[i];
    if ((value.kind == Value::Kind::kText || value.kind == Value::Kind::kOctets) &&
        value.text.size() > kLongestText) {
      *error = "a text value of " + std::to_string(value.text.size()) + " bytes is longer than any column";
      into->Cut(first, firstByte);
      return false;
    }
    Binding b = BindingOf(value, prepared.described[i], false);
    // An array overrides the binding made from the value's kind: the row carries the id that
    // WriteArray yields.
    if (value.array) {
      b.type = api::kSqlArray;
      b.size = sizeof(api::Quad);
    }
    api::SqlVar var{};
    // The nullable flag is always set, so that the engine heeds the indicator even for a column
    // described as not nullable.
    var.sqltype = static_cast<int16_t>(b.type | api::kSqlNullable);
    // The character set travels in sqlscale for a blob but in sqlsubtype for a text, so the two
    // fields are filled by type.
    var.sqlscale = b.type == api::kSqlBlob ? b.charSet : b.scale;
    var.sqlsubtype = b.type == api::kSqlText ? b.charSet : b.subType;
    // The length field is a signed 16-bit number, which is why longer texts were turned away
    // above.
    var.sqllen = static_cast<int16_t>(b.size);
    const size_t at = into->data.size();
    // Padding starts the next value on a multiple of 8: a text of 5 bytes at 0 puts it at 8.
    // Growing may move the buffer, so offsets are noted here and RunBound makes the pointers.
    into->data.resize(Align8(at + b.size));
    into->vars.push_back(var);
    into->offsets.push_back(at);
    into->indicators.push_back(0);
    if (value.array) {
      api::Quad id{};
      bool written = false;
      if (!WriteArray(insert, i, &id, blobError, &written)) {
        *error = connection_.LastError();
        into->Cut(first, firstByte);
        return false;
      }
      if (written)
        std::memcpy(&into->data[at], &id, sizeof id);
      else
        into->indicators.back() = -1;
    } else if (value.kind == Value::Kind::kNull) {
      into->indicators.back() = -1;
    } else if (value.kind == Value::Kind::kBlob) {
      api::Quad id{};
      bool written = false;
      if (!WriteBlob(insert, value, &id, blobError, &written)) {
        *error = connection_.LastError();
        into->Cut(first, firstByte);
        return false;
      }
      if (written) {
        std::memcpy(&into->data[at], &id, sizeof id);
        if (keepRow != kNoRow) Keep(insert, value, keepRow, i);
      } else {
        into->indicators.back() = -1;
      }
    } else {
      WriteValue(value, b, &into->data[at]);
    }
  }
  // A row of empty texts alone takes no bytes, and data() of an empty vector may be null; the
  // eight bytes give RunBound a real address.
  if (into->data.empty()) into->data.resize(8);
  return true;
}

bool RowLoader::RunBound(Prepared& prepared, BoundRows& bound, size_t row, std::string* error) {
  api::SqlDa* da = prepared.da();
  const size_t count = prepared.described.size();
  for (size_t i = 0; i < count; ++i) {
    // Values lie row after row: with 3 columns, the second value of row 2 is at 2 * 3 + 1 = 7. The
    // pointers set below lead into bound, which must not grow until execute returns.
    const size_t at = row * count + i;
    da->sqlvar[i] = bound.vars[at];
    da->sqlvar[i].sqldata = bound.data.data() + bound.offsets[at];
    da->sqlvar[i].sqlind = &bound.indicators[at];
  }
  if (connection_.client().execute(connection_.status(), connection_.transaction(), &prepared.statement,
                                   api::kSqlDaVersion1, da) != 0) {
    *error = connection_.LastError();
    return false;
  }
  return true;
}

RowLoader::Result RowLoader::InsertOne(Prepared& prepared, const InsertStatement& insert, std::string* error,
                                       std::string* blobError) {
  one_.Clear();
  if (!BindRow(prepared, insert, &one_, kNoRow, error, blobError) || !RunBound(prepared, one_, 0, error))
    return Result::kFailed;
  return Result::kInserted;
}

RowLoader::Result RowLoader::QueueInBlock(Prepared& prepared, const InsertStatement& insert,
                                          const RowOrigin& origin, std::string* error, std::string* blobError) {
  RowBlock& block = *prepared.block;
  // The count before the row is added is the row's own index, used for its kept blobs. Its origin
  // is added only once binding succeeded, so origins and bound rows stay in step.
  if (!BindRow(prepared, insert, &block.bound, block.rows(), error, blobError)) return Result::kFailed;
  block.origins.push_back(origin);
  if (block.full()) RunBlock(prepared);
  return Result::kInserted;
}

void RowLoader::RunBlock(Prepared& prepared) {
  RowBlock& block = *prepared.block;
  std::string error;
  const bool whole = block.full();
  // The block's statement has a fixed number of rows, so a part-filled block skips it and runs
  // through the one-row statement.
  if (!whole || !block.Execute(&error)) {
    // Row by row: the failing row is named, the others go in. After a block that failed
    // (and was undone) the rows' blobs are written again: those it had stored are gone.
    for (size_t r = 0; r < block.rows(); ++r) {
      const auto field = [&](size_t column) {
        return block.bound.data.data() + block.bound.offsets[r * block.columns() + column];
      };
      // A part-filled block has not run yet, so its blobs are still there and their ids hold; only
      // a full block that failed needs them written anew.
      if ((whole && !WriteKeptBlobs(r, field, &error)) || !RunBound(prepared, block.bound, r, &error))
        rowFailed(block.origins[r], error);
    }
  }
  block.Clear();
  kept_.clear();
  keptParts_ = 0;
}

bool RowLoader::WriteKeptBlobs(size_t row, const std::function<char*(size_t)>& field, std::string* error) {
  // Finds the row's first entry. With entries for rows 0, 0 and 2, a search for row 1 stops at the
  // entry of row 2, the loop ends at once, and a row without blobs succeeds.
  auto k = std::lower_bound(kept_.begin(), kept_.end(), row,
                            [](const KeptBlob& kept, size_t r) { return kept.row < r; });
  for (; k != kept_.end() && k->row == row; ++k) {
    api::Quad id{};
    bool written = false;
    std::string ignored;  // told when the row was read
    if (!WriteBlobParts(parts_.data() + k->firstPart, k->partCount, &id, &ignored, &written)) {
      *error = connection_.LastError();
      return false;
    }
    if (written) std::memcpy(field(k->column), &id, sizeof id);
  }
  return true;
}

// Splits the data into segments: 70000 bytes go as 32768, 32768 and 4464. Empty data puts nothing
// and succeeds.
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
  // Blob records in a row often share a file, so the last one stays open. The pointer belongs to
  // the loader and is good until a call with another path closes the file.
  if (openFile_.IsOpen() && openPath_ == path) return &openFile_;
  openFile_.Close();
  openPath_.clear();
  std::u16string wide = platform::FromNarrow(path);
  // The scripts name blob files relative to the folder (Blob/<table>/<file>);
  // older folders name them by their whole path. A folder written on the other
  // platform names them with its separator.
  const bool relative = !wide.empty() && !platform::IsSeparator(wide[0]) &&
                        wide[0] != u'\\' && !(wide.size() > 1 && wide[1] == u':');
  if (relative) {
    for (char16_t& c : wide)
      if (c == u'/' || c == u'\\') c = platform::Separator();
    wide = platform::JoinPath(folder_, wide);
  }
  if (!openFile_.Open(wide, platform::Access::kRead,
                      platform::Disposition::kOpenExisting)) {
    // A folder that was moved: the file's place below the folder (Blob/<table>/<file>).
    size_t cut = wide.size();
    for (int parts = 0; parts < 3 && cut != std::u16string::npos && cut > 0; ++parts) {
      // Each turn steps back over one separator. For "D:\old\Blob\T\f" the third stops before
      // "Blob", and "Blob\T\f" is looked up below folder_. A path with too few separators ends at
      // npos and is reported.
      cut = wide.find_last_of(u"/\\", cut - 1);
    }
    if (cut == std::u16string::npos ||
        !openFile_.Open(platform::JoinPath(folder_, wide.substr(cut + 1)), platform::Access::kRead,
                        platform::Disposition::kOpenExisting)) {
      *problem = "cannot open the blob file " + path;
      return nullptr;
    }
  }
  // Remembers the path as it was asked for, not where the file was found, so the next record of a
  // moved folder matches at once.
  openPath_ = path;
  return &openFile_;
}

// A record is a 4-byte length, lowest byte first, followed by that many bytes of content.
platform::File* RowLoader::OpenRecord(const BlobPart& part, uint64_t* length, std::string* problem) {
  platform::File* file = OpenBlobFile(part.path, problem);
  if (file == nullptr) return nullptr;
  unsigned char header[4];
  size_t got = 0;
  const int64_t size = file->Size();
  if (!file->ReadAt(part.offset, header, sizeof header, &got) || got != sizeof header) {
    *problem = "no blob record at offset " + std::to_string(part.offset) + " of " + part.path;
    return nullptr;
  }
  *length = uint64_t{header[0]} | uint64_t{header[1]} << 8 | uint64_t{header[2]} << 16 | uint64_t{header[3]} << 24;
  // Length bytes 10 01 00 00 (hex) mean 272; at offset 100 the content runs from 104 to 376, so
  // the file needs at least 376 bytes. Checking here lets WriteArray size its buffer by the
  // length.
  if (size < 0 || part.offset + 4 + *length > static_cast<uint64_t>(size)) {
    *problem = "the blob record at offset " + std::to_string(part.offset) + " of " + part.path +
               " runs past the end of the file";
    return nullptr;
  }
  return file;
}

// Returns false only when arrays_.Write does. Trouble with the file returns true with *written
// false, so the row goes in with NULL and *blobError tells why.
bool RowLoader::WriteArray(const InsertStatement& insert, size_t column, api::Quad* id, std::string* blobError,
                           bool* written) {
  *written = false;
  const Value& value = insert.values[column];
  const BlobPart& part = insert.parts[value.firstPart];
  std::string problem;
  uint64_t length = 0;
  platform::File* file = OpenRecord(part, &length, &problem);
  size_t got = 0;
  // No array holds more than 2 GiB of elements (its descriptor counts them in 31 bits).
  if (file != nullptr && length > uint64_t{INT32_MAX} + ods::kArrayHeaderSize + 32 * ods::kArrayMaxDimensions) {
    problem = "the array record at offset " + std::to_string(part.offset) + " of " + part.path + " is too long";
    file = nullptr;
  }
  if (file != nullptr) {
    buffer_.resize(static_cast<size_t>(length));
    if (!file->ReadAt(part.offset + 4, buffer_.data(), buffer_.size(), &got) || got != buffer_.size())
      problem = "cannot read " + part.path;
  }
  // A problem so far means there are no sound bytes to load, so Write is skipped. Write may also
  // set a problem of its own and still return true, which the next test picks up.
  if (problem.empty() &&
      !arrays_.Write(insert.table, insert.columnNames[column], reinterpret_cast<const uint8_t*>(buffer_.data()),
                     buffer_.size(), id, &problem, written))
    return false;
  if (!problem.empty()) {
    if (!blobError->empty()) *blobError += "; ";
    *blobError += "the array of " + std::string(insert.columnNames[column]) + ": " + problem;
  }
  return true;
}

// False means that the engine refused a segment; trouble with the file returns true and sets
// *problem. CopyFile does the same, and WriteBlobParts relies on the difference.
bool RowLoader::CopyRecord(api::Handle* blob, const BlobPart& part, std::string* problem) {
  uint64_t length = 0;
  platform::File* file = OpenRecord(part, &length, problem);
  if (file == nullptr) return true;
  size_t got = 0;
  buffer_.resize(kSegment);
  uint64_t position = part.offset + 4;
  for (uint64_t left = length; left > 0;) {
    const size_t n = left < kSegment ? static_cast<size_t>(left) : kSegment;
    // OpenRecord has found the file long enough, so fewer bytes than asked for count as a failed
    // read.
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
  // A file of its own, so the blob data file in openFile_ stays open for the records that follow.
  // The path is used as given, without folder_.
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
    // No length is known beforehand; a read that gets nothing marks the end, and an empty file
    // adds nothing to the blob.
    if (got == 0) return true;
    if (!Put(blob, buffer_.data(), got)) return false;
    position += got;
  }
}

bool RowLoader::WriteBlob(const InsertStatement& insert, const Value& value, api::Quad* id,
                          std::string* blobError, bool* written) {
  *written = false;
  // A blob that is NULL in the statement leaves *written false without a message, unlike one whose
  // file cannot be read.
  if (value.blobIsNull) return true;
  return WriteBlobParts(insert.parts.data() + value.firstPart, value.partCount, id, blobError, written);
}

bool RowLoader::WriteBlobParts(const BlobPart* parts, size_t count, api::Quad* id, std::string* blobError,
                               bool* written) {
  *written = false;
  const ClientLibrary& client = connection_.client();
  api::Handle blob = 0;
  if (client.createBlob2(connection_.status(), connection_.database(), connection_.transaction(), &blob,
                         id, 0, nullptr) != 0)
    return false;
  std::string problem;
  bool ok = true;
  // The parts are joined in order into one blob. The first engine error or file problem ends the
  // loop, since a blob with a gap must not be used.
  for (size_t p = 0; ok && problem.empty() && p < count; ++p) {
    const BlobPart& part = parts[p];
    switch (part.kind) {
      case BlobPart::Kind::kRecord: ok = CopyRecord(&blob, part, &problem); break;
      case BlobPart::Kind::kFile: ok = CopyFile(&blob, part, &problem); break;
      case BlobPart::Kind::kHex: ok = Put(&blob, part.hex.data(), part.hex.size()); break;
    }
  }
  if (!ok) {
    // Closing reports into a separate status, because the callers still read the first error from
    // the connection's own.
    api::Status ignored[api::kStatusLength];
    client.closeBlob(ignored, &blob);
    return false;
  }
  // A blob with a file problem is closed here as well, so no handle stays open when NULL is given
  // instead.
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
