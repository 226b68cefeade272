// The settings exports and the questions a host may ask at any time.
#include <gtest/gtest.h>

#include <string>

#include "plugin/qyvdll.h"
#include "run/run_state.h"

namespace {

TEST(SetOutputFormat, StoresTheExtensionWithoutALeadingAsterisk) {
  struct Case {
    const char16_t* given;
    const char16_t* stored;
  };
  const Case cases[] = {
      {u"*.sql", u".sql"},  // the asterisk of a pattern is dropped
      {u".*", u".*"},       // keep the input's extension
      {u"*.*", u".*"},
      {u"ab", u"ab"},       // two characters are stored as they are
      {u"*", u"before"},    // a single character changes nothing, an asterisk included
      {u"x", u"before"},
      {u"", u"before"},
      {nullptr, u"before"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    VqInternalData::OutputFormat = u"before";
    SetOutputFormat(cases[i].given);
    EXPECT_TRUE(VqInternalData::OutputFormat == cases[i].stored) << "case " << i;
  }
  VqInternalData::OutputFormat.clear();
}

TEST(CheckCommandLineParams, MarksTheFirstCountParameters) {
  struct Case {
    uint32_t mask;
    int32_t count;
    uint32_t expected;
  };
  const Case cases[] = {
      {0, 3, 0x7},
      {0, 0, 0},
      {0x100, 0, 0x100},        // a count of 0 leaves the mask as it was
      {0x100, -5, 0x100},
      {0x100, 2, 0x103},        // bits already set stay set
      {0, 32, 0xFFFFFFFFu},
      {0, 40, 0xFFFFFFFFu},     // at most 32 parameters
  };
  for (const Case& c : cases) {
    uint32_t mask = c.mask;
    EXPECT_EQ(CheckCommandLineParams(&mask, nullptr, c.count), 0);
    EXPECT_EQ(mask, c.expected) << "count " << c.count;
  }
  EXPECT_EQ(CheckCommandLineParams(nullptr, nullptr, 3), 0);
}

TEST(GetSupportedExtensions, WritesExactlySeventeenUnits) {
  char16_t buffer[32];
  for (char16_t& unit : buffer) unit = 0xAAAA;
  GetSupportedExtensions(buffer);
  EXPECT_EQ(std::u16string(buffer), u"*.fdb|*.gdb|*.ib");
  EXPECT_EQ(buffer[16], 0);
  for (int i = 17; i < 32; ++i) EXPECT_EQ(buffer[i], 0xAAAA) << "unit " << i << " was written";
  GetSupportedExtensions(nullptr);  // does nothing
}

TEST(Exports, AnswerWithTheirFixedValues) {
  EXPECT_EQ(DllInitialize(nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(VqInternalData::StatusCallback, nullptr);
  EXPECT_EQ(VqInternalData::ProgressCallback, nullptr);
  EXPECT_EQ(GetDllVersion(), 0);
  EXPECT_EQ(isEnvReady(), 0);

  UseExternStatusStrings(0x100);  // only the low byte counts
  EXPECT_FALSE(VqInternalData::ExternStatusStrings);
  UseExternStatusStrings(1);
  EXPECT_TRUE(VqInternalData::ExternStatusStrings);
  UseExternStatusStrings(0);
  EXPECT_FALSE(VqInternalData::ExternStatusStrings);

  SetRecoverDeleted(0x100);
  EXPECT_FALSE(VqInternalData::RecoverDeleted);
  SetRecoverDeleted(1);
  EXPECT_TRUE(VqInternalData::RecoverDeleted);
  SetRecoverDeleted(0);
  EXPECT_FALSE(VqInternalData::RecoverDeleted);
}

TEST(Exports, CopyTextsAndIgnoreNull) {
  std::u16string text = u"/tmp/one.log";
  SetLogPath(text.c_str());
  text = u"changed by the host";
  EXPECT_EQ(VqInternalData::LogPath, u"/tmp/one.log");
  SetLogPath(nullptr);
  EXPECT_EQ(VqInternalData::LogPath, u"/tmp/one.log");
  SetLogPath(u"");
  EXPECT_EQ(VqInternalData::LogPath, u"");

  SetPassword(u"pw");
  SetPassword(nullptr);
  EXPECT_EQ(VqInternalData::Password, u"pw");
  SetPassword(u"");
}

TEST(SetBreakFlag, TheHostsByteIsRead) {
  EXPECT_FALSE(BreakRaised());  // never set: never raised
  unsigned char flag = 0;
  SetBreakFlag(&flag);
  EXPECT_FALSE(BreakRaised());
  flag = 1;
  EXPECT_TRUE(BreakRaised());
  SetBreakFlag(nullptr);
  EXPECT_FALSE(BreakRaised());
}

}  // namespace
