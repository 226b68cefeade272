#include "script/rows/table_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "log/log.h"
#include "ods/array_descriptor.h"
#include "run/outcome.h"
#include "script/text/folder_record.h"
#include "platform/codepage.h"
#include "platform/paths.h"
#include "report/recovery_model.h"
#include "run/run_state.h"
#include "script/passes/database.h"
#include "script/passes/domains.h"
#include "script/passes/generators.h"
#include "script/text/output.h"
#include "script/rows/row_values.h"
#include "run/ordered_workers.h"
#include "script/text/source_text.h"
#include "script/text/sql_text.h"
#include "script/passes/table_definition.h"
#include "script/passes/type_text.h"
#include "sql/lexer.h"

namespace {

// Whether an array's stored bytes give its every element: read whole, with a descriptor
// that is sound.
bool ArrayReadable(const BlobData& blob) {
  ods::ArrayLayout layout;
  return blob.complete() && ods::ReadArrayLayout(blob.data(), blob.size(), &layout);
}

// Rows per script: a table's rows go to <table>.sql, <table>_0002.sql, ...
constexpr uint64_t kRowsPerScript = 1000;
// Blocks a worker decodes and renders at a time.
constexpr uint32_t kBlocksPerChunk = 32;
// The end of a row's INSERT statement in the script, its statement marker included.
const std::string kStatementEnd = std::string(");\n") + std::string(kQueryMarker);
// Bytes of blobs that the renderer reads into one chunk: memory stays bounded by the
// workers whatever the rows and their blobs; the writer reads the rest itself.
constexpr size_t kChunkBlobBytes = size_t{1} << 20;

// The value of a default clause ("DEFAULT 0" gives "0"), or NULL.
std::string_view DefaultValueText(std::string_view source) {
  while (!source.empty() && (source.front() == ' ' || source.front() == '\t' ||
                             source.front() == '\n' || source.front() == '\r'))
    source.remove_prefix(1);
  constexpr std::string_view kKeyword = "DEFAULT";
  if (source.size() <= kKeyword.size()) return "NULL";
  for (size_t i = 0; i < kKeyword.size(); ++i)
    if ((source[i] & ~0x20) != kKeyword[i]) return "NULL";
  source.remove_prefix(kKeyword.size());
  if (source.front() != ' ' && source.front() != '\t' && source.front() != '\n' &&
      source.front() != '\r')
    return "NULL";
  while (!source.empty() && (source.front() == ' ' || source.front() == '\t' ||
                             source.front() == '\n' || source.front() == '\r'))
    source.remove_prefix(1);
  if (source.empty() || !script::DefaultSourceAccepted(source)) return "NULL";
  // The value stands among the values of an INSERT: it must not end the statement or
  // comment out the values after it.
  if (!script::SourceIsWritable(source, script::kPlainTerminator)) return "NULL";
  return source;
}

// What a row whose record format lacks the column, and for which no default is stored,
// is written with: NULL, or for a NOT NULL column (by itself or by its domain) its
// default, its own before its domain's.
std::string_view MissingValueText(const FieldInfo& column, const script::ColumnExtras& extras) {
  if (!column.notNull && !extras.domainNotNull) return "NULL";
  const std::string_view own = column.defaultSource;
  return DefaultValueText(own.empty() ? std::string_view(extras.domainDefault) : own);
}

}  // namespace

CUserTable::CUserTable(CDatabase* database) : database_(database) {}

CUserTable::~CUserTable() {
  CloseFiles();
}

bool CUserTable::CloseFiles() {
  // Every script of the table is whole under its name before the next table begins:
  // the last one once the others are (here: most tables have one), and none after one
  // that failed (the closer keeps it under its temporary name).
  script::FileCloser& closer = database_->fileCloser;
  bool scripts = closer.Wait();
  if (scripts) {
    scripts = script_.Close();
  } else {
    script_.CloseLater(closer);
  }
  return blobs_.Close() && scripts;
}

int CUserTable::Create() {
  gLog.Log("CTable::Create(): in");
  // The name, trimmed in place, as the cursor handed it out.
  {
    std::string_view trimmed = script::TrimmedName(properties.name, sizeof properties.name);
    name_.assign(trimmed);
    std::memset(properties.name + name_.size(), 0, sizeof properties.name - name_.size());
  }
  gLog.Printf("Table: %s", name_.c_str());

  stem_ = database_->scriptNames.ClaimTableStem(
      platform::FromNarrow(script::UndoubleApostrophes(name_)));
  int result = StartScript(database_->batchFiles, platform::ToNarrow(stem_ + u".sql"), &script_);
  gLog.Log("");
  if (result == kOk) result = GatherColumnExtras();
  if (result == kOk) result = WriteDefinition();
  if (result == kBreak) return result;  // the script stays as it is
  if (result != kOk) {
    CloseFiles();
    return result;
  }
  rowCounter_ = &qyv_gl.RowsRecovered;
  result = WriteRows();
  if (result == kBreak) return result;
  LogVersions();
  report::Current().TableWritten(properties.relationId, name_.c_str(), rowsWritten_, versions_.NotTaken());
  // The last rows and blobs reach their files only here.
  if (!CloseFiles()) result = kWriteFailed;
  if (result == kOk && VqInternalData::RecoverDeleted) {
    result = WriteDeletedRows();
    if (result == kBreak) return result;
    if (!CloseFiles()) result = kWriteFailed;
  }
  gLog.Log("CTable:: Create: out");
  return result;
}

