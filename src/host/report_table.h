// Prints the plug-in's recovery report as a table.
#pragma once
#include <string>

namespace host {

// The four parallel null-terminated arrays of RecoveryReport: row 0 holds the file name
// and the quality level, the rows after it one label and count each.
std::string FormatReport(const char16_t* const* labels, const char16_t* const* values,
                         const char16_t* const* levels);

// True when the report's quality level (row 0 of the third array) says that damage
// was met: any level below the best, 3.
bool ReportLosses(const char16_t* const* levels);

// The count of the report row labelled `label`; 0 when the report has no such row (the
// plug-in leaves out the counts that are 0) or its value is no number.
long long ReportCount(const char16_t* const* labels, const char16_t* const* values,
                      const char16_t* label);

}  // namespace host
