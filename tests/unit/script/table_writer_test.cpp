// The table writer on databases the engine made: recovered with the command-line host,
// the scripts and blob files it leaves are read back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>

#include "script/rows/blob_files.h"
#include "script_test_util.h"
#include "support/firebird.h"

namespace {

namespace fs = std::filesystem;
using scripttest::ReadFile;

// Runs qyv-recover on `db` into `out`; the exit status, stderr in *errors. With a
// `fileLimit`, every file the run writes is limited to that many 512-byte blocks, so
// writes beyond it fail as on a full disk.
int Recover(const std::string& db, const std::string& out, std::string* errors = nullptr,
            int fileLimit = 0) {
  const char* bin = std::getenv("QYV_BIN");
  const std::string host = std::string(bin ? bin : QYV_BINARY_DIR "/bin") + "/qyv-recover";
  const std::string err = out + ".stderr";
  const std::string limit =
      fileLimit > 0 ? "trap '' XFSZ; ulimit -f " + std::to_string(fileLimit) + "; " : "";
  const std::string command = "/bin/sh -c \"" + limit + "exec '" + host + "' --quiet '" + db +
                              "' '" + out + "' >/dev/null 2>'" + err + "'\"";
  const int status = std::system(command.c_str());
  if (errors) *errors = ReadFile(err);
  return status;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class TableWriter : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fbtest::Available()) GTEST_SKIP() << fbtest::UnavailableReason();
  }
  // A fresh output folder (not made yet, the host makes it).
  std::string Out(const std::string& name) {
    const std::string out = fbtest::TempDir() + "/" + name;
    fs::remove_all(out);
    return out;
  }
};

TEST_F(TableWriter, RowsAreCutIntoScriptsOfAThousand) {
  const std::string db = fbtest::TempDir() + "/thousand.fdb";
  ASSERT_TRUE(fbtest::CreateDatabase(db,
                                     "CREATE TABLE T1000 (ID INTEGER);\n"
                                     "CREATE TABLE T1001 (ID INTEGER);\n"
                                     "CREATE TABLE EMPTY (ID INTEGER);\n"
                                     "COMMIT;\n"
                                     "SET TERM ^;\n"
                                     "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN\n"
                                     "  WHILE (I < 1001) DO BEGIN\n"
                                     "    IF (I < 1000) THEN INSERT INTO T1000 VALUES (:I);\n"
                                     "    INSERT INTO T1001 VALUES (:I); I = I + 1; END END^\n"
                                     "SET TERM ;^\n",
                                     4096));
  const std::string out = Out("thousand");
  ASSERT_EQ(Recover(db, out), 0);

  const std::string t1000 = ReadFile(out + "/T1000.sql");
  EXPECT_EQ(Count(t1000, "INSERT INTO \"T1000\" (ID) VALUES ("), 1000u);
  EXPECT_FALSE(scripttest::Exists(out + "/T1000_0002.sql"));
  EXPECT_EQ(Count(ReadFile(out + "/T1001.sql"), "INSERT INTO"), 1000u);
  const std::string second = ReadFile(out + "/T1001_0002.sql");
  EXPECT_EQ(Count(second, "INSERT INTO"), 1u);
  EXPECT_EQ(second.rfind("CONNECT '", 0), 0u);
  EXPECT_EQ(second.substr(second.size() - 21), "COMMIT;\n/*OneQuery*/\n");
  // A table without rows still has its script with the definition.
  const std::string empty = ReadFile(out + "/EMPTY.sql");
  EXPECT_NE(empty.find("CREATE TABLE \"EMPTY\" (ID INTEGER);"), std::string::npos);
  EXPECT_EQ(Count(empty, "INSERT"), 0u);

  const std::string batch = ReadFile(out + "/runme.bat");
  const size_t first = batch.find("-i T1001.sql\n");
  const size_t next = batch.find("-i T1001_0002.sql\n");
  EXPECT_NE(first, std::string::npos);
  EXPECT_NE(next, std::string::npos);
  EXPECT_LT(first, next);
}

