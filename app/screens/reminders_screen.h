#pragma once
// The reminders editor ("MeterReminders", meter screen 8): up to twelve
// reminders, each a row of an on/off switch, a time (12- or 24-hour as the
// meter's clock; a duration for a timer), its kind (test, alarm, timer), its
// text (the three standard texts, the meter's own texts or a custom text of
// at most 20 characters typed in place of the list), up and down buttons
// and a delete cross whose place an undo label takes while the row is
// deleted.
//
// newRowState: 0 nothing added yet, 1 a new row awaits Done or Cancel, 2 the
// last new row was confirmed, 3 it was cancelled. While it is 1 (or a
// custom-text box is open) the screen cannot be left, and moves, delete and
// undo are refused.
//
// Nothing reaches the meter until a save: the active rows are stored into
// the host's record in screen order (custom texts take slots 1 to 9, the
// standard texts keep 10 to 12), the record is written through the saving
// dialog, and the screen is built again from the record the meter answered.

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "app/host/screen_plugs.h"
#include "app/screens/editor_ask.h"
#include "app/screens/header_view.h"
#include "controls/tx_buttons.h"
#include "controls/tx_date_time.h"
#include "controls/tx_dropdown.h"
#include "controls/tx_edit.h"
#include "controls/tx_gradient_button.h"
#include "controls/tx_selection.h"
#include "controls/tx_static.h"
#include "shell/device_object.h"

class CUIRenderer;

// Control ids (r: the row, 0-based).
inline constexpr ui::UINT kRemindersSwitch = 20003;
inline constexpr ui::UINT kRemindersTime = 20016;
inline constexpr ui::UINT kRemindersTextList = 20029;
inline constexpr ui::UINT kRemindersKindList = 20042;
inline constexpr ui::UINT kRemindersUp = 20055;
inline constexpr ui::UINT kRemindersDown = 20068;
inline constexpr ui::UINT kRemindersDelete = 20081;
inline constexpr ui::UINT kRemindersDeletedLabel = 20094;
inline constexpr ui::UINT kRemindersDoneId = 20106;
inline constexpr ui::UINT kRemindersCancelId = 20107;
inline constexpr ui::UINT kRemindersAddId = 20108;
inline constexpr ui::UINT kRemindersCustomBox = 20109;
inline constexpr int kRemindersMaxRows = 12;
// The kind list's position of a timer (kind 3), whose time is a duration.
inline constexpr int kReminderDurationKind = 2;

// What a row holds, as the store reads it.
struct ReminderRowValues {
  int state = 1;      // the switch
  int kindPos = 0;    // the kind list's choice: kind - 1
  int hour = 0;       // as the picker shows it
  int minute = 0;
  int am = 1;         // 12-hour clock: 1 AM, 0 PM
  std::string text;   // the chosen text (empty: none)
};

// The three standard texts as the lists show them (texts 1582 to 1584).
using StandardReminderTexts = std::array<std::string, 3>;
StandardReminderTexts StandardReminderTextsOfLanguage();

// The record's hour for a row: a duration and the 24-hour clock as shown;
// the 12-hour clock turns 12 AM into 0 and adds 12 to PM hours but 12.
int ReminderHourForRecord(int kindPos, int hourShown, int am, bool twelveHour);

// The store step on a record: the rows in screen order become the
// reminders; a text equal (letter case aside) to a standard text or to the
// meter's name of one takes index 10 to 12, any other text one of the nine
// custom slots (two rows with one text share it). The order lists each
// index in use once, then the standard indices not used. A row without a
// text, or whose custom text finds no slot left, is not written. Returns
// whether a row uses a custom text.
bool StoreRemindersIntoRecord(DeviceObject& record, const std::vector<ReminderRowValues>& rows, bool twelveHour,
                              const StandardReminderTexts& standard);
// The change list of a save: 28 (only with a custom text), 30, 75.
void SetRemindersSaveChanges(DeviceObject& record, bool customText);
// The change list of the request after a failed save: 27, 29, 74.
void SetRemindersRereadChanges(DeviceObject& record);
// The texts a new row's list offers from the record, in the meter's order:
// the listed texts (standard indices as their language texts, custom slots
// as stored, empty and repeated ones left out), then the standard texts not
// listed.
std::vector<std::string> ReminderTextsFromRecord(const DeviceObject& record, const StandardReminderTexts& standard);
// The text of a reminder's text index: 10 to 12 the standard texts, 1 to 9
// the custom slot's text; empty for any other index.
std::string ReminderTextOfIndex(const DeviceObject& record, int index, const StandardReminderTexts& standard);

class CMeterReminderView : public CRowEditorView {
 public:
  CMeterReminderView();
  ~CMeterReminderView() override;

  // Makes the view on the host at rect, its buttons and its rows from the
  // host's record, and shows it; null (the object deleted) on failure.
  static CMeterReminderView* Place(CUIRenderer& host, const ui::Rect& rect);


  // Builds the rows from the host's record.
  void LoadFromRecord();
  void StoreToRecord();
  int SaveToMeter();

  // CEditorLeave
  int CanLeave(int saveNoAsk, int discard) override;
  // 0 while a new row awaits Add or Cancel or a custom-text box is open;
  // the user is then told what to finish first.
  int IsEntrySettled() override;

