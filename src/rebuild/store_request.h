// Rows of one INSERT column list sent through a compiled store request, the engine's own
// way of loading a table, for engines without batches (Firebird 3): a request that
// receives one message per row and stores it, compiled once per message format and run
// for many rows, under a savepoint that undoes them all when one fails. It takes the
// column types that the one-row statement binds (no zoned times, 128-bit or decimal
// numbers, which only engines with batches have).
#pragma once
#include <string>
#include <vector>

#include "rebuild/insert_statement.h"
#include "rebuild/row_batch.h"

namespace rebuild {

class StoreRequest : public RowBatch {
 public:
  explicit StoreRequest(Connection& connection) : RowBatch(connection) {}
  ~StoreRequest() override { Close(); }

  // Takes the table and columns of `insert`; false when the client compiles no requests
  // or the statement names its table or columns otherwise than by plain names.
  bool Open(const InsertStatement& insert, const std::vector<api::SqlVar>& described);
  void Close();
  bool usable() const override { return open_ && !refused_; }
  bool RegisterBlob(const api::Quad&, std::string*) override { return true; }

 protected:
  bool Layout(std::string* error) override;
  void ReleaseFormat() override;
  Sent SendAll(size_t count, std::vector<char>* state, std::string* error) override;
  bool SendOne(size_t row, std::string* error) override;
  void Finish() override;

 private:
  // Runs the request over rows [first, first + count): started, one message each, unwound.
  bool Run(size_t first, size_t count, std::string* error);

  bool open_ = false;
  bool refused_ = false;
  bool marked_ = false;  // the savepoint of the execution under way is set
  std::string table_;
  std::vector<std::string> columns_;
  api::Handle request_ = 0;
};

// The message layout and request text for rows of these slot types, as the engine reads
// them: each value aligned to its type, followed by its 16-bit null flag. Returns false
// for a type the request cannot carry, a name too long or a message too large.
struct StoreLayout {
  std::vector<unsigned> offsets, nullOffsets;
  size_t length = 0;
  std::string blr;
};
bool LayOutStore(const std::string& table, const std::vector<std::string>& columns,
                 const std::vector<Binding>& types, const std::vector<uint32_t>& rooms, StoreLayout* layout);

}  // namespace rebuild
