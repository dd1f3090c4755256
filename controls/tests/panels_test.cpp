// The container panels: the meter panel (layout at 310 x 400, rows, header
// status, rebuilds, paint), the status bar (panes, buttons, state picture
// and text, paint) and the navigator pane (links, clicks, the selection
// scenario). Snapshots are written beside the test programs (txpanels-*.png).

#include <algorithm>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "shell/app_config.h"
#include "controls/tests/test_support.h"
#include "controls/tx_library.h"
#include "controls/tx_messages.h"
#include "controls/tx_meter.h"
#include "controls/tx_navigator.h"
#include "controls/tx_status_bar.h"

using namespace ui;
using txtest::Px;

namespace {

// Channel gap between a pixel and a colour.
int Gap(Argb pixel, COLORREF c) {
  const Argb want = Px(c);
  int gap = 0;
  for (int shift : {0, 8, 16})
    gap = std::max(gap, std::abs(int((pixel >> shift) & 0xFF) - int((want >> shift) & 0xFF)));
  return gap;
}

bool IsBlue(Argb pixel) {
  const int r = (pixel >> 16) & 0xFF, b = pixel & 0xFF;
  return b > 180 && b - r > 60;
}

class Panels : public txtest::ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    std::filesystem::create_directories(programDir_ + "images");
    WriteConfig({{"imagePath", "images/"}});
    InitStaticInstances();
    SetDLLLanguageFile(WriteLanguage("lib.xml", {{"1078", "Details"},
                                                 {"1092", "Edit profile"},
                                                 {"1171", "Meter connected"},
                                                 {"1173", "Date"},
                                                 {"1178", "Time"},
                                                 {"1179", "Meter"},
                                                 {"1195", "No meter connected"},
                                                 {"1209", "Patient ID"},
                                                 {"1262", "Serial number"},
                                                 {"1279", "Meter clock out of sync"}}));
    SetLayoutLanguage("EN_US");
    Picture("MeterSyncProblem.png", 22, 22, 0xFFE0A000);
    Picture("meter.png", 100, 150, 0xFF505050);
    Picture("meter_small.png", 26, 40, 0xFF505050);
    Picture("state.png", 22, 22, 0xFF20C020);
  }
  void TearDown() override {
    ClearLocalizationMap();
    ControlsTest::TearDown();
  }
  // The program's language file decides the layout language (text 1000).
  void SetLayoutLanguage(const std::string& code) {
    ClearLocalizationMap();
    LoadLocalizationMap(WriteLanguage("app.xml", {{"1000", code}}), kLanguageXPath, kKeyAttribute,
                        kValueAttribute);
  }
  void Picture(const std::string& name, int w, int h, Argb fill) {
    ASSERT_TRUE(ui::Image::Create(w, h, fill).SavePng(PicturePath(name)));
  }
  std::string PicturePath(const std::string& name) const { return programDir_ + "images/" + name; }

  // The child window of the panel whose text is the given one.
  static Window* Child(const Window& panel, const std::string& text) {
    for (Window* w : panel.GetChildren())
      if (w->GetWindowText() == text) return w;
    return nullptr;
  }
  static int CountPictures(const Window& panel) {
    int n = 0;
    for (Window* w : panel.GetChildren()) n += dynamic_cast<CTxPictureControl*>(w) ? 1 : 0;
    return n;
  }

  txtest::Parent parent;
};

// ---------------------------------------------------------------------------
// The meter panel

class MeterPanel : public Panels {
 protected:
  void SetUp() override {
    Panels::SetUp();
    ASSERT_TRUE(parent.CreateTop(Rect::FromXYWH(20, 20, 340, 430)));
  }
  // A panel of 310 x 400 with the patient layout, built.
  std::unique_ptr<CTxMeter> Build(int legacy, const std::string& meterType, int status = 1) {
    auto meter = std::make_unique<CTxMeter>(tx::PanelTemplate(Rect::FromXYWH(10, 10, 310, 400)), &parent);
    EXPECT_EQ(meter->CreateContainer(parent), 1);
    meter->SetIsLegacy(legacy);
    meter->SetMeterStatus(status);
    meter->SetPicture(PicturePath("meter.png"));
    meter->SetMeterHeaderStatus(CTxMeter::eMS_CONNECTED);
    meter->SetPatientInfo("Alex Sample", "ID-4711", "10:42", "12/17/2026", meterType, "SN 123456", "");
    return meter;
  }
  static int Top(const Window& panel, const std::string& text) {
    Window* w = Child(panel, text);
    return w ? w->GetRectInParent().top : -1;
  }
};

