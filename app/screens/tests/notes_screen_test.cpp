// The header strip and the notes editor on the screen host's test fixture:
// the header's layout and toggle, the rows and their actions, loading from
// and storing into the host's record, the save's change codes and the
// leave protocol.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/host/tests/host_test_support.h"
#include "app/screens/header_view.h"
#include "app/screens/meter_screens.h"
#include "app/screens/tests/screens_test_support.h"
#include "app/screens/notes_screen.h"
#include "app/screens/screen_layout.h"
#include "controls/tx_library.h"
#include "controls/tx_messages.h"
#include "shell/app_config.h"
#include "shell/device_object.h"

namespace {


// ---------------------------------------------------------------------------
// The header's layout

TEST(HeaderLayout, PlacesOfAHeader800PixelsWide) {
  const HeaderLayout notes = ComputeHeaderLayout(800, HeaderedEditor::Notes, false, false);
  EXPECT_EQ(notes.title, ui::Rect(19, 30, 799, 57));
  EXPECT_EQ(notes.help, ui::Rect(122, 70, 459, 110));
  EXPECT_EQ(notes.helpRect, ui::Rect(20, 70, 359, 110));
  EXPECT_EQ(notes.contentBottom, 130);
  EXPECT_EQ(HeaderRuleY(HeaderedEditor::Notes, notes.contentBottom, 150), 126);

  const HeaderLayout reminders = ComputeHeaderLayout(800, HeaderedEditor::Reminders, true, false);
  EXPECT_EQ(reminders.title, ui::Rect(19, 30, 799, 63));
  EXPECT_EQ(reminders.help, ui::Rect(122, 70, 559, 120));
  EXPECT_EQ(reminders.helpRect, ui::Rect(20, 70, 459, 120));
  EXPECT_EQ(HeaderRuleY(HeaderedEditor::Reminders, reminders.contentBottom, 150), 133);

  // The dose increments' third line, 16 px lower in the long languages.
  const HeaderLayout dose = ComputeHeaderLayout(800, HeaderedEditor::DoseIncrements, false, true);
  EXPECT_EQ(dose.extra, ui::Rect(20, 133, 459, 166));
  EXPECT_EQ(dose.contentBottom, 186);
  EXPECT_EQ(HeaderRuleY(HeaderedEditor::DoseIncrements, dose.contentBottom, 200), 183);
}

// ---------------------------------------------------------------------------
// The record

DeviceObject* NewRecord() {
  auto* r = new DeviceObject();
  r->highestNoteSlot = -1;
  return r;
}

TEST(NotesRecord, EachStoreTakesNewSlotsAboveTheHighest) {
  struct Case {
    int highest;
    int notes;
    std::vector<int> slots;
  } cases[] = {
      {4, 3, {5, 6, 7}},
      {-1, 2, {0, 1}},
      {10, 11, {11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21}},  // the last slot is 21
      // A faulty highest slot leaves no room: renumbered from 0, nothing
      // written past slot 21.
      {20, 3, {0, 1, 2}},
      {400, 1, {0}},
      {-7, 1, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.highest);
    std::unique_ptr<DeviceObject> r(NewRecord());
    r->highestNoteSlot = c.highest;
    r->noteOrderCount = 5;
    for (int i = 0; i < 11; ++i) r->noteOrder[i] = 9;
    std::strcpy(r->noteTexts[3], "old");
    std::vector<std::string> texts;
    for (int i = 0; i < c.notes; ++i) texts.push_back("Note " + std::to_string(i + 1));
    StoreNotesIntoRecord(*r, texts, 1);
    ASSERT_EQ(r->noteOrderCount, c.notes);
    EXPECT_EQ(r->addedNoteCount, c.notes);
    for (int i = 0; i < 11; ++i) {
      const int expected = i < c.notes ? c.slots[i] : 0;
      EXPECT_EQ(r->noteOrder[i], expected) << i;
      if (i < c.notes) {
        EXPECT_EQ(r->addedNoteSlots[i], expected);
        EXPECT_STREQ(r->noteTexts[expected], texts[i].c_str());
      }
    }
    EXPECT_EQ(r->notesEnabled, 1);
    if (c.highest == 4) {
      EXPECT_STREQ(r->noteTexts[3], "old");  // earlier slots keep their texts
    }
  }
}

TEST(NotesRecord, TheSaveCodesAndTheReread) {
  std::unique_ptr<DeviceObject> r(NewRecord());
  StoreNotesIntoRecord(*r, {}, 0);
  EXPECT_EQ(r->noteOrderCount, 0);
  EXPECT_EQ(r->notesEnabled, 0);
  SetNotesSaveChanges(*r);
  ASSERT_EQ(r->changeCount, 2);
  EXPECT_EQ(r->changeCodes[0], kNotesNoneLeftCode);  // no note left
  EXPECT_EQ(r->changeCodes[1], kNotesSwitchCode);
  StoreNotesIntoRecord(*r, {"Sport"}, 1);
  SetNotesSaveChanges(*r);
  EXPECT_EQ(r->changeCodes[0], kNotesSavedCode);
  SetNotesRereadChanges(*r);
  ASSERT_EQ(r->changeCount, 3);
  EXPECT_EQ(std::vector<int>(r->changeCodes, r->changeCodes + 3), std::vector<int>({22, 24, 87}));
}

TEST(NotesRecord, LoadingKeepsInsideTheTables) {
  std::unique_ptr<DeviceObject> r(NewRecord());
  std::strcpy(r->noteTexts[0], "Fasting");
  std::strcpy(r->noteTexts[3], "   ");
  std::strcpy(r->noteTexts[5], " Sport ");
  std::strcpy(r->noteTexts[21], "Last");
  const int order[11] = {5, -1, 3, 22, 0, 400, 21, 0, 0, 0, 0};
  std::memcpy(r->noteOrder, order, sizeof order);
  r->noteOrderCount = 7;
  EXPECT_EQ(NotesFromRecord(*r), std::vector<std::string>({" Sport ", "Fasting", "Last"}));
  // A count above 11 reads 11 entries; a negative count none.
  r->noteOrderCount = 250;
  EXPECT_EQ(NotesFromRecord(*r).size(), 7u);  // " Sport ", "Fasting", "Last" and four more "Fasting"
  r->noteOrderCount = -3;
  EXPECT_TRUE(NotesFromRecord(*r).empty());
}

// ---------------------------------------------------------------------------
// On the host

class NotesEditor : public screenstest::MeterScreensTest {
 protected:
  void SetUp() override {
    MeterScreensTest::SetUp();
    host_->meterData.setupDone = 1;
    host_->meterPresent.store(1);
  }
  // The meter's notes: slots as given, in that order.
  void Notes(const std::vector<std::pair<int, std::string>>& notes, int enabled = 1) {
    DeviceObject& r = host_->meterData;
    r.noteOrderCount = static_cast<int>(notes.size());
    r.highestNoteSlot = -1;
    for (size_t i = 0; i < notes.size(); ++i) {
      r.noteOrder[i] = notes[i].first;
      std::strcpy(r.noteTexts[notes[i].first], notes[i].second.c_str());
      r.highestNoteSlot = std::max(r.highestNoteSlot, notes[i].first);
    }
    r.notesEnabled = enabled;
  }
  CMeterLogBkNotesView* Show() {
    host_->currentMenuCode = kNavNotes;
    MeterScreensTest::Show(kMeterNotes);
    auto* view = dynamic_cast<CMeterLogBkNotesView*>(host_->notesView);
    if (view) view->SetSaver([this](DeviceObject* r, CUIRenderer*) {
      saved_.push_back(std::make_unique<DeviceObject>(*r));
      return saveAnswer_;
    });
    return view;
  }
  CHeaderView* Header() { return dynamic_cast<CHeaderView*>(host_->headerView); }
  void Click(CMeterLogBkNotesView* v, ui::UINT id) { v->SendMessage(WM_TX_CLICKED, id, 0); }
  void ClickToggle() { ui_.Click(Header()->toggle()); }
  std::vector<std::string> Texts(CMeterLogBkNotesView* v) {
    std::vector<std::string> t;
    for (const NoteEntry& n : v->notes()) t.push_back(n.active ? n.text : "(" + n.text + ")");
    return t;
  }
  void Type(CMeterLogBkNotesView* v, int row, const std::string& text) { v->RowEdit(row)->SetWindowText(text); }

