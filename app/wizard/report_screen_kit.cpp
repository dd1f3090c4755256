/*
 * Holds the helpers the report screens share for building labels and forms, finding their host and
 * moving data between controls, settings and the settings file. The makers report failure through
 * false or null instead of an exception from the form panel. The helpers that take a host pointer
 * accept null and then do nothing, so a view can pass on what HostOf gave it untested.
 */
#include "app/wizard/report_screen_kit.h"

#include <algorithm>
#include <exception>

#include "app/dialogs/status_bar_view.h"
#include "app/host/navigation.h"
#include "app/host/ui_renderer.h"
#include "app/screens/screen_view.h"
#include "app/wizard/create_reports_rules.h"
#include "controls/tx_buttons.h"
#include "controls/tx_edit.h"
#include "controls/tx_guided_dlg.h"
#include "controls/tx_messages.h"
#include "controls/tx_container.h"
#include "shell/app_config.h"
#include "shell/report_settings.h"

namespace reportkit {

// Stops at the first match; an empty list gives false.
bool AnyLayout(std::initializer_list<const char*> codes) {
  for (const char* code : codes)
    if (IsLayoutLanguage(code)) return true;
  return false;
}

// Looks at the direct parent only: a window nested inside a panel gets null.
CUIRenderer* HostOf(const ui::Window& view) { return dynamic_cast<CUIRenderer*>(view.GetParent()); }

void SelectMenuItem(CUIRenderer& host, int code) {
  // Set before the pane is told, and even when there is no strip, so the host's code is already
  // current while the pane handles the message.
  host.currentMenuCode = code;
  if (host.navigationView && host.navigationView->pane())
    host.navigationView->pane()->SendMessage(WM_TX_NOTIFYSELECTION, 0, code);
}

// The change runs twice, so it must give the same result both times; values that may vary, such as
// the clock, are best read before the call.
void ForBothCopies(CUIRenderer* host, const std::function<void(CReportSettings&)>& change) {
  if (!host) return;
  change(host->reportSettings);
  change(host->reportSettingsCopy);
}

void SaveSavedCopy(CUIRenderer* host) {
  if (host) SaveReportSettings(GetReportSettingsPath(), host->reportSettings);
}

CTxGuidedDlg* MakeFormPanel(ui::Window& parent, const ui::Rect& area, bool visible) {
  try {
    // The leading :: is needed: without it this function would call itself without end.
    return ::MakeFormPanel(parent, area, visible);
  } catch (const std::exception&) {
    return nullptr;
  }
}

bool MakeLabel(CTxStatic& label, const std::string& text, const ui::Rect& rect, ui::Window& parent, int height,
               ui::COLORREF color, int weight, bool fit) {
  if (!label.CreateStaticControl(text, rect, &parent, 0, 0, 0, 0)) return false;
  // CTxStatic takes colour before weight, while CTxStaticWnd in MakeTextWnd takes weight before
  // colour.
  label.SetFontColor(height, "Arial", color, weight, fit, 0, 0);
  return true;
}

bool MakeTextWnd(CTxStaticWnd& text, const std::string& caption, const ui::Rect& rect, ui::Window& parent,
                 int height, int weight, ui::COLORREF color) {
  if (!text.CreateWnd(caption, rect, &parent, 0, false, 1, 1)) return false;
  text.SetFontColor(height, "Arial", weight, color, kWhite);
  return true;
}

void RefreshMeterStatusBar(CUIRenderer* host) {
  HostViewServices* services = host ? host->viewServices() : nullptr;
  CStatusBarView* bar = services ? services->GetStatusBarView() : nullptr;
  if (!bar) return;
  switch (bar->state()) {
    case 3: bar->ShowSyncProblem(); break;
    case 4: bar->ShowUpdateAvailable(); break;
    default: bar->ShowMeterConnected(); break;
  }
}

void LoadProfileFields(const CReportProfile& profile, const std::array<CTxEdit*, 4>& fields) {
  for (int i = 0; i < 4; ++i) {
    CTxEdit* edit = fields[static_cast<size_t>(i)];
    if (!edit) continue;
    // A typed name that reads like the field's hint is still the user's
    // name: the field tells its hint apart by its state, not by its text.
    edit->SetHintAsDefault(1);
    edit->CleanUp();
    edit->SetText(profile.text(i));
    // The control shows its hint whenever hints are switched on: only an
    // empty field shows it.
    if (profile.text(i).empty()) edit->EnableHintedText(1);
  }
}

void StoreProfileFields(CReportProfile& profile, const std::array<CTxEdit*, 4>& fields) {
  for (int i = 0; i < 4; ++i) {
    const CTxEdit* edit = fields[static_cast<size_t>(i)];
    if (!edit) continue;
    // The reverse of LoadProfileFields: an empty text loaded there shows as the hint and comes
    // back empty, not as the hint's words.
    profile.setText(i, edit->IsHintedText() ? std::string() : createreports::TrimBlanks(edit->GetWindowText()));
  }
}

ui::UINT NextInRing(std::span<const ui::UINT> ring, ui::UINT id, bool back) {
  // In a ring of 10, 20, 30, forward from 30 gives index (2 + 1) % 3 = 0, so 10; back from 10
  // gives (0 + 2) % 3 = 2, so 30. Adding n - 1 avoids going below zero in an unsigned index. An
  // empty ring gives 0.
  const size_t n = ring.size();
  for (size_t i = 0; i < n; ++i)
    if (ring[i] == id) return ring[(i + (back ? n - 1 : 1)) % n];
  return 0;
}

}  // namespace reportkit
