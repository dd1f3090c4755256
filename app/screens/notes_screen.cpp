/*
 * Drives the notes editor from the host's record to the screen and back to the meter. LoadNotes
 * reads the record into two lists matched by index, notes_ for the texts and rows_ for the
 * controls. WindowProc then passes button clicks, undo label clicks and the header toggle to their
 * handlers, which change both lists according to editState_. On leaving with changes, CanLeave has
 * StoreNotes put the active texts into the record and SaveNotes write it, then rebuilds the
 * screen. CreateAddButton has to run before LoadNotes, because rows are placed from the add button
 * and the widths set along with it.
 */
#include "app/screens/notes_screen.h"

#include <algorithm>
#include <stdexcept>

#include "app/screens/editor_ask.h"
#include "app/host/navigation.h"
#include "app/host/ui_renderer.h"
#include "controls/tx_messages.h"
#include "shell/app_config.h"
#include "shell/app_log.h"
#include "shell/text_convert.h"
#include "shell/text_date_utils.h"

namespace {

constexpr int kTextAdd = 1012;
constexpr int kTextCancel = 1042;
constexpr int kTextNoNotes = 1196;
constexpr int kTextNoNotesHint = 1336;
constexpr int kTextOrder = 1231;
constexpr int kTextRowAdd = 1433;
constexpr int kTextRowEdit = 1091;
constexpr int kTextRowDone = 1085;
constexpr int kTextUndoHidden = 1330;
constexpr int kTextUndo = 1313;
constexpr int kTextTitle = 1200;
constexpr int kNoteCharacters = 20;
constexpr ui::COLORREF kBody = ui::RGB(54, 54, 54);
constexpr ui::COLORREF kWhite = ui::RGB(255, 255, 255);
constexpr ui::COLORREF kDisplayBack = ui::RGB(0xFB, 0xFB, 0xFB);
constexpr ui::COLORREF kHeading = ui::RGB(0x7D, 0x7D, 0x7D);
constexpr ui::COLORREF kUndo = ui::RGB(0x01, 0x86, 0xCB);
constexpr ui::COLORREF kSeparator = ui::RGB(231, 231, 231);
constexpr ui::COLORREF kSeparatorCurrent = ui::RGB(56, 152, 202);

// Cuts toward zero, so part pixels are dropped: 0.55 of a 550 px row gives 302, not 303.
int Trunc(double v) { return static_cast<int>(v); }

bool LongTextLanguage() { return AnyLayoutLanguage({"FR_FR", "DE_DE", "FR_CA", "NL_NL", "IN_IN"}); }

}  // namespace

// ---------------------------------------------------------------------------
// The record

void StoreNotesIntoRecord(DeviceObject& record, const std::vector<std::string>& activeTexts, int notesOn) {
  const int count = std::min<int>(static_cast<int>(activeTexts.size()), kNoteOrderCapacity);
  // b is stepped up before each use, so it holds the last slot taken; -1 makes the first text go
  // to slot 0. With a highest slot of 4 and three texts, slots 5, 6 and 7 are filled and noteOrder
  // starts 5, 6, 7. The record's highestNoteSlot is not advanced here, so storing twice without a
  // re-read fills the same slots again.
  int b = record.highestNoteSlot;
  if (b < -1 || b + count > kNoteSlotCount - 1) {
    LogMessage("Notes renumbered from the first slot: highest slot " + std::to_string(b) + " leaves no room", 2);
    b = -1;
  }
  int k = 0;
  for (; k < count; ++k) {
    ++b;
    CopyToNarrowBuffer(activeTexts[k], record.noteTexts[b]);
    record.noteOrder[k] = b;
    record.addedNoteSlots[k] = b;
  }
  record.addedNoteCount = k;
  record.noteOrderCount = k;
  // The unused tail is set to 0, which is also a valid slot number. Readers must therefore stop at
  // noteOrderCount and not look for an end mark.
  for (int i = k; i < kNoteOrderCapacity; ++i) record.noteOrder[i] = 0;
  record.notesEnabled = notesOn ? 1 : 0;
}

void SetNotesSaveChanges(DeviceObject& record) {
  record.changeCount = 2;
  // Reads addedNoteCount, so StoreNotesIntoRecord has to run first. changeCount must match the
  // number of codes filled in below it.
  record.changeCodes[0] = record.addedNoteCount != 0 ? kNotesSavedCode : kNotesNoneLeftCode;
  record.changeCodes[1] = kNotesSwitchCode;
}

void SetNotesRereadChanges(DeviceObject& record) {
  record.changeCount = 3;
  record.changeCodes[0] = 22;
  record.changeCodes[1] = 24;
  record.changeCodes[2] = 87;
}

std::vector<std::string> NotesFromRecord(const DeviceObject& record) {
  std::vector<std::string> texts;
  // The count and the slot numbers come from the record, so both are bounded before they are used
  // as indexes: a negative count loads nothing and an oversized one stops at the capacity.
  const int count = std::clamp(record.noteOrderCount, 0, kNoteOrderCapacity);
  for (int i = 0; i < count; ++i) {
    const int n = record.noteOrder[i];
    if (n < 0 || n >= kNoteSlotCount) continue;
    std::string text = FieldText(record.noteTexts[n]);
    // Trimming only decides whether the text is blank. The text itself is kept with its spaces, so
    // loading and storing a note does not alter it.
    if (TrimmedRowText(text).empty()) continue;
    texts.push_back(std::move(text));
  }
  return texts;
}

// ---------------------------------------------------------------------------
// The view

