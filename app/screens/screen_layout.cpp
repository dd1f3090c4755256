/*
 * Turns a host size into window rectangles by fixed shares of width and height, with small
 * corrections for some editors and languages. The functions keep no state. HeaderLanguagePixels
 * supplies the growth that HeaderStripRect adds, while EditorUnderHeaderRect takes no account of
 * it.
 */
#include "app/screens/screen_layout.h"

#include "app/host/ui_renderer.h"
#include "shell/app_config.h"

namespace {

int Trunc(double v) { return static_cast<int>(v); }

}  // namespace

ui::Rect ScreenRect(ScreenPlace place, int w, int h) {
  switch (place) {
    case ScreenPlace::Form: {
      const int left = Trunc(0.2 * w);
      return ui::Rect(left, 0, left + Trunc(0.78 * w), h);
    }
    case ScreenPlace::WideForm: return ui::Rect(Trunc(0.18 * w), 0, w, h);
    case ScreenPlace::Status: {
      const int left = Trunc(0.18 * w);
      // Truncating the two shares apart can differ by a pixel from one joint share: for w = 1005
      // the right edge is 180 + 502 = 682, where 0.68 w would give 683.
      return ui::Rect(left, 0, left + Trunc(0.5 * w), h);
    }
    case ScreenPlace::BackgroundPanel: return ui::Rect(w - Trunc(0.3 * w), 0, w, h);
    case ScreenPlace::NavigationStrip: {
      const int top = Trunc(0.04 * h);
      // Moved down without being shortened, so its lower end lies top pixels below the host's
      // client area.
      return ui::Rect(0, top, Trunc(0.18 * w), h + top);
    }
  }
  return ui::Rect(0, 0, w, h);
}

ui::Rect HeaderStripRect(HeaderedEditor editor, int w, int h, int languagePixels) {
  const int left = Trunc(0.18 * w);
  const int bottom = editor == HeaderedEditor::DoseIncrements ? Trunc(0.28 * h) : Trunc(0.25 * h);
  return ui::Rect(left, 0, w + left, bottom + languagePixels);
}

int HeaderLanguagePixels(HeaderedEditor editor, const CUIRenderer& host) {
  if (editor == HeaderedEditor::DoseIncrements)
    return IsLayoutLanguage("DE_DE") || IsLayoutLanguage("IN_IN") ? 20 : 0;
  // Each editor grows its header only while it is the screen shown.
  const int own = editor == HeaderedEditor::Notes ? kMeterNotes : kMeterReminders;
  const bool shown = host.currentGroup == kGroupMeter && host.currentScreen == own;
  return shown && IsLayoutLanguage("NL_NL") ? 30 : 0;
}

ui::Rect EditorUnderHeaderRect(HeaderedEditor editor, int w, int h) {
  int left = Trunc(0.18 * w);
  int top = Trunc(0.25 * h);
  int width = Trunc(0.8 * w);
  switch (editor) {
    // For h = 805 the notes start at 241 - 45 = 196.
    case HeaderedEditor::Notes: top = Trunc(0.3 * h) - 45; break;
    case HeaderedEditor::Reminders: width = Trunc(0.81 * w); break;
    case HeaderedEditor::DoseIncrements: left = Trunc(0.2 * w); break;
  }
  return ui::Rect(left, top, left + width, top + Trunc(0.7 * h));
}

ui::Rect MeterPaneRect(int w, int h) {
  const int left = Trunc(w - 0.9 * w);
  const int top = Trunc(0.051 * h);
  const int right = Trunc(0.85 * w + left);
  // Only the height left under top is shared out. A 305 x 505 panel gives left 30, top 25, right
  // 289 and bottom 25 + 393 = 418.
  const int bottom = top + Trunc(0.82 * (h - top));
  return ui::Rect(left, top, right, bottom);
}

bool AnyLayoutLanguage(std::initializer_list<const char*> codes) {
  for (const char* code : codes)
    if (IsLayoutLanguage(code)) return true;
  return false;
}
