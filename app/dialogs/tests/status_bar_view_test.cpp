// The status bar view: each status state's picture, text, meter picture,
// meter button and state member through a recording panel; a worker thread's
// status reaching the panel on the GUI thread; the buttons' ids and what they
// ask of the host; and the stand-in panel's snapshots
// ("dialogs-status-<state>.png").

#include "app/dialogs/status_bar_view.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>
#include <vector>

#include "app/dialogs/tests/dialogs_test_support.h"
#include "shell/app_config.h"
#include "controls/tx_messages.h"

namespace {

using namespace dialogtest;

// Records what the view asks of its panel.
class RecordingPanel : public StatusBarPanel {
 public:
  // The last values recorded for one button. Visibility and enabled state are separate members
  // because the view sets them through two different calls.
  struct ButtonState {
    std::string caption;
    ui::UINT id = 0;
    bool shown = false;
    bool enabled = false;
    int width = 0;
  };
  // Keyed by button position. Looking up a position that was never attached inserts a blank entry
  // with id 0 and no caption, so a missing button fails a comparison instead of crashing.
  std::map<int, ButtonState> buttons;
  std::string statePicture, stateText, meterPicture;
  bool meterShown = false;
  int sameSize = 0;

  bool CreateContainer(ui::Window&, int) override { return true; }
  // Replaces the whole entry: a newly attached button counts as shown and enabled until a later
  // call says otherwise. The unnamed int is not recorded.
  void AttachButton(int position, const std::string& caption, int width, int, ui::UINT id) override {
    buttons[position] = {caption, id, true, true, width};
  }
  void SetButtonCaption(int position, const std::string& caption, ui::UINT id) override {
    buttons[position].caption = caption;
    buttons[position].id = id;
  }
  // Records visibility, despite the name; SetButtonState below is the call that records whether
  // the button is enabled.
  void EnableButton(int position, bool show) override { buttons[position].shown = show; }
  void SetButtonState(int position, bool enabled) override { buttons[position].enabled = enabled; }
  void SetSameSize() override { ++sameSize; }
  void SetStateImageAndText(const std::string& picture, const std::string& text) override {
    statePicture = picture;
    stateText = text;
  }
  void SetMeterImage(const std::string& path) override { meterPicture = path; }
  void ShowMeterImage(bool show) override { meterShown = show; }
};

// Logs the host calls in the order they arrive, so a test can compare the whole sequence with one
// vector.
class RecordingActions : public StatusBarActions {
 public:
  std::vector<std::string> calls;
  void OpenReportViewer(bool print) override { calls.push_back(print ? "viewer+print" : "viewer"); }
  void SaveCurrentEditor() override { calls.push_back("save"); }
  void CancelCurrentEditor() override { calls.push_back("cancel"); }
};

// Gives the tests a visible 1024 x 60 parent window. The views are locals of the test bodies, so
// they are gone before TearDown destroys main_.
class StatusBarViewTest : public DialogsTest {
 protected:
  void SetUp() override {
    DialogsTest::SetUp();
    UseProgramFolder();
    // Registering can fail because an earlier test in the same process has registered the class,
    // so an existing class is accepted as well.
    ASSERT_TRUE(ui::RegisterClass(ui::WindowClass {"StatusTestMain", 0, ui::Cursor::Arrow, ui::RGB(0xFF, 0xFF, 0xFF)}) ||
                ui::GetClassInfo("StatusTestMain"));
    ASSERT_TRUE(main_.Create("StatusTestMain", "", ui::WS_POPUP | ui::WS_VISIBLE, ui::Rect(0, 0, 1024, 60), nullptr, 0));
  }
  void TearDown() override {
    main_.DestroyWindow();
    DialogsTest::TearDown();
  }
  // The factory stores the new panel's address in the caller's pointer and gives ownership to the
  // view, so the pointer is good only while the view keeps its panel. CreateView is checked with
  // EXPECT because the ASSERT macros need a function that returns void.
  std::unique_ptr<CStatusBarView> makeView(RecordingPanel*& panel, StatusBarActions* actions = nullptr) {
    auto view = std::make_unique<CStatusBarView>(actions, [&panel] {
      auto p = std::make_unique<RecordingPanel>();
      panel = p.get();
      return p;
    });
    EXPECT_TRUE(view->CreateView(main_, ui::Rect(0, 10, 1024, 50)));
    return view;
  }
  std::string image(const char* name) { return GetAppConfigPath("imagePath") + name; }

