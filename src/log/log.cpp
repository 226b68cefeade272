// The diagnostic log: unbuffered lines with a timestamp line whenever the second changes.
#include "log/log.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/codepage.h"
#include "platform/machine.h"
#include "platform/module.h"
#include "platform/paths.h"

// Starts disabled and without a writer, so messages are dropped until Open has run.
Logger gLog;

namespace {

const char kRule[] = "====================================================";  // 52 "="
const char kTitle[] = "============== LOGGER MACHINE INFO =================";

// Columns of a dump line: eight offset digits and a colon, then three columns per byte from 11, so
// byte 15 has its digits at 56 and 57. The bar follows at 60, and the 16 text characters at 62 to
// 77 complete the width of 78.
constexpr size_t kDumpWidth = 78;
constexpr size_t kDumpBytesPerLine = 16;
constexpr size_t kDumpHexColumn = 11;
constexpr size_t kDumpBarColumn = 60;
constexpr size_t kDumpTextColumn = 62;

bool SameSecond(const platform::LocalTime& a, const platform::LocalTime& b) {
  return a.hour == b.hour && a.minute == b.minute && a.second == b.second;
}

const char* OrEmpty(const char* text) { return text != nullptr ? text : ""; }

}  // namespace

LogWriter::~LogWriter() = default;

VqLog::VqLog(Clock clock) : clock_(clock) {
  std::memset(formatBuffer_, 0, sizeof formatBuffer_);
  // One second before now, so that the first message gets its timestamp line.
  lastStamp_ = clock_();
  // Adding 59 modulo 60 steps back one second without going negative: 30 becomes 29 and 0 becomes
  // 59. The minute may stay as it is, because SameSecond needs only one difference.
  lastStamp_.second = (lastStamp_.second + 59) % 60;
}

VqLog::~VqLog() {
  std::lock_guard<std::mutex> guard(writeLock_);
  writer_.reset();
}

bool VqLog::Open(const char* path, bool truncate) {
  // Close takes writeLock_ itself and the mutex is not recursive, so this call must stay outside
  // the guarded block below.
  if (writer_) Close();
  // A writer is made even for an empty path or a failed open; WriteAllowed then turns writes away
  // by its handle.
  auto writer = std::make_unique<LogWriter>();
  if (path != nullptr && path[0] != '\0') {
    using platform::Disposition;
    Disposition disposition = truncate ? Disposition::kCreateAlways : Disposition::kOpenAlways;
    if (writer->handle.Open(platform::FromNarrow(path), platform::Access::kWrite, disposition) && !truncate) {
      writer->handle.SeekEnd();
    }
  }
  {
    // The file is opened before the lock is taken, so threads that are writing wait only for the
    // pointer to change hands.
    std::lock_guard<std::mutex> guard(writeLock_);
    writer_ = std::move(writer);
  }
  Enable();
  return true;
}

// These lines go out at the current message level, normally kInfo, so a log set to warnings or
// errors leaves them out. Directories and names that cannot be found are skipped.
void VqLog::WriteMachineInfo() {
  WriteLine(kRule);
  WriteLine(kTitle);
  WriteLine(kRule);
  Printf("__DATE__ [%s]", __DATE__);
  Printf("__TIME__ [%s]", __TIME__);

  std::string module = platform::ToNarrow(platform::OwnModulePath());
  if (!module.empty()) Printf("Logging output for [%s]", module.c_str());
  std::string current = platform::ToNarrow(platform::CurrentDirectory());
  if (!current.empty()) Printf("GetCurrentDirectory [%s]", current.c_str());
  std::string value;
  if (platform::SystemDirectory(&value)) Printf("GetSystemDirectory [%s]", value.c_str());
  if (platform::WindowsDirectory(&value)) Printf("GetWindowsDirectory [%s]", value.c_str());
  if (platform::TempDirectory(&value)) Printf("GetTempPath [%s]", value.c_str());
  if (platform::ComputerName(&value)) Printf("GetComputerName [%s]", value.c_str());
  WriteLine(kRule);
}

void VqLog::Close() {
  std::lock_guard<std::mutex> guard(writeLock_);
  writer_.reset();
}

void VqLog::Enable() { enabled_ = true; }

void VqLog::Resume() { enabled_ = true; }

// Call it with writeLock_ held: Open and Close replace writer_ under that lock.
bool VqLog::WriteAllowed() const { return writer_ && enabled_ && writer_->handle.IsOpen(); }

void VqLog::WriteBytes(const char* data, size_t n) {
  std::lock_guard<std::mutex> guard(writeLock_);
  if (WriteAllowed()) writer_->handle.Write(data, n);
}

void VqLog::WriteLine(const char* text) {
  if (!Shows(messageLevel_)) return;
  platform::LocalTime now = clock_();
  bool stamp = false;
  {
    // Comparing and updating the stamp under one lock lets a single thread claim the new second.
    // The lock must be released before WriteBytes, which takes it again.
    std::lock_guard<std::mutex> guard(writeLock_);
    if (!SameSecond(now, lastStamp_)) {
      lastStamp_ = now;
      stamp = true;
    }
  }
  if (stamp) {
    char line[32];
    int n = std::snprintf(line, sizeof line, "[%02d:%02d:%02d]", now.hour, now.minute, now.second);
    // snprintf returns the length it wanted, not the length it stored, so the count is held to the
    // 31 characters that fit.
    if (n > 0) WriteBytes(line, static_cast<size_t>(n) < sizeof line ? static_cast<size_t>(n) : sizeof line - 1);
    WriteBytes("\n", 1);
  }
  text = OrEmpty(text);
  WriteBytes(text, std::strlen(text));
  WriteBytes("\n", 1);
}

