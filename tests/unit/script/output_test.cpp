#include "script/text/output.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "platform/codepage.h"
#include "run/run_state.h"
#include "script_test_util.h"

namespace {

using scripttest::ReadFile;

TEST(Output, EveryStatementIsFollowedByTheMarker) {
  const std::string folder = scripttest::FreshOutputFolder("marker");
  script::OutputFile file;
  CreateOutputFile(u"a.sql", &file);
  EXPECT_EQ(WriteStatement(file, "CREATE TABLE X (A INTEGER);\n"), 0);
  EXPECT_EQ(WriteFormattedStatement(file, "INSERT INTO X VALUES (%d);\n", 7), 26);
  EXPECT_EQ(CommitAndClose(file), 0);
  EXPECT_EQ(ReadFile(folder + "/a.sql"),
            "CREATE TABLE X (A INTEGER);\n/*OneQuery*/\n"
            "INSERT INTO X VALUES (7);\n/*OneQuery*/\n"
            "COMMIT;\n/*OneQuery*/\n");
}

TEST(Output, AFormattedStatementIsCutAtTheBufferSize) {
  const std::string folder = scripttest::FreshOutputFolder("cut");
  script::OutputFile file;
  CreateOutputFile(u"long.sql", &file);
  const std::string text(70000, 'x');
  EXPECT_EQ(WriteFormattedStatement(file, "%s", text.c_str()), 65535);
  file.Close();
  EXPECT_EQ(ReadFile(folder + "/long.sql"), std::string(65535, 'x') + "/*OneQuery*/\n");
}

TEST(Output, AFileThatCannotBeCreatedFailsAtItsFirstWrite) {
  const std::string folder = scripttest::FreshOutputFolder("missing");
  OutputFolder = platform::FromUtf8(folder + "/no/such/folder");
  script::OutputFile file;
  CreateOutputFile(u"a.sql", &file);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(WriteStatement(file, "COMMIT;\n"), kWriteFailed);
  EXPECT_EQ(WriteFormattedStatement(file, "COMMIT;\n"), kWriteFailed);
  BatchFiles batch;
  EXPECT_EQ(StartScript(batch, "b.sql", &file), kWriteFailed);
}

// Script names come from table names: on the command lines of runme.bat and runme.sh
// they stay one argument and never become commands.
TEST(Output, BatchLinesQuoteNamesThatAShellWouldSplitOrRun) {
  struct Case {
    const char* name;
    const char* bat;
    const char* sh;
  };
  const Case cases[] = {
      {"Domains.sql", "%1isql.exe -q -nodbtriggers -i Domains.sql\n", "\"$ISQL\" -q -nodbtriggers -i 'Domains.sql'\n"},
      {"MY TABLE.sql", "%1isql.exe -q -nodbtriggers -i \"MY TABLE.sql\"\n", "\"$ISQL\" -q -nodbtriggers -i 'MY TABLE.sql'\n"},
      {"a&calc.sql", "%1isql.exe -q -nodbtriggers -i \"a&calc.sql\"\n", "\"$ISQL\" -q -nodbtriggers -i 'a&calc.sql'\n"},
      {"100%PATH%.sql", "%1isql.exe -q -nodbtriggers -i \"100%%PATH%%.sql\"\n", "\"$ISQL\" -q -nodbtriggers -i '100%PATH%.sql'\n"},
      {"it's $(id).sql", "%1isql.exe -q -nodbtriggers -i \"it's $(id).sql\"\n",
       "\"$ISQL\" -q -nodbtriggers -i 'it'\\''s $(id).sql'\n"},
  };
  for (const Case& c : cases) {
    const std::string folder = scripttest::FreshOutputFolder("batch");
    BatchFiles batch;
    CreateOutputFile(u"runme.bat", &batch.bat);
    CreateOutputFile(u"runme.sh", &batch.sh);
    AddBatchLine(batch, c.name);
    batch.bat.Close();
    batch.sh.Close();
    EXPECT_EQ(ReadFile(folder + "/runme.bat"), c.bat);
    EXPECT_EQ(ReadFile(folder + "/runme.sh"), c.sh);
  }
}

TEST(Output, AScriptOpensWithItsBatchLineAndTheConnectLine) {
  const std::string folder = scripttest::FreshOutputFolder("start");
  ConnectLine = "CONNECT 'db.fdb' USER 'SYSDBA' PASSWORD 'pw';\n";
  BatchFiles batch;
  CreateOutputFile(u"runme.bat", &batch.bat);
  script::OutputFile file;
  ASSERT_EQ(StartScript(batch, "Roles.sql", &file), 0);
  file.Close();
  batch.bat.Close();
  EXPECT_EQ(ReadFile(folder + "/Roles.sql"), ConnectLine + "/*OneQuery*/\n");
  EXPECT_EQ(ReadFile(folder + "/runme.bat"), "%1isql.exe -q -nodbtriggers -i Roles.sql\n");
}

// Many small writes and one larger than the buffer reach the file whole and in order.
TEST(OutputFile, KeepsTheOrderOfSmallAndLargeWrites) {
  const std::string folder = scripttest::FreshOutputFolder("buffered");
  script::OutputFile file;
  ASSERT_TRUE(file.Create(platform::FromUtf8(folder + "/a.dat")));
  std::string expected;
  for (int i = 0; i < 100000; ++i) {
    const std::string piece = std::to_string(i) + ",";
    ASSERT_TRUE(file.Write(piece));
    expected += piece;
  }
  const std::string large(script::OutputFile::kBufferSize + 10, 'L');
  ASSERT_TRUE(file.Write(large));
  expected += large;
  ASSERT_TRUE(file.Write("end"));
  expected += "end";
  EXPECT_TRUE(file.Close());
  EXPECT_EQ(ReadFile(folder + "/a.dat"), expected);
}

// The process's file size limit lowered to `bytes` (a write past it fails, SIGXFSZ
// ignored) until Restore or the end of the scope.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    if (getrlimit(RLIMIT_FSIZE, &saved_) != 0) return;
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved_;
    limited.rlim_cur = bytes;
    set = setrlimit(RLIMIT_FSIZE, &limited) == 0;
  }
  ~FileSizeLimit() { Restore(); }
  void Restore() {
    if (!set) return;
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_);
    set = false;
  }
  bool set = false;

 private:
  rlimit saved_{};
  void (*previous_)(int) = SIG_DFL;
};

