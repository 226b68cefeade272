// The function module as the engine uses it: loaded by file name, entry points looked
// up by name, arguments passed by reference and the result written through the blob
// callback.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/codepage.h"
#include "platform/module.h"
#include "support/firebird.h"
#include "udf/blob_functions.h"

namespace {

// A blob the engine would hand over: segments written are collected, segments read
// are served from `input`.
struct FakeBlob {
  blobcallback callback{};
  std::string written;
  std::string input;
  size_t readAt = 0;
  // The module reports a null result by clearing the handle. An empty blob keeps it, so this check
  // tells null from zero bytes where `written` cannot.
  bool handleCleared() const { return callback.blob_handle == nullptr; }

  FakeBlob() {
    // The handle is the address of this object. A copy would still send its callbacks to the
    // original, so a FakeBlob must stay where it was built.
    callback.blob_handle = this;
    callback.blob_put_segment = [](void* self, const ISC_UCHAR* data, ISC_USHORT size) {
      static_cast<FakeBlob*>(self)->written.append(reinterpret_cast<const char*>(data), size);
    };
    callback.blob_get_segment = [](void* self, ISC_UCHAR* buffer, ISC_USHORT size,
                                   ISC_USHORT* got) -> short {
      FakeBlob* blob = static_cast<FakeBlob*>(self);
      const size_t n = std::min<size_t>(size, blob->input.size() - blob->readAt);
      std::copy_n(blob->input.data() + blob->readAt, n, buffer);
      blob->readAt += n;
      *got = static_cast<ISC_USHORT>(n);
      // A short last piece still counts as a full segment; the end is reported by a read that
      // yields no bytes. The reader has to go by the returned count, not by the size it asked for.
      return n == 0 ? blb_got_eof : blb_got_full_segment;
    };
  }
};

using Hex2Blob = void (*)(const char*, BLOBCALLBACK);
using AppendHex = void (*)(BLOBCALLBACK, const char*, BLOBCALLBACK);
using File2Blob = void (*)(const char*, BLOBCALLBACK);
using Datafile2Blob = void (*)(const char*, const char*, BLOBCALLBACK);

class UdfModule : public ::testing::Test {
 protected:
  // QYV_BIN takes precedence over the build's own folder. A failed ASSERT here keeps the test body
  // from running, so the tests can call the pointers without checking them.
  void SetUp() override {
    const char* bin = std::getenv("QYV_BIN");
    const std::string path = std::string(bin ? bin : QYV_BINARY_DIR "/bin") + "/qyv_udf.dll";
    platform::Library library = platform::LoadLibraryAt(platform::FromUtf8(path));
    ASSERT_NE(library, nullptr) << path << ": " << platform::LastLoadError();
    // The casts are not checked against the module, so the aliases above must change together with
    // the exported signatures.
    hex2blob_ = reinterpret_cast<Hex2Blob>(platform::FindEntry(library, "udf_hex2blob"));
    appendHex_ = reinterpret_cast<AppendHex>(platform::FindEntry(library, "udf_blob_append_hex"));
    file2blob_ = reinterpret_cast<File2Blob>(platform::FindEntry(library, "udf_file2blob"));
    datafile2blob_ =
        reinterpret_cast<Datafile2Blob>(platform::FindEntry(library, "udf_datafile2blob"));
    ASSERT_TRUE(hex2blob_ && appendHex_ && file2blob_ && datafile2blob_)
        << "entry points not exported";
  }

