/*
 * Paints a child window that stands in for real screens, showing a localized title for a (group,
 * screen) pair. Navigation keeps two pairs: the current one, which GoToScreen compares against,
 * and the shown one, which is all OnPaint reads. GoToScreen updates both and requests a repaint.
 * Separately, PollLinkRecord turns a device link's state into flags that callers read through
 * Flag.
 */
#include "app/frame/tests/placeholder_host.h"

#include <cstring>

#include "shell/app_config.h"

namespace {

constexpr const char* kPlaceholderClass = "BrelixPlaceholderHost";
constexpr ui::COLORREF kGreen = ui::RGB(120, 174, 5);
constexpr ui::COLORREF kBodyText = ui::RGB(54, 54, 54);

size_t index(HostFlag f) { return static_cast<size_t>(f); }

}  // namespace

std::string PlaceholderScreenTitle(int group, int screen) {
  if (group == kMeterGroup) {
    switch (screen) {
      case kScreenMeterInformation:
        return GetLocalizedString(1568);  // no meter connected
      case kScreenMeterReady:
        return GetLocalizedString(1171);  // meter connected
      default:
        return GetLocalizedString(1170);
    }
  }
  if (group == kReportGroup) return GetLocalizedString(1239);
  return "";
}

PlaceholderHost::PlaceholderHost() : record_(std::make_unique<DeviceObject>()) {
  titleFont_ = ui::Font("Arial", 34, 400);
  bodyFont_ = ui::Font("Arial", 16, 400);
}

PlaceholderHost::~PlaceholderHost() {
  // The handle is null if CreateHost was never called or failed, so there may be no window to
  // destroy.
  if (GetSafeHwnd()) DestroyWindow();
}

bool PlaceholderHost::CreateHost(ui::Window& parent, const ui::Rect& rect) {
  // Registers the class only when it is absent, because registering the same name twice fails;
  // later hosts reuse it.
  if (!ui::GetClassInfo(kPlaceholderClass) &&
      !ui::RegisterClass(ui::WindowClass {kPlaceholderClass, 0, ui::Cursor::Arrow, 0xFFFFFF}))
    return false;
  return Create(kPlaceholderClass, "", ui::WS_CHILD | ui::WS_VISIBLE, rect, &parent, 0);
}

void PlaceholderHost::PollLinkRecord(const DeviceObject* link) {
  // A null link clears all three flags. ClientBusy keeps the raw LoadBusy value, while the other
  // two are reduced to 0 or 1.
  flags_[index(HostFlag::ClientBusy)] = link ? link->LoadBusy() : 0;
  flags_[index(HostFlag::ResultReady)] = link && link->LoadState() == kStateResultReady ? 1 : 0;
  flags_[index(HostFlag::MeterData)] = link && link->LoadDataValid() == 1 ? 1 : 0;
}

int PlaceholderHost::Flag(HostFlag flag) const { return flags_[index(flag)].load(); }

// For the three polled flags, a value set here lasts only until the next PollLinkRecord.
void PlaceholderHost::SetFlag(HostFlag flag, int value) { flags_[index(flag)] = value; }

void PlaceholderHost::SetCurrentScreen(int group, int screen) {
  group_ = group;
  screen_ = screen;
}

void PlaceholderHost::RunActions(int group, int screen) {
  shown_ = {group, screen};
  // Before the window exists the pair is just stored, and the first paint picks it up.
  if (GetSafeHwnd()) Invalidate();
}

void PlaceholderHost::GoToScreen(int group, int screen, bool forced) {
  // An unforced request for the current pair stops here, so RunActions is not repeated; forced
  // skips this check.
  if (!forced && group_ == group && screen_ == screen) return;
  SetCurrentScreen(group, screen);
  RunActions(group, screen);
}

int PlaceholderHost::ChooseMeterScreen(bool, int* group) {
  if (group) *group = kMeterGroup;
  return 0;
}

void PlaceholderHost::ShowReportTabFirstScreens() { GoToScreen(kReportGroup, 10, false); }

void PlaceholderHost::OnPaint(ui::Painter& p) {
  const ui::Rect c = GetClientRect();
  p.FillSolidRect(c, 0xFFFFFF);
  p.SetBkMode(ui::TRANSPARENT);
  p.SelectFont(titleFont_);
  p.SetTextColor(kGreen);
  // The left margin is a fifth of the client width: 800 gives 160.
  const int left = static_cast<int>(0.2 * c.Width());
  p.DrawText(PlaceholderScreenTitle(shown_.first, shown_.second), ui::Rect(left, 60, c.right - 40, 110),
             ui::DT_SINGLELINE | ui::DT_LEFT | ui::DT_VCENTER);
  p.SelectFont(bodyFont_);
  p.SetTextColor(kBodyText);
  if (shown_.first == kMeterGroup && shown_.second == kScreenMeterReady) {
    // strnlen stops at the array's size, so a serial that fills it without a terminator is not
    // read past its end.
    const std::string serial(record_->serial, strnlen(record_->serial, sizeof(record_->serial)));
    p.DrawText(serial, ui::Rect(left, 120, c.right - 40, 150), ui::DT_SINGLELINE | ui::DT_LEFT);
  }
}
