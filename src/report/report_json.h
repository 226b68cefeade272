// The report as report.json. Its keys are stable (the README documents the schema):
// fields are only ever added.
#pragma once
#include <string>

#include "report/recovery_model.h"

namespace report {

constexpr int kJsonSchemaVersion = 1;

std::string RenderJson(const Model& model);

// A JSON string literal of UTF-8 text. '<', '>' and '&' are escaped too, so the literal
// is as safe inside a script element of a page as in a JSON file.
std::string JsonString(const std::string& utf8);

}  // namespace report
