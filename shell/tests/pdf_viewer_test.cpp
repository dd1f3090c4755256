/*
 * Checks how the desktop's default PDF application is resolved to a program path, and how a
 * program's version number is found. The fixture points the XDG data folders and PATH at scratch
 * folders and replaces the xdg-mime call with a canned answer, so nothing installed on the machine
 * takes part. Each table case then builds its own desktop entry and programs, runs the lookup and
 * compares the result, the path and the command that was asked.
 */
#include "shell/pdf_viewer.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "shell/tests/test_support.h"

namespace {

// Keeps an environment variable and puts it back at the end of its scope.
class SavedEnv {
 public:
  // value_ stays empty for an unset variable, which lets the destructor tell unset from set to an
  // empty text.
  explicit SavedEnv(const char* name) : name_(name) {
    if (const char* v = std::getenv(name)) value_ = v;
  }
  ~SavedEnv() {
    if (value_)
      ::setenv(name_, value_->c_str(), 1);
    else
      ::unsetenv(name_);
  }
  SavedEnv(const SavedEnv&) = delete;
  SavedEnv& operator=(const SavedEnv&) = delete;

 private:
  // Just the pointer is kept, so the name must outlive the object; the fixture passes string
  // literals.
  const char* name_;
  std::optional<std::string> value_;
};

void writeProgram(const std::string& path) {
  WriteTextFile(path, "#!/bin/sh\n");
  ::chmod(path.c_str(), 0755);
}

// The search goes on behind the inserted text, so a replacement that contains the pattern is not
// replaced again. The pattern must not be empty, as an empty one would be found at every position
// and the loop would not end.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

class PdfViewer : public ShellServicesTest {
 protected:
  void SetUp() override {
    ShellServicesTest::SetUp();
    ::setenv("XDG_DATA_HOME", home_.path().c_str(), 1);
    ::setenv("XDG_DATA_DIRS", system_.path().c_str(), 1);
    ::setenv("PATH", bin_.path().c_str(), 1);
    // The callback captures the fixture and reads answer_ at call time, so a test can change the
    // answer without installing it again. TearDown has to remove it before the fixture is gone.
    SetProgramOutputForTesting([this](const std::vector<std::string>& argv) {
      asked_ = argv;
      return answer_;
    });
  }
  void TearDown() override {
    SetProgramOutputForTesting({});
    SetProductVersionSourceForTesting({});
    ShellServicesTest::TearDown();
  }