TEST_F(MeterPanel, LaysOutItsRowsAt310By400) {
  auto meter = Build(0, "Harlune");
  ASSERT_EQ(meter->GetClientRect(), Rect(0, 0, 310, 400));
  EXPECT_EQ(meter->GetSize(), Size(0, 0));
  EXPECT_TRUE(meter->GetStyle() & WS_CHILD);

  // The connect button: (210, 9, 290, 36), hidden, never shown again.
  CTxGradiantButton& connect = meter->ConnectButton();
  EXPECT_EQ(connect.GetDlgCtrlID(), CTxMeter::kConnectButtonId);
  EXPECT_EQ(connect.GetRectInParent(), Rect(210, 9, 290, 36));
  EXPECT_FALSE(connect.GetStyle() & WS_VISIBLE);

  // The picture at (20, first-row top 55) in its own size; the name line
  // below it by two gaps of 9; each row a gap below the previous one.
  EXPECT_EQ(meter->MeterPicture().GetRectInParent(), Rect::FromXYWH(20, 55, 100, 150));
  EXPECT_EQ(Top(*meter, "Alex Sample"), 55 + 150 + 9 + 9);
  const int idTop = Top(*meter, "Patient ID#:");
  EXPECT_GT(idTop, Top(*meter, "Alex Sample"));
  EXPECT_EQ(Top(*meter, "Time:") - idTop, 15 + 9);
  EXPECT_EQ(Top(*meter, "Date:") - Top(*meter, "Time:"), 15 + 9);
  EXPECT_EQ(Top(*meter, "ID-4711"), idTop) << "the value sits beside its title";
  const Rect title = Child(*meter, "Patient ID#:")->GetRectInParent();
  EXPECT_EQ(Child(*meter, "ID-4711")->GetRectInParent().left, title.right + 9);

  // The edit button below the serial number's value, from that label's place
  // in the panel (not at the panel's left edge).
  CTxGradiantButton& edit = meter->EditProfileButton();
  const Rect serial = Child(*meter, "SN 123456")->GetRectInParent();
  EXPECT_EQ(edit.GetDlgCtrlID(), CTxMeter::kEditProfileButtonId);
  EXPECT_EQ(edit.GetRectInParent().left, serial.left);
  EXPECT_EQ(edit.GetRectInParent().top, serial.bottom + 10 * 9 - 50);
  EXPECT_EQ(meter->GetStatusText(), "Meter connected");

  // A click of the edit button reaches the parent as the panel's own (in a
  // taller panel: with a meter picture the button lies below 400).
  meter->SetSize(10, 10, 310, 420);
  EXPECT_TRUE(edit.IsWindowVisible());
  parent.notes.clear();
  ui.Click(edit);
  ASSERT_EQ(parent.notes.size(), 1u);
  EXPECT_EQ(parent.notes[0].message, WM_TX_CLICKED);
  EXPECT_EQ(parent.notes[0].wParam, CTxMeter::kEditProfileButtonId);
  EXPECT_EQ(parent.notes[0].lParam, 0);
}

TEST_F(MeterPanel, ALegacyMeterDropsThePatientIdRow) {
  auto full = Build(0, "Harlune");
  auto legacy = Build(1, "Harlune");
  EXPECT_EQ(Child(*legacy, "Patient ID#:"), nullptr);
  EXPECT_EQ(Child(*legacy, "ID-4711"), nullptr);
  EXPECT_EQ(Top(*legacy, "Time:"), Top(*full, "Patient ID#:"));
}

