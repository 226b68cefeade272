/*
 * Turns status and progress events into output on standard error in one of three modes. In
 * terminal mode the events update the phase, detail and percentage, and Redraw paints them over
 * the same line after a carriage return. The drawn width is remembered so that a shorter line can
 * blank the rest of the longer one before it. Finish has to come last, to end a line still open.
 */
#include "host/status_display.h"

#include <algorithm>
#include <cstdio>

#include "platform/console.h"

namespace host {
namespace {

constexpr int kBarWidth = 20;

// Characters (not bytes) of UTF-8 or single-byte text; close enough for padding.
size_t Width(const std::string& text) {
  size_t n = 0;
  // UTF-8 continuation bytes have the form 10xxxxxx and add nothing, so a two-byte letter counts
  // once.
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

std::string Cut(const std::string& text, size_t width) {
  if (Width(text) <= width) return text;
  std::string out;
  size_t n = 0;
  for (unsigned char c : text) {
    // Stopping at the first byte of the character past the limit keeps multi-byte characters
    // whole.
    if ((c & 0xC0) != 0x80 && ++n > width) break;
    out.push_back(static_cast<char>(c));
  }
  return out;
}

std::string TrimRight(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace

StatusDisplay::StatusDisplay(Mode mode) : mode_(mode) {}

void StatusDisplay::Write(const std::string& text) {
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
}

void StatusDisplay::OnStatus(const std::u16string& wide) {
  const std::string text = platform::ConsoleText(wide);
  switch (mode_) {
    case Mode::kQuiet:
      return;
    case Mode::kPlain:
      Write(TrimRight(text) + "\n");
      return;
    case Mode::kTerminal:
      if (text == "done" && !phase_.empty()) {
        // The phase is over: leave it on screen as one finished line.
        const std::string line = phase_ + "done";
        Write("\r" + line + std::string(drawnWidth_ > Width(line) ? drawnWidth_ - Width(line) : 0, ' ') + "\n");
        phase_.clear();
        drawnWidth_ = 0;
        lineOpen_ = false;
        return;
      }
      phase_ = text;
      Redraw();
      return;
  }
}

void StatusDisplay::OnProgress(const std::u16string& wide, int32_t percent) {
  const std::string text = platform::ConsoleText(wide);
  // Repeats are dropped; percent_ starts at -1, so a first report of 0 with empty text still gets
  // through.
  if (text == detail_ && percent == percent_) return;
  detail_ = text;
  percent_ = percent;
  switch (mode_) {
    case Mode::kQuiet:
      return;
    case Mode::kPlain: {
      char prefix[16];
      std::snprintf(prefix, sizeof(prefix), "[%3d%%] ", static_cast<int>(percent));
      Write(prefix + text + "\n");
      return;
    }
    case Mode::kTerminal:
      Redraw();
      return;
  }
}

void StatusDisplay::Redraw() {
  const int32_t percent = std::clamp<int32_t>(percent_, 0, 100);
  // 45 percent fills 45 * 20 / 100 = 9 marks; rounding down keeps the bar from looking full before
  // 100.
  const int filled = percent * kBarWidth / 100;
  char tail[64];
  std::snprintf(tail, sizeof(tail), " [%s%s] %3d%%", std::string(filled, '#').c_str(),
                std::string(kBarWidth - filled, '-').c_str(), static_cast<int>(percent));

  const size_t columns = static_cast<size_t>(platform::TerminalColumns(platform::StandardStream::kError));
  // The tail takes 28 characters, so 80 columns leave 51 for the words. One column stays free to
  // keep the line from wrapping, since a carriage return cannot go back up a row.
  const size_t room = columns > Width(tail) + 1 ? columns - Width(tail) - 1 : 0;
  std::string words = phase_;
  if (!detail_.empty()) words += (words.empty() || words.back() == ' ' ? "" : " ") + detail_;
  const std::string line = Cut(words, room) + tail;
  const size_t width = Width(line);
  Write("\r" + line + std::string(drawnWidth_ > width ? drawnWidth_ - width : 0, ' '));
  drawnWidth_ = width;
  lineOpen_ = true;
}

void StatusDisplay::Finish() {
  if (mode_ == Mode::kTerminal && lineOpen_) Write("\n");
  lineOpen_ = false;
}

}  // namespace host