struct CMeterLogBkNotesView::Row {
  Row(const std::string& upOn, const std::string& upOff, const std::string& downOn, const std::string& downOff)
      : up(upOn, upOff), down(downOn, downOff) {}
  CTxEdit edit;
  CTxStaticWnd display;
  CTxGradiantButton button;
  CTxUpDownButton up;
  CTxUpDownButton down;
  CTxImageButton remove;
  CTxStatic undo;
  // Destroys the windows while the control members still exist, since a destructor's body runs
  // before its members are destroyed. This is what takes a cancelled row off the screen when
  // DropNewRow pops it. Controls that never got a window are skipped.
  ~Row() {
    for (ui::Window* w : std::initializer_list<ui::Window*> {&edit, &display, &button, &up, &down, &remove, &undo})
      if (w->GetSafeHwnd()) w->DestroyWindow();
  }
};

CMeterLogBkNotesView::CMeterLogBkNotesView() {
  // The three fractions are shares of rowWidth_, so they go together with the wider row. The
  // committed button starts at 305 px in a 500 px row and at 302 px in a 550 px one.
  if (LongTextLanguage()) {
    rowWidth_ = 550;
    rowButtonWidth_ = addButtonWidth_ = 150;
    committedButtonAt_ = 0.55;
    typingButtonAt_ = 0.55;
    cancelAt_ = 0.82;
    stepOffset_ = 28;
  }
  // IN_IN gets the wider rows above but not the wider heading, hence the second list.
  headingWiden_ = AnyLayoutLanguage({"DE_DE", "FR_FR", "FR_CA", "NL_NL"}) ? 5 : 0;
}

// Defined here and not in the header because rows_ holds unique_ptr<Row>, and Row is only a
// complete type in this file.
CMeterLogBkNotesView::~CMeterLogBkNotesView() = default;

CMeterLogBkNotesView* CMeterLogBkNotesView::CreateIn(CUIRenderer& host, const ui::Rect& rect) {
  auto* view = new CMeterLogBkNotesView();
  if (!MakeWindow(view, host, rect)) return nullptr;
  view->SetScrollSizes(ui::MM_TEXT, view->GetClientRect().GetSize());
  view->ShowWindow(ui::SW_SHOWNORMAL);
  return view;
}

// Sets the size anew from the client area and does not add to the present size, so callers pass
// the total of extra rows, not the increase.
void CMeterLogBkNotesView::GrowScrollSize(int extraRows, int widthLess) {
  const ui::Rect c = GetClientRect();
  SetScrollSizes(ui::MM_TEXT, ui::Size(c.Width() - widthLess, c.Height() + 60 * extraRows));
}

CTxEdit* CMeterLogBkNotesView::RowEdit(int j) const { return ValidRow(j) ? &rows_[j]->edit : nullptr; }
CTxStaticWnd* CMeterLogBkNotesView::RowDisplay(int j) const { return ValidRow(j) ? &rows_[j]->display : nullptr; }
CTxGradiantButton* CMeterLogBkNotesView::RowButton(int j) const { return ValidRow(j) ? &rows_[j]->button : nullptr; }
CTxUpDownButton* CMeterLogBkNotesView::UpButton(int j) const { return ValidRow(j) ? &rows_[j]->up : nullptr; }
CTxUpDownButton* CMeterLogBkNotesView::DownButton(int j) const { return ValidRow(j) ? &rows_[j]->down : nullptr; }
CTxImageButton* CMeterLogBkNotesView::DeleteButton(int j) const { return ValidRow(j) ? &rows_[j]->remove : nullptr; }
CTxStatic* CMeterLogBkNotesView::UndoLabel(int j) const { return ValidRow(j) ? &rows_[j]->undo : nullptr; }

void CMeterLogBkNotesView::CreateCancelButton() {
  if (cancelMade_) return;
  // Guards against making the cancel button twice. All rows share this one button; it is moved to
  // the row being typed or edited.
  cancelMade_ = true;
  const int w = GetClientRect().Width();
  // These two widths are needed by every row: textWidth_ sizes the text edit in AddNoteRow and
  // separatorX_ places the line in OnDraw. Without this call they stay 0.
  separatorX_ = Trunc(0.34 * w);
  textWidth_ = Trunc(0.35 * w);
  const int x = Trunc(0.8 * w);
  cancel_.CreateButtonControl(GetLocalizedString(kTextCancel), ui::Rect(x, 2, x + 150, 32), this, kNotesCancelId, 0, 0);
  cancel_.SetBtnAsGrey(1);
  cancel_.ShowWindow(ui::SW_HIDE);
}

void CMeterLogBkNotesView::CreateAddButton() {
  CreateCancelButton();
  add_.CreateButtonControl(GetLocalizedString(kTextAdd), ui::Rect(20, 24, 20 + addButtonWidth_, 54), this, kNotesAddId,
                           0, 0);
  add_.SetBtnAsGrey(1);
}

void CMeterLogBkNotesView::MoveAddButton(int top) { add_.MoveWindow(ui::Rect(20, top, 20 + addButtonWidth_, top + 30)); }

