#include "plugin/recovery_driver.h"

#include <memory>
#include <string>

#include "log/log.h"
#include "ods/file_kind.h"
#include "ods/header_page.h"
#include "ods/layout.h"
#include "ods/ods_version.h"
#include "ods/page_size_probe.h"
#include "platform/codepage.h"
#include "platform/error_text.h"
#include "platform/file.h"
#include "platform/paths.h"
#include "plugin/companion.h"
#include "plugin/output_target.h"
#include "plugin/report.h"
#include "run/file_settings.h"
#include "run/outcome.h"
#include "run/run_state.h"
#include "script/passes/database.h"
#include "script/text/folder_record.h"
#include "script/text/sql_text.h"

namespace {

std::string Narrow(const std::u16string& text) { return platform::ToNarrow(text); }

// The recovery context of one run; cleaned up exactly once on every way out.
class RunContext {
 public:
  RunContext() : database_(std::make_unique<CDatabase>()) {}
  ~RunContext() {
    try {
      Cleanup();
    } catch (...) {
    }
  }
  CDatabase& database() { return *database_; }
  void Cleanup() {
    if (cleaned_) return;
    cleaned_ = true;
    database_->Cleanup();
  }

 private:
  std::unique_ptr<CDatabase> database_;
  bool cleaned_ = false;
};

// Opens the log for this run: the machine-information block twice, then the log's name.
// An empty log path closes a log left open by an earlier run, so nothing is written.
void OpenRunLog() {
  if (VqInternalData::LogPath.empty()) {
    gLog.Close();
    return;
  }
  const std::string path = Narrow(VqInternalData::LogPath);
  gLog.OpenWithMachineInfo(path.c_str());
  gLog.Enable();
  gLog.WriteMachineInfo();
  gLog.LogValue("Log file name:", path.c_str());
}

// Reads the on-disk structure version from the header of the open input file. Bytes a
// short file does not hold read as zero.
void ProbeHeader(platform::File& file) {
  unsigned char header[ods::kHeaderEntriesAt13 + 8] = {};  // up to the first ODS 13 entry
  size_t got = 0;
  file.ReadAt(0, header, sizeof(header), &got);
  ods::ReadOdsVersion(header, sizeof(header), &OdsMajor, &OdsType, &OdsMinor);
  const ods::OdsVersion& version = ods::CurrentOds();
  if (version.known) {
    if (version.newerMinor) {
      char text[48];
      ods::FormatOdsVersion(version, text, sizeof text);
      gLog.Printf("%s is newer than the versions known: read by the rules of its newest minor "
                  "version", text);
    }
    return;
  }
  // A damaged header: pages that store their own numbers are Firebird's structure 12
  // or 13.
  const int64_t size = file.Size();
  const ods::PageSizeProbe probe = ods::ProbePageSize(file, size > 0 ? static_cast<uint64_t>(size) : 0);
  if (!probe.ownNumbers) {
    gLog.Printf("ODS version %d type %X of the header is not known; kept", OdsMajor, OdsType);
    return;
  }
  const uint8_t major = ods::ProbeFirebirdMajor(file, probe.pageSize, header, sizeof header);
  gLog.Printf("ODS version %d type %X of the header is not known; the pages store their own numbers: "
              "ODS %d type 80 is used", OdsMajor, OdsType, major);
  OdsMajor = major;
  OdsType = ods::kOdsTypeFirebird;
  OdsMinor = 0;
}

// Records a failure of the run: the log line and the text hosts print beside the code.
void RunFailure(const std::string& text) {
  gLog.Error(text.c_str());
  run::NoteFailure(text);
}

// Makes the output folder current, creating it when needed, then creates its Blob
// folder. BlobFolder stays empty when that folder can be neither made nor entered.
// false when an existing Blob is a link to elsewhere, which is never followed.
bool PrepareOutputFolders() {
  if (!platform::SetCurrentDirectoryTo(OutputFolder)) platform::CreateDirectoryAt(OutputFolder);

  const std::u16string blob = platform::JoinPath(OutputFolder, u"Blob");
  if (blob.size() >= static_cast<size_t>(kMaxPath)) {
    gLog.ErrorValue("Blob folder name is too long:", Narrow(blob).c_str());
    return true;
  }
  if (platform::IsLink(blob)) {
    RunFailure(Narrow(blob) + " is a link to elsewhere, which is not followed: remove it or choose another folder");
    return false;
  }
  script::NoteCreatedFolder(blob);
  // A diagnosis writes no blob file, but reads every blob as if it did.
  if (VqInternalData::Diagnose || platform::MakeOwnDirectory(blob)) {
    BlobFolder = blob;
    BlobFolderReady = true;
  } else {
    gLog.ErrorValue("Cannot create the Blob folder:", Narrow(blob).c_str());
  }
  return true;
}

// The input file could not be opened: why, in words.
std::string OpenFailure(const std::u16string& path) {
  const std::string kind = platform::NonRegularKind(path);
  if (!kind.empty()) return Narrow(path) + " is " + kind + ", not a database file";
  return Narrow(path) + ": " + platform::SystemErrorText(platform::LastErrorCode());
}

// The catalog could not be read: when the file is no database at all, what it is.
void ExplainNoCatalog(const std::u16string& path) {
  platform::File file;
  if (!file.OpenRegularForReading(path)) return;
  uint8_t start[4096];
  size_t got = 0;
  file.ReadAt(0, start, sizeof start, &got);
  const int64_t size = file.Size();
  const std::string kind = ods::DescribeNonDatabase(start, got, size > 0 ? static_cast<uint64_t>(size) : 0);
  if (!kind.empty()) RunFailure(Narrow(path) + " is not a database file: " + kind);
}

// The folder's record of the run: started once the folder is known, ended on every way
// out; the folder is marked complete only by Complete().
class FolderRecord {
 public:
  ~FolderRecord() {
    if (!started_) return;
    try {
      run::MarkFolderIncomplete(BreakRaised() ? "the recovery was cancelled before every script was written"
                                              : "the recovery stopped before every script was written");
      Write();
    } catch (...) {
    }
  }
  // Refuses a folder with an earlier run (unless the setting clears it) and starts the
  // record. false with the failure noted.
  bool Start(const std::u16string& folder, const std::u16string& input) {
    folder_ = folder;
    if (script::HoldsEarlierRun(folder)) {
      if (!run::OverwriteEarlierRun) {
        RunFailure(Narrow(folder) + " holds the files of an earlier run; it is used only with --overwrite, "
                   "which removes them first");
        return false;
      }
      std::string error;
      if (!script::ClearEarlierRun(folder, &error)) {
        RunFailure(error);
        return false;
      }
      gLog.Printf("The files of the earlier run in %s were removed", Narrow(folder).c_str());
    } else {
      // The record of a run that wrote no file: replaced.
      std::string ignored;
      script::ClearEarlierRun(folder, &ignored);
    }
    if (!script::StartFileList(folder)) {
      RunFailure("cannot create " + Narrow(platform::JoinPath(folder, std::u16string(script::kFolderFilesName))) +
                 ": " + platform::SystemErrorText(platform::LastErrorCode()));
      return false;
    }
    state_.source = platform::ToUtf8(input);
    state_.hasSourceId = platform::IdentityOf(input, &state_.sourceId);
    state_.reason = "the recovery is running, or was stopped before its end";
    started_ = true;
    if (!script::WriteFolderState(folder, state_)) {
      RunFailure("cannot write " + Narrow(platform::JoinPath(folder, std::u16string(script::kFolderStateName))));
      return false;
    }
    return true;
  }
  bool Complete() {
    run::MarkFolderComplete();
    return Write();
  }

