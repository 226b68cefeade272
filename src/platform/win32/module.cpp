// Loadable modules on Win32.
#include "platform/module.h"

#include <windows.h>

#include <vector>

#include "platform/error_text.h"
#include "platform/win32/wide.h"

namespace platform {

namespace {

// Kept per thread, so a caller must ask on the thread whose load or lookup failed.
thread_local std::string lastLoadError;

std::u16string ModuleFileName(HMODULE module) {
  std::vector<wchar_t> buffer(MAX_PATH + 1);
  for (;;) {
    // A name that is cut fills the whole buffer and returns its size, so only n below the size is
    // complete. The buffer grows from 261 to 522 units and so on.
    DWORD n = ::GetModuleFileNameW(module, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return std::u16string();
    if (n < buffer.size()) return FromWide(buffer.data(), n);
    buffer.resize(buffer.size() * 2);  // the name was cut to fit
  }
}

void RecordLoadError(const std::string& what) {
  DWORD code = ::GetLastError();
  lastLoadError = what + ": " + SystemErrorText(static_cast<int>(code));
}

}  // namespace

std::u16string OwnModulePath() {
  // The address of this static lies inside the module that holds this code, which finds a DLL's
  // own file and not the host program's. The reference count is unchanged, so nothing has to be
  // released.
  static const char anchor = 0;
  HMODULE module = nullptr;
  if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&anchor), &module)) {
    return std::u16string();
  }
  return ModuleFileName(module);
}

std::u16string ExecutablePath() { return ModuleFileName(nullptr); }

const char16_t* LibraryExtension() { return u"dll"; }

Library LoadLibraryAt(const std::u16string& path) {
  HMODULE module = ::LoadLibraryW(Wide(path));
  if (module == nullptr) RecordLoadError("the library could not be loaded");
  return reinterpret_cast<Library>(module);
}

void* FindEntry(Library library, const char* name) {
  // A null library returns quietly and leaves the earlier error text in place.
  if (library == nullptr) return nullptr;
  FARPROC entry = ::GetProcAddress(reinterpret_cast<HMODULE>(library), name);
  if (entry == nullptr) RecordLoadError(std::string("no entry ") + name);
  return reinterpret_cast<void*>(entry);
}

// Success does not clear the text, so read it only after a failure.
std::string LastLoadError() { return lastLoadError; }

}  // namespace platform
