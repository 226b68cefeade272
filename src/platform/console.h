// The console of a command-line host: the user's interrupt request (Ctrl-C), whether a
// standard stream is a terminal, the command-line arguments as UTF-16 and console text.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Sets *flag to 1 when the user asks to interrupt (Ctrl-C; on Windows also Ctrl-Break).
// The first request only raises the flag; a second one ends the process at once, after
// writing `secondMessage` (when given; kept by the caller) to the standard error stream.
bool InstallBreakHandler(volatile unsigned char* flag, const char* secondMessage = nullptr);

enum class StandardStream { kOutput, kError };

// True when the stream is an interactive terminal (not a file or a pipe).
bool IsTerminal(StandardStream stream);
// Width of the terminal behind the stream in characters; 80 when it cannot be told.
int TerminalColumns(StandardStream stream);

// The program's arguments without its own name: argv decoded from the locale's code
// set on POSIX, the wide command line on Windows.
std::vector<std::u16string> CommandLineArguments(int argc, char** argv);

// Prepares the console for ConsoleText (UTF-8 output on Windows).
void PrepareConsole();
// text in the encoding the console shows.
std::string ConsoleText(std::u16string_view text);

}  // namespace platform