TEST_F(TableWriter, BlobsGoToDataFilesByOffset) {
  const std::string db = fbtest::TempDir() + "/blobs.fdb";
  ASSERT_TRUE(fbtest::CreateDatabase(db,
                                     "CREATE TABLE B (ID INTEGER, X BLOB SUB_TYPE 0);\n"
                                     "COMMIT;\n"
                                     "INSERT INTO B VALUES (1, LPAD('', 100, 'a'));\n"
                                     "INSERT INTO B VALUES (2, NULL);\n"
                                     "INSERT INTO B VALUES (3, LPAD('', 100, 'b'));\n"));
  const std::string out = Out("blobs");
  ASSERT_EQ(Recover(db, out), 0);
  const std::string file = ReadFile(out + "/Blob/B/blob_data0.dat");
  EXPECT_EQ(file, std::string("d\0\0\0", 4) + std::string(100, 'a') + std::string("d\0\0\0", 4) +
                      std::string(100, 'b'));
  const std::string script = ReadFile(out + "/B.sql");
  // Named relative to the rebuild folder, so that the folder can move.
  const std::string path = "Blob/B/blob_data0.dat";
  EXPECT_NE(script.find("VALUES (1, DATAFILE2BLOB('" + path + "', '0'));"), std::string::npos);
  EXPECT_NE(script.find("VALUES (2, NULL);"), std::string::npos);
  EXPECT_NE(script.find("VALUES (3, DATAFILE2BLOB('" + path + "', '104'));"), std::string::npos);
}

TEST_F(TableWriter, WithoutABlobFolderBlobsAreNull) {
  const std::string db = fbtest::TempDir() + "/noblob.fdb";
  ASSERT_TRUE(fbtest::CreateDatabase(db,
                                     "CREATE TABLE B (ID INTEGER, X BLOB SUB_TYPE 1);\n"
                                     "COMMIT;\n"
                                     "INSERT INTO B VALUES (1, 'text');\n"));
  const std::string out = Out("noblob");
  fs::create_directories(out);
  std::ofstream(out + "/Blob") << "a file where the blob folder would be";
  ASSERT_EQ(Recover(db, out), 0);
  EXPECT_NE(ReadFile(out + "/B.sql").find("VALUES (1, NULL);"), std::string::npos);
}

TEST_F(TableWriter, AFailedWriteEndsTheRunWithWriteFailed) {
  const std::string db = fbtest::TempDir() + "/fail.fdb";
  ASSERT_TRUE(fbtest::CreateDatabase(db,
                                     "CREATE TABLE A (ID INTEGER);\n"
                                     "CREATE TABLE B (ID INTEGER, X BLOB SUB_TYPE 0);\n"
                                     "COMMIT;\n"
                                     "INSERT INTO A VALUES (1);\n"
                                     "INSERT INTO B VALUES (1, 'blob');\n"));
  // A folder where the table script should go: the script cannot be created.
  std::string out = Out("fail-script");
  fs::create_directories(out + "/A.sql");
  std::string errors;
  EXPECT_NE(Recover(db, out, &errors), 0);
  EXPECT_NE(errors.find("error -5"), std::string::npos) << errors;
  EXPECT_EQ(ReadFile(out + "/runme.bat").find(":exit"), std::string::npos);

  // A folder where the blob data file should go.
  out = Out("fail-blob");
  fs::create_directories(out + "/Blob/B/blob_data0.dat");
  EXPECT_NE(Recover(db, out, &errors), 0);
  EXPECT_NE(errors.find("error -5"), std::string::npos) << errors;
  EXPECT_EQ(Count(ReadFile(out + "/B.sql"), "INSERT"), 0u);
}

