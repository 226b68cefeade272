// The log: line layout, timestamp lines, the value and error forms, append and truncate.
#include "log/log.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/codepage.h"
#include "platform/file.h"
#include "platform/module.h"

namespace {

// The time the log under test sees.
platform::LocalTime fakeNow{2024, 3, 1, 10, 0, 0, 0};
// Read anew at each call, so a test moves the log's time by changing fakeNow between messages.
platform::LocalTime FakeClock() { return fakeNow; }

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qyv-log-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder_ = pattern;
    path_ = folder_ + "/run.log";
    // Tests change this global, and without the reset the next one would start at a leftover time.
    fakeNow = platform::LocalTime{2024, 3, 1, 10, 0, 0, 0};
  }
  void TearDown() override {
    std::string command = "rm -rf '" + folder_ + "'";
    ASSERT_EQ(::system(command.c_str()), 0);
  }
  // A file that cannot be opened gives an empty string, the same as an empty file; tests that need
  // to tell them apart ask FileExists.
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
  }
  std::string Content() const { return Read(path_); }
  static std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  std::string folder_;
  std::string path_;
};

TEST_F(LogTest, TimestampLineOnlyWhenTheSecondChanges) {
  VqLog log(FakeClock);
  log.Open(path_.c_str(), true);
  log.Log("first");
  log.Log("same second");
  // The stamp shows whole seconds, so a change of milliseconds must not bring a new line.
  fakeNow.millisecond = 999;
  log.Log("same second, later millisecond");
  fakeNow.second = 1;
  log.Log("new second");
  fakeNow.day = 2;  // exactly one day later: only the time of day is compared
  log.Log("a day later");
  // Minute and second stay at 00:01, so this fails if the log compares the seconds field alone.
  fakeNow.hour = 11;
  log.Log("new hour");
  EXPECT_EQ(Content(),
            "[10:00:00]\nfirst\nsame second\nsame second, later millisecond\n"
            "[10:00:01]\nnew second\na day later\n"
            "[11:00:01]\nnew hour\n");
}

TEST_F(LogTest, FirstMessageGetsATimestampWhateverTheSecond) {
  // A fresh log must not mistake its initial state for a real second. Trying both ends of the
  // range would expose a start value of 0 or 59.
  for (int second : {0, 59}) {
    SCOPED_TRACE(second);
    fakeNow.second = second;
    VqLog log(FakeClock);
    log.Open(path_.c_str(), true);
    log.Log("x");
    char expected[32];
    std::snprintf(expected, sizeof expected, "[10:00:%02d]\nx\n", second);
    EXPECT_EQ(Content(), expected);
  }
}

TEST_F(LogTest, ValueNumberAndErrorForms) {
  VqLog log(FakeClock);
  log.Open(path_.c_str(), true);
  // Error writes its text twice, with the prefix and then plain, whereas ErrorValue and
  // ErrorNumber write one line each.
  log.Error("Cannot physically open file!");
  // A null value is printed as [null] and must not reach a string format.
  log.LogValue("Input file:", nullptr);
  log.LogValue("Input file:", "C:\\db\\a.fdb");
  log.LogNumber("Pages:", -12);
  log.ErrorValue("Bad name", nullptr);
  log.ErrorValue("Bad name", "X");
  log.ErrorNumber("Result", -2000);
  log.Printf("ODS_Version is %d.%d type = %X", 12, 0, 0x80);
  EXPECT_EQ(Content(),
            "[10:00:00]\n"
            "[ERROR]: Cannot physically open file!\n"
            "Cannot physically open file!\n"
            "Input file: [null]\n"
            "Input file: [C:\\db\\a.fdb]\n"
            "Pages: [-12]\n"
            "[ERROR]: Bad name [null]\n"
            "[ERROR]: Bad name [X]\n"
            "[ERROR]: Result [-2000]\n"
            "ODS_Version is 12.0 type = 80\n");
}

