/*
 * Finds the decimal separator by trying three sources in order: the override, the process's own
 * numeric locale, then the environment's. The override is shared by all threads, so both functions
 * reach it under one mutex, and the getter copies it before unlocking.
 */
#include "platform/ui/text/decimal_separator.h"

#include <langinfo.h>
#include <locale.h>

#include <mutex>
#include <string_view>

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
  // The program's own numeric locale, when it has chosen one.
  if (const char* own = setlocale(LC_NUMERIC, nullptr);
      own && std::string_view(own) != "C" && std::string_view(own) != "POSIX") {
    const lconv* conv = localeconv();
    if (conv && conv->decimal_point && *conv->decimal_point) return conv->decimal_point;
  }
  // "" names the locale the environment chooses for LC_NUMERIC.
  locale_t loc = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0));
  if (!loc) return ".";
  const char* radix = nl_langinfo_l(RADIXCHAR, loc);
  // Copied into sep before freelocale, because radix points into data that belongs to loc.
  std::string sep = radix && *radix ? radix : ".";
  freelocale(loc);
  return sep;
}

void SetDecimalSeparatorOverride(std::optional<std::string> sep) {
  std::lock_guard<std::mutex> g(overrideMutex());
  overrideValue() = std::move(sep);
}

}  // namespace ui
