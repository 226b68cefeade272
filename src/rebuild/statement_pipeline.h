// Reads the scripts on a thread of its own, ahead of the loader: splits them into
// statements and parses the INSERTs, in batches handed over through a small fixed pool,
// so lexing and parsing overlap the engine's work. Memory is bounded by the pool, not by
// the scripts.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "rebuild/insert_statement.h"
#include "sql/lexer.h"

namespace rebuild {

// One statement of a script, or the end of a script.
struct ScriptItem {
  enum class Kind {
    kStatement,
    kCut,         // the script ends inside this statement
    kReadError,   // the script cannot be read further
    kOpenFailed,  // the script cannot be opened
    kScriptEnd,
  };
  Kind kind = Kind::kStatement;
  size_t script = 0;          // index in the list of scripts
  std::string text;
  size_t line = 0;
  std::vector<sql::Token> tokens;
  bool isInsert = false;      // insert holds the parsed row (views into text)
  InsertStatement insert;
  bool heavy = false;         // insert holds the room of a statement over the kept size
  uint64_t consumed = 0;      // bytes of the script read up to here
  std::string terminator;     // in force at this statement
};

class StatementPipeline {
 public:
  // Starts reading `paths` in order.
  explicit StatementPipeline(std::vector<std::u16string> paths);
  ~StatementPipeline();
  StatementPipeline(const StatementPipeline&) = delete;
  StatementPipeline& operator=(const StatementPipeline&) = delete;

  // The next item; null after the last script's end. Valid until the next call.
  const ScriptItem* Next();
  // Tells the reader to stop; Next then returns null.
  void Stop();

 private:
  struct Batch {
    std::vector<ScriptItem> items;
    size_t count = 0;
    size_t bytes = 0;   // of the texts in it
    bool last = false;  // nothing comes after this batch
  };

  void Read();
  ScriptItem& Slot(Batch*& batch);
  void Hand(Batch*& batch, bool last);

  std::vector<std::u16string> paths_;
  std::vector<Batch> pool_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Batch*> free_;
  std::deque<Batch*> full_;
  bool stop_ = false;
  Batch* current_ = nullptr;  // the loader's batch
  size_t next_ = 0;
  bool finished_ = false;
  std::thread reader_;
};

}  // namespace rebuild
