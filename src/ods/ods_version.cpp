/*
 * Turns a major, type and minor into a filled OdsVersion: DescribeOds starts from the struct's
 * defaults and lets the helpers overwrite what differs for the family and major. The helpers build
 * on one another, so their order matters. CurrentOds keeps one such description for the run
 * state's numbers, and the page scan and inventory check consult it.
 */
#include "ods/ods_version.h"

#include <cstdio>

#include "ods/layout.h"
#include "ods/page_size_probe.h"
#include "run/run_state.h"

namespace ods {
namespace {

// The highest minor version described for ODS 13; a higher one is read by its rules.
constexpr uint16_t kNewestOds13Minor = 1;
// Long run controls and unpacked records come with this minor of ODS 13.
constexpr uint16_t kLongRunsOds13Minor = 1;

// Firebird ODS 12 and later.
void DescribeFirebird12(OdsVersion* v) {
  v->headerMinorAt = kHeaderOdsMinorAt12;
  v->headerEntriesAt = kHeaderEntriesAt12;
  v->headerEndAt = kHeaderEndAt12;
  v->pagesOwnNumbers = true;
  v->longTransactions = true;
  v->generatorValuesAt = kGeneratorValuesAt12;
  v->descriptorForm = DescriptorForm::kCounted;
  v->systemLayout = SystemLayoutRule::kEngineAlignment;
  v->nullAreaByFieldCount = true;
}

// Expects DescribeFirebird12 to have run, since it replaces only part of what that set. Minor 0
// keeps classic compression, minor 1 gets long runs, and minor 2 gets them too but is also marked
// newerMinor.
void DescribeFirebird13(OdsVersion* v) {
  v->headerEntriesAt = kHeaderEntriesAt13;
  v->nameLength = kNameLength13;
  v->nameCharset = kCharsetUtf8;
  v->catalog13 = true;
  if (v->minor >= kLongRunsOds13Minor) {
    v->compression = Compression::kLongRuns;
    v->unpackedRecordFlag = kRecordNotPacked;
  }
  v->newerMinor = v->minor > kNewestOds13Minor;
}

// The older versions' header entries, walked by kind.
void DescribeOlderHeader(OdsVersion* v) {
  v->fileEntryKind = kHeaderEntryFileOld;
  v->lastPageEntryKind = kHeaderEntryLastPageOld;
}

// Before ODS 10 the user relations follow the system relations of the version.
uint16_t FirstUserRelation(uint8_t major) {
  // Only the major counts here, not the family; any major other than these two gets the last
  // value.
  if (major == kOdsMajor8) return kFirstUserRelationOds8;
  if (major == kOdsMajor9) return kFirstUserRelationOds9;
  return kFirstUserRelationOds10;
}

void DescribeInterBase(OdsVersion* v) {
  // Separate tests, not a chain: a major past several thresholds collects the changes of each.
  if (v->major >= kInterBaseOwnRecordCountMajor) {
    v->recordsPerPageUnit = kRecordsPerPageUnitInterBase13;
    v->systemFormatsStored = true;
  }
  if (v->major >= kInterBaseBlobPagesMajor) v->blobRecordPages = true;
  if (v->major >= kInterBaseLongHeaderMajor) {
    v->headerEntriesAt = kHeaderEntriesAtInterBase16;
    v->longHeaderTransactions = true;
    v->headerNextTransactionAt = kHeaderNextTransactionAtInterBase16;
    v->secondaryDataPageFlag = kDataPageSecondaryInterBase16;
  }
}

}  // namespace

OdsVersion DescribeOds(uint8_t major, uint8_t type, uint16_t minor) {
  OdsVersion v;
  v.major = major;
  v.type = type;
  v.minor = minor;
  v.firebird = type == kOdsTypeFirebird;
  v.known = KnownOdsVersion(major, type);
  // Types other than Firebird get these entry kinds at every major.
  if (!v.firebird || major <= kLastOlderHeaderMajor) DescribeOlderHeader(&v);
  v.firstUserRelation = FirstUserRelation(major);
  if (v.firebird) {
    v.booleanType = true;
    v.blobAlign8 = major >= 11;
    // Major 13 passes both tests, and the later call must win because both set headerEntriesAt.
    if (major >= 12) DescribeFirebird12(&v);
    if (major >= 13) DescribeFirebird13(&v);
  } else if (type == kOdsTypeInterBase) {
    if (major >= 11) {
      v.nameLength = kNameLengthInterBase11;
      v.descriptorForm = DescriptorForm::kWide;
      v.booleanStorageType = kDtypeBooleanInterBase;
    }
    DescribeInterBase(&v);
  }
  return v;
}

// The reference is to one shared object that a later call overwrites once the run state changes;
// copy it to keep a description.
const OdsVersion& CurrentOds() {
  static OdsVersion current = DescribeOds(0, 0, 0);
  if (current.major != OdsMajor || current.type != OdsType || current.minor != OdsMinor)
    current = DescribeOds(OdsMajor, OdsType, OdsMinor);
  return current;
}

void FormatOdsVersion(const OdsVersion& version, char* out, size_t size) {
  std::snprintf(out, size, "ODS %u.%u type %X", version.major, version.minor, version.type);
}

}  // namespace ods
