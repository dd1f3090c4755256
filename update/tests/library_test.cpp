// The shared library as the main program uses it: loaded with dlopen from
// its folder, its two exports, its log lines and one update through them.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "shell/text_convert.h"
#include "update/patchwell.h"
#include "update/tests/update_test_support.h"

namespace fs = std::filesystem;

namespace {

// The library copied into a program folder of its own, beside its
// configuration.
class LibraryTest : public UpdateTest {
 protected:
  // Each test gets its own copy of the library file, so the configuration that configure() writes
  // next to it belongs to that test alone.
  void SetUp() override {
    UpdateTest::SetUp();
    fs::copy_file(PATCHWELL_LIBRARY, programDir_.file("libPatchwell.so"));
  }
  void TearDown() override {
    // The handle is still set when a test did not call unload() itself; the library then goes
    // before the base class cleans up.
    if (handle_) ::dlclose(handle_);
    UpdateTest::TearDown();
  }

  // The three log levels write to three different files, so a test reads the file that matches the
  // level it set. The default address is for tests that send no request.
  void configure(const std::string& logLevel, const std::string& address = "https://127.0.0.1:1") {
    WriteTextFile(programDir_.file("App_Config.xml"),
                  ConfigXml({{"loglevel", logLevel},
                             {"level0logfile", "detail.log"},
                             {"level1logfile", "app.log"},
                             {"level2logfile", "errors.log"},
                             {"updateServiceAddress", address},
                             {"updateServiceKey", "%25AB"},
                             {"updateCaBundle", Pki().caFile()}}));
  }
  void load() {
    // RTLD_NOW makes an unresolved symbol fail here instead of at a later call, and RTLD_LOCAL
    // keeps the library's symbols out of the test program's global lookup.
    handle_ = ::dlopen(programDir_.file("libPatchwell.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle_, nullptr) << ::dlerror();
    get_ = reinterpret_cast<GetUpdatesManagerFunction>(::dlsym(handle_, "GetUpdatesManager"));
    release_ = reinterpret_cast<ReleaseUpdatesManagerFunction>(::dlsym(handle_, "ReleaseUpdatesManager"));
    ASSERT_TRUE(get_ && release_);
  }
  void unload() {
    ASSERT_EQ(::dlclose(handle_), 0);
    // Clearing the handle keeps TearDown from closing the library a second time.
    handle_ = nullptr;
  }
  // The texts of the log's lines (ASCII), without time stamps.
  std::vector<std::string> logTexts(const std::string& name) const {
    const std::string bytes = ReadBinaryFile(dataDir_.file(name));
    std::string text;
    // The log is UTF-16 with the low byte first, so every second byte is the character as long as
    // the text is ASCII.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) text += bytes[i];
    std::vector<std::string> lines;
    // An empty line ends each entry, so the search is for two line ends in a row and resumes 4
    // characters further on. Text without that ending is not returned.
    for (size_t start = 0, end; (end = text.find("\r\n\r\n", start)) != std::string::npos; start = end + 4) {
      const std::string line = text.substr(start, end - start);
      // The time stamp ends at the first tab. Without a tab, find gives npos, and npos + 1 wraps
      // to 0, so the whole line is kept.
      lines.push_back(line.substr(line.find('\t') + 1));
    }
    return lines;
  }

  ScratchDir programDir_;
  void* handle_ = nullptr;
  GetUpdatesManagerFunction get_ = nullptr;
  ReleaseUpdatesManagerFunction release_ = nullptr;
};

}  // namespace

TEST_F(LibraryTest, EachLoadAppendsItsLinesAndKeepsWhatTheLogHeld) {
  configure("1");
  WriteTextFile(dataDir_.file("app.log"), Utf16Le("03/01/2026  09:00:00\tearlier line\r\n\r\n"));
  load();
  CUpdateManager* manager = get_();
  ASSERT_NE(manager, nullptr);
  release_(&manager);
  EXPECT_EQ(manager, nullptr);
  // The first release has set the pointer to null, so this call passes a null manager, which has
  // to produce a log line and nothing else.
  release_(&manager);
  unload();
  // The second load makes no manager, so it adds just the opening and closing lines after those of
  // the first.
  load();
  unload();
  EXPECT_EQ(logTexts("app.log"),
            (std::vector<std::string>{"earlier line", "---- Application Log Initialized ----",
                                      "Returning UpdatesManager object", "Successfully released UpdatesManager object",
                                      "UpdatesManager object about to be released is invalid",
                                      "---- Application Log Closed ----", "---- Application Log Initialized ----",
                                      "---- Application Log Closed ----"}));
}

TEST_F(LibraryTest, AtLogLevelTwoOnlyTheLoadAndUnloadLinesAreWritten) {
  configure("2");
  load();
  CUpdateManager* manager = get_();
  release_(&manager);
  unload();
  EXPECT_EQ(logTexts("errors.log"),
            (std::vector<std::string>{"---- Application Log Initialized ----", "---- Application Log Closed ----"}));
}

TEST_F(LibraryTest, OnlyTheTwoExportsAreVisible) {
  configure("1");
  load();
  // These are the mangled names of two internal functions. dlsym also returns null for a name that
  // does not exist, so the strings must follow any change to those functions' signatures.
  EXPECT_EQ(::dlsym(handle_, "_ZN9patchwell11InitLibraryERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE"),
            nullptr);
  EXPECT_EQ(::dlsym(handle_, "_Z10LogMessageSt17basic_string_viewIcSt11char_traitsIcEEi"), nullptr);
}

TEST_F(LibraryTest, AnUpdateThroughTheExports) {
  ServiceStandIn service;
  const std::string package = PackageBytes({{"WindowsInstaller/Disk1/Setup.exe", "setup"}});
  service.answer(kCheckPath, "2.0;<div class=\"application\">New</div>;FW 1.5;1;2048;" +
                                 std::to_string(package.size()) + ";x:");
  service.answer(kUrlPath, "https://files.invalid:" + std::to_string(service.port()) + kPackagePath);
  service.answer(kPackagePath, package);
  configure("0", service.address());
  load();
  CUpdateManager* manager = get_();
  ASSERT_NE(manager, nullptr);
  manager->SetUserData(u"1024", u"100", u"FW", u"1.0", u"App", u"UTC", u"English", u"SN1", u"", u"", u"0", u"3");
  EXPECT_EQ(manager->CheckForUpdates(), 1);
  UPDATE_INFO info;
  EXPECT_EQ(manager->GetUpdateInfo(&info), 1);
  EXPECT_EQ(std::u16string(info.sizeText), Utf8ToUtf16(std::to_string(package.size())));
  int32_t progress = 0, cancel = 0;
  EXPECT_EQ(manager->DownloadSoftwareUpdate(&progress, &cancel), 1);
  EXPECT_EQ(ReadBinaryFile(dataDir_.file("SoftwareUpdate/UpdatePack/WindowsInstaller/Disk1/Setup.exe")), "setup");
  const int32_t connected = manager->IsInternetConnected();
  // Whether the test machine has a network is unknown, so either answer is accepted.
  EXPECT_TRUE(connected == 0 || connected == 1);
  release_(&manager);
  const auto requests = service.requests();
  // The four requests are the check, the URL query, the package and the status report.
  // IsInternetConnected adds none.
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_NE(requests[0].body.find("appID=0002&seckey=%25AB&frmVersion=FW"), std::string::npos);
  EXPECT_NE(requests[3].body.find("downloadStatus=3"), std::string::npos);
}

TEST_F(LibraryTest, AnUnreadableCheckAnswerIsLoggedAndReturnedNotShown) {
  ServiceStandIn service;
  // Six fields only, one short of a description, so the check has to return kUpdateCheckFailed.
  service.answer(kCheckPath, "a;b;c;d;e;f;:");
  configure("0", service.address());
  load();
  CUpdateManager* manager = get_();
  manager->SetUserData(u"1024", u"100", u"FW", u"1.0", u"App", u"UTC", u"English", u"SN1", u"", u"", u"0", u"3");
  EXPECT_EQ(manager->CheckForUpdates(), 0);
  release_(&manager);
  // The log is read while the library is still loaded, so the line has to be in the file before
  // the unload.
  const auto lines = logTexts("detail.log");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Invalid Server response for check version"), lines.end());
}
