// The donor: another copy of the same database (older, restored from a backup, or made
// from the user's DDL) named by the host. Its catalog supplies what the damaged one lost:
// a system table of the damaged file that holds fewer readable rows than the donor's
// takes the donor's rows (names, domains, constraints, indices, sources), read from the
// donor's own file. The damaged file's own formats still decide how its records are
// decoded; the donor's formats are only candidates that the records must confirm.
#include <cstring>
#include <memory>
#include <string>

#include "catalog/catalog.h"
#include "catalog/format_check.h"
#include "log/log.h"
#include "ods/header_page.h"
#include "ods/layout.h"
#include "ods/ods_version.h"
#include "platform/codepage.h"
#include "platform/file.h"
#include "run/run_state.h"

namespace {

// Tables that describe one file, never another copy: its formats, files and
// transactions.
bool FileOwnTable(uint16_t id) {
  return id == catalog::kRelFormats || id == catalog::kRelFiles || id == catalog::kRelTransactions;
}

// The version the header of `path` states; false when it cannot be read.
bool HeaderVersion(const std::u16string& path, uint8_t* major, uint8_t* type, uint16_t* minor) {
  platform::File file;
  if (!file.OpenRegularForReading(path)) return false;
  uint8_t header[ods::kHeaderEntriesAt13 + 8] = {};
  size_t got = 0;
  if (!file.ReadAt(0, header, sizeof header, &got) || got < 64) return false;
  ods::ReadOdsVersion(header, sizeof header, major, type, minor);
  return true;
}

}  // namespace

void CSysTable::TakeRowsOf(CSysTable& donor) {
  // Buffers for the donor's page size; blobs and back versions come from its file.
  CTable::Open(donor.Database());
  pageCopy_ = donor.pageCopy_;
  properties.blocks = donor.properties.blocks;
  properties.columns = donor.properties.columns;
  properties.nullBytes = donor.properties.nullBytes;
  properties.formats = donor.properties.formats;
  properties.formatsExact = donor.properties.formatsExact;
  ResetPageCursor();
  currentPage = nullptr;
  atEnd = false;
}

int CCatalog::OpenDonor() {
  const std::u16string& path = VqInternalData::MetadataPath;
  if (path.empty() || !loadDonor_) return kOk;
  const std::string narrow = platform::ToNarrow(path);
  uint8_t major = 0, type = 0;
  uint16_t minor = 0;
  if (!HeaderVersion(path, &major, &type, &minor)) {
    gLog.ErrorValue("The donor database cannot be read:", narrow.c_str());
    return kOk;
  }
  uint8_t ownMajor = 0, ownType = 0;
  uint16_t ownMinor = 0;
  const bool ownKnown = HeaderVersion(inputPath, &ownMajor, &ownType, &ownMinor) &&
                        ods::DescribeOds(ownMajor, ownType, ownMinor).known;
  if (major != OdsMajor || type != OdsType || (ownKnown && minor != OdsMinor)) {
    gLog.Printf("The donor %s is of ODS %u.%u type %X, the database of ODS %u.%u type %X: it is not used",
                narrow.c_str(), major, minor, type, OdsMajor, OdsMinor, OdsType);
    return kOk;
  }
  // A damaged header tells no minor version; the donor's is the database's.
  if (!ownKnown) OdsMinor = minor;
  gLog.Printf("Donor database: %s", narrow.c_str());
  donor_ = std::make_unique<CCatalog>();
  donor_->loadDonor_ = false;
  const int r = donor_->OpenAllSystemTables(path.c_str(), u"");
  if (r == kBreak) return kBreak;
  if (r != kOk) {
    gLog.Printf("The donor's catalog cannot be read (%d): it is not used", r);
    donor_.reset();
  }
  return kOk;
}

