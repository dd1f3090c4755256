#pragma once
// The notes editor ("MeterNotes", meter screen 7): up to eleven notes, the
// texts the meter offers to mark a reading with (the meter calls them tags).
// Each note is a row: a text edit while it is typed or edited, its text
// once committed, a row button (Add, Edit, Done), up and down buttons, a
// delete cross and an undo label. The header strip's toggle switches the
// meter's notes on or off.
//
// editState: 0 nothing done yet, 1 a new note is being typed, 2 a new note
// was committed, 3 a note is being edited, 4 an edit was committed, 5 an add
// or edit was cancelled. States 1 and 3 are busy: they refuse every other
// row action, the toggle, leaving the screen and storing.
//
// A deleted note keeps its greyed row with the undo label until the screen
// is rebuilt; moves skip deleted rows. Nothing reaches the meter until a
// save: the notes are stored into the host's record (every stored note
// takes a fresh text slot above the meter's highest one), the record is
// written through the saving dialog, read back, and the screen rebuilt.

#include <memory>
#include <string>
#include <vector>

#include "app/host/screen_plugs.h"
#include "app/screens/editor_ask.h"
#include "app/screens/header_view.h"
#include "app/screens/screen_view.h"
#include "controls/tx_buttons.h"
#include "controls/tx_edit.h"
#include "controls/tx_gradient_button.h"
#include "controls/tx_static.h"
#include "shell/device_object.h"

class CUIRenderer;

// Control ids (j: the row, 0-based).
inline constexpr ui::UINT kNotesAddId = 20094;
inline constexpr ui::UINT kNotesCancelId = 20093;
inline constexpr ui::UINT kNotesNewRowButton = 20003;   // + j while the new note is typed
inline constexpr ui::UINT kNotesEditRowButton = 20016;  // + j once committed (Edit)
inline constexpr ui::UINT kNotesDoneRowButton = 20029;  // + j while edited (Done)
inline constexpr ui::UINT kNotesUpButton = 20042;
inline constexpr ui::UINT kNotesDownButton = 20055;
inline constexpr ui::UINT kNotesDeleteButton = 20068;
inline constexpr ui::UINT kNotesUndoLabel = 20081;
inline constexpr ui::UINT kNotesEdit = 20095;
inline constexpr ui::UINT kNotesDisplay = 30083;
inline constexpr int kNotesMaxRows = 11;

// The change codes of a notes save and of the re-read after a failed one.
inline constexpr int kNotesSavedCode = 25;
inline constexpr int kNotesNoneLeftCode = 23;
inline constexpr int kNotesSwitchCode = 88;

struct NoteEntry {
  std::string text;  // as last committed
  int position = 0;  // where it came from (informational)
  bool active = true;
};

// The store step on a record: the active texts (in row order) each take a
// new slot above the record's highest used one; the order lists those
// slots. A highest slot that leaves no room for them (a faulty read)
// renumbers from slot 0, so nothing is written past the last slot.
void StoreNotesIntoRecord(DeviceObject& record, const std::vector<std::string>& activeTexts, int notesOn);
// The change list of a save: 25 (23 when no note is left) and 88.
void SetNotesSaveChanges(DeviceObject& record);
// The change list of the re-read after a failed save: 22, 24, 87.
void SetNotesRereadChanges(DeviceObject& record);
// The notes the record lists in its order, as the editor loads them: at
// most 11 entries, entries naming no text slot skipped, blank texts left
// out (kept untrimmed otherwise).
std::vector<std::string> NotesFromRecord(const DeviceObject& record);

class CMeterLogBkNotesView : public CRowEditorView {
 public:
  CMeterLogBkNotesView();
  ~CMeterLogBkNotesView() override;

  // Creates the view as a child of the host at rect (with a vertical scroll
  // bar when the rows need it) and shows it; null, the object deleted, when
  // the window could not be made.
  static CMeterLogBkNotesView* CreateIn(CUIRenderer& host, const ui::Rect& rect);


