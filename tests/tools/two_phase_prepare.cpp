// Leaves a transaction in limbo: attaches to two databases (embedded, as SYSDBA),
// starts one transaction over both, runs one statement in each, and completes the
// first phase of a two-phase commit. Then it prints "PREPARED" and waits to be killed,
// so the commit never comes.
//
//   qyv-test-prepare DB1 DB2 SQL1 SQL2
//
// The client library is loaded at run time (libfbclient.so.2, or $QYV_FBCLIENT).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client_entries.h"

namespace {

// One database of the transaction, as isc_start_multiple takes it.
struct TransactionDatabase {
  isc_db_handle* database;
  int tpbLength;
  const char* tpb;
};

using testclient::Check;
using testclient::Entry;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s DB1 DB2 SQL1 SQL2\n", argv[0]);
    return 2;
  }
  if (!testclient::Load()) return 2;
  auto attach = Entry<decltype(&isc_attach_database)>("isc_attach_database");
  auto startMultiple = Entry<decltype(&isc_start_multiple)>("isc_start_multiple");
  auto execute = Entry<decltype(&isc_dsql_execute_immediate)>("isc_dsql_execute_immediate");
  auto prepare = Entry<decltype(&isc_prepare_transaction)>("isc_prepare_transaction");

  const std::string dpb = testclient::SysdbaParameters();
  ISC_STATUS status[20] = {};
  isc_db_handle databases[2] = {0, 0};
  for (int i = 0; i < 2; ++i) {
    attach(status, 0, argv[1 + i], &databases[i], static_cast<short>(dpb.size()), dpb.data());
    if (!Check(status, "attach")) return 1;
  }
  static const char tpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_concurrency, isc_tpb_wait};
  TransactionDatabase teb[2] = {{&databases[0], sizeof tpb, tpb}, {&databases[1], sizeof tpb, tpb}};
  isc_tr_handle transaction = 0;
  startMultiple(status, &transaction, 2, teb);
  if (!Check(status, "start")) return 1;
  for (int i = 0; i < 2; ++i) {
    execute(status, &databases[i], &transaction, 0, argv[3 + i], SQL_DIALECT_V6, nullptr);
    if (!Check(status, "statement")) return 1;
  }
  prepare(status, &transaction);
  if (!Check(status, "prepare")) return 1;
  std::printf("PREPARED\n");
  std::fflush(stdout);
  for (;;) pause();
}
