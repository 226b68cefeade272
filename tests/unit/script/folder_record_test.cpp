// The rebuild folder's record of itself: the files a run lists are the only ones an
// overwrite removes, and a file is under its own name only once it is whole.
#include "script/text/folder_record.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/codepage.h"
#include "script/text/output_file.h"
#include "script_test_util.h"

namespace {

namespace fs = std::filesystem;

// The parent folders come first, since an ofstream does not create them and would fail without a
// word.
void Write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

std::u16string Path16(const fs::path& path) { return platform::FromUtf8(path.string()); }

// The folder mixes files of an earlier run with the user's own, and its list also holds entries
// that must not be followed. Clearing has to remove the first kind and leave the rest.
TEST(FolderRecord, OverwriteRemovesOnlyListedEntriesInsideTheFolder) {
  const fs::path root = scripttest::FreshOutputFolder("record_clear");
  const fs::path folder = root / "out";
  Write(folder / "T1.sql", "ours");
  // Not in the list itself: the unfinished form of a listed file goes along with it.
  Write(folder / "T1.sql.part", "ours, cut");
  Write(folder / "Blob" / "T1" / "blob_data1.dat", "ours");
  Write(folder / "notes.txt", "the user's");
  Write(folder / "Blob" / "mine" / "keep.dat", "the user's");
  Write(root / "outside.txt", "outside");
  Write(root / "linked" / "blob_data1.dat", "behind a link");
  // The link stands inside the folder, but what it leads to does not, so a check of the path's
  // text alone would let the entry through it pass.
  fs::create_directory_symlink(root / "linked", folder / "Blob" / "L");
  // After the run's own entries come the ones to refuse: a path that climbs out, an absolute path,
  // a file behind a link, and a name with a leading dot part. Blob/mine is listed as a folder, but
  // it holds a file the list does not name, so it stays.
  Write(folder / "qyv-files.txt",
        "# list\nfolder Blob\nfolder Blob/T1\nfile T1.sql\nfile Blob/T1/blob_data1.dat\n"
        "file ../outside.txt\nfile " + (root / "outside.txt").string() + "\nfile Blob/L/blob_data1.dat\n"
        "folder Blob/mine\nfile ./notes.txt\n");
  Write(folder / "qyv-folder.txt", "state: complete\n");

  ASSERT_TRUE(script::HoldsEarlierRun(Path16(folder)));
  std::string error;
  ASSERT_TRUE(script::ClearEarlierRun(Path16(folder), &error)) << error;
  EXPECT_FALSE(fs::exists(folder / "T1.sql"));
  EXPECT_FALSE(fs::exists(folder / "T1.sql.part"));
  // The list names this folder before the file in it, so the file has to go first for the folder
  // to be empty.
  EXPECT_FALSE(fs::exists(folder / "Blob" / "T1"));
  EXPECT_FALSE(fs::exists(folder / "qyv-files.txt"));
  EXPECT_FALSE(fs::exists(folder / "qyv-folder.txt"));
  // What the list does not name, names outside the folder or reaches through a link stays.
  EXPECT_TRUE(fs::exists(folder / "notes.txt"));
  EXPECT_TRUE(fs::exists(folder / "Blob" / "mine" / "keep.dat"));
  EXPECT_TRUE(fs::exists(root / "outside.txt"));
  EXPECT_TRUE(fs::exists(root / "linked" / "blob_data1.dat"));
  // The user's files are still there, but without the list, the state file and the scripts the
  // folder no longer counts as an earlier run's.
  EXPECT_FALSE(script::HoldsEarlierRun(Path16(folder)));
}

TEST(FolderRecord, AFolderWithoutAListIsNotCleared) {
  const fs::path folder = fs::path(scripttest::FreshOutputFolder("record_nolist")) / "out";
  // The script alone marks the folder as an earlier run's. With no list to tell its files from the
  // user's, clearing refuses and removes nothing.
  Write(folder / "database.sql", "an older run");
  ASSERT_TRUE(script::HoldsEarlierRun(Path16(folder)));
  std::string error;
  EXPECT_FALSE(script::ClearEarlierRun(Path16(folder), &error));
  EXPECT_NE(error.find("without the list of its files"), std::string::npos) << error;
  EXPECT_TRUE(fs::exists(folder / "database.sql"));
}

TEST(FolderRecord, AFileHasItsNameOnlyOnceWholeAndNeverThroughALink) {
  const fs::path folder = scripttest::FreshOutputFolder("record_part");
  script::OutputFile file;
  ASSERT_TRUE(file.Create(Path16(folder / "a.sql")));
  ASSERT_TRUE(file.Write("text"));
  ASSERT_TRUE(file.Flush());
  // Flushing is not enough: the text lies under the .part name until Close gives the file its own.
  EXPECT_FALSE(fs::exists(folder / "a.sql"));
  EXPECT_TRUE(fs::exists(folder / "a.sql.part"));
  ASSERT_TRUE(file.Close());
  EXPECT_TRUE(fs::exists(folder / "a.sql"));
  EXPECT_FALSE(fs::exists(folder / "a.sql.part"));

  Write(folder / "canary", "canary");
  fs::create_symlink(folder / "canary", folder / "b.sql");
  // Create refuses a name that is already a link, and the Write after it fails too. Had the link
  // been followed, the canary's text would have changed.
  EXPECT_FALSE(file.Create(Path16(folder / "b.sql")));
  EXPECT_FALSE(file.Write("x"));
  EXPECT_TRUE(fs::is_symlink(folder / "b.sql"));
  std::ifstream in(folder / "canary");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "canary");
}

TEST(FolderRecord, StateReadsBackWithTheSourceIdentity) {
  const fs::path folder = scripttest::FreshOutputFolder("record_state");
  script::FolderState state;
  state.reason = "writing /x/T1.sql failed: No space left on device";
  state.source = "/data/shop.fdb";
  state.hasSourceId = true;
  // The second number does not fit in 32 bits, so a state file that cut it short would be noticed.
  state.sourceId = {2049, 1234567890123ull};
  ASSERT_TRUE(script::WriteFolderState(Path16(folder), state));
  script::FolderState read;
  ASSERT_TRUE(script::ReadFolderState(Path16(folder), &read));
  EXPECT_TRUE(read.present);
  // The state was written without setting complete, so a run counts as unfinished until it says
  // otherwise.
  EXPECT_FALSE(read.complete);
  EXPECT_EQ(read.reason, state.reason);
  EXPECT_EQ(read.source, state.source);
  EXPECT_TRUE(read.hasSourceId);
  EXPECT_TRUE(read.sourceId == state.sourceId);
  // The reason is still set here, but a complete state reads back without one. Since read still
  // holds the earlier reason, ReadFolderState also has to clear it.
  state.complete = true;
  ASSERT_TRUE(script::WriteFolderState(Path16(folder), state));
  ASSERT_TRUE(script::ReadFolderState(Path16(folder), &read));
  EXPECT_TRUE(read.complete);
  EXPECT_TRUE(read.reason.empty());
}

}  // namespace
