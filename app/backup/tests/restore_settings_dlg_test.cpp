// The restore dialog headless: its size, texts, places and white ground with
// the sample meter's backup listed (snapshot "restore-settings-dialog.png"
// in the test folder), the German layout's lower list, and the answers of
// its two buttons and of Escape.

#include "app/backup/restore_settings_dlg.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <memory>

#include "app/backup/restore_settings_list.h"
#include "app/backup/tests/backup_test_support.h"
#include "shell/app_config.h"
#include "shell/dates.h"
#include "shell/tests/test_support.h"

namespace {

// Swaps the red and blue bytes of a COLORREF and adds full opacity, to match what ProbePixel
// returns: 0x332211 becomes 0xFF112233.
ui::Argb argb(ui::COLORREF c) { return 0xFF000000u | (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF); }

// Opens the dialog on the sample meter, with the host record starting as an exact copy of the
// backup. Differences between the two come from the individual test.
class RestoreSettingsDlgTest : public ShellServicesTest {
 protected:
  void SetUp() override {
    ShellServicesTest::SetUp();
    LoadAssetLanguage("EN_US");
    SetLocaleDateOrderForTesting(0);
    backuptest::LoadSampleMeter(*backup_);
    CopyDeviceObject(*host_, *backup_);
    path_ = dataDir_.file("Sample Meter 12-17-2026.zrv");
    // The listed settings come from backup_, not from this text. The file exists so that the
    // dialog has a file time to show in its second row.
    WriteTextFile(path_, "backup");
    paths_ = BACKUP_PATHS {"Sample Meter 12-17-2026.zrv", path_};
  }

  // Runs the dialog; inside its loop check(dialog) looks at it and act(dialog)
  // answers it.
  int run(CRestoreMeterSettingsDlg& dialog, const std::function<void(CRestoreMeterSettingsDlg&)>& check,
          const std::function<void(CRestoreMeterSettingsDlg&)>& act) {
    // Posted before DoModal because that call blocks until the dialog ends. The captured
    // references stay valid for the same reason, and act must end the dialog or run would not
    // return.
    ui::PostTask([&] {
      check(dialog);
      act(dialog);
    });
    return static_cast<int>(dialog.DoModal());
  }

