// Shows the plug-in's status messages and progress on the standard error stream: one
// redrawn line with a progress bar on a terminal, plain lines otherwise, nothing when quiet.
#pragma once
#include <cstdint>
#include <string>

namespace host {

class StatusDisplay {
 public:
  enum class Mode { kQuiet, kPlain, kTerminal };
  explicit StatusDisplay(Mode mode);

  void OnStatus(const std::u16string& text);
  void OnProgress(const std::u16string& text, int32_t percent);
  // Ends a line left open on the terminal.
  void Finish();

 private:
  void Redraw();
  void Write(const std::string& text);

  Mode mode_;
  std::string phase_;   // the current status, such as "Pass 1: analyzing database... "
  std::string detail_;  // the current progress text
  int32_t percent_ = -1;
  size_t drawnWidth_ = 0;  // characters of the line on the terminal
  bool lineOpen_ = false;
};

}  // namespace host