// Scripts and blob files are written through buffers, so a full disk may show only
// when a file is closed: a script after its thousandth row, a blob file after its
// table. Either still ends the run with -5, and nothing is written after it.
TEST_F(TableWriter, AWriteThatFailsWhenAFileIsClosedEndsTheRun) {
  const std::string db = fbtest::TempDir() + "/full.fdb";
  ASSERT_TRUE(fbtest::CreateDatabase(db,
                                     "CREATE TABLE BLOB_BIG (ID INTEGER, X BLOB SUB_TYPE 0);\n"
                                     "CREATE TABLE ROWS_BIG (ID INTEGER, V VARCHAR(400));\n"
                                     "CREATE TABLE LAST_ONE (ID INTEGER);\n"
                                     "COMMIT;\n"
                                     "SET TERM ^;\n"
                                     "EXECUTE BLOCK AS DECLARE I INTEGER = 0;\n"
                                     "  DECLARE B BLOB SUB_TYPE 0 = ''; BEGIN\n"
                                     "  WHILE (I < 1500) DO BEGIN\n"
                                     "    INSERT INTO ROWS_BIG VALUES (:I, LPAD('', 350, 'r'));\n"
                                     "    IF (I < 4) THEN B = B || LPAD('', 30000, 'b');\n"
                                     "    I = I + 1; END\n"
                                     "  INSERT INTO BLOB_BIG VALUES (1, :B); END^\n"
                                     "SET TERM ;^\n"
                                     "INSERT INTO LAST_ONE VALUES (1);\n"));
  // Without a limit the run succeeds, and the files have the sizes the cases rely on:
  // a 120 KB blob file, a first ROWS_BIG script of about 400 KB.
  const std::string whole = Out("full-none");
  ASSERT_EQ(Recover(db, whole), 0);
  ASSERT_EQ(ReadFile(whole + "/Blob/BLOB_BIG/blob_data0.dat").size(), 120004u);
  const size_t script = ReadFile(whole + "/ROWS_BIG.sql").size();
  ASSERT_GT(script, 380000u);
  ASSERT_LT(script, 420000u);

  struct Case {
    const char* name;
    int blocks;              // limit in 512-byte blocks (1024-byte ones where sh counts so)
    const char* notWritten;  // the script after the failure
  };
  const Case cases[] = {
      {"full-blob", 80, "ROWS_BIG.sql"},        // 40 or 80 KiB: the blob file fails
      {"full-script", 300, "ROWS_BIG_0002.sql"},  // 150 or 300 KiB: the first script fails
  };
  for (const Case& c : cases) {
    const std::string out = Out(c.name);
    std::string errors;
    EXPECT_NE(Recover(db, out, &errors, c.blocks), 0) << c.name;
    EXPECT_NE(errors.find("error -5"), std::string::npos) << c.name << ": " << errors;
    EXPECT_EQ(ReadFile(out + "/runme.bat").find(":exit"), std::string::npos) << c.name;
    EXPECT_FALSE(scripttest::Exists(out + "/" + c.notWritten)) << c.name;
    EXPECT_FALSE(scripttest::Exists(out + "/LAST_ONE.sql")) << c.name;
  }
}

}  // namespace

namespace {

// Marks every field of every record of relation 128 NULL: the first byte of the
// record's data (the null flags, after the run-length control byte) becomes 0xFF.
bool NullEveryField(const std::string& db) {
  std::fstream file(db, std::ios::in | std::ios::out | std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  auto u16 = [&](size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) | (static_cast<uint8_t>(bytes[at + 1]) << 8));
  };
  const uint32_t pageSize = u16(16);
  int changed = 0;
  for (size_t page = 0; page + pageSize <= bytes.size(); page += pageSize) {
    if (bytes[page] != 5 || u16(page + 20) != 128) continue;
    for (uint32_t slot = 0; slot < u16(page + 22); ++slot) {
      const size_t record = page + u16(page + 24 + 4 * slot);
      if (u16(page + 24 + 4 * slot + 2) < 15 || (u16(record + 10) & 0xFF) != 0) continue;
      bytes[record + 14] = static_cast<char>(0xFF);
      ++changed;
    }
  }
  file.seekp(0);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return changed > 0 && file.good();
}

}  // namespace