 private:
  bool Write() {
    started_ = false;
    script::EndFileList();
    const run::FolderState& now = run::RebuildFolderState();
    state_.complete = now.complete;
    state_.reason = now.reason;
    state_.finalDialect = script::DialectOneAfterRebuild ? 1 : 0;
    return script::WriteFolderState(folder_, state_);
  }

  std::u16string folder_;
  script::FolderState state_;
  bool started_ = false;
};

}  // namespace

int32_t RunRecovery(const char16_t* input, const char16_t* output) {
  if (input == nullptr || output == nullptr || input[0] == 0 || output[0] == 0) return kBadArgument;
  std::u16string inputPath(input);
  inputPath.pop_back();  // the extra character the host appends
  if (inputPath.empty()) return kBadArgument;
  const std::u16string outputPath(output);

  qyv_gl.ResetCounters();
  run::ResetOutcome();
  OpenRunLog();
  CTable::ResetRecordsDecoded();
  gLog.Enable();
  gLog.Log("SA FileRecover start");
  const std::string narrowInput = Narrow(inputPath);
  gLog.Printf("File_Start: %s", narrowInput.c_str());

  qyv_gl.ResetProgress();
  InputPath = inputPath;
  qyv_gl.ReportFileName = InputPath.c_str();
  StartRunReport();

  if (inputPath.size() >= static_cast<size_t>(kMaxPath)) {
    gLog.ErrorValue("Input path is too long:", narrowInput.c_str());
    return kBadArgument;
  }
  if (outputPath.size() >= static_cast<size_t>(kMaxPath)) {
    gLog.ErrorValue("Output path is too long:", Narrow(outputPath).c_str());
    return kNameTooLong;
  }

  OutputTarget target;
  const int32_t decided =
      DecideOutputTarget(outputPath, inputPath, VqInternalData::OutputFormat, &target);
  if (decided == kNameTooLong) {
    gLog.Error("Output file name is too long");
    return kNameTooLong;
  }
  if (decided != kOk) {
    gLog.Error("Unable to create output file");
    return kBadArgument;
  }
  OutputFolder = target.folder;
  gLog.Printf("out_file_name: %s", Narrow(target.name).c_str());

  BlobFolder.clear();
  BlobFolderReady = false;
  const int32_t loaded = LoadCompanion();
  if (loaded != kOk) return loaded;

  qyv_gl.PostStatus(kStatusPass1);
  qyv_gl.SetStatusText("Starting recover");
  gLog.LogValue("Log file name:", Narrow(VqInternalData::LogPath).c_str());
  const std::u16string startDirectory = platform::CurrentDirectory();
  gLog.LogValue("Input file:", narrowInput.c_str());
  gLog.LogValue("Output file:", Narrow(outputPath).c_str());

  {
    platform::File file;
    if (platform::IsDirectory(inputPath) ||
        !file.OpenRegularForReading(inputPath)) {
      run::NoteFailure(OpenFailure(inputPath));
      gLog.Error("Cannot physically open file!");
      gLog.Log(run::FailureText().c_str());
      return kReadFailed;
    }
    const int64_t size = file.Size();
    gLog.Printf("File opened successfully h = 0x%x", static_cast<unsigned>(file.NativeHandle()));
    gLog.Printf("Input file size: [%lld]", static_cast<long long>(size));
    if (file.HeldByAnotherProcess())
      gLog.Printf("Warning: %s is held open by a running database engine; what the engine has not "
                  "written yet is not in the file, so the recovered state may be incomplete",
                  narrowInput.c_str());
    ProbeHeader(file);
    gLog.Printf("ODS_Version is %d.%d type = %X", OdsMajor, OdsMinor, OdsType);
  }
  qyv_gl.SetProgress(2.0f);

  FolderRecord record;
  if (!record.Start(OutputFolder, inputPath)) return kBadArgument;
  RunContext run;
  if (!PrepareOutputFolders()) return kBadArgument;
  qyv_gl.PostStatus(kStatusDone);
  qyv_gl.PostStatus(kStatusPass2);

  if (run.database().OpenAllSystemTables(inputPath.c_str(), outputPath.c_str()) != kOk) {
    // The report still shows what the pages are.
    CollectRunFigures(run.database());
    FinishRunReport(kNoCatalog);
    run.Cleanup();
    gLog.Error("Cannot find any info in a database!");
    ExplainNoCatalog(inputPath);
    run::MarkFolderIncomplete("the catalog of the database could not be read");
    return kNoCatalog;
  }
  gLog.Log("Database was Opened!");
  CollectRunFigures(run.database());
  qyv_gl.SetProgress(5.0f);

  const int32_t created = run.database().CreateScripts();
  const int32_t ended = created == kWriteFailed || created == kNoCatalog ? created
                        : created == kBreak || BreakRaised()            ? kBreak
                                                                        : kOk;
  FinishRunReport(ended);
  if (ended != kOk) return ended;

  qyv_gl.PostStatus(kStatusDone);
  qyv_gl.PostStatus(kStatusPass3);
  qyv_gl.SetProgress(98.0f);
  gLog.Log("Cleaning up database...");
  run.Cleanup();
  gLog.Printf("Records decoded: %llu", static_cast<unsigned long long>(CTable::RecordsDecoded()));
  // Every script is closed and under its own name: only now is the folder complete.
  if (!run::FailureText().empty() || !record.Complete()) {
    platform::SetCurrentDirectoryTo(startDirectory);
    run::NoteFailure("cannot mark the folder complete");
    return kWriteFailed;
  }
  platform::SetCurrentDirectoryTo(startDirectory);
  gLog.Log("Cleaning done!");
  qyv_gl.PostStatus(kStatusDone);
  qyv_gl.ReportProgress("Recovery complete", 100);
  return kOk;
}
