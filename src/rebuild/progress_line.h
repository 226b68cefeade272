// The rebuild's progress on the standard error stream: one redrawn line with a bar on a
// terminal, a line per tenth done otherwise, nothing when quiet. Reports of failed
// statements are written through it so they do not land inside the bar.
#pragma once
#include <string>

namespace rebuild {

class ProgressLine {
 public:
  enum class Mode { kQuiet, kPlain, kTerminal };
  explicit ProgressLine(Mode mode) : mode_(mode) {}

  void Show(const std::string& script, double share);
  // Writes a message (always, also when quiet) on lines of its own.
  void Message(const std::string& text);
  // Ends the bar's line.
  void Finish();

 private:
  void Clear();

  Mode mode_;
  int lastTenth_ = -1;
  size_t drawn_ = 0;  // characters of the bar's line on the terminal
};

}  // namespace rebuild
