// The per-thread record of the last failed platform call, shared by the
// implementations of file.h and paths.h.
#pragma once

namespace platform {

// Records code as the last failure of this thread.
void SetLastErrorCode(int code);

}  // namespace platform
