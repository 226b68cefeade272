/*
 * Draws the progress on standard error and remembers in drawn_ how wide the bar's line has been,
 * so that Show can blank leftovers, Clear can wipe the line before a message and Finish knows
 * whether there is a line to end.
 */
#include "rebuild/progress_line.h"

#include <cstdio>

#include "platform/console.h"

namespace rebuild {

namespace {
constexpr int kBarWidth = 30;
}

void ProgressLine::Clear() {
  if (drawn_ == 0) return;
  std::fprintf(stderr, "\r%*s\r", static_cast<int>(drawn_), "");
  drawn_ = 0;
}

void ProgressLine::Show(const std::string& script, double share) {
  if (share < 0) share = 0;
  if (share > 1) share = 1;
  const int percent = static_cast<int>(share * 100);
  if (mode_ == Mode::kPlain) {
    // Prints when the tenth changes: 37% after 31% stays silent, 40% prints; lastTenth_ starts at
    // -1, so the first call prints.
    if (percent / 10 != lastTenth_) {
      lastTenth_ = percent / 10;
      std::fprintf(stderr, "rebuilding: %d%% %s\n", percent, script.c_str());
      std::fflush(stderr);
    }
    return;
  }
  if (mode_ != Mode::kTerminal) return;
  const int filled = static_cast<int>(share * kBarWidth);
  std::string line = "[" + std::string(static_cast<size_t>(filled), '#') +
                     std::string(static_cast<size_t>(kBarWidth - filled), '-') + "] " +
                     std::to_string(percent) + "% " + script;
  const size_t columns = static_cast<size_t>(platform::TerminalColumns(platform::StandardStream::kError));
  // One column stays free so that the line does not wrap, since \r only returns to the start of
  // the current row.
  if (columns > 1 && line.size() >= columns) line.resize(columns - 1);
  const size_t width = line.size();
  if (width < drawn_) line.append(drawn_ - width, ' ');
  std::fprintf(stderr, "\r%s", line.c_str());
  std::fflush(stderr);
  drawn_ = width > drawn_ ? width : drawn_;
}

void ProgressLine::Message(const std::string& text) {
  Clear();
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
}

void ProgressLine::Finish() {
  if (mode_ == Mode::kTerminal && drawn_ != 0) {
    std::fprintf(stderr, "\n");
    drawn_ = 0;
  }
}

}  // namespace rebuild