  void SetHeader(CHeaderView* header) { header_ = header; }
  void CreateAddButton();
  void LoadNotes();
  void StoreNotes();
  int SaveNotes();
  int RefreshFromMeter();

  // CEditorLeave
  int CanLeave(int saveNoAsk, int discard) override;
  int IsEntrySettled() override { return editState_ == 1 || editState_ == 3 ? 0 : 1; }

  // What the rows hold (tests, and the host's leave check).
  int rowCount() const { return rowCount_; }
  int editState() const { return editState_; }
  int firstActive() const { return firstActive_; }
  int lastActive() const { return lastActive_; }
  int changed() const { return changed_; }
  const std::vector<NoteEntry>& notes() const { return notes_; }
  CTxEdit* RowEdit(int j) const;
  CTxStaticWnd* RowDisplay(int j) const;
  CTxGradiantButton* RowButton(int j) const;
  CTxUpDownButton* UpButton(int j) const;
  CTxUpDownButton* DownButton(int j) const;
  CTxImageButton* DeleteButton(int j) const;
  CTxStatic* UndoLabel(int j) const;
  CTxGradiantButton& addButton() { return add_; }

  ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;

 protected:
  void OnDraw(ui::Painter& p) override;

 private:
  struct Row;
  // The drawing size for rows more than fit: the client size, taller by
  // 60 px for each row beyond the fifth.
  void GrowScrollSize(int extraRows, int widthLess);
  void CreateCancelButton();
  void AddNoteRow();
  void CommitRow(ui::UINT id);
  void ShowRowText(int j, bool editing);
  void SwapNotes(int a, int b, bool up);
  int FindActiveNote(int row, bool backwards) const;
  void RefreshStepButtons(bool upSide);
  void EnableRows(int n);
  void DisableRows(int n);
  void InvalidateRow(int j);
  void DeleteNote(int j);
  void DropNewRow();
  int OnTxClicked(ui::UINT id);
  int OnLabelClick(ui::Window* label);
  int OnHeaderToggle(int state, CTxInsulinButtonControl* toggle);
  void MoveAddButton(int top);
  bool ValidRow(int j) const { return j >= 0 && j < rowCount_ && j < static_cast<int>(rows_.size()); }
  bool HasNote(int j) const { return j >= 0 && j < static_cast<int>(notes_.size()); }

  std::vector<NoteEntry> notes_;
  std::vector<std::unique_ptr<Row>> rows_;
  int rowCount_ = 0;
  int editState_ = 0;
  int currentRow_ = 0;
  int firstActive_ = 0;
  int lastActive_ = -1;
  int changed_ = 0;
  int skipNextToggle_ = 0;
  bool loading_ = false;
  int rowHeight_ = 38;
  int rowWidth_ = 500;
  int rowButtonWidth_ = 100;
  int addButtonWidth_ = 100;
  int rowButtonX_ = 0;
  double committedButtonAt_ = 0.61;
  double typingButtonAt_ = 0.58;
  double cancelAt_ = 0.83;
  int stepOffset_ = 7;
  int headingWiden_ = 0;
  int textWidth_ = 0;
  int separatorX_ = 0;
  bool cancelMade_ = false;
  CHeaderView* header_ = nullptr;
  CTxGradiantButton add_;
  CTxGradiantButton cancel_;
  CTxStaticWnd noNotes_;
  CTxStaticWnd noNotesHint_;
  std::unique_ptr<CTxStaticWnd> orderHeading_;
};

class CMeterLogBkNotesModel : public CScreenModel {
 public:
  using CScreenModel::CScreenModel;
  // The header strip with title 1200.
  CHeaderView* CreateHeaderView();
  // The editor under the header: made, given the header, its add button and
  // the notes of the host's record.
  CMeterLogBkNotesView* CreateView(CHeaderView* header);
};
