// The user's decimal separator: from the environment's numeric locale, or
// from the test seam.

#include <clocale>
#include <cstdlib>
#include <filesystem>

#include "platform/process.h"
#include "platform/ui/tests/test_support.h"

namespace uitest {
namespace {

// Sets (or, with nullptr, removes) an environment variable for its scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(DecimalSeparator, ComesFromTheLocaleOrTheSeam) {
  {
    ScopedEnv all("LC_ALL", "C");
    EXPECT_EQ(GetDecimalSeparator(), ".");
  }
  {
    ScopedEnv all("LC_ALL", "xx_NOWHERE.UTF-8");  // not installed: the C default
    EXPECT_EQ(GetDecimalSeparator(), ".");
  }
  SetDecimalSeparatorOverride(",");
  EXPECT_EQ(GetDecimalSeparator(), ",");
  SetDecimalSeparatorOverride(std::nullopt);
  ScopedEnv all("LC_ALL", "C");
  EXPECT_EQ(GetDecimalSeparator(), ".");
}

// A German user: the separator is ",". The locale is built for the test
// (the system has only C installed), where the tools for it exist.
TEST(DecimalSeparator, AGermanLocaleGivesAComma) {
  if (!std::filesystem::exists("/usr/share/i18n/locales/de_DE")) GTEST_SKIP() << "no locale sources";
  TempDir dir;
  if (platform::runAndWait({"localedef", "-i", "de_DE", "-f", "UTF-8", dir.file("de_DE.UTF-8")}, 60000) != 0)
    GTEST_SKIP() << "localedef could not build de_DE.UTF-8";
  ScopedEnv path("LOCPATH", dir.path().c_str());
  {
    ScopedEnv all("LC_ALL", "de_DE.UTF-8");
    EXPECT_EQ(GetDecimalSeparator(), ",");
  }
  ScopedEnv noAll("LC_ALL", nullptr);
  {
    ScopedEnv numeric("LC_NUMERIC", "de_DE.UTF-8");
    EXPECT_EQ(GetDecimalSeparator(), ",");
  }
  // The program's own numeric locale, once it has chosen one, comes before
  // the environment's.
  ScopedEnv numeric("LC_NUMERIC", "C");
  ASSERT_NE(setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr);
  EXPECT_EQ(GetDecimalSeparator(), ",");
  setlocale(LC_NUMERIC, "C");
  EXPECT_EQ(GetDecimalSeparator(), ".");
}

}  // namespace
}  // namespace uitest
