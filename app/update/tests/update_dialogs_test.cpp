// The update offer and update progress dialogs on the headless backend
// (snapshots "dialogs-update-*.png").

#include <gtest/gtest.h>

#include <filesystem>
#include <semaphore>
#include <thread>

#include "shell/app_config.h"
#include "app/update/tests/update_test_support.h"
#include "app/update/update_component.h"
#include "app/update/update_files.h"
#include "app/update/update_offer_dlg.h"
#include "app/update/update_progress_dlg.h"
#include "controls/tx_messages.h"

using namespace updatetest;

namespace {

// The class names differ in case ("application", "Firmware") while the one-section test writes
// "firmware", so both spellings must be recognised. The bold tag and the whole script must vanish
// from the notes and list items must turn into bullets; the text expected below depends on each of
// these.
constexpr const char* kBothSections =
    "<html><body><div class=\"application\"><h3>Version 2.1</h3><p>Reports print <b>faster</b>.</p>"
    "<ul><li>New logbook page</li><li>Fixes</li></ul><script>alert(1)</script></div>"
    "<div class=\"Firmware\"><p>Meter menus in two new languages.</p></div></body></html>";

void fill(UPDATE_INFO& info, const std::string& description, std::u16string size = u"5767168") {
  // Each char is widened on its own, so the description must be plain ASCII; a multi-byte
  // character would come out as several wrong ones.
  const std::u16string d(description.begin(), description.end());
  // Allocated with malloc, so it has to be released with free. The extra element holds the
  // terminator.
  info.description = static_cast<char16_t*>(std::malloc((d.size() + 1) * sizeof(char16_t)));
  std::copy(d.begin(), d.end(), info.description);
  info.description[d.size()] = u'\0';
  // Only the characters are copied here and below, so each text must be shorter than its array and
  // the rest of the array must already be zero.
  std::copy(size.begin(), size.end(), info.sizeText);
  const std::u16string v = u"2.1.0", f = u"FW 3.4";
  std::copy(v.begin(), v.end(), info.version);
  std::copy(f.begin(), f.end(), info.firmwareVersion);
}

class UpdateDialogsTest : public UpdateUiTest {};

TEST_F(UpdateDialogsTest, TheOfferShowsBothSectionsAsTextWithVersionsAndSize) {
  UPDATE_INFO info;
  fill(info, kBothSections);
  int firmwareChoice = 0;
  int onlineAsked = 0;
  // Stands in for the online question. The count shows that one click on the update button asks
  // once, and the answer true lets the dialog end with IDOK.
  CUpdatesAvailable dlg(&info, &firmwareChoice, nullptr, [&] {
    ++onlineAsked;
    return true;
  });
  // DoModal blocks until the dialog ends, so the checks and clicks are registered beforehand and
  // run while it is up.
  WhenActive<CUpdatesAvailable>([&](CUpdatesAvailable& d) {
    EXPECT_TRUE(d.ApplicationOffered() && d.FirmwareOffered());
    EXPECT_EQ(d.ApplicationNotes().GetWindowText(), "Version 2.1\n\nReports print faster.\n\n• New logbook page\n• Fixes\n");
    EXPECT_EQ(d.FirmwareNotes().GetWindowText(), "Meter menus in two new languages.\n");
    // Two sections share the height: 150 each here, against 300 for a lone section in the next
    // test.
    EXPECT_EQ(d.ApplicationNotes().GetRectInParent().Height(), 150);
    EXPECT_EQ(d.ApplicationBox().GetWindowText(), GetLocalizedString(1681) + " 2.1.0");
    EXPECT_EQ(d.FirmwareBox().GetWindowText(), GetLocalizedString(1840) + " FW 3.4");
    // 5767168 bytes / 1048576 = 5.50 MB.
    EXPECT_EQ(d.ApplicationSize().GetText(), "5.50 MB");
    EXPECT_TRUE(d.ApplicationBox().IsWindowVisible());
    EXPECT_EQ(d.ApplicationBox().GetState(), 1);
    EXPECT_EQ(d.FirmwareBox().GetState(), 0);
    Snapshot(d, "update-offer");
    // The firmware box toggles the choice at each click.
    ui_.Click(d.FirmwareBox());
    EXPECT_EQ(firmwareChoice, 1);
    // The choice goes 0, 1, 0, 1 over the three clicks, so it stands at 1 when the update button
    // is pressed.
    ui_.Click(d.FirmwareBox());
    ui_.Click(d.FirmwareBox());
    EXPECT_EQ(firmwareChoice, 1);
    Snapshot(d, "update-offer-firmware-chosen");
    ui_.Click(d.UpdateButton());
  });
  EXPECT_EQ(dlg.DoModal(), ui::IDOK);
  EXPECT_EQ(onlineAsked, 1);
  EXPECT_EQ(firmwareChoice, 1);
}

// A section counts as offered only if it has text: the firmware div holding a single space is
// treated like a missing one.
TEST_F(UpdateDialogsTest, OneSectionGetsTheWholeHeightAndAHiddenBox) {
  const struct {
    const char* html;
    bool firmware;
    int choice;
  } cases[] = {
      {"<div class=\"application\">App notes</div><div class=\"firmware\"> </div>", false, 0},
      {"<div class=\"firmware\">Meter notes</div>", true, 1},
  };
  for (const auto& c : cases) {
    UPDATE_INFO info;
    fill(info, c.html, u"1024");
    int choice = 0;
    CUpdatesAvailable dlg(&info, &choice, nullptr, [] { return false; });
    WhenActive<CUpdatesAvailable>([&](CUpdatesAvailable& d) {
      EXPECT_EQ(d.FirmwareOffered(), c.firmware);
      EXPECT_EQ(d.ApplicationOffered(), !c.firmware);
      ui::TextView& notes = c.firmware ? d.FirmwareNotes() : d.ApplicationNotes();
      EXPECT_EQ(notes.GetRectInParent().Height(), 300);
      EXPECT_FALSE((c.firmware ? d.FirmwareBox() : d.ApplicationBox()).IsWindowVisible());
      EXPECT_EQ((c.firmware ? d.FirmwareSize() : d.ApplicationSize()).GetText(), "1.00 KB");
      if (c.firmware) Snapshot(d, "update-offer-firmware-only");
      // Offline: the update button ends the dialog as cancelled.
      ui_.Click(d.UpdateButton());
    });
    EXPECT_EQ(dlg.DoModal(), ui::IDCANCEL);
    // With firmware alone the choice becomes 1 although its box is hidden and never clicked, and
    // it stays 1 after the cancelled end.
    EXPECT_EQ(choice, c.choice);
  }
}

TEST_F(UpdateDialogsTest, TheDownloadBoxFollowsTheBytesAndWaitsForTheLibraryAfterCancel) {
  TestHost host;
  // The semaphores fix the order between the download's thread and the dialog's: the download
  // reports 1000 bytes and waits, the dialog is checked and cancelled, then the download goes on
  // and reads the cancel flag. Releasing finish before the click could let the download miss the
  // cancel and return 1.
  std::binary_semaphore halfway {0}, finish {0};
  host.script.download = [&](int32_t* received, int32_t* cancel) {
    std::atomic_ref<int32_t>(*received).store(1000);
    halfway.release();
    finish.acquire();
    return std::atomic_ref<int32_t>(*cancel).load() ? 0 : 1;
  };
  std::unique_ptr<UpdatesComponent> library = host.LoadUpdatesComponent();
  int running = 0, cancelled = 0;
  CTxUpdateProgressDlg dlg(nullptr, host, library.get(), 1, 4000, 0, &running, &cancelled);
  // Expectations inside a callback that never ran would pass unnoticed; this flag proves it ran.
  bool snapped = false;
  WhenActive<CTxUpdateProgressDlg>([&](CTxUpdateProgressDlg& d) {
    halfway.acquire();
    ui_.AdvanceClock(100);
    // 1000 of the 4000 bytes given to the dialog make 25 percent.
    EXPECT_EQ(d.Percent(), 25);
    EXPECT_TRUE(d.CancelButton().IsWindowVisible());
    // Closing now is refused: the download runs.
    d.SendMessage(ui::WM_CLOSE);
    ui_.Pump();
    EXPECT_TRUE(d.IsWindowVisible());
    Snapshot(d, "update-progress-download");
    snapped = true;
    ui_.Click(d.CancelButton());
    finish.release();
  });
  RunUpdateProgressDialog(dlg, host, &running);
  EXPECT_TRUE(snapped);
  EXPECT_EQ(running, 0);
  EXPECT_EQ(cancelled, 1);
  EXPECT_FALSE(dlg.DownloadVerified());
}

TEST_F(UpdateDialogsTest, TheFirmwareBoxEndsWithTheMeterDoneFailedOrGone) {
  enum End { Done, Failed, Gone, NoImage };
  for (End end : {Done, Failed, Gone, NoImage}) {
    // A failure message names the ending by its number, from 0 for Done to 3 for NoImage.
    SCOPED_TRACE(end);
    TestHost host;
    auto link = std::make_unique<DeviceObject>();
    link->StoreDataValid(1);
    host.linkRecord = link.get();
    // Removes the image of the previous pass, which NoImage relies on to find nothing to send.
    std::filesystem::remove_all(PackFolder());
    if (end != NoImage) {
      PutFile(PackFolder() + "meter.bin", "image");
      ASSERT_TRUE(RecordVerifiedImage(PackFolder() + "meter.bin"));
    }
    host.firmware = nullptr;  // the test plays the meter
    int running = 0, cancelled = 0;
    CTxUpdateProgressDlg dlg(nullptr, host, nullptr, 0, 0, 1, &running, &cancelled);
    std::vector<int> percents;
    WhenActive<CTxUpdateProgressDlg>([&](CTxUpdateProgressDlg& d) {
      // Nothing is played for the meter here; the box has to end by itself.
      if (end == NoImage) return;
      while (!d.WorkerFinished()) std::this_thread::yield();
      // The percent is stored before the clock moves, so the timer tick finds the new value.
      for (int p : {10, 40, 70}) {
        link->StoreFirmwarePercent(p);
        ui_.AdvanceClock(kUpdateProgressTimerMs);
        percents.push_back(d.Percent());
      }
      if (end == Done) Snapshot(d, "update-progress-firmware");
      if (end == Done) {
        link->StoreFirmwarePercent(100);
        link->StoreFirmwareState(kFirmwareDone);
      } else if (end == Failed) {
        // The result goes in before the state, so a reader that sees the failed state finds the
        // result already there.
        link->StoreFirmwareResult(5);
        link->StoreFirmwareState(kFirmwareFailed);
      } else {
        link->StoreDataValid(0);  // the meter was pulled out
      }
    });
    RunUpdateProgressDialog(dlg, host, &running);
    if (end != NoImage) {
      EXPECT_EQ(percents, (std::vector<int>{10, 40, 70}));
    }
    EXPECT_EQ(running, end == Done ? 1 : 0);
    EXPECT_EQ(host.firmwareUpdated, end == Done ? 1 : 0);
    EXPECT_EQ(host.firmwareSending, 0);
    // The order counts too. Failed and Gone give the request and then the alert, Done the request
    // and then the copy, and NoImage leaves the list empty: no request and no alert.
    std::vector<std::string> expected;
    if (end != NoImage) expected.push_back("firmware request meter.bin");
    if (end == Done) expected.push_back("copy link record");
    if (end == Failed || end == Gone) expected.push_back("alert 1523: " + GetLocalizedString(1552));
    EXPECT_EQ(host.take(), expected);
  }
}

}  // namespace