  // Initialized before SetUp changes the variables and destroyed after TearDown, so they hold and
  // restore the values from before the test.
  SavedEnv savedHome_ {"XDG_DATA_HOME"}, savedDirs_ {"XDG_DATA_DIRS"}, savedPath_ {"PATH"};
  ScratchDir home_, system_, bin_;
  std::string answer_;
  std::vector<std::string> asked_;
};

TEST_F(PdfViewer, TheDesktopsDefaultPdfApplicationIsTurnedIntoItsProgram) {
  struct Case {
    const char* name;
    std::string answer;  // xdg-mime's output
    bool systemEntry;    // the entry lies in XDG_DATA_DIRS, not the user's folder
    std::string entry;   // "viewer.desktop"; @BIN@ stands for the program folder
    std::vector<std::string> programs;  // installed, in @BIN@
    // nullopt means that no version is known; such a program is still accepted.
    std::optional<ProductVersionNumbers> version;
    bool found;
    // Checked even when found is false: a viewer that is too old or not installed still reports
    // its path, while an unusable answer from xdg-mime gives an empty one.
    std::string path;
  };
  const std::string main = "[Desktop Entry]\nName=Viewer\n";
  const std::vector<Case> cases = {
      {"a program with its field codes", "viewer.desktop\n", false, main + "Exec=@BIN@/viewer %U\n", {"viewer"},
       std::nullopt, true, "@BIN@/viewer"},
      {"a program found on PATH", "viewer.desktop\n", false, main + "Exec = viewer --print %f\n", {"viewer"},
       std::nullopt, true, "@BIN@/viewer"},
      {"a quoted program with a blank", "viewer.desktop\n", true, main + "Exec=\"@BIN@/My Viewer\" %f\n",
       {"My Viewer"}, std::nullopt, true, "@BIN@/My Viewer"},
      {"the Exec of an action is not the program", "viewer.desktop\n", false,
       "[Desktop Action print]\nExec=@BIN@/other\n" + main + "Exec=@BIN@/viewer\n", {"viewer", "other"},
       std::nullopt, true, "@BIN@/viewer"},
      {"a viewer of version 8.1", "viewer.desktop\n", false, main + "Exec=@BIN@/viewer\n", {"viewer"},
       ProductVersionNumbers {8, 1}, true, "@BIN@/viewer"},
      {"a viewer of version 7.9", "viewer.desktop\n", false, main + "Exec=@BIN@/viewer\n", {"viewer"},
       ProductVersionNumbers {7, 90}, false, "@BIN@/viewer"},
      {"a program that is not installed", "viewer.desktop\n", false, main + "Exec=@BIN@/viewer\n", {}, std::nullopt,
       false, "@BIN@/viewer"},
      {"no default application", "", false, main + "Exec=@BIN@/viewer\n", {"viewer"}, std::nullopt, false, ""},
      {"an answer naming another file", "viewer\n", false, main + "Exec=@BIN@/viewer\n", {"viewer"}, std::nullopt,
       false, ""},
      {"an answer naming a path", "../applications/viewer.desktop\n", false, main + "Exec=@BIN@/viewer\n",
       {"viewer"}, std::nullopt, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir scratchHome, scratchSystem, scratchBin;
    ::setenv("XDG_DATA_HOME", scratchHome.path().c_str(), 1);
    ::setenv("XDG_DATA_DIRS", scratchSystem.path().c_str(), 1);
    ::setenv("PATH", scratchBin.path().c_str(), 1);
    // Drops the trailing '/', because the entries and expected paths write "@BIN@/viewer" with a
    // slash of their own. PATH keeps it, so the search must not produce a doubled slash.
    const std::string bin = scratchBin.path().substr(0, scratchBin.path().size() - 1);
    std::string applications = (c.systemEntry ? scratchSystem : scratchHome).path() + "applications";
    ::mkdir(applications.c_str(), 0755);
    WriteTextFile(applications + "/viewer.desktop", replaced(c.entry, "@BIN@", bin));
    for (const std::string& p : c.programs) writeProgram(bin + "/" + p);
    // The callback refers to the loop's case, which is enough because the next case replaces it
    // and TearDown removes the last one.
    SetProductVersionSourceForTesting(
        [&c](const std::string&) -> std::optional<ProductVersionNumbers> { return c.version; });
    answer_ = c.answer;

    // A preset text shows that the lookup overwrites the path on failure too.
    std::string path = "stale";
    EXPECT_EQ(FindAcrobatPath(&path), c.found);
    EXPECT_EQ(path, replaced(c.path, "@BIN@", bin));
    EXPECT_EQ(asked_, (std::vector<std::string> {"xdg-mime", "query", "default", "application/pdf"}));
  }
}

TEST_F(PdfViewer, ProductVersionsAreTheBuildsForTheProgramFolderAndNoneElsewhere) {
  const std::string ours = programDir_.file("zrvlaunchd");
  const std::string elsewhere = bin_.file("viewer");
  writeProgram(ours);
  writeProgram(elsewhere);
  double version = -1;
  ASSERT_TRUE(GetProductVersion(ours, &version));
  // The minor number counts hundredths: a build 3.4 would give 3 + 4 / 100.0 = 3.04.
  EXPECT_DOUBLE_EQ(version, QEL_PRODUCT_VERSION_MAJOR + QEL_PRODUCT_VERSION_MINOR / 100.0);
  EXPECT_FALSE(GetProductVersion(elsewhere, &version));
  // Lying in the program folder is not enough; the file must exist.
  EXPECT_FALSE(GetProductVersion(programDir_.file("missing"), &version));

  // Major and minor make the version as 8.1 makes 8.01.
  SetProductVersionSourceForTesting([](const std::string&) { return ProductVersionNumbers {8, 1}; });
  // The same program that had no version before now gets one, so a test source also answers for
  // files outside the program folder.
  ASSERT_TRUE(GetProductVersion(elsewhere, &version));
  EXPECT_DOUBLE_EQ(version, 8.01);
}

}  // namespace
