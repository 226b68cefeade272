// The rows of one prepared INSERT gathered for the engine's batch interface (Firebird 4
// and later): many rows go to the engine in one call and run there one after the other.
// Each row is a message of one format (a type, scale, character set and room per
// column); a row whose values need another format first sends the rows before it. A row
// that fails in the batch runs again on its own, so its report is the engine's own for
// that row and every other row of the batch goes in; a batch that fails as a whole is
// undone to the savepoint set before it and its rows run one by one.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "rebuild/connection.h"

namespace rebuild {

// Where a row's statement stands: its script (a name that outlives the row) and line.
struct RowOrigin {
  const std::string* script = nullptr;
  size_t line = 0;
};

// How one value is bound: its type (without the null bit), scale, subtype, character set
// and bytes. Text is bound with its own length; in a batch message it takes a varying
// field of `room` bytes.
struct Binding {
  int16_t type = 0;
  int16_t scale = 0;
  int16_t subType = 0;
  int16_t charSet = 0;
  uint32_t size = 0;
};

class RowBatch {
 public:
  using Failed = std::function<void(const RowOrigin&, const std::string&)>;
  // Writes the blobs of a row again (into its fields, through FieldOf) before the row runs
  // again after its batch was undone; false with *error set when it cannot.
  using Renew = std::function<bool(size_t row, std::string* error)>;

  RowBatch(Connection& connection, api::Master* master, api::ObjectStatus* status)
      : connection_(connection), master_(master), status_(status) {}
  ~RowBatch() { Close(); }
  RowBatch(const RowBatch&) = delete;
  RowBatch& operator=(const RowBatch&) = delete;

  // Takes the object of a prepared statement handle; false when the engine offers no
  // batches for it (then the rows go one by one).
  bool Open(api::Handle* statement, const std::vector<api::SqlVar>& described);
  void Close();
  bool usable() const { return statement_ != nullptr && !refused_; }

  // True when a row of these bindings (a null value: type 0) fits the current format.
  bool Fits(const std::vector<Binding>& bindings) const;
  // A format for rows of these bindings, kept for columns whose value is null; only
  // while no row waits. false when the engine refuses it (*error says why; the batch is
  // then no longer usable).
  bool Reformat(const std::vector<Binding>& bindings, std::string* error);

  // A new message, all values null, for a row of `origin`; its fields are then set.
  void Begin(const RowOrigin& origin);
  void SetValue(size_t column, const char* data, size_t size);
  char* Field(size_t column);  // a fixed-size field of the current row
  char* FieldOf(size_t row, size_t column);
  // Makes the blob `id` usable by the rows of this batch (under its own id).
  bool RegisterBlob(const api::Quad& id, std::string* error);
  // Takes the current message back (its row failed before it was complete).
  void DropLast();

  size_t rows() const { return origins_.size(); }
  bool full() const;

  // Runs the waiting rows; each row that fails is passed to `failed`. Returns the rows
  // that went in.
  size_t Execute(const Failed& failed, const Renew& renew);

 private:
  struct Slot {
    Binding binding;  // type 0: not set yet
    uint32_t room = 0;
    unsigned offset = 0;
    unsigned nullOffset = 0;
  };

  // True (with *error set, when not null) when the last call of the object interface failed.
  bool CallFailed(std::string* error);
  api::ObjectTransaction* Transaction(std::string* error);
  void Release();

  Connection& connection_;
  api::Master* master_;
  api::ObjectStatus* status_;
  api::ObjectStatement* statement_ = nullptr;
  api::MessageMetadata* metadata_ = nullptr;
  api::Batch* batch_ = nullptr;
  bool refused_ = false;
  std::vector<api::SqlVar> described_;
  std::vector<Slot> slots_;
  size_t messageLength_ = 0;
  size_t step_ = 0;  // message length rounded up to its alignment
  std::vector<unsigned char> messages_;
  std::vector<RowOrigin> origins_;
  std::vector<int> state_;  // of each row after an execution
};

// The value a column of a floating-point type takes from an exact number of `scale`
// digits after the point, computed as the engine converts it; false where this build
// cannot compute it the same way.
bool EngineDouble(int64_t exact, int scale, double* value);

}  // namespace rebuild
