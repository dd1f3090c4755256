// The update manager and the service requests: what is sent byte for byte,
// what the answers make of the description, and the records handed out.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "update/tests/update_test_support.h"
#include "update/update_manager.h"

using namespace patchwell;

namespace {

class UpdateManagerTest : public UpdateTest {
 protected:
  void SetUp() override {
    UpdateTest::SetUp();
    // The real description holds the current time and this machine's data. With the fixed one,
    // whole request bodies can be compared with literals.
    manager_.service().SetPcDescriberForTesting(FixedPc);
  }
  // The meter ID contains a space, "&" and "=", which would break up the form body if they were
  // sent unencoded. The two empty texts show that a field without a value is still sent, as in
  // "meterMode=&".
  void setUser() {
    manager_.SetUserData(u"1024", u"100", u"WJ_2.7", u"1.0.3", u"Clarivane Trevant", u"Deutschland", u"German",
                         u"SN 42&x=1", u"", u"", u"4", u"3");
  }

  // service_ must stay declared before manager_: members are built in order of declaration, and
  // settingsFor reads the address of the running server.
  ServiceStandIn service_;
  UpdateManager manager_{settingsFor(service_)};
};

}  // namespace

TEST_F(UpdateManagerTest, TheCheckPostsEveryFieldEncodedAndTheKeyAsStored) {
  setUser();
  // An answer is a row of fields split by semicolons and closed by a colon. The fourth field, 1
  // here, becomes the availability.
  service_.answer(kCheckPath, "2.0;<div class=\"application\">Neu</div>;FW 1.5;1;2048;2048;x:");
  ASSERT_EQ(manager_.CheckForUpdates(), 1);
  const auto requests = service_.requestsTo(kCheckPath);
  ASSERT_EQ(requests.size(), 1u);
  // The key is already encoded in the settings and must go out unchanged; encoding it again would
  // turn "%25" into "%2525". The other values are encoded once, so "SN 42&x=1" becomes
  // "SN%2042%26x%3D1".
  EXPECT_EQ(requests[0].body,
            "appID=0002&seckey=%25AB%25cd%2501key&frmVersion=WJ_2.7&appVersion=1.0.3&osName=linux&osVersion=6.1"
            "&processorVersion=8664&servicePackVer=&pcAppName=Clarivane%20Trevant&pcAppTimeZone=Deutschland"
            "&pcAppLanguage=German&meterID=SN%2042%26x%3D1&meterMode=&meterVersion=&meterLang=4"
            "&meterHardwareVersion=3");
  EXPECT_NE(requests[0].head.find("Content-Length: " + std::to_string(requests[0].body.size()) + "\r\n"),
            std::string::npos);
}

TEST_F(UpdateManagerTest, TheUrlRequestAndTheStatusReportCarryTheirFields) {
  setUser();
  // The space in "2.0 beta" shows that the version taken from the answer is encoded when it is
  // sent on, both in the URL request and in the status report.
  service_.answer(kCheckPath, "2.0 beta;d;f;1;1;1;x:");
  // The host "h" need not exist: the download goes to the downloadHost of the settings, and the
  // URL supplies the port and the path.
  service_.answer(kUrlPath, "https://h:" + std::to_string(service_.port()) + kPackagePath);
  service_.answer(kPackagePath, "not a zip");
  ASSERT_EQ(manager_.CheckForUpdates(), 1);
  int32_t progress = 0, cancel = 0;
  EXPECT_EQ(manager_.DownloadSoftwareUpdate(&progress, &cancel), 0);  // the package is not a zip
  const auto url = service_.requestsTo(kUrlPath);
  ASSERT_EQ(url.size(), 1u);
  EXPECT_EQ(url[0].body,
            "appID=0002&seckey=%25AB%25cd%2501key&version=2.0%20beta&dateTime=2013-07-24%2018-41-16&userID=100"
            "&meterID=SN%2042%26x%3D1&ip=192.0.2.7");
  const auto status = service_.requestsTo(kStatusPath);
  // A download that fails is still reported, once, here with downloadStatus 4. This body spells
  // one field meterModel where the check sends meterMode, so the two field lists are not
  // interchangeable.
  ASSERT_EQ(status.size(), 1u);
  EXPECT_EQ(status[0].body,
            "appID=0002&seckey=%25AB%25cd%2501key&userID=100&dateTime=2013-07-24%2018-41-16"
            "&currentVersion=2.0%20beta&downloadStatus=4&ipAddress=192.0.2.7&osName=linux&osVersion=6.1"
            "&processorVersion=8664&servicePackVer=&pcAppName=Clarivane%20Trevant&pcAppTimeZone=Deutschland"
            "&pcAppLanguage=German&meterID=SN%2042%26x%3D1&meterModel=&meterVersion=&meterLang=4"
            "&meterHardwareVersion=3");
}

