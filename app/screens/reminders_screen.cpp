/*
 * Shows the record's reminders as rows of controls and writes the active rows back. The free
 * functions convert between the record and plain row values without touching a window; the view
 * does the rest. Place makes the add button and then loads, and loading runs AddRow and ConfirmRow
 * per reminder, the same path as an add by the user. A new row is pending while newRowState_ is 1,
 * and moving, deleting and undoing are refused until Done or Cancel settles it. CanLeave stores,
 * sends and then reopens the screen, which destroys this view.
 */
#include "app/screens/reminders_screen.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "app/dialogs/alert_box.h"
#include "app/screens/editor_ask.h"
#include "app/host/navigation.h"
#include "app/host/ui_renderer.h"
#include "controls/tx_messages.h"
#include "shell/app_config.h"
#include "shell/app_log.h"
#include "shell/text_convert.h"
#include "shell/text_date_utils.h"

namespace {

constexpr int kTextAdd = 1013;
constexpr int kTextCancel = 1042;
constexpr int kTextTimer = 1061;
constexpr int kTextCustomEntry = 1068;
constexpr int kTextNoReminders = 1197;
constexpr int kTextOff = 1201;
constexpr int kTextOn = 1203;
constexpr int kTextTest = 1204;
constexpr int kTextTitle = 1230;
constexpr int kTextOrder = 1231;
constexpr int kTextAlarm = 1233;
constexpr int kTextSelect = 1253;
constexpr int kTextDeleted = 1313;
constexpr int kTextNoRemindersHint = 1337;
constexpr int kTextDone = 1433;
constexpr int kTextHelp = 1161;
constexpr int kTextFinishNewRow = 2760;
constexpr int kTextFinishCustomText = 2761;
constexpr int kAlertOneButton = 3;
constexpr int kStandardTextIds[3] = {1582, 1583, 1584};
// Text indexes count from 1: 1 to 9 are custom slots, 10 to 12 the standard texts, and slot i lies
// at reminderTexts[i - 1]. Nine and three make the twelve of kTextsAtMost.
constexpr int kFirstStandardIndex = 10;
constexpr int kCustomSlots = 9;
constexpr int kTextsAtMost = 12;
constexpr int kCustomCharacters = 20;
constexpr ui::COLORREF kBody = ui::RGB(54, 54, 54);
constexpr ui::COLORREF kWhite = ui::RGB(255, 255, 255);
constexpr ui::COLORREF kHeading = ui::RGB(125, 125, 125);
constexpr ui::COLORREF kUndo = ui::RGB(1, 134, 203);
constexpr ui::COLORREF kBandOutline = ui::RGB(231, 231, 231);

int Trunc(double v) { return static_cast<int>(v); }

}  // namespace

// ---------------------------------------------------------------------------
// The record

StandardReminderTexts StandardReminderTextsOfLanguage() {
  return {GetLocalizedString(kStandardTextIds[0]), GetLocalizedString(kStandardTextIds[1]),
          GetLocalizedString(kStandardTextIds[2])};
}

// On a twelve-hour clock 12 AM becomes 0, 7 AM stays 7, 12 PM stays 12 and 7 PM becomes 19. A
// duration and a 24-hour time pass unchanged. LoadFromRecord does the reverse.
int ReminderHourForRecord(int kindPos, int hourShown, int am, bool twelveHour) {
  if (kindPos == kReminderDurationKind || !twelveHour) return hourShown;
  if (am) return hourShown == 12 ? 0 : hourShown;
  return hourShown == 12 ? 12 : hourShown + 12;
}

// Standard indexes take their text from the given language, not from the record's slots. An index
// outside 1 to 12, 0 included, gives an empty text.
std::string ReminderTextOfIndex(const DeviceObject& record, int index, const StandardReminderTexts& standard) {
  if (index >= kFirstStandardIndex && index < kFirstStandardIndex + 3) return standard[index - kFirstStandardIndex];
  if (index >= 1 && index <= kCustomSlots) return FieldText(record.reminderTexts[index - 1]);
  return {};
}

// Lists the texts in the meter's order, then the standard ones the order left out. Empty texts and
// repeats in another letter case are dropped. An order of 10, 1 with "Walk" in slot 1 gives the
// first standard text, "Walk", then the second and third standard texts.
std::vector<std::string> ReminderTextsFromRecord(const DeviceObject& record, const StandardReminderTexts& standard) {
  std::vector<std::string> texts;
  bool seen[3] = {false, false, false};
  auto add = [&texts](const std::string& t) {
    if (t.empty()) return;
    for (const std::string& have : texts)
      if (EqualsNoCase(have, t)) return;
    texts.push_back(t);
  };
  // The count comes from the record, so it is held within the array before it is used as a bound.
  const int count = std::clamp(record.reminderOrderCount, 0, kReminderCapacity);
  for (int i = 0; i < count; ++i) {
    const int k = record.reminderOrder[i];
    if (k >= kFirstStandardIndex && k < kFirstStandardIndex + 3) seen[k - kFirstStandardIndex] = true;
    add(ReminderTextOfIndex(record, k, standard));
  }
  for (int n = 0; n < 3; ++n)
    if (!seen[n]) add(standard[n]);
  return texts;
}

// Rewrites reminders, custom texts and text order from the rows; true when a stored row uses a
// custom text. j counts stored rows and c filled custom slots. Rows "Walk", second standard text,
// "walk" get the indexes 1, 11, 1: the order starts as 1, 11 and, with the missing standards
// added, ends as 1, 11, 10, 12.
bool StoreRemindersIntoRecord(DeviceObject& record, const std::vector<ReminderRowValues>& rows, bool twelveHour,
                              const StandardReminderTexts& standard) {
  int j = 0;
  int c = 0;
  bool custom = false;
  std::vector<int> order;
  auto listed = [&order](int n) { return std::find(order.begin(), order.end(), n) != order.end(); };
  for (const ReminderRowValues& row : rows) {
    if (j >= kReminderCapacity) break;
    const std::string& t = row.text;
    if (t.empty()) {
      LogMessage("A reminder without a text is not stored", 2);
      continue;
    }
    int index = 0;
    // A standard text is recognised by the record's own wording or by the app language's, so the
    // two may differ. t is not empty here, so an empty slot cannot match.
    for (int n = 0; n < 3 && index == 0; ++n) {
      const int slot = kFirstStandardIndex + n;
      if (EqualsNoCase(t, FieldText(record.reminderTexts[slot - 1])) || EqualsNoCase(t, standard[n])) index = slot;
    }
    if (index != 0) {
      if (!listed(index)) order.push_back(index);
    } else {
      // Searches the slots filled by this call alone. Those above c still hold texts from before,
      // which will be overwritten or cleared, so a match there would leave the index pointing at a
      // lost text.
      for (int s = 1; s <= c && index == 0; ++s)
        if (EqualsNoCase(t, FieldText(record.reminderTexts[s - 1]))) index = s;
      if (index == 0) {
        // Nine custom slots at most: a further text has no place on the
        // meter (the standard texts keep slots 10 to 12).
        if (c >= kCustomSlots) {
          LogMessage("A reminder whose text finds no free slot is not stored", 2);
          continue;
        }
        ++c;
        CopyToNarrowBuffer(t, record.reminderTexts[c - 1]);
        index = c;
        order.push_back(c);
      }
      custom = true;
    }
    // j moves on for stored rows only, so a skipped row leaves no gap between the reminders.
    record.reminderState[j] = row.state;
    record.reminderHour[j] = ReminderHourForRecord(row.kindPos, row.hour, row.am, twelveHour);
    record.reminderMinute[j] = row.minute;
    // The record counts kinds from 1: positions 0, 1, 2 become 1, 2, 3. A row without a chosen
    // kind (-1) is held at 0 and stored as 1.
    record.reminderType[j] = std::clamp(row.kindPos, 0, 2) + 1;
    record.reminderTextIndex[j] = index;
    ++j;
  }
  record.reminderCount = j;
  // The three standard texts stay in the order even when no row uses them. With at most nine
  // custom indexes and no repeats, the order never exceeds twelve entries.
  for (int n = kFirstStandardIndex; n < kFirstStandardIndex + 3; ++n)
    if (!listed(n)) order.push_back(n);
  const int count = static_cast<int>(order.size());
  for (int i = 0; i < count; ++i) record.reminderOrder[i] = order[i];
  record.reminderOrderCount = count;
  record.reminderTextCount = count;
  if (count < kTextsAtMost) {
    for (int i = count; i < kReminderCapacity; ++i) record.reminderOrder[i] = 0;
    for (int s = c + 1; s <= kCustomSlots; ++s) CopyToNarrowBuffer("", record.reminderTexts[s - 1]);
    for (int i = j; i < kReminderCapacity; ++i) {
      record.reminderType[i] = 0;
      record.reminderTextIndex[i] = 0;
      record.reminderState[i] = 0;
      record.reminderHour[i] = 0;
      record.reminderMinute[i] = 0;
    }
  }
  return custom;
}