void CMeterLogBkNotesView::AddNoteRow() {
  if (rowCount_ > kNotesMaxRows) return;
  try {
    // rowCount_ is still the count before the new row. Opening the seventh row gives 6 - 5 = 1
    // extra row, or 60 px; opening the eleventh gives 5, or 300 px. The cancel path uses rowCount_
    // - 6 after the row is dropped, which gives the size that belonged to the remaining rows.
    if (rowCount_ >= 6 && rowCount_ <= 10) GrowScrollSize(rowCount_ - 5, 20);
    // With no rows the add button stands 40 px lower to make room for the two "no notes" texts.
    // The first row hides them and takes that distance back, so it starts at the button's original
    // top.
    if (rowCount_ == 0) {
      const ui::Rect a = add_.GetRectInParent();
      MoveAddButton(a.top - 40);
      noNotes_.ShowWindow(ui::SW_HIDE);
      noNotesHint_.ShowWindow(ui::SW_HIDE);
    }
    ++rowCount_;
    const int k = rowCount_;
    const int j = k - 1;
    // The new row takes the place of the add button, which then moves down by 1.5 row heights, 57
    // px. The first row's top is therefore 24 and the second's 81, and the row positions are not
    // stored anywhere else.
    const ui::Rect a = add_.GetRectInParent();
    const ui::Rect R(20, a.top, 20 + rowWidth_, a.bottom);
    // Each Row lives on the heap, so its controls keep their addresses when rows_ grows.
    rows_.push_back(std::make_unique<Row>(pictures_.upActive, pictures_.upDisabled, pictures_.downActive, pictures_.downDisabled));
    Row& row = *rows_.back();

    row.remove.CreateButtonControl("", R.right + 6, R.top + 6, this, kNotesDeleteButton + j);
    row.remove.SetActiveStateImage(pictures_.cross);
    row.remove.ShowWindow(ui::SW_HIDE);
    row.undo.CreateStaticControl(GetLocalizedString(kTextUndoHidden), R.right + 6, R.top + 11, this,
                                 kNotesUndoLabel + j);
    row.undo.SetLabelIdentifier(static_cast<int>(kNotesUndoLabel + j));
    row.undo.ShowWindow(ui::SW_HIDE);
    // Left edge of the up button, also used for the order heading: 20 + 400 + 7 = 427 in the
    // standard layout, 20 + 440 + 28 = 488 in the wide one.
    const int X = 20 + Trunc(0.8 * rowWidth_) + stepOffset_;
    row.up.CreateControl("", ui::Rect(X, R.top + 6, X + 20, R.bottom), *this, kNotesUpButton + j);
    row.up.ShowWindow(ui::SW_HIDE);
    const int u = row.up.GetClientRect().Width();
    row.down.CreateControl("", ui::Rect(X + u + 10, R.top + 6, X + u + 20, R.bottom), *this, kNotesDownButton + j);
    row.down.ShowWindow(ui::SW_HIDE);
    // Kept in a member because the edit action moves the row's button back to this typing
    // position.
    rowButtonX_ = 20 + Trunc(typingButtonAt_ * rowWidth_);
    row.button.CreateButtonControl(GetLocalizedString(kTextRowAdd),
                                   ui::Rect(rowButtonX_, R.top + 7, rowButtonX_ + 100, R.top + 37), this,
                                   kNotesNewRowButton + j, 0, 0);
    row.button.SetBtnAsGrey(1);
    const int cx = Trunc(cancelAt_ * rowWidth_);
    cancel_.MoveWindow(ui::Rect(cx, R.top + 6, cx + 100, R.top + 36));
    cancel_.ShowWindow(ui::SW_SHOW);
    const ui::Rect e(25, R.top + 6, 25 + textWidth_ - 20, R.top + 31);
    row.edit.CreateCtrl(e, this, kNotesEdit + j, 0);
    const std::string folder = GetAppConfigPath("imagePath");
    row.edit.SetImage(folder + "top.png", folder + "bottom.png", folder + "left.png", folder + "right.png");
    row.edit.SetEditFont(20, 700);
    row.edit.SetValidation(CTxEdit::kPrintableNoComma, kNoteCharacters);
    row.edit.SetFocus();
    const ui::Rect placed = row.edit.GetRectInParent();
    // The name in the row's frame, level with the row's button.
    row.display.CreateWnd("", ui::Rect(placed.left + 15, placed.top + 4, placed.right, placed.bottom - 1), this,
                          kNotesDisplay + j, false, 1, 0);
    row.display.SetFontColor(20, "Arial", 700, kBody, kDisplayBack);
    row.display.ShowWindow(ui::SW_HIDE);

    // From here until commit or cancel, rows_ has one entry more than notes_: the typed text gets
    // its NoteEntry only in CommitRow.
    editState_ = 1;
    MoveAddButton(R.top + Trunc(1.5 * rowHeight_));
    // The first row also brings the order heading, which stands above it and is removed again when
    // that row is cancelled.
    if (k == 1) {
      row.up.SetState(0);
      orderHeading_ = std::make_unique<CTxStaticWnd>();
      orderHeading_->CreateWnd(UpperAscii(GetLocalizedString(kTextOrder)),
                               ui::Rect(X + 9, R.top - 19, X + 94 + headingWiden_, R.top - 4), this, 0, false, 1, 1);
      orderHeading_->SetFontColor(12, "Arial", 700, kHeading, kWhite);
    }
    lastActive_ = k - 1;
    InvalidateRow(j);
    if (CUIRenderer* host = Host(); host && host->navigationView) host->navigationView->Invalidate();
    LogMessage("Attempted to add new note action completed successfully", 2);
  } catch (const std::exception&) {
    LogMessage("Button control for notes creates a problem ", 2);
  }
}

