// Files: 64-bit positions, dispositions and the error kinds callers test.
#include "platform/file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/codepage.h"
#include "platform/paths.h"

namespace {

using platform::Access;
using platform::Disposition;
using platform::ErrorKind;
using platform::File;

// A fresh folder under the temporary directory, removed with everything in it.
class FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so the pattern has to be a writable array and
    // holds the real folder name afterwards.
    char pattern[] = "/tmp/qyv-file-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  // The mode is put back before the removal because the access test leaves the folder at 0555, and
  // rm cannot delete entries from a folder it may not write to.
  void TearDown() override {
    ::chmod(folder_.c_str(), 0700);
    std::string command = "rm -rf '" + folder_ + "'";
    ASSERT_EQ(::system(command.c_str()), 0);
  }
  std::u16string PathOf(const char* name) { return platform::FromUtf8(folder_ + "/" + name); }
  // A failed ASSERT_ here returns from this helper only; the calling test is marked as failed but
  // goes on.
  void Put(const char* name, const std::string& content) {
    File file;
    ASSERT_TRUE(file.Open(PathOf(name), Access::kWrite, Disposition::kCreateAlways));
    ASSERT_TRUE(file.Write(content.data(), content.size()));
  }
  // Sizes the string from the file and then trims it to the count really read, so a short read
  // shows up as shorter content and not as trailing zeros.
  std::string Get(const char* name) {
    File file;
    // These are EXPECT_ checks because the fatal ASSERT_ forms compile only in functions that
    // return void.
    EXPECT_TRUE(file.Open(PathOf(name), Access::kRead, Disposition::kOpenExisting));
    std::string content(static_cast<size_t>(file.Size()), '\0');
    size_t got = 0;
    EXPECT_TRUE(file.ReadAt(0, content.data(), content.size(), &got));
    content.resize(got);
    return content;
  }

  std::string folder_;
};

TEST_F(FileTest, ReadsAndWritesPastFourGibibytes) {
  // The value is 5368709127. Cut to 32 bits it would become 1073741831, so a position that lost
  // its upper half would miss the data and give a wrong size.
  constexpr uint64_t kFar = (5ull << 30) + 7;  // beyond any 32-bit position
  File file;
  ASSERT_TRUE(file.Open(PathOf("sparse"), Access::kReadWrite, Disposition::kCreateNew));
  // The write goes far past the end of an empty file. The gap before it becomes a hole that reads
  // as zero bytes and counts towards the size.
  ASSERT_TRUE(file.WriteAt(kFar, "tail", 4));
  EXPECT_EQ(file.Size(), static_cast<int64_t>(kFar + 4));

  char buffer[8] = {};
  size_t got = 0;
  // The read starts two bytes inside the hole: 2 zero bytes plus the 4 of "tail" make 6, although
  // the buffer has room for 8.
  ASSERT_TRUE(file.ReadAt(kFar - 2, buffer, sizeof buffer, &got));
  EXPECT_EQ(got, 6u) << "the read stops at the end of the file";
  // The length is given explicitly because the text starts with zero bytes; built from the bare
  // literal, the string would be empty.
  EXPECT_EQ(std::string(buffer, got), std::string("\0\0tail", 6));

  // The current position is 64-bit as well.
  ASSERT_TRUE(file.Seek(kFar + 1));
  // Position kFar + 1 is the second letter of "tail", so two bytes give "ai".
  ASSERT_TRUE(file.Read(buffer, 2, &got));
  EXPECT_EQ(std::string(buffer, got), "ai");
  // 4 GiB is the first position that needs more than 32 bits. Truncated, it would be 0, and the
  // ReadAt below would find zeros from the hole in place of "mid".
  ASSERT_TRUE(file.Seek(4ull << 30));
  ASSERT_TRUE(file.Write("mid", 3));
  ASSERT_TRUE(file.ReadAt(4ull << 30, buffer, 3, &got));
  EXPECT_EQ(std::string(buffer, got), "mid");
  ASSERT_TRUE(file.SeekEnd());
  ASSERT_TRUE(file.Write("!", 1));
  // The "mid" write fell inside the hole and left the size alone; only the "!" written at the old
  // end adds a byte, from kFar + 4 to kFar + 5.
  EXPECT_EQ(file.Size(), static_cast<int64_t>(kFar + 5));

  ASSERT_TRUE(file.ReadAt(kFar + 100, buffer, 4, &got));
  EXPECT_EQ(got, 0u) << "reading after the end is not a failure";
}

