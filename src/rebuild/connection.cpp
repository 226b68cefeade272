/*
 * Wraps the classic handle calls for one attachment and at most one open transaction. A zero db_
 * or tr_ means that there is none, and the methods reset the handles themselves so that the
 * destructor never acts on a stale one. Attach or Create comes first; Execute opens a transaction
 * when needed and leaves it open until Commit, Detach or Drop. Nearly all calls report into the
 * shared status_, so an error text has to be taken before the next call overwrites it.
 */
#include "rebuild/connection.h"

namespace rebuild {

namespace {

// One item of a parameter block: tag, length, bytes. The length has a single byte, so a longer
// value is cut to its first 255 bytes.
void AddText(std::string& block, char tag, const std::string& value) {
  const size_t n = value.size() > 255 ? 255 : value.size();
  block += tag;
  block += static_cast<char>(n);
  block.append(value, 0, n);
}

// A four-byte number, low byte first: 8192 (0x2000) is written as 4, then 00 20 00 00.
void AddNumber(std::string& block, char tag, uint32_t value) {
  block += tag;
  block += static_cast<char>(4);
  for (int i = 0; i < 4; ++i) block += static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

// For "LI-V4.0.5.3140 Firebird 4.0" the dash is at 2, reading starts at 4, past the build letter,
// and stops at the point with 4.
int EngineMajorVersion(std::string_view versionText) {
  const size_t dash = versionText.find('-');
  if (dash == std::string_view::npos || dash + 2 >= versionText.size()) return 0;
  int major = 0;
  size_t i = dash + 2;
  // The bound on `major` keeps a long run of digits from overflowing: for "12345." the loop stops
  // before the 5, which is no point, and the result is 0.
  for (; i < versionText.size() && versionText[i] >= '0' && versionText[i] <= '9' && major < 1000; ++i)
    major = major * 10 + (versionText[i] - '0');
  return i < versionText.size() && versionText[i] == '.' ? major : 0;
}

std::string Connection::EngineVersion() {
  if (db_ == 0 || client_.databaseInfo == nullptr) return {};
  const char items[] = {api::kInfoFirebirdVersion, api::kInfoEnd};
  char answer[512] = {};
  if (client_.databaseInfo(status_, &db_, static_cast<short>(sizeof items), items,
                           static_cast<short>(sizeof answer), answer) != 0)
    return {};
  // The item, its length (2 bytes, low first), the number of texts, then each text
  // after its length byte; the first is the engine's.
  if (answer[0] != api::kInfoFirebirdVersion) return {};
  // The bytes go through uint8_t because a signed char of 0x80 or more would otherwise extend its
  // sign into the length.
  const size_t length = static_cast<uint8_t>(answer[1]) | static_cast<size_t>(static_cast<uint8_t>(answer[2])) << 8;
  // The length counts the byte with the number of texts and the first text's own length byte, so
  // less than 2 cannot hold a text. An answer that claims more than the buffer is turned down.
  if (length < 2 || 3 + length > sizeof answer || static_cast<uint8_t>(answer[3]) == 0) return {};
  const size_t textLength = static_cast<uint8_t>(answer[4]);
  // The first text and the two bytes before it must lie within the item: the 27 characters of the
  // sample version need a length of at least 29.
  if (textLength + 2 > length) return {};
  return std::string(answer + 5, textLength);
}

uint32_t Connection::PageSize() {
  if (db_ == 0 || client_.databaseInfo == nullptr) return 0;
  const char items[] = {api::kInfoPageSize, api::kInfoEnd};
  char answer[32] = {};
  if (client_.databaseInfo(status_, &db_, static_cast<short>(sizeof items), items,
                           static_cast<short>(sizeof answer), answer) != 0 ||
      answer[0] != api::kInfoPageSize)
    return 0;
  // The item, its length (2 bytes, low first), then the value in that many bytes, low first.
  const size_t length = static_cast<uint8_t>(answer[1]) | static_cast<size_t>(static_cast<uint8_t>(answer[2])) << 8;
  // More than four bytes would shift past the width of the 32-bit result.
  if (length == 0 || length > 4) return 0;
  uint32_t value = 0;
  for (size_t i = 0; i < length; ++i) value |= static_cast<uint32_t>(static_cast<uint8_t>(answer[3 + i])) << (8 * i);
  return value;
}

// 65535 is the longest size an unsigned short can pass; a text of 65536 bytes already goes with
// length 0.
bool StatementLength(const std::string& text, unsigned short* length) {
  if (text.size() <= 0xFFFF) {
    *length = static_cast<unsigned short>(text.size());
    return true;
  }
  *length = 0;
  return text.find('\0') == std::string::npos;
}

// Work not committed by now is rolled back, not saved; Detach is the way to keep it. The
// transaction ends first because the engine refuses to detach while one is open.
Connection::~Connection() {
  if (tr_ != 0) client_.rollbackTransaction(status_, &tr_);
  if (db_ != 0) client_.detachDatabase(status_, &db_);
}

// At its longest the block has 1053 bytes: the version, four texts of up to 257 and four numbers
// of 6. That fits the short in which Attach and Create pass its size.
std::string Connection::ParameterBlock(const Target& target, bool create) const {
  std::string block(1, api::kDpbVersion1);
  if (!target.user.empty()) AddText(block, api::kDpbUserName, target.user);
  if (!target.password.empty()) AddText(block, api::kDpbPassword, target.password);
  AddText(block, api::kDpbLcCtype, target.charset.empty() ? "NONE" : target.charset);
  // Nothing of the recovered database runs while it is rebuilt.
  AddNumber(block, api::kDpbNoDbTriggers, 1);
  if (target.forcedWrites >= 0) AddNumber(block, api::kDpbForceWrite, static_cast<uint32_t>(target.forcedWrites));
  // Only for an existing database, whose stored dialect is changed by this; a new one gets its
  // dialect below, where everything but 1 becomes 3.
  if (!create && (target.setDialect == 1 || target.setDialect == 3))
    AddNumber(block, api::kDpbSetDbSqlDialect, static_cast<uint32_t>(target.setDialect));
  if (create) {
    AddNumber(block, api::kDpbSqlDialect, target.dialect == 1 ? 1 : 3);
    if (target.pageSize != 0) AddNumber(block, api::kDpbPageSize, target.pageSize);
    if (!target.dbCharset.empty()) AddText(block, api::kDpbSetDbCharset, target.dbCharset);
  }
  return block;
}

bool Connection::Attach(const Target& target, std::string* error) {
  const std::string block = ParameterBlock(target, false);
  if (client_.attachDatabase(status_, 0, target.database.c_str(), &db_,
                             static_cast<short>(block.size()), block.data()) != 0) {
    // Keeps attached() false and the destructor from detaching something that was never attached.
    db_ = 0;
    *error = LastError();
    return false;
  }
  charset_ = target.charset;
  SetDialect(target.dialect);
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
  charset_ = target.charset;
  SetDialect(target.dialect);
  return true;
}

// Uncommitted work is rolled back, since it goes with the database anyway. db_ is cleared only
// once the drop has succeeded.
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

// A failed commit does not stop the detach. `ok` then keeps the commit's error from being replaced
// by a later one, and db_ is cleared in either case so the destructor does not try again.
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
  // A writing snapshot transaction that waits on locks. Without automatic undo the engine keeps no
  // log for undoing the whole transaction, which spares memory in a long load.
  static const char kParameters[] = {api::kTpbVersion3, api::kTpbWrite, api::kTpbConcurrency,
                                     api::kTpbWait, api::kTpbNoAutoUndo};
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
  // The error is read before the rollback, which reports into the same status_. tr_ is cleared
  // whatever the rollback returns, so the next Begin starts afresh.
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
  // Does nothing when a transaction is open. A statement that fails leaves it open too, with the
  // earlier work still in it.
  if (!Begin(error)) return false;
  // Prepared and executed, not executed at once: the client library's own check of an
  // immediate statement splits it into tokens without knowing every string form the
  // engine reads (q' it's; ' fails there), and isql, too, prepares every statement.
  api::Handle statement = 0;
  if (client_.allocateStatement(status_, &db_, &statement) != 0) {
    *error = LastError();
    return false;
  }
  // A failed prepare skips the execution, so status_ holds the error of the call that failed.
  const bool done =
      client_.prepare(status_, &tr_, &statement, length, text.c_str(), dialect_, nullptr) == 0 &&
      client_.execute(status_, &tr_, &statement, api::kSqlDaVersion1, nullptr) == 0;
  if (!done) *error = LastError();
  // Freeing reports into its own vector, so that LastError and status() still show the statement's
  // outcome afterwards.
  api::Status freeStatus[api::kStatusLength] = {};
  client_.freeStatement(freeStatus, &statement, api::kDsqlDrop);
  return done;
}

}  // namespace rebuild