void CMeterLogBkNotesView::CommitRow(ui::UINT id) {
  try {
    // The id base depends on the state: a new note comes in with a kNotesNewRowButton id, and
    // states 3 and 5 with a kNotesDoneRowButton id. editState_ must therefore be right before the
    // call, or the row number comes out wrong.
    const int j = static_cast<int>(id) - static_cast<int>(editState_ == 1 ? kNotesNewRowButton : kNotesDoneRowButton);
    if (!ValidRow(j)) return;
    Row& row = *rows_[j];
    std::string text;
    // State 5 means the edit was cancelled. The display still holds the last committed text, so it
    // is copied back over what was typed in the edit.
    if (editState_ == 5) {
      text = row.display.GetText();
      row.edit.SetText(text);
    } else {
      text = row.edit.GetWindowText();
    }
    if (text.empty()) return;
    if (editState_ == 3 && HasNote(j)) {
      notes_[j] = NoteEntry {text, j, true};
    } else if (editState_ == 1 && !loading_) {
      notes_.push_back(NoteEntry {text, j, true});
    }
    // The row has one button whose id tells what a click means. Going back to the Edit id makes
    // the next click open the row for editing.
    row.button.SetDlgCtrlID(kNotesEditRowButton + j);
    row.button.SetCaption(GetLocalizedString(kTextRowEdit), 0);
    if (editState_ == 1) {
      // In state 1 the search starts at the row above. Getting j back means there is no active
      // note above, so this one cannot move up. Otherwise p was the last active note until now,
      // and its down button is turned on because a note follows it.
      const int p = FindActiveNote(j, true);
      if (p == j) row.up.SetState(0);
      if (p != -1 && p != j && ValidRow(p)) rows_[p]->down.SetState(1);
      row.remove.ShowWindow(ui::SW_SHOW);
      lastActive_ = rowCount_ - 1;
    }
    const ui::Rect upRect = row.up.GetRectInParent();
    const int bx = Trunc(committedButtonAt_ * rowWidth_);
    row.button.MoveWindow(ui::Rect(bx, upRect.top, bx + rowButtonWidth_, upRect.top + 30));
    // With eleven rows the add button, hidden when the last row was opened, stays hidden; this is
    // how adding stops at the limit.
    if (rowCount_ != kNotesMaxRows) add_.ShowWindow(ui::SW_SHOW);
    cancel_.ShowWindow(ui::SW_HIDE);
    row.up.ShowWindow(ui::SW_SHOW);
    row.down.ShowWindow(ui::SW_SHOW);
    if (editState_ == 1) {
      row.down.SetState(0);
      // Set only after the tests for state 1 above, which also cover FindActiveNote's starting
      // row.
      editState_ = 2;
      LogMessage("Add note action completed successfully", 2);
    } else {
      LogMessage("Edit note action completed successfully", 2);
    }
    ShowRowText(j, false);
    InvalidateRow(j);
  } catch (const std::exception&) {
    LogMessage("Updates is not set properly for Notes", 2);
  }
}

// Switches a row between its edit and its display, so that just one of them shows. The text comes
// from notes_, so the entry must be up to date before the call; a row without an entry is left as
// it is.
void CMeterLogBkNotesView::ShowRowText(int j, bool editing) {
  if (!ValidRow(j) || !HasNote(j)) return;
  Row& row = *rows_[j];
  row.edit.SetFocus();
  row.edit.SetText(notes_[j].text);
  const int end = static_cast<int>(notes_[j].text.size());
  row.edit.SetSel(end, end);
  row.edit.ShowWindow(editing ? ui::SW_SHOW : ui::SW_HIDE);
  row.display.ShowWindow(editing ? ui::SW_HIDE : ui::SW_SHOW);
  row.display.SetText(notes_[j].text);
}

// Finds the nearest active note from row on, upwards or downwards, with row itself included except
// in state 1. When none is found it returns row, not -1, so callers must compare the result with
// what they passed in.
int CMeterLogBkNotesView::FindActiveNote(int row, bool backwards) const {
  int start = row;
  if (editState_ == 1) start = row - 1;
  if (backwards) {
    for (int i = std::min(start, static_cast<int>(notes_.size()) - 1); i >= 0; --i)
      if (notes_[i].active) return i;
    return row;
  }
  for (int i = std::max(start, 0); i < rowCount_ && i < static_cast<int>(notes_.size()); ++i)
    if (notes_[i].active) return i;
  return row;
}

// Moves a note by exchanging texts; the rows and their controls stay where they are. The neighbour
// is searched past deleted rows: with row 1 deleted, up on row 2 calls this with (1, 2), a becomes
// 0, and the texts of rows 0 and 2 change places. Going up from row 0 gives a = -1 and ends at the
// check below.
void CMeterLogBkNotesView::SwapNotes(int a, int b, bool up) {
  if (up)
    a = FindActiveNote(a, true);
  else
    b = FindActiveNote(b, false);
  if (!HasNote(a) || !HasNote(b) || !ValidRow(a) || !ValidRow(b) || a == b) return;
  std::swap(notes_[a].text, notes_[b].text);
  notes_[a].position = b;
  notes_[b].position = a;
  notes_[a].active = notes_[b].active = true;
  for (int j : {a, b}) {
    rows_[j]->edit.SetText(notes_[j].text);
    rows_[j]->display.SetText(notes_[j].text);
    InvalidateRow(j);
  }
}

// Turns a step button back on for a row that is no longer first or last. It changes at most one
// row per call, the nearest active one whose button is off. If row 0 is restored above row 1, row
// 1 was first until then and gets its up button back.
void CMeterLogBkNotesView::RefreshStepButtons(bool upSide) {
  if (upSide) {
    for (int i = firstActive_ + 1; i < rowCount_; ++i)
      if (HasNote(i) && notes_[i].active && ValidRow(i) && rows_[i]->up.GetState() == 0) {
        rows_[i]->up.SetState(1);
        break;
      }
  } else {
    for (int i = lastActive_ - 1; i >= 0; --i)
      if (HasNote(i) && notes_[i].active && ValidRow(i) && rows_[i]->down.GetState() == 0) {
        rows_[i]->down.SetState(1);
        break;
      }
  }
}

