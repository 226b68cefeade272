// One run of FileRecover up to the analysis: arguments, the log, the output folder and
// its probe, the header probe, status and progress.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/codepage.h"
#include "platform/paths.h"
#include "plugin/qyvdll.h"
#include "run/run_state.h"
#include "support/firebird.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::u16string> statuses;
std::vector<std::pair<std::u16string, int32_t>> reports;

// The plug-in takes plain function pointers, which cannot carry a test object, so both callbacks
// write to the globals above. The text is copied, so the record does not depend on the plug-in's
// buffer after the call.
void QYV_CDECL RecordStatus(const char16_t* text) { statuses.emplace_back(text); }
void QYV_CDECL RecordProgress(const char16_t* text, int32_t percent) {
  reports.emplace_back(text, percent);
}

std::u16string Wide(const fs::path& path) { return platform::FromUtf8(path.string()); }

// A file that does not exist gives an empty string, so counting in a missing log yields 0 and does
// not stop the test.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  // The search moves on by one character, not by the length of the match, so overlapping matches
  // count: "aa" is found twice in "aaa".
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A file that is not a database: the analysis finds no catalog in it.
std::string NotADatabase() { return std::string(4096, '\x5A'); }

class FileRecoverRun : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // The folder carries the suite and test name, so tests do not see each other's files; what an
    // earlier run left there is deleted first.
    dir_ = fs::path(fbtest::TempDir()) / (std::string(test->test_suite_name()) + "." + test->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    startDirectory_ = fs::current_path();
    statuses.clear();
    reports.clear();
    // The plug-in keeps its settings in process-wide state. Callbacks, format, break flag,
    // password and log path are all set again here, so a test does not inherit them from the one
    // before.
    DllInitialize(nullptr, RecordStatus, RecordProgress);
    VqInternalData::OutputFormat.clear();
    VqInternalData::ExternStatusStrings = false;
    SetBreakFlag(nullptr);
    SetPassword(u"");
    UseLog();
  }
  void TearDown() override {
    fs::current_path(startDirectory_);  // early ends leave the run's directory current
    SetLogPath(u"");
    // Taking the callbacks away stops later tests in the same process from writing into this
    // file's records.
    DllInitialize(nullptr, nullptr, nullptr);
  }

  void UseLog() { SetLogPath(Wide(LogFile()).c_str()); }
  fs::path LogFile() const { return dir_ / "run.log"; }
  std::string LogText() const { return ReadText(LogFile()); }

  // FileRecover with the extra character a host appends to the input.
  int32_t Recover(const fs::path& input, const fs::path& output) {
    // FileRecover cuts the last character whatever it is. Without the added one, "data.fdb" would
    // be looked up as "data.fd".
    const std::u16string argument = Wide(input) + u"|";
    return FileRecover(argument.c_str(), Wide(output).c_str(), "");
  }

  fs::path dir_;
  fs::path startDirectory_;
};

TEST_F(FileRecoverRun, AMissingInputFileEndsWithMinusFourAndIsLogged) {
  SetPassword(u"Secret-Password-7");
  fs::create_directories(dir_ / "out");
  EXPECT_EQ(Recover(dir_ / "missing.fdb", dir_ / "out"), kReadFailed);

  const std::string log = LogText();
  EXPECT_EQ(Count(log, "============== LOGGER MACHINE INFO ================="), 2u);
  EXPECT_EQ(Count(log, "SA FileRecover start"), 1u);
  EXPECT_EQ(Count(log, "File_Start: " + (dir_ / "missing.fdb").string() + "\n"), 1u);
  EXPECT_EQ(Count(log, "Input file: [" + (dir_ / "missing.fdb").string() + "]"), 1u);
  EXPECT_EQ(Count(log, "Output file: [" + (dir_ / "out").string() + "]"), 1u);
  // The message is logged twice in a row, once with the [ERROR] prefix and once bare. The total of
  // 2 checked next shows that it appears nowhere else.
  EXPECT_EQ(Count(log, "[ERROR]: Cannot physically open file!\nCannot physically open file!\n"), 1u);
  EXPECT_EQ(Count(log, "Cannot physically open file!"), 2u);
  EXPECT_EQ(Count(log, "Secret-Password-7"), 0u) << "the password must never reach the log";
  // The companion library was found beside the plug-in.
  EXPECT_EQ(Count(log, "LoadVqcmn()-> initializing"), 1u);
  EXPECT_STREQ(CreateCommand, "CREATE");
  // "done" is missing because the run ends inside the first pass.
  EXPECT_EQ(statuses, (std::vector<std::u16string>{u"Pass 1: analyzing database... "}));
}

