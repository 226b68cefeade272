// Rows of one INSERT column list sent through a compiled store request, the engine's own
// way of loading a table, for engines without batches (Firebird 3): a request that
// receives a message of several rows and stores them (and one of one row, for the rest),
// compiled once per message format and run for many rows, under a savepoint that undoes
// them all when one fails. It takes the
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
  // The binding and room of each slot of the current format.
  void SlotTypes(std::vector<Binding>* types, std::vector<uint32_t>* rooms) const;
  // Compiles the request for groups of rows of the current format, when one fits.
  void CompileGroups();
  // Runs the requests over rows [first, first + count): whole groups of rows through the
  // request for groups, the rest one message each.
  bool Run(size_t first, size_t count, std::string* error);
  // Starts `request`, sends it `messages` messages of `rowsPerMessage` rows each from row
  // `row` on, and unwinds it.
  bool Send(api::Handle* request, size_t messages, size_t rowsPerMessage, size_t row, std::string* error);

  bool open_ = false;
  bool refused_ = false;
  bool marked_ = false;  // the savepoint of the execution under way is set
  std::string table_;
  std::vector<std::string> columns_;
  api::Handle request_ = 0;       // one row per message
  api::Handle groupRequest_ = 0;  // groupRows_ rows per message; 0: none
  size_t groupRows_ = 0;
  bool groupsTried_ = false;      // CompileGroups ran for this format
};

// The message layout and request text for rows of these slot types, as the engine reads
// them: each value aligned to its type, followed by its 16-bit null flag; with `rows`
// above 1, that many rows per message, each at a multiple of the row's length rounded up
// to 8 (offsets are those of the first row; length is the whole message's). Returns false
// for a type the request cannot carry, a name too long, or a message or request too large.
struct StoreLayout {
  std::vector<unsigned> offsets, nullOffsets;
  size_t length = 0;
  std::string blr;
};
bool LayOutStore(const std::string& table, const std::vector<std::string>& columns,
                 const std::vector<Binding>& types, const std::vector<uint32_t>& rooms, StoreLayout* layout,
                 size_t rows = 1);

}  // namespace rebuild
