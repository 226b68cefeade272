// The report as text: the whole of it for report.txt, or the short table that
// qyv-recover prints (the database lines, then one line per table that lost something).
#pragma once
#include <string>

#include "report/recovery_model.h"

namespace report {

std::string RenderText(const Model& model, bool whole);

// Names as the cursor hands them out (apostrophes doubled) made plain again.
std::string PlainName(const std::string& name);
// n with a comma every three digits.
std::string Thousands(uint64_t n);

}  // namespace report
