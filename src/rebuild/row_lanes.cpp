/*
 * Spreads INSERT rows over several database connections, each working on a thread of its own. The
 * calling thread copies rows into a chunk and queues it for the next lane in turn; the lane gives
 * the chunk back once it has gone through the rows. Commands such as a commit enter every lane's
 * queue behind those rows. One mutex guards the queues, free chunks and reports, while the chunk
 * being filled belongs to the calling thread alone.
 */
#include "rebuild/row_lanes.h"

#include "rebuild/row_loader.h"

namespace rebuild {

namespace {

// Rows and bytes of text in one chunk: about one data script.
constexpr size_t kChunkRows = 1000;
constexpr size_t kChunkBytes = size_t{4} << 20;
// Chunks per lane: one it works on, one waiting.
constexpr size_t kChunksPerLane = 2;

constexpr std::string_view kSavepoint = "SAVEPOINT QYV_COMMITTED";
constexpr std::string_view kRollBackToSavepoint = "ROLLBACK TO SAVEPOINT QYV_COMMITTED";

// `view` must lie inside `from`, and `to` must hold the same characters: a view of 5 characters at
// offset 12 becomes the 5 at offset 12 of the copy.
std::string_view Rebased(std::string_view view, std::string_view from, const std::string& to) {
  return std::string_view(to).substr(static_cast<size_t>(view.data() - from.data()), view.size());
}

}  // namespace

struct RowLanes::Lane {
  Lane(const ClientLibrary& client, const std::u16string& folder) : connection(client), loader(connection, folder) {}
  Connection connection;
  RowLoader loader;
  std::deque<Order> orders;
  bool busy = false;
  bool marked = false;  // its savepoint is set
  std::thread thread;
};

RowLanes::RowLanes(const ClientLibrary& client, const std::u16string& folder) : client_(client), folder_(folder) {}

RowLanes::~RowLanes() { Stop(); }

bool RowLanes::Start(const Target& target, size_t count, std::string* error) {
  for (size_t i = 0; i < count; ++i) {
    auto lane = std::make_unique<Lane>(client_, folder_);
    if (!lane->connection.Attach(target, error)) {
      lanes_.clear();
      return false;
    }
    lane->loader.rowFailed = [this](const RowOrigin& origin, const std::string& message) {
      Tell(origin, message, true);
    };
    lanes_.push_back(std::move(lane));
  }
  // One chunk more than the lanes' share, for the caller to fill: 4 lanes make 9.
  for (size_t i = 0; i < count * kChunksPerLane + 1; ++i) {
    chunks_.push_back(std::make_unique<Chunk>());
    free_.push_back(chunks_.back().get());
  }
  // Threads start only when every lane is attached, so a failed Attach above can drop the lanes
  // with no thread to join.
  for (auto& lane : lanes_) {
    Lane* own = lane.get();
    lane->thread = std::thread([this, own] { Run(*own); });
  }
  return true;
}

void RowLanes::Tell(const RowOrigin& origin, std::string message, bool rowLost) {
  std::lock_guard<std::mutex> lock(mutex_);
  reports_.push_back(Report{origin, std::move(message), rowLost});
  reported_ = true;
}

bool RowLanes::TakeReports(std::vector<Report>* reports) {
  reports->clear();
  // Read without the lock, so asking often costs little; a report that arrives just after is found
  // by the next call.
  if (!reported_) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  reports->swap(reports_);
  reported_ = false;
  return !reports->empty();
}

uint64_t RowLanes::blobs() const {
  uint64_t n = blobsOfStopped_;
  for (const auto& lane : lanes_) n += lane->loader.blobs();
  return n;
}

void RowLanes::Insert(std::string_view text, const InsertStatement& insert, const RowOrigin& origin) {
  if (filling_ == nullptr) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !free_.empty(); });
    filling_ = free_.back();
    free_.pop_back();
    filling_->count = 0;
    filling_->bytes = 0;
  }
  Chunk& chunk = *filling_;
  if (chunk.count == chunk.rows.size()) chunk.rows.emplace_back();
  Row& row = chunk.rows[chunk.count++];
  row.text.assign(text);
  row.insert = insert;
  // The copied statement still points into the caller's text, which may be gone when the lane runs
  // the row, so its views move to the row's own copy.
  row.insert.head = Rebased(insert.head, text, row.text);
  row.insert.table = Rebased(insert.table, text, row.text);
  if (insert.hasArray)  // the names the array calls look the columns up by
    for (size_t i = 0; i < insert.columnNames.size(); ++i)
      row.insert.columnNames[i] = Rebased(insert.columnNames[i], text, row.text);
  row.origin = origin;
  chunk.bytes += text.size();
  if (chunk.count >= kChunkRows || chunk.bytes >= kChunkBytes) Flush();
}

