// The recovery report: rows, quality level and ownership of the published arrays.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "plugin/qyvdll.h"
#include "plugin/report.h"
#include "report/recovery_model.h"
#include "run/run_state.h"

namespace {

// One published report, copied out of the plug-in's arrays.
struct Rows {
  std::vector<std::u16string> columns[4];
  // Stays true only while the four columns hold the same number of entries, so one index names the
  // same row in each of them.
  bool equalLength = true;
};

// Walks each array up to its null pointer, so the arrays must be null-terminated. The texts are
// copied, which lets a test compare two reports after a second call.
Rows FetchReport() {
  const char16_t** arrays[4] = {};
  EXPECT_EQ(RecoveryReport(&arrays[0], &arrays[1], &arrays[2], &arrays[3]), 0);
  Rows rows;
  size_t length[4] = {};
  for (int c = 0; c < 4; ++c) {
    for (size_t i = 0; arrays[c][i] != nullptr; ++i) rows.columns[c].emplace_back(arrays[c][i]);
    length[c] = rows.columns[c].size();
  }
  rows.equalLength = length[0] == length[1] && length[1] == length[2] && length[2] == length[3];
  return rows;
}

class ReportRows : public ::testing::Test {
 protected:
  // The counters live in one global object shared by the tests, so each test starts from a reset
  // and sets only the counters it is about.
  void SetUp() override {
    qyv_gl.ResetCounters();
    InputPath = u"/data/shop.fdb";
    qyv_gl.ReportFileName = InputPath.c_str();
  }
};

TEST_F(ReportRows, QualityIsTheReportModelsNotACountOfRows) {
  // A whole database of one row is the best level; a damaged page costs it.
  report::Current().Reset();
  qyv_gl.RowsRecovered = 1;
  report::Current().TableWritten(128, "T", 1, 0);
  report::Current().Finish();
  // Row 0 is the heading, and the quality level stands in its third column.
  EXPECT_EQ(FetchReport().columns[2].at(0), u"3");
  report::Current().NotePage(7, 0, report::kNoOwner);
  report::Current().NoteDamage(7, 128, report::Damage::kNotData);
  report::Current().Finish();
  const Rows rows = FetchReport();
  EXPECT_EQ(rows.columns[2].at(0), u"1");  // the table's only data page is lost
  EXPECT_NE(std::find(rows.columns[0].begin(), rows.columns[0].end(), u"Damaged pages"), rows.columns[0].end());
  // The model behind Current() outlives this test. Damage left in it would lower the level that
  // the later tests expect to be 3.
  report::Current().Reset();
}

// The counters are set in another order than the report lists them, so the expected order can't
// come from the order of assignment.
TEST_F(ReportRows, ListsNonZeroCountersInFixedOrderAndNeverGrants) {
  qyv_gl.TriggerCount = 1;
  qyv_gl.TableCount = 3;
  qyv_gl.RowsRecovered = 42;
  // A count that isn't zero, yet no line for it may appear among the seven expected rows.
  qyv_gl.GrantCount = 9;
  // Zero is what hides a line, not the sign: -2 is shown as it is.
  qyv_gl.DomainCount = -2;
  qyv_gl.UdfCount = 4;
  qyv_gl.DeltaPages = 7;
  const Rows rows = FetchReport();
  ASSERT_TRUE(rows.equalLength);
  EXPECT_EQ(rows.columns[0], (std::vector<std::u16string>{u"/data/shop.fdb", u"Tables", u"Rows", u"UDFs",
                                                          u"Domains", u"Triggers", u"Delta pages"}));
  EXPECT_EQ(rows.columns[1], (std::vector<std::u16string>{u"", u"3", u"42", u"4", u"-2", u"1", u"7"}));
  EXPECT_EQ(rows.columns[2], (std::vector<std::u16string>{u"3", u"", u"", u"", u"", u"", u""}));
  // The heading has an empty text here and the counter rows a single blank; the two are not
  // interchangeable.
  EXPECT_EQ(rows.columns[3], (std::vector<std::u16string>{u"", u" ", u" ", u" ", u" ", u" ", u" "}));
}

TEST_F(ReportRows, TablesWithoutRowsGiveNoRowsLine) {
  qyv_gl.TableCount = 2;
  const Rows rows = FetchReport();
  EXPECT_EQ(rows.columns[0], (std::vector<std::u16string>{u"/data/shop.fdb", u"Tables"}));
  EXPECT_EQ(rows.columns[2].at(0), u"3");  // nothing was lost
}

TEST_F(ReportRows, RowCountsBeyondThirtyTwoBitsAreShownWhole) {
  // Cut to 32 bits, this count would read 705032704.
  qyv_gl.RowsRecovered = 5000000000ull;
  EXPECT_EQ(FetchReport().columns[1].at(1), u"5000000000");
}

TEST_F(ReportRows, RepeatedCallsGiveEqualContent) {
  qyv_gl.TableCount = 1;
  qyv_gl.RowsRecovered = 3;
  const Rows first = FetchReport();
  const Rows second = FetchReport();
  for (int c = 0; c < 4; ++c) EXPECT_EQ(first.columns[c], second.columns[c]);
  EXPECT_EQ(first.columns[0].size(), 3u);  // heading, Tables, Rows
}

// Uses a report object of its own, without the fixture, so no file name is set: the heading is
// empty and the level is 1 instead of 3.
TEST(ReportBeforeAnyRun, HasOnlyTheHeading) {
  VqUtils::VqReport report;
  const char16_t** arrays[4] = {};
  EXPECT_EQ(report.Publish(&arrays[0], &arrays[1], &arrays[2], &arrays[3]), 1);
  EXPECT_EQ(std::u16string(arrays[0][0]), u"");
  EXPECT_EQ(std::u16string(arrays[2][0]), u"1");
  for (auto* array : arrays) EXPECT_EQ(array[1], nullptr);
}

}  // namespace
