#pragma once
// The restore dialog's list of the backup's settings (control id 258): a
// bordered child window that draws its rows itself in two columns without
// column headers (the label, then the value), heading rows white on grey,
// one selected row shown at all times, and a vertical scroll bar when the
// rows do not fit.

#include <vector>

#include "app/backup/restore_settings_list.h"
#include "platform/ui/ui.h"

inline constexpr ui::UINT kRestoreSettingsListId = 258;

class CRestoreSettingsListView : public ui::Window {
 public:
  static constexpr ui::COLORREF kHeadingBack = ui::RGB(0xA0, 0xA0, 0xA0);
  static constexpr ui::COLORREF kHeadingText = ui::RGB(0xFF, 0xFF, 0xFF);
  static constexpr ui::COLORREF kSelectedBack = ui::RGB(0x33, 0x99, 0xFF);
  static constexpr int kRowHeight = 20;

  // A child of parent at rect (parent client coordinates), its columns
  // labelWidth and valueWidth pixels wide.
  bool Create(const ui::Rect& rect, ui::Window* parent, int labelWidth, int valueWidth);

  void SetRows(std::vector<RestoreSettingsRow> rows);
  const std::vector<RestoreSettingsRow>& rows() const { return rows_; }
  // The selected row; -1 for none.
  int selected() const { return selected_; }
  // The first row shown.
  int topRow() const { return top_; }

 protected:
  void OnPaint(ui::Painter& painter) override;
  void OnLButtonDown(ui::UINT flags, ui::Point p) override;
  void OnKeyDown(ui::UINT vk, ui::UINT repeat, ui::UINT flags) override;
  void OnVScroll(ui::UINT code, ui::UINT pos) override;
  bool OnMouseWheel(ui::UINT flags, short delta, ui::Point screen) override;
  void OnSize(ui::UINT type, int cx, int cy) override;
  ui::UINT OnGetDlgCode() override { return static_cast<ui::UINT>(ui::DLGC_WANTARROWS); }

 private:
  int visibleRows() const;
  void scrollTo(int top);
  void select(int row);
  void updateScrollBar();

  std::vector<RestoreSettingsRow> rows_;
  int labelWidth_ = 0;
  int valueWidth_ = 0;
  int selected_ = -1;
  int top_ = 0;
};
