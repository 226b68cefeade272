// The companion library: its profile lookup in the INI form, through a private copy of vqcmn with its
// own vqcmn.ini (the copy in the build's bin folder is shared with other tests).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/codepage.h"
#include "platform/module.h"
#include "plugin/companion.h"
#include "support/firebird.h"

namespace {

namespace fs = std::filesystem;

TEST(CompanionLibrary, AnswersFromTheIniBesideIt) {
  const char* bin = std::getenv("QYV_BIN");
  // Without QYV_BIN the path is just "vqcmn.so", so the library is looked for in the current
  // directory.
  const fs::path built = fs::path(bin != nullptr ? bin : "") / "vqcmn.so";
  if (!fs::exists(built)) GTEST_SKIP() << "vqcmn.so is not built beside the tests";
  const fs::path dir = fs::path(fbtest::TempDir()) / "companion";
  fs::create_directories(dir);
  // copy_file reports an existing target as an error unless overwriting is asked for, and a copy
  // may already lie in this folder.
  fs::copy_file(built, dir / "vqcmn.so", fs::copy_options::overwrite_existing);

  platform::Library library = platform::LoadLibraryAt(platform::FromUtf8((dir / "vqcmn.so").string()));
  ASSERT_NE(library, nullptr) << platform::LastLoadError();
  auto initialize = reinterpret_cast<CompanionInitializeFn>(platform::FindEntry(library, "Initialize"));
  auto read = reinterpret_cast<CompanionReadProfileStringFn>(platform::FindEntry(library, "ReadProfileString"));
  ASSERT_NE(initialize, nullptr);
  ASSERT_NE(read, nullptr);
  initialize(272);

  char buffer[16];
  // No ini: no value, the default is copied.
  fs::remove(dir / "vqcmn.ini");
  // The return value tells the two outcomes apart: 0 means the default was copied, 1 means the
  // value came from the ini.
  EXPECT_EQ(read("Product", "CREATE_COMMAND", "0", buffer, sizeof(buffer), 0), 0);
  EXPECT_STREQ(buffer, "0");

  // The ini appears after the library was loaded, initialized and asked once, so the lookup may
  // not remember that the file was missing. The unnamed stream closes at the end of the statement,
  // which puts the text on disk before the next read.
  std::ofstream(dir / "vqcmn.ini") << "; settings\n"
                                      "[Other]\n"
                                      "CREATE_COMMAND=WRONG\n"
                                      "[ product ]\r\n"
                                      "  create_command =  RECREATE  \r\n"
                                      "# Missing = no\n"
                                      "Quoted = \" spaced \"\n"
                                      "Long=0123456789abcdefghij\n";
  // The match ignores case and the spaces around section, key and value, and drops the carriage
  // return. "WRONG" would mean that the section was ignored.
  EXPECT_EQ(read("Product", "CREATE_COMMAND", "0", buffer, sizeof(buffer), 0), 1);
  EXPECT_STREQ(buffer, "RECREATE");
  EXPECT_EQ(read("OTHER", "Create_Command", "0", buffer, sizeof(buffer), 0), 1);
  EXPECT_STREQ(buffer, "WRONG");
  // Quotes are removed, but the spaces inside them survive the trimming.
  EXPECT_EQ(read("Product", "Quoted", "0", buffer, sizeof(buffer), 0), 1);
  EXPECT_STREQ(buffer, " spaced ");
  // The value has 20 characters and the buffer 16 units, so 15 characters and the zero fit; a cut
  // value still counts as found.
  EXPECT_EQ(read("Product", "Long", "0", buffer, sizeof(buffer), 0), 1);
  EXPECT_STREQ(buffer, "0123456789abcde") << "cut to the buffer with its zero";
  // The only line with this key starts with '#', so it is a comment and the default applies.
  EXPECT_EQ(read("Product", "Missing", "dflt", buffer, sizeof(buffer), 0), 0);
  EXPECT_STREQ(buffer, "dflt");
}

}  // namespace