void VqLog::Printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  VPrintf(format, args);
  va_end(args);
}

void VqLog::VPrintf(const char* format, va_list args) {
  if (!Shows(messageLevel_)) return;
  // The lock covers WriteLine too, because the text stays in the shared formatBuffer_ until it is
  // written. The order is formatLock_ before writeLock_, and nothing called under it may come back
  // to Printf, which would lock the same mutex twice.
  std::lock_guard<std::mutex> guard(formatLock_);
  // vsnprintf cuts a longer result to the buffer less its terminating zero.
  if (std::vsnprintf(formatBuffer_, sizeof formatBuffer_, OrEmpty(format), args) < 0) formatBuffer_[0] = '\0';
  WriteLine(formatBuffer_);
}

void VqLog::VPrintfAt(LogLevel level, const char* format, va_list args) {
  if (!Shows(level)) return;
  std::lock_guard<std::mutex> guard(formatLock_);
  if (std::vsnprintf(formatBuffer_, sizeof formatBuffer_, OrEmpty(format), args) < 0) formatBuffer_[0] = '\0';
  // WriteLine tests messageLevel_ again, so it has to carry this message's level for the call.
  // With the log at kWarning (1), a warning left at the usual kInfo (2) would be dropped there.
  const LogLevel before = messageLevel_;
  messageLevel_ = level;
  WriteLine(formatBuffer_);
  messageLevel_ = before;
}

void VqLog::Warning(const char* format, ...) {
  char prefixed[512];
  // The prefix is joined to the format, so one formatting pass produces the whole line. It takes
  // 11 characters, which leaves 500 for the caller's format.
  std::snprintf(prefixed, sizeof prefixed, "[WARNING]: %s", OrEmpty(format));
  va_list args;
  va_start(args, format);
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#endif
  VPrintfAt(LogLevel::kWarning, prefixed, args);
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
  va_end(args);
}

void VqLog::Debug(const char* format, ...) {
  va_list args;
  va_start(args, format);
  VPrintfAt(LogLevel::kDebug, format, args);
  va_end(args);
}

void VqLog::HexDump(const void* data, size_t size) {
  // A null pointer with size 0 is no error: the loop does not run and one empty line is written.
  if (data == nullptr && size > 0) {
    WriteLine("The binary data here seems to be an invalid memory block");
    Printf("There is no way to show it, the pointer was 0x%08" PRIXPTR, reinterpret_cast<uintptr_t>(data));
    return;
  }
  static const char kHex[] = "0123456789ABCDEF";
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  char line[256] = {};
  for (size_t i = 0; i < size; ++i) {
    size_t column = i % kDumpBytesPerLine;
    if (column == 0) {
      // A full line is written when the next one begins; the call after the loop writes the last,
      // full or not.
      if (i > 0) WriteLine(line);
      // Only the first 78 characters are reset, so the zero from the initializer at index 78 keeps
      // ending the string.
      std::memset(line, ' ', kDumpWidth);
      char offset[16];
      std::snprintf(offset, sizeof offset, "%08X", static_cast<unsigned>(i));
      // Copying just the eight digits leaves out snprintf's terminating zero, which would cut the
      // line short.
      std::memcpy(line, offset, 8);
      line[8] = ':';
      line[kDumpBarColumn] = '|';
    }
    unsigned char byte = bytes[i];
    line[kDumpHexColumn + 3 * column] = kHex[byte >> 4];
    line[kDumpHexColumn + 3 * column + 1] = kHex[byte & 0x0F];
    // Control bytes become dots; a raw zero would end the line early. Byte 17 with value 0x41
    // falls in column 1 of the second line: "41" at 14 and 15, "A" at 63.
    line[kDumpTextColumn + column] = byte < 0x20 ? '.' : static_cast<char>(byte);
  }
  WriteLine(line);
}

void VqLog::OpenWithMachineInfo(const char* path) {
  Open(path, false);
  WriteMachineInfo();
}

void VqLog::Log(const char* text) { WriteLine(text); }

// A null text shows as [null], so it can be told from an empty one, which shows as [].
void VqLog::LogValue(const char* name, const char* text) {
  if (text == nullptr) {
    Printf("%s [null]", OrEmpty(name));
  } else {
    Printf("%s [%s]", OrEmpty(name), text);
  }
}

void VqLog::LogNumber(const char* name, int value) { Printf("%s [%d]", OrEmpty(name), value); }

// Errors are written at every level.
class VqLog::ErrorScope {
 public:
  // kError is the lowest level, so Shows accepts it at every setting. The destructor puts the
  // earlier level back, and later messages are filtered as before.
  explicit ErrorScope(VqLog& log) : log_(log), before_(log.messageLevel_) { log.messageLevel_ = LogLevel::kError; }
  ~ErrorScope() { log_.messageLevel_ = before_; }

 private:
  VqLog& log_;
  LogLevel before_;
};

void VqLog::Error(const char* text) {
  ErrorScope scope(*this);
  Printf("[ERROR]: %s", OrEmpty(text));
  // The text goes out a second time, bare and on its own line; this call bypasses formatBuffer_,
  // so its length limit does not apply.
  WriteLine(text);
}

void VqLog::ErrorValue(const char* name, const char* text) {
  ErrorScope scope(*this);
  if (text == nullptr) {
    Printf("[ERROR]: %s [null]", OrEmpty(name));
  } else {
    Printf("[ERROR]: %s [%s]", OrEmpty(name), text);
  }
}

void VqLog::ErrorNumber(const char* name, int value) {
  ErrorScope scope(*this);
  Printf("[ERROR]: %s [%d]", OrEmpty(name), value);
}