  ui::HeadlessSession ui_;
  std::unique_ptr<DeviceObject> backup_ = std::make_unique<DeviceObject>();
  std::unique_ptr<DeviceObject> host_ = std::make_unique<DeviceObject>();
  std::string path_;
  BACKUP_PATHS paths_;
};

// Compares the open dialog with positions computed from its client size, and its rows with a list
// built separately from the same records.
TEST_F(RestoreSettingsDlgTest, TheBackupIsShownUnderItsHeadingsOnWhite) {
  CRestoreMeterSettingsDlg dialog(*backup_, paths_, *host_);
  run(
      dialog,
      [&](CRestoreMeterSettingsDlg& d) {
        EXPECT_TRUE(ui_->SaveSnapshot(d, "restore-settings-dialog.png"));
        // 458 x 326 dialog units of the 8-point dialog font.
        ui::Rect size(0, 0, 458, 326);
        // The expected size depends on the font's base units, so it is converted here instead of
        // being written as fixed pixels.
        size = ui::MapDialogRect(size, ui::GetDialogBaseUnits(ui::Font::DefaultGui()));
        const ui::Rect client = d.GetClientRect();
        EXPECT_EQ(client.Width(), size.Width());
        EXPECT_EQ(client.Height(), size.Height());
        // Right and bottom edges below are measured from W and H, which keeps the 30 pixel side
        // margins whatever the font gives.
        const int W = client.Width(), H = client.Height();

        EXPECT_EQ(d.GetWindowText(), GetLocalizedString(1242));
        EXPECT_EQ(d.Heading().GetText(), GetLocalizedString(1243));
        EXPECT_EQ(d.SubHeading().GetText(), GetLocalizedString(1244));
        EXPECT_EQ(d.Note().GetText(), GetLocalizedString(1289));
        EXPECT_EQ(d.Heading().GetRectInParent(), ui::Rect(30, 40, W - 30, 80));
        EXPECT_EQ(d.SubHeading().GetRectInParent(), ui::Rect(30, 90, W - 30, 160));
        EXPECT_EQ(d.Note().GetRectInParent(), ui::Rect(30, 165, W - 30, 185));
        ui::Font font;
        d.Heading().GetFontInfo(font);
        EXPECT_EQ(font, ui::Font("Arial", 34, ui::FW_BOLD));

        // The list: the file, its time, then the backup's settings.
        EXPECT_EQ(d.List().GetDlgCtrlID(), kRestoreSettingsListId);
        // The list ends 80 pixels above the bottom and the buttons start 50 above it, leaving a
        // gap of 30.
        EXPECT_EQ(d.List().GetRectInParent(), ui::Rect(30, 195, W - 30, H - 80));
        // Building the rows can clear the calculator mode of the host record it is given, so a
        // copy is used and host_ stays as the dialog left it.
        auto copy = std::make_unique<DeviceObject>();
        CopyDeviceObject(*copy, *host_);
        const std::vector<RestoreSettingsRow> rows = BuildRestoreSettingsRows(*backup_, paths_, *copy);
        // Guards the row indexes below. A failure returns from this lambda only, so the closing
        // step still runs and the dialog does not stay open.
        ASSERT_EQ(d.List().rows().size(), rows.size());
        EXPECT_GT(rows.size(), 30u);
        EXPECT_EQ(d.List().rows()[0].value, paths_.fileName);
        EXPECT_EQ(d.List().rows()[1].value, FormatBackupFileTime(paths_));
        EXPECT_FALSE(d.List().rows()[1].value.empty());
        EXPECT_EQ(d.List().rows().back().label, rows.back().label);

        // Cancel (grey) and Restore, 150 pixels wide, side by side at the bottom.
        const int left = (W - 30) - static_cast<int>(0.48 * (W - 30));
        EXPECT_EQ(d.CancelButton().GetDlgCtrlID(), kRestoreCancelButtonId);
        EXPECT_EQ(d.RestoreButton().GetDlgCtrlID(), kRestoreOkButtonId);
        // With W = 740 the inner edge is 710 and 0.48 of it, cut to a whole number, is 340, so
        // left is 370. Cancel then spans 370 to 520 and Restore 540 to 690, 20 pixels apart.
        EXPECT_EQ(d.CancelButton().GetRectInParent(), ui::Rect(left, H - 50, left + 150, H - 20));
        EXPECT_EQ(d.RestoreButton().GetRectInParent(), ui::Rect(left + 170, H - 50, left + 320, H - 20));
        EXPECT_EQ(d.CancelButton().GetWindowText(), GetLocalizedString(1042));
        EXPECT_EQ(d.RestoreButton().GetWindowText(), GetLocalizedString(1240));
        // The two faces differ: one is grey.
        const ui::Point face(75, 15);
        // The point is the middle of a 150 by 30 button, in each button's own coordinates.
        EXPECT_NE(ui_->ProbePixel(d.CancelButton(), face), ui_->ProbePixel(d.RestoreButton(), face));

        // White ground between the controls and behind the texts.
        EXPECT_EQ(ui_->ProbePixel(d, {10, 10}), argb(0xFFFFFF));
        // Both dialog points have x = 10, inside the 30 pixel margin, so no control covers them.
        EXPECT_EQ(ui_->ProbePixel(d, {10, H - 10}), argb(0xFFFFFF));
        // Near the right end of the label, in its own coordinates, to probe its background and not
        // its text.
        EXPECT_EQ(ui_->ProbePixel(d.Note(), {d.Note().GetClientRect().right - 2, 2}), argb(0xFFFFFF));
      },
      [](CRestoreMeterSettingsDlg& d) { d.EndDialog(ui::IDCANCEL); });
}

// Each answer gets a new dialog, and the value DoModal returns is compared. Escape must give the
// same result as Cancel.
TEST_F(RestoreSettingsDlgTest, TheButtonsAndEscapeGiveTheAnswers) {
  enum Act { kRestore, kCancel, kEscape };
  const std::pair<Act, int> cases[] = {{kRestore, ui::IDOK}, {kCancel, ui::IDCANCEL}, {kEscape, ui::IDCANCEL}};
  for (const auto& [act, expected] : cases) {
    SCOPED_TRACE(act);
    CRestoreMeterSettingsDlg dialog(*backup_, paths_, *host_);
    // The lambda takes its own copy of act, since a structured binding can't be captured by plain
    // reference capture in C++17.
    const int result = run(
        dialog, [](CRestoreMeterSettingsDlg&) {},
        [&, act = act](CRestoreMeterSettingsDlg& d) {
          switch (act) {
            case kRestore: ui_->Click(d.RestoreButton()); break;
            case kCancel: ui_->Click(d.CancelButton()); break;
            case kEscape: ui_->PressKey(ui::VK_ESCAPE); break;
          }
        });
    EXPECT_EQ(result, expected);
  }
}

// The German heading is 65 pixels high instead of 40. The texts and the top of the list move down
// by those 25 pixels, while the bottom of the list stays put, so the list gets shorter.
TEST_F(RestoreSettingsDlgTest, TheGermanHeadingPushesTheTextsAndTheListDown) {
  // Loading the strings and setting the application language are separate steps. The check below
  // makes sure the language is one with its own layout before any position is compared.
  LoadAssetLanguage("DE_DE");
  SetAppLanguage("DE_DE");
  ASSERT_TRUE(IsLayoutLanguage("DE_DE"));
  // A meter without the calculator: the host's calculator mode is cleared.
  host_->insulinLock2 = 0;
  // Starts as on, so that the zero checked at the end can only come from the dialog.
  host_->insulinCalcActive = 1;
  CRestoreMeterSettingsDlg dialog(*backup_, paths_, *host_);
  run(
      dialog,
      [&](CRestoreMeterSettingsDlg& d) {
        EXPECT_TRUE(ui_->SaveSnapshot(d, "restore-settings-dialog-de.png"));
        const ui::Rect client = d.GetClientRect();
        EXPECT_EQ(d.Heading().GetRectInParent(), ui::Rect(30, 40, client.right - 30, 105));
        EXPECT_EQ(d.SubHeading().GetRectInParent().top, 115);
        EXPECT_EQ(d.Note().GetRectInParent().top, 190);
        // 195 in the English layout plus the 25 pixels of the taller heading.
        EXPECT_EQ(d.List().GetRectInParent().top, 220);
        EXPECT_EQ(d.List().GetRectInParent().bottom, client.bottom - 80);
        EXPECT_EQ(d.GetWindowText(), GetLocalizedString(1242));
      },
      [](CRestoreMeterSettingsDlg& d) { d.EndDialog(ui::IDCANCEL); });
  // The dialog works on the host record itself, so the mode is cleared even though the dialog was
  // ended with Cancel.
  EXPECT_EQ(host_->insulinCalcActive, 0);
}

}  // namespace
