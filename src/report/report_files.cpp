#include "report/report_files.h"

#include "log/log.h"
#include "platform/codepage.h"
#include "platform/file.h"
#include "platform/paths.h"
#include "report/report_html.h"
#include "report/report_json.h"
#include "report/report_text.h"

namespace report {
namespace {

// Writes `text` under a temporary name and renames it to `path` once whole, as every file
// of the folder; an existing link of either name is never followed.
bool WriteWhole(const std::u16string& path, const std::string& text) {
  const std::u16string part = path + u".part";
  bool ok = !platform::IsLink(path);
  if (ok && (platform::IsLink(part) || platform::FileExists(part))) platform::DeleteFileAt(part);
  platform::File file;
  ok = ok && file.CreateExclusive(part) && file.Write(text.data(), text.size());
  file.Close();
  ok = ok && platform::RenameReplacing(part, path);
  if (!ok) gLog.ErrorValue("The report file cannot be written:", platform::ToNarrow(path).c_str());
  return ok;
}

}  // namespace

bool WriteReportFiles(const Model& model, const std::u16string& folder) {
  bool ok = WriteWhole(platform::JoinPath(folder, u"report.json"), RenderJson(model));
  ok = WriteWhole(platform::JoinPath(folder, u"report.txt"), RenderText(model, true)) && ok;
  ok = WriteWhole(platform::JoinPath(folder, u"report.html"), RenderHtml(model)) && ok;
  return ok;
}

}  // namespace report
