/*
 * Shows the meter's status and the save and cancel buttons through a StatusBarPanel, and turns the
 * panel's clicks into calls on StatusBarActions. OnCreate builds the panel; after that the public
 * Show and Refresh methods may be called from a worker, because they run their panel work through
 * onGuiThread and wait for it. The last picture and text id are remembered, so that RefreshTexts
 * can show the same state again with newly fetched texts.
 */
#include "app/dialogs/status_bar_view.h"

#include "app/dialogs/meter_model.h"
#include "shell/app_config.h"
#include "controls/tx_messages.h"

namespace {

constexpr const char* kViewClass = "StatusBarView";
constexpr int kTextDetails = 1078;
constexpr int kTextSave = 1250;
constexpr int kTextCancel = 1043;

std::string text(int id) { return GetLocalizedString(id); }

// Runs the panel work on the GUI thread, waiting for it from a worker.
void onGuiThread(const std::function<void()>& work) {
  // Work already on the GUI thread runs directly. Since both ways finish before returning, the
  // callers' lambdas can capture locals by reference.
  if (ui::IsGuiThread())
    work();
  else
    ui::InvokeSync(work);
}

}  // namespace

// One status state: the state picture and text, whether the small meter
// picture shows, what becomes of the meter button, and the state member (0:
// unchanged).
struct CStatusBarView::Look {
  // Only the pointer is copied into the look; the callers below pass string literals, which
  // outlive it.
  const char* picture;
  int textId;
  bool meterPicture;
  // kKeep leaves the meter button as the previous look left it, shown or hidden.
  enum { kKeep, kShow, kHide } meterButton;
  int state;
};

CStatusBarView::CStatusBarView(StatusBarActions* actions, PanelFactory factory)
    : actions_(actions), factory_(std::move(factory)) {
  // An empty factory means the control library's bar; a caller's own factory replaces it.
  if (!factory_) factory_ = [] { return std::make_unique<LibraryStatusPanel>(); };
}

CStatusBarView::~CStatusBarView() {
  // The window goes while the panel and this class's overrides still exist; the panel is freed
  // after it.
  DestroyWindow();
  panel_.reset();
}

bool CStatusBarView::CreateView(ui::Window& parent, const ui::Rect& rect) {
  // The window class is registered once and found again by later views; a failed registration ends
  // the creation.
  if (!ui::GetClassInfo(kViewClass) &&
      !ui::RegisterClass(ui::WindowClass {kViewClass, 0, ui::Cursor::Arrow, std::nullopt}))
    return false;
  return Create(kViewClass, "", ui::WS_CHILD | ui::WS_VISIBLE, rect, &parent, 0);
}

int CStatusBarView::OnCreate(const ui::CREATESTRUCT& cs) {
  if (ui::Window::OnCreate(cs) == -1) return -1;
  panel_ = factory_();
  // Returning -1 makes the window's creation fail, so a view without a working panel is not left
  // behind. The panel takes the full height the window is created with.
  if (!panel_ || !panel_->CreateContainer(*this, cs.cy)) return -1;
  panel_->SetMeterImage(GetMeterImagePath(false));
  // Each button is attached with the details text and gets its own caption and id from the
  // SetButtonCaption call that follows.
  panel_->AttachButton(StatusBarPanel::kFirstButton, text(kTextDetails), 130, 32, kStatusSave);
  panel_->SetButtonCaption(StatusBarPanel::kFirstButton, text(kTextSave), kStatusSave);
  panel_->AttachButton(StatusBarPanel::kSecondButton, text(kTextDetails), 130, 32, kStatusCancel);
  panel_->SetButtonCaption(StatusBarPanel::kSecondButton, text(kTextCancel), kStatusCancel);
  panel_->AttachButton(StatusBarPanel::kMeterButton, text(kTextDetails), 70, 30, kStatusMeterButton);
  panel_->SetButtonCaption(StatusBarPanel::kMeterButton, text(kTextDetails), kStatusMeterButton);
  panel_->SetStateImageAndText(GetAppConfigPath("imagePath") + statePicture_, text(stateTextId_));
  return 0;
}

