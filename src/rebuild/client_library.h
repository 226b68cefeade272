// The engine's client library, loaded at run time, and the entry points the rebuild
// calls. One binary then works with an embedded engine and with a server, on every
// engine version that keeps the classic interface.
#pragma once
#include <string>

#include "rebuild/client_api.h"

namespace rebuild {

struct ClientLibrary {
  api::AttachDatabase attachDatabase = nullptr;
  api::CreateDatabase createDatabase = nullptr;
  api::DetachDatabase detachDatabase = nullptr;
  api::DropDatabase dropDatabase = nullptr;
  api::StartTransaction startTransaction = nullptr;
  api::EndTransaction commitTransaction = nullptr;
  api::EndTransaction rollbackTransaction = nullptr;
  api::AllocateStatement allocateStatement = nullptr;
  api::FreeStatement freeStatement = nullptr;
  api::Prepare prepare = nullptr;
  api::DescribeBind describeBind = nullptr;
  api::Execute execute = nullptr;
  api::ExecuteImmediate executeImmediate = nullptr;
  api::CreateBlob2 createBlob2 = nullptr;
  api::PutSegment putSegment = nullptr;
  api::CloseBlob closeBlob = nullptr;
  api::Interpret interpret = nullptr;
  api::SqlState sqlState = nullptr;  // optional: older clients lack it
  api::DatabaseInfo databaseInfo = nullptr;
  // Optional: compiled requests, for loading rows where the engine takes no batches.
  api::CompileRequest compileRequest = nullptr;
  api::StartRequest startRequest = nullptr;
  api::Send send = nullptr;
  api::UnwindRequest unwindRequest = nullptr;
  api::ReleaseRequest releaseRequest = nullptr;
  // Optional: the array calls, which load array values.
  api::ArrayLookupBounds arrayLookupBounds = nullptr;
  api::ArrayPutSlice arrayPutSlice = nullptr;
  // Optional, Firebird 4 and later: the object interface, for batches of rows.
  api::GetMasterInterface getMasterInterface = nullptr;
  api::GetObjectOfHandle getStatementInterface = nullptr;
  api::GetObjectOfHandle getTransactionInterface = nullptr;
};

// The library's default name on this platform: libfbclient.so.2 or fbclient.dll.
std::u16string DefaultClientName();

// Loads the library `name` (a file name searched as the system searches libraries, or
// a path) and looks up every entry point. false with *error set when it cannot be
// loaded or lacks an entry point.
bool LoadClientLibrary(const std::u16string& name, ClientLibrary* client, std::string* error);

// The engine's message for a status vector, one line per part, joined by "\n-"; the
// first line is "SQLSTATE = <state>" when the client library tells the state.
std::string StatusText(const ClientLibrary& client, const api::Status* status);

}  // namespace rebuild