// Code 28 goes in only when a custom text was stored: the list is then 28, 30, 75 with a count of
// 3, else 30, 75 with a count of 2.
void SetRemindersSaveChanges(DeviceObject& record, bool customText) {
  int n = 0;
  if (customText) record.changeCodes[n++] = 28;
  record.changeCodes[n++] = 30;
  record.changeCodes[n++] = 75;
  record.changeCount = n;
}

// Each code is one below its counterpart of the save. All three are asked for, even when the save
// left 28 out.
void SetRemindersRereadChanges(DeviceObject& record) {
  record.changeCount = 3;
  record.changeCodes[0] = 27;
  record.changeCodes[1] = 29;
  record.changeCodes[2] = 74;
}

// ---------------------------------------------------------------------------
// The view

struct CMeterReminderView::Row {
  Row(const std::string& upOn, const std::string& upOff, const std::string& downOn, const std::string& downOff)
      : up(upOn, upOff), down(downOn, downOff) {}
  CTxInsulinButtonControl onOff;
  CTxDateTime time;
  CTxComboCtrl kind;
  CTxComboCtrl text;
  CTxEdit custom;
  CTxUpDownButton up;
  CTxUpDownButton down;
  CTxImageButton remove;
  CTxStatic deleted;
  // False for a row marked as deleted: it stays on the screen for an undo but is left out when the
  // rows are stored.
  bool active = true;
  // Kept apart from the list's own selection, because picking the custom entry moves the selection
  // before any text exists. Going back to textChoice undoes such a pick; -1 means no choice.
  int textChoice = -1;  // the text list's accepted choice
  // AddRow puts the row into rows_ before it creates the controls and may fail half way, so each
  // window is tested before it is destroyed.
  ~Row() {
    for (ui::Window* w : std::initializer_list<ui::Window*> {
             &custom, &onOff, &time.HourField(), &time.SeparatorField(), &time.MinutesField(), &time.AmPmField(),
             &time.UpButton(), &time.DownButton(), &time.Label(), &remove, &deleted, &up, &down,
             &kind.GetListCtrl(), &kind, &text.GetListCtrl(), &text})
      if (w->GetSafeHwnd()) w->DestroyWindow();
  }
};

CMeterReminderView::CMeterReminderView() = default;

CMeterReminderView::~CMeterReminderView() = default;

CMeterReminderView* CMeterReminderView::Place(CUIRenderer& host, const ui::Rect& rect) {
  auto* view = new CMeterReminderView();
  if (!MakeWindow(view, host, rect)) return nullptr;
  // The order matters: RowRect needs the margin to place the add button, and rows take their
  // places from the add button, so loading comes after both.
  view->leftMargin_ = Trunc(0.025 * rect.Width());
  view->SetScrollSizes(ui::MM_TEXT, ui::Size(0, view->GetClientRect().Height()));
  view->CreateAddButton();
  view->LoadFromRecord();
  host.settingsSaved = 0;
  view->ScrollToPosition(ui::Point(0, 0));
  view->ShowWindow(ui::SW_SHOWNORMAL);
  return view;
}

bool CMeterReminderView::RowActive(int r) const { return ValidRow(r) && rows_[r]->active; }
// These accessors answer null for a row that does not exist. The pointers last no longer than the
// row, which CancelNewRow and a reopening of the screen free.
CTxInsulinButtonControl* CMeterReminderView::Switch(int r) const { return ValidRow(r) ? &rows_[r]->onOff : nullptr; }
CTxDateTime* CMeterReminderView::Time(int r) const { return ValidRow(r) ? &rows_[r]->time : nullptr; }
CTxComboCtrl* CMeterReminderView::KindList(int r) const { return ValidRow(r) ? &rows_[r]->kind : nullptr; }
CTxComboCtrl* CMeterReminderView::TextList(int r) const { return ValidRow(r) ? &rows_[r]->text : nullptr; }
CTxEdit* CMeterReminderView::CustomBox(int r) const { return ValidRow(r) ? &rows_[r]->custom : nullptr; }
CTxUpDownButton* CMeterReminderView::UpButton(int r) const { return ValidRow(r) ? &rows_[r]->up : nullptr; }
CTxUpDownButton* CMeterReminderView::DownButton(int r) const { return ValidRow(r) ? &rows_[r]->down : nullptr; }
CTxImageButton* CMeterReminderView::DeleteButton(int r) const { return ValidRow(r) ? &rows_[r]->remove : nullptr; }
CTxStatic* CMeterReminderView::DeletedLabel(int r) const { return ValidRow(r) ? &rows_[r]->deleted : nullptr; }

ReminderRowValues CMeterReminderView::RowValues(int r) const {
  ReminderRowValues v;
  if (!ValidRow(r)) return v;
  const Row& row = *rows_[r];
  v.state = row.onOff.GetState();
  v.kindPos = row.kind.GetSelection();
  v.hour = row.time.GetHour();
  v.minute = row.time.GetMinutes();
  v.am = row.time.GetAMPM();
  const int t = row.text.GetSelection();
  // The custom entry is an offer, not a text: a row still standing on it yields an empty text,
  // which StoreRemindersIntoRecord skips.
  if (t >= 0 && t < row.text.GetCount() && !IsCustomEntry(row.text.GetString(t))) v.text = row.text.GetString(t);
  return v;
}

// One pair of Done and Cancel serves whichever row is pending. They are made once and hidden;
// AddRow moves them into the new row's frame and shows them.
void CMeterReminderView::CreateConfirmButtons() {
  if (confirmMade_) return;
  confirmMade_ = true;
  const int w = GetClientRect().Width();
  const int dx = Trunc(0.75 * w), cx = Trunc(0.85 * w);
  done_.CreateButtonControl(GetLocalizedString(kTextDone), ui::Rect(dx, 2, dx + 75, 32), this, kRemindersDoneId, 0, 0);
  done_.SetBtnAsGrey(1);
  done_.ShowWindow(ui::SW_HIDE);
  cancel_.CreateButtonControl(GetLocalizedString(kTextCancel), ui::Rect(cx, 2, cx + 75, 32), this,
                              kRemindersCancelId, 0, 0);
  cancel_.SetBtnAsGrey(1);
  cancel_.ShowWindow(ui::SW_HIDE);
}

void CMeterReminderView::CreateAddButton() {
  try {
    CreateConfirmButtons();
    add_.CreateButtonControl(GetLocalizedString(kTextAdd), RowRect(rowCount_ + 1, false), this, kRemindersAddId, 0, 0);
    add_.SetBtnAsGrey(1);
  } catch (const std::exception&) {
    LogMessage("Reminders are not displayed according to coordinates given", 2);
  }
}

// The add button marks the next free place. With no rows, n = 1 gives a fixed starting place;
// otherwise n plays no part, and the result is the button's own height range at full row width or,
// with below, a place two half pitches further down.
ui::Rect CMeterReminderView::RowRect(int n, bool below) const {
  if (rowCount_ == 0 && n == 1) {
    const int top = 2 * kRowMargin;
    return ui::Rect(leftMargin_, top, leftMargin_ + kRowWidth / 8, top + 30);
  }
  const ui::Rect a = add_.GetRectInParent();
  if (below) {
    const int top = a.top + 2 * kHalfPitch;
    return ui::Rect(leftMargin_, top, leftMargin_ + kRowWidth, top + 30);
  }
  return ui::Rect(leftMargin_, a.top, leftMargin_ + kRowWidth, a.bottom);
}

void CMeterReminderView::MoveAddButton(const ui::Rect& r) { add_.MoveWindow(r); }

void CMeterReminderView::SetScrollHeight(int rowsBeyond) {
  // Adds 75 pixels of scrolling for each row beyond the visible ones: 2 rows make the content 150
  // pixels higher than the client area.
  SetScrollSizes(ui::MM_TEXT, ui::Size(0, rowsBeyond * 75 + GetClientRect().Height()));
}