TEST_F(MeterPanel, RowsWithNothingToShowAreLeftOut) {
  auto full = Build(0, "Harlune");
  struct Case {
    const char* id;
    const char* time;
    const char* date;
    std::vector<std::string> shown;  // the titles, top to bottom
  } cases[] = {
      {"", "", "", {"Meter", "Serial number"}},
      {"", "10:42", "12/17/2026", {"Time:", "Date:", "Meter", "Serial number"}},
      {"ID-4711", "", "12/17/2026", {"Patient ID#:", "Date:", "Meter", "Serial number"}},
  };
  const std::vector<std::string> all = {"Patient ID#:", "Time:", "Date:", "Meter", "Serial number"};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.id) + "/" + c.time + "/" + c.date);
    auto meter = std::make_unique<CTxMeter>(tx::PanelTemplate(Rect::FromXYWH(10, 10, 310, 400)), &parent);
    ASSERT_EQ(meter->CreateContainer(parent), 1);
    meter->SetMeterStatus(1);
    meter->SetPicture(PicturePath("meter.png"));
    meter->SetPatientInfo("Alex Sample", c.id, c.time, c.date, "Harlune", "SN 123456", "");
    // The rows shown take the places of the first rows of a full panel.
    for (size_t i = 0; i < all.size(); ++i) {
      const bool shown = i < c.shown.size();
      if (shown) {
        EXPECT_EQ(Top(*meter, c.shown[i]), Top(*full, all[i])) << c.shown[i];
      }
      if (std::find(c.shown.begin(), c.shown.end(), all[i]) == c.shown.end()) {
        EXPECT_EQ(Child(*meter, all[i]), nullptr) << all[i];
      }
    }
    // The edit button still follows the serial number.
    EXPECT_EQ(meter->EditProfileButton().GetRectInParent().top,
              Child(*meter, "SN 123456")->GetRectInParent().bottom + 10 * 9 - 50);
  }
}

TEST_F(MeterPanel, OnlyAMeterTypeOfMoreThan18CharactersTakesATallerRow) {
  const int base = Top(*Build(0, "Harlune"), "Serial number");
  struct Case {
    const char* type;
    int extra;
  } cases[] = {
      {"Harlune Mosk 18 ch", 0},        // 18 characters
      {"Härlüne Mösk 18 ch", 0},        // 18 characters, 21 bytes
      {"Harlune Mosk 19 chs", 20},      // 19 characters
  };
  for (const Case& c : cases) {
    auto meter = Build(0, c.type);
    EXPECT_EQ(Top(*meter, "Serial number") - base, c.extra) << c.type;
  }
}

TEST_F(MeterPanel, TheShortLayoutShowsNameTypeAndSerialOnly) {
  auto meter = Build(0, "Harlune", 0);
  EXPECT_EQ(Child(*meter, "Time:"), nullptr);
  EXPECT_EQ(Child(*meter, "Patient ID#:"), nullptr);
  EXPECT_EQ(meter->EditProfileButton().GetSafeHwnd(), nullptr);
  const int name = Top(*meter, "Alex Sample");
  const Rect nameRect = Child(*meter, "Alex Sample")->GetRectInParent();
  // The meter row: one gap below the name line, then 10 below that row's bottom.
  EXPECT_EQ(Top(*meter, "Meter"), nameRect.bottom + 9 + 15 + 10);
  EXPECT_EQ(Top(*meter, "Serial number") - Top(*meter, "Meter"), 10 + 9);
  EXPECT_GT(name, 0);
}

TEST_F(MeterPanel, HeaderStatusesKeepOneSyncPicture) {
  auto meter = Build(0, "Harlune");
  const int pictures = CountPictures(*meter);  // the meter picture
  meter->SetMeterHeaderStatus(CTxMeter::eMS_SYNCPROBLEM);
  meter->SetMeterHeaderStatus(CTxMeter::eMS_SYNCPROBLEM);
  EXPECT_EQ(CountPictures(*meter), pictures + 1);
  EXPECT_EQ(meter->SyncProblemPicture().GetRectInParent(), Rect::FromXYWH(20, 15, 22, 22));
  EXPECT_EQ(meter->GetStatusText(), "Meter clock out of sync");
  EXPECT_EQ(meter->GetStatusTextPosition(), 20 + 22 + 5);
  meter->SetMeterHeaderStatus(CTxMeter::eMS_CONNECTED);
  EXPECT_EQ(CountPictures(*meter), pictures);

  meter->SetMeterHeaderStatus(CTxMeter::eMS_DISCONNECTED);
  EXPECT_EQ(meter->GetStatusText(), "Meter Disconnected");
  meter->SetMeterHeaderStatus(static_cast<CTxMeter::eMS_SETTING>(7));
  EXPECT_EQ(meter->GetStatusText(), "No meter connected");

  // A text too long to follow the picture at 20 moves the two left together,
  // never nearer the panel's edge than 10 pixels; the text always starts
  // after the picture.
  const struct {
    std::string text;
    int pictureLeft;
  } texts[] = {{"Gerätezeit weicht ab", 20}, {"Die Uhr des Messgeräts weicht stark und lange ab", 10}};
  for (const auto& t : texts) {
    SCOPED_TRACE(t.text);
    SetDLLLanguageFile(WriteLanguage("long.xml", {{"1279", t.text}}));
    meter->SetMeterHeaderStatus(CTxMeter::eMS_SYNCPROBLEM);
    const Rect picture = meter->SyncProblemPicture().GetRectInParent();
    EXPECT_EQ(picture.left, t.pictureLeft);
    EXPECT_EQ(meter->GetStatusTextPosition(), picture.right + 5);
  }

  // Polish takes the German layout: a first row 15 pixels taller.
  const int nameTop = Top(*meter, "Alex Sample");
  SetLayoutLanguage("PL_PL");
  Rect first;
  meter->GetLocation(first, 4);
  EXPECT_EQ(first.top, nameTop);
  EXPECT_EQ(first.Height(), 15 + 15);
}

