#pragma once
#include <string>

namespace platform {

// The system's message text for an errno value.
std::string systemErrorText(int code);

}  // namespace platform
