// Machine facts on Win32, as narrow text in the ANSI code page.
#include "platform/machine.h"

#include <windows.h>

namespace platform {

namespace {

// Each value is fetched into a buffer of 4,095 characters and its terminator;
// a value that does not fit counts as missing.
constexpr DWORD kValueBuffer = 4096;

bool Take(const char* buffer, DWORD n, std::string* out) {
  if (n == 0 || n >= kValueBuffer) return false;
  out->assign(buffer, n);
  return true;
}

}  // namespace

bool SystemDirectory(std::string* out) {
  char buffer[kValueBuffer];
  return Take(buffer, ::GetSystemDirectoryA(buffer, kValueBuffer), out);
}

bool WindowsDirectory(std::string* out) {
  char buffer[kValueBuffer];
  return Take(buffer, ::GetWindowsDirectoryA(buffer, kValueBuffer), out);
}

bool TempDirectory(std::string* out) {
  char buffer[kValueBuffer];
  return Take(buffer, ::GetTempPathA(kValueBuffer, buffer), out);
}

bool ComputerName(std::string* out) {
  char buffer[kValueBuffer];
  DWORD size = kValueBuffer;
  if (!::GetComputerNameA(buffer, &size)) return false;
  return Take(buffer, size, out);
}

}  // namespace platform
