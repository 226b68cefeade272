// The rows of one prepared INSERT gathered to go to the engine many at a time. Each row is
// a message of one format (a type, scale, character set and room per column); a row
// whose values need another format first sends the rows before it. How the messages
// reach the engine is the sender's: the client's batch interface (Firebird 4 and later,
// engine_batch.h) or a compiled store request that takes several rows per message (the
// engine's own way of loading a table, for engines without batches, store_request.h).
// A row that fails runs again on its own, so its report is the engine's own for that
// row and every other row goes in; rows sent together that fail as a whole are undone
// to the savepoint set before them and run one by one.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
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

  explicit RowBatch(Connection& connection) : connection_(connection) {}
  virtual ~RowBatch() = default;
  RowBatch(const RowBatch&) = delete;
  RowBatch& operator=(const RowBatch&) = delete;

  virtual bool usable() const = 0;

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
  virtual bool RegisterBlob(const api::Quad& id, std::string* error) = 0;
  // Takes the current message back (its row failed before it was complete).
  void DropLast();

  size_t rows() const { return origins_.size(); }
  bool full() const;

  // Runs the waiting rows; each row that fails is passed to `failed`. Returns the rows
  // that went in.
  size_t Execute(const Failed& failed, const Renew& renew);

 protected:
  struct Slot {
    Binding binding;  // type 0: not set yet
    uint32_t room = 0;
    unsigned offset = 0;
    unsigned nullOffset = 0;
  };

  // Sets the offsets of the slots, messageLength_ and step_ for the bindings of the
  // slots, and makes what the sender needs for them; false (with *error set, and the
  // batch no longer usable) when the engine refuses the format.
  virtual bool Layout(std::string* error) = 0;
  // Gives up the current format.
  virtual void ReleaseFormat() = 0;
  // How the rows sent together fared.
  enum class Sent {
    kAll,      // every row went in
    kSome,     // the rows whose state is 0 failed, the others went in
    kNone,     // nothing went in (undone, or never sent): every row runs again on its own
    kUnknown,  // which rows went in is not known (they could not be undone): each is named
               // with the error, none runs twice
  };
  // Sends the `count` waiting messages; `state` has one entry per row, all 0.
  virtual Sent SendAll(size_t count, std::vector<char>* state, std::string* error) = 0;
  // Runs the message of row `row` on its own; false with *error set when it fails.
  virtual bool SendOne(size_t row, std::string* error) = 0;
  // At the end of every execution.
  virtual void Finish() {}

  const unsigned char* Message(size_t row) const { return &messages_[row * step_]; }
  void Discard() {
    messages_.clear();
    origins_.clear();
  }

  Connection& connection_;
  std::vector<api::SqlVar> described_;
  std::vector<Slot> slots_;
  bool formatted_ = false;
  size_t messageLength_ = 0;
  size_t step_ = 0;  // message length rounded up to its alignment

 private:
  std::vector<unsigned char> messages_;
  std::vector<RowOrigin> origins_;
  std::vector<char> state_;  // of each row after an execution: 1 when it went in
};

// The value a column of a floating-point type takes from an exact number of `scale`
// digits after the point, computed as the engine converts it; false where this build
// cannot compute it the same way.
bool EngineDouble(int64_t exact, int scale, double* value);

}  // namespace rebuild
