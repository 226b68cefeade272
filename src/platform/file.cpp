// What both implementations of File share: ownership of the one handle, and reading
// a first line. -1 is the invalid handle on both platforms (INVALID_HANDLE_VALUE on Windows).
#include "platform/file.h"

#include <utility>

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

bool ReadFirstLine(const std::u16string& path, std::string* line) {
  File file;
  if (!file.Open(path, Access::kRead, Disposition::kOpenExisting)) return false;
  std::string text(4096, '\0');
  size_t got = 0;
  if (!file.ReadAt(0, text.data(), text.size(), &got)) return false;
  text.resize(got);
  const size_t end = text.find_first_of("\r\n");
  if (end != std::string::npos) text.resize(end);
  *line = std::move(text);
  return true;
}

bool ReadWholeFile(const std::u16string& path, size_t limit, std::string* text) {
  File file;
  if (!file.OpenRegularForReading(path)) return false;
  const int64_t size = file.Size();
  if (size < 0 || static_cast<uint64_t>(size) > limit) return false;
  text->resize(static_cast<size_t>(size));
  size_t got = 0;
  if (!file.ReadAt(0, text->data(), text->size(), &got)) return false;
  text->resize(got);
  return true;
}

}  // namespace platform
