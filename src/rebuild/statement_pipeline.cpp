#include "rebuild/statement_pipeline.h"

#include "rebuild/script_reader.h"
#include "rebuild/sql_words.h"

namespace rebuild {

namespace {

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

StatementPipeline::StatementPipeline(std::vector<std::u16string> paths) : paths_(std::move(paths)), pool_(kBatches) {
  for (Batch& batch : pool_) {
    batch.items.resize(kItemsPerBatch);
    free_.push_back(&batch);
  }
  reader_ = std::thread([this] { Read(); });
}

StatementPipeline::~StatementPipeline() {
  Stop();
  if (reader_.joinable()) reader_.join();
}

void StatementPipeline::Stop() {
  std::lock_guard<std::mutex> lock(mutex_);
  stop_ = true;
  changed_.notify_all();
}

ScriptItem& StatementPipeline::Slot(Batch*& batch) {
  if (batch != nullptr && (batch->count == batch->items.size() || batch->bytes >= kBatchBytes))
    Hand(batch, false);
  if (batch == nullptr) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return stop_ || !free_.empty(); });
    if (stop_) {
      static thread_local ScriptItem discarded;
      return discarded;
    }
    batch = free_.front();
    free_.pop_front();
    batch->count = 0;
    batch->bytes = 0;
    batch->last = false;
  }
  return batch->items[batch->count++];
}

void StatementPipeline::Hand(Batch*& batch, bool last) {
  if (batch == nullptr) return;
  batch->last = last;
  std::lock_guard<std::mutex> lock(mutex_);
  full_.push_back(batch);
  batch = nullptr;
  changed_.notify_all();
}

void StatementPipeline::Read() {
  Batch* batch = nullptr;
  for (size_t s = 0; s < paths_.size(); ++s) {
    ScriptReader reader;
    if (!reader.Open(paths_[s])) {
      ScriptItem& item = Slot(batch);
      item.kind = ScriptItem::Kind::kOpenFailed;
      item.script = s;
      continue;
    }
    Statement statement;
    for (;;) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stop_) break;
      }
      const ScriptReader::Result result = reader.Next(&statement);
      if (result == ScriptReader::Result::kEnd) break;
      ScriptItem& item = Slot(batch);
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
    ScriptItem& end = Slot(batch);
    end.kind = ScriptItem::Kind::kScriptEnd;
    end.script = s;
    end.consumed = reader.consumed();
    // A script's end reaches the loader at once, so its commit is not held back.
    Hand(batch, false);
    std::lock_guard<std::mutex> lock(mutex_);
    if (stop_) break;
  }
  // The last batch, possibly empty, says that nothing follows.
  ScriptItem& last = Slot(batch);
  last.kind = ScriptItem::Kind::kScriptEnd;
  last.script = paths_.size();
  Hand(batch, true);
}

const ScriptItem* StatementPipeline::Next() {
  for (;;) {
    if (finished_) return nullptr;
    if (current_ != nullptr && next_ < current_->count) {
      const ScriptItem* item = &current_->items[next_++];
      if (current_->last && next_ == current_->count) finished_ = true;
      // The marker of the batch that ends the list is not an item of a script.
      if (item->script >= paths_.size()) return nullptr;
      return item;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    if (current_ != nullptr) {
      free_.push_back(current_);
      current_ = nullptr;
      changed_.notify_all();
    }
    changed_.wait(lock, [this] { return stop_ || !full_.empty(); });
    if (full_.empty()) return nullptr;  // stopped
    current_ = full_.front();
    full_.pop_front();
    next_ = 0;
  }
}

}  // namespace rebuild