// Puts a pending row where the add button stands and moves the button one place down. The user's
// add and the loading both come through here; loadingRows_ tells them apart. Errors are caught and
// logged, so a caller has to check rowCount_ to learn whether a row came.
void CMeterReminderView::AddRow() {
  CUIRenderer* host = Host();
  twelveHourClock_ = host && host->meterData.clktyp != 0;
  if (rowCount_ >= kRemindersMaxRows) return;
  try {
    int w = 0, s = 0;
    if (AnyLayoutLanguage({"DE_DE", "FR_FR", "NL_NL"})) {
      w = 22;
      s = -10;
    }
    // Overrides the values above: where both tests hold, the width is 35 and the shift -20.
    if (IsAppLanguage("FR_FR") || IsAppLanguage("FR_CA")) {
      w = 35;
      s = -20;
    }
    // rowCount_ does not include the new row yet, so the sixth row is the first to add scroll
    // height, 75 pixels.
    if (rowCount_ >= 5 && rowCount_ != 11) SetScrollHeight(rowCount_ - 4);
    // LoadFromRecord put the button 40 pixels lower to make room for the two texts of the empty
    // screen. The first row takes that back, and CancelNewRow does the opposite when the last row
    // goes.
    if (rowCount_ == 0) {
      const ui::Rect a = add_.GetRectInParent();
      MoveAddButton(a.Offsetted(0, -40));
      empty_.ShowWindow(ui::SW_HIDE);
      emptyHint_.ShowWindow(ui::SW_HIDE);
    }
    // Kept for its width: RowRect returns the full row width, and the button should keep its own
    // when it is moved further down.
    const ui::Rect before = add_.GetRectInParent();
    // Counted before RowRect is asked, or the first row would get the small starting rectangle
    // instead of the button's place at full width.
    ++rowCount_;
    CreateConfirmButtons();
    const ui::Rect R = RowRect(rowCount_, false);
    const int wr = R.Width();
    const int r = rowCount_ - 1;
    rows_.push_back(std::make_unique<Row>(pictures_.upActive, pictures_.upDisabled, pictures_.downActive, pictures_.downDisabled));
    Row& row = *rows_.back();
    const int y = R.top + 15;

    // A control's id is its kind's base plus the row number. OnTxClicked, OnTxTime, UndoRow and
    // OnTxEditKillFocus subtract the base to find the row, so a row must never change its number.
    row.remove.CreateButtonControl("", R.right + 25, y, this, kRemindersDelete + r);
    row.remove.SetActiveStateImage(pictures_.cross);
    row.remove.ShowWindow(ui::SW_HIDE);
    row.deleted.CreateStaticControl(GetLocalizedString(kTextDeleted), R.right + 25, y, this,
                                    kRemindersDeletedLabel + r);
    row.deleted.SetLabelIdentifier(static_cast<int>(kRemindersDeletedLabel + r));
    row.deleted.ShowWindow(ui::SW_HIDE);

    const int ux = R.left + Trunc(0.858 * wr);
    row.up.CreateControl("", ui::Rect(ux, y, ux + 80, R.bottom), *this, kRemindersUp + r);
    row.up.ShowWindow(ui::SW_HIDE);
    const int dx = ux + row.up.GetClientRect().Width() + 15;
    row.down.CreateControl("", ui::Rect(dx, y, dx + 10, R.bottom), *this, kRemindersDown + r);
    row.down.ShowWindow(ui::SW_HIDE);

    const std::string folder = GetAppConfigPath("imagePath");
    const std::string dropDown = folder + "dropdownbtn_small.png";
    const std::string unchosen = GetLocalizedString(kTextSelect) + "...";
    // The kind drop-down as wide as its longest kind needs; the texts are
    // the row's longest ("Long-acting insulin"): their drop-down takes the
    // rest, up to the order arrows.
    const int kx = R.left + Trunc(0.29 * wr) + s + 20;
    const int kindRight = kx + KindListWidth(unchosen);
    const int tx = kindRight + 6;
    textRight_ = std::max(tx + 153 + w, ux - 10);
    // While the row is new, Done and Cancel stand at its right end inside
    // its frame (each as wide as its caption needs), where the order arrows
    // go later; the text drop-down ends before them until then.
    const int frameRight = R.right + 20;
    const int cw = std::max(75, cancel_.GetWidth());
    const int dw = std::max(75, done_.GetWidth());
    const ui::Rect cancelPlace(frameRight - 10 - cw, y, frameRight - 10, y + 30);
    const ui::Rect donePlace(cancelPlace.left - 6 - dw, y, cancelPlace.left - 6, y + 30);
    // With R.right at 600 and captions that fit 75 pixels, Cancel spans 535 to 610, Done 454 to
    // 529, and the list ends at 446 at the latest. A loaded row is confirmed at once, so it takes
    // its full width straight away.
    const int pendingRight = loadingRows_ ? textRight_ : std::min(textRight_, donePlace.left - 8);
    row.text.CreateComboCtrl(dropDown, ui::Rect(tx, y, pendingRight, y + 30), this, kRemindersTextList + r, unchosen);
    row.text.SetCtrlFont(18, 400);
    FillTypeList(row);
    // The custom text's box takes the left and right edges of the list, since SetCustomTextMode
    // shows one of them in place of the other.
    const ui::Rect tl = row.text.GetRectInParent();
    row.custom.CreateCtrl(ui::Rect(tl.left, y, tl.right, R.bottom + 30), this, kRemindersCustomBox + r, 0);
    row.custom.SetImage(folder + "top.png", folder + "bottom.png", folder + "left.png", folder + "right.png");
    row.custom.SetValidation(CTxEdit::kPrintableNoComma2, kCustomCharacters);
    row.custom.ShowWindow(ui::SW_HIDE);

    row.kind.CreateComboCtrl(dropDown, ui::Rect(kx, y, kindRight, y + 30), this, kRemindersKindList + r, unchosen);
    row.kind.SetCtrlFont(18, 400);
    // The order of these texts defines kindPos, and the record stores that position plus one, so
    // another order here would change the meaning of stored reminders.
    for (int id : {kTextTest, kTextAlarm, kTextTimer}) row.kind.AddString(GetLocalizedString(id));
    row.kind.SetSelection(-1);

    done_.MoveWindow(donePlace);
    cancel_.MoveWindow(cancelPlace);
    cancel_.ShowWindow(ui::SW_SHOW);
    done_.ShowWindow(ui::SW_SHOW);

    row.onOff.CreateButtonControl(R.left + 5, y, GetLocalizedString(kTextOn), GetLocalizedString(kTextOff), this,
                                  kRemindersSwitch + r);
    // The time field starts right of the switch, whose width depends on its captions; without a
    // switch window it starts at the row's left edge.
    const int sx = row.onOff.GetSafeHwnd() ? row.onOff.GetRectInParent().right : R.left + 5;
    row.time.CreateDateTimeCtrl(ui::Rect(sx + 5, y, sx + 30, R.bottom - 10), this, kRemindersTime + r,
                                twelveHourClock_ ? 0 : 1);
    row.time.SetHour(0);
    row.time.SetMinutes(0);
    if (twelveHourClock_) row.time.SetAMPM(1);

    // From here the row is pending, during loading too, until ConfirmRow sets 2 or CancelNewRow
    // sets 3.
    newRowState_ = 1;
    // The next row's place, at the add button's own width.
    const ui::Rect next = RowRect(rowCount_ + 1, true);
    MoveAddButton(ui::Rect(next.left, next.top, next.left + before.Width(), next.bottom));
    // The first row has nothing above it to change places with.
    if (rowCount_ == 1) row.up.SetState(0);
    InvalidateRow(r);
    if (rowCount_ == 1) {
      // Over the move buttons, where the order is set; the band's top is 5
      // px under the row's place.
      const int lang = IsLayoutLanguage("DE_DE") || IsLayoutLanguage("NL_NL") ? 10 : 0;
      columnHeader_ = std::make_unique<CTxStaticWnd>();
      columnHeader_->CreateWnd(UpperAscii(GetLocalizedString(kTextOrder)),
                               ui::Rect(ux - lang, before.top - 12, ux + 90 + 2 * lang, before.top + 3), this, 0,
                               false, 1, 1);
      columnHeader_->SetFontColor(12, "Arial", 700, kHeading, kWhite);
    }
    if (host && host->navigationView) host->navigationView->Invalidate();
    LogMessage("Attempted to add new Reminder action completed successfully", 2);
  } catch (const std::exception&) {
    LogMessage("Creates a problem in adding Reminder ", 2);
  }
}

