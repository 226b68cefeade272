#include "rebuild/connection.h"

namespace rebuild {

namespace {

void AddText(std::string& block, char tag, const std::string& value) {
  const size_t n = value.size() > 255 ? 255 : value.size();
  block += tag;
  block += static_cast<char>(n);
  block.append(value, 0, n);
}

void AddNumber(std::string& block, char tag, uint32_t value) {
  block += tag;
  block += static_cast<char>(4);
  for (int i = 0; i < 4; ++i) block += static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

bool StatementLength(const std::string& text, unsigned short* length) {
  if (text.size() <= 0xFFFF) {
    *length = static_cast<unsigned short>(text.size());
    return true;
  }
  *length = 0;
  return text.find('\0') == std::string::npos;
}

Connection::~Connection() {
  if (tr_ != 0) client_.rollbackTransaction(status_, &tr_);
  if (db_ != 0) client_.detachDatabase(status_, &db_);
}

std::string Connection::ParameterBlock(const Target& target, bool create) const {
  std::string block(1, api::kDpbVersion1);
  if (!target.user.empty()) AddText(block, api::kDpbUserName, target.user);
  if (!target.password.empty()) AddText(block, api::kDpbPassword, target.password);
  AddText(block, api::kDpbLcCtype, target.charset.empty() ? "NONE" : target.charset);
  // Nothing of the recovered database runs while it is rebuilt.
  AddNumber(block, api::kDpbNoDbTriggers, 1);
  if (target.forcedWrites >= 0) AddNumber(block, api::kDpbForceWrite, static_cast<uint32_t>(target.forcedWrites));
  if (create) {
    AddNumber(block, api::kDpbSqlDialect, 3);
    if (target.pageSize != 0) AddNumber(block, api::kDpbPageSize, target.pageSize);
    if (!target.dbCharset.empty()) AddText(block, api::kDpbSetDbCharset, target.dbCharset);
  }
  return block;
}

bool Connection::Attach(const Target& target, std::string* error) {
  const std::string block = ParameterBlock(target, false);
  if (client_.attachDatabase(status_, 0, target.database.c_str(), &db_,
                             static_cast<short>(block.size()), block.data()) != 0) {
    db_ = 0;
    *error = LastError();
    return false;
  }
  return true;
}

bool Connection::Create(const Target& target, std::string* error) {
  const std::string block = ParameterBlock(target, true);
  if (client_.createDatabase(status_, 0, target.database.c_str(), &db_,
                             static_cast<short>(block.size()), block.data(), 0) != 0) {
    db_ = 0;
    *error = LastError();
    return false;
  }
  return true;
}

bool Connection::Drop(std::string* error) {
  if (tr_ != 0) client_.rollbackTransaction(status_, &tr_);
  tr_ = 0;
  if (client_.dropDatabase(status_, &db_) != 0) {
    *error = LastError();
    return false;
  }
  db_ = 0;
  return true;
}

bool Connection::Detach(std::string* error) {
  bool ok = true;
  if (tr_ != 0) ok = Commit(error);
  if (db_ != 0 && client_.detachDatabase(status_, &db_) != 0) {
    if (ok) *error = LastError();
    ok = false;
  }
  db_ = 0;
  return ok;
}

bool Connection::Begin(std::string* error) {
  if (tr_ != 0) return true;
  static const char kParameters[] = {api::kTpbVersion3, api::kTpbWrite, api::kTpbConcurrency,
                                     api::kTpbWait};
  if (client_.startTransaction(status_, &tr_, 1, &db_, static_cast<short>(sizeof kParameters),
                               kParameters) != 0) {
    tr_ = 0;
    *error = LastError();
    return false;
  }
  return true;
}

bool Connection::Commit(std::string* error) {
  if (tr_ == 0) return true;
  if (client_.commitTransaction(status_, &tr_) != 0) {
    *error = LastError();
    // The work of a transaction that cannot commit is lost; it is ended so the rest runs.
    client_.rollbackTransaction(status_, &tr_);
    tr_ = 0;
    return false;
  }
  tr_ = 0;
  return true;
}

bool Connection::Execute(const std::string& text, std::string* error) {
  unsigned short length = 0;
  if (!StatementLength(text, &length)) {
    *error = "not run: the statement is longer than 64 KiB and holds a zero byte";
    return false;
  }
  if (!Begin(error)) return false;
  // Prepared and executed, not executed at once: the client library's own check of an
  // immediate statement splits it into tokens without knowing every string form the
  // engine reads (q' it's; ' fails there), and isql, too, prepares every statement.
  api::Handle statement = 0;
  if (client_.allocateStatement(status_, &db_, &statement) != 0) {
    *error = LastError();
    return false;
  }
  const bool done =
      client_.prepare(status_, &tr_, &statement, length, text.c_str(), api::kDialect3, nullptr) == 0 &&
      client_.execute(status_, &tr_, &statement, api::kSqlDaVersion1, nullptr) == 0;
  if (!done) *error = LastError();
  api::Status freeStatus[api::kStatusLength] = {};
  client_.freeStatement(freeStatus, &statement, api::kDsqlDrop);
  return done;
}

}  // namespace rebuild
