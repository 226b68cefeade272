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

bool WriteWhole(const std::u16string& path, const std::string& text) {
  platform::File file;
  const bool ok = file.Open(path, platform::Access::kWrite, platform::Disposition::kCreateAlways) &&
                  file.Write(text.data(), text.size());
  file.Close();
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
