// The restore dialog's list on the windowing layer, headless: the sample
// meter's backup drawn with its heading rows white on grey, a row chosen by
// a click and the rows scrolled. The snapshot is left in the test folder
// ("restore-settings-list.png").

#include <gtest/gtest.h>

#include <memory>

#include "app/backup/restore_settings_list.h"
#include "app/backup/restore_settings_list_view.h"
#include "app/backup/tests/backup_test_support.h"
#include "shell/dates.h"

using namespace ui;

namespace {

constexpr int kWidth = 640;  // the dialog's client width

ui::Argb argb(COLORREF c) { return 0xFF000000u | (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF); }

class RestoreSettingsListViewTest : public ShellServicesTest {
 protected:
  void SetUp() override {
    ShellServicesTest::SetUp();
    LoadAssetLanguage("EN_US");
    SetLocaleDateOrderForTesting(0);
    ASSERT_TRUE(ui::RegisterClass(ui::WindowClass {"RestoreTestDialog", 0, ui::Cursor::Arrow, RGB(0xFF, 0xFF, 0xFF)}) ||
                ui::GetClassInfo("RestoreTestDialog"));
    ASSERT_TRUE(dialog_.Create("RestoreTestDialog", "Restore", WS_POPUP | WS_VISIBLE, ui::Rect(0, 0, kWidth, 480),
                               nullptr, 0));
    // The list's place and columns in the dialog.
    ASSERT_TRUE(list_.Create(ui::Rect(30, 195, kWidth - 30, 480 - 80), &dialog_, static_cast<int>(0.45 * kWidth),
                             static_cast<int>(0.5 * kWidth)));
  }
  void TearDown() override {
    dialog_.DestroyWindow();
    ShellServicesTest::TearDown();
  }

  ui::HeadlessSession ui_;
  ui::Window dialog_;
  CRestoreSettingsListView list_;
};

TEST_F(RestoreSettingsListViewTest, TheSampleBackupIsDrawnWithHeadingsAndCanBeChosenAndScrolled) {
  auto backup = std::make_unique<DeviceObject>();
  backuptest::LoadSampleMeter(*backup);
  auto host = std::make_unique<DeviceObject>();
  CopyDeviceObject(*host, *backup);
  list_.SetRows(BuildRestoreSettingsRows(*backup, BACKUP_PATHS {"Sample.zrv", ""}, *host));
  ASSERT_GT(list_.rows().size(), 30u);
  EXPECT_TRUE(ui_->SaveSnapshot(dialog_, "restore-settings-list.png"));

  // Row 2 is the first heading: grey across both columns; row 0 is chosen.
  ASSERT_TRUE(list_.rows()[2].heading);
  EXPECT_EQ(ui_->ProbePixel(list_, {3, 2 * CRestoreSettingsListView::kRowHeight + 1}),
            argb(CRestoreSettingsListView::kHeadingBack));
  EXPECT_EQ(ui_->ProbePixel(list_, {3, 1}), argb(CRestoreSettingsListView::kSelectedBack));
  EXPECT_EQ(ui_->ProbePixel(list_, {3, CRestoreSettingsListView::kRowHeight + 1}), 0xFFFFFFFFu);

  // A click chooses a row; the keys move the choice and scroll to it.
  ui_->Click(list_, ui::Point {40, 3 * CRestoreSettingsListView::kRowHeight + 5});
  EXPECT_EQ(list_.selected(), 3);
  EXPECT_EQ(ui_->ProbePixel(list_, {3, 3 * CRestoreSettingsListView::kRowHeight + 1}),
            argb(CRestoreSettingsListView::kSelectedBack));
  ui_->PressKey(VK_END);
  EXPECT_EQ(list_.selected(), static_cast<int>(list_.rows().size()) - 1);
  EXPECT_GT(list_.topRow(), 0);
  list_.SendMessage(WM_VSCROLL, SB_THUMBPOSITION | 0, 0);
  EXPECT_EQ(list_.topRow(), 0);
}

}  // namespace
