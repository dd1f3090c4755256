/*
 * Fills printf-style texts without letting the text decide how arguments are read. FormatChecked
 * walks the format once, copying plain characters and checking each conversion against the next
 * argument with skipDigits and kindAccepts. A specification that passes goes alone to formatOne,
 * which calls snprintf. One mismatch discards the whole result, and FormatLanguageText then tries
 * the English text.
 */
#include "shell/checked_format.h"

#include <cctype>
#include <cstdio>

#include "shell/app_config.h"

namespace {

constexpr int kMaxFieldDigits = 2;  // widths and precisions up to 99

// Reads up to kMaxFieldDigits digits at pos; false when there are more.
bool skipDigits(std::string_view text, size_t& pos) {
  int digits = 0;
  while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) {
    ++pos;
    if (++digits > kMaxFieldDigits) return false;
  }
  return true;
}

bool kindAccepts(FormatArg::Kind kind, char conversion) {
  switch (kind) {
    case FormatArg::Kind::Integer:
      return conversion == 'd' || conversion == 'i';
    case FormatArg::Kind::Real:
      return std::string_view("fFeEgG").find(conversion) != std::string_view::npos;
    case FormatArg::Kind::Text:
      return conversion == 's';
  }
  return false;
}

// Formats one checked conversion specification (flags, width, precision and
// the conversion, without length modifiers) with its argument.
std::string formatOne(const std::string& spec, const FormatArg& arg) {
  // The conversion was checked against the argument's kind above.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  auto print = [&spec](auto value) {
    // This call only measures; the buffer gets one more byte for the terminating zero, which
    // resize drops again.
    const int n = std::snprintf(nullptr, 0, spec.c_str(), value);
    if (n <= 0) return std::string();
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(out.data(), out.size(), spec.c_str(), value);
    out.resize(static_cast<size_t>(n));
    return out;
  };
  switch (arg.kind()) {
    case FormatArg::Kind::Integer:
      return print(arg.integer());
    case FormatArg::Kind::Real:
      return print(arg.real());
    case FormatArg::Kind::Text: {
      // "%s" needs a terminating zero, which a string_view need not have, hence the copy.
      const std::string text(arg.text());
      return print(text.c_str());
    }
  }
#pragma GCC diagnostic pop
  return {};
}

}  // namespace

std::optional<std::string> FormatChecked(std::string_view format, const std::vector<FormatArg>& args) {
  std::string out;
  size_t next = 0;
  for (size_t pos = 0; pos < format.size();) {
    const char c = format[pos];
    if (c != '%') {
      out += c;
      ++pos;
      continue;
    }
    const size_t start = pos++;
    if (pos < format.size() && format[pos] == '%') {
      out += '%';
      ++pos;
      continue;
    }
    while (pos < format.size() && std::string_view("-+ #0").find(format[pos]) != std::string_view::npos) ++pos;
    if (!skipDigits(format, pos)) return std::nullopt;
    if (pos < format.size() && format[pos] == '.') {
      ++pos;
      if (!skipDigits(format, pos)) return std::nullopt;
    }
    // A length modifier or '*' is still at pos here and fails kindAccepts, since no kind takes it.
    if (pos >= format.size() || next >= args.size() || !kindAccepts(args[next].kind(), format[pos]))
      return std::nullopt;
    ++pos;
    // With "%03d%%" and 7, the specification is "%03d" and gives "007"; the next round adds "%".
    out += formatOne(std::string(format.substr(start, pos - start)), args[next++]);
  }
  // Leftover arguments refuse the text too, so a translation that drops a value is not used.
  if (next != args.size()) return std::nullopt;
  return out;
}

std::string FormatLanguageText(int textId, std::string_view english, const std::vector<FormatArg>& args) {
  if (std::optional<std::string> s = FormatChecked(GetLocalizedString(textId), args)) return *s;
  return FormatChecked(english, args).value_or("");
}