int CUserTable::GatherColumnExtras() {
  if (database_->columnCatalog.Load(*database_) == kBreak) return kBreak;
  options_ = database_->tableCatalog.OptionsOf(name_);
  extras_.clear();
  extras_.reserve(properties.columns.size());
  for (FieldInfo& column : properties.columns) {
    if (BreakRaised()) return kBreak;
    bool isArray = false;
    script::ColumnExtras extras = database_->columnCatalog.ExtrasOf(name_, column, &isArray);
    if (isArray) column.isArray = 1;
    const std::string domain(script::TrimmedName(column.domain, sizeof column.domain));
    if (column.computed) {
      const int found = script::ComputedColumnText(*database_, domain, &extras.computedType,
                                                   &extras.computedSource);
      if (found == kBreak) return kBreak;
      if (found == kOk) {
        extras.computed = true;
        // A type the engine cannot read back: the engine derives it from the expression.
        if (extras.computedType.compare(0, 7, "UNKNOWN") == 0) extras.computedType.clear();
      } else {
        // Without its expression the column keeps its type and no value.
        gLog.Printf("CTable::Create: computed column %s has no readable expression", column.name);
      }
    } else if (auto written = database_->writtenDomains.find(domain);
               written != database_->writtenDomains.end()) {
      extras.domain = domain;
      extras.domainNotNull = written->second.notNull;
      extras.domainDefault = written->second.defaultSource;
      extras.collation = database_->columnCatalog.OwnCollation(name_, column);
    } else if (script::IsSystemDomainName(domain)) {
      // A column of the engine's own domain keeps it (a table that then fails gets its
      // base types from the fallback definition).
      extras.domain = domain;
      extras.collation = database_->columnCatalog.OwnCollation(name_, column);
    }
    extras_.push_back(std::move(extras));
  }
  return kOk;
}

int CUserTable::WriteDefinition() {
  hasBlobData_ = false;
  const std::string definition = script::TableDefinition(CreateCommand, name_, properties.columns,
                                                         extras_, options_, &hasBlobData_);
  if (WriteStatement(script_, definition) != kOk) return kWriteFailed;
  WriteStatement(script_, "COMMIT;\n");
  // A domain or collation that the rebuild could not create costs the table its
  // definition, not its rows: then the table is created with its base types.
  if (script::DependsOnEarlierObjects(extras_)) {
    const std::string fallback =
        script::FallbackTableDefinition(name_, properties.columns, extras_, options_);
    if (!fallback.empty() &&
        (WriteStatement(script_, script::TermBlock({fallback}).Wrap(fallback)) != kOk ||
         WriteStatement(script_, "COMMIT;\n") != kOk))
      return kWriteFailed;
  }
  // Rows with their own values leave a generator where it is, so the identity columns
  // can continue from their generators' values before the rows go in.
  if (WriteIdentityRestarts() != kOk) return kWriteFailed;
  for (size_t i = 0; i < extras_.size(); ++i) {
    if (!extras_[i].computed) continue;
    const FieldInfo& column = properties.columns[i];
    std::string statement = script::ComputedColumnStatement(
        name_, script::TrimmedName(column.name, sizeof column.name), extras_[i]);
    // A refused expression leaves the column as defined: computed as NULL.
    if (!statement.empty()) database_->computedColumns.push_back(std::move(statement));
  }
  return kOk;
}

void CUserTable::LogVersions() const {
  const VersionCounts& versions = versions_;
  if (versions.NotTaken() == 0 && versions.broken == 0) return;
  qyv_gl.VersionsNotTaken += versions.NotTaken();
  gLog.Printf("Table %s: %llu record versions of uncommitted transactions not taken (%llu dead, %llu in "
              "limbo); %llu records with a broken chain of versions kept their newest one",
              name_.c_str(), static_cast<unsigned long long>(versions.NotTaken()),
              static_cast<unsigned long long>(versions.dead), static_cast<unsigned long long>(versions.limbo),
              static_cast<unsigned long long>(versions.broken));
}