void CMeterLogBkNotesView::DeleteNote(int j) {
  if (!HasNote(j) || !notes_[j].active) return;
  Row& row = *rows_[j];
  row.remove.ShowWindow(ui::SW_HIDE);
  row.undo.SetText(GetLocalizedString(kTextUndo));
  row.undo.SetWindowText(GetLocalizedString(kTextUndo));
  row.undo.SetFontColor(16, "Arial", kUndo, 400, true, 1, 0);
  row.undo.ShowWindow(ui::SW_SHOW);
  // Cleared before the searches below, which would otherwise find the deleted note itself. The
  // entry and its text stay for undo, and StoreNotes leaves out inactive entries.
  notes_[j].active = false;
  // Equal ends mean this was the only active note. -1 in both marks that none is left, and
  // OnLabelClick looks for that value.
  if (firstActive_ == lastActive_) {
    firstActive_ = lastActive_ = -1;
  } else {
    // The neighbour that becomes the new end loses the step button pointing outwards. With rows 0
    // to 2 active, deleting row 2 makes row 1 last and turns its down button off.
    if (j == lastActive_) {
      const int p = FindActiveNote(j, true);
      lastActive_ = p == j ? -1 : p;
      if (ValidRow(p)) rows_[p]->down.SetState(0);
    }
    if (j == firstActive_) {
      const int p = FindActiveNote(j, false);
      firstActive_ = p;
      if (ValidRow(p)) rows_[p]->up.SetState(0);
    }
  }
  row.display.EnableWnd(false);
  row.button.SetState(0);
  row.up.SetState(0);
  row.down.SetState(0);
  InvalidateRow(j);
  LogMessage("Delete note action completed successfully", 2);
}

// Removes the row of the note being typed (cancel, or notes switched off).
void CMeterLogBkNotesView::DropNewRow() {
  if (rowCount_ <= 0 || rows_.empty()) return;
  // notes_ is left alone, because a row still being typed has no entry there yet.
  rows_.pop_back();
  cancel_.ShowWindow(ui::SW_HIDE);
  --rowCount_;
  --lastActive_;
}

int CMeterLogBkNotesView::OnTxClicked(ui::UINT id) {
  const int n = rowCount_;
  const int idi = static_cast<int>(id);
  // Tests for a block of one id per row. With three rows, 20003 to 20005 are new-row ids and 20004
  // is row 1. The blocks start 13 apart, so eleven rows never run into the next one. n is taken
  // before the click is handled, since adding or cancelling changes rowCount_.
  auto in = [&](ui::UINT first) { return idi >= static_cast<int>(first) && idi < static_cast<int>(first) + n; };
  // Every click on a row control, the add or the cancel button marks a
  // change, also one that is refused below.
  if (in(kNotesNewRowButton) || in(kNotesEditRowButton) || in(kNotesDoneRowButton) || in(kNotesUpButton) ||
      in(kNotesDownButton) || in(kNotesDeleteButton) || id == kNotesAddId || id == kNotesCancelId)
    changed_ = 1;
  if (in(kNotesNewRowButton)) {
    const int j = idi - static_cast<int>(kNotesNewRowButton);
    if (editState_ == 3 || !ValidRow(j) || TrimmedRowText(rows_[j]->edit.GetWindowText()).empty()) return 0;
    CommitRow(id);
    // Scrolls to the bottom to bring the end of the list into view. With seven rows the drawing is
    // 60 px taller than the client area, so the position becomes 60.
    if (rowCount_ > 6 && rowCount_ != 12) {
      const ui::Point pos = GetScrollPosition();
      ScrollToPosition(ui::Point(pos.x, std::max(0, GetTotalSize().cy - GetClientRect().Height())));
    }
  } else if (in(kNotesEditRowButton)) {
    if (editState_ == 1 || editState_ == 3) return 0;
    const int j = idi - static_cast<int>(kNotesEditRowButton);
    if (!HasNote(j)) return 0;
    Row& row = *rows_[j];
    // The Done id sends the next click on this button to the branch that commits the edit.
    row.button.SetDlgCtrlID(kNotesDoneRowButton + j);
    row.button.SetWidth(100);
    row.button.SetCaption(GetLocalizedString(kTextRowDone), 0);
    const ui::Rect b = row.button.GetRectInParent();
    row.button.MoveWindow(ui::Rect(rowButtonX_, b.top, rowButtonX_ + 100, b.top + 30));
    // OnDraw highlights this row, and cancel uses it to know which edit to undo.
    currentRow_ = j;
    ShowRowText(j, true);
    const int cx = Trunc(cancelAt_ * rowWidth_);
    cancel_.MoveWindow(ui::Rect(cx, b.top, cx + 100, b.top + 30));
    cancel_.ShowWindow(ui::SW_SHOW);
    row.up.ShowWindow(ui::SW_HIDE);
    row.down.ShowWindow(ui::SW_HIDE);
    editState_ = 3;
    InvalidateRow(j);
    LogMessage("Note is on edit mode", 2);
  } else if (in(kNotesDoneRowButton)) {
    const int j = idi - static_cast<int>(kNotesDoneRowButton);
    if (!ValidRow(j) || TrimmedRowText(rows_[j]->edit.GetWindowText()).empty()) return 0;
    CommitRow(id);
    // Set after CommitRow, which saves the typed text into notes_ only while the state is still 3.
    editState_ = 4;
    InvalidateRow(j);
  } else if (id == kNotesAddId) {
    if (editState_ == 3) return 0;
    AddNoteRow();
    add_.ShowWindow(ui::SW_HIDE);
  } else if (id == kNotesCancelId) {
    if (editState_ == 1) {
      DropNewRow();
      const ui::Rect a = add_.GetRectInParent();
      // Undoes the 57 px step made by AddNoteRow. After cancelling a second row at top 81 the
      // button goes from 138 back to 81. If no row is left, the further 40 px below return it to
      // 64, under the "no notes" texts.
      MoveAddButton(a.top - Trunc(1.5 * rowHeight_));
      add_.ShowWindow(ui::SW_SHOW);
      if (rowCount_ == 0) {
        MoveAddButton(add_.GetRectInParent().top + 40);
        noNotes_.ShowWindow(ui::SW_SHOW);
        noNotesHint_.ShowWindow(ui::SW_SHOW);
        orderHeading_.reset();
      }
      editState_ = 5;
      if (rowCount_ >= 6 && rowCount_ <= 10) GrowScrollSize(rowCount_ - 6, 0);
      LogMessage("Attempted to add new note action cancelled successfully", 2);
    } else if (editState_ == 3) {
      // The state changes before the call so that CommitRow restores the committed text and does
      // not keep the typed one.
      editState_ = 5;
      CommitRow(kNotesDoneRowButton + currentRow_);
    }
    Invalidate();
  } else if (in(kNotesUpButton)) {
    if (editState_ == 1 || editState_ == 3) return 0;
    const int j = idi - static_cast<int>(kNotesUpButton);
    SwapNotes(j - 1, j, true);
    LogMessage("Reorder notes action completed successfully", 2);
  } else if (in(kNotesDownButton)) {
    if (editState_ == 1 || editState_ == 3) return 0;
    const int j = idi - static_cast<int>(kNotesDownButton);
    SwapNotes(j, j + 1, false);
    LogMessage("Reorder notes action completed successfully", 2);
  } else if (in(kNotesDeleteButton)) {
    if (editState_ == 1 || editState_ == 3) return 0;
    DeleteNote(idi - static_cast<int>(kNotesDeleteButton));
  }
  // Reached after an accepted click; the refusals above return earlier and leave editState_ as it
  // was. The navigation is read-only just while a note is being edited.
  if (CUIRenderer* host = Host(); host && host->navigationView)
    host->navigationView->SetReadOnly(editState_ == 3 ? 1 : 0, 1);
  return 1;
}