// A write the disk refuses (here: past the process's file size limit) is final: the
// file takes nothing more and its close reports the failure.
TEST(OutputFile, AFailedWriteIsFinal) {
  const std::string folder = scripttest::FreshOutputFolder("refused");
  FileSizeLimit limit(64 * 1024);
  ASSERT_TRUE(limit.set);

  script::OutputFile file;
  bool created = file.Create(platform::FromUtf8(folder + "/a.dat"));
  const std::string piece(1000, 'x');
  size_t accepted = 0;
  while (created && accepted < 4 * script::OutputFile::kBufferSize && file.Write(piece))
    accepted += piece.size();
  const bool laterWrite = file.Write("y");
  const bool flushed = file.Flush();
  const bool closed = file.Close();
  limit.Restore();

  ASSERT_TRUE(created);
  // The first flush of a full buffer fails; until then writes only fill the buffer.
  EXPECT_EQ(accepted, script::OutputFile::kBufferSize / piece.size() * piece.size());
  EXPECT_FALSE(laterWrite);
  EXPECT_FALSE(flushed);
  EXPECT_FALSE(closed);
  EXPECT_LE(ReadFile(folder + "/a.dat").size(), 64u * 1024);
}

// Files handed to a closer are written, closed and named on its thread while the same
// OutputFile goes on with the next file: once the closer has waited, each is whole under
// its own name. One that the disk refuses fails the closer and keeps its temporary name,
// and so does every file handed over after it.
TEST(OutputFile, FilesClosedLaterAreWholeOnceTheCloserHasWaited) {
  const std::string folder = scripttest::FreshOutputFolder("closed-later");
  script::OutputFile file;
  script::FileCloser closer;
  for (int i = 0; i < 10; ++i) {
    ASSERT_TRUE(file.Create(platform::FromUtf8(folder + "/s" + std::to_string(i) + ".sql")));
    ASSERT_TRUE(file.Write(std::string(300000 + i, static_cast<char>('0' + i))));
    ASSERT_TRUE(file.CloseLater(closer));
  }
  EXPECT_TRUE(closer.Wait());
  for (int i = 0; i < 10; ++i) {
    const std::string name = folder + "/s" + std::to_string(i) + ".sql";
    EXPECT_EQ(ReadFile(name), std::string(300000 + i, static_cast<char>('0' + i))) << name;
    EXPECT_FALSE(platform::FileExists(platform::FromUtf8(name + ".part"))) << name;
  }

  FileSizeLimit limit(64 * 1024);
  ASSERT_TRUE(limit.set);
  const bool created = file.Create(platform::FromUtf8(folder + "/big.sql"));
  const bool written = created && file.Write(std::string(200000, 'b'));
  const bool handed = written && file.CloseLater(closer);
  const bool finished = closer.Wait();
  limit.Restore();
  ASSERT_TRUE(handed);
  EXPECT_FALSE(finished);
  EXPECT_FALSE(closer.AllWritten());
  EXPECT_FALSE(platform::FileExists(platform::FromUtf8(folder + "/big.sql")));
  EXPECT_TRUE(platform::FileExists(platform::FromUtf8(folder + "/big.sql.part")));

  ASSERT_TRUE(file.Create(platform::FromUtf8(folder + "/after.sql")));
  ASSERT_TRUE(file.Write("after"));
  ASSERT_TRUE(file.CloseLater(closer));
  EXPECT_FALSE(closer.Wait());
  EXPECT_FALSE(platform::FileExists(platform::FromUtf8(folder + "/after.sql")));
  EXPECT_TRUE(platform::FileExists(platform::FromUtf8(folder + "/after.sql.part")));
}