int CUserTable::WriteDeletedRows() {
  SetDeletedRows(true);
  const int first = MoveFirst(true);
  if (first == kBreak) return kBreak;
  if (AtEnd()) {
    SetDeletedRows(false);
    return kOk;
  }
  // The companion's name: the table's, cut (at a character) to leave room for the
  // suffix within the longest identifier: 31 characters, 63 from ODS 13 on.
  constexpr std::string_view kSuffix = "_DELETED";
  const size_t room = (OdsMajor >= 13 ? 63 : 31) - kSuffix.size();
  size_t cut = 0;
  for (size_t characters = 0; cut < name_.size() && characters < room; ++characters) {
    ++cut;
    while (cut < name_.size() && (static_cast<uint8_t>(name_[cut]) & 0xC0) == 0x80) ++cut;
  }
  std::string companion = name_.substr(0, cut);
  // A cut through a doubled apostrophe would leave a lone one.
  size_t quotes = 0;
  while (quotes < companion.size() && companion[companion.size() - 1 - quotes] == '\'') ++quotes;
  if (companion.size() < name_.size() && quotes % 2 != 0) companion.pop_back();
  companion += kSuffix;
  gLog.Printf("Table %s: rows of committed deletes go to %s", name_.c_str(), companion.c_str());

  // The same columns with their types and character sets, without constraints,
  // defaults, domains or computed columns.
  std::vector<FieldInfo> columns;
  std::vector<script::ColumnExtras> extras;
  for (size_t i = 0; i < properties.columns.size(); ++i) {
    if (extras_[i].computed) continue;
    FieldInfo column = properties.columns[i];
    column.notNull = 0;
    column.defaultSource.clear();
    script::ColumnExtras extra = extras_[i];
    extra.domain.clear();
    extra.domainNotNull = false;
    extra.domainDefault.clear();
    extra.identity = script::IdentityKind::kNone;
    columns.push_back(column);
    extras.push_back(std::move(extra));
  }
  const std::string ownName = name_;
  const std::u16string ownStem = stem_;
  name_ = companion;
  stem_ = database_->scriptNames.ClaimTableStem(platform::FromNarrow(script::UndoubleApostrophes(name_)));
  int result = StartScript(database_->batchFiles, platform::ToNarrow(stem_ + u".sql"), &script_);
  bool blobData = false;
  if (result == kOk &&
      WriteStatement(script_, script::TableDefinition(CreateCommand, name_, columns, extras, &blobData)) != kOk)
    result = kWriteFailed;
  if (result == kOk) WriteStatement(script_, "COMMIT;\n");
  if (result == kOk) {
    rowCounter_ = &qyv_gl.DeletedRows;
    result = WriteRows();
    rowCounter_ = &qyv_gl.RowsRecovered;
  }
  name_ = ownName;
  stem_ = ownStem;
  SetDeletedRows(false);
  return result;
}

int CUserTable::WriteIdentityRestarts() {
  std::vector<uint8_t> page;
  bool any = false;
  for (size_t i = 0; i < extras_.size(); ++i) {
    const script::ColumnExtras& extras = extras_[i];
    if (extras.identity == script::IdentityKind::kNone) continue;
    const FieldInfo& column = properties.columns[i];
    const int64_t value = script::GetGeneratorValue(*database_, extras.identityGeneratorId, &page);
    const std::string restart = script::IdentityRestartBlock(
        name_, script::TrimmedName(column.name, sizeof column.name), extras, value);
    if (WriteStatement(script_, script::TermBlock({restart}).Wrap(restart)) != kOk)
      return kWriteFailed;
    any = true;
  }
  if (any && WriteStatement(script_, "COMMIT;\n") != kOk) return kWriteFailed;
  return kOk;
}

int CUserTable::StartNextScript() {
  // A script that could not be written whole ends the table; no next one is begun. A
  // full script is finished beside the rows that go on to the next one.
  if (WriteStatement(script_, "COMMIT;\n") != kOk || !script_.CloseLater(database_->fileCloser) ||
      !database_->fileCloser.AllWritten())
    return kWriteFailed;
  char suffix[24];
  std::snprintf(suffix, sizeof suffix, "_%04llu",
                static_cast<unsigned long long>(rowsWritten_ / kRowsPerScript + 1));
  const std::u16string name =
      database_->scriptNames.ClaimFile(stem_ + platform::FromNarrow(suffix), u".sql");
  // The next script is made on the closer's thread, with its last bytes.
  return StartScript(database_->batchFiles, platform::ToNarrow(name), &script_, true);
}

// What a worker needs of the table to render rows: the table's settings (read only
// while rows are written) and a cursor of its own.
class CUserTable::RowRenderer {
 public:
  RowRenderer(const CUserTable& table, CTable& cursor) : table_(table), cursor_(cursor) {}

