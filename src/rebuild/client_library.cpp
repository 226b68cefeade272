/*
 * Binds the client library at run time: every entry point becomes a function pointer in a
 * ClientLibrary, and no other code here touches the library by name. LoadClientLibrary has to
 * return true before a pointer is used. Required entries go through Find, which remembers the
 * first absent one, while optional ones are looked up directly and stay null, so their users test
 * them first. StatusText then works through two of these pointers to turn a status vector into a
 * message.
 */
#include "rebuild/client_library.h"

#include <string_view>

#include "platform/codepage.h"
#include "platform/module.h"

namespace rebuild {

// Any extension other than "dll" gives the Linux name.
std::u16string DefaultClientName() {
  const std::u16string extension = platform::LibraryExtension();
  return extension == u"dll" ? u"fbclient.dll" : u"libfbclient.so.2";
}

namespace {

// Entry is deduced from the member passed in, so the cast always matches that member's type.
template <typename Entry>
bool Find(platform::Library library, const char* name, Entry* entry, std::string* missing) {
  *entry = reinterpret_cast<Entry>(platform::FindEntry(library, name));
  // Only the first absent name is kept: if isc_dsql_prepare and isc_close_blob are both absent,
  // the error names isc_dsql_prepare.
  if (*entry == nullptr && missing->empty()) *missing = name;
  return *entry != nullptr;
}

}  // namespace

bool LoadClientLibrary(const std::u16string& name, ClientLibrary* client, std::string* error) {
  platform::Library library = platform::LoadLibraryAt(name);
  if (library == nullptr) {
    *error = "cannot load the engine's client library " + platform::ToUtf8(name) + ": " +
             platform::LastLoadError() +
             " (install the engine's client or name its library with --client)";
    return false;
  }
  // The lookups run on after a miss and are judged once at the end, so after a false return some
  // pointers may be set and others null.
  std::string missing;
  Find(library, "isc_attach_database", &client->attachDatabase, &missing);
  Find(library, "isc_create_database", &client->createDatabase, &missing);
  Find(library, "isc_detach_database", &client->detachDatabase, &missing);
  Find(library, "isc_drop_database", &client->dropDatabase, &missing);
  Find(library, "isc_start_transaction", &client->startTransaction, &missing);
  Find(library, "isc_commit_transaction", &client->commitTransaction, &missing);
  Find(library, "isc_rollback_transaction", &client->rollbackTransaction, &missing);
  Find(library, "isc_dsql_allocate_statement", &client->allocateStatement, &missing);
  Find(library, "isc_dsql_free_statement", &client->freeStatement, &missing);
  Find(library, "isc_dsql_prepare", &client->prepare, &missing);
  Find(library, "isc_dsql_describe_bind", &client->describeBind, &missing);
  Find(library, "isc_dsql_execute", &client->execute, &missing);
  Find(library, "isc_dsql_execute_immediate", &client->executeImmediate, &missing);
  Find(library, "isc_create_blob2", &client->createBlob2, &missing);
  Find(library, "isc_put_segment", &client->putSegment, &missing);
  Find(library, "isc_close_blob", &client->closeBlob, &missing);
  Find(library, "fb_interpret", &client->interpret, &missing);
  Find(library, "isc_database_info", &client->databaseInfo, &missing);
  // From here on a null result is accepted: these lookups bypass Find and leave `missing` alone,
  // so an older client still loads.
  client->sqlState = reinterpret_cast<api::SqlState>(platform::FindEntry(library, "fb_sqlstate"));
  client->arrayLookupBounds =
      reinterpret_cast<api::ArrayLookupBounds>(platform::FindEntry(library, "isc_array_lookup_bounds"));
  client->arrayPutSlice = reinterpret_cast<api::ArrayPutSlice>(platform::FindEntry(library, "isc_array_put_slice"));
  client->getMasterInterface =
      reinterpret_cast<api::GetMasterInterface>(platform::FindEntry(library, "fb_get_master_interface"));
  client->getStatementInterface =
      reinterpret_cast<api::GetObjectOfHandle>(platform::FindEntry(library, "fb_get_statement_interface"));
  client->getTransactionInterface =
      reinterpret_cast<api::GetObjectOfHandle>(platform::FindEntry(library, "fb_get_transaction_interface"));
  client->compileRequest =
      reinterpret_cast<api::CompileRequest>(platform::FindEntry(library, "isc_compile_request"));
  client->startRequest = reinterpret_cast<api::StartRequest>(platform::FindEntry(library, "isc_start_request"));
  client->send = reinterpret_cast<api::Send>(platform::FindEntry(library, "isc_send"));
  client->unwindRequest = reinterpret_cast<api::UnwindRequest>(platform::FindEntry(library, "isc_unwind_request"));
  client->releaseRequest =
      reinterpret_cast<api::ReleaseRequest>(platform::FindEntry(library, "isc_release_request"));
  if (!missing.empty()) {
    *error = platform::ToUtf8(name) + " is not the engine's client library: it has no " + missing;
    return false;
  }
  return true;
}

std::string StatusText(const ClientLibrary& client, const api::Status* status) {
  std::string text;
  if (client.sqlState != nullptr) {
    char state[8] = {};
    client.sqlState(state, status);
    // "00000" is the state of success and would say nothing about an error.
    if (state[0] != '\0' && std::string_view(state) != "00000") text = "SQLSTATE = " + std::string(state) + "\n";
  }
  // Marks where the message parts begin, so that the SQLSTATE line does not count as a part and
  // the first part gets no "\n-".
  const size_t start = text.size();
  const api::Status* cursor = status;
  char line[1024];
  // Each call writes one part and moves the cursor on through the vector; 0 means that no part is
  // left. `status` itself stays put for the fallback below.
  while (client.interpret(line, sizeof line, &cursor) > 0) {
    if (text.size() != start) text += "\n-";
    text += line;
  }
  // With no part at all, the error code in the vector's second element is the best that can be
  // told.
  if (text.size() == start) text += "unknown error " + std::to_string(status[1]);
  return text;
}

}  // namespace rebuild
