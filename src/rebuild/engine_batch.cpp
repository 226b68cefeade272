/*
 * Sends the gathered rows of a prepared INSERT through the object interface. Open takes the
 * statement's object, Layout describes the message and creates the batch, and SendAll runs the
 * rows under a savepoint. SendAll also sets transaction_, which SendOne uses for single rows until
 * Finish lets it go. Two error channels are in play: status_ for the object interface, and the
 * connection's own vector for classic calls and SQL text. A failed Layout sets refused_, which
 * makes usable() false until the next Open.
 */
#include "rebuild/engine_batch.h"

#include <string_view>

namespace rebuild {

namespace {

// What the engine is told to hold of one batch (above the bytes a batch gathers).
constexpr uint32_t kEngineBufferBytes = uint32_t{16} << 20;

// The savepoint a batch runs under, so that a batch that fails as a whole leaves nothing.
constexpr std::string_view kBatchSavepoint = "SAVEPOINT QYV_BATCH";
// Rolling back to a savepoint leaves the savepoint itself in place, so Finish can still release it
// afterwards.
constexpr std::string_view kUndoBatch = "ROLLBACK TO SAVEPOINT QYV_BATCH";
constexpr std::string_view kReleaseBatch = "RELEASE SAVEPOINT QYV_BATCH ONLY";

// Unlike the connection's parameter block, an item here has a four-byte length, low byte first.
// The 16 MiB buffer size goes out as the tag, 04 00 00 00, then 00 00 00 01.
void AddItem(std::string& block, unsigned char tag, uint32_t value) {
  block += static_cast<char>(tag);
  const uint32_t length = 4;
  for (int i = 0; i < 4; ++i) block += static_cast<char>((length >> (8 * i)) & 0xFF);
  for (int i = 0; i < 4; ++i) block += static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

// May be called again for another statement: whatever the previous one left is closed first, and
// an earlier refusal is forgotten.
bool EngineBatch::Open(api::Handle* statement, const std::vector<api::SqlVar>& described) {
  Close();
  refused_ = false;
  const ClientLibrary& client = connection_.client();
  if (master_ == nullptr || client.getStatementInterface == nullptr) return false;
  api::ObjectStatement* object = nullptr;
  if (client.getStatementInterface(connection_.status(), &object, statement) != 0 || object == nullptr)
    return false;
  statement_ = object;
  // An older object has no createBatch in its function table, so calling it would read past the
  // table's end. Close gives back the object just taken.
  if (statement_->version() < api::kStatementBatchVersion) {
    Close();
    return false;
  }
  described_ = described;
  slots_.assign(described.size(), Slot());
  return true;
}

// The batch goes before the metadata it was created with. Both pointers are cleared, so a second
// call does nothing.
void EngineBatch::ReleaseFormat() {
  if (batch_ != nullptr) {
    // Clears older errors, so that the check after the close sees only the close's own.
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

// The batch was created from the statement object, so it is closed before that object is released.
// With nothing open the pointers are null and these steps are skipped, which lets the destructor
// and Open call this at any time.
void EngineBatch::Close() {
  ReleaseFormat();
  formatted_ = false;
  if (statement_ != nullptr) statement_->table->release(statement_);
  statement_ = nullptr;
  Discard();
}

// Reads the status without clearing it, so an error left from before counts as well unless init
// was called first. Warnings alone are no failure.
bool EngineBatch::CallFailed(std::string* error) {
  if ((status_->table->getState(status_) & api::kStateErrors) == 0) return false;
  if (error != nullptr) *error = StatusText(connection_.client(), status_->table->getErrors(status_));
  return true;
}

bool EngineBatch::Layout(std::string* error) {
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
    // Text is declared as varying, so each row carries its own length; the declared length is then
    // the slot's room, not the size of the binding.
    const int16_t type = text ? api::kSqlVarying : b.type;
    builder->table->setType(builder, status_, at, static_cast<unsigned>(type));
    builder->table->setSubType(builder, status_, at, b.subType);
    builder->table->setLength(builder, status_, at, text ? slots_[i].room : b.size);
    builder->table->setCharSet(builder, status_, at, static_cast<unsigned>(b.charSet));
    builder->table->setScale(builder, status_, at, b.scale);
  }
  // The builder is released on both paths; the metadata is a separate object with its own release.
  if (!CallFailed(error)) metadata_ = builder->table->getMetadata(builder, status_);
  builder->table->release(builder);
  if (metadata_ == nullptr || CallFailed(error)) {
    metadata_ = nullptr;
    refused_ = true;
    return false;
  }
  for (size_t i = 0; i < slots_.size(); ++i) {
    // The library decides where each value and its null flag lie in the message, so the offsets
    // are asked for, not computed.
    slots_[i].offset = metadata_->table->getOffset(metadata_, status_, static_cast<unsigned>(i));
    slots_[i].nullOffset = metadata_->table->getNullOffset(metadata_, status_, static_cast<unsigned>(i));
  }
  messageLength_ = metadata_->table->getMessageLength(metadata_, status_);
  // The step is the distance from one row's message to the next, which can exceed the message
  // length. Older metadata cannot tell it, so it is rounded up to a multiple of 8: 45 becomes 52 &
  // ~7 = 48, and 48 stays 48.
  step_ = messageLength_;
  if (metadata_->version() >= api::kMetadataAlignedVersion)
    step_ = metadata_->table->getAlignedLength(metadata_, status_);
  else
    step_ = (step_ + 7) & ~size_t{7};
  // A step shorter than the message would make neighbouring rows overlap.
  if (CallFailed(error) || step_ < messageLength_) {
    ReleaseFormat();
    refused_ = true;
    return false;
  }

  std::string block(1, static_cast<char>(api::kBatchVersion1));
  // Lets the engine go on after a failed row, which is what gives SendAll a state for each row
  // instead of one failure for the batch.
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
    ReleaseFormat();
    refused_ = true;
    return false;
  }
  return true;
}

// Needs the batch that Layout creates. Without the registration the batch would not accept the
// blob's id in a row.
bool EngineBatch::RegisterBlob(const api::Quad& id, std::string* error) {
  // The batch knows the blob under its own id, the same id.
  api::Quad inBatch = id;
  status_->table->init(status_);
  batch_->table->registerBlob(batch_, status_, &id, &inBatch);
  return !CallFailed(error);
}

// Gives the object behind the classic transaction handle, with a reference that Finish releases.
// This is a classic call, so its error comes from the connection.
api::ObjectTransaction* EngineBatch::Transaction(std::string* error) {
  api::ObjectTransaction* transaction = nullptr;
  if (connection_.client().getTransactionInterface(connection_.status(), &transaction,
                                                   connection_.transaction()) != 0) {
    *error = connection_.LastError();
    return nullptr;
  }
  return transaction;
}

RowBatch::Sent EngineBatch::SendAll(size_t count, std::vector<char>* state, std::string* error) {
  // Taken before the savepoint statement runs, so the connection's transaction must already be
  // open here.
  transaction_ = Transaction(error);
  if (transaction_ == nullptr) return Sent::kUnknown;
  marked_ = connection_.Execute(std::string(kBatchSavepoint), error);
  // No row has been handed over yet, so nothing needs undoing.
  if (!marked_) return Sent::kNone;
  status_->table->init(status_);
  // Hands over all messages as one run of memory from row 0, each a step after the last.
  batch_->table->add(batch_, status_, static_cast<unsigned>(count), Message(0));
  api::BatchCompletionState* done = nullptr;
  if (!CallFailed(error)) done = batch_->table->execute(batch_, status_, transaction_);
  if (done == nullptr || CallFailed(error)) {
    // Cancelling drops the rows still held in the batch, which would otherwise go out with the
    // next ones. The savepoint then undoes what the engine had already stored; if that fails too,
    // the state of the rows is unknown.
    status_->table->init(status_);
    batch_->table->cancel(batch_, status_);
    std::string undoError;
    if (!connection_.Execute(std::string(kUndoBatch), &undoError)) {
      *error += "\n-the batch of rows could not be undone: " + undoError;
      return Sent::kUnknown;
    }
    return Sent::kNone;
  }
  bool all = true;
  const unsigned size = done->table->getSize(done, status_);
  // Bounded by both numbers: `state` needs room for `count` rows, and the engine may report on
  // fewer.
  for (unsigned i = 0; i < size && i < count; ++i) {
    (*state)[i] = done->table->getState(done, status_, i) != api::kBatchRowFailed ? 1 : 0;
    if ((*state)[i] == 0) all = false;
  }
  // Rows without a reported state keep the entry the caller gave them: with 100 rows and 60
  // states, entries 60 to 99 are untouched and the result is kSome.
  if (size < count) all = false;
  done->table->dispose(done);
  return all ? Sent::kAll : Sent::kSome;
}

// Runs one row outside the batch, from the same message and metadata, so that its own error text
// can be had. It relies on the transaction SendAll took and belongs before Finish. The null
// arguments stand for output, which is not asked for.
bool EngineBatch::SendOne(size_t row, std::string* error) {
  status_->table->init(status_);
  statement_->table->execute(statement_, status_, transaction_, metadata_, const_cast<unsigned char*>(Message(row)),
                             nullptr, nullptr);
  return !CallFailed(error);
}

// Releasing the savepoint keeps the rows stored under it. Releasing the transaction object only
// drops the reference; the transaction itself stays open for the connection to commit.
void EngineBatch::Finish() {
  if (marked_) {
    std::string ignored;
    connection_.Execute(std::string(kReleaseBatch), &ignored);
  }
  marked_ = false;
  if (transaction_ != nullptr) transaction_->table->release(transaction_);
  transaction_ = nullptr;
}

}  // namespace rebuild