  // Walks blocks [first, first + count) of the cursor and renders every row into chunk.
  void Render(uint32_t first, uint32_t count, script::RowChunk& chunk);

 private:
  // Appends the current row's values to chunk.text; false when the row cannot be
  // written whole. kBreak comes back through *result.
  bool RenderRow(script::RowChunk& chunk, bool* repaired, int* result);
  // Records the blob or array value whose id is `id` for the writer; NULL when blobs are
  // not written.
  void AppendBlob(script::RowChunk& chunk, const uint8_t* id, bool array);
  // Appends what the current row reads for a column that its record format lacks (added
  // after the row was written): the default stored for the field when it was added,
  // else NULL, or for a NOT NULL column its default of now.
  void AppendMissingValue(script::RowChunk& chunk, const InsertColumn& insert, bool* repaired);
  // The stored type of a column in the current row's record format (`format`, from
  // RowFormat; nullptr for a table without stored formats), and where its value starts.
  // nullptr when the format does not hold the column's field.
  const FieldDescriptor* StoredDescriptor(const FieldInfo& column, const TableFormat* format,
                                          uint32_t* position) const;
  // Appends a blob value's bytes to the chunk and returns its entry.
  script::RowChunk::Blob& AddBlob(script::RowChunk& chunk, const uint8_t* data, uint32_t size);
  // Reads the blobs [first, chunk.blobs.size()) while the chunk's blob bytes stay within
  // kChunkBlobBytes: the writer has then only to write them, the blob pages are read on
  // the workers, and a page that holds rows and their blobs is read once.
  void ReadRowBlobs(script::RowChunk& chunk, size_t first);

  const CUserTable& table_;
  CTable& cursor_;
};

const FieldDescriptor* CUserTable::RowRenderer::StoredDescriptor(const FieldInfo& column,
                                                                 const TableFormat* format,
                                                                 uint32_t* position) const {
  if (format == nullptr) {
    if (!cursor_.ValuePosition(column, position)) return nullptr;
    return &table_.currentDescriptors_[static_cast<size_t>(&column - cursor_.properties.columns.data())];
  }
  const FieldDescriptor* d = CTable::StoredField(*format, column.fieldId);
  if (d == nullptr || d->dataType == ods::kDtypeUnknown) return nullptr;
  *position = d->offset;
  return d;
}

script::RowChunk::Blob& CUserTable::RowRenderer::AddBlob(script::RowChunk& chunk, const uint8_t* data,
                                                         uint32_t size) {
  script::RowChunk::Blob& blob = chunk.blobs.emplace_back();
  blob.at = chunk.text.size();
  blob.dataAt = chunk.blobData.size();
  blob.dataSize = size;
  if (size > 0) chunk.blobData.insert(chunk.blobData.end(), data, data + size);
  return blob;
}

void CUserTable::RowRenderer::AppendBlob(script::RowChunk& chunk, const uint8_t* id, bool array) {
  if (!table_.blobFolderReady_) {
    chunk.text += "NULL";
    return;
  }
  script::RowChunk::Blob& blob = AddBlob(chunk, nullptr, 0);
  std::memcpy(blob.id, id, sizeof blob.id);
  blob.array = array;
}

void CUserTable::RowRenderer::ReadRowBlobs(script::RowChunk& chunk, size_t first) {
  for (size_t i = first; i < chunk.blobs.size(); ++i) {
    script::RowChunk::Blob& value = chunk.blobs[i];
    if (!value.keyed || value.array) continue;
    if (chunk.blobData.size() >= kChunkBlobBytes) return;
    // One that is damaged, longer than the bytes left or not found is left to the
    // writer, which reads and reports it as it reads every other blob.
    const BlobData* blob =
        cursor_.ReadBlobWithin(value.id, static_cast<uint32_t>(kChunkBlobBytes - chunk.blobData.size()));
    if (blob == nullptr || !blob->complete()) continue;
    value.dataAt = chunk.blobData.size();
    value.dataSize = blob->size();
    chunk.blobData.insert(chunk.blobData.end(), blob->data(), blob->data() + blob->size());
    value.preRead = true;
  }
}