int CMeterLogBkNotesView::OnLabelClick(ui::Window* label) {
  const int j = label ? static_cast<int>(label->GetDlgCtrlID()) - static_cast<int>(kNotesUndoLabel) : -1;
  // Checks that the label really is this row's own, not just a window with a matching id.
  if (!ValidRow(j) || !HasNote(j) || label != &rows_[j]->undo) return 1;
  changed_ = 1;
  if (editState_ == 1 || editState_ == 3) return 0;
  Row& row = *rows_[j];
  if (!notes_[j].active) {
    row.remove.ShowWindow(ui::SW_SHOW);
    row.undo.ShowWindow(ui::SW_HIDE);
    notes_[j].active = true;
    // After the last note was deleted both ends are -1, so the restored note becomes first and
    // last at once.
    if (firstActive_ == -1) firstActive_ = j;
    if (lastActive_ == -1) lastActive_ = j;
  }
  if (j > lastActive_)
    lastActive_ = j;
  else if (j < firstActive_)
    firstActive_ = j;
  // Runs after the ends are updated, so the row that was first or last before gets its missing
  // step button back. With a single active note both its buttons stay off.
  if (firstActive_ != lastActive_) {
    RefreshStepButtons(true);
    RefreshStepButtons(false);
  }
  row.display.EnableWnd(true);
  ShowRowText(j, false);
  row.button.SetState(1);
  row.up.SetState(j == firstActive_ ? 0 : 1);
  row.down.SetState(j == lastActive_ ? 0 : 1);
  InvalidateRow(j);
  LogMessage("Undo deleted note action completed successfully", 2);
  return 1;
}

int CMeterLogBkNotesView::OnHeaderToggle(int state, CTxInsulinButtonControl* toggle) {
  // A row being typed or edited blocks the switch, and the toggle is set back to on.
  if (editState_ == 1 || editState_ == 3) {
    if (toggle) toggle->SetState(1);
    return 0;
  }
  // The first accepted toggle message after a load is not counted as a change, because LoadNotes
  // sets the toggle itself.
  if (skipNextToggle_)
    skipNextToggle_ = 0;
  else
    changed_ = 1;
  if (state)
    EnableRows(rowCount_);
  else
    DisableRows(rowCount_);
  return 1;
}

void CMeterLogBkNotesView::DisableRows(int n) {
  for (int i = 0; i < n && i < static_cast<int>(rows_.size()); ++i) {
    Row& row = *rows_[i];
    if (editState_ == 1 && i == rowCount_ - 1 && row.button.GetDlgCtrlID() == kNotesNewRowButton + i) {
      if (rowCount_ == 1) orderHeading_.reset();
      DropNewRow();
      const ui::Rect a = add_.GetRectInParent();
      MoveAddButton(a.top - Trunc(1.5 * rowHeight_));
      add_.ShowWindow(ui::SW_SHOW);
      editState_ = 5;
      break;
    }
    if (editState_ == 3 && i == currentRow_) {
      changed_ = 1;
      editState_ = 5;
      CommitRow(kNotesDoneRowButton + currentRow_);
    }
    // Only the controls are turned off. notes_ keeps which notes are active, and EnableRows works
    // the buttons out again from it.
    row.button.SetState(0);
    row.up.SetState(0);
    row.down.SetState(0);
    row.remove.SetState(0);
    row.display.EnableWnd(false);
    row.undo.SetReadOnly(true);
  }
  add_.SetState(0);
  if (n == kNotesMaxRows) add_.ShowWindow(ui::SW_HIDE);
  Invalidate();
}