  std::vector<std::unique_ptr<DeviceObject>> saved_;
  int saveAnswer_ = 1;
};

TEST_F(NotesEditor, TheScreenLoadsTheMetersNotesUnderItsHeader) {
  Notes({{2, "Before meal"}, {0, "After meal"}, {4, "Sport"}});
  CMeterLogBkNotesView* v = Show();
  ASSERT_NE(v, nullptr);
  ASSERT_NE(Header(), nullptr);
  EXPECT_EQ(Header()->bodyView(), v);
  EXPECT_EQ(Header()->title().GetText(), GetLocalizedString(1200));
  // The factory's toggle message gave the help text, and is no change.
  EXPECT_EQ(Header()->helpText().GetText(), GetLocalizedString(1333) + "\r\n\r\n");
  EXPECT_EQ(Header()->toggle().GetState(), 1);
  EXPECT_EQ(v->changed(), 0);
  EXPECT_EQ(v->rowCount(), 3);
  EXPECT_EQ(Texts(v), std::vector<std::string>({"Before meal", "After meal", "Sport"}));
  EXPECT_EQ(v->RowDisplay(1)->GetText(), "After meal");
  EXPECT_EQ(v->firstActive(), 0);
  EXPECT_EQ(v->lastActive(), 2);
  EXPECT_EQ(v->UpButton(0)->GetState(), 0);
  EXPECT_EQ(v->DownButton(2)->GetState(), 0);
  EXPECT_EQ(v->UpButton(1)->GetState(), 1);
  EXPECT_EQ(v->editState(), 2);
  Snapshot(main_, "notes-loaded");
  // The name box stays inside the row's frame (no white over its lower
  // border) and the name is level with the row's button.
  for (int j = 0; j < 3; ++j) {
    const ui::Rect name = v->RowDisplay(j)->GetRectInParent();
    const ui::Rect edit = v->RowEdit(j)->GetRectInParent();
    EXPECT_LE(name.bottom, edit.bottom);
    EXPECT_GE(name.top, edit.top);
  }
  // Every later toggle message is a change; the help text stays the same.
  ClickToggle();
  EXPECT_EQ(Header()->toggle().GetState(), 0);
  EXPECT_EQ(v->changed(), 1);
  EXPECT_EQ(v->RowButton(0)->GetBtnState(), 0);
  EXPECT_EQ(Header()->helpText().GetText(), GetLocalizedString(1333) + "\r\n\r\n");
  ClickToggle();
  EXPECT_EQ(v->RowButton(0)->GetBtnState(), 1);
}

TEST_F(NotesEditor, AHeaderWithoutBodyViewStillSetsItsHelpText) {
  Notes({});
  ASSERT_NE(Show(), nullptr);
  Header()->SetBodyView(nullptr);
  Header()->SetHelpText("");
  ClickToggle();
  EXPECT_EQ(Header()->helpText().GetText(), GetLocalizedString(1333) + "\r\n\r\n");
}

TEST_F(NotesEditor, AddingEditingAndCancelling) {
  Notes({});
  CMeterLogBkNotesView* v = Show();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->rowCount(), 0);
  EXPECT_EQ(v->addButton().GetRectInParent().top, 64);  // under the no-notes texts
  Snapshot(main_, "notes-empty");

