// Loadable modules: this module's own file, libraries and their entry points.
#pragma once
#include <string>

namespace platform {

// Full path of the module (shared library or executable) that holds this code.
std::u16string OwnModulePath();
// Full path of the process's executable.
std::u16string ExecutablePath();
// Extension of loadable libraries without its dot: "dll" on Windows, "so" elsewhere.
const char16_t* LibraryExtension();

// An opaque library handle; null when loading failed. Libraries stay loaded.
using Library = void*;
Library LoadLibraryAt(const std::u16string& path);
void* FindEntry(Library library, const char* name);
// Text of the last loading failure, for messages.
std::string LastLoadError();

}  // namespace platform