TEST_F(UpdateManagerTest, NothingIsSentWithoutUserDataOrForFirmware) {
  int32_t progress = 0, cancel = 0;
  EXPECT_EQ(manager_.CheckForUpdates(), kUpdateCheckNotAsked);
  EXPECT_EQ(manager_.DownloadSoftwareUpdate(&progress, &cancel), 0);
  setUser();
  EXPECT_EQ(manager_.DownloadFirmwareUpdate(&progress, &cancel), 0);
  // User data is set by now, but no check has been made, so there is no version to ask a URL for.
  EXPECT_EQ(manager_.DownloadSoftwareUpdate(&progress, &cancel), 0);  // no description yet
  EXPECT_TRUE(service_.requests().empty());
}

TEST_F(UpdateManagerTest, WithoutAnAccessKeyNothingIsSent) {
  UPDATE_SETTINGS settings = settingsFor(service_);
  settings.accessKey.clear();
  // The fixture's manager was built with a key, so this test needs one of its own. The service has
  // a good answer ready, which means a check sent by mistake would return a description and not
  // the expected result.
  UpdateManager manager(settings);
  manager.service().SetPcDescriberForTesting(FixedPc);
  manager.SetUserData(u"1024", u"100", u"WJ_2.7", u"1.0.3", u"P", u"Z", u"German", u"SN 1", u"", u"", u"4", u"3");
  service_.answer(kCheckPath, "2.0;d;f;1;1;1;x:");
  EXPECT_EQ(manager.CheckForUpdates(), kUpdateCheckNotAsked);
  EXPECT_TRUE(service_.requests().empty());
}

