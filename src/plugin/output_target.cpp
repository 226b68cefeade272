/*
 * Turns the host's output argument into a folder and a name. For an existing folder it proves by a
 * trial file that the run can write there, trying the input's own name first and then the same
 * name with (2). Any other path is only split into its parts, and nothing is created for it.
 * Results leave through the pointers, and the probed name is set only together with kOk.
 */
#include "plugin/output_target.h"

#include "platform/file.h"
#include "platform/paths.h"
#include "run/result_codes.h"

namespace {

enum class CreateResult { kCreated, kDenied, kFailed };

// Creates path as a new file and deletes it again: can the run write under this name?
CreateResult TryCreate(const std::u16string& path) {
  platform::File file;
  // kCreateNew refuses a name that is already taken, so the delete below can only hit the file
  // made here.
  if (file.Open(path, platform::Access::kReadWrite, platform::Disposition::kCreateNew)) {
    file.Close();
    platform::DeleteFileAt(path);
    return CreateResult::kCreated;
  }
  // Denied ends the probe at once; kFailed, which a taken name can give, lets the caller try
  // further.
  return platform::LastErrorKind() == platform::ErrorKind::kAccessDenied ? CreateResult::kDenied
                                                                          : CreateResult::kFailed;
}

bool Exists(const std::u16string& path) {
  platform::File file;
  return file.Open(path, platform::Access::kRead, platform::Disposition::kOpenExisting);
}

bool TooLong(const std::u16string& path) { return path.size() > static_cast<size_t>(kMaxPath); }

std::u16string WithSeparator(const std::u16string& folder) {
  // An empty folder stays empty: a separator alone would turn a relative name into one at the
  // root.
  if (folder.empty() || platform::IsSeparator(folder.back())) return folder;
  return folder + platform::Separator();
}

}  // namespace

int32_t ProbeOutputName(const std::u16string& folder, const std::u16string& inputPath,
                        const std::u16string& format, std::u16string* name) {
  const platform::PathParts input = platform::SplitPath(inputPath);
  // Input a.fdb with format ".sql" gives a.sql, then a(2).sql; with ".*" it gives a.fdb, then
  // a(2).fdb.
  const std::u16string extension = format == u".*" ? input.extension : format;
  const std::u16string stem = WithSeparator(folder) + input.name;

  const std::u16string first = stem + extension;
  if (TooLong(first)) return kNameTooLong;
  switch (TryCreate(first)) {
    case CreateResult::kCreated: *name = first; return kOk;
    case CreateResult::kDenied: return kBadArgument;
    case CreateResult::kFailed: break;
  }

  const std::u16string second = stem + u"(2)" + extension;
  if (TooLong(second)) return kNameTooLong;
  switch (TryCreate(second)) {
    case CreateResult::kCreated: *name = second; return kOk;
    case CreateResult::kDenied: return kBadArgument;
    case CreateResult::kFailed: break;
  }
  // Numbering stops at (2): when that name is taken as well it is still returned, and only a name
  // that neither exists nor can be created is an error.
  if (!Exists(second)) return kBadArgument;
  *name = second;
  return kOk;
}

int32_t DecideOutputTarget(const std::u16string& outputPath, const std::u16string& inputPath,
                           const std::u16string& format, OutputTarget* target) {
  if (platform::IsDirectory(outputPath)) {
    const int32_t probed = ProbeOutputName(outputPath, inputPath, format, &target->name);
    if (probed != kOk) return probed;
    target->folder = outputPath;
    return kOk;
  }
  target->name = outputPath;
  target->folder = platform::SplitPath(outputPath).folder;
  // A bare file name: its folder is the current directory, not the root of the file system.
  if (target->folder.empty()) target->folder = WithSeparator(platform::CurrentDirectory());
  return kOk;
}