// A record that reads NULL in every field although its columns are NOT NULL was not
// read as its table's row: it is left out and counted damaged, and the run does not
// report the quality of a good recovery. Where the columns allow NULL, such a row is a
// row.
TEST_F(TableWriter, RowsOfOnlyNullsInNotNullColumnsAreNotRecovered) {
  const std::string db = fbtest::TempDir() + "/allnull.fdb";
  ASSERT_TRUE(fbtest::CreateDatabase(db,
                                     "CREATE TABLE T (A INTEGER NOT NULL, B VARCHAR(10) NOT NULL);\n"
                                     "CREATE TABLE N (A INTEGER, B VARCHAR(10));\n"
                                     "COMMIT;\n"
                                     "SET TERM ^;\n"
                                     "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN\n"
                                     "  WHILE (I < 12) DO BEGIN\n"
                                     "    INSERT INTO T VALUES (:I + 1, 'row'); I = I + 1; END\n"
                                     "  INSERT INTO N VALUES (NULL, NULL); END^\n"
                                     "SET TERM ;^\n",
                                     4096));
  ASSERT_TRUE(NullEveryField(db));
  const std::string out = Out("allnull");
  const char* bin = std::getenv("QYV_BIN");
  const std::string host = std::string(bin ? bin : QYV_BINARY_DIR "/bin") + "/qyv-recover";
  const std::string report = out + ".report";
  // The twelve rows left out are a loss: exit status 5.
  const int status = std::system(("'" + host + "' --quiet '" + db + "' '" + out + "' >'" + report + "' 2>&1").c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 5) << status << ReadFile(report);
  EXPECT_EQ(Count(ReadFile(out + "/T.sql"), "INSERT"), 0u);
  EXPECT_NE(ReadFile(out + "/N.sql").find("INSERT INTO \"N\" (A, B) VALUES (NULL, NULL);"), std::string::npos);
  EXPECT_NE(ReadFile(report).find("Rows damaged |    12"), std::string::npos) << ReadFile(report);
}

// The places of a table's blob records, found again by blob id: ids that differ only in
// their high word (the record numbers of one page apart), the id 0, ids in rising order
// and out of it, a table grown many times over; none of an id never given, none after
// Clear, and the map takes keys again.
TEST(BlobPlaceMap, FindsThePlaceOfEveryIdGivenAndOfNoOther) {
  script::BlobPlaceMap map;
  EXPECT_EQ(map.Find(0), nullptr);
  for (const uint64_t count : {5000, 10}) {
    // Rising for a stretch, then falling back and rising again.
    const auto id = [](uint64_t i) { return ((i * 7919) % 5000 + (i % 3 == 0 ? 5000 : 0)) << 32; };
    for (uint64_t i = 0; i < count; ++i) {
      ASSERT_EQ(map.Find(id(i)), nullptr) << i;
      map.Insert(id(i), script::BlobPlace{static_cast<uint32_t>(i), 7 * i});
    }
    for (uint64_t i = 0; i < count; ++i) {
      const script::BlobPlace* place = map.Find(id(i));
      ASSERT_NE(place, nullptr) << i;
      EXPECT_EQ(place->file, i);
      EXPECT_EQ(place->offset, 7 * i);
      EXPECT_EQ(map.Find(id(i) | 1), nullptr) << i;
    }
    EXPECT_EQ(map.Find(uint64_t{20000} << 32), nullptr);
    map.Clear();
    EXPECT_EQ(map.Find(0), nullptr);
    EXPECT_EQ(map.Find(id(1)), nullptr);
  }
}
