// One attachment to the database being rebuilt and its transactions: data and DDL run
// in one transaction that is committed on request; a DDL statement commits it first and
// then runs and commits on its own, as isql does with its automatic DDL commits.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "rebuild/client_library.h"

namespace rebuild {

// The major version of an engine from the first version text of its attachment, such
// as "LI-V4.0.5.3140 Firebird 4.0" (platform, '-', a letter for the kind of build, then
// the version); 0 when the text says none.
int EngineMajorVersion(std::string_view versionText);

// Where and as whom the database is reached, and how a new one is made.
struct Target {
  std::string database;   // path or host:path, in the narrow code page
  std::string user;
  std::string password;
  std::string charset;    // connection character set; empty: NONE
  uint32_t pageSize = 0;  // of a created database; 0: the engine's default
  std::string dbCharset;  // default character set of a created database; empty: NONE
  int forcedWrites = -1;  // 0 off, 1 on, -1 as the database has them
  int dialect = 3;        // SQL dialect of the statements and of a created database
  int setDialect = 0;     // when 1 or 3: the attached database is given this SQL dialect
};

// The length argument of a statement text: its size, or 0 (the text ends at its NUL) for
// texts over 64 KiB. false when such a long text holds a zero byte, which would cut it.
bool StatementLength(const std::string& text, unsigned short* length);

class Connection {
 public:
  explicit Connection(const ClientLibrary& client) : client_(client) {}
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Attach to an existing database, with its database triggers switched off.
  bool Attach(const Target& target, std::string* error);
  // Create the database (it must not exist) and stay attached.
  bool Create(const Target& target, std::string* error);
  // Drops the attached database.
  bool Drop(std::string* error);
  // Commits and detaches; false when the commit failed.
  bool Detach(std::string* error);
  bool attached() const { return db_ != 0; }
  // The connection character set of the attachment ("" for NONE).
  const std::string& charset() const { return charset_; }
  // The SQL dialect statements run in (SET SQL DIALECT of the scripts).
  unsigned short dialect() const { return dialect_; }
  void SetDialect(int dialect) { dialect_ = dialect == 1 ? 1 : 3; }

  // The transaction that statements run in; started when none is open.
  bool Begin(std::string* error);
  bool Commit(std::string* error);
  bool inTransaction() const { return tr_ != 0; }

  // The engine's version text of the attachment ("LI-V4.0.5.3140 Firebird 4.0"); empty
  // when the engine does not tell it.
  std::string EngineVersion();
  // The page size of the attached database; 0 when the engine does not tell it.
  uint32_t PageSize();

  // Runs a statement as it stands in the current transaction.
  bool Execute(const std::string& text, std::string* error);

  const ClientLibrary& client() const { return client_; }
  api::Handle* database() { return &db_; }
  api::Handle* transaction() { return &tr_; }
  api::Status* status() { return status_; }
  // The engine's message for the last failure.
  std::string LastError() const { return StatusText(client_, status_); }

 private:
  std::string ParameterBlock(const Target& target, bool create) const;
  std::string charset_;
  unsigned short dialect_ = 3;

  const ClientLibrary& client_;
  api::Handle db_ = 0;
  api::Handle tr_ = 0;
  api::Status status_[api::kStatusLength] = {};
};

}  // namespace rebuild