// Files are finished side by side but named in the order they were handed over: of
// files handed over one after the other without a wait, none after one that fails gets
// its name, though they are small and finish first; without a failure every one does.
TEST(OutputFile, NoFileHandedOverAfterAFailureIsNamed) {
  const std::string folder = scripttest::FreshOutputFolder("closed-in-order");
  script::OutputFile file;
  const auto hand = [&](script::FileCloser& closer, const std::string& name, size_t size) {
    return file.Create(platform::FromUtf8(folder + "/" + name)) && file.Write(std::string(size, 'x')) &&
           file.CloseLater(closer);
  };
  {
    script::FileCloser closer;
    FileSizeLimit limit(64 * 1024);
    ASSERT_TRUE(limit.set);
    const bool handed = hand(closer, "small.sql", 100) && hand(closer, "large.sql", 900000) &&
                        hand(closer, "empty.sql", 0) && hand(closer, "a.sql", 100) && hand(closer, "b.sql", 100);
    const bool finished = closer.Wait();
    limit.Restore();
    ASSERT_TRUE(handed);
    EXPECT_FALSE(finished);
    EXPECT_EQ(ReadFile(folder + "/small.sql"), std::string(100, 'x'));
    for (const char* name : {"large.sql", "empty.sql", "a.sql", "b.sql"}) {
      EXPECT_FALSE(platform::FileExists(platform::FromUtf8(folder + "/" + name))) << name;
      EXPECT_TRUE(platform::FileExists(platform::FromUtf8(folder + "/" + name + ".part"))) << name;
    }
  }
  script::FileCloser closer;
  for (int i = 0; i < 12; ++i) ASSERT_TRUE(hand(closer, "n" + std::to_string(i) + ".sql", 100000 * (i % 3)));
  EXPECT_TRUE(closer.Wait());
  for (int i = 0; i < 12; ++i) {
    const std::string name = folder + "/n" + std::to_string(i) + ".sql";
    EXPECT_EQ(ReadFile(name), std::string(100000 * (i % 3), 'x')) << name;
    EXPECT_FALSE(platform::FileExists(platform::FromUtf8(name + ".part"))) << name;
  }
}