// The width of the longest caption, measured with two leading blanks, plus 32, capped at 153: a
// caption of 100 gives 132, one of 130 gives 153 instead of 162.
int CMeterReminderView::KindListWidth(const std::string& unchosen) const {
  const ui::Font font("Arial", 18, 400);
  int widest = ui::GetTextExtent(font, "  " + unchosen).cx;
  for (int id : {kTextTest, kTextAlarm, kTextTimer})
    widest = std::max(widest, ui::GetTextExtent(font, "  " + GetLocalizedString(id)).cx);
  // The arrow's picture (24) and a margin; never wider than the column was.
  return std::min(widest + 24 + 8, 153);
}

// Takes the larger of the meter's count and the number listed, and adds the pending texts: a count
// of 5 with 6 listed and 1 pending gives 7. The custom entry is offered while the result is under
// 12.
int CMeterReminderView::TextsInUse() const {
  CUIRenderer* host = Host();
  if (!host) return static_cast<int>(pendingCustomTexts_.size());
  // A record that counts fewer texts than it lists counts what it lists.
  const int listed = static_cast<int>(ReminderTextsFromRecord(host->meterData, StandardReminderTextsOfLanguage()).size() +
                                      loadedExtraTexts_.size());
  return std::max(host->meterData.reminderTextCount, listed) + static_cast<int>(pendingCustomTexts_.size());
}

// Fills in the order record, loaded extras, pending texts, custom entry. AddCustomTextToLists and
// RemoveTextFromLists rely on it: the custom entry must come last, and a text must have the same
// position in each row's list.
void CMeterReminderView::FillTypeList(Row& row) {
  CUIRenderer* host = Host();
  int at = 0;
  auto insert = [&row, &at](const std::string& text) {
    const int before = row.text.GetCount();
    row.text.InsertString(at, text, true);
    // The position advances only if the list grew, so an entry that was not taken leaves no hole
    // before the next one.
    if (row.text.GetCount() > before) ++at;
  };
  if (host)
    for (const std::string& text : ReminderTextsFromRecord(host->meterData, StandardReminderTextsOfLanguage()))
      insert(text);
  for (const std::string& text : loadedExtraTexts_) insert(text);
  if (!loadingRows_)
    for (const std::string& text : pendingCustomTexts_) insert(text);
  customEntryText_ = GetLocalizedString(kTextCustomEntry);
  if (TextsInUse() < kTextsAtMost) row.text.InsertString(at, customEntryText_, false);
}

bool CMeterReminderView::IsCustomEntry(const std::string& text) const {
  // Before the first list is filled the caption is empty, and nothing counts as the custom entry.
  return !customEntryText_.empty() && EqualsNoCase(text, customEntryText_);
}

// Changing to a duration resets the time to 0:00, as a time of day makes no sense there. The other
// kinds keep the hour and pass 0 as second argument only on a twelve-hour clock.
void CMeterReminderView::ApplyKindToTime(int r, int kindPos) {
  if (!ValidRow(r)) return;
  CTxDateTime& time = rows_[r]->time;
  if (kindPos == kReminderDurationKind) {
    time.ShowAmPmWindow(1, 1);
    time.SetHour(0);
    time.SetMinutes(0);
  } else {
    time.ShowAmPmWindow(0, twelveHourClock_ ? 0 : 1);
  }
}

void CMeterReminderView::InvalidateRow(int r) {
  if (!ValidRow(r) || !rows_[r]->onOff.GetSafeHwnd()) {
    Invalidate();
    return;
  }
  // The whole band as OnDraw frames it.
  const ui::Rect s = rows_[r]->onOff.GetRectInParent();
  // One pixel beyond the band of OnDraw at the top, right and bottom, so the outline is repainted
  // too. No scroll offset is added, because InvalidateRect takes client coordinates.
  const ui::Rect band(leftMargin_, s.top - 11, leftMargin_ + kRowWidth + 21, s.bottom + 11);
  InvalidateRect(&band, true);
}

void CMeterReminderView::OnDraw(ui::Painter& p) {
  const ui::Point sp = GetScrollPosition();
  p.FillSolidRect(GetClientRect().Offsetted(sp.x, sp.y), kWhite);
  p.SetBkMode(ui::TRANSPARENT);
  try {
    for (const auto& row : rows_) {
      if (!row->onOff.GetSafeHwnd()) continue;
      const ui::Rect s = row->onOff.GetRectInParent();
      // The controls report client coordinates while the painter works in scrolled ones, so the
      // scroll position is added: with 75 scrolled and the switch at 20, the band starts at 20 -
      // 10 + 75 = 85.
      const ui::Rect band(leftMargin_, s.top - 10 + sp.y, leftMargin_ + kRowWidth + 20, s.bottom + 10 + sp.y);
      if (band.Width() <= 0 || band.Height() <= 0) continue;
      p.SelectPen(ui::Pen(ui::PS_SOLID, 1, kBandOutline));
      p.SelectBrush(ui::Brush::Null());
      p.RoundRect(band, ui::Size(10, 10));
      DrawEditorRowFrame(p, band, false);
    }
  } catch (const std::exception&) {
    LogMessage("Button control coordinates are not given properly", 2);
  }
}

// Takes the focus out of the rows by giving it to the host, and resets the last row's time field.
// A caller that wants the focus in a row has to set it afterwards.
void CMeterReminderView::FocusHost() {
  if (CUIRenderer* host = Host()) host->SetFocus();
  if (rowCount_ > 0 && ValidRow(rowCount_ - 1)) rows_[rowCount_ - 1]->time.ResetFocus();
}

// ---------------------------------------------------------------------------
// Editing

int CMeterReminderView::NearestActiveRow(int row, bool upward) const {
  // The starting row itself counts. With row 1 deleted between two active rows, a search from 1
  // gives 0 upward and 2 downward; -1 means that none was found.
  for (int i = row; i >= 0 && i < rowCount_; i += upward ? -1 : 1)
    if (ValidRow(i) && rows_[i]->active) return i;
  return -1;
}

// Sets the arrows of the first and last active rows only. Rows between them keep their state, so a
// caller that moves an end must first give the old end its arrow back.
void CMeterReminderView::UpdateMoveButtons() {
  if (firstActiveRow_ == -1 && lastActiveRow_ == -1) return;
  if (firstActiveRow_ == lastActiveRow_) {
    if (ValidRow(firstActiveRow_)) {
      rows_[firstActiveRow_]->up.SetState(0);
      rows_[firstActiveRow_]->down.SetState(0);
    }
    return;
  }
  if (ValidRow(firstActiveRow_)) {
    rows_[firstActiveRow_]->up.SetState(0);
    rows_[firstActiveRow_]->down.SetState(1);
  }
  if (ValidRow(lastActiveRow_)) {
    rows_[lastActiveRow_]->up.SetState(1);
    rows_[lastActiveRow_]->down.SetState(0);
  }
}