TEST_F(MeterPanel, ARebuildReusesButtonsAndPicturesAndTakesTheNewTexts) {
  auto meter = Build(0, "Harlune");
  meter->UpdateWindow();  // a paint first: the rebuild's layout must not depend on it
  const size_t children = meter->GetChildren().size();
  meter->SetPatientInfo("Sam Other", "ID-1", "11:00", "1/1/2027", "Mosk", "SN 9", "");
  EXPECT_NE(Child(*meter, "Alex Sample"), nullptr) << "a built panel keeps its texts";
  meter->Clearup();
  meter->RefreshDetails();
  EXPECT_EQ(meter->GetChildren().size(), children);
  EXPECT_EQ(Child(*meter, "Alex Sample"), nullptr);
  EXPECT_NE(Child(*meter, "Sam Other"), nullptr);
  EXPECT_EQ(meter->ConnectButton().GetRectInParent(), Rect(210, 9, 290, 36));
  EXPECT_FALSE(meter->ConnectButton().GetStyle() & WS_VISIBLE);
  // Captions: 1 the connect button, 2 the edit button, anything else nothing.
  meter->SetMeterButtonCaption(CTxMeter::eMS_EDITPROFILE, "Change");
  EXPECT_EQ(meter->EditProfileButton().GetWindowText().empty(), false);
  meter->SetMeterButtonCaption(static_cast<CTxMeter::eMS_BTNCAPTION>(3), "Nothing");
  EXPECT_EQ(meter->GetChildren().size(), children);
}

TEST_F(MeterPanel, PaintsABlueHeaderAndAPaleBody) {
  auto meter = Build(0, "Harlune");
  meter->SetMeterHeaderStatus(CTxMeter::eMS_SYNCPROBLEM);
  meter->Invalidate();
  const ui::Image shot = Snapshot(*meter, "txpanels-meter");
  // The header (0.095 x 400 = 38 high) is blue, the body 0xE5F9FD.
  EXPECT_TRUE(IsBlue(shot.GetPixel(200, 30))) << std::hex << shot.GetPixel(200, 30);
  EXPECT_LE(Gap(shot.GetPixel(300, 300), 0xE5F9FD), 2) << std::hex << shot.GetPixel(300, 300);
  EXPECT_LE(Gap(shot.GetPixel(250, 45), 0xE5F9FD), 2);
  // The status text is white in the header, right of the sync picture.
  EXPECT_GT(txtest::CountNear(shot.Cropped(Rect(42, 0, 310, 38)), RGB(255, 255, 255), 10), 20);
  // The sync picture shows in the header.
  EXPECT_LE(Gap(shot.GetPixel(30, 25), RGB(0xE0, 0xA0, 0x00)), 8) << std::hex << shot.GetPixel(30, 25);
  // Rounded corners: the panel's corner pixel is the parent's.
  EXPECT_LE(Gap(ui.Snapshot(parent).GetPixel(10, 10), parent.fill), 2);
}

// ---------------------------------------------------------------------------
// The status bar

class StatusBar : public Panels {
 protected:
  void SetUp() override {
    Panels::SetUp();
    ASSERT_TRUE(parent.CreateTop(Rect::FromXYWH(10, 600, 1000, 40)));
    bar = std::make_unique<CTxStatusBar>(tx::PanelTemplate(), 93, PicturePath("meter_small.png"), &parent);
    ASSERT_EQ(bar->CreateContainer(parent), 1);
  }
  // The owner's order: button 2, button 3, button 1, the state.
  void AttachAll() {
    bar->AttachButton(CTxStatusBar::BUTTON2, "Save", 130, 32, 5200);
    bar->AttachButton(CTxStatusBar::BUTTON3, "Cancel", 130, 32, 5201);
    bar->AttachButton(CTxStatusBar::BUTTON1, "Details", 0, 0, 5202);
  }
  std::unique_ptr<CTxStatusBar> bar;
};