TEST_F(LogTest, PrintfCutsAtTheBuffer) {
  VqLog log(FakeClock);
  log.Open(path_.c_str(), true);
  std::string longText(20000, 'x');
  log.Printf("%s", longText.c_str());
  log.Log("next");
  // Of the 20000 characters 16383 stay and 3617 are dropped. The line still gets its newline, so
  // "next" starts on a line of its own.
  EXPECT_EQ(Content(), "[10:00:00]\n" + std::string(16383, 'x') + "\nnext\n");
}

TEST_F(LogTest, AppendsOrTruncates) {
  VqLog log(FakeClock);
  log.Open(path_.c_str(), true);
  log.Log("first run");
  // Opening again on the same object keeps the remembered second, so "second run" gets no stamp.
  // The separate object `other` has none remembered and writes its own, although the file already
  // holds that time.
  log.Open(path_.c_str(), false);
  log.Log("second run");
  EXPECT_EQ(Content(), "[10:00:00]\nfirst run\nsecond run\n");
  log.Close();
  log.Log("dropped while closed");
  VqLog other(FakeClock);
  other.Open(path_.c_str(), false);
  other.Log("other log");
  EXPECT_EQ(Content(), "[10:00:00]\nfirst run\nsecond run\n[10:00:00]\nother log\n");
  log.Open(path_.c_str(), true);
  log.Log("third run");
  // Truncating empties the file but does not forget the last stamp, so the file now begins without
  // one.
  EXPECT_EQ(Content(), "third run\n");
}

TEST_F(LogTest, WithoutAFileEverythingIsDropped) {
  VqLog log(FakeClock);
  EXPECT_FALSE(log.IsEnabled());
  log.Log("nowhere");
  log.Printf("%d", 1);
  log.HexDump("abc", 3);

  std::string missing = folder_ + "/no/such/folder/run.log";
  EXPECT_TRUE(log.Open(missing.c_str(), false)) << "the log never reports failure";
  // IsEnabled tells that Open was called, not that a file is there: it is true here although the
  // folder does not exist.
  EXPECT_TRUE(log.IsEnabled());
  log.Error("nowhere either");
  EXPECT_TRUE(log.Open(nullptr, false));
  log.Log("still nowhere");
  EXPECT_FALSE(platform::FileExists(platform::FromNarrow(missing)));
}

TEST_F(LogTest, PathIsNarrowTextInTheCodePage) {
  ASSERT_TRUE(platform::SetNarrowCodePage("UTF-8"));
  const std::string cyrillic = folder_ + "/\xD0\x96\xD1\x83\xD1\x80\xD0\xBD\xD0\xB0\xD0\xBB.log";  // "Журнал.log"
  const std::string invalid = folder_ + "/\xFF.log";  // not UTF-8
  {
    VqLog log(FakeClock);
    log.Open(cyrillic.c_str(), true);
    log.Log("x");
    // The same log moves from a good name to an unreadable one. The earlier file must be let go,
    // or "y" would end up in it.
    log.Open(invalid.c_str(), true);
    log.Log("y");
  }
  EXPECT_EQ(Read(cyrillic), "[10:00:00]\nx\n");
  // A name the code page cannot read opens nothing rather than some other file.
  EXPECT_FALSE(platform::FileExists(platform::FromUtf8(folder_ + "/\xEF\xBF\xBD.log")));
  // Read cannot tell a missing file from an empty one, so this shows just that "y" was not written
  // under the raw name.
  EXPECT_EQ(Read(invalid), "");
  ASSERT_TRUE(platform::SetNarrowCodePage(""));
}

