// Several rows per statement, for rows that go neither in a batch nor through a store
// request (store_request.h): an EXECUTE BLOCK
// whose parameters, each of its column's type, take the values of a number of rows and
// that inserts them one after the other; prepared once per column list. The rows are
// bound as one row is (the same types, blobs through the blob API), one after the other
// in one descriptor area. A block that fails is undone by the engine as one statement;
// its rows then run one by one, so the failing row is named and the others go in.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "rebuild/connection.h"
#include "rebuild/insert_statement.h"
#include "rebuild/row_batch.h"

namespace rebuild {

// Bound values of rows, columns after columns: their types (with the data and indicator
// pointers set only when they run), their bytes and their null indicators.
struct BoundRows {
  std::vector<api::SqlVar> vars;
  std::vector<char> data;
  std::vector<size_t> offsets;  // of each value in data
  std::vector<int16_t> indicators;
  void Clear() {
    vars.clear();
    data.clear();
    offsets.clear();
    indicators.clear();
  }
  // Back to the first `values` values (a row that failed while it was bound).
  void Cut(size_t values, size_t bytes) {
    vars.resize(values);
    offsets.resize(values);
    indicators.resize(values);
    data.resize(bytes);
  }
};

class RowBlock {
 public:
  explicit RowBlock(Connection& connection) : connection_(connection) {}
  ~RowBlock() { Close(); }
  RowBlock(const RowBlock&) = delete;
  RowBlock& operator=(const RowBlock&) = delete;

  // Prepares the block for rows of `insert`'s column list; false when there is no block
  // for them (too many columns, or the engine refuses it): they then run one by one.
  bool Open(const InsertStatement& insert, const std::vector<api::SqlVar>& described);
  void Close();

  // The rows waiting: their bound values and where they stand.
  BoundRows bound;
  std::vector<RowOrigin> origins;
  size_t columns() const { return columns_; }
  size_t rows() const { return origins.size(); }
  bool full() const { return origins.size() == rowsPerBlock_; }
  void Clear();

  // Runs the full block; false when it failed (nothing of it is in), *error says why.
  bool Execute(std::string* error);

 private:
  Connection& connection_;
  api::Handle statement_ = 0;
  size_t columns_ = 0;
  size_t rowsPerBlock_ = 0;
  std::vector<char> area_;  // the SqlDa of a full block
};

}  // namespace rebuild
