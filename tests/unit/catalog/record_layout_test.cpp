// The engine's record layout, measured on files the engines made: every stored format
// of every user table, laid out again from its own field types and lengths, gives the
// offsets the engine stored. This is the layout a table gets when its formats are lost.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "catalog_test_util.h"
#include "ods/layout.h"
#include "ods/ods_version.h"
#include "ods/record_format.h"
#include "run/run_state.h"
#include "support/firebird.h"

namespace {

// Lays out every format of every user relation of the file again; the number of
// formats compared, or -1 when the file cannot be opened. Mismatches fail the test.
int CompareLayouts(const std::string& path, uint32_t* fieldsCompared) {
  int result = 0;
  std::unique_ptr<CCatalog> catalog = cattest::OpenCatalog(path, &result);
  if (!catalog || result != kOk) return -1;
  int formats = 0;
  const uint32_t first = ods::CurrentOds().firstUserRelation;
  for (uint32_t id = first; id < first + 500; ++id) {
    TableProperties props;
    if (catalog->m_RDB$FORMATS.GetTableFormat(id, props) != kOk) continue;
    for (const TableFormat& format : props.formats) {
      // One of the rules gives every offset the engine stored.
      std::string layout;
      bool same = false;
      for (uint32_t wordAlign : kWordAlignments) {
        std::vector<FieldDescriptor> again = format.descriptors;
        LayOutDescriptors(&again, wordAlign, true);
        bool all = true;
        layout += "\n  aligned to " + std::to_string(wordAlign) + ":";
        for (size_t i = 0; i < again.size(); ++i) {
          const FieldDescriptor& d = format.descriptors[i];
          layout += " " + std::to_string(d.dataType) + "/" + std::to_string(d.length) + "@" +
                    std::to_string(d.offset);
          if (again[i].offset != d.offset) {
            all = false;
            layout += "(" + std::to_string(again[i].offset) + ")";
          }
        }
        if (all) {
          same = true;
          break;
        }
      }
      for (const FieldDescriptor& d : format.descriptors) *fieldsCompared += d.offset != 0;
      EXPECT_TRUE(same) << path << ": relation " << id << " format " << format.formatNumber << ":"
                        << layout;
      ++formats;
    }
  }
  return formats;
}

TEST(RecordLayout, LaysOutEveryFormatOfEngineFilesAsTheEngine) {
  std::vector<std::string> files;
  const char* olddb = std::getenv("QYV_OLDDB");
  const char* fb5db = std::getenv("QYV_FB5DB");
  for (const std::string& folder : {std::string(olddb ? olddb : "/work/shared/olddb"),
                                   std::string(fb5db ? fb5db : "/work/shared/fb5db")}) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
      const std::string ext = entry.path().extension().string();
      if (ext == ".fdb" || ext == ".FDB" || ext == ".gdb" || ext == ".GDB" || ext == ".ib" || ext == ".IB")
        files.push_back(entry.path().string());
    }
  }
  if (fbtest::Available()) {
    const std::string db = fbtest::TempDir() + "/layout.fdb";
    ASSERT_TRUE(fbtest::CreateDatabase(db, R"(
CREATE TABLE MIXED (A SMALLINT, B BIGINT, C CHAR(3), D DOUBLE PRECISION, E BOOLEAN, F TIMESTAMP,
  G VARCHAR(5), H BLOB SUB_TYPE TEXT, I DATE, J NUMERIC(15,2), K TIME, L FLOAT, M CHAR(1), N INTEGER);
CREATE TABLE WIDE (F00 INTEGER, F01 CHAR(1), F02 BIGINT, F03 CHAR(1), F04 BLOB, F05 CHAR(1), F06 DOUBLE PRECISION,
  F07 SMALLINT, F08 CHAR(1), F09 TIMESTAMP, F10 CHAR(1), F11 INTEGER, F12 CHAR(1), F13 BIGINT, F14 CHAR(1),
  F15 INTEGER, F16 INTEGER, F17 INTEGER, F18 INTEGER, F19 INTEGER, F20 INTEGER, F21 INTEGER, F22 INTEGER,
  F23 INTEGER, F24 INTEGER, F25 INTEGER, F26 INTEGER, F27 INTEGER, F28 INTEGER, F29 INTEGER, F30 CHAR(1),
  F31 BIGINT, F32 CHAR(1), F33 DOUBLE PRECISION);
COMMIT;
ALTER TABLE MIXED DROP C, ADD Z BIGINT;
)", 4096));
    files.push_back(db);
  }
  if (files.empty()) GTEST_SKIP() << "no engine-made database here";
  int measured = 0;
  for (const std::string& file : files) {
    uint32_t fields = 0;
    const int formats = CompareLayouts(file, &fields);
    if (formats > 0) ++measured;
    std::printf("%s: %d formats, %u fields\n", file.c_str(), formats, fields);
  }
  EXPECT_GT(measured, 0);
}

}  // namespace
