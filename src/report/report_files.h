// Writes the report files of a run into the rebuild folder: report.json, report.txt and
// report.html.
#pragma once
#include <string>

#include "report/recovery_model.h"

namespace report {

// False when a file could not be written whole (logged with its name).
bool WriteReportFiles(const Model& model, const std::u16string& folder);

}  // namespace report