void CMeterLogBkNotesView::EnableRows(int n) {
  try {
    for (int i = 0; i < n && i < static_cast<int>(rows_.size()); ++i) {
      Row& row = *rows_[i];
      // Deleted rows keep their text and buttons greyed; only their undo label comes back below.
      // For active rows the step buttons follow from the ends: a single note gets neither, the
      // first only down, the last only up.
      if (HasNote(i) && notes_[i].active) {
        row.button.SetState(1);
        row.display.EnableWnd(true);
        if (firstActive_ == lastActive_) {
          row.up.SetState(0);
          row.down.SetState(0);
        } else if (i == firstActive_) {
          row.up.SetState(0);
          row.down.SetState(1);
        } else if (i == lastActive_) {
          row.up.SetState(1);
          row.down.SetState(0);
        } else {
          row.up.SetState(1);
          row.down.SetState(1);
        }
      }
      row.remove.SetState(1);
      row.undo.SetReadOnly(false);
    }
    RefreshStepButtons(true);
    RefreshStepButtons(false);
    add_.SetState(1);
    if (n == kNotesMaxRows) add_.ShowWindow(ui::SW_HIDE);
  } catch (const std::exception&) {
    LogMessage("Controls enabling problem ", 2);
  }
}

void CMeterLogBkNotesView::InvalidateRow(int j) {
  // Without a usable row there is no position to work from, so the whole view is repainted.
  if (!ValidRow(j) || !rows_[j]->edit.GetSafeHwnd()) {
    Invalidate();
    return;
  }
  const ui::Rect e = rows_[j]->edit.GetRectInParent();
  // Reaches one pixel past the frame that OnDraw paints at the right and the bottom, so those
  // edges are redrawn too.
  const ui::Rect band(20, e.top - 5, 20 + rowWidth_ + 1, e.bottom + 6);
  InvalidateRect(&band, true);
}

void CMeterLogBkNotesView::OnDraw(ui::Painter& p) {
  // The painter draws in drawing coordinates; the controls stand in client
  // coordinates.
  const ui::Point s = GetScrollPosition();
  const ui::Rect all = GetClientRect().Offsetted(s.x, s.y);
  p.FillSolidRect(all, kWhite);
  auto frameOf = [&](int j) {
    const ui::Rect e = rows_[j]->edit.GetRectInParent();
    // Adds the scroll offset to the control's client position: after scrolling by 60, an edit at
    // client top 30 has its frame drawn from 30 - 5 + 60 = 85.
    return ui::Rect(20, e.top - 5 + s.y, 20 + rowWidth_, e.bottom + 5 + s.y);
  };
  for (int j = 0; j < static_cast<int>(rows_.size()); ++j) {
    if (!rows_[j]->edit.GetSafeHwnd()) continue;
    const ui::Rect f = frameOf(j);
    DrawEditorRowFrame(p, f, false);
    p.Line(ui::Point(20 + separatorX_, f.top), ui::Point(20 + separatorX_, f.bottom),
           ui::Pen(ui::PS_SOLID, 1, kSeparator));
  }
  // Painted after the plain frames, so the highlighted one covers the plain frame of the same row.
  if (editState_ == 3 && ValidRow(currentRow_) && rows_[currentRow_]->edit.GetSafeHwnd()) {
    const ui::Rect f = frameOf(currentRow_);
    DrawEditorRowFrame(p, f, true);
    p.Line(ui::Point(20 + separatorX_, f.top), ui::Point(20 + separatorX_, f.bottom),
           ui::Pen(ui::PS_SOLID, 1, kSeparatorCurrent));
  }
}

ui::LRESULT CMeterLogBkNotesView::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
  if (message == WM_TX_CLICKED) {
    // An exception from a click is logged and answered with 0 here, so it does not leave the
    // window procedure.
    try {
      return OnTxClicked(static_cast<ui::UINT>(wParam));
    } catch (const std::exception&) {
      LogMessage("Button click event is not functioning properly", 2);
      return 0;
    }
  }
  if (message == WM_TX_LABELCLICK) return OnLabelClick(reinterpret_cast<ui::Window*>(wParam));
  if (message == kMsgHeaderToggle)
    return OnHeaderToggle(static_cast<int>(wParam), reinterpret_cast<CTxInsulinButtonControl*>(lParam));
  return ui::ScrollView::WindowProc(message, wParam, lParam);
}

// ---------------------------------------------------------------------------
// Loading, storing, saving, leaving

void CMeterLogBkNotesView::LoadNotes() {
  rowCount_ = 0;
  const ui::Rect a = add_.GetRectInParent();
  noNotes_.CreateWnd(GetLocalizedString(kTextNoNotes), ui::Rect(a.left, a.top - 20, a.left + 400, a.top), this, 0,
                     false, 1, 1);
  noNotes_.SetFontColor(16, "Arial", 100, kBody, kWhite);
  noNotesHint_.CreateWnd(GetLocalizedString(kTextNoNotesHint), ui::Rect(a.left, a.top + 3, a.left + 400, a.top + 21),
                         this, 0, false, 1, 1);
  noNotesHint_.SetFontColor(16, "Arial", 100, kBody, kWhite);
  MoveAddButton(a.top + 40);
  CUIRenderer* host = Host();
  if (host) {
    const std::vector<std::string> texts = NotesFromRecord(host->meterData);
    // The order position of each loaded note (entries without a text are
    // left out, so the positions are counted again here).
    int position = 0;
    for (const std::string& text : texts) {
      // NotesFromRecord limits by the record's capacity; this limit is that of the screen.
      if (rowCount_ >= kNotesMaxRows) break;
      AddNoteRow();
      const int r = rowCount_ - 1;
      if (!ValidRow(r)) break;
      rows_[r]->edit.SetText(text);
      rows_[r]->display.SetText(text);
      // Added before CommitRow, whose ShowRowText call shows nothing for a row without an entry.
      notes_.push_back(NoteEntry {text, position++, true});
      loading_ = true;
      CommitRow(kNotesNewRowButton + r);
    }
  }
  loading_ = false;
  // Reset after the rows are built and before the toggle is set, so that loading does not look
  // like a change made by the user.
  changed_ = 0;
  skipNextToggle_ = 1;
  if (header_ && header_->toggle().GetSafeHwnd())
    header_->toggle().SetState(host && host->meterData.notesEnabled != 0 ? 1 : 0);
}

