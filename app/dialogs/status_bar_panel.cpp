#include "app/dialogs/status_bar_panel.h"

#include <algorithm>

#include "controls/tx_messages.h"

namespace {
constexpr const char* kStandInClass = "StandInStatusPanel";
}

bool StandInStatusPanel::CreateContainer(ui::Window& parent, int height) {
  if (!ui::GetClassInfo(kStandInClass) &&
      !ui::RegisterClass(ui::WindowClass {kStandInClass, 0, ui::Cursor::Arrow, ui::RGB(0xFF, 0xFF, 0xFF)}))
    return false;
  return Create(kStandInClass, "", ui::WS_CHILD | ui::WS_VISIBLE,
                ui::Rect(0, 0, parent.GetClientRect().Width(), height), &parent, 101);
}

CTxGradiantButton* StandInStatusPanel::button(int position) {
  if (position < kMeterButton || position > kSecondButton) return nullptr;
  return &buttons_[static_cast<size_t>(position - 1)];
}

void StandInStatusPanel::AttachButton(int position, const std::string& caption, int width, int height, ui::UINT id) {
  CTxGradiantButton* b = button(position);
  if (!b) return;
  const ui::Rect client = GetClientRect();
  const int top = (client.Height() - height) / 2;
  int left = client.right - width - 20;  // the meter button at the right end
  if (position == kFirstButton) left = static_cast<int>(0.26 * client.Width());
  if (position == kSecondButton) left = buttons_[1].GetSafeHwnd() ? buttons_[1].GetRectInParent().right + 20 : 0;
  b->CreateButtonControl(caption, ui::Rect(left, top, left + width, top + height), this, id, 0, 0);
}

void StandInStatusPanel::SetButtonCaption(int position, const std::string& caption, ui::UINT id) {
  if (CTxGradiantButton* b = button(position); b && b->GetSafeHwnd()) {
    b->SetCaption(caption, 0);
    b->SetWindowText(caption);
    b->SetDlgCtrlID(id);
  }
}

void StandInStatusPanel::EnableButton(int position, bool show) {
  if (CTxGradiantButton* b = button(position); b && b->GetSafeHwnd()) b->ShowWindow(show ? ui::SW_SHOW : ui::SW_HIDE);
}

void StandInStatusPanel::SetButtonState(int position, bool enabled) {
  if (CTxGradiantButton* b = button(position); b && b->GetSafeHwnd()) b->SetState(enabled);
}

void StandInStatusPanel::SetSameSize() {
  if (!buttons_[1].GetSafeHwnd() || !buttons_[2].GetSafeHwnd()) return;
  const int width = std::max(buttons_[1].GetWidth(), buttons_[2].GetWidth());
  buttons_[1].SetWidth(width);
  const ui::Rect r2 = buttons_[1].GetRectInParent();
  buttons_[2].MoveWindow(ui::Rect(r2.right + 20, r2.top, r2.right + 20 + width, r2.bottom));
}

void StandInStatusPanel::SetStateImageAndText(const std::string& picture, const std::string& text) {
  statePicture_ = picture;
  stateText_ = text;
  Invalidate();
}

void StandInStatusPanel::SetMeterImage(const std::string& path) {
  meterPicture_ = path;
  Invalidate();
}

void StandInStatusPanel::ShowMeterImage(bool show) {
  meterShown_ = show;
  Invalidate();
}

ui::LRESULT StandInStatusPanel::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
  if (message == WM_TX_CLICKED && GetParent()) return GetParent()->SendMessage(message, wParam, lParam);
  return ui::Window::WindowProc(message, wParam, lParam);
}

void StandInStatusPanel::OnPaint(ui::Painter& p) {
  const ui::Rect client = GetClientRect();
  p.FillSolidRect(client, ui::RGB(0xFF, 0xFF, 0xFF));
  p.FillSolidRect(ui::Rect(0, 0, client.right, 1), ui::RGB(0xC8, 0xC8, 0xC8));
  int x = static_cast<int>(0.6 * client.Width());
  if (meterShown_) {
    if (const ui::Image meter = ui::LoadImageCached(meterPicture_)) {
      p.DrawImage(meter, x, (client.Height() - meter.Height()) / 2);
      x += meter.Width() + 10;
    }
  }
  if (const ui::Image state = ui::LoadImageCached(statePicture_)) {
    p.DrawImage(state, x, (client.Height() - state.Height()) / 2);
    x += state.Width() + 6;
  }
  p.SetBkMode(ui::TRANSPARENT);
  p.SelectFont(ui::Font("Arial", 16, ui::FW_BOLD));
  p.SetTextColor(ui::RGB(0x36, 0x36, 0x36));
  p.DrawText(stateText_, ui::Rect(x, 0, client.right - 100, client.bottom), ui::DT_SINGLELINE | ui::DT_VCENTER);
}