void CUserTable::RowRenderer::AppendMissingValue(script::RowChunk& chunk, const InsertColumn& insert,
                                                 bool* repaired) {
  const FieldInfo& column = cursor_.properties.columns[insert.index];
  const script::ColumnExtras& extras = table_.extras_[insert.index];
  std::string& text = chunk.text;
  const uint8_t* bytes = nullptr;
  const FieldDescriptor* stored = cursor_.MissingFieldDefault(column, &bytes);
  if (stored != nullptr && stored->dataType == ods::kDtypeText && insert.kind != script::ColumnKind::kChar) {
    // The default of a VARCHAR or BLOB column is stored as a text whose every byte the
    // engine keeps, trailing blanks too; a blob's goes to the blob file like any blob.
    if (insert.kind == script::ColumnKind::kBlob) {
      if (!table_.blobFolderReady_) {
        text += "NULL";
        return;
      }
      AddBlob(chunk, bytes, stored->length).keyed = false;
      return;
    }
    if (!script::IsBlobKind(insert.kind)) {
      if (script::AppendColumnText(text, bytes, stored->length, extras) == script::ValueResult::kRepaired)
        *repaired = true;
      return;
    }
  } else if (stored != nullptr && !script::IsStoredBlob(*stored)) {
    // The value the column's default had when the column was added, not the one of now.
    const size_t mark = text.size();
    switch (script::AppendStoredValue(text, *stored, insert.kind, extras, bytes, stored->length, 0)) {
      case script::ValueResult::kRepaired: *repaired = true; return;
      case script::ValueResult::kWritten: return;
      default: break;
    }
    text.resize(mark);
  }
  // No default stored (or none readable): the row reads NULL, which the rebuild can hold
  // only where the column allows it; a NOT NULL column gets its default of now.
  const std::string_view missing = MissingValueText(column, extras);
  text += missing;
  if (sql::EndsInLineComment(missing)) text += '\n';
}

bool CUserTable::RowRenderer::RenderRow(script::RowChunk& chunk, bool* repaired, int* result) {
  *repaired = false;
  if (!cursor_.RecordComplete()) return false;
  std::string& text = chunk.text;
  const TableFormat* format = cursor_.RowFormat();
  const uint8_t* record = cursor_.RecordBuffer();
  const uint32_t length = cursor_.RecordLength();
  bool first = true;
  for (const InsertColumn& insert : table_.insertColumns_) {
    if (BreakRaised()) {
      *result = kBreak;
      return false;
    }
    if (!first) text += ", ";
    first = false;
    const FieldInfo& column = cursor_.properties.columns[insert.index];
    uint32_t position = 0;
    const FieldDescriptor* stored = StoredDescriptor(column, format, &position);
    if (stored == nullptr) {
      // The row's format has no such field: the column was added after the row was written.
      AppendMissingValue(chunk, insert, repaired);
      continue;
    }
    if (cursor_.IsNull(column.fieldId)) {
      text += "NULL";
      continue;
    }
    if (script::IsStoredBlob(*stored)) {
      if (position > length || length - position < 8) return false;
      AppendBlob(chunk, record + position, stored->dataType == ods::kDtypeArray);
      continue;
    }
    switch (script::AppendStoredValue(text, *stored, insert.kind, table_.extras_[insert.index], record, length,
                                      position)) {
      case script::ValueResult::kWritten: break;
      case script::ValueResult::kRepaired: *repaired = true; break;
      case script::ValueResult::kInvalidDate:
        // A nullable column keeps the rest of the row; a NOT NULL one cannot.
        if (column.notNull || table_.extras_[insert.index].domainNotNull) return false;
        text += "NULL";
        break;
      case script::ValueResult::kDamaged: return false;
    }
  }
  return true;
}

void CUserTable::RowRenderer::Render(uint32_t first, uint32_t count, script::RowChunk& chunk) {
  chunk.Clear();
  cursor_.WalkBlocks(first, count);
  int moved = cursor_.MoveFirst(true);
  while (moved != kBreak && !cursor_.AtEnd()) {
    if (BreakRaised()) {
      moved = kBreak;
      break;
    }
    const size_t textMark = chunk.text.size();
    const size_t blobMark = chunk.blobs.size();
    bool repaired = false;
    int result = kOk;
    chunk.text += table_.prefix_;
    const bool complete = RenderRow(chunk, &repaired, &result);
    if (result == kBreak) {
      moved = kBreak;
      break;
    }
    script::RowChunk::Row& row = chunk.rows.emplace_back();
    if (!complete) {
      // No value of a row left out reaches the scripts; the blobs it read before the
      // value that failed still go to the blob files, as when rows were written one by one.
      chunk.text.resize(textMark);
      for (size_t i = blobMark; i < chunk.blobs.size(); ++i) chunk.blobs[i].at = textMark;
    } else {
      chunk.text += kStatementEnd;
      // A row of blobs is told only once its blobs are in (one may read NULL).
      row.allNull = chunk.blobs.size() == blobMark && table_.anyNotNull_ &&
                    table_.AllValuesNull(std::string_view(chunk.text).substr(textMark));
    }
    // The row's values are rendered: the cursor's record may give way to blob records.
    ReadRowBlobs(chunk, blobMark);
    row.end = chunk.text.size();
    row.firstBlob = static_cast<uint32_t>(blobMark);
    row.blobCount = static_cast<uint32_t>(chunk.blobs.size() - blobMark);
    row.complete = complete;
    row.repaired = repaired || cursor_.VersionChainBroken();
    row.record = cursor_.CurrentRecordNumber();
    row.page = cursor_.CurrentPageNumber();
    moved = cursor_.MoveNext(true);
  }
  chunk.versions = cursor_.Versions();
  chunk.result = moved == kBreak || BreakRaised() ? kBreak : kOk;
  cursor_.WalkAllBlocks();
}

