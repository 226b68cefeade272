// The report as report.html: a page map (one cell per page, coloured by its type and
// by damage, grouped by the relation that owns it, the relation and page named on
// hover) and the table of per-table figures. Self-contained: no file or address
// outside the page is referenced.
#pragma once
#include <string>

#include "report/recovery_model.h"

namespace report {

std::string RenderHtml(const Model& model);

}  // namespace report