// Turns the pending row into an ordinary one; loading calls it for each row as well. An incomplete
// row returns without a message and stays pending, with Done and Cancel still shown.
void CMeterReminderView::ConfirmRow(ui::UINT id) {
  if (!GetDlgItem(id)) return;
  try {
    const int r = rowCount_ - 1;
    if (!ValidRow(r)) return;
    Row& row = *rows_[r];
    // The meter's reminders are taken as they are; a new row needs a kind
    // and a text.
    if (!loadingRows_) {
      const int t = row.text.GetSelection();
      if (row.kind.GetSelection() < 0 || t < 0 || row.text.GetText().empty() || IsCustomEntry(row.text.GetText()))
        return;
    }
    // The former last row now has a row below it. This must come before lastActiveRow_ changes, or
    // that row's down arrow would stay off.
    if (ValidRow(lastActiveRow_)) rows_[lastActiveRow_]->down.SetState(1);
    row.remove.ShowWindow(ui::SW_SHOW);
    if (rowCount_ == 1) {
      firstActiveRow_ = lastActiveRow_ = 0;
    } else {
      lastActiveRow_ = r;
      if (firstActiveRow_ == -1) firstActiveRow_ = r;
    }
    done_.ShowWindow(ui::SW_HIDE);
    cancel_.ShowWindow(ui::SW_HIDE);
    if (rowCount_ < kRemindersMaxRows) add_.ShowWindow(ui::SW_SHOW);
    // The text drop-down (and the custom text's box) up to the order arrows.
    for (ui::Window* w : {static_cast<ui::Window*>(&row.text), static_cast<ui::Window*>(&row.custom)}) {
      const ui::Rect r0 = w->GetRectInParent();
      if (r0.right < textRight_) w->MoveWindow(ui::Rect(r0.left, r0.top, textRight_, r0.bottom), true);
    }
    row.up.ShowWindow(ui::SW_SHOW);
    row.down.ShowWindow(ui::SW_SHOW);
    if (newRowState_ == 1) {
      newRowState_ = 2;
      UpdateMoveButtons();
    }
    row.active = true;
    LogMessage("Add new Reminder action completed successfully", 2);
    if (rowCount_ > 5 && rowCount_ != kRemindersMaxRows)
      ScrollToPosition(ui::Point(0, std::max(0, GetTotalSize().cy - GetClientRect().Height())));
    InvalidateRow(r);
  } catch (const std::exception&) {
    LogMessage("Updates is not set properly for Reminder", 2);
  }
}

// Takes back the pending row and the custom texts that came with it. The add button returns by the
// same two half pitches AddRow moved it, so the next add lands in the same place.
void CMeterReminderView::CancelNewRow() {
  remindersDirty_ = 1;
  if (newRowState_ != 1 || rowCount_ <= 0 || rows_.empty()) return;
  // Runs backwards so that an erase does not shift the entries still to be looked at. A text that
  // another row has selected is kept.
  for (int i = static_cast<int>(pendingCustomTexts_.size()) - 1; i >= 0; --i) {
    const std::string text = pendingCustomTexts_[i];
    if (text.empty() || IsTextSelected(text, true)) continue;
    RemoveTextFromLists(text);
    pendingCustomTexts_.erase(pendingCustomTexts_.begin() + i);
  }
  Row& last = *rows_.back();
  // Read while the row still exists; the band is needed for the repaint after the row has been
  // freed.
  const ui::Rect d = last.deleted.GetRectInParent();
  const ui::Rect band(0, d.top - 20, kRowWidth + 50, d.bottom + 20);
  // openList_ would point into the freed row after pop_back, and CloseOpenList would then use it
  // at the next scroll.
  if (openList_ == &last.kind || openList_ == &last.text) {
    openList_ = nullptr;
    listOpen_ = 0;
  }
  const ui::Rect place = add_.GetRectInParent();
  rows_.pop_back();
  done_.ShowWindow(ui::SW_HIDE);
  cancel_.ShowWindow(ui::SW_HIDE);
  --rowCount_;
  MoveAddButton(ui::Rect(leftMargin_, place.top - 2 * kHalfPitch, leftMargin_ + place.Width(),
                         place.top - 2 * kHalfPitch + 30));
  add_.ShowWindow(ui::SW_SHOW);
  if (rowCount_ == 0) {
    MoveAddButton(add_.GetRectInParent().Offsetted(0, 40));
    empty_.ShowWindow(ui::SW_SHOW);
    emptyHint_.ShowWindow(ui::SW_SHOW);
  }
  InvalidateRect(&band, true);
  newRowState_ = 3;
  customEditOpen_ = 0;
  if (rowCount_ == 0) columnHeader_.reset();
  // Mirrors AddRow with the count already lowered: cancelling the sixth row leaves 5 and no extra
  // height, cancelling the seventh leaves 6 and 75 pixels.
  if (rowCount_ >= 5 && rowCount_ <= 10) SetScrollHeight(rowCount_ - 5);
  // A cancelled add changes nothing: the editor is as clean as before the
  // add unless other rows were changed meanwhile.
  remindersDirty_ =
      dirtyBeforeAdd_ || changedBesideNewRow_ || (timeTypedWhilePending_ && RowsDifferFromRecord()) ? 1 : 0;
  FocusHost();
  LogMessage("Cancel new Reminder creation action completed successfully", 2);
}

// Switches both arrows like the other controls, without regard to the row's place;
// UpdateMoveButtons has to run afterwards to turn off the ones at the ends.
void CMeterReminderView::EnableRow(int r, int enabled) {
  if (!ValidRow(r)) return;
  Row& row = *rows_[r];
  row.kind.SetState(enabled);
  row.text.SetState(enabled);
  row.onOff.SetEnableWindow(enabled);
  row.time.SetState(enabled);
  row.up.SetState(enabled);
  row.down.SetState(enabled);
}

// Marks the row instead of removing it: the controls are disabled and the label for undoing
// replaces the cross. Row numbers, and with them the control ids, stay as they are, and
// StoreToRecord leaves the row out.
void CMeterReminderView::DeleteRow(int r) {
  if (!ValidRow(r)) return;
  Row& row = *rows_[r];
  if (row.active) {
    row.remove.ShowWindow(ui::SW_HIDE);
    row.deleted.SetText(GetLocalizedString(kTextDeleted));
    row.deleted.SetWindowText(GetLocalizedString(kTextDeleted));
    row.deleted.SetFontColor(16, "Arial", kUndo, 400, true, 1, 0);
    // In place of the cross, but inside the view when the text is long.
    const ui::Rect cross = row.remove.GetRectInParent();
    const int width = std::max(row.deleted.GetRectInParent().Width(), row.deleted.GetTextSize().cx + 4);
    // With a client width of 700, a label 90 wide and the cross at 640, the label moves left to
    // 606 so that its end stays visible.
    const int x = std::min(cross.left, GetClientRect().right - width - 4);
    row.deleted.MoveWindow(ui::Rect(x, cross.top, x + width, cross.top + row.deleted.GetRectInParent().Height()));
    row.deleted.ShowWindow(ui::SW_SHOW);
    row.active = false;
  }
  EnableRow(r, row.active ? 1 : 0);
  // The row is already inactive, so the search passes over it: deleting the last of three active
  // rows makes row 1 the last one. When no active row is left, both ends become -1.
  if (r == lastActiveRow_) lastActiveRow_ = NearestActiveRow(r, true);
  if (r == firstActiveRow_) firstActiveRow_ = NearestActiveRow(r, false);
  UpdateMoveButtons();
  InvalidateRow(r);
  LogMessage("Delete Reminder action completed successfully", 2);
}

int CMeterReminderView::UndoRow(ui::Window* label) {
  try {
    const int r = label ? static_cast<int>(label->GetDlgCtrlID()) - static_cast<int>(kRemindersDeletedLabel) : -1;
    // The id gives the row, and the pointer must then be that row's own label, so a click from
    // some other window with a similar id is ignored.
    if (!ValidRow(r) || label != &rows_[r]->deleted) return 1;
    remindersDirty_ = 1;
    if (newRowState_ == 1) return 0;
    Row& row = *rows_[r];
    if (!row.active) {
      row.deleted.ShowWindow(ui::SW_HIDE);
      row.remove.ShowWindow(ui::SW_SHOW);
      row.active = true;
      // A row restored outside the active range becomes the new end, and the old end gets back the
      // arrow that now leads to it. From an empty range (-1) the row becomes both ends.
      if (firstActiveRow_ == -1 || r < firstActiveRow_) {
        if (ValidRow(firstActiveRow_)) rows_[firstActiveRow_]->up.SetState(1);
        firstActiveRow_ = r;
      }
      if (lastActiveRow_ == -1 || r > lastActiveRow_) {
        if (ValidRow(lastActiveRow_)) rows_[lastActiveRow_]->down.SetState(1);
        lastActiveRow_ = r;
      }
    }
    EnableRow(r, row.active ? 1 : 0);
    UpdateMoveButtons();
    LogMessage("Undo deleted Reminder action completed successfully", 2);
    InvalidateRow(r);
  } catch (const std::exception&) {
    LogMessage("Button not functioning properly", 2);
  }
  return 1;
}

