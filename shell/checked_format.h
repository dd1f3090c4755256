#pragma once
// Formatting of texts that come from outside the program (language texts)
// with printf conversions. Such a text is only used as a format when its
// conversions take exactly the arguments the caller passes, in order and by
// kind; a text that asks for anything else is refused instead of reaching
// printf.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One argument of FormatChecked: an integer (for "%d" and "%i"), a floating
// value (for "%f", "%F", "%e", "%E", "%g", "%G") or a text (for "%s").
class FormatArg {
 public:
  enum class Kind { Integer, Real, Text };
  FormatArg(int value) : kind_(Kind::Integer), integer_(value) {}
  FormatArg(double value) : kind_(Kind::Real), real_(value) {}
  FormatArg(std::string_view value) : kind_(Kind::Text), text_(value) {}
  FormatArg(const char* value) : kind_(Kind::Text), text_(value) {}
  FormatArg(const std::string& value) : kind_(Kind::Text), text_(value) {}

  Kind kind() const { return kind_; }
  int integer() const { return integer_; }
  double real() const { return real_; }
  std::string_view text() const { return text_; }

 private:
  Kind kind_;
  int integer_ = 0;
  double real_ = 0;
  std::string_view text_;
};

// The format with its conversions filled from the arguments, or none when
// the conversions do not match the arguments one for one: a conversion of
// another kind, too many or too few conversions, a length modifier, a '*'
// width, a width or precision above 99, or a lone '%' at the end. "%%" is a
// percent sign and takes no argument. Flags "-+ #0", widths and precisions
// are kept.
std::optional<std::string> FormatChecked(std::string_view format, const std::vector<FormatArg>& args);

// A language text used as a format: the text of the id formatted with the
// arguments; when that translation's conversions do not match them (or the
// text is missing), the English text the caller passes is used instead, and
// when even that does not match, the result is empty.
std::string FormatLanguageText(int textId, std::string_view english, const std::vector<FormatArg>& args);