void RowLanes::Flush() {
  if (filling_ == nullptr) return;
  Lane& lane = *lanes_[nextLane_];
  {
    std::lock_guard<std::mutex> lock(mutex_);
    lane.orders.push_back(Order{Command::kRows, filling_});
    changed_.notify_all();
  }
  filling_ = nullptr;
  nextLane_ = (nextLane_ + 1) % lanes_.size();
}

void RowLanes::ToEvery(Command command, bool wait) {
  if (lanes_.empty()) return;
  // Rows taken before the command must be queued ahead of it, or a commit would miss them.
  Flush();
  std::unique_lock<std::mutex> lock(mutex_);
  for (auto& lane : lanes_) lane->orders.push_back(Order{command, nullptr});
  changed_.notify_all();
  if (!wait) return;
  // A lane turns busy under the same lock that takes its order, so an empty queue and an idle lane
  // together mean that the work is done and its reports are stored.
  changed_.wait(lock, [this] {
    for (const auto& lane : lanes_)
      if (lane->busy || !lane->orders.empty()) return false;
    return true;
  });
}

void RowLanes::Mark() { ToEvery(Command::kMark, false); }
void RowLanes::Undo() { ToEvery(Command::kUndo, false); }
void RowLanes::Commit() { ToEvery(Command::kCommit, true); }
void RowLanes::Release() { ToEvery(Command::kRelease, true); }

void RowLanes::Stop() {
  if (lanes_.empty()) return;
  ToEvery(Command::kStop, false);
  for (auto& lane : lanes_)
    if (lane->thread.joinable()) lane->thread.join();
  // The sum already contains the earlier total, and has to be taken while the loaders still exist.
  blobsOfStopped_ = blobs();
  lanes_.clear();
  chunks_.clear();
  free_.clear();
  nextLane_ = 0;
}

void RowLanes::Rows(Lane& lane, Chunk& chunk) {
  std::string error, blobError;
  for (size_t i = 0; i < chunk.count; ++i) {
    Row& row = chunk.rows[i];
    error.clear();
    blobError.clear();
    switch (lane.loader.Insert(row.insert, row.origin, &error, &blobError)) {
      case RowLoader::Result::kInserted: break;
      case RowLoader::Result::kFailed: Tell(row.origin, error, true); break;
      case RowLoader::Result::kAsItStands:
        if (lane.connection.Execute(row.text, &error))
          ++asWritten_;
        else
          Tell(row.origin, error, true);
        break;
    }
    if (!blobError.empty()) Tell(row.origin, "a blob of the row is NULL: " + blobError, false);
  }
}

void RowLanes::Run(Lane& lane) {
  std::string error;
  for (;;) {
    Order order;
    {
      // The lock covers only the taking of the order: the work runs beside the other lanes, and
      // Tell locks the same mutex, which one thread may not lock twice.
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [&] { return !lane.orders.empty(); });
      order = lane.orders.front();
      lane.orders.pop_front();
      lane.busy = true;
    }
    error.clear();
    switch (order.command) {
      case Command::kRows: Rows(lane, *order.chunk); break;
      case Command::kMark:
        lane.loader.Flush();
        if (lane.connection.Execute(std::string(kSavepoint), &error)) lane.marked = true;
        break;
      case Command::kUndo:
        lane.loader.Release();
        // Rows A, Mark, rows B, Undo: B is undone and A committed. Without the Mark, A and B go
        // together with the transaction.
        if (lane.marked) {
          if (!lane.connection.Execute(std::string(kRollBackToSavepoint), &error))
            Tell(RowOrigin{}, "Cannot undo the rows since the last COMMIT:\n" + error, false);
          if (!lane.connection.Commit(&error))
            Tell(RowOrigin{}, "Commit failed: the work since the last commit is lost:\n" + error, false);
        } else if (lane.connection.inTransaction()) {
          client_.rollbackTransaction(lane.connection.status(), lane.connection.transaction());
          *lane.connection.transaction() = 0;
        }
        lane.marked = false;
        break;
      case Command::kCommit:
        lane.loader.Flush();
        if (!lane.connection.Commit(&error))
          Tell(RowOrigin{}, "Commit failed: the work since the last commit is lost:\n" + error, false);
        // A savepoint ends with its transaction; left set, the flag would send the next Undo to
        // one that no longer exists.
        lane.marked = false;
        break;
      case Command::kRelease: lane.loader.Release(); break;
      case Command::kStop:
        lane.loader.Release();
        if (!lane.connection.Detach(&error))
          Tell(RowOrigin{}, "The last commit failed: the rows since the commit before are lost:\n" + error, false);
        break;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    lane.busy = false;
    if (order.chunk != nullptr) free_.push_back(order.chunk);
    // Lanes waiting for orders, Insert waiting for a chunk and ToEvery waiting for idle lanes
    // share this condition variable, so all are woken to check their own condition.
    changed_.notify_all();
    if (order.command == Command::kStop) return;
  }
}

}  // namespace rebuild