int CCatalog::ApplyDonor() {
  if (!donor_) return kOk;
  bool describing = false;
  for (uint16_t id = catalog::kFirstSystemRelation;
       id < catalog::kFirstSystemRelation + catalog::kSystemTableCount; ++id) {
    if (FileOwnTable(id)) continue;
    CSysTable& own = *SystemTable(id);
    CSysTable& theirs = *donor_->SystemTable(id);
    const int64_t ownRows = own.CountRows();
    const int64_t donorRows = theirs.CountRows();
    if (ownRows == kBreak || donorRows == kBreak) return kBreak;
    if (ownRows >= donorRows) continue;
    gLog.Printf("%s: %lld readable rows, the donor's %lld: the donor's rows are used", own.properties.name,
                static_cast<long long>(ownRows), static_cast<long long>(donorRows));
    own.TakeRowsOf(theirs);
    donorTables_.set(id);
    if (id == catalog::kRelFields || id == catalog::kRelRelationFields) describing = true;
  }
  if (describing) {
    // The catalog's description of itself was damaged: every system table is laid out
    // as the donor's (the same version lays them out the same).
    for (uint16_t id = catalog::kFirstSystemRelation;
         id < catalog::kFirstSystemRelation + catalog::kSystemTableCount; ++id) {
      if (donorTables_.test(id)) continue;
      CSysTable& own = *SystemTable(id);
      const CSysTable& theirs = *donor_->SystemTable(id);
      own.properties.columns = theirs.properties.columns;
      own.properties.nullBytes = theirs.properties.nullBytes;
      own.properties.formats = theirs.properties.formats;
      own.properties.formatsExact = theirs.properties.formatsExact;
    }
    gLog.Printf("The system tables are laid out as the donor's");
  }
  return kOk;
}

void CCatalog::CheckSystemLayouts() {
  if (selfDescriptionWhole_ || ods::CurrentOds().systemLayout != ods::SystemLayoutRule::kEngineAlignment) return;
  if (donorTables_.test(catalog::kRelFields) || donorTables_.test(catalog::kRelRelationFields)) return;
  constexpr uint32_t kSample = 16;
  for (uint16_t id = catalog::kFirstSystemRelation;
       id < catalog::kFirstSystemRelation + catalog::kSystemTableCount; ++id) {
    CSysTable& table = *SystemTable(id);
    if (donorTables_.test(id)) continue;
    const uint32_t length = table.LayOut();
    uint32_t rows = 0, fitting = 0;
    for (int r = table.MoveFirst(true); r >= 0 && !table.AtEnd() && rows < kSample; r = table.MoveNext(true)) {
      ++rows;
      const uint32_t got = table.RecordLength();
      if (got == length || (catalog::RecordsMayEndEarly() && got < length)) ++fitting;
    }
    if (fitting == rows) continue;
    gLog.Error((std::string(table.properties.name) + ": " + std::to_string(rows - fitting) + " of " +
                std::to_string(rows) + " records are not of the length of its layout (" + std::to_string(length) +
                "), which the damaged catalog could not describe: its rows are not read")
                   .c_str());
    table.properties.unreadableFormats.set();
  }
}

bool CCatalog::DefinitionsFromDonor() const {
  return donorTables_.test(catalog::kRelRelations) || donorTables_.test(catalog::kRelRelationFields) ||
         donorTables_.test(catalog::kRelFields);
}

void CCatalog::AddDonorFormats(uint32_t relationId, const std::string& name, std::vector<TableFormat>* out) {
  if (!donor_) return;
  // The donor's relation of that id must be the same table.
  uint8_t key[16] = {};
  ods::Put64(key, relationId);
  if (donor_->m_RDB$RELATIONS.Locate(CRdbRELATIONS::kRelationId, key, true) != kOk) return;
  if (donor_->m_RDB$RELATIONS.ReadText(CRdbRELATIONS::kRelationName) != name) return;
  TableProperties found;
  if (donor_->m_RDB$FORMATS.GetTableFormat(relationId, found) != kOk) return;
  for (TableFormat& format : found.formats) out->push_back(std::move(format));
}
