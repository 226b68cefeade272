// The client library of the test tools, loaded at run time (libfbclient.so.2, or
// $QYV_FBCLIENT), its entry points, and the engine's message of a failed call.
#pragma once
#include <dlfcn.h>
#include <ibase.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace testclient {

inline void*& Library() {
  static void* library = nullptr;
  return library;
}

// Loads the library; false (with a message) when it cannot be loaded.
inline bool Load() {
  const char* path = std::getenv("QYV_FBCLIENT");
  Library() = dlopen(path != nullptr ? path : "libfbclient.so.2", RTLD_NOW);
  if (Library() == nullptr) std::fprintf(stderr, "cannot load the client library: %s\n", dlerror());
  return Library() != nullptr;
}

// The entry point `name`; the tool ends when the library lacks it.
template <typename Fn>
Fn Entry(const char* name) {
  void* entry = dlsym(Library(), name);
  if (entry == nullptr) {
    std::fprintf(stderr, "the client library has no %s\n", name);
    std::exit(2);
  }
  return reinterpret_cast<Fn>(entry);
}

// True when `status` holds no error; else prints "<step> failed:" and the engine's message.
inline bool Check(const ISC_STATUS* status, const char* step) {
  if (status[0] != 1 || status[1] == 0) return true;
  char text[512];
  const ISC_STATUS* vector = status;
  auto interpret = Entry<decltype(&fb_interpret)>("fb_interpret");
  std::fprintf(stderr, "%s failed:", step);
  while (interpret(text, sizeof text, &vector) > 0) std::fprintf(stderr, " %s", text);
  std::fprintf(stderr, "\n");
  return false;
}

// The parameters of an embedded attachment as SYSDBA.
inline std::string SysdbaParameters() {
  const std::string user = "SYSDBA";
  std::string dpb;
  dpb += static_cast<char>(isc_dpb_version1);
  dpb += static_cast<char>(isc_dpb_user_name);
  dpb += static_cast<char>(user.size());
  return dpb + user;
}

}  // namespace testclient