TEST_F(FileRecoverRun, BadArgumentsEndWithMinusTwoBeforeAnything) {
  const std::u16string output = Wide(dir_);
  EXPECT_EQ(FileRecover(nullptr, output.c_str(), ""), kBadArgument);
  EXPECT_EQ(FileRecover(u"", output.c_str(), ""), kBadArgument);
  EXPECT_EQ(FileRecover(u"x", output.c_str(), ""), kBadArgument);  // only the extra character
  EXPECT_EQ(FileRecover(u"/tmp/a.fdb|", nullptr, ""), kBadArgument);
  EXPECT_EQ(FileRecover(u"/tmp/a.fdb|", u"", ""), kBadArgument);
  // SetUp has already set a log path, so the missing file shows that the arguments are checked
  // before the log is opened.
  EXPECT_FALSE(fs::exists(LogFile()));
  EXPECT_TRUE(statuses.empty());
}

TEST_F(FileRecoverRun, AnOutputFolderIsProbedUnderTheDerivedName) {
  struct Case {
    const char16_t* format;
    bool existing;  // the folder already holds the first candidate
    const char* name;
  };
  // The format ".*" takes over the input's extension, another format replaces it, and an empty one
  // leaves the bare name. If the first candidate exists, "(2)" goes before the extension, as in
  // "data(2).sql".
  const Case cases[] = {
      {u".*", false, "data.fdb"},
      {u".*", true, "data(2).fdb"},
      {u".sql", true, "data(2).sql"},
      {u".sql", false, "data.sql"},
      {u"", false, "data"},
  };
  for (const Case& c : cases) {
    const fs::path out = dir_ / "out";
    fs::remove_all(out);
    fs::create_directories(out);
    const fs::path first = out / ("data" + platform::ToUtf8(c.format == std::u16string(u".*") ? u".fdb" : c.format));
    if (c.existing) WriteBytes(first, "keep me");
    VqInternalData::OutputFormat = c.format;
    // Runs append to the log, so the old one is deleted to let the count of 1 speak for this run
    // alone.
    fs::remove(LogFile());

    // The input folder "in" is never created, so the run fails at reading. The probe line in the
    // log shows that the output is probed before the input is opened.
    EXPECT_EQ(Recover(dir_ / "in" / "data.fdb", out), kReadFailed);
    EXPECT_EQ(Count(LogText(), "out_file_name: " + (out / c.name).string() + "\n"), 1u) << c.name;
    EXPECT_TRUE(OutputFolder == Wide(out));
    // The probe leaves nothing behind and never touches a file that was there.
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(out)) left.push_back(entry.path().filename().string());
    if (c.existing) {
      EXPECT_EQ(left, std::vector<std::string>{first.filename().string()}) << c.name;
      EXPECT_EQ(ReadText(first), "keep me");
    } else {
      EXPECT_TRUE(left.empty()) << c.name;
    }
  }
}

TEST_F(FileRecoverRun, AnOutputPathThatIsNoFolderNamesAFileInItsParent) {
  WriteBytes(dir_ / "broken.fdb", NotADatabase());
  for (const char* output : {"missing-folder", "result.sql"}) {
    SCOPED_TRACE(output);
    fs::remove_all(dir_ / "Blob");
    fs::remove(dir_ / "qyv-folder.txt");  // the record of the run before
    fs::remove(dir_ / "qyv-files.txt");
    EXPECT_EQ(Recover(dir_ / "broken.fdb", dir_ / output), kNoCatalog);
    // A folder derived from a file path ends with a separator, whereas a folder passed in directly
    // is kept without one, as the probe test above expects.
    EXPECT_TRUE(OutputFolder == Wide(dir_) + platform::Separator());
    EXPECT_FALSE(fs::exists(dir_ / output)) << "no probe file is made for a file path";
    EXPECT_TRUE(fs::is_directory(dir_ / "Blob"));
    EXPECT_TRUE(BlobFolderReady);
    EXPECT_TRUE(BlobFolder == Wide(dir_ / "Blob"));
  }
  // Both runs wrote to the same log, one error each.
  EXPECT_EQ(Count(LogText(), "[ERROR]: Cannot find any info in a database!"), 2u);
}

TEST_F(FileRecoverRun, PostsPassOneDonePassTwoAndMovesProgressForward) {
  WriteBytes(dir_ / "broken.fdb", NotADatabase());
  fs::create_directories(dir_ / "out");
  EXPECT_EQ(Recover(dir_ / "broken.fdb", dir_ / "out"), kNoCatalog);
  EXPECT_EQ(statuses, (std::vector<std::u16string>{u"Pass 1: analyzing database... ", u"done",
                                                   u"Pass 2: recovering database..."}));
  // The size is asserted before the first two entries are indexed; with fewer reports those
  // accesses would be out of range.
  ASSERT_GE(reports.size(), 2u);
  EXPECT_EQ(reports[0], (std::pair<std::u16string, int32_t>{u"Starting recover", 0}));
  EXPECT_EQ(reports[1], (std::pair<std::u16string, int32_t>{u"Starting recover", 2}));
  for (size_t i = 1; i < reports.size(); ++i) EXPECT_GE(reports[i].second, reports[i - 1].second);
  EXPECT_TRUE(InputPath == Wide(dir_ / "broken.fdb"));
  EXPECT_EQ(qyv_gl.ReportFileName, InputPath.c_str());
}

