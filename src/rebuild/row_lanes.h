// Rows loaded through several attachments at once. Each lane is an attachment of its
// own, with its own transaction and row loader, on a thread of its own; the rows of the
// scripts go to the lanes in chunks, in turn, so the engine inserts on several cores.
// Each lane runs what it is given in order: chunks of rows, the savepoint of a script's
// COMMIT, the undoing of a ROLLBACK, a commit. Rows that fail, and blobs that could not be
// read, are told back with the row's file and line; the runner reports them.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "rebuild/connection.h"
#include "rebuild/insert_statement.h"
#include "rebuild/row_batch.h"

namespace rebuild {

class RowLanes {
 public:
  struct Report {
    RowOrigin origin;      // origin.script null: not about one row (a commit)
    std::string message;
    bool rowLost = false;  // the row is not in the database
  };

  RowLanes(const ClientLibrary& client, const std::u16string& folder);
  ~RowLanes();
  RowLanes(const RowLanes&) = delete;
  RowLanes& operator=(const RowLanes&) = delete;

  // Attaches `count` lanes to the database of `target`; false (and no lane) when one
  // cannot attach, *error says why.
  bool Start(const Target& target, size_t count, std::string* error);
  bool active() const { return !lanes_.empty(); }

  // Takes a copy of the row `text` (parsed as `insert`) for a lane.
  void Insert(std::string_view text, const InsertStatement& insert, const RowOrigin& origin);
  // Hands the rows taken so far to a lane.
  void Flush();
  // Every lane, after the rows before: a savepoint that a later Undo goes back to.
  void Mark();
  // Every lane: its work since its savepoint undone and the rest committed, or without a
  // savepoint its whole transaction rolled back.
  void Undo();
  // Every lane runs its rows and commits; returns when all have.
  void Commit();
  // Every lane runs its rows and frees its prepared statements; returns when all have.
  void Release();
  // Commits and detaches every lane.
  void Stop();

  // The reports gathered since the last call, in the order the lanes made them.
  bool TakeReports(std::vector<Report>* reports);
  uint64_t blobs() const;
  uint64_t rowsAsWritten() const { return asWritten_; }

 private:
  struct Row {
    std::string text;
    InsertStatement insert;  // its views point into text
    RowOrigin origin;
  };
  struct Chunk {
    std::vector<Row> rows;
    size_t count = 0;
    size_t bytes = 0;  // of the rows' texts
  };
  enum class Command { kRows, kMark, kUndo, kCommit, kRelease, kStop };
  struct Order {
    Command command;
    Chunk* chunk = nullptr;
  };
  struct Lane;

  void Run(Lane& lane);
  void Rows(Lane& lane, Chunk& chunk);
  void Tell(const RowOrigin& origin, std::string message, bool rowLost);
  void ToEvery(Command command, bool wait);

  const ClientLibrary& client_;
  std::u16string folder_;
  std::vector<std::unique_ptr<Lane>> lanes_;
  std::vector<std::unique_ptr<Chunk>> chunks_;
  std::vector<Chunk*> free_;
  Chunk* filling_ = nullptr;
  size_t nextLane_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Report> reports_;
  std::atomic<bool> reported_{false};
  std::atomic<uint64_t> asWritten_{0};
  uint64_t blobsOfStopped_ = 0;
};

}  // namespace rebuild
