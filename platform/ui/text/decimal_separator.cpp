#include "platform/ui/text/decimal_separator.h"

#include <langinfo.h>
#include <locale.h>

#include <mutex>

namespace ui {

namespace {

std::mutex& overrideMutex() {
  static std::mutex m;
  return m;
}
std::optional<std::string>& overrideValue() {
  static std::optional<std::string> v;
  return v;
}

}  // namespace

std::string GetDecimalSeparator() {
  {
    std::lock_guard<std::mutex> g(overrideMutex());
    if (overrideValue()) return *overrideValue();
  }
  // "" names the locale the environment chooses for LC_NUMERIC.
  locale_t loc = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0));
  if (!loc) return ".";
  const char* radix = nl_langinfo_l(RADIXCHAR, loc);
  std::string sep = radix && *radix ? radix : ".";
  freelocale(loc);
  return sep;
}

void SetDecimalSeparatorOverride(std::optional<std::string> sep) {
  std::lock_guard<std::mutex> g(overrideMutex());
  overrideValue() = std::move(sep);
}

}  // namespace ui