TEST_F(StatusBar, FillsItsParentWithTwoPanesAndPlacesTheButtons) {
  EXPECT_EQ(bar->GetRectInParent(), Rect(0, 0, 1000, 40));
  EXPECT_EQ(bar->GetFirstPane(), Rect(0, 0, 720, 40));
  EXPECT_EQ(bar->GetSecondPane(), Rect(720, 0, 1000, 40));
  EXPECT_EQ(bar->GetSize(), Size(0, 0));
  EXPECT_EQ(bar->MeterPicture().GetRectInParent(), Rect::FromXYWH(730, 0, 26, 40));

  AttachAll();
  CTxGradiantButton* b1 = bar->GetControl(CTxStatusBar::BUTTON1);
  CTxGradiantButton* b2 = bar->GetControl(CTxStatusBar::BUTTON2);
  CTxGradiantButton* b3 = bar->GetControl(CTxStatusBar::BUTTON3);
  EXPECT_EQ(bar->GetControl(static_cast<CTxStatusBar::STATUSBUTTONS>(4)), nullptr);
  EXPECT_EQ(b2->GetRectInParent(), Rect(187, 4, 317, 36));
  EXPECT_EQ(b3->GetRectInParent(), Rect(327, 4, 457, 36));
  EXPECT_EQ(b1->GetRectInParent(), Rect(890, 7, 970, 37));
  EXPECT_FALSE(b1->GetStyle() & WS_VISIBLE);
  Rect r;
  bar->GetLocation(r);
  EXPECT_EQ(r, Rect(890, 7, 970, 37));

  bar->SetSameSize();
  EXPECT_EQ(b3->GetRectInParent(), Rect(337, 4, 467, 36));

  bar->EnableButton(CTxStatusBar::BUTTON1, true);
  EXPECT_FALSE(b1->GetStyle() & WS_VISIBLE);
  bar->EnableButton(CTxStatusBar::BUTTON2, false);
  EXPECT_FALSE(b2->GetStyle() & WS_VISIBLE);
  bar->EnableButton(CTxStatusBar::BUTTON2, true);
  EXPECT_TRUE(b2->IsWindowVisible());

  // Button 3 turns grey and keeps its id; button 1 takes the new id.
  bar->SetButtonCaption(CTxStatusBar::BUTTON3, "Cancel", 9999);
  EXPECT_EQ(b3->GetDlgCtrlID(), 5201u);
  bar->SetButtonCaption(CTxStatusBar::BUTTON1, "Details", 77);
  EXPECT_EQ(b1->GetDlgCtrlID(), 77u);

  // A second attach moves the button it has; no second window.
  const size_t children = bar->GetChildren().size();
  bar->AttachButton(CTxStatusBar::BUTTON2, "Save", 140, 32, 5200);
  bar->SetMeterImage(PicturePath("meter_small.png"));
  EXPECT_EQ(bar->GetChildren().size(), children);
  EXPECT_EQ(b2->GetRectInParent(), Rect(187, 4, 327, 36));

  // The parent's height wins over the asked one.
  bar->SetStatusCtrlHeight(100);
  EXPECT_EQ(bar->GetRectInParent().Height(), 40);

  // Clicks reach the parent with the button's id.
  parent.notes.clear();
  ui.Click(*b2);
  ASSERT_EQ(parent.notes.size(), 1u);
  EXPECT_EQ(parent.notes[0].message, WM_TX_CLICKED);
  EXPECT_EQ(parent.notes[0].wParam, 5200u);
}

TEST_F(StatusBar, APictureThatCannotBeLoadedLeavesNoStateOrText) {
  std::ofstream(PicturePath("broken.png")) << "not a picture";
  for (const std::string& path : {PicturePath("missing.png"), PicturePath("broken.png")}) {
    bar->SetStateImageAndText(path, "Meter connected");
    EXPECT_EQ(bar->StatePicture().GetSafeHwnd(), nullptr) << path;
    EXPECT_EQ(bar->GetStateText(), "") << path;
    bar->SetMeterImage(path);
    EXPECT_EQ(bar->MeterPicture().GetRealWidth(), 26) << "the meter picture stays: " << path;
  }
  const ui::Image shot = ui.Snapshot(*bar);
  EXPECT_EQ(txtest::CountNear(shot.Cropped(Rect(760, 0, 1000, 40)), RGB(255, 255, 255), 10), 0);
}