int CUserTable::AppendBlob(const script::RowChunk& chunk, const script::RowChunk::Blob& value, uint64_t record) {
  if (!value.keyed) return blobs_.Write(chunk.blobData.data() + value.dataAt, value.dataSize, row_);
  uint64_t key = 0;
  std::memcpy(&key, value.id, sizeof key);
  const script::BlobPlace* written = writtenBlobs_.Find(key);
  // A blob that a worker read is written from its bytes in the chunk.
  const bool preRead = value.preRead && written == nullptr;
  const BlobData* blob = written == nullptr && !preRead ? ReadBlob(value.id) : nullptr;
  // A blob that could not be read is not read again for the next row that names it.
  constexpr uint32_t kUnreadable = UINT32_MAX;
  if ((blob == nullptr && written == nullptr && !preRead) || (written != nullptr && written->file == kUnreadable)) {
    if (written == nullptr) {
      writtenBlobs_.Insert(key, script::BlobPlace{kUnreadable, 0});
      if (blobFolderReady_ && !BreakRaised()) report::Current().IncompleteBlob(properties.relationId, name_.c_str(), record, nullptr);
    }
    row_ += "NULL";
    return kOk;
  }
  if (blob != nullptr && value.array && !ArrayReadable(*blob)) {
    // An array whose descriptor is damaged or whose elements are not all there has no
    // value that can be trusted: NULL, counted as a blob that could not be read.
    writtenBlobs_.Insert(key, script::BlobPlace{kUnreadable, 0});
    if (blobFolderReady_ && !BreakRaised())
      report::Current().IncompleteBlob(properties.relationId, name_.c_str(), record,
                                       blob->complete() ? nullptr : blob->damagedPages().c_str());
    row_ += "NULL";
    return kOk;
  }
  if (blob != nullptr && !blob->complete())
    report::Current().IncompleteBlob(properties.relationId, name_.c_str(), record,
                                     blob->damagedPages().c_str());
  // The record of the blob: written now, or named again when an earlier row wrote it.
  const auto appendCall = [&]() {
    if (written != nullptr) {
      blobs_.AppendCall(*written, row_);
      return kOk;
    }
    script::BlobPlace place;
    const int result = preRead ? blobs_.Write(chunk.blobData.data() + value.dataAt, value.dataSize, row_, &place)
                               : blobs_.Write(blob->data(), blob->size(), row_, &place);
    if (result == kOk) writtenBlobs_.Insert(key, place);
    return result;
  };
  if (!value.array) return appendCall();
  // No SQL statement writes an array, so the row gets NULL and keeps the rest of its
  // values; the array's stored bytes (descriptor and elements) go to the blob file as
  // one record, named in a comment that qyv-rebuild reads to load the array.
  const size_t mark = row_.size();
  row_ += "NULL /* array data: ";
  const int result = appendCall();
  if (result != kOk) return result;
  if (row_.find("*/", mark) != std::string::npos) {
    row_.resize(mark);
    row_ += "NULL";
  } else {
    row_ += " */";
  }
  return kOk;
}

bool CUserTable::AssembleRow(const script::RowChunk& chunk, const script::RowChunk::Row& row, int* result) {
  row_.clear();
  if (!row.complete) {
    for (uint32_t i = 0; i < row.blobCount; ++i) {
      const int r = AppendBlob(chunk, chunk.blobs[row.firstBlob + i], row.record);
      if (r != kOk) *result = r;
      if (r != kOk) break;
    }
    return false;
  }
  const size_t begin = &row == chunk.rows.data() ? 0 : (&row - 1)->end;
  size_t at = begin;
  for (uint32_t i = 0; i < row.blobCount; ++i) {
    const script::RowChunk::Blob& blob = chunk.blobs[row.firstBlob + i];
    row_.append(chunk.text, at, blob.at - at);
    at = blob.at;
    const int r = AppendBlob(chunk, blob, row.record);
    if (r != kOk) {
      *result = r;
      return false;
    }
  }
  row_.append(chunk.text, at, row.end - at);
  return !(anyNotNull_ && AllValuesNull(row_));
}

