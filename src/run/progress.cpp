// Status messages and progress reports to the host: the only code that calls the
// host's two callbacks. Progress only moves forward and never passes 100.
#include <cstring>
#include <string>

#include "platform/codepage.h"
#include "run/run_state.h"

// The position in the table is the status id, so the empty entries must stay: they keep Pass 3 at
// 23 and the closing sentinel at 76. kStatusKeys has to keep the same layout.
const char* const kStatusTexts[kStatusCount] = {
    /* 0 */ "Invalid ids constant -- ids_First",
    /* 1 */ "Pass 1: analyzing database... ",
    /* 2 */ "done",
    /* 3 */ "Pass 2: recovering database...",
    "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",  // 4-19
    "", "", "",                                                      // 20-22
    /* 23 */ "Pass 3: creating recovered data...",
    "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",  // 24-39
    "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",  // 40-55
    "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",  // 56-71
    "", "", "", "",                                                  // 72-75
    /* 76 */ "Invalid ids constant -- ids_Last",
};

// Keys under which a host finds texts of its own, by status id.
const char* const kStatusKeys[kStatusCount] = {
    /* 0 */ "Invalid ids constant -- ids_First",
    /* 1 */ "App/Resources/DllStrings/qyv/Pass1",
    /* 2 */ "App/Resources/DllStrings/qyv/Done",
    /* 3 */ "App/Resources/DllStrings/qyv/Pass2",
    "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",  // 4-19
    "", "", "",                                                      // 20-22
    /* 23 */ "App/Resources/DllStrings/qyv/Pass3",
    "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",  // 24-39
    "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",  // 40-55
    "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",  // 56-71
    "", "", "", "",                                                  // 72-75
    /* 76 */ "Invalid ids constant -- ids_Last",
};

// An id outside 0 to 76 is ignored, while an unused id inside the range sends an empty text. The
// converted string is local, so the pointer given to the host is valid only during the callback.
void qyv_gl_t::PostStatus(int32_t id) {
  if (id < 0 || id >= kStatusCount) return;
  const char* text = ExternStatusStrings ? kStatusKeys[id] : kStatusTexts[id];
  if (StatusCallback == nullptr) return;
  const std::u16string wide = platform::FromNarrow(text);
  StatusCallback(wide.c_str());
}

void qyv_gl_t::ReportProgress(const char* text, int32_t percent) {
  if (ProgressCallback == nullptr) return;
  const std::u16string wide = platform::FromNarrow(text != nullptr ? text : "");
  ProgressCallback(wide.c_str(), percent);
}

void qyv_gl_t::SetProgress(float value) {
  if (ProgressCallback == nullptr) return;
  // Written as a negated comparison so that NaN is refused too. An equal value is not reported
  // again, and one above 100 is dropped, not clamped: from 99.5 a step of 1 leaves Progress at
  // 99.5. The host receives whole percents, 42.9 as 42.
  if (!(value > Progress) || value > 100.0f) return;
  Progress = value;
  ReportProgress(StatusText, static_cast<int32_t>(value));
}

void qyv_gl_t::StepProgress() {
  if (Progress < 100.0f) SetProgress(Progress + ProgressStep);
}

void qyv_gl_t::SetStatusText(const char* text) {
  if (text == nullptr) text = "";
  ReportProgress(text, static_cast<int32_t>(Progress));
  // The caller may pass StatusText itself; clearing the buffer first would then erase the text
  // about to be copied.
  if (text == StatusText) return;
  std::memset(StatusText, 0, sizeof(StatusText));
  // At most 255 bytes are copied, so the last zero from the memset stays as the terminator. The
  // report above carried the full text; later ones carry this shortened copy.
  std::memcpy(StatusText, text, strnlen(text, sizeof(StatusText) - 1));
}