// Puts another row's values into row r, which the caller has checked. AM/PM is not set here: for a
// clock time on a twelve-hour clock it is handed back through amNoted, and SwapRows applies it.
void CMeterReminderView::WriteRow(int r, const ReminderRowValues& v, int* amNoted) {
  Row& row = *rows_[r];
  row.kind.SetSelection(v.kindPos);
  if (v.kindPos == kReminderDurationKind)
    row.time.ShowAmPmWindow(1, 1);
  else if (!twelveHourClock_)
    row.time.ShowAmPmWindow(0, 1);
  else
    *amNoted = v.am;
  row.text.SetSelection(row.textChoice);  // the positions were swapped before
  row.onOff.SetState(v.state);
  row.time.SetHour(v.hour);
  row.time.SetMinutes(v.minute);
}

// Exchanges the contents of two rows; the controls keep their places and ids. Each direction skips
// deleted rows: with row 1 deleted, moving row 2 up starts at 1, finds 0, and exchanges 0 and 2.
// With no active row on that side nothing happens.
void CMeterReminderView::SwapRows(bool up, int a, int b) {
  if (up)
    a = NearestActiveRow(a, true);
  else
    b = NearestActiveRow(b, false);
  if (!ValidRow(a) || !ValidRow(b) || a == b) return;
  // Both rows are read before either is written, or the second write would copy back the first.
  const ReminderRowValues va = RowValues(a), vb = RowValues(b);
  // Must come before WriteRow, which selects the text by textChoice. Exchanging bare positions
  // works because the lists hold the same texts in the same order.
  std::swap(rows_[a]->textChoice, rows_[b]->textChoice);
  int amA = va.am, amB = vb.am;
  WriteRow(a, vb, &amA);
  WriteRow(b, va, &amB);
  if (twelveHourClock_) {
    if (vb.kindPos != kReminderDurationKind) {
      rows_[a]->time.ShowAmPmWindow(0, 0);
      rows_[a]->time.SetAMPM(amA);
    }
    if (va.kindPos != kReminderDurationKind) {
      rows_[b]->time.ShowAmPmWindow(0, 0);
      rows_[b]->time.SetAMPM(amB);
    }
  }
  InvalidateRow(a);
  InvalidateRow(b);
  LogMessage("Reorder Reminder action completed successfully", 2);
}

// Compares exactly, letter case included. With exceptLast the pending row's own choice does not
// count as a use.
bool CMeterReminderView::IsTextSelected(const std::string& text, bool exceptLast) const {
  const int n = exceptLast ? rowCount_ - 1 : rowCount_;
  for (int i = 0; i < n; ++i) {
    if (!ValidRow(i)) continue;
    const CTxComboCtrl& list = rows_[i]->text;
    const int t = list.GetSelection();
    if (t >= 0 && t < list.GetCount() && list.GetString(t) == text) return true;
  }
  return false;
}

// Adds the text to the list of each row, before the custom entry, so the positions already chosen
// do not move. Row r also selects it.
void CMeterReminderView::AddCustomTextToLists(int r, const std::string& text) {
  for (int i = 0; i < rowCount_; ++i) {
    if (!ValidRow(i)) continue;
    Row& row = *rows_[i];
    const int count = row.text.GetCount();
    const bool hasEntry = count > 0 && IsCustomEntry(row.text.GetString(count - 1));
    const int at = hasEntry ? count - 1 : count;
    row.text.InsertString(at, text, false);
    if (i == r) {
      row.text.SetSelection(at);
      row.textChoice = at;
    }
    // The list was full with its entry: of 12 items the entry was at 11, the new text took 11 and
    // pushed it to 12. Deleting 12 leaves twelve texts and no further offer.
    if (count == kTextsAtMost && hasEntry) row.text.DeleteString(kTextsAtMost);
  }
}

// Finds the position in the first row's list and deletes that position in each list, which relies
// on the lists being in the same order.
void CMeterReminderView::RemoveTextFromLists(const std::string& text) {
  if (!ValidRow(0)) return;
  int p = -1;
  for (int k = 0; k < rows_[0]->text.GetCount(); ++k)
    if (rows_[0]->text.GetString(k) == text) {
      p = k;
      break;
    }
  if (p < 0) return;
  for (int i = 0; i < rowCount_; ++i) {
    if (!ValidRow(i)) continue;
    Row& row = *rows_[i];
    if (p < row.text.GetCount()) row.text.DeleteString(p);
    // Positions after the deleted one move up: deleting 3 turns a choice of 5 into 4, and a choice
    // of 3 into none.
    if (row.textChoice > p)
      --row.textChoice;
    else if (row.textChoice == p)
      row.textChoice = -1;
    row.text.SetSelection(row.textChoice);
  }
  // Room again for a text of the user's own: the lists offer the custom
  // entry again, as a new row's list would.
  const int inUse = TextsInUse() - 1;  // the text goes from the pending ones after this
  if (inUse < kTextsAtMost)
    for (int i = 0; i < rowCount_; ++i) {
      if (!ValidRow(i)) continue;
      Row& row = *rows_[i];
      const int count = row.text.GetCount();
      if (count == 0 || !IsCustomEntry(row.text.GetString(count - 1)))
        row.text.InsertString(count, customEntryText_, false);
    }
}

// Opening shows an empty box in place of the list. Closing brings the list back and takes over the
// typed text, but only while the list still stands on the custom entry; a caller drops the text by
// changing the selection first.
void CMeterReminderView::SetCustomTextMode(bool open, int r) {
  if (!ValidRow(r)) return;
  Row& row = *rows_[r];
  if (open) {
    row.custom.ShowWindow(ui::SW_SHOW);
    row.custom.SetWindowText("");
    row.custom.SetFocus();
    row.text.ShowWindow(ui::SW_HIDE);
    customEditRow_ = r;
    customEditOpen_ = 1;
    return;
  }
  row.custom.ShowWindow(ui::SW_HIDE);
  row.text.ShowWindow(ui::SW_SHOW);
  customEditRow_ = r;
  customEditOpen_ = 0;
  if (!IsCustomEntry(row.text.GetText())) return;
  const std::string typed = TrimmedRowText(row.custom.GetWindowText());
  // A typed text the list already has, in any letter case, selects that entry instead of adding a
  // second one.
  for (int k = 0; k < row.text.GetCount(); ++k) {
    const std::string entry = row.text.GetString(k);
    if (!IsCustomEntry(entry) && EqualsNoCase(entry, typed)) {
      row.text.SetSelection(k);
      row.textChoice = k;
      return;
    }
  }
  if (typed.empty()) return;
  AddCustomTextToLists(r, typed);
  // Remembered so that lists of later rows offer it too, TextsInUse counts it, and a cancelled add
  // can withdraw it.
  pendingCustomTexts_.push_back(typed);
}

void CMeterReminderView::CloseCustomText() {
  if (!customEditOpen_) return;
  const int c = customEditRow_;
  if (!ValidRow(c)) {
    customEditOpen_ = 0;
    return;
  }
  Row& row = *rows_[c];
  // The earlier choice is never the custom entry itself: the pending new
  // row without one goes back to no choice.
  row.text.SetSelection(row.textChoice);
  // The selection no longer stands on the custom entry, so this call swaps the windows back and
  // returns before it takes over what was typed.
  SetCustomTextMode(false, c);
  row.custom.ShowWindow(ui::SW_HIDE);
  row.text.Invalidate();
}

// Picking the custom entry opens the box if there is room and leaves textChoice at the earlier
// choice until a text is accepted. Without room the pending row goes back to no choice, any other
// row to its accepted one.
void CMeterReminderView::ChooseText(int r, int /*picked*/) {
  Row& row = *rows_[r];
  const std::string text = row.text.GetText();
  const bool pendingRow = newRowState_ == 1 && r == rowCount_ - 1;
  if (IsCustomEntry(text)) {
    if (TextsInUse() < kTextsAtMost) {
      SetCustomTextMode(true, r);
    } else {
      row.text.SetSelection(pendingRow ? -1 : row.textChoice);
      if (pendingRow) row.textChoice = -1;
    }
    row.custom.SetFocus();
    return;
  }
  if (text.empty()) {
    row.text.SetSelection(row.textChoice);
    return;
  }
  row.textChoice = row.text.GetSelection();
}

