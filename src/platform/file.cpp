// What both implementations of File share: ownership of the one handle.
// -1 is the invalid handle on both platforms (INVALID_HANDLE_VALUE on Windows).
#include "platform/file.h"

namespace platform {

File::~File() { Close(); }

File::File(File&& other) noexcept : handle_(other.handle_) { other.handle_ = -1; }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = other.handle_;
    other.handle_ = -1;
  }
  return *this;
}

}  // namespace platform