TEST_F(FileTest, DispositionsTreatExistingAndMissingFiles) {
  struct Case {
    Disposition disposition;
    bool exists;
    bool opens;
    ErrorKind failure;
    const char* contentAfter;  // null: the file must not exist afterwards
  };
  // Each disposition is tried against a missing and an existing file. An empty contentAfter means
  // the file exists with no content, so kCreateAlways on an existing file has to drop "old", while
  // kOpenAlways keeps it.
  const Case cases[] = {
      {Disposition::kCreateNew, false, true, ErrorKind::kNone, ""},
      {Disposition::kCreateNew, true, false, ErrorKind::kExists, "old"},
      {Disposition::kCreateAlways, false, true, ErrorKind::kNone, ""},
      {Disposition::kCreateAlways, true, true, ErrorKind::kNone, ""},
      {Disposition::kOpenExisting, false, false, ErrorKind::kNotFound, nullptr},
      {Disposition::kOpenExisting, true, true, ErrorKind::kNone, "old"},
      {Disposition::kOpenAlways, false, true, ErrorKind::kNone, ""},
      {Disposition::kOpenAlways, true, true, ErrorKind::kNone, "old"},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(index);
    std::string name = "case" + std::to_string(index++);
    if (c.exists) Put(name.c_str(), "old");
    // Rows that open expect kNone, so an error left by an earlier row, such as kExists from the
    // second one, has to be cleared first.
    platform::ClearLastError();
    File file;
    EXPECT_EQ(file.Open(PathOf(name.c_str()), Access::kReadWrite, c.disposition), c.opens);
    EXPECT_EQ(file.IsOpen(), c.opens);
    EXPECT_EQ(platform::LastErrorKind(), c.failure);
    // Rows whose Open failed get here too, so Close has to accept a File that is not open.
    file.Close();
    if (c.contentAfter == nullptr) {
      EXPECT_FALSE(platform::FileExists(PathOf(name.c_str())));
    } else {
      EXPECT_EQ(Get(name.c_str()), c.contentAfter);
    }
  }
}

TEST_F(FileTest, MissingFolderIsNotFound) {
  File file;
  // kCreateAlways creates the file but not the folder "no" above it.
  EXPECT_FALSE(file.Open(PathOf("no/such"), Access::kWrite, Disposition::kCreateAlways));
  EXPECT_EQ(platform::LastErrorKind(), ErrorKind::kNotFound);
}

TEST_F(FileTest, FolderWithoutWriteAccessIsAccessDenied) {
  // Mode 0555 still lets every user enter and list the folder, so the refusal comes from the
  // missing write permission even after the switch to another user below.
  ASSERT_EQ(::chmod(folder_.c_str(), 0555), 0);
  // The super-user writes into every folder; an ordinary user is needed to see the refusal.
  auto tryCreate = [this] {
    // The user change cannot be undone by the process that makes it, so it must happen only in the
    // child that EXPECT_EXIT starts. Exit code 2 marks a failed switch, 1 a wrong outcome and 0
    // the expected refusal.
    if (::geteuid() == 0 && ::setuid(65534) != 0) ::_exit(2);
    File file;
    bool opened = file.Open(PathOf("new"), Access::kWrite, Disposition::kCreateNew);
    ::_exit(!opened && platform::LastErrorKind() == ErrorKind::kAccessDenied ? 0 : 1);
  };
  EXPECT_EXIT(tryCreate(), ::testing::ExitedWithCode(0), "");
}

TEST_F(FileTest, ReadOnlyFileRefusesWrites) {
  Put("data", "abc");
  File file;
  ASSERT_TRUE(file.Open(PathOf("data"), Access::kRead, Disposition::kOpenExisting));
  EXPECT_FALSE(file.Write("x", 1));
  EXPECT_NE(platform::LastErrorCode(), 0);
  EXPECT_EQ(Get("data"), "abc");
}

TEST_F(FileTest, FolderIsNotAFile) {
  File file;
  // POSIX lets a folder be opened for reading, so a plain open would succeed here; File has to
  // turn the folder down itself.
  EXPECT_FALSE(file.Open(platform::FromUtf8(folder_), Access::kRead, Disposition::kOpenExisting));
  EXPECT_FALSE(file.IsOpen());
  EXPECT_FALSE(platform::FileExists(platform::FromUtf8(folder_)));
}

TEST_F(FileTest, MovedFileKeepsOneOwner) {
  Put("data", "abc");
  File first;
  ASSERT_TRUE(first.Open(PathOf("data"), Access::kRead, Disposition::kOpenExisting));
  File second(std::move(first));
  EXPECT_FALSE(first.IsOpen());
  ASSERT_TRUE(second.IsOpen());
  File third;
  // The line above covers move construction, this one move assignment into a File that holds
  // nothing yet. Both must leave the source closed, which the checks on the moved-from objects
  // rely on.
  third = std::move(second);
  EXPECT_FALSE(second.IsOpen());
  char buffer[3];
  size_t got = 0;
  EXPECT_TRUE(third.ReadAt(0, buffer, 3, &got));
  EXPECT_EQ(got, 3u);
  EXPECT_FALSE(second.ReadAt(0, buffer, 3, &got));
  // Size reports -1 for a File that is not open, which keeps it apart from an empty file's 0.
  EXPECT_EQ(second.Size(), -1);
}

TEST_F(FileTest, DeleteRemovesOnlyExistingFiles) {
  Put("data", "abc");
  EXPECT_TRUE(platform::FileExists(PathOf("data")));
  EXPECT_TRUE(platform::DeleteFileAt(PathOf("data")));
  EXPECT_FALSE(platform::FileExists(PathOf("data")));
  EXPECT_FALSE(platform::DeleteFileAt(PathOf("data")));
  EXPECT_EQ(platform::LastErrorKind(), ErrorKind::kNotFound);
}

}  // namespace