// Settles an open custom text first, then finds the control's kind and row from its id. The answer
// is 0 when an empty custom box or a pending row blocks the click, else 1.
int CMeterReminderView::OnTxClicked(ui::UINT id, ui::LPARAM lParam) {
  if (!GetDlgItem(id)) return 1;
  const int idi = static_cast<int>(id);
  auto rowOf = [&](ui::UINT first) {
    const int r = idi - static_cast<int>(first);
    return r >= 0 && r < rowCount_ ? r : -1;
  };
  if (customEditOpen_) {
    customEditOpen_ = 0;
    const int c = customEditRow_;
    // Cancel is left out, because CancelNewRow has to discard the typed text rather than add it to
    // the lists.
    if (ValidRow(c) && id != kRemindersCancelId && IsCustomEntry(rows_[c]->text.GetText())) {
      Row& row = *rows_[c];
      if (!TrimmedRowText(row.custom.GetWindowText()).empty()) {
        SetCustomTextMode(false, c);
        row.custom.ShowWindow(ui::SW_HIDE);
      } else {
        // The box is still empty, so it stays open and blocks the click. Two clicks pass: one on
        // another row's text list, which closes this box first, and one on this row's own list.
        customEditOpen_ = 1;
        row.custom.SetFocus();
        const int list = rowOf(kRemindersTextList);
        if (list >= 0 && list != c) {
          CloseCustomText();
          LogMessage("custom text is on for other control", 1);
        } else if (list != c) {
          return 0;
        }
      }
    }
  }
  int handled = 0;
  bool focusBox = false;
  int r = -1;
  if (id == kRemindersAddId) {
    // The flag must be read before it is raised below: CancelNewRow uses this value to restore the
    // state from before the add.
    dirtyBeforeAdd_ = remindersDirty_;
    changedBesideNewRow_ = false;
    timeTypedWhilePending_ = false;
    remindersDirty_ = 1;
    AddRow();
    add_.ShowWindow(ui::SW_HIDE);
  } else if (id == kRemindersDoneId) {
    remindersDirty_ = 1;
    ConfirmRow(kRemindersDoneId);
  } else if (id == kRemindersCancelId) {
    CancelNewRow();
  } else if ((r = rowOf(kRemindersUp)) >= 0) {
    remindersDirty_ = 1;
    if (newRowState_ == 1) return 0;
    SwapRows(true, r - 1, r);
    LogMessage("Reorder new Reminder action completed successfully", 2);
    handled = r;
  } else if ((r = rowOf(kRemindersDown)) >= 0) {
    remindersDirty_ = 1;
    if (newRowState_ == 1) return 0;
    SwapRows(false, r, r + 1);
    LogMessage("Reorder new Reminder action completed successfully", 2);
    handled = r;
  } else if ((r = rowOf(kRemindersDelete)) >= 0) {
    remindersDirty_ = 1;
    if (newRowState_ == 1) return 0;
    DeleteRow(r);
    handled = r;
  } else if ((r = rowOf(kRemindersKindList)) >= 0) {
    remindersDirty_ = 1;
    NoteChangeOfRow(r);
    ApplyKindToTime(r, static_cast<int>(lParam));
    CTxDateTime& time = rows_[r]->time;
    time.SetHour(time.GetHour());
    time.SetMinutes(time.GetMinutes());
    handled = r;
  } else if ((r = rowOf(kRemindersTextList)) >= 0) {
    remindersDirty_ = 1;
    NoteChangeOfRow(r);
    ChooseText(r, static_cast<int>(lParam));
    focusBox = customEditOpen_ && customEditRow_ == r;
    handled = r;
  } else if ((r = rowOf(kRemindersSwitch)) >= 0) {
    remindersDirty_ = 1;
    NoteChangeOfRow(r);
    handled = r;
  } else if (rowCount_ > 0) {
    SetCustomTextMode(false, 0);
  }
  timeFocusRow_ = handled;
  if (rowCount_ > 0) FocusHost();
  // FocusHost has just moved the focus to the host, so a box opened by this click gets it back
  // last.
  if (focusBox && ValidRow(r)) rows_[r]->custom.SetFocus();
  return 1;
}

void CMeterReminderView::OnTxTime(ui::UINT id, int step) {
  const int r = static_cast<int>(id) - static_cast<int>(kRemindersTime);
  if (!ValidRow(r)) return;
  if (timeFocusRow_ == -1) timeFocusRow_ = r;
  // The arrows of another row's time were used: the field that was active before is reset first,
  // so that two rows do not appear active together.
  if (r != timeFocusRow_) {
    if (CUIRenderer* host = Host()) host->SetFocus();
    if (ValidRow(timeFocusRow_)) rows_[timeFocusRow_]->time.ResetFocus();
  }
  rows_[r]->time.UpdateTime(step);
  timeFocusRow_ = r;
  NoteChangeOfRow(r);
  // A time changed with the arrows alone is a change at once (the field
  // reports its change only when it loses the focus).
  remindersDirty_ = 1;
}

void CMeterReminderView::OnTxEditKillFocus(ui::UINT id) {
  const int r = static_cast<int>(id) - static_cast<int>(kRemindersCustomBox);
  if (!ValidRow(r) || !rows_[r]->custom.GetSafeHwnd()) return;
  Row& row = *rows_[r];
  // Does nothing once the list stands on a real text, so a text already accepted through a click
  // is not added again when the focus leaves.
  if (!IsCustomEntry(row.text.GetText())) return;
  if (TrimmedRowText(row.custom.GetWindowText()).empty()) return;
  SetCustomTextMode(false, r);
  row.custom.ShowWindow(ui::SW_HIDE);
}

void CMeterReminderView::CloseOpenList() {
  // The pointer was handed over when the list dropped down and belongs to a row, so it is used
  // while its window exists and then forgotten.
  if (listOpen_ && openList_ && openList_->GetSafeHwnd()) openList_->HideComboBox();
  listOpen_ = 0;
  openList_ = nullptr;
}

ui::LRESULT CMeterReminderView::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
  switch (message) {
    case WM_TX_CLICKED:
      try {
        return OnTxClicked(static_cast<ui::UINT>(wParam), lParam);
      } catch (const std::exception&) {
        LogMessage("Button click event is not functioning properly", 2);
        return 1;
      }
    case WM_TX_LABELCLICK: return UndoRow(reinterpret_cast<ui::Window*>(wParam));
    case WM_TX_COMBODROPPED:
      listOpen_ = static_cast<int>(wParam);
      openList_ = reinterpret_cast<CTxComboCtrl*>(lParam);
      CloseCustomText();
      return 1;
    case WM_TX_TIME: OnTxTime(static_cast<ui::UINT>(wParam), static_cast<int>(lParam)); return 1;
    case WM_TX_TIMEMODIFIED:
      remindersDirty_ = static_cast<int>(wParam);
      // Which row's time was typed is not told: a cancelled add then
      // compares the rows with the record.
      if (newRowState_ == 1 && wParam != 0) timeTypedWhilePending_ = true;
      return 1;
    case WM_TX_EDITCTRLKILLFOCUS:
      // Counts only when lParam repeats the message's own number.
      if (lParam == static_cast<ui::LPARAM>(WM_TX_EDITCTRLKILLFOCUS)) OnTxEditKillFocus(static_cast<ui::UINT>(wParam));
      return 1;
    case ui::WM_VSCROLL:
    // The open list is closed before the rows move under it; the message then goes on to the base
    // class, which does the scrolling.
    case ui::WM_MOUSEWHEEL: CloseOpenList(); break;
    default: break;
  }
  return ui::ScrollView::WindowProc(message, wParam, lParam);
}

// ---------------------------------------------------------------------------
// Loading, storing, saving, leaving

void CMeterReminderView::Reopen() {
  customTextStored_ = 0;
  ReopenEditorScreen(Host(), kMeterReminders);  // this view is gone from here on
}

