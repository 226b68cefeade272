#include "rebuild/statement_pipeline.h"

#include "rebuild/script_reader.h"
#include "rebuild/sql_words.h"

namespace rebuild {

namespace {

// Reader threads: enough to keep ahead of the engine, few enough to leave it the cores.
constexpr size_t kReaders = 3;
constexpr size_t kBatches = 4;
constexpr size_t kItemsPerBatch = 256;
// A batch is handed over once its texts reach this size, so long rows do not make the
// pool hold hundreds of them.
constexpr size_t kBatchBytes = size_t{1} << 20;
// A slot keeps the room of a longer statement only up to this size.
constexpr size_t kKeptRoom = size_t{256} << 10;

// Copies `from` into `to`, giving back the room of an earlier, much longer one.
template <typename Container, typename Source>
void Keep(Container& to, const Source& from) {
  if (to.capacity() * sizeof(to[0]) > kKeptRoom && from.size() * sizeof(to[0]) <= kKeptRoom) Container().swap(to);
  to.assign(from.begin(), from.end());
}

bool StartsWithInsert(const ScriptItem& item) {
  if (item.tokens.empty() || item.tokens[0].kind != sql::TokenKind::kWord) return false;
  const sql::Token& t = item.tokens[0];
  return SameWord(std::string_view(item.text).substr(t.begin, t.end - t.begin), "INSERT");
}

}  // namespace

StatementPipeline::StatementPipeline(std::vector<std::u16string> paths)
    : paths_(std::move(paths)), preludes_(paths_.size()) {
  const size_t readers = paths_.size() < kReaders ? paths_.size() : kReaders;
  for (size_t r = 0; r < readers; ++r) {
    readers_.push_back(std::make_unique<Reader>());
    Reader& reader = *readers_.back();
    reader.pool.resize(kBatches);
    for (Batch& batch : reader.pool) {
      batch.items.resize(kItemsPerBatch);
      reader.free.push_back(&batch);
    }
  }
  for (size_t r = 0; r < readers; ++r) {
    Reader& reader = *readers_[r];
    reader.thread = std::thread([this, &reader, r] { Read(reader, r); });
  }
}

StatementPipeline::~StatementPipeline() {
  Stop();
  for (auto& reader : readers_)
    if (reader->thread.joinable()) reader->thread.join();
}

void StatementPipeline::Stop() {
  std::lock_guard<std::mutex> lock(mutex_);
  stop_ = true;
  changed_.notify_all();
}

ScriptItem& StatementPipeline::Slot(Reader& reader, Batch*& batch) {
  if (batch != nullptr && (batch->count == batch->items.size() || batch->bytes >= kBatchBytes))
    Hand(reader, batch, false);
  if (batch == nullptr) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return stop_ || !reader.free.empty(); });
    if (stop_) {
      static thread_local ScriptItem discarded;
      return discarded;
    }
    batch = reader.free.front();
    reader.free.pop_front();
    batch->count = 0;
    batch->bytes = 0;
    batch->scriptEnd = false;
  }
  return batch->items[batch->count++];
}

void StatementPipeline::Hand(Reader& reader, Batch*& batch, bool scriptEnd) {
  if (batch == nullptr) return;
  batch->scriptEnd = scriptEnd;
  std::lock_guard<std::mutex> lock(mutex_);
  reader.full.push_back(batch);
  batch = nullptr;
  changed_.notify_all();
}

void StatementPipeline::Publish(size_t script, const TablePrelude& prelude) {
  std::lock_guard<std::mutex> lock(mutex_);
  preludes_[script] = prelude;
}

bool StatementPipeline::TakeTablePrelude(size_t script, TablePrelude* prelude) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (script >= preludes_.size() || preludes_[script].create.empty()) return false;
  *prelude = std::move(preludes_[script]);
  preludes_[script] = TablePrelude();
  return true;
}

void StatementPipeline::Read(Reader& own, size_t first) {
  Batch* batch = nullptr;
  for (size_t s = first; s < paths_.size() && !stop_; s += readers_.size()) {
    ScriptReader reader;
    TablePreludeReader prelude;
    if (!reader.Open(paths_[s])) {
      ScriptItem& item = Slot(own, batch);
      item.kind = ScriptItem::Kind::kOpenFailed;
      item.script = s;
      Hand(own, batch, true);
      continue;
    }
    Statement statement;
    while (!stop_) {
      const ScriptReader::Result result = reader.Next(&statement);
      if (result == ScriptReader::Result::kEnd) break;
      if (result == ScriptReader::Result::kStatement && prelude.state() == TablePreludeReader::State::kReading &&
          prelude.Take(statement) == TablePreludeReader::State::kTable)
        Publish(s, prelude.prelude());
      ScriptItem& item = Slot(own, batch);
      item.script = s;
      item.line = statement.line;
      item.consumed = reader.consumed();
      item.terminator = reader.terminator();
      item.isInsert = false;
      item.tokens.clear();
      if (result == ScriptReader::Result::kReadError) {
        item.kind = ScriptItem::Kind::kReadError;
        break;
      }
      Keep(item.text, statement.text);
      if (result == ScriptReader::Result::kCut) {
        item.kind = ScriptItem::Kind::kCut;
        break;
      }
      item.kind = ScriptItem::Kind::kStatement;
      Keep(item.tokens, *statement.tokens);
      if (batch != nullptr) batch->bytes += item.text.size() + item.tokens.size() * sizeof(sql::Token);
      // The values of a long row are as long as its text: their room is given back too.
      if (item.heavy && item.text.size() <= kKeptRoom) item.insert = InsertStatement();
      item.heavy = item.text.size() > kKeptRoom;
      if (StartsWithInsert(item)) item.isInsert = ParseInsert(item.text, item.tokens, &item.insert);
    }
    ScriptItem& end = Slot(own, batch);
    end.kind = ScriptItem::Kind::kScriptEnd;
    end.script = s;
    end.consumed = reader.consumed();
    // A script's end reaches the loader at once, so its commit is not held back.
    Hand(own, batch, true);
  }
}

const ScriptItem* StatementPipeline::Next() {
  for (;;) {
    if (current_ != nullptr && next_ < current_->count) return &current_->items[next_++];
    std::unique_lock<std::mutex> lock(mutex_);
    if (current_ != nullptr) {
      Reader& reader = *readers_[script_ % readers_.size()];
      if (current_->scriptEnd) {
        // A start that was not taken is not asked for once its script has run.
        preludes_[script_] = TablePrelude();
        ++script_;
      }
      reader.free.push_back(current_);
      current_ = nullptr;
      changed_.notify_all();
    }
    if (script_ >= paths_.size()) return nullptr;
    Reader& reader = *readers_[script_ % readers_.size()];
    changed_.wait(lock, [&] { return stop_ || !reader.full.empty(); });
    if (reader.full.empty()) return nullptr;  // stopped
    current_ = reader.full.front();
    reader.full.pop_front();
    next_ = 0;
  }
}

}  // namespace rebuild
