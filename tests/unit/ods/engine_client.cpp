/*
 * Attaches to a database as SYSDBA through client functions looked up at run time, writes each
 * given string as a stream blob and runs the caller's INSERT with that blob's id as the parameter.
 * One transaction covers the whole list, so a failed blob or insert also rolls back the rows
 * before it. The loaded function table is kept for later calls in the same process. Status arrays
 * are tested right after the calls that fill them and become the error text; those of rollback and
 * detach are ignored.
 */
#include "engine_client.h"

#include <dlfcn.h>
#include <ibase.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "support/firebird.h"

namespace odstest {
namespace {

struct Client {
  decltype(&isc_attach_database) attach = nullptr;
  decltype(&isc_detach_database) detach = nullptr;
  decltype(&isc_start_transaction) start = nullptr;
  decltype(&isc_commit_transaction) commit = nullptr;
  decltype(&isc_rollback_transaction) rollback = nullptr;
  decltype(&isc_create_blob2) createBlob = nullptr;
  decltype(&isc_put_segment) putSegment = nullptr;
  decltype(&isc_close_blob) closeBlob = nullptr;
  decltype(&isc_dsql_execute_immediate) executeImmediate = nullptr;
  decltype(&fb_interpret) interpret = nullptr;

  bool Load(std::string* error) {
    void* library = dlopen("libfbclient.so.2", RTLD_NOW | RTLD_GLOBAL);
    if (library == nullptr) library = dlopen("libfbclient.so", RTLD_NOW | RTLD_GLOBAL);
    if (library == nullptr) {
      *error = "libfbclient cannot be loaded";
      return false;
    }
    bool ok = true;
    // One missing symbol leaves ok false for good, though the remaining lookups still run. The
    // cast takes its signature from the field that is passed in.
    auto get = [&](auto& fn, const char* name) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(library, name));
      ok = ok && fn != nullptr;
    };
    get(attach, "isc_attach_database");
    get(detach, "isc_detach_database");
    get(start, "isc_start_transaction");
    get(commit, "isc_commit_transaction");
    get(rollback, "isc_rollback_transaction");
    get(createBlob, "isc_create_blob2");
    get(putSegment, "isc_put_segment");
    get(closeBlob, "isc_close_blob");
    get(executeImmediate, "isc_dsql_execute_immediate");
    get(interpret, "fb_interpret");
    if (!ok) *error = "libfbclient lacks an entry point";
    return ok;
  }

  std::string Message(const ISC_STATUS* status) {
    std::string text;
    char line[512];
    // A status vector can hold several messages: fb_interpret writes one per call, moves this
    // pointer on to the next and returns 0 at the end.
    const ISC_STATUS* at = status;
    while (interpret(line, sizeof(line), &at) > 0) text += std::string(line) + "\n";
    return text;
  }
};

bool Failed(const ISC_STATUS* status) { return status[0] == 1 && status[1] != 0; }

}  // namespace

bool InsertStreamBlobs(const std::string& database, const std::string& insert,
                       const std::vector<std::string>& blobs, std::string* error) {
  static Client client;
  static bool loaded = false;
  if (!loaded) {
    // The variables are set before the library is loaded, so that they are in place when its code
    // first runs. Only the first '=' splits an entry: "A=b=c" sets A to "b=c".
    for (const std::string& entry : fbtest::EngineEnvironment()) {
      const size_t eq = entry.find('=');
      if (eq != std::string::npos) setenv(entry.substr(0, eq).c_str(), entry.substr(eq + 1).c_str(), 1);
    }
    if (!client.Load(error)) return false;
    loaded = true;
  }
  ISC_STATUS_ARRAY status;
  isc_db_handle db = 0;
  isc_tr_handle tr = 0;
  const char user[] = "SYSDBA";
  // After the version byte comes a tag, a length and the bytes themselves: 6, then "SYSDBA"
  // without its terminating zero.
  std::vector<char> dpb = {isc_dpb_version1, isc_dpb_user_name, static_cast<char>(sizeof(user) - 1)};
  dpb.insert(dpb.end(), user, user + sizeof(user) - 1);
  // The comma operator makes the call first and then tests the status it filled; the calls below
  // use the same form.
  if (client.attach(status, 0, database.c_str(), &db, static_cast<short>(dpb.size()), dpb.data()), Failed(status)) {
    *error = "attach: " + client.Message(status);
    return false;
  }
  bool ok = !(client.start(status, &tr, 1, &db, 0, nullptr), Failed(status));
  if (!ok) *error = "start: " + client.Message(status);
  for (size_t i = 0; ok && i < blobs.size(); ++i) {
    isc_blob_handle blob = 0;
    ISC_QUAD id;
    const char bpb[] = {isc_bpb_version1, isc_bpb_type, 1, isc_bpb_type_stream};
    ok = !(client.createBlob(status, &db, &tr, &blob, &id, sizeof(bpb), bpb), Failed(status));
    // A segment's length is an unsigned short, so the content goes in pieces: 70000 bytes become
    // 30000, 30000 and 10000. An empty string writes no segment, and its blob is just created and
    // closed.
    for (size_t at = 0; ok && at < blobs[i].size(); at += 30000) {
      const size_t n = std::min<size_t>(30000, blobs[i].size() - at);
      ok = !(client.putSegment(status, &blob, static_cast<unsigned short>(n), blobs[i].data() + at), Failed(status));
    }
    if (ok) ok = !(client.closeBlob(status, &blob), Failed(status));
    std::vector<char> area(XSQLDA_LENGTH(1), 0);
    XSQLDA* da = reinterpret_cast<XSQLDA*>(area.data());
    da->version = SQLDA_VERSION1;
    da->sqln = da->sqld = 1;
    da->sqlvar[0].sqltype = SQL_BLOB;
    // The parameter is the blob's 8-byte id, which createBlob filled in, and not its content. The
    // even type code SQL_BLOB means no NULL indicator is supplied.
    da->sqlvar[0].sqllen = sizeof(ISC_QUAD);
    da->sqlvar[0].sqldata = reinterpret_cast<char*>(&id);
    if (ok) ok = !(client.executeImmediate(status, &db, &tr, 0, insert.c_str(), 3, da), Failed(status));
    if (!ok) *error = "blob " + std::to_string(i) + ": " + client.Message(status);
  }
  if (ok) {
    ok = !(client.commit(status, &tr), Failed(status));
    if (!ok) *error = "commit: " + client.Message(status);
  } else if (tr != 0) {
    // A separate array is enough here, as the message of the real failure is already in *error.
    ISC_STATUS_ARRAY ignored;
    client.rollback(ignored, &tr);
  }
  ISC_STATUS_ARRAY ignored;
  client.detach(ignored, &db);
  return ok;
}

}  // namespace odstest
