// The hex-dump lines of the log.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <string>

#include "log/log.h"

namespace {

platform::LocalTime FixedClock() { return platform::LocalTime{2024, 3, 1, 8, 30, 5, 0}; }

class HexDumpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qyv-dump-XXXXXX";
    // mkdtemp writes the final name over the X's, so the pattern has to be a writable array.
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder_ = pattern;
    log_.Open((folder_ + "/dump.log").c_str(), true);
  }
  void TearDown() override {
    std::string command = "rm -rf '" + folder_ + "'";
    ASSERT_EQ(::system(command.c_str()), 0);
  }
  // The dump lines, without the timestamp line in front.
  std::string Dump() {
    // Reads through a second stream while log_ is still open, so the dump must have reached the
    // file when HexDump returns.
    std::ifstream in(folder_ + "/dump.log", std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    std::string text = content.str();
    const std::string stamp = "[08:30:05]\n";
    // Holds for a single dump on a fresh log, which is why each test calls HexDump once.
    EXPECT_EQ(text.substr(0, stamp.size()), stamp);
    return text.substr(stamp.size());
  }

  std::string folder_;
  VqLog log_{FixedClock};
};

TEST_F(HexDumpTest, TwentyBytesMakeTwoFullWidthLines) {
  unsigned char data[20];
  const char text[] = "Firebird database";  // 17 characters
  // Sixteen characters fill the first line; the final "e" opens the second at offset 0x10. The 12
  // missing bytes are padded in both columns, and only the zero byte turns into a dot, while 7F
  // and FF go out raw.
  for (int i = 0; i < 17; ++i) data[i] = static_cast<unsigned char>(text[i]);
  data[17] = 0x00;
  data[18] = 0x7F;
  data[19] = 0xFF;
  log_.HexDump(data, sizeof data);
  EXPECT_EQ(Dump(),
            "00000000:  46 69 72 65 62 69 72 64 20 64 61 74 61 62 61 73  | Firebird databas\n"
            "00000010:  65 00 7F FF                                      | e.\x7F\xFF            \n");
}

TEST_F(HexDumpTest, LinesAreAlways78Characters) {
  unsigned char data[33];
  // Multiples of 7 up to 224 never hit 10, so no raw newline can split a line for getline.
  for (int i = 0; i < 33; ++i) data[i] = static_cast<unsigned char>(i * 7);
  log_.HexDump(data, sizeof data);
  std::istringstream lines(Dump());
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    // The text column starts at 62, after the bar and a space, and 62 + 16 = 78 even for the last
    // line with its single byte.
    EXPECT_EQ(line.size(), 78u) << line;
    EXPECT_EQ(line[8], ':');
    EXPECT_EQ(line[60], '|');
  }
  EXPECT_EQ(count, 3);
}

TEST_F(HexDumpTest, EmptyBlockIsOneEmptyLine) {
  log_.HexDump("ignored", 0);
  EXPECT_EQ(Dump(), "\n");
}

TEST_F(HexDumpTest, NullBlockIsReportedNotRead) {
  // The length is not zero, so the null pointer alone must select the message.
  log_.HexDump(nullptr, 16);
  EXPECT_EQ(Dump(),
            "The binary data here seems to be an invalid memory block\n"
            "There is no way to show it, the pointer was 0x00000000\n");
}

}  // namespace
