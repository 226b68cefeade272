// Status messages and progress: what the host's callbacks receive.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "plugin/qyvdll.h"
#include "run/run_state.h"

namespace {

// The unnamed namespace keeps these records and callbacks apart from the ones of the same name in
// the driver test.
std::vector<std::u16string> statuses;
std::vector<std::pair<std::u16string, int32_t>> reports;

void QYV_CDECL RecordStatus(const char16_t* text) { statuses.emplace_back(text); }
void QYV_CDECL RecordProgress(const char16_t* text, int32_t percent) {
  reports.emplace_back(text, percent);
}

std::vector<int32_t> Percents() {
  std::vector<int32_t> out;
  for (const auto& report : reports) out.push_back(report.second);
  return out;
}

class ProgressAndStatus : public ::testing::Test {
 protected:
  void SetUp() override {
    statuses.clear();
    reports.clear();
    DllInitialize(nullptr, RecordStatus, RecordProgress);
    VqInternalData::ExternStatusStrings = false;
    qyv_gl.ResetProgress();
    // ResetProgress leaves the step alone, so it is set separately; otherwise a step from an
    // earlier test would carry over.
    qyv_gl.ProgressStep = 1.0f;
  }
  void TearDown() override { DllInitialize(nullptr, nullptr, nullptr); }
};

TEST_F(ProgressAndStatus, MovesOnlyForwardAndNeverPastAHundred) {
  qyv_gl.SetProgress(5.0f);
  qyv_gl.SetProgress(2.0f);   // backwards
  qyv_gl.SetProgress(5.0f);   // the same value again
  qyv_gl.SetProgress(100.5f); // past the end
  qyv_gl.SetProgress(99.9f);  // reported truncated
  qyv_gl.SetProgress(100.0f);
  // Values that are lower, equal or above 100 are dropped, not clamped: 100.5 neither reports nor
  // moves the state, so 99.9 still gets through afterwards. Percentages are truncated, which makes
  // 99.9 a 99.
  EXPECT_EQ(Percents(), (std::vector<int32_t>{5, 99, 100}));
  EXPECT_FLOAT_EQ(qyv_gl.Progress, 100.0f);
}

TEST_F(ProgressAndStatus, TheTablePassOfFiveTablesStepsByEighteen) {
  qyv_gl.SetProgress(20.0f);  // after the domain pass
  qyv_gl.SetStatusText("Recovering data");
  // The step is 90 / 5 = 18. From 20 the calls reach 38, 56, 74 and 92; the fifth would give 110
  // and is dropped. At 92 the later 80 is a step back and is ignored, while 98 passes.
  qyv_gl.ProgressStep = 90.0f / 5;
  for (int table = 0; table < 5; ++table) qyv_gl.StepProgress();
  qyv_gl.SetProgress(80.0f);  // after the table pass: already passed
  qyv_gl.SetProgress(98.0f);  // the driver's value after the passes
  // The second 20 comes from SetStatusText, which reports the new text at once with the unchanged
  // percentage.
  EXPECT_EQ(Percents(), (std::vector<int32_t>{20, 20, 38, 56, 74, 92, 98}));
  EXPECT_EQ(reports.back().first, u"Recovering data");
}

TEST_F(ProgressAndStatus, StatusTextIsReportedWithTheCurrentPercentAndKept) {
  qyv_gl.SetProgress(5.0f);
  qyv_gl.SetStatusText("Scan file");
  qyv_gl.SetProgress(7.0f);
  ASSERT_EQ(reports.size(), 3u);
  // Setting a text sends a report of its own, and the text then goes along with each later
  // percentage until it is replaced.
  EXPECT_EQ(reports[1], (std::pair<std::u16string, int32_t>{u"Scan file", 5}));
  EXPECT_EQ(reports[2], (std::pair<std::u16string, int32_t>{u"Scan file", 7}));
  EXPECT_STREQ(qyv_gl.StatusText, "Scan file");

  const std::string tooLong(400, 'x');
  qyv_gl.SetStatusText(tooLong.c_str());
  // A longer text is cut to 255 characters and still ends with a zero; it is not rejected.
  EXPECT_EQ(std::string(qyv_gl.StatusText), std::string(255, 'x'));
}

TEST_F(ProgressAndStatus, StatusIdsSendTextsOrTheHostsKeys) {
  qyv_gl.PostStatus(kStatusPass1);
  qyv_gl.PostStatus(kStatusDone);
  qyv_gl.PostStatus(kStatusPass2);
  qyv_gl.PostStatus(kStatusPass3);
  VqInternalData::ExternStatusStrings = true;
  qyv_gl.PostStatus(kStatusPass1);
  qyv_gl.PostStatus(kStatusPass3);
  // Both ends are tried because the id indexes the text and key tables directly: -1 lies before
  // the first entry and kStatusCount just after the last.
  qyv_gl.PostStatus(-1);  // outside both tables: nothing is sent
  qyv_gl.PostStatus(kStatusCount);
  EXPECT_EQ(statuses, (std::vector<std::u16string>{
                          u"Pass 1: analyzing database... ", u"done", u"Pass 2: recovering database...",
                          u"Pass 3: creating recovered data...", u"App/Resources/DllStrings/qyv/Pass1",
                          u"App/Resources/DllStrings/qyv/Pass3"}));
  // The first and last entries are placeholders that frame the real ids, and both tables must hold
  // them so that the same id fits either one.
  EXPECT_STREQ(kStatusTexts[kStatusFirst], "Invalid ids constant -- ids_First");
  EXPECT_STREQ(kStatusTexts[kStatusLast], "Invalid ids constant -- ids_Last");
  EXPECT_STREQ(kStatusKeys[kStatusLast], "Invalid ids constant -- ids_Last");
}

TEST_F(ProgressAndStatus, WithoutCallbacksStateIsKeptButProgressStays) {
  DllInitialize(nullptr, RecordStatus, nullptr);
  qyv_gl.SetStatusText("Starting recover");
  qyv_gl.SetProgress(2.0f);
  qyv_gl.PostStatus(kStatusPass1);
  EXPECT_STREQ(qyv_gl.StatusText, "Starting recover");
  // With no progress callback SetProgress does not even store the value, so Progress stays 0,
  // whereas SetStatusText still keeps its text.
  EXPECT_FLOAT_EQ(qyv_gl.Progress, 0.0f);
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(statuses.size(), 1u);  // status messages still arrive

  DllInitialize(nullptr, nullptr, nullptr);
  qyv_gl.PostStatus(kStatusDone);
  EXPECT_EQ(statuses.size(), 1u);
}

TEST_F(ProgressAndStatus, ResetsClearTheRunButKeepTheStep) {
  qyv_gl.ProgressStep = 18.0f;
  qyv_gl.SetStatusText("Creating Tables");
  qyv_gl.SetProgress(50.0f);
  qyv_gl.RowsRecovered = 7;
  qyv_gl.TableCount = 2;
  qyv_gl.GrantCount = 3;
  // ResetProgress clears the percentage and the text, ResetCounters the row, table and grant
  // counts. Neither touches ProgressStep, so a pass has to set its own step before it calls
  // StepProgress.
  qyv_gl.ResetProgress();
  qyv_gl.ResetCounters();
  EXPECT_FLOAT_EQ(qyv_gl.Progress, 0.0f);
  EXPECT_STREQ(qyv_gl.StatusText, "");
  EXPECT_FLOAT_EQ(qyv_gl.ProgressStep, 18.0f);
  EXPECT_EQ(qyv_gl.RowsRecovered, 0u);
  EXPECT_EQ(qyv_gl.TableCount, 0);
  EXPECT_EQ(qyv_gl.GrantCount, 0);
}

}  // namespace