void CMeterLogBkNotesView::StoreNotes() {
  // A half-typed or half-edited note is never stored: the record stays as it was until the row is
  // committed or cancelled.
  if (editState_ == 1 || editState_ == 3) return;
  CUIRenderer* host = Host();
  if (!host) return;
  std::vector<std::string> texts;
  for (int i = 0; i < rowCount_ && HasNote(i); ++i)
    if (notes_[i].active) texts.push_back(notes_[i].text);
  // Without a header toggle the record keeps its present on or off setting.
  const int on = header_ && header_->toggle().GetSafeHwnd() ? header_->toggle().GetState() : host->meterData.notesEnabled;
  StoreNotesIntoRecord(host->meterData, texts, on);
}

int CMeterLogBkNotesView::SaveNotes() {
  CUIRenderer* host = Host();
  if (!host) return 0;
  // Works from the note count that StoreNotes left in the record, so StoreNotes has to come first.
  SetNotesSaveChanges(host->meterData);
  const int ok = WriteRecordToMeter(&host->meterData, host);
  if (ok == 0) RefreshFromMeter();
  return ok;
}

int CMeterLogBkNotesView::RefreshFromMeter() {
  CUIRenderer* host = Host();
  if (!host) return 1;
  // Replaces the change list of the failed save, so the next exchange carries the re-read codes
  // and not the save codes.
  SetNotesRereadChanges(host->meterData);
  if (HostViewServices* services = host->viewServices()) services->WriteMeterDataAndWait(host->meterData);
  return 1;
}

// Returns 1 when the caller may go on leaving and 0 when it must not. It expects a settled entry
// (see IsEntrySettled), because StoreNotes does nothing in states 1 and 3.
int CMeterLogBkNotesView::CanLeave(int saveNoAsk, int discard) {
  if (changed_ == 0) return 1;
  CUIRenderer* host = Host();
  if (discard) {
    ReopenEditorScreen(host, kMeterNotes);  // this view is gone from here on
    LogMessage("Notes changes cancelled successfully", 2);
    // 0 here, since the notes screen was just reopened with the changes dropped. Choosing to
    // discard in the question below also reopens it but returns 1, so leaving goes on.
    return 0;
  }
  if (!saveNoAsk) {
    switch (AskAboutUnsavedChanges(host ? static_cast<ui::Window*>(host) : this)) {
      case UnsavedAnswer::Stay: return 0;
      case UnsavedAnswer::Discard:
        ReopenEditorScreen(host, kMeterNotes);
        LogMessage("Notes changes cancelled successfully", 2);
        return 1;
      case UnsavedAnswer::Save: break;
    }
  }
  StoreNotes();
  const int saved = SaveNotes();
  // Done before the reopening below, after which members must not be touched; from there on only
  // locals are used.
  if (saved) changed_ = 0;
  if (!host) return saved;
  HostViewServices* services = host->viewServices();
  // The read runs even after a failed save. Without services it counts as successful, and the
  // notes screen is simply rebuilt.
  const int read = services ? services->ReadMeterData(0) : 1;
  // When the read fails, the host is marked as waiting for meter data and moved to the
  // kMeterInformatics screen, unless it is there already. Leaving is refused because the screen
  // has already been changed here.
  if (read == 0) {
    host->awaitingMeterData.store(1);
    host->connectWatch.store(0);
    if (!(host->currentGroup == kGroupMeter && host->currentScreen == kMeterInformatics)) {
      host->currentGroup = kGroupMeter;
      host->currentScreen = kMeterInformatics;
      ReopenEditorScreen(host, kMeterInformatics);
    }
    return 0;
  }
  ReopenEditorScreen(host, kMeterNotes);  // this view is gone from here on
  if (saved) LogMessage("Notes saved successfully", 2);
  return 1;
}

// ---------------------------------------------------------------------------
// The Model

CHeaderView* CMeterLogBkNotesModel::CreateHeaderView() {
  // The leading :: picks the free function; without it the name would mean this method, which
  // hides it.
  return host ? ::CreateHeaderView(*host, HeaderedEditor::Notes, kTextTitle) : nullptr;
}

CMeterLogBkNotesView* CMeterLogBkNotesModel::CreateView(CHeaderView* header) {
  if (!host) return nullptr;
  const ui::Rect c = host->GetClientRect();
  auto* view = CMeterLogBkNotesView::CreateIn(*host, EditorUnderHeaderRect(HeaderedEditor::Notes, c.Width(), c.Height()));
  if (!view) return nullptr;
  // The editor's top overlaps the header's empty bottom: the editor goes
  // above it, so the order heading of the first row shows whole.
  view->BringWindowToTop();
  // The header goes in before LoadNotes, which sets the header's toggle from the record and skips
  // that step when no header is known.
  view->SetHeader(header);
  view->CreateAddButton();
  view->LoadNotes();
  view->ShowWindow(ui::SW_SHOWNORMAL);
  return view;
}