  Click(v, kNotesAddId);
  EXPECT_EQ(v->rowCount(), 1);
  EXPECT_EQ(v->editState(), 1);
  EXPECT_EQ(v->IsEntrySettled(), 0);
  EXPECT_FALSE(v->addButton().IsWindowVisible());
  // A blank note is refused, but the click still marks a change.
  Type(v, 0, "   ");
  Click(v, kNotesNewRowButton + 0);
  EXPECT_EQ(v->editState(), 1);
  EXPECT_EQ(v->changed(), 1);
  Type(v, 0, "Fasting");
  Click(v, kNotesNewRowButton + 0);
  EXPECT_EQ(v->editState(), 2);
  EXPECT_EQ(Texts(v), std::vector<std::string>({"Fasting"}));
  EXPECT_EQ(v->RowButton(0)->GetDlgCtrlID(), kNotesEditRowButton + 0);

  // An edit, then Done; an edit cancelled keeps the old text.
  Click(v, kNotesEditRowButton + 0);
  EXPECT_EQ(v->editState(), 3);
  EXPECT_EQ(v->IsEntrySettled(), 0);
  Click(v, kNotesAddId);  // refused while editing
  EXPECT_EQ(v->rowCount(), 1);
  Type(v, 0, "Fasting long");
  Click(v, kNotesDoneRowButton + 0);
  EXPECT_EQ(v->editState(), 4);
  EXPECT_EQ(Texts(v), std::vector<std::string>({"Fasting long"}));
  Click(v, kNotesEditRowButton + 0);
  Type(v, 0, "Something else");
  Click(v, kNotesCancelId);
  EXPECT_EQ(v->editState(), 5);
  EXPECT_EQ(Texts(v), std::vector<std::string>({"Fasting long"}));
  EXPECT_EQ(v->RowEdit(0)->GetWindowText(), "Fasting long");

