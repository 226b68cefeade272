// The operating system's message text for an error code.
#pragma once
#include <string>

namespace platform {

// The text for code, without trailing line breaks; "Error number not found." when
// the system has none.
std::string SystemErrorText(int code);

}  // namespace platform
