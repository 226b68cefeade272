#include "script/rows/table_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "log/log.h"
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
#include "script/text/source_text.h"
#include "script/text/sql_text.h"
#include "script/passes/table_definition.h"
#include "script/passes/type_text.h"
#include "sql/lexer.h"

namespace {

// Rows per script: a table's rows go to <table>.sql, <table>_0002.sql, ...
constexpr uint64_t kRowsPerScript = 1000;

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
  const bool script = script_.Close();
  return blobs_.Close() && script;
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
  report::Current().TableWritten(properties.relationId, name_.c_str(), rowsWritten_, Versions().NotTaken());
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
  const VersionCounts& versions = Versions();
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
  // A script that could not be written whole ends the table; no next one is begun.
  if (CommitAndClose(script_) != kOk) return kWriteFailed;
  char suffix[24];
  std::snprintf(suffix, sizeof suffix, "_%04llu",
                static_cast<unsigned long long>(rowsWritten_ / kRowsPerScript + 1));
  const std::u16string name =
      database_->scriptNames.ClaimFile(stem_ + platform::FromNarrow(suffix), u".sql");
  return StartScript(database_->batchFiles, platform::ToNarrow(name), &script_);
}

const FieldDescriptor* CUserTable::StoredDescriptor(const FieldInfo& column, const TableFormat* format,
                                                    uint32_t* position) {
  if (format == nullptr) {
    if (!ValuePosition(column, position)) return nullptr;
    return &currentDescriptors_[static_cast<size_t>(&column - properties.columns.data())];
  }
  const FieldDescriptor* d = StoredField(*format, column.fieldId);
  if (d == nullptr || d->dataType == ods::kDtypeUnknown) return nullptr;
  *position = d->offset;
  return d;
}