TEST_F(StatusBar, PaintsGreyAndBluePanesWithTheStateText) {
  AttachAll();
  bar->SetStateImageAndText(PicturePath("state.png"), "Meter connected");
  // State picture after the meter picture; button 1 after the text measured
  // in the bar's own font.
  EXPECT_EQ(bar->StatePicture().GetRectInParent(), Rect::FromXYWH(720 + 26 + 15, 9, 22, 22));
  bar->ChangeDlgSize();
  const int x2 = 720 + 10 + 26 + 5;
  EXPECT_EQ(bar->GetControl(CTxStatusBar::BUTTON1)->GetRectInParent().left,
            x2 + 22 + GetTextExtent(Font("Arial", 16, FW_BOLD), "Meter connected").cx + 10);

  bar->Invalidate();
  const ui::Image shot = Snapshot(*bar, "txpanels-statusbar");
  EXPECT_LE(Gap(shot.GetPixel(50, 30), RGB(0xEF, 0xEF, 0xEF)), 2);
  EXPECT_LE(Gap(shot.GetPixel(50, 8), RGB(0xF9, 0xF9, 0xF9)), 3);
  EXPECT_TRUE(IsBlue(shot.GetPixel(990, 30))) << std::hex << shot.GetPixel(990, 30);
  EXPECT_GT(txtest::CountNear(shot.Cropped(Rect(x2 + 25, 5, x2 + 160, 35)), RGB(255, 255, 255), 10), 20);
  // The blue line along the blue pane's top.
  EXPECT_LE(Gap(shot.GetPixel(900, 1), 0xC7932F), 10) << std::hex << shot.GetPixel(900, 1);
}

TEST_F(StatusBar, ANewStateReplacesTheOldText) {
  AttachAll();
  bar->SetStateImageAndText(PicturePath("state.png"), "No meter connected");
  Snapshot(*bar, "txpanels-statusbar-first");
  bar->SetStateImageAndText(PicturePath("state.png"), "Meter connected");
  const ui::Image changed = Snapshot(*bar, "txpanels-statusbar-changed");
  CTxStatusBar fresh(tx::PanelTemplate(), 93, PicturePath("meter_small.png"), &parent);
  bar->DestroyWindow();
  ASSERT_EQ(fresh.CreateContainer(parent), 1);
  fresh.AttachButton(CTxStatusBar::BUTTON2, "Save", 130, 32, 5200);
  fresh.AttachButton(CTxStatusBar::BUTTON3, "Cancel", 130, 32, 5201);
  fresh.AttachButton(CTxStatusBar::BUTTON1, "Details", 0, 0, 5202);
  fresh.SetStateImageAndText(PicturePath("state.png"), "Meter connected");
  const ui::Image only = Snapshot(fresh, "txpanels-statusbar-only");
  // The blue pane shows the new text alone, as on a bar that never had another.
  const Rect pane = fresh.GetSecondPane();
  EXPECT_EQ(txtest::CountNear(changed.Cropped(pane), RGB(255, 255, 255), 10),
            txtest::CountNear(only.Cropped(pane), RGB(255, 255, 255), 10));
}

TEST_F(StatusBar, AnEmptyParentGivesNoBluePane) {
  txtest::Parent empty;
  ASSERT_TRUE(empty.CreateTop(Rect::FromXYWH(10, 10, 0, 40)));
  CTxStatusBar narrow(tx::PanelTemplate(), 40, PicturePath("meter_small.png"), &empty);
  narrow.CreateContainer(empty);
  narrow.SetStateImageAndText(PicturePath("state.png"), "Meter connected");
  EXPECT_TRUE(narrow.GetSecondPane().IsEmpty());
  const ui::Image shot = ui.Snapshot(narrow);
  EXPECT_EQ(txtest::CountNear(shot, RGB(80, 177, 227), 40), 0);
}

// ---------------------------------------------------------------------------
// The navigator pane

