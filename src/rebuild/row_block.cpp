#include "rebuild/row_block.h"

#include "rebuild/statement_tokens.h"

namespace rebuild {

namespace {

// Rows per block, the bytes of one block's values the engine takes in one message, and
// the parameters of one block: a block of many parameters runs slower than its rows one by
// one (300 columns: 2.4 times as long for blocks of 8 rows), so wide rows run one by one.
constexpr size_t kBlockRows = 32;
constexpr size_t kBlockMessageBytes = 48 * 1024;
constexpr size_t kBlockParameters = 512;
constexpr size_t kFewestBlockRows = 4;

}  // namespace

void RowBlock::Clear() {
  bound.Clear();
  origins.clear();
}

void RowBlock::Close() {
  if (statement_ != 0) connection_.client().freeStatement(connection_.status(), &statement_, api::kDsqlDrop);
  statement_ = 0;
  Clear();
}

bool RowBlock::Open(const InsertStatement& insert, const std::vector<api::SqlVar>& described) {
  Close();
  std::string_view table;
  std::vector<std::string_view> names;
  if (!InsertNames(insert.head, &table, &names) || names.size() != described.size()) return false;
  // Each value's room in the engine's message: its length, a length word, a null flag.
  size_t rowBytes = 0;
  for (const api::SqlVar& var : described) rowBytes += static_cast<size_t>(var.sqllen > 0 ? var.sqllen : 8) + 8;
  size_t rows = kBlockMessageBytes / (rowBytes == 0 ? 1 : rowBytes);
  if (rows > kBlockRows) rows = kBlockRows;
  if (rows > kBlockParameters / names.size()) rows = kBlockParameters / names.size();
  if (rows < kFewestBlockRows) return false;

  std::string text = "EXECUTE BLOCK (";
  for (size_t r = 0; r < rows; ++r)
    for (size_t c = 0; c < names.size(); ++c) {
      if (r + c != 0) text += ", ";
      text += "P" + std::to_string(r * names.size() + c) + " TYPE OF COLUMN ";
      text += insert.table;
      text += '.';
      text += names[c];
      text += " = ?";
    }
  text += ") AS BEGIN\n";
  for (size_t r = 0; r < rows; ++r) {
    text += insert.head;
    text += " VALUES (";
    for (size_t c = 0; c < names.size(); ++c) {
      if (c != 0) text += ", ";
      text += ":P" + std::to_string(r * names.size() + c);
    }
    text += ");\n";
  }
  text += "END";

  const ClientLibrary& client = connection_.client();
  unsigned short length = 0;
  if (!StatementLength(text, &length)) return false;
  if (client.allocateStatement(connection_.status(), connection_.database(), &statement_) != 0) {
    statement_ = 0;
    return false;
  }
  const size_t count = rows * names.size();
  area_.assign(sizeof(api::SqlDa) + (count - 1) * sizeof(api::SqlVar), 0);
  api::SqlDa* da = reinterpret_cast<api::SqlDa*>(area_.data());
  da->version = api::kSqlDaVersion1;
  da->sqln = static_cast<int16_t>(count);
  if (count > 32767 ||
      client.prepare(connection_.status(), connection_.transaction(), &statement_, length, text.c_str(),
                     api::kDialect3, nullptr) != 0 ||
      client.describeBind(connection_.status(), &statement_, api::kSqlDaVersion1, da) != 0 ||
      static_cast<size_t>(da->sqld) != count) {
    Close();
    return false;
  }
  columns_ = names.size();
  rowsPerBlock_ = rows;
  return true;
}

bool RowBlock::Execute(std::string* error) {
  api::SqlDa* da = reinterpret_cast<api::SqlDa*>(area_.data());
  for (size_t i = 0; i < bound.vars.size(); ++i) {
    da->sqlvar[i] = bound.vars[i];
    da->sqlvar[i].sqldata = bound.data.data() + bound.offsets[i];
    da->sqlvar[i].sqlind = &bound.indicators[i];
  }
  if (connection_.client().execute(connection_.status(), connection_.transaction(), &statement_,
                                   api::kSqlDaVersion1, da) != 0) {
    *error = connection_.LastError();
    return false;
  }
  return true;
}

}  // namespace rebuild