bool CUserTable::AllValuesNull(std::string_view statement) const {
  // A row whose every value reads NULL although a column may not hold NULL is not a
  // row that was read: its record did not match the table's format.
  std::string_view values = statement;
  values.remove_prefix(std::min(values.size(), prefix_.size()));
  values.remove_suffix(std::min(values.size(), kStatementEnd.size()));
  constexpr std::string_view kNull = "NULL";
  for (size_t i = 0; i < insertColumns_.size(); ++i) {
    if (i != 0) {
      if (values.substr(0, 2) != ", ") return false;
      values.remove_prefix(2);
    }
    if (values.substr(0, kNull.size()) != kNull) return false;
    values.remove_prefix(kNull.size());
  }
  return values.empty();
}

int CUserTable::WriteChunk(const script::RowChunk& chunk) {
  versions_.dead += chunk.versions.dead;
  versions_.limbo += chunk.versions.limbo;
  versions_.broken += chunk.versions.broken;
  // Rows without blobs, whole and not repaired, go to the script as the chunk holds
  // them: a run of such rows in one write.
  size_t runBegin = 0;
  size_t runEnd = 0;
  uint64_t runRows = 0;
  // The rows count as written once their bytes are.
  const auto writeRun = [&]() {
    if (runRows == 0) return true;
    if (!script_.IsOpen() || !script_.Write(chunk.text.data() + runBegin, runEnd - runBegin)) return false;
    rowsWritten_ += runRows;
    *rowCounter_ += runRows;
    runRows = 0;
    return true;
  };
  for (const script::RowChunk::Row& row : chunk.rows) {
    if (BreakRaised()) return writeRun() ? kBreak : kWriteFailed;
    const size_t begin = &row == chunk.rows.data() ? 0 : (&row - 1)->end;
    const bool asRendered = row.complete && row.blobCount == 0 && !row.repaired && !row.allNull;
    if (asRendered) {
      const uint64_t written = rowsWritten_ + runRows;
      if (written > 0 && written % kRowsPerScript == 0) {
        if (!writeRun()) return kWriteFailed;
        if (const int r = StartNextScript(); r != kOk) return r;
      }
      if (runRows == 0) runBegin = begin;
      runEnd = row.end;
      ++runRows;
      continue;
    }
    if (!writeRun()) return kWriteFailed;
    int rowResult = kOk;
    const bool complete = row.blobCount == 0 ? row.complete && !row.allNull : AssembleRow(chunk, row, &rowResult);
    if (rowResult != kOk) return rowResult;
    if (!complete) {
      ++qyv_gl.RowsDamaged;
      report::Current().DamagedRow(properties.relationId, name_.c_str(), row.record, row.page, true);
      continue;
    }
    if (rowsWritten_ > 0 && rowsWritten_ % kRowsPerScript == 0) {
      if (const int r = StartNextScript(); r != kOk) return r;
    }
    const std::string_view statement =
        row.blobCount == 0 ? std::string_view(chunk.text).substr(begin, row.end - begin) : std::string_view(row_);
    if (!script_.IsOpen() || !script_.Write(statement)) return kWriteFailed;
    ++rowsWritten_;
    ++*rowCounter_;
    // A text that damage left ill-formed keeps its row, with U+FFFD in its place;
    // a record whose older versions are lost keeps its newest one.
    if (row.repaired) {
      ++qyv_gl.RowsDamaged;
      report::Current().DamagedRow(properties.relationId, name_.c_str(), row.record, row.page, false);
    }
  }
  if (!writeRun()) return kWriteFailed;
  return chunk.result;
}

int CUserTable::RenderAndWriteRows(unsigned jobs) {
  // The walk goes in ranges of blocks, the same ranges whatever the number of workers.
  const uint32_t blocks = properties.blockCount();
  const uint32_t chunks = (blocks + kBlocksPerChunk - 1) / kBlocksPerChunk;
  versions_ = VersionCounts();
  if (jobs > chunks) jobs = chunks;
  // Workers each have a cursor of their own on a copy of the table's properties.
  std::vector<std::unique_ptr<CTable>> cursors;
  if (jobs > 1) {
    for (unsigned w = 0; w < jobs; ++w) {
      auto cursor = std::make_unique<CTable>();
      cursor->properties = properties;
      cursor->SetDeletedRows(DeletedRows());
      if (cursor->Open(Database()) != kOk) break;
      cursors.push_back(std::move(cursor));
    }
    if (cursors.size() != jobs) cursors.clear();
  }
  if (cursors.empty()) {
    RowRenderer renderer(*this, *this);
    script::RowChunk chunk;
    for (uint32_t i = 0; i < chunks; ++i) {
      renderer.Render(i * kBlocksPerChunk, kBlocksPerChunk, chunk);
      if (const int r = WriteChunk(chunk); r != kOk) return r;
    }
    return kOk;
  }
  std::vector<RowRenderer> renderers;
  renderers.reserve(cursors.size());
  for (const auto& cursor : cursors) renderers.emplace_back(*this, *cursor);
  const uint32_t window = 2 * static_cast<uint32_t>(cursors.size());
  std::vector<script::RowChunk> slots(window);
  return run::RunOrdered(
      static_cast<unsigned>(cursors.size()), chunks, window,
      [&](unsigned worker, uint32_t item, uint32_t slot) {
        renderers[worker].Render(item * kBlocksPerChunk, kBlocksPerChunk, slots[slot]);
      },
      [&](uint32_t, uint32_t slot) { return WriteChunk(slots[slot]); });
}