TEST_F(LogTest, MachineInformationBlock) {
  VqLog log(FakeClock);
  log.OpenWithMachineInfo(path_.c_str());
  std::vector<std::string> lines = Lines(Content());
  const std::string rule(52, '=');
  // Fatal, because the checks below index up to lines[9]; the exact count of 11 comes last, so a
  // mismatch there still shows which line differs.
  ASSERT_GE(lines.size(), 10u);
  EXPECT_EQ(lines[0], "[10:00:00]");
  EXPECT_EQ(lines[1], rule);
  EXPECT_EQ(lines[2], "============== LOGGER MACHINE INFO =================");
  EXPECT_EQ(lines[2].size(), 52u);
  EXPECT_EQ(lines[3], rule);
  EXPECT_EQ(lines[4], std::string("__DATE__ [") + __DATE__ + "]");
  EXPECT_EQ(lines[5].substr(0, 10), "__TIME__ [");
  // __TIME__ is fixed for each source file as it is compiled, so the log's value differs from the
  // one here and only the shape is checked: 10 characters of label, 8 of time and the bracket make
  // 19.
  EXPECT_EQ(lines[5].size(), 19u) << "hh:mm:ss";
  EXPECT_EQ(lines[6], "Logging output for [" + platform::ToNarrow(platform::OwnModulePath()) + "]");
  EXPECT_EQ(lines[7].rfind("GetCurrentDirectory [/", 0), 0u);
  // No system or installation directory exists here, so those lines are left out.
  EXPECT_EQ(lines[8].rfind("GetTempPath [", 0), 0u);
  EXPECT_EQ(lines[9].rfind("GetComputerName [", 0), 0u);
  EXPECT_EQ(lines.back(), rule);
  EXPECT_EQ(lines.size(), 11u);
}

TEST_F(LogTest, FormattedLinesOfTwoThreadsStayWhole) {
  VqLog log(FakeClock);
  log.Open(path_.c_str(), true);
  // Each thread numbers its own lines from 0, so the reader can check order within a thread while
  // the two interleave freely.
  auto writeMany = [&log](char letter) {
    std::string text(200, letter);
    for (int i = 0; i < 500; ++i) log.Printf("%s %d", text.c_str(), i);
  };
  std::thread first(writeMany, 'a');
  std::thread second(writeMany, 'b');
  first.join();
  second.join();
  std::vector<std::string> lines = Lines(Content());
  // Two threads of 500 lines plus one stamp. fakeNow stands still while they run, so a second
  // stamp would mean that the remembered second is not shared properly.
  ASSERT_EQ(lines.size(), 1001u);
  EXPECT_EQ(lines[0], "[10:00:00]");
  int counts[2] = {};
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    // 200 letters, a space and at least one digit; this keeps the substr calls below within the
    // line.
    ASSERT_GE(line.size(), 202u) << line;
    char letter = line[0];
    ASSERT_TRUE(letter == 'a' || letter == 'b') << line;
    EXPECT_EQ(line.substr(0, 200), std::string(200, letter));
    // The counter for the letter rises with each line, so a lost, doubled or swapped line fails
    // here and not just a torn one.
    EXPECT_EQ(line.substr(201), std::to_string(counts[letter - 'a']++));
  }
}

}  // namespace

namespace {

// Printf counts as the info level. Letters are collected in file order, so the comparison checks
// the order of the messages as well as which ones got through.
TEST_F(LogTest, EachLevelWritesItsMessagesAndTheLevelsAboveIt) {
  struct Case {
    LogLevel level;
    const char* expected;  // the messages written, one letter each
  };
  const Case cases[] = {{LogLevel::kError, "E"}, {LogLevel::kWarning, "EW"}, {LogLevel::kInfo, "EWI"},
                        {LogLevel::kDebug, "EWID"}};
  for (const Case& c : cases) {
    VqLog log(FakeClock);
    // Truncates, so each level is judged on its own messages and not on those of the level before.
    log.Open(path_.c_str(), true);
    log.SetLevel(c.level);
    log.ErrorValue("E", "x");
    log.Warning("W %d", 1);
    log.Printf("I %d", 2);
    log.Debug("D %d", 3);
    log.Close();
    std::string written;
    for (const std::string& line : Lines(Content())) {
      // Searched for inside the line because ErrorValue puts a prefix in front; the other three
      // are compared whole, which also proves that info and debug lines carry no prefix.
      if (line.find("E [x]") != std::string::npos) written += 'E';
      if (line == "[WARNING]: W 1") written += 'W';
      if (line == "I 2") written += 'I';
      if (line == "D 3") written += 'D';
    }
    EXPECT_EQ(written, c.expected) << static_cast<int>(c.level) << "\n" << Content();
  }
}

}  // namespace
