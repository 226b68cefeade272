// Modules, local time, machine facts and error texts.
#include <dlfcn.h>
#include <errno.h>
#include <gtest/gtest.h>
#include <time.h>

#include <string>

#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/error_text.h"
#include "platform/file.h"
#include "platform/machine.h"
#include "platform/module.h"

namespace {

TEST(ModuleTest, OwnModuleOfAProgramIsItsExecutable) {
  std::u16string own = platform::OwnModulePath();
  ASSERT_FALSE(own.empty());
  EXPECT_EQ(own[0], u'/');
  EXPECT_EQ(own, platform::ExecutablePath());
  EXPECT_TRUE(platform::FileExists(own));
  EXPECT_EQ(std::u16string(platform::LibraryExtension()), u"so");
}

TEST(ModuleTest, LoadsLibrariesAndFindsEntries) {
  Dl_info info{};
  // dladdr names the library that holds dlopen, which gives a path that exists on this machine
  // without writing a library name into the test. That same library must then export "dlopen".
  ASSERT_NE(::dladdr(reinterpret_cast<void*>(&::dlopen), &info), 0);
  platform::Library library = platform::LoadLibraryAt(platform::FromNarrow(info.dli_fname));
  ASSERT_NE(library, nullptr) << platform::LastLoadError();
  EXPECT_NE(platform::FindEntry(library, "dlopen"), nullptr);
  EXPECT_EQ(platform::FindEntry(library, "no_such_entry_point"), nullptr);
  // The failed lookup just above must have left a text behind, so LastLoadError covers missing
  // entries as well as failed loads.
  EXPECT_FALSE(platform::LastLoadError().empty());

  EXPECT_EQ(platform::LoadLibraryAt(u"/no/such/library.so"), nullptr);
  EXPECT_NE(platform::LastLoadError().find("library.so"), std::string::npos) << platform::LastLoadError();
  EXPECT_EQ(platform::FindEntry(nullptr, "x"), nullptr);
}

TEST(ClockTest, NowIsTheLocalTime) {
  // The reference time is taken before Now is called, so the tested value can be equal or slightly
  // later but not earlier; up to two seconds of delay are allowed.
  time_t before = ::time(nullptr);
  platform::LocalTime now = platform::Now();
  struct tm local {};
  ::localtime_r(&before, &local);
  // struct tm counts years from 1900 and months from 0, so a tm_year of 124 and a tm_mon of 0
  // stand for January 2024.
  EXPECT_EQ(now.year, local.tm_year + 1900);
  EXPECT_EQ(now.month, local.tm_mon + 1);
  EXPECT_EQ(now.day, local.tm_mday);
  int seconds = now.hour * 3600 + now.minute * 60 + now.second;
  int expected = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
  EXPECT_GE(seconds, expected);
  EXPECT_LE(seconds, expected + 2);
  EXPECT_GE(now.millisecond, 0);
  EXPECT_LT(now.millisecond, 1000);
}

TEST(MachineTest, ReportsOnlyWhatExists) {
  std::string value = "unchanged";
  // These folders have no counterpart here. The calls must return false and leave the output
  // string as it was, which the "unchanged" check proves.
  EXPECT_FALSE(platform::SystemDirectory(&value));
  EXPECT_FALSE(platform::WindowsDirectory(&value));
  EXPECT_EQ(value, "unchanged");
  ASSERT_TRUE(platform::TempDirectory(&value));
  EXPECT_FALSE(value.empty());
  ASSERT_TRUE(platform::ComputerName(&value));
  EXPECT_FALSE(value.empty());
}

TEST(ErrorTextTest, GivesTheSystemTextWithoutLineBreaks) {
  EXPECT_EQ(platform::SystemErrorText(ENOENT), "No such file or directory");
  // A number the system does not know gives this fixed text and not an empty string.
  EXPECT_EQ(platform::SystemErrorText(987654), "Error number not found.");
}

}  // namespace
