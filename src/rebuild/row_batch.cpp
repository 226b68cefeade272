#include "rebuild/row_batch.h"

#include <cfloat>
#include <cstring>
#include <string_view>

namespace rebuild {

namespace {

// Rows and message bytes sent in one batch: few calls, bounded memory.
constexpr size_t kBatchRows = 2000;
constexpr size_t kBatchBytes = size_t{8} << 20;
// What the engine is told to hold of one batch (above kBatchBytes).
constexpr uint32_t kEngineBufferBytes = uint32_t{16} << 20;
// The longest value of a varying field.
constexpr uint32_t kVaryingRoom = 32765;
// The room a text value starts with in a column that is not text itself (a date, say).
constexpr uint32_t kTextRoom = 32;

// The savepoint a batch runs under, so that a batch that fails as a whole leaves nothing.
constexpr std::string_view kBatchSavepoint = "SAVEPOINT QYV_BATCH";
constexpr std::string_view kUndoBatch = "ROLLBACK TO SAVEPOINT QYV_BATCH";
constexpr std::string_view kReleaseBatch = "RELEASE SAVEPOINT QYV_BATCH ONLY";

int16_t BaseType(int16_t type) { return static_cast<int16_t>(type & ~api::kSqlNullable); }

bool IsText(int16_t type) { return type == api::kSqlText || type == api::kSqlVarying; }

// The room of text values in a column: its own length when it is text.
uint32_t DescribedRoom(const api::SqlVar& described) {
  return IsText(BaseType(described.sqltype)) && described.sqllen > 0 ? static_cast<uint32_t>(described.sqllen)
                                                                      : kTextRoom;
}

void AddItem(std::string& block, unsigned char tag, uint32_t value) {
  block += static_cast<char>(tag);
  const uint32_t length = 4;
  for (int i = 0; i < 4; ++i) block += static_cast<char>((length >> (8 * i)) & 0xFF);
  for (int i = 0; i < 4; ++i) block += static_cast<char>((value >> (8 * i)) & 0xFF);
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

bool RowBatch::Open(api::Handle* statement, const std::vector<api::SqlVar>& described) {
  Close();
  refused_ = false;
  const ClientLibrary& client = connection_.client();
  if (master_ == nullptr || client.getStatementInterface == nullptr) return false;
  api::ObjectStatement* object = nullptr;
  if (client.getStatementInterface(connection_.status(), &object, statement) != 0 || object == nullptr)
    return false;
  statement_ = object;
  if (statement_->version() < api::kStatementBatchVersion) {
    Close();
    return false;
  }
  described_ = described;
  slots_.assign(described.size(), Slot());
  return true;
}

void RowBatch::Release() {
  if (batch_ != nullptr) {
    status_->table->init(status_);
    if (batch_->version() >= api::kBatchCloseVersion)
      batch_->table->close(batch_, status_);
    else
      batch_->table->deprecatedClose(batch_, status_);
    // A close that failed leaves the object to be released.
    if ((status_->table->getState(status_) & api::kStateErrors) != 0) batch_->table->release(batch_);
    batch_ = nullptr;
  }
  if (metadata_ != nullptr) metadata_->table->release(metadata_);
  metadata_ = nullptr;
}

void RowBatch::Close() {
  Release();
  if (statement_ != nullptr) statement_->table->release(statement_);
  statement_ = nullptr;
  messages_.clear();
  origins_.clear();
}

bool RowBatch::CallFailed(std::string* error) {
  if ((status_->table->getState(status_) & api::kStateErrors) == 0) return false;
  if (error != nullptr) *error = StatusText(connection_.client(), status_->table->getErrors(status_));
  return true;
}

bool RowBatch::Fits(const std::vector<Binding>& bindings) const {
  if (batch_ == nullptr || bindings.size() != slots_.size()) return false;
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
  Release();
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

  api::MetadataBuilder* builder = master_->table->getMetadataBuilder(master_, status_, static_cast<unsigned>(slots_.size()));
  if (builder == nullptr || CallFailed(error)) {
    refused_ = true;
    return false;
  }
  status_->table->init(status_);
  for (size_t i = 0; i < slots_.size(); ++i) {
    const Binding& b = slots_[i].binding;
    const unsigned at = static_cast<unsigned>(i);
    const bool text = b.type == api::kSqlText;
    const int16_t type = text ? api::kSqlVarying : b.type;
    builder->table->setType(builder, status_, at, static_cast<unsigned>(type));
    builder->table->setSubType(builder, status_, at, b.subType);
    builder->table->setLength(builder, status_, at, text ? slots_[i].room : b.size);
    builder->table->setCharSet(builder, status_, at, static_cast<unsigned>(b.charSet));
    builder->table->setScale(builder, status_, at, b.scale);
  }
  if (!CallFailed(error)) metadata_ = builder->table->getMetadata(builder, status_);
  builder->table->release(builder);
  if (metadata_ == nullptr || CallFailed(error)) {
    metadata_ = nullptr;
    refused_ = true;
    return false;
  }
  for (size_t i = 0; i < slots_.size(); ++i) {
    slots_[i].offset = metadata_->table->getOffset(metadata_, status_, static_cast<unsigned>(i));
    slots_[i].nullOffset = metadata_->table->getNullOffset(metadata_, status_, static_cast<unsigned>(i));
  }
  messageLength_ = metadata_->table->getMessageLength(metadata_, status_);
  step_ = messageLength_;
  if (metadata_->version() >= api::kMetadataAlignedVersion)
    step_ = metadata_->table->getAlignedLength(metadata_, status_);
  else
    step_ = (step_ + 7) & ~size_t{7};
  if (CallFailed(error) || step_ < messageLength_) {
    Release();
    refused_ = true;
    return false;
  }

  std::string block(1, static_cast<char>(api::kBatchVersion1));
  AddItem(block, api::kBatchMultiError, 1);
  AddItem(block, api::kBatchBlobPolicy, api::kBatchBlobIdsOfUser);
  AddItem(block, api::kBatchBufferBytes, kEngineBufferBytes);
  // Failed rows run again on their own, which gives their message: none is kept here.
  AddItem(block, api::kBatchDetailedErrors, 0);
  status_->table->init(status_);
  batch_ = statement_->table->createBatch(statement_, status_, metadata_, static_cast<unsigned>(block.size()),
                                          reinterpret_cast<const unsigned char*>(block.data()));
  if (batch_ == nullptr || CallFailed(error)) {
    batch_ = nullptr;
    Release();
    refused_ = true;
    return false;
  }
  return true;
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

bool RowBatch::RegisterBlob(const api::Quad& id, std::string* error) {
  // The batch knows the blob under its own id, the same id.
  api::Quad inBatch = id;
  status_->table->init(status_);
  batch_->table->registerBlob(batch_, status_, &id, &inBatch);
  return !CallFailed(error);
}

void RowBatch::DropLast() {
  if (origins_.empty()) return;
  origins_.pop_back();
  messages_.resize(messages_.size() - step_);
}

bool RowBatch::full() const { return origins_.size() >= kBatchRows || messages_.size() >= kBatchBytes; }

api::ObjectTransaction* RowBatch::Transaction(std::string* error) {
  api::ObjectTransaction* transaction = nullptr;
  if (connection_.client().getTransactionInterface(connection_.status(), &transaction,
                                                   connection_.transaction()) != 0) {
    *error = connection_.LastError();
    return nullptr;
  }
  return transaction;
}

size_t RowBatch::Execute(const Failed& failed, const Renew& renew) {
  const size_t count = origins_.size();
  if (count == 0) return 0;
  std::string error;
  size_t inserted = 0;
  api::ObjectTransaction* transaction = Transaction(&error);
  if (transaction == nullptr) {
    for (size_t i = 0; i < count; ++i) failed(origins_[i], error);
    messages_.clear();
    origins_.clear();
    return 0;
  }
  std::vector<int>& state = state_;
  state.assign(count, api::kBatchRowFailed);
  const bool marked = connection_.Execute(std::string(kBatchSavepoint), &error);
  bool whole = !marked;
  if (marked) {
    status_->table->init(status_);
    batch_->table->add(batch_, status_, static_cast<unsigned>(count), messages_.data());
    api::BatchCompletionState* done = nullptr;
    if (!CallFailed(&error)) done = batch_->table->execute(batch_, status_, transaction);
    if (done == nullptr || CallFailed(&error)) {
      whole = true;
      status_->table->init(status_);
      batch_->table->cancel(batch_, status_);
      std::string undoError;
      if (!connection_.Execute(std::string(kUndoBatch), &undoError)) {
        // Which rows went in is not known: each is named, none runs twice.
        for (size_t i = 0; i < count; ++i)
          failed(origins_[i], error + "\n-the batch of rows could not be undone: " + undoError);
        transaction->table->release(transaction);
        messages_.clear();
        origins_.clear();
        return 0;
      }
    } else {
      const unsigned size = done->table->getSize(done, status_);
      for (unsigned i = 0; i < size && i < count; ++i) state[i] = done->table->getState(done, status_, i);
      done->table->dispose(done);
    }
  }
  // The rows that failed (or, after a batch that failed as a whole, every row) run on
  // their own: the engine's message then names the row, and the others stay in.
  for (size_t i = 0; i < count; ++i) {
    if (!whole && state[i] != api::kBatchRowFailed) {
      ++inserted;
      continue;
    }
    if (whole && !renew(i, &error)) {
      failed(origins_[i], error);
      continue;
    }
    status_->table->init(status_);
    statement_->table->execute(statement_, status_, transaction, metadata_, &messages_[i * step_], nullptr,
                               nullptr);
    if (CallFailed(&error))
      failed(origins_[i], error);
    else
      ++inserted;
  }
  if (marked) {
    std::string ignored;
    connection_.Execute(std::string(kReleaseBatch), &ignored);
  }
  transaction->table->release(transaction);
  messages_.clear();
  origins_.clear();
  return inserted;
}

}  // namespace rebuild
