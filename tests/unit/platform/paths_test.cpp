// Paths: splitting, joining, folders and the current directory.
#include "platform/paths.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "platform/codepage.h"
#include "platform/file.h"

namespace {

using platform::FromUtf8;
using platform::ToUtf8;

TEST(SplitPathTest, SplitsFolderNameAndExtension) {
  struct Case {
    const char* path;
    const char* folder;
    const char* name;
    const char* extension;
  };
  // The folder runs up to and including the last '/', and the extension starts at the last dot
  // after it. "/data/base.tar.gz" therefore gives "/data/", "base.tar" and ".gz", and a name that
  // starts with its only dot is all extension.
  const Case cases[] = {
      {"/data/base.fdb", "/data/", "base", ".fdb"},
      {"base.fdb", "", "base", ".fdb"},
      {"/data/base", "/data/", "base", ""},
      {"/data/", "/data/", "", ""},
      {"/", "/", "", ""},
      {"", "", "", ""},
      {"/a.b/base", "/a.b/", "base", ""},  // a dot in the folder is not an extension
      {"/data/base.tar.gz", "/data/", "base.tar", ".gz"},
      {"/data/base.", "/data/", "base", "."},
      {"/data/.hidden", "/data/", "", ".hidden"},
      {"relative/dir/x.gdb", "relative/dir/", "x", ".gdb"},
      // Only '/' separates on POSIX: a backslash and a drive are parts of a name here.
      {"C:\\data\\base.fdb", "", "C:\\data\\base", ".fdb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    platform::PathParts parts = platform::SplitPath(FromUtf8(c.path));
    EXPECT_EQ(ToUtf8(parts.folder), c.folder);
    EXPECT_EQ(ToUtf8(parts.name), c.name);
    EXPECT_EQ(ToUtf8(parts.extension), c.extension);
    // This holds only because the folder keeps its closing slash and the extension keeps its dot;
    // callers can swap one part and append the others directly.
    EXPECT_EQ(ToUtf8(parts.folder + parts.name + parts.extension), c.path) << "the parts make the whole";
  }
}

TEST(JoinPathTest, AddsOneSeparator) {
  // A separator is added only when the folder is not empty and does not end with one. An empty
  // folder must not turn "tables.sql" into the absolute "/tables.sql".
  EXPECT_EQ(platform::JoinPath(u"/out", u"tables.sql"), u"/out/tables.sql");
  EXPECT_EQ(platform::JoinPath(u"/out/", u"tables.sql"), u"/out/tables.sql");
  EXPECT_EQ(platform::JoinPath(u"", u"tables.sql"), u"tables.sql");
  EXPECT_EQ(platform::JoinPath(u"/", u"x"), u"/x");
  EXPECT_EQ(platform::Separator(), u'/');
  EXPECT_EQ(platform::NarrowSeparator(), '/');
}

class FolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qyv-paths-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder_ = FromUtf8(pattern);
    // The current directory belongs to the whole process, so it is saved here and restored after
    // each test to keep other tests unaffected.
    saved_ = platform::CurrentDirectory();
  }
  void TearDown() override {
    // A test that stopped early may still be inside the folder, so the process leaves it before it
    // is deleted.
    platform::SetCurrentDirectoryTo(saved_);
    std::string command = "rm -rf '" + ToUtf8(folder_) + "'";
    ASSERT_EQ(::system(command.c_str()), 0);
  }
  std::u16string folder_;
  std::u16string saved_;
};

TEST_F(FolderTest, CreatesEntersAndRemovesFolders) {
  std::u16string sub = platform::JoinPath(folder_, u"Blob");
  EXPECT_FALSE(platform::IsDirectory(sub));
  ASSERT_TRUE(platform::CreateDirectoryAt(sub));
  EXPECT_TRUE(platform::IsDirectory(sub));
  EXPECT_FALSE(platform::CreateDirectoryAt(sub));
  EXPECT_EQ(platform::LastErrorKind(), platform::ErrorKind::kExists);
  // The parent "a" does not exist, and CreateDirectoryAt does not make it.
  EXPECT_FALSE(platform::CreateDirectoryAt(platform::JoinPath(folder_, u"a/b")))
      << "only one level is created";

  ASSERT_TRUE(platform::SetCurrentDirectoryTo(sub));
  EXPECT_EQ(platform::CurrentDirectory(), sub);
  EXPECT_EQ(platform::AbsolutePath(u"x.sql"), sub + u"/x.sql");
  // The dots are resolved in the text alone: no folder "a" exists below sub, yet "a/.." cancels
  // out.
  EXPECT_EQ(platform::AbsolutePath(u"./a/../x.sql"), sub + u"/x.sql");
  EXPECT_EQ(platform::AbsolutePath(u".."), folder_);
  // Doubled slashes and "." parts go away while a trailing slash stays. In the next check, ".." at
  // the root has nothing to remove and is dropped.
  EXPECT_EQ(platform::AbsolutePath(u"/r//s/./t/"), u"/r/s/t/");
  EXPECT_EQ(platform::AbsolutePath(u"/../x"), u"/x");
  EXPECT_FALSE(platform::SetCurrentDirectoryTo(platform::JoinPath(folder_, u"missing")));

  // The process steps out of sub before removing it, so that its current directory does not vanish
  // under it.
  ASSERT_TRUE(platform::SetCurrentDirectoryTo(saved_));
  EXPECT_TRUE(platform::RemoveDirectoryAt(sub));
  EXPECT_FALSE(platform::IsDirectory(sub));
}

}  // namespace
