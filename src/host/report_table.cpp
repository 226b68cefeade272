/*
 * Turns the parallel report arrays into a text table, tells whether the quality level is below the
 * best, and reads the count of a single row. A null label ends the rows, and row 0 is the heading,
 * so the loops over counts start at index 1.
 */
#include "host/report_table.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "platform/console.h"

namespace host {
namespace {

std::string Text(const char16_t* text) { return text != nullptr ? platform::ConsoleText(text) : ""; }

const char* QualityMeaning(const std::string& level) {
  if (level == "3") return "nothing damaged was found, nothing lost";
  if (level == "2") return "damage found, little lost";
  return "heavy losses";
}

// The size test comes before the subtraction, which would wrap round for text longer than width;
// such text comes back uncut.
std::string Pad(const std::string& text, size_t width, bool right) {
  const std::string fill(width > text.size() ? width - text.size() : 0, ' ');
  return right ? fill + text : text + fill;
}

}  // namespace

std::string FormatReport(const char16_t* const* labels, const char16_t* const* values,
                         const char16_t* const* levels) {
  if (labels == nullptr || labels[0] == nullptr) return "No report.\n";
  const std::string level = levels != nullptr ? Text(levels[0]) : "";
  std::string out = "Database: " + Text(labels[0]) + "\n";
  out += "Quality:  " + level + " (" + QualityMeaning(level) + ")\n\n";

  std::vector<std::pair<std::string, std::string>> rows;
  for (size_t i = 1; labels[i] != nullptr; ++i) {
    rows.emplace_back(Text(labels[i]), values != nullptr ? Text(values[i]) : "");
  }
  size_t labelWidth = 6, valueWidth = 5;  // "Object", "Count"
  for (const auto& [label, value] : rows) {
    labelWidth = std::max(labelWidth, label.size());
    valueWidth = std::max(valueWidth, value.size());
  }
  out += Pad("Object", labelWidth, false) + " | " + Pad("Count", valueWidth, true) + "\n";
  // The extra dash on either side stands under the space beside the bar, so the plus sign lines up
  // with it.
  out += std::string(labelWidth + 1, '-') + "+" + std::string(valueWidth + 1, '-') + "\n";
  if (rows.empty()) out += "(nothing recovered)\n";
  for (const auto& [label, value] : rows) {
    out += Pad(label, labelWidth, false) + " | " + Pad(value, valueWidth, true) + "\n";
  }
  return out;
}

bool ReportLosses(const char16_t* const* levels) {
  return levels != nullptr && levels[0] != nullptr && std::u16string_view(levels[0]) != u"3";
}

long long ReportCount(const char16_t* const* labels, const char16_t* const* values,
                      const char16_t* label) {
  if (labels == nullptr || values == nullptr || labels[0] == nullptr) return 0;
  for (size_t i = 1; labels[i] != nullptr; ++i) {
    // A row with a null value is passed over, and a later row with the same label can still
    // answer.
    if (std::u16string_view(labels[i]) != label || values[i] == nullptr) continue;
    long long count = 0;
    for (const char16_t* c = values[i]; *c != 0; ++c) {
      // One character that is no digit makes the whole value 0, as in "12a" or "-5"; "120" builds
      // up as 1, 12, 120.
      if (*c < u'0' || *c > u'9') return 0;
      count = count * 10 + (*c - u'0');
    }
    return count;
  }
  return 0;
}

}  // namespace host