void CStatusBarView::show(const Look& look) {
  onGuiThread([&] {
    // A state that arrives before the panel exists is dropped: neither the picture nor the text id
    // is remembered.
    if (!panel_) return;
    panel_->SetStateImageAndText(GetAppConfigPath("imagePath") + look.picture, text(look.textId));
    statePicture_ = look.picture;
    stateTextId_ = look.textId;
    // The path is fetched again before the picture is shown, so a change of meter picture since
    // the last look is picked up.
    if (look.meterPicture) panel_->SetMeterImage(GetMeterImagePath(false));
    panel_->ShowMeterImage(look.meterPicture);
    if (look.meterButton == Look::kShow) {
      panel_->SetButtonCaption(StatusBarPanel::kMeterButton, text(kTextDetails), kStatusMeterButton);
      panel_->EnableButton(StatusBarPanel::kMeterButton, true);
    } else if (look.meterButton == Look::kHide) {
      panel_->EnableButton(StatusBarPanel::kMeterButton, false);
    }
    // Looks with state 0 change the display only: ShowSaving after ShowMeterConnected leaves
    // state_ at 1.
    if (look.state) state_ = look.state;
  });
}

void CStatusBarView::ShowMeterConnected() { show({"meter_connected.png", 1171, true, Look::kShow, 1}); }
void CStatusBarView::ShowSyncProblem() { show({"MeterSyncProblem.png", 1279, true, Look::kShow, 3}); }
void CStatusBarView::ShowUpdateAvailable() { show({"MeterUpdateAvailable.png", 1317, true, Look::kKeep, 4}); }
void CStatusBarView::ShowNoMeter() { show({"nometer.png", 1568, false, Look::kHide, 0}); }
void CStatusBarView::ShowSaving() { show({"MeterSaving.png", 1748, true, Look::kKeep, 0}); }
void CStatusBarView::ShowSavingCancelled() { show({"MeterSavingCanceled.png", 1747, true, Look::kKeep, 0}); }
void CStatusBarView::ShowSavingComplete() { show({"MeterSavingComplete.png", 1054, true, Look::kKeep, 0}); }

void CStatusBarView::FollowMeterPresence(bool present) {
  // Repeating the same presence does nothing, so a caller that polls does not overwrite a later
  // look, such as the saving one, with the connected picture.
  if (presence_ == static_cast<int>(present)) return;
  presence_ = present;
  if (present)
    ShowMeterConnected();
  else
    ShowNoMeter();
}

void CStatusBarView::ShowStatusBarButtons(bool show) {
  onGuiThread([&] {
    if (!panel_) return;
    // Each entry holds position, id and text id. The parameter show hides the method of the same
    // name in here.
    const std::pair<int, std::pair<ui::UINT, int>> buttons[] = {
        {StatusBarPanel::kFirstButton, {kStatusSave, kTextSave}},
        {StatusBarPanel::kSecondButton, {kStatusCancel, kTextCancel}}};
    for (const auto& [position, button] : buttons) {
      panel_->SetButtonCaption(position, text(button.second), button.first);
      panel_->EnableButton(position, show);
      // Enabled even when being hidden, so a button greyed earlier is usable the next time it is
      // shown.
      panel_->SetButtonState(position, true);
    }
    // Comes after the loop so that both buttons already have their captions when the widths are
    // made equal.
    panel_->SetSameSize();
  });
}

void CStatusBarView::RefreshStatusButtonCaptions() {
  onGuiThread([&] {
    if (!panel_) return;
    // Captions and ids are set back to save, details and cancel; unlike ShowStatusBarButtons, this
    // leaves visibility and the enabled state alone.
    panel_->SetButtonCaption(StatusBarPanel::kFirstButton, text(kTextSave), kStatusSave);
    panel_->SetButtonCaption(StatusBarPanel::kMeterButton, text(kTextDetails), kStatusMeterButton);
    panel_->SetButtonCaption(StatusBarPanel::kSecondButton, text(kTextCancel), kStatusCancel);
  });
}

void CStatusBarView::RefreshTexts() {
  RefreshStatusButtonCaptions();
  // A second, separate trip to the GUI thread: when called from a worker, other GUI work may run
  // between the captions and the state text.
  onGuiThread([&] {
    if (panel_) panel_->SetStateImageAndText(GetAppConfigPath("imagePath") + statePicture_, text(stateTextId_));
  });
}

void CStatusBarView::onTxClicked(ui::UINT id) {
  if (!actions_) return;
  // The id decides, not the button's position, so a relabelled button acts by the id it was last
  // given.
  switch (id) {
    case kStatusReportsFirst: actions_->OpenReportViewer(true); break;
    case kStatusReportsSecond: actions_->OpenReportViewer(false); break;
    case kStatusSave: actions_->SaveCurrentEditor(); break;
    case kStatusCancel: actions_->CancelCurrentEditor(); break;
    default: break;  // the meter button and anything else
  }
}

ui::LRESULT CStatusBarView::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
  if (message == WM_TX_CLICKED) {
    onTxClicked(static_cast<ui::UINT>(wParam));
    // Every click message counts as handled, including those without an action, and does not reach
    // the base class.
    return 1;
  }
  return ui::Window::WindowProc(message, wParam, lParam);
}
