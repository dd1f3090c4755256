#pragma once
// The user's decimal separator, for number fields that accept "12.5" or
// "12,5" as the user writes numbers.

#include <optional>
#include <string>

namespace ui {

// The decimal separator of the user's numeric locale: the program's own C
// numeric locale when the program has set one other than "C" or "POSIX"
// (setlocale(LC_NUMERIC, ...)), else that of the environment (LC_ALL, else
// LC_NUMERIC, else LANG): "." or "," or another character, in UTF-8; "."
// when the locale is unknown or not installed. Read afresh on every call.
std::string GetDecimalSeparator();

// Test seam: GetDecimalSeparator gives sep until called with nullopt.
void SetDecimalSeparatorOverride(std::optional<std::string> sep);

}  // namespace ui