// "No update" is an answer with the availability 0; a service that cannot
// be reached or answers with an error or unreadably is a failed check.
TEST_F(UpdateManagerTest, TheCheckTellsNoUpdateFromAFailedCheck) {
  const std::string closedAddress = UnreachableServiceAddress();
  // An availability of -1 marks the rows in which GetUpdateInfo must have nothing to hand out.
  const struct {
    const char* name;
    const char* answer;  // null: the service cannot be reached
    int32_t result;
    int available;       // of the description, when there is one
  } cases[] = {
      {"an update", "2.0;New;FW 1.5;1;2048;2048;x:", kUpdateCheckDescribed, 1},
      {"no update", "1.0;;;0;0;0;;:", kUpdateCheckDescribed, 0},
      {"unreachable", nullptr, kUpdateCheckFailed, -1},
      {"error answer", "update check failed", kUpdateCheckFailed, -1},
      {"unreadable answer", "a;b;c;d;e;f;:", kUpdateCheckFailed, -1},
      {"no fields", "", kUpdateCheckFailed, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UPDATE_SETTINGS settings = settingsFor(service_);
    if (!c.answer) settings.checkAddress = closedAddress + kCheckPath;
    // Each row needs a new manager. One that already holds a description keeps it and returns 1
    // even after a bad answer, so the first row would hide the failures of the later ones.
    UpdateManager manager(settings);
    manager.service().SetPcDescriberForTesting(FixedPc);
    manager.SetUserData(u"1024", u"100", u"FW", u"1.0", u"P", u"Z", u"German", u"SN 1", u"", u"", u"4", u"3");
    service_.answer(kCheckPath, c.answer ? c.answer : "");
    EXPECT_EQ(manager.CheckForUpdates(), c.result);
    UPDATE_INFO info;
    // No row expects 7, so a matching 0 or 1 must have been written by GetUpdateInfo.
    info.available = 7;
    EXPECT_EQ(manager.GetUpdateInfo(&info), c.available >= 0 ? 1 : 0);
    if (c.available >= 0) {
      EXPECT_EQ(info.available, c.available);
    }
  }
}

TEST_F(UpdateManagerTest, UserDataTextsAreCopiedAndCut) {
  std::u16string meter(60, u'm');
  const char16_t* none = nullptr;
  manager_.SetUserData(u"a", u"b", u"c", u"d", u"e", u"f", u"g", meter.c_str(), none, u"j", u"k", u"l");
  // The new text has the same length and overwrites the old one in place, so a manager that kept
  // the pointer would now show "X".
  meter.assign(60, u'X');  // the caller's text changes afterwards
  const USER_DATA_INFO* user = manager_.userData();
  ASSERT_NE(user, nullptr);
  // Of the 60 characters 47 are kept, and the terminator stands at index 47. The null passed for
  // the meter mode turns into an empty text.
  EXPECT_EQ(std::u16string(user->meterId), std::u16string(47, u'm'));
  EXPECT_EQ(user->meterId[47], 0);
  EXPECT_EQ(std::u16string(user->meterMode), u"");
  EXPECT_EQ(std::u16string(user->meterHardwareVersion), u"l");
}

TEST_F(UpdateManagerTest, AnswersThatGiveNoDescriptionKeepTheHeldOne) {
  setUser();
  UPDATE_INFO info;
  info.number = 77;
  EXPECT_EQ(manager_.GetUpdateInfo(&info), 0);
  // Without a description the call returns 0 and leaves the caller's record as it was, so the 77
  // stays.
  EXPECT_EQ(info.number, 77);

  // The answer is UTF-8: the bytes C3 BC are one letter, which the record must hold as the single
  // UTF-16 unit 00FC.
  service_.answer(kCheckPath, "2.0;Neue Version \xC3\xBC;FW 1.5;1;2048;2048;x:");
  ASSERT_EQ(manager_.CheckForUpdates(), 1);
  // In turn: no closing colon, a fourth field that is no number, an error word, and nothing at
  // all. The result is still 1 because the description from the good answer remains held.
  for (const char* answer : {"2.0;a;b;1;2;3;4", "a;b;c;d;e;f;:", "update check failed", ""}) {
    service_.answer(kCheckPath, answer);
    EXPECT_EQ(manager_.CheckForUpdates(), 1) << answer;
  }
  ASSERT_EQ(manager_.GetUpdateInfo(&info), 1);
  EXPECT_EQ(info.available, 1);
  EXPECT_EQ(info.number, 2048);
  EXPECT_EQ(std::u16string(info.version), u"2.0");
  EXPECT_EQ(std::u16string(info.firmwareVersion), u"FW 1.5");
  EXPECT_EQ(std::u16string(info.sizeText), u"2048");
  EXPECT_EQ(std::u16string(info.text), u"x");
  EXPECT_EQ(std::u16string(info.description), u"Neue Version \u00fc");

  // A later description replaces the earlier one, also in the caller's record.
  service_.answer(kCheckPath, "3.0;kein Update;;0;0;0;;:");
  ASSERT_EQ(manager_.CheckForUpdates(), 1);
  ASSERT_EQ(manager_.GetUpdateInfo(&info), 1);
  EXPECT_EQ(info.available, 0);
  EXPECT_EQ(std::u16string(info.description), u"kein Update");
  EXPECT_EQ(std::u16string(info.text), u"");
}

TEST_F(UpdateManagerTest, AnUnreadableFirstAnswerGivesNoDescription) {
  setUser();
  service_.answer(kCheckPath, "a;b;c;d;e;f;:");
  // The same answer leaves the result at 1 in the test above; here nothing is held from before, so
  // the check counts as failed.
  EXPECT_EQ(manager_.CheckForUpdates(), kUpdateCheckFailed);
  UPDATE_INFO info;
  EXPECT_EQ(manager_.GetUpdateInfo(&info), 0);
  EXPECT_EQ(info.description, nullptr);
}

TEST(PcDescription, DateAndTimeAreUtc) {
  const char* saved = std::getenv("TZ");
  // The text is copied because the setenv call below may invalidate the pointer getenv returned.
  const std::string savedZone = saved ? saved : "";
  ::setenv("TZ", "EAST-10", 1);  // ten hours east of UTC
  ::tzset();
  // The clock may tick while the PC is described, so each second from before to after is accepted.
  // A local stamp would be ten hours ahead and match none of them.
  const time_t before = std::time(nullptr);
  const std::string stamp = DescribePc().dateTime;
  const time_t after = std::time(nullptr);
  // The zone is put back before anything is checked. A TZ that was not set is removed, since an
  // empty value does not mean the same as none.
  if (saved) ::setenv("TZ", savedZone.c_str(), 1);
  else ::unsetenv("TZ");
  ::tzset();
  bool matched = false;
  for (time_t t = before; t <= after; ++t) {
    struct tm utc {};
    ::gmtime_r(&t, &utc);
    char expected[64];
    std::strftime(expected, sizeof expected, "%Y-%m-%d %H-%M-%S", &utc);
    matched = matched || stamp == expected;
  }
  EXPECT_TRUE(matched) << stamp;
  // The date takes 10 characters, so the space before the time is at index 10. It must be encoded
  // as "%20" and not as "+".
  EXPECT_EQ(FormEncode(stamp).substr(10, 3), "%20");
}
