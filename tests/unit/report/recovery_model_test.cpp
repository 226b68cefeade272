// The report model: the quality from what was lost, the per-table page figures it
// derives from the page cells, and its renderers.
#include <gtest/gtest.h>

#include <string>

#include "report/recovery_model.h"
#include "report/report_html.h"
#include "report/report_json.h"
#include "report/report_text.h"

namespace {

using report::Damage;
using report::Model;

constexpr uint32_t kTable = 128;

// A file of 20 pages: pages 2..11 data pages of relation 128, the rest of other kinds.
void WholeFile(Model& m, uint64_t rows) {
  // Dropping the previous figures lets a test run many cases on one model; without it the damage
  // of one case would count in the next.
  m.Reset();
  m.database.pageSize = 4096;
  m.database.filePages = 20;
  m.database.fileSize = 20 * 4096;
  // Equal to filePages, so the file does not count as cut; the cut-file case raises this to 30
  // against the 20 pages present.
  m.database.impliedPages = 20;
  m.database.inventoryRead = true;
  // Ten data pages (2 to 11) belong to kTable and the other ten have no owner, so each lost data
  // page is a tenth of the table.
  for (uint32_t p = 0; p < 20; ++p) m.NotePage(p, p >= 2 && p < 12 ? 5 : 7, p >= 2 && p < 12 ? kTable : report::kNoOwner);
  m.TableWritten(kTable, "T", rows, 0);
}

TEST(ReportQuality, ComesFromWhatWasLostNotFromCountsOfRows) {
  struct Case {
    const char* name;
    uint64_t rows;
    void (*damage)(Model&);
    int level;
  };
  // Level 3 stands for no loss at all, whatever the row count: one row or none still gives 3.
  // Damage that costs little, such as one repaired row in 1,000, gives 2, and heavier loss gives
  // 1.
  const Case cases[] = {
      {"a whole database of one row", 1, [](Model&) {}, 3},
      {"a whole database without rows", 0, [](Model&) {}, 3},
      {"one repaired row in 1,000", 1000, [](Model& m) { m.DamagedRow(kTable, "T", 5, 3, false); }, 2},
      {"20 rows left out of 1,000", 1000,
       [](Model& m) {
         // Twenty different row numbers, 2% of the table's 1,000 rows.
         for (int i = 0; i < 20; ++i) m.DamagedRow(kTable, "T", i, 3, true);
       },
       1},
      {"one data page of ten lost", 1000, [](Model& m) { m.NoteDamage(5, kTable, Damage::kBadSlots); }, 1},
      {"a damaged index page", 1000, [](Model& m) { m.NoteDamage(15, report::kNoOwner, Damage::kUnknownType); }, 2},
      {"an incomplete blob", 1000, [](Model& m) { m.IncompleteBlob(kTable, "T", 1, "12, 13"); }, 2},
      {"a cut file", 1000, [](Model& m) { m.database.impliedPages = 30; }, 1},
      {"an inferred definition", 1000, [](Model& m) { m.Table(kTable).definition = report::Definition::kInferred; }, 1},
      {"every data page lost", 0,
       [](Model& m) {
         // No rows were written here, just as in the undamaged empty database, so the level has to
         // come from the pages.
         for (uint32_t p = 2; p < 12; ++p) m.NoteDamage(p, kTable, Damage::kNotData);
       },
       1},
  };
  Model m;
  // The order matters: WholeFile resets the model, the damage is noted on top of it, and Finish
  // runs before the results are read.
  for (const Case& c : cases) {
    WholeFile(m, c.rows);
    c.damage(m);
    m.Finish();
    EXPECT_EQ(m.Quality(), c.level) << c.name;
    EXPECT_EQ(m.AnyLoss(), c.level != 3) << c.name;
  }
}

TEST(ReportModel, DerivesPagesAndTheEstimateFromThePageCells) {
  Model m;
  WholeFile(m, 900);
  m.NoteDamage(4, kTable, Damage::kBadSlots);
  m.NoteDamage(25, kTable, Damage::kBeyondEnd);  // beyond the file and the inventory: not noted
  m.NoteDamage(6, kTable, Damage::kDuplicate);
  // Page 6 keeps kDuplicate and is counted once, so two pages are unreadable, not three.
  m.NoteDamage(6, kTable, Damage::kBadSlots);  // a page's first damage stays
  m.Finish();
  const report::TableFigures& t = m.Tables().at(kTable);
  EXPECT_EQ(t.pagesRead, 8u);
  EXPECT_EQ(t.pagesUnreadable, 2u);
  // 900 / 8 is 112.5 rows a page, times 2 unreadable pages is 225. Rounding the rows per page
  // first would give 224 or 226.
  EXPECT_EQ(t.rowsLostEstimate, 225u);  // 900 rows on 8 pages read
  ASSERT_EQ(m.DamagedPages().size(), 2u);
  EXPECT_EQ(m.DamagedPages()[1].what, Damage::kDuplicate);
}

TEST(ReportRenderers, NamesAreEscapedAndTheKeysAreThere) {
  Model m;
  WholeFile(m, 10);
  // A second call for the same relation gives the table this name, which holds a quote, a closing
  // script tag and a doubled apostrophe, each a trap for one of the renderers.
  m.TableWritten(kTable, "A\"B</script><x>''C", 0, 0);
  m.NoteDamage(4, kTable, Damage::kBadSlots);
  m.Finish();
  const std::string json = report::RenderJson(m);
  for (const char* key : {"\"schema\": 1", "\"quality\"", "\"level\": 1", "\"losses\": true", "\"tables\"",
                          "\"damaged_pages\"", "\"data_pages_unreadable\": 1", "\"implied_size\": 81920",
                          "\"cut\": false", "\"definition\": \"catalog\""})
    EXPECT_NE(json.find(key), std::string::npos) << key;
  EXPECT_NE(json.find("\"A\\\"B\\u003c/script\\u003e\\u003cx\\u003e'C\""), std::string::npos) << json;

  const std::string html = report::RenderHtml(m);
  EXPECT_EQ(html.find("<x>"), std::string::npos);  // no name reaches the page as markup
  EXPECT_EQ(html.find("</script><x>"), std::string::npos);
  // The page has to work without fetching anything, so neither an address nor an attribute that
  // loads one may occur.
  for (const char* outside : {"http:", "https:", "src=", "href=", "@import"})
    EXPECT_EQ(html.find(outside), std::string::npos) << outside;
  EXPECT_NE(html.find("createElement(\"canvas\")"), std::string::npos);

  const std::string shortText = report::RenderText(m, false);
  // Plain text needs no escaping: the name stands as it is, except that its doubled apostrophe is
  // undone here too.
  EXPECT_NE(shortText.find("A\"B</script><x>'C"), std::string::npos) << shortText;
  EXPECT_NE(report::RenderText(m, true).find("Damaged pages"), std::string::npos);
}

}  // namespace