  ui::Window main_;
};

TEST_F(StatusBarViewTest, EachStatusStateShowsItsPictureTextAndMeterPieces) {
  RecordingPanel* panel = nullptr;
  auto view = makeView(panel);
  ASSERT_NE(panel, nullptr);
  // Built: Save, Cancel and the meter button, the connected picture.
  EXPECT_EQ(panel->buttons[2].id, kStatusSave);
  EXPECT_EQ(panel->buttons[2].caption, GetLocalizedString(1250));
  EXPECT_EQ(panel->buttons[3].id, kStatusCancel);
  EXPECT_EQ(panel->buttons[3].caption, GetLocalizedString(1043));
  EXPECT_EQ(panel->buttons[1].id, kStatusMeterButton);
  EXPECT_EQ(panel->buttons[1].width, 70);
  EXPECT_EQ(panel->statePicture, image("meter_connected.png"));
  EXPECT_EQ(view->state(), 0);

  // kKept marks a state that must leave the meter button alone, which differs from hiding it.
  enum Button { kKept, kShown, kHidden };
  struct Case {
    void (CStatusBarView::*op)();
    const char* picture;
    int textId;
    bool meterShown;
    Button meterButton;
    int state;  // the state member afterwards
  };
  // The rows run in order on one view, and the expected state carries over: the saving rows expect
  // 1 from the connected row, and the cancelled row expects 3 from the sync problem. ShowNoMeter
  // comes twice to prove that it leaves the state as it was, 0 the first time and 4 the last, so
  // reordering rows changes the expected numbers.
  const Case cases[] = {
      {&CStatusBarView::ShowNoMeter, "nometer.png", 1568, false, kHidden, 0},
      {&CStatusBarView::ShowMeterConnected, "meter_connected.png", 1171, true, kShown, 1},
      {&CStatusBarView::ShowSaving, "MeterSaving.png", 1748, true, kKept, 1},
      {&CStatusBarView::ShowSavingComplete, "MeterSavingComplete.png", 1054, true, kKept, 1},
      {&CStatusBarView::ShowSyncProblem, "MeterSyncProblem.png", 1279, true, kShown, 3},
      {&CStatusBarView::ShowSavingCancelled, "MeterSavingCanceled.png", 1747, true, kKept, 3},
      {&CStatusBarView::ShowUpdateAvailable, "MeterUpdateAvailable.png", 1317, true, kKept, 4},
      {&CStatusBarView::ShowNoMeter, "nometer.png", 1568, false, kHidden, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.picture);
    // A row expecting kHidden starts with the button shown, the others start with it hidden. A
    // kShown row therefore passes only if the view showed the button, and a kKept row only if it
    // did not.
    panel->buttons[1].shown = c.meterButton == kHidden;  // the opposite of what a change would make it
    (view.get()->*c.op)();
    EXPECT_EQ(panel->statePicture, image(c.picture));
    EXPECT_EQ(panel->stateText, GetLocalizedString(c.textId));
    EXPECT_EQ(panel->meterShown, c.meterShown);
    if (c.meterShown) {
      EXPECT_EQ(panel->meterPicture, image("small_meter.png"));
    }
    // Shown or hidden by the state, else left as it was (hidden here).
    EXPECT_EQ(panel->buttons[1].shown, c.meterButton == kShown);
    EXPECT_EQ(view->state(), c.state);
  }
}

TEST_F(StatusBarViewTest, TheMainViewsTimerFollowsTheMetersPresence) {
  RecordingPanel* panel = nullptr;
  auto view = makeView(panel);
  // The first call already acts, although creation left the connected picture in place.
  view->FollowMeterPresence(false);
  EXPECT_EQ(panel->statePicture, image("nometer.png"));
  view->ShowSaving();
  view->FollowMeterPresence(false);  // unchanged presence: the saving state stays
  EXPECT_EQ(panel->statePicture, image("MeterSaving.png"));
  // A change of presence replaces even the saving picture, unlike the repeated value above.
  view->FollowMeterPresence(true);
  EXPECT_EQ(panel->statePicture, image("meter_connected.png"));
  EXPECT_EQ(view->state(), 1);
  view->FollowMeterPresence(false);
  EXPECT_EQ(panel->statePicture, image("nometer.png"));
}

TEST_F(StatusBarViewTest, AWorkersStatusReachesThePanelOnTheGuiThread) {
  RecordingPanel* panel = nullptr;
  auto view = makeView(panel);
  view->ShowMeterConnected();
  // Set after both status calls have returned, so the wait below cannot end between them.
  std::atomic<bool> done {false};
  std::thread worker([&] {
    view->ShowSaving();
    view->ShowSavingComplete();
    done = true;
  });
  ui::WaitServingMessages([&] {
    while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
  });
  // The worker uses locals by reference, so it has to end before they go out of scope.
  worker.join();
  EXPECT_EQ(panel->statePicture, image("MeterSavingComplete.png"));
  EXPECT_EQ(view->state(), 1);  // the meter state from before the save
}

TEST_F(StatusBarViewTest, ButtonsAskTheHostAndTheMeterButtonDoesNothing) {
  // Declared before the view, so it is destroyed after it and the view's pointer stays valid.
  RecordingActions actions;
  RecordingPanel* panel = nullptr;
  auto view = makeView(panel, &actions);
  view->ShowStatusBarButtons(false);
  EXPECT_FALSE(panel->buttons[2].shown);
  EXPECT_FALSE(panel->buttons[3].shown);
  view->ShowStatusBarButtons(true);
  EXPECT_TRUE(panel->buttons[2].shown && panel->buttons[2].enabled);
  EXPECT_EQ(panel->buttons[3].id, kStatusCancel);
  // Counted since the panel was made, so it covers creation and both calls above.
  EXPECT_EQ(panel->sameSize, 2);
  // Six ids are sent but four calls are expected: the meter button and the unknown id 77 must add
  // nothing. The first reports id asks for printing, the second only opens the viewer.
  for (ui::UINT id : {kStatusMeterButton, kStatusReportsFirst, kStatusReportsSecond, kStatusSave, kStatusCancel, 77u})
    view->SendMessage(WM_TX_CLICKED, id, 0);
  EXPECT_EQ(actions.calls, (std::vector<std::string> {"viewer+print", "viewer", "save", "cancel"}));
  // A wrong caption is planted first; otherwise the check would pass even if the refresh wrote
  // nothing.
  panel->buttons[2].caption = "old";
  view->RefreshStatusButtonCaptions();
  EXPECT_EQ(panel->buttons[2].caption, GetLocalizedString(1250));
}

TEST_F(StatusBarViewTest, TheLibraryStatusBarShowsEachMeterState) {
  RecordingActions actions;
  // No factory is passed here, so the view makes its own panel instead of the recording one.
  CStatusBarView view(&actions);
  ASSERT_TRUE(view.CreateView(main_, ui::Rect(0, 10, 1024, 50)));
  view.ShowStatusBarButtons(true);
  const std::pair<void (CStatusBarView::*)(), const char*> states[] = {
      {&CStatusBarView::ShowNoMeter, "no-meter"},
      {&CStatusBarView::ShowMeterConnected, "connected"},
      {&CStatusBarView::ShowSyncProblem, "sync-problem"},
      {&CStatusBarView::ShowSaving, "saving"},
  };
  for (const auto& [op, name] : states) {
    (view.*op)();
    const ui::Image shot = Snapshot(view, std::string("status-") + name);
    // The state text is drawn in white on the bar's blue pane at its right.
    EXPECT_GT(CountNear(shot.Cropped(ui::Rect(780, 5, 1024, 35)), ui::RGB(0xFF, 0xFF, 0xFF), 30), 30) << name;
  }
  // Clicking the bar's Save button reaches the host.
  ui::Window* save = nullptr;
  // The button sits one level below the view's children, so each child is asked for it by id.
  for (ui::Window* child : view.GetChildren())
    if (ui::Window* button = child->GetDlgItem(kStatusSave)) save = button;
  ASSERT_NE(save, nullptr);
  ui_.Click(*save);
  EXPECT_EQ(actions.calls, std::vector<std::string> {"save"});
}

}  // namespace