int CUserTable::WriteRows() {
  rowsWritten_ = 0;
  if (script::HoldsNoRows(options_.kind)) {
    gLog.Printf("Table %s keeps no rows in the database file: none written", name_.c_str());
    return script_.Close() ? kOk : kWriteFailed;
  }
  int moved = MoveFirst(true);
  if (moved == kBreak) return kBreak;
  // A table whose every version was passed over ends here, with what the walk met.
  versions_ = Versions();
  gLog.Log("processing row...");
  if (AtEnd()) return script_.Close() ? kOk : kWriteFailed;

  // The INSERT prefix and the columns it names.
  insertColumns_.clear();
  prefix_ = "INSERT INTO " + script::DoubleQuotedCursorName(name_) + " (";
  uint32_t maxFieldId = 0;
  for (uint32_t i = 0; i < properties.columns.size(); ++i) {
    if (BreakRaised()) return kBreak;
    const FieldInfo& column = properties.columns[i];
    if (column.fieldId > maxFieldId) maxFieldId = column.fieldId;
    const script::ColumnKind kind = script::KindOfColumn(column);
    if (kind == script::ColumnKind::kSkip || column.computed) continue;
    if (!insertColumns_.empty()) prefix_ += ", ";
    prefix_ += script::QuoteCursorIdentifier(script::TrimmedName(column.name, sizeof column.name));
    insertColumns_.push_back({i, kind});
  }
  prefix_ += ")";
  // Stored values of ALWAYS identity columns go in as they are (a companion table of
  // deleted rows has no identity columns).
  for (const InsertColumn& insert : insertColumns_)
    if (extras_[insert.index].identity == script::IdentityKind::kAlways && !DeletedRows()) {
      prefix_ += " OVERRIDING SYSTEM VALUE";
      break;
    }
  prefix_ += " VALUES (";
  if (insertColumns_.empty()) return script_.Close() ? kOk : kWriteFailed;

  blobFolderReady_ = false;
  if (hasBlobData_ && BlobFolderReady && !BlobFolder.empty()) {
    const std::u16string folder = platform::JoinPath(BlobFolder, stem_);
    script::NoteCreatedFolder(folder);
    if (platform::IsLink(folder)) {
      // Blob files are never written through a link to elsewhere.
      const std::string text = "writing " + platform::ToNarrow(folder) +
                               " failed: it is a link to elsewhere, which is not followed";
      gLog.Error(text.c_str());
      run::NoteFailure(text);
      run::MarkFolderIncomplete(text);
      script_.Close();
      return kWriteFailed;
    }
    // A diagnosis writes no blob file, but reads every blob as if it did.
    if (VqInternalData::Diagnose || platform::MakeOwnDirectory(folder)) {
      blobs_.Start(folder, platform::ToNarrow(platform::JoinPath(u"Blob", stem_)));
      writtenBlobs_.Clear();
      blobFolderReady_ = true;
    } else {
      gLog.ErrorValue("CTable::Create: cannot create the blob folder",
                      platform::ToNarrow(folder).c_str());
    }
  }

  // The null-flag area covers every field id of the table.
  properties.nullBytes = static_cast<int32_t>(4 * (maxFieldId / 32 + 1));
  if (properties.formats.empty()) LayoutColumns();
  currentDescriptors_.clear();
  for (const FieldInfo& column : properties.columns)
    currentDescriptors_.push_back(script::DescriptorOfColumn(column));

  anyNotNull_ = false;
  for (const InsertColumn& insert : insertColumns_)
    if (properties.columns[insert.index].notNull || extras_[insert.index].domainNotNull) anyNotNull_ = true;

  int result = RenderAndWriteRows(run::WorkerCount());
  if (result == kBreak) return kBreak;
  if (rowsWritten_ != 0 && WriteStatement(script_, "COMMIT;\n") != kOk && result == kOk)
    result = kWriteFailed;
  return result;
}
