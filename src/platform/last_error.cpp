/*
 * Keeps one error code per thread, so a failure on one thread never overwrites another's.
 */
#include "platform/last_error.h"

#include "platform/file.h"

namespace platform {

namespace {
thread_local int lastErrorCode = 0;
}  // namespace

void SetLastErrorCode(int code) { lastErrorCode = code; }
int LastErrorCode() { return lastErrorCode; }
void ClearLastError() { lastErrorCode = 0; }

}  // namespace platform
