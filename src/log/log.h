// The one diagnostic log of the process. Every message is one line of narrow text
// ended by a line feed, preceded by a "[hh:mm:ss]" line whenever the second changed.
// Without an open file every operation silently discards its input.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <memory>
#include <mutex>

#include "platform/clock.h"
#include "platform/file.h"

// Owns the log file; created by VqLog::Open, destroyed by VqLog::Close.
class LogWriter {
 public:
  virtual ~LogWriter();
  platform::File handle;
};

// How much the log says. Every level includes the ones above it: errors; warnings (every
// loss, once, with its table and row or page); each step of the run (the default);
// the trace of single values and blobs.
enum class LogLevel : int { kError = 0, kWarning = 1, kInfo = 2, kDebug = 3 };

class VqLog {
 public:
  // Where the log reads the local time from; tests supply their own.
  using Clock = platform::LocalTime (*)();

  explicit VqLog(Clock clock = platform::Now);
  virtual ~VqLog();

  // Opens or creates path; appends unless truncate. Always returns true; a file
  // that cannot be opened makes every write a no-op.
  virtual bool Open(const char* path, bool truncate);
  virtual void WriteMachineInfo();
  virtual void Close();
  virtual void Enable();
  virtual void Resume();
  virtual void WriteLine(const char* text);
  virtual void Printf(const char* format, ...)
#if defined(__GNUC__)
      __attribute__((format(printf, 2, 3)))
#endif
      ;
  virtual void HexDump(const void* data, size_t size);

  void OpenWithMachineInfo(const char* path);
  void Log(const char* text);
  void LogValue(const char* name, const char* text);
  void LogNumber(const char* name, int value);
  void Error(const char* text);
  void ErrorValue(const char* name, const char* text);
  void ErrorNumber(const char* name, int value);

  // Messages of a warning: "[WARNING]: " and the text; written from level kWarning on.
  void Warning(const char* format, ...)
#if defined(__GNUC__)
      __attribute__((format(printf, 2, 3)))
#endif
      ;
  // Trace messages, written only at level kDebug.
  void Debug(const char* format, ...)
#if defined(__GNUC__)
      __attribute__((format(printf, 2, 3)))
#endif
      ;

  bool IsEnabled() const { return enabled_; }
  void SetLevel(LogLevel level) { level_ = level; }
  LogLevel Level() const { return level_; }
  bool Shows(LogLevel level) const { return static_cast<int>(level) <= static_cast<int>(level_); }

 protected:
  void VPrintf(const char* format, va_list args);

 private:
  class ErrorScope;
  bool WriteAllowed() const;
  // Writes the message when the log shows messages of `level`.
  void VPrintfAt(LogLevel level, const char* format, va_list args);
  void WriteBytes(const char* data, size_t n);

  bool enabled_ = false;
  LogLevel level_ = LogLevel::kInfo;
  // The level of the message being written (Printf and Log are kInfo unless an error
  // or warning operation writes through them).
  LogLevel messageLevel_ = LogLevel::kInfo;
  std::unique_ptr<LogWriter> writer_;
  std::mutex writeLock_;
  std::mutex formatLock_;
  char formatBuffer_[16384];
  platform::LocalTime lastStamp_;
  Clock clock_;
};

class Logger : public VqLog {};

extern Logger gLog;