int CUserTable::AppendBlob(const uint8_t* id, bool array) {
  uint64_t key = 0;
  std::memcpy(&key, id, sizeof key);
  const auto written = blobFolderReady_ ? writtenBlobs_.find(key) : writtenBlobs_.end();
  const BlobData* blob =
      blobFolderReady_ && written == writtenBlobs_.end() ? ReadBlob(id) : nullptr;
  // A blob that could not be read is not read again for the next row that names it.
  constexpr uint32_t kUnreadable = UINT32_MAX;
  if ((blob == nullptr && written == writtenBlobs_.end()) ||
      (written != writtenBlobs_.end() && written->second.file == kUnreadable)) {
    if (blobFolderReady_ && written == writtenBlobs_.end()) {
      writtenBlobs_.emplace(key, script::BlobPlace{kUnreadable, 0});
      if (!BreakRaised()) report::Current().IncompleteBlob(properties.relationId, name_.c_str(), CurrentRecordNumber(), nullptr);
    }
    row_ += "NULL";
    return kOk;
  }
  if (blob != nullptr && !blob->complete())
    report::Current().IncompleteBlob(properties.relationId, name_.c_str(), CurrentRecordNumber(),
                                     blob->damagedPages().c_str());
  // The record of the blob: written now, or named again when an earlier row wrote it.
  const auto appendCall = [&]() {
    if (written != writtenBlobs_.end()) {
      blobs_.AppendCall(written->second, row_);
      return kOk;
    }
    script::BlobPlace place;
    const int result = blobs_.Write(blob->data(), blob->size(), row_, &place);
    if (result == kOk) writtenBlobs_.emplace(key, place);
    return result;
  };
  if (!array) return appendCall();
  // The engine converts no blob into an array, so the row gets NULL and keeps the rest
  // of its values; the array's data stays in the blob file, named in a comment.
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

int CUserTable::AppendMissingValue(const InsertColumn& insert) {
  const FieldInfo& column = properties.columns[insert.index];
  const script::ColumnExtras& extras = extras_[insert.index];
  const uint8_t* bytes = nullptr;
  const FieldDescriptor* stored = MissingFieldDefault(column, &bytes);
  if (stored != nullptr && stored->dataType == ods::kDtypeText && insert.kind != script::ColumnKind::kChar) {
    // The default of a VARCHAR or BLOB column is stored as a text whose every byte the
    // engine keeps, trailing blanks too; a blob's goes to the blob file like any blob.
    if (insert.kind == script::ColumnKind::kBlob) {
      if (!blobFolderReady_) {
        row_ += "NULL";
        return kOk;
      }
      return blobs_.Write(bytes, stored->length, row_);
    }
    if (!script::IsBlobKind(insert.kind)) {
      if (script::AppendColumnText(row_, bytes, stored->length, extras) == script::ValueResult::kRepaired)
        rowRepaired_ = true;
      return kOk;
    }
  } else if (stored != nullptr && !script::IsStoredBlob(*stored)) {
    // The value the column's default had when the column was added, not the one of now.
    const size_t mark = row_.size();
    switch (script::AppendStoredValue(row_, *stored, insert.kind, extras, bytes, stored->length, 0)) {
      case script::ValueResult::kRepaired: rowRepaired_ = true; return kOk;
      case script::ValueResult::kWritten: return kOk;
      default: break;
    }
    row_.resize(mark);
  }
  // No default stored (or none readable): the row reads NULL, which the rebuild can hold
  // only where the column allows it; a NOT NULL column gets its default of now.
  const std::string_view missing = MissingValueText(column, extras);
  row_ += missing;
  if (sql::EndsInLineComment(missing)) row_ += '\n';
  return kOk;
}

bool CUserTable::AppendRow(int* result) {
  row_.assign(prefix_);
  rowRepaired_ = false;
  if (!RecordComplete()) return false;
  const TableFormat* format = RowFormat();
  bool first = true;
  for (const InsertColumn& insert : insertColumns_) {
    if (BreakRaised()) {
      *result = kBreak;
      return false;
    }
    if (!first) row_ += ", ";
    first = false;
    const FieldInfo& column = properties.columns[insert.index];
    uint32_t position = 0;
    const FieldDescriptor* stored = StoredDescriptor(column, format, &position);
    if (stored == nullptr) {
      // The row's format has no such field: the column was added after the row was written.
      const int r = AppendMissingValue(insert);
      if (r != kOk) {
        *result = r;
        return false;
      }
      continue;
    }
    if (IsNull(column.fieldId)) {
      row_ += "NULL";
      continue;
    }
    if (script::IsStoredBlob(*stored)) {
      if (position > RecordLength() || RecordLength() - position < 8) return false;
      const int r = AppendBlob(RecordBuffer() + position, stored->dataType == ods::kDtypeArray);
      if (r != kOk) {
        *result = r;
        return false;
      }
      continue;
    }
    switch (script::AppendStoredValue(row_, *stored, insert.kind, extras_[insert.index],
                                      RecordBuffer(), RecordLength(), position)) {
      case script::ValueResult::kWritten: break;
      case script::ValueResult::kRepaired: rowRepaired_ = true; break;
      case script::ValueResult::kInvalidDate:
        // A nullable column keeps the rest of the row; a NOT NULL one cannot.
        if (column.notNull || extras_[insert.index].domainNotNull) return false;
        row_ += "NULL";
        break;
      case script::ValueResult::kDamaged: return false;
    }
  }
  // A row whose every value reads NULL although a column may not hold NULL is not a
  // row that was read: its record did not match the table's format.
  if (AllValuesNull()) {
    for (const InsertColumn& insert : insertColumns_) {
      if (properties.columns[insert.index].notNull || extras_[insert.index].domainNotNull) return false;
    }
  }
  row_ += ");\n";
  return true;
}

bool CUserTable::AllValuesNull() const {
  std::string_view values(row_);
  values.remove_prefix(std::min(values.size(), prefix_.size()));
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

int CUserTable::WriteRows() {
  rowsWritten_ = 0;
  if (script::HoldsNoRows(options_.kind)) {
    gLog.Printf("Table %s keeps no rows in the database file: none written", name_.c_str());
    return script_.Close() ? kOk : kWriteFailed;
  }
  int moved = MoveFirst(true);
  if (moved == kBreak) return kBreak;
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
      writtenBlobs_.clear();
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

  int result = kOk;
  while (!AtEnd()) {
    if (BreakRaised()) return kBreak;
    int rowResult = kOk;
    const bool complete = AppendRow(&rowResult);
    if (rowResult == kBreak) return kBreak;
    if (rowResult != kOk) {
      result = rowResult;
      break;
    }
    if (!complete) {
      ++qyv_gl.RowsDamaged;
      report::Current().DamagedRow(properties.relationId, name_.c_str(), CurrentRecordNumber(), CurrentPageNumber(), true);
    } else {
      if (rowsWritten_ > 0 && rowsWritten_ % kRowsPerScript == 0) {
        result = StartNextScript();
        if (result != kOk) break;
      }
      if (WriteStatement(script_, row_) != kOk) {
        result = kWriteFailed;
        break;
      }
      ++rowsWritten_;
      ++*rowCounter_;
      // A text that damage left ill-formed keeps its row, with U+FFFD in its place;
      // a record whose older versions are lost keeps its newest one.
      if (rowRepaired_ || VersionChainBroken()) {
        ++qyv_gl.RowsDamaged;
        report::Current().DamagedRow(properties.relationId, name_.c_str(), CurrentRecordNumber(), CurrentPageNumber(), false);
      }
    }
    if (MoveNext(true) == kBreak || BreakRaised()) return kBreak;
  }
  if (rowsWritten_ != 0 && WriteStatement(script_, "COMMIT;\n") != kOk && result == kOk)
    result = kWriteFailed;
  return result;
}
