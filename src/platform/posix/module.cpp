// Loadable modules on POSIX: dladdr for this module's file, dlopen and dlsym.
#include "platform/module.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <vector>

#include "platform/codepage.h"
#include "platform/paths.h"
#include "platform/posix/native_path.h"

namespace platform {

namespace {

thread_local std::string lastLoadError;

std::string ReadExecutableLink() {
  std::vector<char> buffer(PATH_MAX);
  for (;;) {
    ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return std::string();
    if (static_cast<size_t>(n) < buffer.size()) return std::string(buffer.data(), static_cast<size_t>(n));
    buffer.resize(buffer.size() * 2);
  }
}

// The loader records a module under the name it was loaded by, which may be
// relative to the current directory of that moment; the path is therefore taken
// once, when this module is loaded, before anyone changes the current directory.
std::u16string FindOwnModulePath() {
  Dl_info info{};
  static const char anchor = 0;
  if (::dladdr(&anchor, &info) == 0 || info.dli_fname == nullptr || info.dli_fname[0] == '\0') {
    return FromNarrow(ReadExecutableLink());
  }
  // The main program appears under the name it was started by; the kernel knows its file.
  void* self = ::dlopen(nullptr, RTLD_NOW | RTLD_NOLOAD);
  Dl_info mainInfo{};
  bool isExecutable = false;
  if (self != nullptr) {
    void* mainSymbol = ::dlsym(self, "main");
    isExecutable = mainSymbol != nullptr && ::dladdr(mainSymbol, &mainInfo) != 0 && mainInfo.dli_fbase == info.dli_fbase;
    ::dlclose(self);
  }
  if (isExecutable) return FromNarrow(ReadExecutableLink());
  return AbsolutePath(FromNarrow(info.dli_fname));
}

const std::u16string ownModulePath = FindOwnModulePath();

}  // namespace

std::u16string OwnModulePath() { return ownModulePath.empty() ? FindOwnModulePath() : ownModulePath; }

std::u16string ExecutablePath() { return FromNarrow(ReadExecutableLink()); }

const char16_t* LibraryExtension() { return u"so"; }

Library LoadLibraryAt(const std::u16string& path) {
  std::string native;
  if (!NativePath(path, &native)) {
    lastLoadError = "the path has no form in the narrow code page";
    return nullptr;
  }
  void* library = ::dlopen(native.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* text = ::dlerror();
    lastLoadError = text ? text : "the library could not be loaded";
  }
  return library;
}

void* FindEntry(Library library, const char* name) {
  if (library == nullptr) return nullptr;
  ::dlerror();
  void* entry = ::dlsym(library, name);
  if (entry == nullptr) {
    const char* text = ::dlerror();
    lastLoadError = text ? text : std::string("no entry ") + name;
  }
  return entry;
}

std::string LastLoadError() { return lastLoadError; }

}  // namespace platform