  // What the rows hold (tests).
  int rowCount() const { return rowCount_; }
  int newRowState() const { return newRowState_; }
  int firstActiveRow() const { return firstActiveRow_; }
  int lastActiveRow() const { return lastActiveRow_; }
  int dirty() const { return remindersDirty_; }
  int customEditOpen() const { return customEditOpen_; }
  bool twelveHourClock() const { return twelveHourClock_; }
  bool RowActive(int r) const;
  ReminderRowValues RowValues(int r) const;
  CTxInsulinButtonControl* Switch(int r) const;
  CTxDateTime* Time(int r) const;
  CTxComboCtrl* KindList(int r) const;
  CTxComboCtrl* TextList(int r) const;
  CTxEdit* CustomBox(int r) const;
  CTxUpDownButton* UpButton(int r) const;
  CTxUpDownButton* DownButton(int r) const;
  CTxImageButton* DeleteButton(int r) const;
  CTxStatic* DeletedLabel(int r) const;
  CTxGradiantButton& addButton() { return add_; }
  CTxGradiantButton& doneButton() { return done_; }
  CTxGradiantButton& cancelButton() { return cancel_; }
  CTxStaticWnd& emptyText() { return empty_; }
  CTxStaticWnd* columnHeader() { return columnHeader_.get(); }

  ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;

 protected:
  void OnDraw(ui::Painter& p) override;

 private:
  struct Row;
  void CreateConfirmButtons();
  void CreateAddButton();
  ui::Rect RowRect(int n, bool below) const;
  void AddRow();
  void FillTypeList(Row& row);
  void ApplyKindToTime(int r, int kindPos);
  void ConfirmRow(ui::UINT id);
  void CancelNewRow();
  void DeleteRow(int r);
  int UndoRow(ui::Window* label);
  int NearestActiveRow(int row, bool upward) const;
  void UpdateMoveButtons();
  void EnableRow(int r, int enabled);
  void SwapRows(bool up, int a, int b);
  void WriteRow(int r, const ReminderRowValues& v, int* amNoted);
  void ChooseText(int r, int picked);
  void SetCustomTextMode(bool open, int r);
  void CloseCustomText();
  void AddCustomTextToLists(int r, const std::string& text);
  void RemoveTextFromLists(const std::string& text);
  bool IsTextSelected(const std::string& text, bool exceptLast) const;
  bool IsCustomEntry(const std::string& text) const;
  int TextsInUse() const;
  // The width of a row's kind drop-down: its longest kind (or the prompt)
  // in the drop-down's font.
  int KindListWidth(const std::string& unchosen) const;
  int OnTxClicked(ui::UINT id, ui::LPARAM lParam);
  void OnTxTime(ui::UINT id, int step);
  void OnTxEditKillFocus(ui::UINT id);
  void CloseOpenList();
  void SetScrollHeight(int rowsBeyond);
  void MoveAddButton(const ui::Rect& r);
  void InvalidateRow(int r);
  void FocusHost();
  bool ValidRow(int r) const { return r >= 0 && r < rowCount_ && r < static_cast<int>(rows_.size()); }
  void DiscardChanges();
  // Whether the active rows, stored, would change the host's record.
  bool RowsDifferFromRecord() const;
  // A change of row r while a new row is pending: remembered when r is not
  // the new row.
  void NoteChangeOfRow(int r);
  // Shows the screen again from the host's record (this view is then gone).
  void Reopen();

  std::vector<std::unique_ptr<Row>> rows_;
  int rowCount_ = 0;
  int firstActiveRow_ = 0;
  int lastActiveRow_ = -1;
  int newRowState_ = 0;
  int remindersDirty_ = 0;
  // remindersDirty_ when the pending new row was added: its Cancel puts the
  // editor back as it was.
  int dirtyBeforeAdd_ = 0;
  bool changedBesideNewRow_ = false;
  bool timeTypedWhilePending_ = false;
  bool twelveHourClock_ = false;
  bool loadingRows_ = false;
  int customEditOpen_ = 0;
  int customEditRow_ = 0;
  std::vector<std::string> pendingCustomTexts_;
  // Texts of loaded reminders that the meter does not list (kept so that
  // the reminders load and store as they are).
  std::vector<std::string> loadedExtraTexts_;
  std::string customEntryText_;
  int customTextStored_ = 0;
  int timeFocusRow_ = -1;
  int listOpen_ = 0;
  CTxComboCtrl* openList_ = nullptr;
  int leftMargin_ = 20;
  // The right edge of a row's text drop-down once the row is added.
  int textRight_ = 0;
  static constexpr int kHalfPitch = 35;
  static constexpr int kRowWidth = 730;
  static constexpr int kRowMargin = 10;
  bool confirmMade_ = false;
  CTxGradiantButton add_;
  CTxGradiantButton done_;
  CTxGradiantButton cancel_;
  CTxStaticWnd empty_;
  CTxStaticWnd emptyHint_;
  std::unique_ptr<CTxStaticWnd> columnHeader_;
};

class CMeterReminderModel : public CScreenModel {
 public:
  using CScreenModel::CScreenModel;
  // The header strip with title 1230 and help text 1161, without the toggle.
  CHeaderView* CreateHeaderView();
  CMeterReminderView* CreateView();
};
