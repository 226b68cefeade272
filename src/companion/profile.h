// The companion library's profile: values read from an optional "vqcmn.ini" beside the
// library, in the usual INI form ("[Section]" lines, "key = value" lines, ";" or "#"
// comments). Sections and keys match without regard to ASCII case.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace companion {

// The value of key in section of the INI text, or none.
std::optional<std::string> FindProfileValue(std::string_view ini, std::string_view section,
                                            std::string_view key);

// The text of vqcmn.ini beside this library; empty when there is none.
std::string ReadProfileFile();

}  // namespace companion
