// One rebuild of a folder, as qyv-rebuild runs it and qyv-recover --rebuild after a
// recovery: loads the client library, runs the scripts, prints the summary.
#pragma once
#include <string>

#include "rebuild/options.h"

namespace rebuild {

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitEnvironment = 3;
constexpr int kExitCancelled = 130;

// Rebuilds options.folder; the exit status: 0 when every statement ran, kExitFailed when
// some failed, kExitUsage, kExitEnvironment (no client library, no database.sql, the
// database cannot be created) or kExitCancelled.
int RebuildFolder(const Options& options);

// Writes "qyv-rebuild: <message>" to the standard error stream.
void Fail(const std::string& message);

}  // namespace rebuild
