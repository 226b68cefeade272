// Rows of one prepared INSERT sent through the client's batch interface (Firebird 4 and
// later): many rows go to the engine in one call and run there one after the other,
// under a savepoint that undoes them all when the call fails as a whole.
#pragma once
#include <string>
#include <vector>

#include "rebuild/row_batch.h"

namespace rebuild {

class EngineBatch : public RowBatch {
 public:
  EngineBatch(Connection& connection, api::Master* master, api::ObjectStatus* status)
      : RowBatch(connection), master_(master), status_(status) {}
  ~EngineBatch() override { Close(); }

  // Takes the object of a prepared statement handle; false when the engine offers no
  // batches for it (then the rows go by another way).
  bool Open(api::Handle* statement, const std::vector<api::SqlVar>& described);
  void Close();
  bool usable() const override { return statement_ != nullptr && !refused_; }
  bool RegisterBlob(const api::Quad& id, std::string* error) override;

 protected:
  bool Layout(std::string* error) override;
  void ReleaseFormat() override;
  Sent SendAll(size_t count, std::vector<char>* state, std::string* error) override;
  bool SendOne(size_t row, std::string* error) override;
  void Finish() override;

 private:
  // True (with *error set, when not null) when the last call of the object interface failed.
  bool CallFailed(std::string* error);
  api::ObjectTransaction* Transaction(std::string* error);

  api::Master* master_;
  api::ObjectStatus* status_;
  api::ObjectStatement* statement_ = nullptr;
  api::MessageMetadata* metadata_ = nullptr;
  api::Batch* batch_ = nullptr;
  bool refused_ = false;
  api::ObjectTransaction* transaction_ = nullptr;  // of the execution under way
  bool marked_ = false;                            // its savepoint is set
};

}  // namespace rebuild