class Navigator : public Panels {
 protected:
  // Links: Home (1), Settings (2) with Profile (21) and Notes (22),
  // Reports (3), Tools (4) with Backup (41).
  void SetUp() override {
    Panels::SetUp();
    ASSERT_TRUE(parent.CreateTop(Rect::FromXYWH(10, 10, 260, 500)));
    pane = std::make_unique<CTxNavigatorPane>(tx::PanelTemplate(Rect(0, 0, 220, 480)), &parent);
    ASSERT_TRUE(pane->Create(pane->GetTemplate(), &parent));
    Fill();
    const TextMetrics tm = GetTextMetrics(Font::System());
    step = 2 * tm.height;
  }
  void Fill() {
    pane->AddLinkLabel("Home", 1, false, 0, CTxNavigatorPane::eLEVEL_TOP, 0);
    pane->AddLinkLabel("Settings", 2, true, 0, CTxNavigatorPane::eLEVEL_TOP, 0);
    pane->AddChildLinkLabel("Profile", 21, 2, 0, CTxNavigatorPane::eLEVEL_CHILD, 0);
    pane->AddChildLinkLabel("Notes", 22, 2, 0, CTxNavigatorPane::eLEVEL_CHILD, 0);
    pane->AddLinkLabel("Reports", 3, false, 0, CTxNavigatorPane::eLEVEL_TOP, 0);
    pane->AddLinkLabel("Tools", 4, true, 0, CTxNavigatorPane::eLEVEL_TOP, 0);
    pane->AddChildLinkLabel("Backup", 41, 4, 0, CTxNavigatorPane::eLEVEL_CHILD, 0);
  }
  CTxStatic& Label(UINT id) { return pane->FindLink(id)->label; }
  // The top of a label placed on a row.
  int RowTop(int row) const { return (row - 1) * step - step + 60; }
  LRESULT Select(UINT id) {
    const LRESULT r = pane->SendMessage(WM_TX_NOTIFYSELECTION, 0, id);
    ui.Pump();  // the looks are posted to the labels
    return r;
  }

  std::unique_ptr<CTxNavigatorPane> pane;
  int step = 0;
};

TEST_F(Navigator, LinksTakeControlIdsAndRows) {
  struct Expect {
    UINT id;
    int controlId, row;
    bool visible;
  } table[] = {
      {1, 100001, 1, true},  {2, 100002, 2, true},  {21, 100003, 3, false}, {22, 100004, 4, false},
      {3, 100005, 3, true},  {4, 100006, 4, true},  {41, 100007, 5, false},
  };
  for (const Expect& e : table) {
    const CTxNavigationLink* link = pane->FindLink(e.id);
    ASSERT_NE(link, nullptr) << e.id;
    EXPECT_EQ(link->controlId, e.controlId) << e.id;
    EXPECT_EQ(link->row, e.row) << e.id;
    EXPECT_EQ(link->label.IsWindowVisible(), e.visible) << e.id;
    EXPECT_EQ(link->label.GetDlgCtrlID(), static_cast<UINT>(e.controlId));
    EXPECT_EQ(link->label.GetRectInParent().top, RowTop(e.row)) << e.id;
  }
  EXPECT_EQ(Label(1).GetRectInParent().left, 20);
  EXPECT_EQ(Label(21).GetRectInParent().left, 30);
  EXPECT_EQ(Label(1).GetColor(), CTxNavigatorPane::kNormalColor);

  // A child of a missing parent adds nothing, but the counts stay advanced:
  // the next link's control id skips a number, its row does not change.
  pane->AddChildLinkLabel("Lost", 99, 77, 0, CTxNavigatorPane::eLEVEL_CHILD, 0);
  EXPECT_EQ(pane->FindLink(99), nullptr);
  pane->AddLinkLabel("Help", 5, false, 0, CTxNavigatorPane::eLEVEL_TOP, 0);
  EXPECT_EQ(pane->FindLink(5)->controlId, 100009);
  EXPECT_EQ(pane->FindLink(5)->row, 5);

  // A text too long for the pane is cut to its width less indent and 25.
  pane->AddLinkLabel(std::string(80, 'W'), 6, false, 0, CTxNavigatorPane::eLEVEL_TOP, 0);
  EXPECT_EQ(pane->FindLink(6)->label.GetRectInParent().Width(), 220 - 20 - 25);
}

TEST_F(Navigator, ClicksGoToTheParentAndAParentStandsForItsFirstChild) {
  ui.Click(Label(1));
  ui.Click(Label(2));  // a parent: its first child's click
  ASSERT_EQ(parent.notes.size(), 2u);
  EXPECT_EQ(parent.notes[0].message, WM_TX_LABELCLICK);
  EXPECT_EQ(parent.notes[0].wParam, reinterpret_cast<WPARAM>(&Label(1)));
  EXPECT_EQ(parent.notes[0].lParam, 1);
  EXPECT_EQ(parent.notes[1].wParam, reinterpret_cast<WPARAM>(&Label(21)));
  EXPECT_EQ(parent.notes[1].lParam, 21);
  EXPECT_EQ(Label(1).IsSelected(), false) << "a click alone changes no highlight";

  pane->SetReadOnly(1);
  EXPECT_EQ(pane->GetReadOnly(), 1);
  parent.notes.clear();
  ui.Click(Label(3));
  EXPECT_TRUE(parent.notes.empty());
  EXPECT_EQ(Select(3), 0);
  EXPECT_EQ(pane->GetSelLabel(), 0u);
}