  // A new row cancelled goes again.
  Click(v, kNotesAddId);
  EXPECT_EQ(v->rowCount(), 2);
  Click(v, kNotesCancelId);
  EXPECT_EQ(v->rowCount(), 1);
  EXPECT_TRUE(v->addButton().IsWindowVisible());
  // Ids of rows that do not exist do nothing.
  for (ui::UINT id : {kNotesEditRowButton + 5, kNotesDeleteButton + 1, kNotesDoneRowButton + 11})
    EXPECT_EQ(v->SendMessage(WM_TX_CLICKED, id, 0), 1);
  EXPECT_EQ(Texts(v), std::vector<std::string>({"Fasting long"}));
}

TEST_F(NotesEditor, ElevenNotesAtMost) {
  Notes({});
  CMeterLogBkNotesView* v = Show();
  ASSERT_NE(v, nullptr);
  for (int i = 0; i < 11; ++i) {
    Click(v, kNotesAddId);
    Type(v, i, "N" + std::to_string(i));
    Click(v, kNotesNewRowButton + i);
  }
  EXPECT_EQ(v->rowCount(), 11);
  EXPECT_FALSE(v->addButton().IsWindowVisible());
}

TEST_F(NotesEditor, DeleteUndoAndMovesThatSkipDeletedNotes) {
  Notes({{0, "One"}, {1, "Two"}, {2, "Three"}});
  CMeterLogBkNotesView* v = Show();
  ASSERT_NE(v, nullptr);
  Click(v, kNotesDeleteButton + 1);
  EXPECT_EQ(Texts(v), std::vector<std::string>({"One", "(Two)", "Three"}));
  EXPECT_TRUE(v->UndoLabel(1)->IsWindowVisible());
  EXPECT_EQ(v->RowButton(1)->GetBtnState(), 0);
  // Down on row 1 changes places with row 3.
  Click(v, kNotesDownButton + 0);
  EXPECT_EQ(Texts(v), std::vector<std::string>({"Three", "(Two)", "One"}));
  Click(v, kNotesUpButton + 2);
  EXPECT_EQ(Texts(v), std::vector<std::string>({"One", "(Two)", "Three"}));
  Snapshot(main_, "notes-deleted");
  // Undo brings the note back in its place.
  v->SendMessage(WM_TX_LABELCLICK, reinterpret_cast<ui::WPARAM>(v->UndoLabel(1)), kNotesUndoLabel + 1);
  EXPECT_EQ(Texts(v), std::vector<std::string>({"One", "Two", "Three"}));
  EXPECT_EQ(v->UpButton(1)->GetState(), 1);
  EXPECT_EQ(v->DownButton(1)->GetState(), 1);

  // Deleting every note leaves no first and last; undo sets both.
  for (int j : {0, 1, 2}) Click(v, kNotesDeleteButton + j);
  EXPECT_EQ(v->firstActive(), -1);
  EXPECT_EQ(v->lastActive(), -1);
  v->SendMessage(WM_TX_LABELCLICK, reinterpret_cast<ui::WPARAM>(v->UndoLabel(2)), kNotesUndoLabel + 2);
  EXPECT_EQ(v->firstActive(), 2);
  EXPECT_EQ(v->lastActive(), 2);
  EXPECT_EQ(v->rowCount(), 3);  // deleted rows stay until the rebuild
}