// What an earlier run left under a file's temporary name goes first: a cut file, or a
// link, which is removed itself (its target stays as it was); a folder of that name is
// not removed, and the file is not made.
TEST(OutputFile, WhatIsLeftUnderTheTemporaryNameGoesFirst) {
  namespace fs = std::filesystem;
  const std::string folder = scripttest::FreshOutputFolder("left-parts");
  {
    std::ofstream(folder + "/cut.sql.part") << "cut";
    std::ofstream(folder + "/canary") << "canary";
  }
  fs::create_symlink(folder + "/canary", folder + "/linked.sql.part");
  fs::create_directory(folder + "/folder.sql.part");
  script::OutputFile file;
  for (const char* name : {"cut", "linked"}) {
    ASSERT_TRUE(file.Create(platform::FromUtf8(folder + "/" + name + ".sql"))) << name;
    ASSERT_TRUE(file.Write(std::string("new ") + name));
    ASSERT_TRUE(file.Close()) << name;
    EXPECT_EQ(ReadFile(folder + "/" + name + ".sql"), std::string("new ") + name);
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder + "/" + name + ".sql.part"))) << name;
  }
  EXPECT_EQ(ReadFile(folder + "/canary"), "canary");
  EXPECT_FALSE(file.Create(platform::FromUtf8(folder + "/folder.sql")));
  EXPECT_TRUE(fs::is_directory(folder + "/folder.sql.part"));
  EXPECT_FALSE(fs::exists(folder + "/folder.sql"));
}

// A file made later is made with its bytes: not before it is closed (or its buffer
// fills), on the closer's thread when it is closed later. Its name is looked at only
// then: a link put there is refused and left as it is, and the closer fails.
TEST(OutputFile, AFileMadeLaterIsMadeWhenItsBytesGoOut) {
  namespace fs = std::filesystem;
  const std::string folder = scripttest::FreshOutputFolder("made-later");
  script::OutputFile file;
  {
    script::FileCloser closer;
    file.CreateLater(platform::FromUtf8(folder + "/small.sql"));
    ASSERT_TRUE(file.IsOpen());
    ASSERT_TRUE(file.Write("small"));
    EXPECT_FALSE(fs::exists(folder + "/small.sql.part"));
    ASSERT_TRUE(file.CloseLater(closer));
    EXPECT_TRUE(closer.Wait());
    EXPECT_EQ(ReadFile(folder + "/small.sql"), "small");

    const std::string big(script::OutputFile::kBufferSize + 10, 'b');
    file.CreateLater(platform::FromUtf8(folder + "/big.sql"));
    ASSERT_TRUE(file.Write(big.substr(0, 100)));
    ASSERT_TRUE(file.Write(big.substr(100)));
    EXPECT_TRUE(fs::exists(folder + "/big.sql.part"));
    ASSERT_TRUE(file.Close());
    EXPECT_EQ(ReadFile(folder + "/big.sql"), big);
  }
  std::ofstream(folder + "/canary") << "canary";
  fs::create_symlink(folder + "/canary", folder + "/linked.sql");
  script::FileCloser closer;
  file.CreateLater(platform::FromUtf8(folder + "/linked.sql"));
  ASSERT_TRUE(file.Write("new"));
  ASSERT_TRUE(file.CloseLater(closer));
  EXPECT_FALSE(closer.Wait());
  EXPECT_TRUE(fs::is_symlink(folder + "/linked.sql"));
  EXPECT_EQ(ReadFile(folder + "/canary"), "canary");
  EXPECT_FALSE(fs::exists(fs::symlink_status(folder + "/linked.sql.part")));
}

}  // namespace