TEST_F(Navigator, SelectionsExpandCollapseAndMoveTheLinks) {
  struct Step {
    UINT select;
    LRESULT result;
    std::vector<UINT> selected;  // every other link has the normal look
    std::vector<UINT> shown;     // child links shown
    int reportsRow, toolsRow;
  } steps[] = {
      // A child of a collapsed parent opens the group; later links move down.
      {21, 0, {2, 21}, {21, 22}, 5, 6},
      // Another child of the open group: only the previous child loses its look.
      {22, 1, {2, 22}, {21, 22}, 5, 6},
      // A plain link closes the group and moves everything back.
      {3, 1, {3}, {}, 3, 4},
      // Another plain link afterwards moves nothing.
      {1, 1, {1}, {}, 3, 4},
      // A child of the last group opens it; nothing lies below it.
      {41, 1, {4, 41}, {41}, 3, 4},
      // A child of the first group closes the last one.
      {21, 1, {2, 21}, {21, 22}, 5, 6},
  };
  const UINT all[] = {1, 2, 21, 22, 3, 4, 41};
  int n = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE("step " + std::to_string(++n));
    EXPECT_EQ(Select(s.select), s.result);
    EXPECT_EQ(pane->GetSelLabel(), s.select);
    for (UINT id : all) {
      const bool selected = std::find(s.selected.begin(), s.selected.end(), id) != s.selected.end();
      EXPECT_EQ(Label(id).IsSelected(), selected) << id;
      EXPECT_EQ(Label(id).GetColor(), selected ? CTxNavigatorPane::kSelectedColor : CTxNavigatorPane::kNormalColor)
          << id;
      if (id == 21 || id == 22 || id == 41) {
        const bool shown = std::find(s.shown.begin(), s.shown.end(), id) != s.shown.end();
        EXPECT_EQ(Label(id).IsWindowVisible(), shown) << id;
      }
    }
    EXPECT_EQ(Label(3).GetRectInParent().top, RowTop(s.reportsRow));
    EXPECT_EQ(Label(4).GetRectInParent().top, RowTop(s.toolsRow));
  }
}

TEST_F(Navigator, ANewSetOfLinksStartsWithoutSelectionOrOpenGroup) {
  Select(21);
  pane->DeleteAllLabels();
  EXPECT_EQ(pane->GetSelLabel(), 0u);
  EXPECT_TRUE(pane->GetChildren().empty());
  Fill();
  // The same child again opens the new group (its parent has the old
  // parent's control id).
  Select(21);
  EXPECT_TRUE(Label(21).IsWindowVisible());
  EXPECT_EQ(Label(3).GetRectInParent().top, RowTop(5));
  EXPECT_TRUE(Label(2).IsSelected());
}

TEST_F(Navigator, SelectingAChildNeverClosesItsGroup) {
  // The owner opened the group itself; selecting its child keeps it open
  // and the links below it moved down once.
  pane->FindLink(2)->ShowChild();
  Select(21);
  EXPECT_TRUE(Label(21).IsWindowVisible());
  EXPECT_TRUE(Label(22).IsWindowVisible());
  EXPECT_EQ(Label(3).GetRectInParent().top, RowTop(5));
  EXPECT_TRUE(Label(2).IsSelected());
}

TEST_F(Navigator, PaintsAWhiteToGreyGradient) {
  Select(22);
  const ui::Image shot = Snapshot(*pane, "txpanels-navigator");
  EXPECT_LE(Gap(shot.GetPixel(150, 2), RGB(255, 255, 255)), 2);
  EXPECT_LE(Gap(shot.GetPixel(150, 477), RGB(230, 230, 230)), 3);
  EXPECT_GT(txtest::CountNear(shot, CTxNavigatorPane::kSelectedColor, 40), 10);
  EXPECT_GT(txtest::CountNear(shot, CTxNavigatorPane::kNormalColor, 40), 10);
}

}  // namespace
