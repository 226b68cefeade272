// The console on POSIX: SIGINT, isatty and the terminal size, argv in the locale's code set.
#include "platform/console.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/codepage.h"

namespace platform {

namespace {

volatile unsigned char* breakFlag = nullptr;
const char* secondBreakMessage = nullptr;

void OnInterrupt(int signal) {
  if (breakFlag != nullptr && *breakFlag == 0) {
    *breakFlag = 1;
    return;
  }
  // A second request: only async-signal-safe calls from here on.
  if (secondBreakMessage != nullptr) {
    size_t n = 0;
    while (secondBreakMessage[n] != '\0') ++n;
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, secondBreakMessage, n);
  }
  _exit(128 + signal);
}

int Descriptor(StandardStream stream) {
  return stream == StandardStream::kOutput ? STDOUT_FILENO : STDERR_FILENO;
}

}  // namespace

bool InstallBreakHandler(volatile unsigned char* flag, const char* secondMessage) {
  breakFlag = flag;
  secondBreakMessage = secondMessage;
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  // The first request raises the flag; the handler ends the process on the second.
  action.sa_flags = SA_RESTART;
  return sigaction(SIGINT, &action, nullptr) == 0;
}

bool IsTerminal(StandardStream stream) { return isatty(Descriptor(stream)) == 1; }

int TerminalColumns(StandardStream stream) {
  struct winsize size {};
  if (ioctl(Descriptor(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

std::vector<std::u16string> CommandLineArguments(int argc, char** argv) {
  std::vector<std::u16string> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(FromNarrow(argv[i]));
  return arguments;
}

void PrepareConsole() {}

std::string ConsoleText(std::u16string_view text) { return ToNarrow(text); }

}  // namespace platform
