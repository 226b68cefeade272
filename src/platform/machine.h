// Facts about the machine for the log's machine-information block.
// Each returns false when the value does not exist on this platform.
#pragma once
#include <string>

namespace platform {

bool SystemDirectory(std::string* out);
bool WindowsDirectory(std::string* out);
bool TempDirectory(std::string* out);
bool ComputerName(std::string* out);

}  // namespace platform