  // A file of the given bytes in the test folder.
  std::string DataFile(const std::string& name, const std::string& bytes) {
    const std::string path = fbtest::TempDir() + "/" + name;
    // The temporary stream is closed at the end of this statement, so the bytes are in the file
    // before its path is returned. Binary mode keeps line ends as given.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // A record is a 4-byte length, low byte first, then the data. Record("hello") takes 4 + 5 = 9
  // bytes, so the next record starts at offset 9.
  static std::string Record(const std::string& data) {
    const uint32_t n = static_cast<uint32_t>(data.size());
    std::string r(4, '\0');
    for (int i = 0; i < 4; ++i) r[i] = static_cast<char>(n >> (8 * i));
    return r + data;
  }

  Hex2Blob hex2blob_ = nullptr;
  AppendHex appendHex_ = nullptr;
  File2Blob file2blob_ = nullptr;
  Datafile2Blob datafile2blob_ = nullptr;
};

TEST_F(UdfModule, DataFileRecordsComeBackByOffset) {
  const std::string big(100000, 'x');  // more than one segment
  // Records start at 0, 9, 13 and 13 + 4 + 100000 = 100017. The last one claims 16 bytes but has
  // 3, and the file ends at 100024. The explicit count of 7 is needed because the literal contains
  // zero bytes.
  const std::string path = DataFile(
      "records.dat", Record("hello") + Record("") + Record(big) + std::string("\x10\0\0\0abc", 7));
  struct Case {
    const char* offset;
    bool null;
    std::string data;
  };
  // Blanks around a number are accepted. A minus sign, trailing letters, empty text and a number
  // too large for 64 bits give null, not an empty blob.
  const Case cases[] = {
      {"0", false, "hello"},   {"9", false, ""},
      {" 13 ", false, big},    {"100017", true, ""},  // length 16 runs past the end of the file
      {"100024", true, ""},                           // at the end: no length field
      {"999999999", true, ""},                        // past the end
      {"-1", true, ""},        {"12x", true, ""},
      {"", true, ""},          {"99999999999999999999999", true, ""},
  };
  for (const Case& c : cases) {
    FakeBlob result;
    datafile2blob_(path.c_str(), c.offset, &result.callback);
    EXPECT_EQ(result.handleCleared(), c.null) << c.offset;
    EXPECT_EQ(result.written, c.data) << c.offset;
  }
  FakeBlob missing;
  datafile2blob_((path + ".none").c_str(), "0", &missing.callback);
  EXPECT_TRUE(missing.handleCleared());
  FakeBlob noPath;
  datafile2blob_(nullptr, "0", &noPath.callback);
  EXPECT_TRUE(noPath.handleCleared());
}

TEST_F(UdfModule, HexAndFiles) {
  FakeBlob hex;
  hex2blob_("41 42\n43ff", &hex.callback);
  EXPECT_EQ(hex.written, "ABC\xFF");
  // An odd digit count or a letter outside the hex range makes the whole result null, even where a
  // valid pair comes first, as in "414".
  for (const char* bad : {"4", "4G", "414"}) {
    FakeBlob invalid;
    hex2blob_(bad, &invalid.callback);
    EXPECT_TRUE(invalid.handleCleared()) << bad;
  }

  FakeBlob input;
  // A segment size is 16 bits wide, at most 65535, so 70000 bytes force the module to loop over
  // both reading and writing.
  input.input = std::string(70000, 'q');
  FakeBlob appended;
  appendHex_(&input.callback, "2121", &appended.callback);
  EXPECT_EQ(appended.written, std::string(70000, 'q') + "!!");
  FakeBlob fromNull;
  // A zeroed callback has a null handle, which is how a null blob arrives. Appending treats it as
  // empty, so the result is the new byte alone.
  blobcallback nullBlob{};
  appendHex_(&nullBlob, "21", &fromNull.callback);
  EXPECT_EQ(fromNull.written, "!");

  // The count of 12 keeps the zero byte in the middle, which a plain C string would end at.
  const std::string content("file\0content", 12);
  FakeBlob file;
  file2blob_(DataFile("whole.bin", content).c_str(), &file.callback);
  EXPECT_EQ(file.written, content);
  FakeBlob none;
  file2blob_((fbtest::TempDir() + "/no-such-file").c_str(), &none.callback);
  EXPECT_TRUE(none.handleCleared());
}

}  // namespace
