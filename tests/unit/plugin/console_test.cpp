// The host's Ctrl-C handling: the first interrupt only raises the break byte.
#include <gtest/gtest.h>

#include <csignal>

#include "platform/console.h"

namespace {

TEST(BreakHandler, TheFirstInterruptRaisesTheFlag) {
  static volatile unsigned char flag = 0;
  ASSERT_TRUE(platform::InstallBreakHandler(&flag));
  std::raise(SIGINT);
  EXPECT_EQ(flag, 1);
  // The handler is gone now, so a second Ctrl-C stops a host at once; keep the test alive.
  std::signal(SIGINT, SIG_DFL);
}

TEST(ConsoleArguments, ArgumentsLeaveOutTheProgramName) {
  char program[] = "qyv-recover";
  char first[] = "--log";
  char second[] = "/tmp/x.log";
  char* argv[] = {program, first, second, nullptr};
  EXPECT_EQ(platform::CommandLineArguments(3, argv), (std::vector<std::u16string>{u"--log", u"/tmp/x.log"}));
}

}  // namespace
