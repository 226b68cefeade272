// The console on Windows: the console control handler, console modes and sizes, and
// the wide command line.
#include "platform/console.h"

#include <windows.h>

#include <shellapi.h>

#include "platform/codepage.h"

namespace platform {

namespace {

// Points to the byte given to InstallBreakHandler, which must stay valid while the handler is
// installed. Windows runs the handler on a thread of its own, hence volatile.
volatile unsigned char* breakFlag = nullptr;
const char* secondBreakMessage = nullptr;

// The first Ctrl+C or Ctrl+Break sets the flag and returns TRUE, so the process goes on. With the
// flag still set, or no flag at all, FALSE passes the event to the next handler.
BOOL WINAPI OnControl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  if (breakFlag == nullptr || *breakFlag != 0) {
    // Second request: the default action ends the process, after the message.
    if (secondBreakMessage != nullptr) {
      DWORD written = 0;
      WriteFile(GetStdHandle(STD_ERROR_HANDLE), secondBreakMessage, static_cast<DWORD>(lstrlenA(secondBreakMessage)),
                &written, nullptr);
    }
    return FALSE;
  }
  *breakFlag = 1;
  return TRUE;
}

HANDLE Handle(StandardStream stream) {
  return GetStdHandle(stream == StandardStream::kOutput ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

}  // namespace

bool InstallBreakHandler(volatile unsigned char* flag, const char* secondMessage) {
  // Both pointers are stored before registration, because the handler can run as soon as it is
  // registered.
  breakFlag = flag;
  secondBreakMessage = secondMessage;
  return SetConsoleCtrlHandler(OnControl, TRUE) != 0;
}

bool IsTerminal(StandardStream stream) {
  DWORD mode = 0;
  // GetConsoleMode fails for a file or pipe, so redirected output is no terminal.
  return GetConsoleMode(Handle(stream), &mode) != 0;
}

int TerminalColumns(StandardStream stream) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (GetConsoleScreenBufferInfo(Handle(stream), &info) == 0) return 80;
  // Both window edges are inclusive: Left 0 and Right 119 make 120 columns.
  const int columns = info.srWindow.Right - info.srWindow.Left + 1;
  return columns > 0 ? columns : 80;
}

std::vector<std::u16string> CommandLineArguments(int argc, char** argv) {
  std::vector<std::u16string> arguments;
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) {
    for (int i = 1; i < argc; ++i) arguments.push_back(FromNarrow(argv[i]));
    return arguments;
  }
  for (int i = 1; i < count; ++i) {
    arguments.emplace_back(reinterpret_cast<const char16_t*>(wide[i]));
  }
  // The strings share one block, freed only after they have been copied.
  LocalFree(wide);
  return arguments;
}

void PrepareConsole() { SetConsoleOutputCP(CP_UTF8); }

std::string ConsoleText(std::u16string_view text) { return ToUtf8(text); }

}  // namespace platform
