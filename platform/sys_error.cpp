#include "platform/sys_error.h"

#include <cstring>

namespace platform {

std::string systemErrorText(int code) {
  char buf[256];
  // GNU strerror_r returns the text, which may or may not be in buf.
  const char* text = strerror_r(code, buf, sizeof buf);
  return text ? std::string(text) : std::string("Unknown error");
}

}  // namespace platform