TEST_F(NotesEditor, SwitchingOffWhileTypingOrEditing) {
  Notes({{0, "One"}});
  CMeterLogBkNotesView* v = Show();
  ASSERT_NE(v, nullptr);
  // Refused while busy: the switch goes back on.
  Click(v, kNotesAddId);
  Type(v, 1, "Half");
  v->SendMessage(kMsgHeaderToggle, 0, reinterpret_cast<ui::LPARAM>(&Header()->toggle()));
  EXPECT_EQ(v->rowCount(), 2);
  Click(v, kNotesCancelId);
  // Switched off while editing: the edit is dropped, the old text stays.
  Click(v, kNotesEditRowButton + 0);
  Type(v, 0, "Changed");
  // The switch's own click is refused in the busy state...
  ClickToggle();
  EXPECT_EQ(Header()->toggle().GetState(), 1);
  EXPECT_EQ(v->editState(), 3);
}

TEST_F(NotesEditor, SavingStoresTheOrderAndRebuildsTheScreen) {
  Notes({{2, "Before meal"}, {4, "After meal"}, {1, "Sport"}});
  std::unique_ptr<DeviceObject> link(NewRecord());
  link->state = 8;
  services_.link = link.get();
  CMeterLogBkNotesView* v = Show();
  ASSERT_NE(v, nullptr);
  Click(v, kNotesDeleteButton + 2);  // Sport
  Click(v, kNotesDownButton + 0);    // After meal first
  Click(v, kNotesAddId);
  Type(v, 3, "Exercise");
  Click(v, kNotesNewRowButton + 3);
  EXPECT_EQ(host_->LeaveEditor(kNavNotes, 1, 0), 1);
  ASSERT_EQ(saved_.size(), 1u);
  const DeviceObject& r = *saved_[0];
  // The highest slot was 4: three notes take 5, 6 and 7.
  ASSERT_EQ(r.noteOrderCount, 3);
  EXPECT_EQ(std::vector<int>(r.noteOrder, r.noteOrder + 11), std::vector<int>({5, 6, 7, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_STREQ(r.noteTexts[5], "After meal");
  EXPECT_STREQ(r.noteTexts[6], "Before meal");
  EXPECT_STREQ(r.noteTexts[7], "Exercise");
  EXPECT_EQ(std::vector<int>(r.changeCodes, r.changeCodes + 2), std::vector<int>({25, 88}));
  EXPECT_EQ(r.notesEnabled, 1);
  // The screen was rebuilt from the record read back.
  auto* again = dynamic_cast<CMeterLogBkNotesView*>(host_->notesView);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->changed(), 0);
  EXPECT_NE(LogText().find("Notes saved successfully"), std::string::npos);
}

TEST_F(NotesEditor, NoNoteLeftSendsTheNoneLeftCode) {
  Notes({{0, "Only"}});
  std::unique_ptr<DeviceObject> link(NewRecord());
  link->state = 8;
  services_.link = link.get();
  CMeterLogBkNotesView* v = Show();
  ASSERT_NE(v, nullptr);
  Click(v, kNotesDeleteButton + 0);
  host_->SaveCurrentEditor();
  ASSERT_EQ(saved_.size(), 1u);
  EXPECT_EQ(saved_[0]->noteOrderCount, 0);
  EXPECT_EQ(saved_[0]->addedNoteCount, 0);
  EXPECT_EQ(std::vector<int>(saved_[0]->changeCodes, saved_[0]->changeCodes + 2), std::vector<int>({23, 88}));
}

TEST_F(NotesEditor, AFailedSaveRereadsAndAFailedReadBackShowsTheNoMeterScreen) {
  Notes({{0, "Only"}});
  saveAnswer_ = 0;
  CMeterLogBkNotesView* v = Show();
  ASSERT_NE(v, nullptr);
  Click(v, kNotesDeleteButton + 0);
  const int writesBefore = services_.writes;
  // No link record to read back: the editor hands over to screen 19.
  EXPECT_EQ(v->CanLeave(1, 0), 0);
  EXPECT_EQ(services_.writes, writesBefore + 1);  // the re-read request
  EXPECT_EQ(host_->currentScreen, kMeterInformatics);
  EXPECT_EQ(host_->awaitingMeterData.load(), 1);
  EXPECT_EQ(host_->connectWatch.load(), 0);
  EXPECT_EQ(LogText().find("Notes saved successfully"), std::string::npos);
}

TEST_F(NotesEditor, DiscardRebuildsAndStays) {
  Notes({{0, "Only"}});
  CMeterLogBkNotesView* v = Show();
  ASSERT_NE(v, nullptr);
  Click(v, kNotesDeleteButton + 0);
  EXPECT_EQ(host_->CancelCurrentEditor(), 0);
  auto* again = dynamic_cast<CMeterLogBkNotesView*>(host_->notesView);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(Texts(again), std::vector<std::string>({"Only"}));
  EXPECT_TRUE(saved_.empty());
}

TEST_F(NotesEditor, GermanSnapshot) {
  LoadAssetLanguage("DE_DE");
  SetDLLLanguageFile(AssetsFolder() + "lang/DE_DE_App_Strings.xml");
  Notes({{0, "Vor dem Essen"}, {1, "Nach dem Essen"}, {2, "Sport"}});
  CMeterLogBkNotesView* v = Show();
  ASSERT_NE(v, nullptr);
  Click(v, kNotesDeleteButton + 1);
  Click(v, kNotesEditRowButton + 2);
  // The picture shows the second note deleted and the third in its edit.
  EXPECT_EQ(Texts(v), std::vector<std::string>({"Vor dem Essen", "(Nach dem Essen)", "Sport"}));
  EXPECT_TRUE(v->UndoLabel(1)->IsWindowVisible());
  EXPECT_EQ(v->editState(), 3);
  EXPECT_EQ(v->RowEdit(2)->GetWindowText(), "Sport");
  Snapshot(main_, "notes-de");
  Click(v, kNotesCancelId);
}

}  // namespace

namespace {

// Rows go when a save rebuilds the editor: nothing of them may stay painted
// on the host, here under the list (beside the menu strip, whose repaint
// marks the host's area there) on the rebuilt editor and the next screen.
TEST_F(NotesEditor, RowsGoneWithASaveLeaveNothingUnderTheList) {
  CreateMeterNavigationView(*host_);
  std::vector<std::pair<int, std::string>> notes;
  for (int i = 0; i < 9; ++i) notes.push_back({i, "Note " + std::to_string(i + 1)});
  // The meter reads back the notes without the one deleted.
  Notes(std::vector<std::pair<int, std::string>>(notes.begin(), notes.end() - 1));
  std::unique_ptr<DeviceObject> link(new DeviceObject(host_->meterData));
  link->state = 8;
  services_.link = link.get();
  Notes(notes);
  host_->currentMenuCode = kNavReminders;
  MeterScreensTest::Show(kMeterReminders);
  const ui::Image reminders = Snapshot(main_, "notes-rows-gone-reminders-before");

  CMeterLogBkNotesView* v = Show();
  ASSERT_NE(v, nullptr);
  Snapshot(main_, "notes-rows-gone-before-save");
  // The strip of the host under the editor, as wide as a row.
  ui::Rect under = v->GetWindowRect();
  main_.ScreenToClient(&under);
  under = ui::Rect(under.left, under.bottom, under.left + 540, under.bottom + 40);
  Click(v, kNotesDeleteButton + 7);
  host_->SaveCurrentEditor();
  ASSERT_EQ(saved_.size(), 1u);
  auto* again = dynamic_cast<CMeterLogBkNotesView*>(host_->notesView);
  ASSERT_NE(again, nullptr);
  ASSERT_EQ(again->rowCount(), 8);
  const ui::Image rebuilt = Snapshot(main_, "notes-rows-gone-after-save");
  host_->currentMenuCode = kNavReminders;
  MeterScreensTest::Show(kMeterReminders);
  const ui::Image next = Snapshot(main_, "notes-rows-gone-reminders-after");

  // Nothing of the editor under it: the host's white, as on the Reminders
  // screen reached before.
  for (const auto& [name, picture] : {std::pair {"rebuilt editor", &rebuilt}, std::pair {"reminders", &next}}) {
    int left = 0;
    for (int y = under.top; y < under.bottom; ++y)
      for (int x = under.left; x < under.right; ++x) left += picture->GetPixel(x, y) != reminders.GetPixel(x, y);
    EXPECT_EQ(left, 0) << name << ": pixels left of the rows in " << under.left << "," << under.top << " - "
                       << under.right << "," << under.bottom;
  }
}

}  // namespace