// Sets up the empty screen first and then adds a row per reminder, so the first AddRow hides the
// texts again. An empty record, or a missing host, simply leaves the empty screen.
void CMeterReminderView::LoadFromRecord() {
  customTextStored_ = 0;
  CUIRenderer* host = Host();
  rowCount_ = 0;
  twelveHourClock_ = host && host->meterData.clktyp != 0;
  const ui::Rect a = add_.GetRectInParent();
  empty_.CreateWnd(GetLocalizedString(kTextNoReminders), ui::Rect(a.left, a.top - 20, a.left + 350, a.top), this, 0,
                   false, 1, 1);
  empty_.SetFontColor(16, "Arial", 100, kBody, kWhite);
  // The hint stands between the text and the add button, which moves down
  // below both.
  emptyHint_.CreateWnd(GetLocalizedString(kTextNoRemindersHint),
                       ui::Rect(a.left, a.top + 3, a.left + 350, a.top + 21), this, 0, false, 1, 1);
  emptyHint_.SetFontColor(16, "Arial", 100, kBody, kWhite);
  MoveAddButton(a.Offsetted(0, 40));
  if (!host) return;
  const DeviceObject& d = host->meterData;
  const StandardReminderTexts standard = StandardReminderTextsOfLanguage();
  const int count = std::clamp(d.reminderCount, 0, kRemindersMaxRows);
  for (int i = 0; i < count; ++i) {
    loadingRows_ = true;
    AddRow();
    const int r = rowCount_ - 1;
    // AddRow does not report failure. If the count did not grow as expected, loading stops rather
    // than write this reminder into an earlier row.
    if (!ValidRow(r) || r != i) break;
    Row& row = *rows_[r];
    row.onOff.SetState(d.reminderState[i] != 0 ? 1 : 0);
    const int kind = std::clamp(d.reminderType[i], 1, 3);
    const int h = d.reminderHour[i], m = d.reminderMinute[i];
    if (kind - 1 == kReminderDurationKind) {
      row.time.ShowAmPmWindow(1, 1);
      row.time.SetHour(h);
    } else if (!twelveHourClock_) {
      row.time.SetHour(h);
      row.time.ShowAmPmWindow(0, 1);
    } else {
      // Hour 0 shows as 12 AM, 12 as 12 PM and 15 as 3 PM.
      const int shown = h == 0 ? 12 : (h > 12 ? h - 12 : h);
      row.time.SetHour(shown);
      row.time.SetAMPM(h < 12 ? 1 : 0);
    }
    row.time.SetMinutes(m);
    row.kind.SetSelection(kind - 1);
    const std::string text = ReminderTextOfIndex(d, d.reminderTextIndex[i], standard);
    int k = text.empty() ? -1 : row.text.GetListCtrl().FindItemExact(text);
    if (!text.empty() && k < 0) {
      // A text the meter does not list: the reminder keeps it, and every
      // list offers it from now on.
      AddCustomTextToLists(r, text);
      // FillTypeList reads this for the rows still to come, while AddCustomTextToLists has served
      // those already there. TextsInUse counts the text as well.
      loadedExtraTexts_.push_back(text);
      k = row.textChoice;
    }
    row.text.SetSelection(k);
    row.textChoice = k;
    ConfirmRow(kRemindersDoneId);
  }
  if (rowCount_ > 0) FocusHost();
  // Cleared after the rows are filled, so loading never counts as a change by the user.
  remindersDirty_ = 0;
  loadingRows_ = false;
  if (host->navigationView) host->navigationView->Invalidate();
}

// Changes the host's record only and sends nothing. Active rows go in by screen order, which is
// how a move with the arrows reaches the record. customTextStored_ stays set until the next load
// and makes SaveToMeter include code 28.
void CMeterReminderView::StoreToRecord() {
  CUIRenderer* host = Host();
  if (!host) return;
  std::vector<ReminderRowValues> values;
  for (int d = 0; d < rowCount_; ++d)
    if (ValidRow(d) && rows_[d]->active) values.push_back(RowValues(d));
  if (StoreRemindersIntoRecord(host->meterData, values, twelveHourClock_, StandardReminderTextsOfLanguage()))
    customTextStored_ = 1;
}

int CMeterReminderView::SaveToMeter() {
  CUIRenderer* host = Host();
  if (!host) return 0;
  SetRemindersSaveChanges(host->meterData, customTextStored_ == 1);
  const int ok = WriteRecordToMeter(&host->meterData, host);
  // After a failed write the record holds values the meter may not have taken, so the second
  // request asks for the reminders again.
  if (ok == 0) {
    SetRemindersRereadChanges(host->meterData);
    if (HostViewServices* services = host->viewServices()) services->WriteMeterDataAndWait(host->meterData);
  }
  host->settingsSaved = 1;
  return ok;
}

// Notes a change to some row other than the pending one; CancelNewRow then keeps the editor dirty.
void CMeterReminderView::NoteChangeOfRow(int r) {
  if (newRowState_ == 1 && r != rowCount_ - 1) changedBesideNewRow_ = true;
}

bool CMeterReminderView::RowsDifferFromRecord() const {
  CUIRenderer* host = Host();
  if (!host) return false;
  std::vector<ReminderRowValues> values;
  for (int d = 0; d < rowCount_; ++d)
    if (ValidRow(d) && rows_[d]->active) values.push_back(RowValues(d));
  // Stores into a copy with the same function the save uses, so both sides follow the same
  // numbering and the record itself stays untouched.
  auto stored = std::make_unique<DeviceObject>();
  CopyDeviceObject(*stored, host->meterData);
  StoreRemindersIntoRecord(*stored, values, twelveHourClock_, StandardReminderTextsOfLanguage());
  const DeviceObject& r = host->meterData;
  const DeviceObject& n = *stored;
  return r.reminderCount != n.reminderCount || r.reminderTextCount != n.reminderTextCount ||
         r.reminderOrderCount != n.reminderOrderCount ||
         std::memcmp(r.reminderType, n.reminderType, sizeof r.reminderType) != 0 ||
         std::memcmp(r.reminderTextIndex, n.reminderTextIndex, sizeof r.reminderTextIndex) != 0 ||
         std::memcmp(r.reminderState, n.reminderState, sizeof r.reminderState) != 0 ||
         std::memcmp(r.reminderHour, n.reminderHour, sizeof r.reminderHour) != 0 ||
         std::memcmp(r.reminderMinute, n.reminderMinute, sizeof r.reminderMinute) != 0 ||
         std::memcmp(r.reminderTexts, n.reminderTexts, sizeof r.reminderTexts) != 0 ||
         std::memcmp(r.reminderOrder, n.reminderOrder, sizeof r.reminderOrder) != 0;
}

// Answers 1 when neither a new row nor a custom text is open. With both open, the message names
// the row, since finishing it covers the text as well.
int CMeterReminderView::IsEntrySettled() {
  if (newRowState_ != 1 && !customEditOpen_) return 1;
  // The screen stays: say what is to be finished first.
  CUIRenderer* host = Host();
  ShowAlertBox(kTextTitle, GetLocalizedString(newRowState_ == 1 ? kTextFinishNewRow : kTextFinishCustomText),
               kAlertOneButton, host ? static_cast<ui::Window*>(host) : this);
  return 0;
}

void CMeterReminderView::DiscardChanges() {
  LogMessage("Reminder changes cancelled successfully", 2);
  Reopen();
}

// Apart from an unchanged editor and the answer Stay, each path reopens the screen and destroys
// this view, so a caller must fetch the new one. A forced discard answers 0, Discard in the
// question 1, and a save 1 even when the meter refused it.
int CMeterReminderView::CanLeave(int saveNoAsk, int discard) {
  if (remindersDirty_ == 0) return 1;
  if (discard) {
    DiscardChanges();
    return 0;
  }
  if (!saveNoAsk) {
    CUIRenderer* host = Host();
    switch (AskAboutUnsavedChanges(host ? static_cast<ui::Window*>(host) : this)) {
      case UnsavedAnswer::Stay: return 0;
      case UnsavedAnswer::Discard: DiscardChanges(); return 1;
      case UnsavedAnswer::Save: break;
    }
  }
  StoreToRecord();
  // Held in a local, because no member may be touched after Reopen; for the same reason the dirty
  // flag is cleared before it.
  const int saved = SaveToMeter();
  if (saved) remindersDirty_ = 0;
  Reopen();
  if (saved) LogMessage("Reminder saved successfully", 2);
  return 1;
}

// ---------------------------------------------------------------------------
// The Model

CHeaderView* CMeterReminderModel::CreateHeaderView() {
  if (!host) return nullptr;
  // The leading :: picks the free function; without it the name would mean this method, which
  // takes no arguments.
  CHeaderView* header = ::CreateHeaderView(*host, HeaderedEditor::Reminders, kTextTitle);
  if (!header) return nullptr;
  header->UseWithoutToggle();
  header->SetHelpText(GetLocalizedString(kTextHelp));
  return header;
}

CMeterReminderView* CMeterReminderModel::CreateView() {
  if (!host) return nullptr;
  const ui::Rect c = host->GetClientRect();
  return CMeterReminderView::Place(*host, EditorUnderHeaderRect(HeaderedEditor::Reminders, c.Width(), c.Height()));
}
