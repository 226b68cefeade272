// Reads the scripts on threads of their own, ahead of the loader: splits them into
// statements and parses the INSERTs, in batches handed over through small fixed pools,
// so lexing and parsing overlap the engine's work. A few readers take the scripts in
// turn (each script is read by one of them, the next script by the next) and the loader
// gets every script's statements in the scripts' order. Memory is bounded by the pools,
// not by the scripts.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "rebuild/insert_statement.h"
#include "rebuild/table_prelude.h"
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
  // The start of script `script` once a reader has read it as a table's start
  // (table_prelude.h): true with *prelude filled, once; false while no reader has read
  // that far, when the script starts otherwise or its start was taken. It never waits
  // for a reader.
  bool TakeTablePrelude(size_t script, TablePrelude* prelude);

 private:
  struct Batch {
    std::vector<ScriptItem> items;
    size_t count = 0;
    size_t bytes = 0;        // of the texts in it
    bool scriptEnd = false;  // its last item ends its script
  };
  // One reader thread and its pool: the batches it may fill and those it filled.
  struct Reader {
    std::vector<Batch> pool;
    std::deque<Batch*> free;
    std::deque<Batch*> full;
    std::thread thread;
  };

  void Read(Reader& reader, size_t first);
  ScriptItem& Slot(Reader& reader, Batch*& batch);
  void Hand(Reader& reader, Batch*& batch, bool scriptEnd);
  // Records the start of script `script`, which its reader found to be a table's.
  void Publish(size_t script, const TablePrelude& prelude);

  std::vector<std::u16string> paths_;
  std::vector<std::unique_ptr<Reader>> readers_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::atomic<bool> stop_{false};
  // Per script, under mutex_: its start once a reader found it a table's (table_prelude.h),
  // kept until it is taken or the loader is past the script; none (no statement) else.
  std::vector<TablePrelude> preludes_;
  Batch* current_ = nullptr;  // the loader's batch
  size_t next_ = 0;
  size_t script_ = 0;         // the script whose statements the loader gets
};

}  // namespace rebuild
