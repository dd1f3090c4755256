/*
 * Runs real child processes, mostly /bin/sh and small scripts in a temporary folder, and checks
 * what comes back: an exit status, captured output or a file the child left behind. The two opener
 * tests replace the desktop's opener with a script that records its arguments, so that no viewer
 * or browser starts, and put xdg-open back at the end because the setting outlives a test. Folder
 * names carry the process id to keep simultaneous runs apart.
 */
#include "platform/process.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

TEST(Process, ProgramDirectoryHoldsTheRunningProgram) {
  std::string dir = platform::programDirectory();
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.back(), '/');
  EXPECT_TRUE(fs::exists(platform::programPath()));
  EXPECT_EQ(fs::path(platform::programPath()).parent_path().string() + "/", dir);
}

TEST(Process, RunAndWaitReportsExitStatusAndMissingPrograms) {
  EXPECT_EQ(platform::runAndWait({"true"}, 5000), 0);
  EXPECT_EQ(platform::runAndWait({"false"}, 5000), 1);
  std::string error;
  EXPECT_EQ(platform::runAndWait({"/nonexistent/program"}, 5000, nullptr, &error), -1);
  EXPECT_FALSE(error.empty());
}

TEST(Process, RunForOutputGivesTheOutputAndTheStatus) {
  std::string out, error;
  EXPECT_EQ(platform::runForOutput({"/bin/sh", "-c", "printf 'viewer.desktop\\n'; exit 3"}, 5000, &out), 3);
  EXPECT_EQ(out, "viewer.desktop\n");
  // Output over the limit is dropped, not treated as a failure: ten bytes shrink to the first four
  // and the status is still 0.
  EXPECT_EQ(platform::runForOutput({"/bin/sh", "-c", "printf 0123456789"}, 5000, &out, 4), 0);
  EXPECT_EQ(out, "0123");
  EXPECT_EQ(platform::runForOutput({"/nonexistent/program"}, 5000, &out, 100, &error), -1);
  EXPECT_FALSE(error.empty());
  // One that does not end in time is stopped.
  error.clear();
  // With exec the shell becomes the sleeper, so stopping the child leaves no grandchild holding
  // the output open. What was written before the 200 ms ran out is still handed over.
  EXPECT_EQ(platform::runForOutput({"/bin/sh", "-c", "printf early; exec sleep 30"}, 200, &out, 100, &error), -1);
  EXPECT_EQ(out, "early");
  EXPECT_FALSE(error.empty());
}

TEST(Process, ArgumentsReachTheProgramUnchangedWithoutAShell) {
  fs::path out = fs::temp_directory_path() / ("qel_args_" + std::to_string(getpid()));
  // A shell would expand the variable and run the second command.
  std::string tricky = "$HOME; touch " + out.string() + "_injected";
  // The word after the script becomes $0, so tricky is $1 and the path is $2. Quoted like this
  // they are not expanded by this shell; only a further shell would do that.
  ASSERT_EQ(platform::runAndWait({"/bin/sh", "-c", "printf '%s' \"$1\" > \"$2\"", "sh", tricky, out.string()}, 5000),
            0);
  std::ifstream f(out);
  std::string got((std::istreambuf_iterator<char>(f)), {});
  EXPECT_EQ(got, tricky);
  EXPECT_FALSE(fs::exists(out.string() + "_injected"));
  fs::remove(out);
}

TEST(Process, OpenWithDesktopUsesTheOpenerForFilesAndStartsPrograms) {
  fs::path dir = fs::temp_directory_path() / ("qel_open_" + std::to_string(getpid()));
  fs::create_directories(dir);
  fs::path record = dir / "opened.txt";
  fs::path opener = dir / "opener.sh";
  {
    std::ofstream f(opener);
    f << "#!/bin/sh\nprintf '%s' \"$1\" > '" << record.string() << "'\n";
  }
  fs::permissions(opener, fs::perms::owner_all);
  platform::setDesktopOpener(opener.string());

  fs::path doc = dir / "report ü.pdf";
  std::ofstream(doc) << "x";
  EXPECT_TRUE(platform::openWithDesktop(doc.string()));
  // Read without polling, so the opener must have ended when openWithDesktop() returns.
  std::ifstream f(record);
  std::string got((std::istreambuf_iterator<char>(f)), {});
  EXPECT_EQ(got, doc.string());

  EXPECT_FALSE(platform::openWithDesktop((dir / "missing.pdf").string()));

  // An executable is started itself.
  fs::path prog = dir / "prog.sh";
  fs::path marker = dir / "ran";
  {
    std::ofstream p(prog);
    p << "#!/bin/sh\ntouch '" << marker.string() << "'\n";
  }
  fs::permissions(prog, fs::perms::owner_all);
  EXPECT_TRUE(platform::openWithDesktop(prog.string()));
  // A started program is not waited for, so the marker is polled for about 3 seconds (300 times 10
  // ms).
  for (int i = 0; i < 300 && !fs::exists(marker); ++i) usleep(10000);
  EXPECT_TRUE(fs::exists(marker));

  platform::setDesktopOpener("xdg-open");
  fs::remove_all(dir);
}

TEST(Process, OpenUrlHandsOnlyHttpLinksToTheOpener) {
  fs::path dir = fs::temp_directory_path() / ("qel_url_" + std::to_string(getpid()));
  fs::create_directories(dir);
  fs::path record = dir / "opened.txt";
  fs::path opener = dir / "opener.sh";
  {
    std::ofstream f(opener);
    // The argument count comes first, so a link split in two would show as 2| instead of 1|.
    f << "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" << record.string() << "'\n";
  }
  fs::permissions(opener, fs::perms::owner_all);
  platform::setDesktopOpener(opener.string());

  struct Case {
    std::string url;
    bool opened;
  } cases[] = {
      {"https://service.example/help?serial=" + platform::percentEncode("AB 12&x=<1>"), true},
      {"HTTP://service.example", true},
      {"http://service.example:8080/a#b", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"mailto:someone@example.com", false},
      {"ftp://service.example/", false},
      {"https://", false},
      {"https:///path", false},
      {"https://service.example/a b", false},     // a blank: not percent-encoded
      {"https://service.example/\n--new", false},  // a control character
      {"https://service.example/Łódź", false},     // not encoded
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    // Without this, the record of the case before would pass for this one.
    fs::remove(record);
    std::string error;
    EXPECT_EQ(platform::openUrl(c.url, &error), c.opened) << error;
    EXPECT_EQ(fs::exists(record), c.opened);
    if (c.opened) {
      std::ifstream f(record);
      std::string got((std::istreambuf_iterator<char>(f)), {});
      EXPECT_EQ(got, "1|" + c.url);  // one argument, the link unchanged
    } else {
      EXPECT_FALSE(error.empty());
    }
  }
  EXPECT_EQ(platform::percentEncode("AB 12&x=<1>"), "AB%2012%26x%3D%3C1%3E");
  // Each UTF-8 byte is written by itself: Ł is the bytes C5 81 and becomes %C5%81.
  EXPECT_EQ(platform::percentEncode("Łódź-a.b_c~"), "%C5%81%C3%B3d%C5%BA-a.b_c~");

  platform::setDesktopOpener("xdg-open");
  fs::remove_all(dir);
}