TEST_F(FileRecoverRun, TheHeaderProbeReadsTheStructureVersion) {
  struct Case {
    uint8_t major, type;
    const char* expected;
  };
  // Offset 62 holds the minor version up to structure 11; Firebird's 12 keeps it at 64.
  const Case cases[] = {
      {11, 0x80, "ODS_Version is 11.2 type = 80"},
      {10, 0x00, "ODS_Version is 10.2 type = 0"},
      {12, 0x80, "ODS_Version is 12.1 type = 80"},
  };
  for (const Case& c : cases) {
    std::string header(1024, '\0');
    header[18] = static_cast<char>(c.major);
    header[19] = static_cast<char>(c.type);
    // Offsets 62 and 64 get different values so that the logged version shows which one was read:
    // structure 11 gives 11.2 from offset 62, structure 12 gives 12.1 from offset 64. The type is
    // logged in hexadecimal, so 0x80 appears as 80.
    header[62] = 2;
    header[64] = 1;
    WriteBytes(dir_ / "header.fdb", header);
    fs::remove(LogFile());
    // The result is ignored on purpose: a header followed by zeros holds no database, and only the
    // logged version and the two globals matter here.
    Recover(dir_ / "header.fdb", dir_ / "result.sql");
    EXPECT_EQ(Count(LogText(), std::string(c.expected) + "\n"), 1u) << c.expected;
    EXPECT_EQ(OdsMajor, c.major);
    EXPECT_EQ(OdsType, c.type);
  }
}

TEST_F(FileRecoverRun, AFileMadeByTheEngineIsStructureTwelve) {
  if (!fbtest::Available()) GTEST_SKIP() << fbtest::UnavailableReason();
  const fs::path db = dir_ / "real.fdb";
  ASSERT_TRUE(fbtest::CreateDatabase(db.string(), "CREATE TABLE T (A INT);", 4096));
  fs::create_directories(dir_ / "out");
  const int32_t result = Recover(db, dir_ / "out");
  // The exact result is left open; the test only requires that the file could be read.
  EXPECT_NE(result, kReadFailed);
  EXPECT_EQ(Count(LogText(), "ODS_Version is 12.0 type = 80\n"), 1u);
  EXPECT_TRUE(IsFirebird11());
  EXPECT_FALSE(IsInterBase11());
  ASSERT_GE(statuses.size(), 3u);
  EXPECT_EQ(statuses[2], u"Pass 2: recovering database...");
}

TEST_F(FileRecoverRun, AnEmptyLogPathSwitchesTheLogOff) {
  Recover(dir_ / "missing.fdb", dir_ / "result.sql");
  const std::string before = LogText();
  // Without this check an empty log before and after would compare equal and prove nothing.
  ASSERT_NE(Count(before, "SA FileRecover start"), 0u);
  SetLogPath(u"");
  Recover(dir_ / "missing.fdb", dir_ / "result.sql");
  EXPECT_EQ(LogText(), before);
}

TEST_F(FileRecoverRun, AnOutputNameLongerThanAPathEndsWithMinusThirtyOne) {
  const size_t base = dir_.string().size() + 1;
  if (base > 200) GTEST_SKIP() << "temporary folder too deep";
  // The folder path comes to exactly 250 characters. A separator and the 25 characters of
  // "database_with_a_long_name" bring the output path to 276. The skip above also keeps 250 - base
  // from wrapping around, since it is unsigned.
  const fs::path out = dir_ / std::string(250 - base, 'o');
  fs::create_directories(out);
  EXPECT_EQ(Recover(dir_ / "database_with_a_long_name.fdb", out), kNameTooLong);
  EXPECT_TRUE(fs::is_empty(out));
}

TEST_F(FileRecoverRun, EachRunSetsTheOutputFolderAfresh) {
  fs::create_directories(dir_ / "a");
  fs::create_directories(dir_ / "b");
  Recover(dir_ / "missing.fdb", dir_ / "a" / "one.sql");
  EXPECT_TRUE(OutputFolder == Wide(dir_ / "a") + platform::Separator());
  // The second run has to replace the folder stored by the first, though both runs fail on the
  // missing input.
  Recover(dir_ / "missing.fdb", dir_ / "b" / "two.sql");
  EXPECT_TRUE(OutputFolder == Wide(dir_ / "b") + platform::Separator());
}

}  // namespace
