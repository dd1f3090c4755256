/*
 * Turns the update service's text answer into an UpdateDescription. The part before the first ':'
 * is split at each ';' and the pieces are converted by position: texts become UTF-16, the fixed
 * ones are cut by CutUtf16, and LeadingNumber reads the numbers. The result is built in a local
 * and moved to the caller at the end, so a refused answer leaves the caller's object as it was.
 */
#include "update/check_answer.h"

#include <vector>

#include "shell/text_convert.h"

namespace patchwell {

int32_t LeadingNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Checked after each digit, so the 64-bit value cannot overflow however many digits follow.
    // The negative bound is one larger: "-9999999999" gives -2147483648.
    if (value > INT32_MAX) {
      value = negative ? int64_t{INT32_MAX} + 1 : INT32_MAX;
      break;
    }
  }
  return static_cast<int32_t>(negative ? -value : value);
}

std::u16string CutUtf16(std::u16string text, size_t units) {
  if (text.size() <= units) return text;
  size_t cut = units;
  if (cut > 0 && text[cut - 1] >= 0xD800 && text[cut - 1] <= 0xDBFF) --cut;  // keep a pair whole
  text.resize(cut);
  return text;
}

CheckAnswer ParseCheckAnswer(std::string_view answer, UpdateDescription& out) {
  const size_t colon = answer.find(':');
  const std::string_view body = colon == std::string_view::npos ? std::string_view() : answer.substr(0, colon);
  std::vector<std::string_view> fields;
  bool anyPiece = false;
  size_t start = 0;
  for (size_t semi = body.find(';'); semi != std::string_view::npos; semi = body.find(';', start)) {
    fields.push_back(body.substr(start, semi - start));
    anyPiece = anyPiece || semi > start;
    start = semi + 1;
  }
  if (!anyPiece) return CheckAnswer::kNoDescription;
  // A piece after the last ';' counts only when it is not empty: "a;b;c;1;5;d;:" has six fields
  // and is refused.
  if (start < body.size()) fields.push_back(body.substr(start));
  if (fields.size() < 7) return CheckAnswer::kTooFewFields;
  UpdateDescription d;
  d.version = CutUtf16(Utf8ToUtf16(fields[0]), kFixedTextUnits);
  d.description = Utf8ToUtf16(fields[1]);
  d.firmwareVersion = CutUtf16(Utf8ToUtf16(fields[2]), kFixedTextUnits);
  d.available = LeadingNumber(fields[3]) != 0 ? 1 : 0;
  d.number = LeadingNumber(fields[4]);
  d.sizeText = CutUtf16(Utf8ToUtf16(fields[5]), kFixedTextUnits);
  d.text = CutUtf16(Utf8ToUtf16(fields[6]), kFixedTextUnits);
  out = std::move(d);
  return CheckAnswer::kDescription;
}

}  // namespace patchwell
