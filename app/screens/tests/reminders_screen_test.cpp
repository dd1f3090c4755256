// The reminders editor on the screen host's test fixture: the store into
// the record (hours, text indices, custom slots, order), loading the meter's
// reminders as they are, the row actions, custom texts, the save's change
// codes and the leave protocol.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/host/tests/host_test_support.h"
#include "app/screens/meter_screens.h"
#include "app/screens/reminders_screen.h"
#include "app/screens/tests/screens_test_support.h"
#include "controls/tx_library.h"
#include "controls/tx_messages.h"
#include "shell/app_config.h"
#include "shell/device_object.h"

namespace {


const StandardReminderTexts kStandard = {"Test", "Take insulin", "Eat"};

std::vector<int> Order(const DeviceObject& r) {
  return std::vector<int>(r.reminderOrder, r.reminderOrder + std::clamp(r.reminderOrderCount, 0, 12));
}

ReminderRowValues RowOf(const std::string& text, int kindPos = 0, int hour = 8, int minute = 0, int am = 1) {
  ReminderRowValues v;
  v.text = text;
  v.kindPos = kindPos;
  v.hour = hour;
  v.minute = minute;
  v.am = am;
  return v;
}

// ---------------------------------------------------------------------------
// The record

TEST(RemindersRecord, HoursAsTheRecordKeepsThem) {
  struct Case {
    int kindPos, shown, am;
    bool twelve;
    int stored;
  } cases[] = {
      {0, 12, 1, true, 0},    // 12 AM
      {0, 12, 0, true, 12},   // 12 PM
      {1, 11, 1, true, 11},   // 11 AM
      {0, 1, 0, true, 13},    // 1 PM
      {0, 11, 0, true, 23},   // 11 PM
      {2, 15, 1, true, 15},   // a duration as shown
      {2, 0, 0, true, 0},
      {0, 0, 1, false, 0},    // the 24-hour clock as shown
      {1, 23, 0, false, 23},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.shown) + (c.am ? " AM" : " PM") + " kind " + std::to_string(c.kindPos));
    EXPECT_EQ(ReminderHourForRecord(c.kindPos, c.shown, c.am, c.twelve), c.stored);
  }
}

TEST(RemindersRecord, NoRowsGiveTheStandardOrderAndClearTheCustomSlots) {
  auto r = std::make_unique<DeviceObject>();
  std::strcpy(r->reminderTexts[0], "Walk");
  std::strcpy(r->reminderTexts[8], "Ninth");
  std::strcpy(r->reminderTexts[9], "TEST");  // the meter's own names stay
  r->reminderCount = 3;
  r->reminderType[2] = 2;
  r->reminderTextIndex[2] = 1;
  r->reminderHour[2] = 7;
  EXPECT_FALSE(StoreRemindersIntoRecord(*r, {}, false, kStandard));
  EXPECT_EQ(r->reminderCount, 0);
  EXPECT_EQ(Order(*r), std::vector<int>({10, 11, 12}));
  EXPECT_EQ(r->reminderTextCount, 3);
  for (int s = 0; s < 9; ++s) EXPECT_EQ(r->reminderTexts[s][0], '\0') << s;
  EXPECT_STREQ(r->reminderTexts[9], "TEST");
  EXPECT_EQ(r->reminderType[2], 0);
  EXPECT_EQ(r->reminderTextIndex[2], 0);
  EXPECT_EQ(r->reminderHour[2], 0);
  SetRemindersSaveChanges(*r, false);
  ASSERT_EQ(r->changeCount, 2);
  EXPECT_EQ(std::vector<int>(r->changeCodes, r->changeCodes + 2), std::vector<int>({30, 75}));
}

TEST(RemindersRecord, TextsTakeStandardIndicesOrSharedCustomSlots) {
  auto r = std::make_unique<DeviceObject>();
  std::strcpy(r->reminderTexts[10], "Insulin");  // the meter's name of the second standard text
  const std::vector<ReminderRowValues> rows = {
      RowOf("tEsT"),                                   // the first standard text, any case
      RowOf("Walk the dog", 1, 12, 30, 0),             // 12:30 PM
      RowOf("insulin", 0, 12, 5, 1),                   // the meter's own name: index 11; 12:05 AM
      RowOf("walk the DOG", 2, 1, 45),                 // the same custom text: one slot
      RowOf("A text much longer than twenty"),         // cut to 20 bytes
  };
  EXPECT_TRUE(StoreRemindersIntoRecord(*r, rows, true, kStandard));
  ASSERT_EQ(r->reminderCount, 5);
  EXPECT_EQ(std::vector<int>(r->reminderTextIndex, r->reminderTextIndex + 5), std::vector<int>({10, 1, 11, 1, 2}));
  EXPECT_EQ(std::vector<int>(r->reminderType, r->reminderType + 5), std::vector<int>({1, 2, 1, 3, 1}));
  EXPECT_EQ(std::vector<int>(r->reminderHour, r->reminderHour + 5), std::vector<int>({8, 12, 0, 1, 8}));
  EXPECT_EQ(r->reminderMinute[1], 30);
  EXPECT_STREQ(r->reminderTexts[0], "Walk the dog");
  EXPECT_STREQ(r->reminderTexts[1], "A text much longer t");
  EXPECT_EQ(Order(*r), std::vector<int>({10, 1, 11, 2, 12}));
  EXPECT_EQ(r->reminderTextCount, 5);
  SetRemindersSaveChanges(*r, true);
  EXPECT_EQ(std::vector<int>(r->changeCodes, r->changeCodes + r->changeCount), std::vector<int>({28, 30, 75}));
  SetRemindersRereadChanges(*r);
  EXPECT_EQ(std::vector<int>(r->changeCodes, r->changeCodes + r->changeCount), std::vector<int>({27, 29, 74}));
}

TEST(RemindersRecord, NineCustomSlotsAtMost) {
  auto r = std::make_unique<DeviceObject>();
  std::vector<ReminderRowValues> rows;
  for (int i = 1; i <= 11; ++i) rows.push_back(RowOf("Own " + std::to_string(i)));
  rows.push_back(RowOf("Eat"));
  StoreRemindersIntoRecord(*r, rows, false, kStandard);
  // Own 10 and Own 11 find no slot and are left out; nothing is written
  // over the standard texts' slots.
  ASSERT_EQ(r->reminderCount, 10);
  EXPECT_EQ(r->reminderTextIndex[8], 9);
  EXPECT_EQ(r->reminderTextIndex[9], 12);
  EXPECT_EQ(Order(*r), std::vector<int>({1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 10, 11}));
  EXPECT_EQ(r->reminderTextCount, 12);
  EXPECT_EQ(r->reminderTexts[9][0], '\0');
  // A row without a text is not written either.
  StoreRemindersIntoRecord(*r, {RowOf(""), RowOf("Eat")}, false, kStandard);
  EXPECT_EQ(r->reminderCount, 1);
  EXPECT_EQ(r->reminderTextIndex[0], 12);
}

TEST(RemindersRecord, TheListedTextsOfTheRecord) {
  auto r = std::make_unique<DeviceObject>();
  std::strcpy(r->reminderTexts[0], "Walk");
  std::strcpy(r->reminderTexts[2], "walk");
  std::strcpy(r->reminderTexts[4], "Swim");
  const int order[12] = {11, 1, 0, 3, 40, 2, 5, -4, 0, 0, 0, 0};
  std::memcpy(r->reminderOrder, order, sizeof order);
  r->reminderOrderCount = 8;
  EXPECT_EQ(ReminderTextsFromRecord(*r, kStandard),
            std::vector<std::string>({"Take insulin", "Walk", "Swim", "Test", "Eat"}));
  r->reminderOrderCount = 99;  // read as 12
  EXPECT_EQ(ReminderTextsFromRecord(*r, kStandard).size(), 5u);
  for (int k : {0, 13, -1, 100}) EXPECT_EQ(ReminderTextOfIndex(*r, k, kStandard), "") << k;
  EXPECT_EQ(ReminderTextOfIndex(*r, 12, kStandard), "Eat");
}

// ---------------------------------------------------------------------------
// On the host

struct Reminder {
  int type, index, state, hour, minute;
};

class RemindersEditor : public screenstest::MeterScreensTest {
 protected:
  void SetUp() override {
    MeterScreensTest::SetUp();
    host_->meterData.setupDone = 1;
    host_->meterPresent.store(1);
  }
  // The meter's texts (slot k at k - 1), its order and its reminders.
  void Meter(const std::vector<std::string>& customs, const std::vector<int>& order,
             const std::vector<Reminder>& reminders, int clock) {
    DeviceObject& d = host_->meterData;
    for (size_t i = 0; i < customs.size(); ++i) std::strcpy(d.reminderTexts[i], customs[i].c_str());
    std::strcpy(d.reminderTexts[9], "TEST");
    std::strcpy(d.reminderTexts[10], "INSULIN");
    std::strcpy(d.reminderTexts[11], "EAT");
    d.reminderOrderCount = static_cast<int>(order.size());
    for (size_t i = 0; i < order.size(); ++i) d.reminderOrder[i] = order[i];
    d.reminderTextCount = static_cast<int>(order.size());
    d.reminderCount = static_cast<int>(reminders.size());
    for (size_t i = 0; i < reminders.size(); ++i) {
      d.reminderType[i] = reminders[i].type;
      d.reminderTextIndex[i] = reminders[i].index;
      d.reminderState[i] = reminders[i].state;
      d.reminderHour[i] = reminders[i].hour;
      d.reminderMinute[i] = reminders[i].minute;
    }
    d.clktyp = clock;
  }
  CMeterReminderView* Show() {
    host_->currentMenuCode = kNavReminders;
    MeterScreensTest::Show(kMeterReminders);
    auto* view = dynamic_cast<CMeterReminderView*>(host_->remindersView);
    if (view) view->SetSaver([this](DeviceObject* r, CUIRenderer*) {
      saved_.push_back(std::make_unique<DeviceObject>(*r));
      return saveAnswer_;
    });
    return view;
  }
  CHeaderView* Header() { return dynamic_cast<CHeaderView*>(host_->headerView); }
  int Click(CMeterReminderView* v, ui::UINT id, int lParam = 0) {
    return static_cast<int>(v->SendMessage(WM_TX_CLICKED, id, lParam));
  }
  // A choice in a row's list as the drop-down reports it.
  int Pick(CMeterReminderView* v, CTxComboCtrl* list, int index) {
    list->SetSelection(index);
    return Click(v, list->GetDlgCtrlID(), index);
  }
  int PickText(CMeterReminderView* v, int row, const std::string& text) {
    CTxComboCtrl* list = v->TextList(row);
    for (int k = 0; k < list->GetCount(); ++k)
      if (list->GetString(k) == text) return Pick(v, list, k);
    ADD_FAILURE() << "no entry " << text;
    return -1;
  }
  std::vector<std::string> Entries(CMeterReminderView* v, int row) {
    std::vector<std::string> e;
    for (int k = 0; k < v->TextList(row)->GetCount(); ++k) e.push_back(v->TextList(row)->GetString(k));
    return e;
  }
  // Each row: its text, or "(text)" while deleted.
  std::vector<std::string> Texts(CMeterReminderView* v) {
    std::vector<std::string> t;
    for (int r = 0; r < v->rowCount(); ++r) {
      const std::string s = v->RowValues(r).text;
      t.push_back(v->RowActive(r) ? s : "(" + s + ")");
    }
    return t;
  }
  // Adds a row with a kind and a standard text, confirmed.
  void AddConfirmed(CMeterReminderView* v, int kindPos, const std::string& text) {
    Click(v, kRemindersAddId);
    const int r = v->rowCount() - 1;
    Pick(v, v->KindList(r), kindPos);
    PickText(v, r, text);
    Click(v, kRemindersDoneId);
  }
  void TypeCustom(CMeterReminderView* v, int row, const std::string& text) {
    PickText(v, row, GetLocalizedString(1068));
    ASSERT_EQ(v->customEditOpen(), 1);
    v->CustomBox(row)->SetWindowText(text);
  }

  std::vector<std::unique_ptr<DeviceObject>> saved_;
  int saveAnswer_ = 1;
};

TEST_F(RemindersEditor, TheMetersRemindersLoadUnderTheHeaderInTwelveHourForm) {
  Meter({"Check glucose", "Long-acting insulin"}, {1, 2, 10, 11, 12},
        {{1, 1, 1, 0, 5}, {2, 2, 1, 12, 30}, {3, 12, 0, 15, 45}, {1, 11, 1, 23, 0}}, 1);
  CMeterReminderView* v = Show();
  ASSERT_NE(v, nullptr);
  ASSERT_NE(Header(), nullptr);
  EXPECT_EQ(Header()->title().GetText(), GetLocalizedString(1230));
  EXPECT_EQ(Header()->helpText().GetText(), GetLocalizedString(1161));
  EXPECT_FALSE(Header()->toggle().IsWindowVisible());
  EXPECT_TRUE(v->twelveHourClock());
  ASSERT_EQ(v->rowCount(), 4);
  EXPECT_EQ(v->dirty(), 0);
  EXPECT_EQ(v->newRowState(), 2);
  EXPECT_EQ(v->IsEntrySettled(), 1);
  EXPECT_EQ(Texts(v), std::vector<std::string>({"Check glucose", "Long-acting insulin", "Eat", "Take insulin"}));
  // 0:05 shows as 12:05 AM, 12:30 as 12:30 PM, 23:00 as 11 PM; the timer's
  // duration as it is.
  EXPECT_EQ(v->Time(0)->GetHour(), 12);
  EXPECT_EQ(v->Time(0)->GetAMPM(), 1);
  EXPECT_EQ(v->Time(1)->GetHour(), 12);
  EXPECT_EQ(v->Time(1)->GetAMPM(), 0);
  EXPECT_EQ(v->Time(2)->GetHour(), 15);
  EXPECT_EQ(v->Time(2)->GetMinutes(), 45);
  EXPECT_EQ(v->Time(3)->GetHour(), 11);
  EXPECT_EQ(v->Time(3)->GetAMPM(), 0);
  EXPECT_EQ(v->KindList(2)->GetSelection(), 2);
  EXPECT_EQ(v->Switch(2)->GetState(), 0);
  EXPECT_EQ(Entries(v, 0), std::vector<std::string>({"Check glucose", "Long-acting insulin", "Test", "Take insulin",
                                                     "Eat", GetLocalizedString(1068)}));
  EXPECT_EQ(v->firstActiveRow(), 0);
  EXPECT_EQ(v->lastActiveRow(), 3);
  EXPECT_EQ(v->UpButton(0)->GetState(), 0);
  EXPECT_EQ(v->DownButton(0)->GetState(), 1);
  EXPECT_EQ(v->UpButton(3)->GetState(), 1);
  EXPECT_EQ(v->DownButton(3)->GetState(), 0);
  ASSERT_NE(v->columnHeader(), nullptr);
  EXPECT_EQ(v->columnHeader()->GetText(), "ORDER");
  Snapshot(main_, "reminders-12h");
}

TEST_F(RemindersEditor, RemindersOfTheMeterAreTakenAsTheyAre) {
  // Kinds 0 and 7 are held to 1 and 3; index 5 names a text the meter does
  // not list; index 30 and the empty slot 3 name none.
  Meter({"Walk", "", "", "", "Swim"}, {1, 10, 11, 12}, {{0, 5, 1, 9, 0}, {7, 30, 1, 2, 0}, {2, 3, 1, 6, 0}}, 0);
  CMeterReminderView* v = Show();
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(v->rowCount(), 3);
  EXPECT_EQ(v->newRowState(), 2);
  EXPECT_EQ(v->IsEntrySettled(), 1);  // the screen can be left
  EXPECT_EQ(v->KindList(0)->GetSelection(), 0);
  EXPECT_EQ(v->KindList(1)->GetSelection(), 2);
  EXPECT_EQ(Texts(v), std::vector<std::string>({"Swim", "", ""}));
  // Every list offers the meter's extra text.
  for (int r : {0, 1, 2}) EXPECT_NE(v->TextList(r)->GetListCtrl().FindItemExact("Swim"), -1) << r;
  EXPECT_EQ(v->lastActiveRow(), 2);
  // Leaving saves what can be saved: Swim takes a custom slot; the rows
  // without a text are not written.
  std::unique_ptr<DeviceObject> link = std::make_unique<DeviceObject>();
  link->state = 8;
  services_.link = link.get();
  v->SendMessage(WM_TX_CLICKED, kRemindersSwitch + 0, 0);  // any change
  EXPECT_EQ(host_->LeaveEditor(kNavReminders, 1, 0), 1);
  ASSERT_EQ(saved_.size(), 1u);
  EXPECT_EQ(saved_[0]->reminderCount, 1);
  EXPECT_EQ(saved_[0]->reminderTextIndex[0], 1);
  EXPECT_STREQ(saved_[0]->reminderTexts[0], "Swim");
  EXPECT_EQ(saved_[0]->reminderType[0], 1);
}

TEST_F(RemindersEditor, AddingConfirmingAndCancellingRows) {
  Meter({}, {}, {}, 0);
  CMeterReminderView* v = Show();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->rowCount(), 0);
  EXPECT_TRUE(v->emptyText().IsWindowVisible());
  EXPECT_EQ(v->columnHeader(), nullptr);
  Snapshot(main_, "reminders-empty");

  Click(v, kRemindersAddId);
  EXPECT_EQ(v->rowCount(), 1);
  EXPECT_EQ(v->newRowState(), 1);
  {
    // The screen may not be left, and the user is told why.
    hosttest::AlertAnswerer alerts;
    EXPECT_EQ(v->IsEntrySettled(), 0);
    EXPECT_EQ(alerts.Alerts(), std::vector<std::string>({GetLocalizedString(1230) + " | " + GetLocalizedString(2760)}));
  }
  EXPECT_FALSE(v->addButton().IsWindowVisible());
  EXPECT_TRUE(v->doneButton().IsWindowVisible());
  EXPECT_FALSE(v->emptyText().IsWindowVisible());
  EXPECT_NE(v->columnHeader(), nullptr);
  // Standard texts only and the custom entry.
  EXPECT_EQ(Entries(v, 0), std::vector<std::string>({"Test", "Take insulin", "Eat", GetLocalizedString(1068)}));
  // Done needs a kind and a text.
  Click(v, kRemindersDoneId);
  EXPECT_EQ(v->newRowState(), 1);
  Pick(v, v->KindList(0), 1);
  Click(v, kRemindersDoneId);
  EXPECT_EQ(v->newRowState(), 1);
  // Delete, undo and moves do nothing while the row is pending.
  EXPECT_EQ(Click(v, kRemindersDelete + 0), 0);
  EXPECT_EQ(Click(v, kRemindersUp + 0), 0);
  EXPECT_EQ(Click(v, kRemindersDown + 0), 0);
  EXPECT_EQ(v->SendMessage(WM_TX_LABELCLICK, reinterpret_cast<ui::WPARAM>(v->DeletedLabel(0)), 0), 0);
  PickText(v, 0, "Eat");
  Click(v, kRemindersDoneId);
  EXPECT_EQ(v->newRowState(), 2);
  EXPECT_TRUE(v->addButton().IsWindowVisible());
  EXPECT_EQ(v->firstActiveRow(), 0);
  EXPECT_EQ(v->lastActiveRow(), 0);
  EXPECT_EQ(v->UpButton(0)->GetState(), 0);
  EXPECT_EQ(v->DownButton(0)->GetState(), 0);

  // A second row cancelled goes again.
  const int addTop = v->addButton().GetRectInParent().top;
  Click(v, kRemindersAddId);
  EXPECT_EQ(v->addButton().GetRectInParent().top, addTop + 70);
  Click(v, kRemindersCancelId);
  EXPECT_EQ(v->rowCount(), 1);
  EXPECT_EQ(v->newRowState(), 3);
  EXPECT_EQ(v->addButton().GetRectInParent().top, addTop);
  EXPECT_TRUE(v->addButton().IsWindowVisible());
  // The last row cancelled brings the empty-list texts back.
  Click(v, kRemindersDelete + 0);
  Click(v, kRemindersAddId);
  Pick(v, v->KindList(1), 0);
  PickText(v, 1, "Test");
  Click(v, kRemindersDoneId);
  // With every earlier row deleted the new row is first and last.
  EXPECT_EQ(v->firstActiveRow(), 1);
  EXPECT_EQ(v->lastActiveRow(), 1);
  EXPECT_EQ(v->UpButton(1)->GetState(), 0);
  EXPECT_EQ(v->DownButton(1)->GetState(), 0);
}

TEST_F(RemindersEditor, TwelveRowsAtMost) {
  Meter({}, {}, {}, 0);
  CMeterReminderView* v = Show();
  ASSERT_NE(v, nullptr);
  for (int i = 0; i < 12; ++i) AddConfirmed(v, i % 3, "Test");
  EXPECT_EQ(v->rowCount(), 12);
  EXPECT_FALSE(v->addButton().IsWindowVisible());
  // The drawing grew 75 px a row from the sixth row on, and no more for
  // the twelfth.
  EXPECT_EQ(v->GetTotalSize().cy, v->GetClientRect().Height() + 6 * 75);
  Snapshot(main_, "reminders-twelve-rows");
  Click(v, kRemindersAddId);
  EXPECT_EQ(v->rowCount(), 12);
  EXPECT_EQ(v->newRowState(), 2);
}

TEST_F(RemindersEditor, DeleteUndoAndMovesSkipDeletedRows) {
  Meter({"One", "Two", "Three"}, {1, 2, 3, 10, 11, 12}, {{1, 1, 1, 7, 0}, {1, 2, 1, 8, 0}, {3, 3, 1, 2, 30}}, 0);
  CMeterReminderView* v = Show();
  ASSERT_NE(v, nullptr);
  Click(v, kRemindersDelete + 1);
  EXPECT_EQ(Texts(v), std::vector<std::string>({"One", "(Two)", "Three"}));
  EXPECT_TRUE(v->DeletedLabel(1)->IsWindowVisible());
  EXPECT_FALSE(v->DeleteButton(1)->IsWindowVisible());
  EXPECT_EQ(v->dirty(), 1);
  // Down on the first row changes places with the third: every value goes
  // along, the timer's duration too.
  Click(v, kRemindersDown + 0);
  EXPECT_EQ(Texts(v), std::vector<std::string>({"Three", "(Two)", "One"}));
  EXPECT_EQ(v->KindList(0)->GetSelection(), 2);
  EXPECT_EQ(v->Time(0)->GetHour(), 2);
  EXPECT_EQ(v->Time(0)->GetMinutes(), 30);
  EXPECT_EQ(v->Time(2)->GetHour(), 7);
  Click(v, kRemindersUp + 2);
  EXPECT_EQ(Texts(v), std::vector<std::string>({"One", "(Two)", "Three"}));
  // Deleting the last row makes the first the last.
  Click(v, kRemindersDelete + 2);
  EXPECT_EQ(v->lastActiveRow(), 0);
  EXPECT_EQ(v->DownButton(0)->GetState(), 0);
  Snapshot(main_, "reminders-deleted");
  // Undo brings the row back in its place.
  v->SendMessage(WM_TX_LABELCLICK, reinterpret_cast<ui::WPARAM>(v->DeletedLabel(2)), kRemindersDeletedLabel + 2);
  EXPECT_EQ(v->lastActiveRow(), 2);
  EXPECT_EQ(v->DownButton(0)->GetState(), 1);
  EXPECT_EQ(v->UpButton(2)->GetState(), 1);
  EXPECT_EQ(v->DownButton(2)->GetState(), 0);
  for (int r : {0, 2}) Click(v, kRemindersDelete + r);
  EXPECT_EQ(v->firstActiveRow(), -1);
  EXPECT_EQ(v->lastActiveRow(), -1);
  // Ids of rows that do not exist do nothing.
  for (ui::UINT id : {kRemindersDelete + 5, kRemindersUp + 11, kRemindersTextList + 3}) EXPECT_EQ(Click(v, id), 1);
  EXPECT_EQ(v->rowCount(), 3);
}

// An add that is cancelled leaves the editor as it was: clean when nothing
// else changed (leaving asks nothing), changed when another row was.
TEST_F(RemindersEditor, ACancelledAddChangesNothing) {
  struct Case {
    const char* name;
    bool otherChange;
    int dirty;
  } cases[] = {{"add and cancel", false, 0}, {"a switch changed meanwhile", true, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Meter({"Walk"}, {1, 10, 11, 12}, {{1, 1, 1, 7, 0}, {2, 10, 0, 21, 30}}, 0);
    CMeterReminderView* v = Show();
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->dirty(), 0);
    Click(v, kRemindersAddId);
    Pick(v, v->KindList(2), 1);
    TypeCustom(v, 2, "Swim");
    v->SendMessage(WM_TX_EDITCTRLKILLFOCUS, kRemindersCustomBox + 2, WM_TX_EDITCTRLKILLFOCUS);
    if (c.otherChange) {
      v->Switch(0)->SetState(0);
      Click(v, kRemindersSwitch + 0);
    }
    Click(v, kRemindersCancelId);
    EXPECT_EQ(v->rowCount(), 2);
    EXPECT_EQ(v->dirty(), c.dirty);
    if (c.dirty == 0) {
      hosttest::AlertAnswerer alerts;
      EXPECT_EQ(v->CanLeave(0, 0), 1);
      EXPECT_TRUE(alerts.Alerts().empty());
    }
  }
}

TEST_F(RemindersEditor, CustomTexts) {
  Meter({"Walk"}, {1, 10, 11, 12}, {{1, 1, 1, 7, 0}}, 0);
  CMeterReminderView* v = Show();
  ASSERT_NE(v, nullptr);
  Click(v, kRemindersAddId);
  Pick(v, v->KindList(1), 0);
  TypeCustom(v, 1, "");
  EXPECT_TRUE(v->CustomBox(1)->IsWindowVisible());
  EXPECT_FALSE(v->TextList(1)->IsWindowVisible());
  {
    hosttest::AlertAnswerer alerts;
    EXPECT_EQ(v->IsEntrySettled(), 0);
    EXPECT_EQ(alerts.Alerts().size(), 1u);
  }
  // An empty box keeps the focus: other clicks are ignored.
  EXPECT_EQ(Click(v, kRemindersDoneId), 0);
  EXPECT_EQ(Click(v, kRemindersSwitch + 0), 0);
  EXPECT_EQ(v->customEditOpen(), 1);
  Snapshot(main_, "reminders-editing");
  // Typing an existing text in another case chooses it.
  v->CustomBox(1)->SetWindowText("  wALK ");
  Click(v, kRemindersDoneId);
  EXPECT_EQ(v->customEditOpen(), 0);
  EXPECT_EQ(v->newRowState(), 2);
  EXPECT_EQ(Texts(v), std::vector<std::string>({"Walk", "Walk"}));
  EXPECT_EQ(Entries(v, 1).size(), 5u);
  // A new text goes into every list, chosen in its row.
  Click(v, kRemindersAddId);
  Pick(v, v->KindList(2), 1);
  TypeCustom(v, 2, " Swim ");
  v->SendMessage(WM_TX_EDITCTRLKILLFOCUS, kRemindersCustomBox + 2, WM_TX_EDITCTRLKILLFOCUS);
  EXPECT_EQ(v->customEditOpen(), 0);
  EXPECT_EQ(v->RowValues(2).text, "Swim");
  for (int r : {0, 1, 2})
    EXPECT_EQ(Entries(v, r), std::vector<std::string>({"Walk", "Test", "Take insulin", "Eat", "Swim",
                                                       GetLocalizedString(1068)}))
        << r;
  // Cancelled, the row's new text leaves every list.
  Click(v, kRemindersCancelId);
  EXPECT_EQ(v->rowCount(), 2);
  EXPECT_EQ(Entries(v, 0), std::vector<std::string>({"Walk", "Test", "Take insulin", "Eat", GetLocalizedString(1068)}));
  // Cancel closes an open box with the new row.
  Click(v, kRemindersAddId);
  TypeCustom(v, 2, "");
  Click(v, kRemindersCancelId);
  EXPECT_EQ(v->customEditOpen(), 0);
  EXPECT_EQ(v->IsEntrySettled(), 1);
}

TEST_F(RemindersEditor, TheTwelfthTextTakesTheCustomEntryAway) {
  // The record counts fewer texts than it lists: what it lists counts.
  Meter({"C1", "C2", "C3", "C4", "C5", "C6", "C7"}, {1, 2, 3, 4, 5, 6, 7, 10, 11, 12}, {{1, 1, 1, 7, 0}}, 0);
  host_->meterData.reminderTextCount = 4;
  CMeterReminderView* v = Show();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(Entries(v, 0).size(), 11u);  // ten texts and the custom entry
  Click(v, kRemindersAddId);
  Pick(v, v->KindList(1), 0);
  TypeCustom(v, 1, "Eleventh");
  Click(v, kRemindersDoneId);
  AddConfirmed(v, 0, "Test");
  TypeCustom(v, 2, "Twelfth");
  Click(v, kRemindersSwitch + 2);  // commits the typed text
  // Twelve texts: no list offers the custom entry any more.
  for (int r : {0, 1, 2}) {
    EXPECT_EQ(Entries(v, r).size(), 12u) << r;
    EXPECT_EQ(v->TextList(r)->GetListCtrl().FindItemExact(GetLocalizedString(1068)), -1) << r;
  }
  // Storing them fills the nine custom slots and the order.
  std::unique_ptr<DeviceObject> link = std::make_unique<DeviceObject>();
  link->state = 8;
  services_.link = link.get();
  EXPECT_EQ(host_->LeaveEditor(kNavReminders, 1, 0), 1);
  ASSERT_EQ(saved_.size(), 1u);
  EXPECT_EQ(saved_[0]->reminderCount, 3);
  EXPECT_EQ(std::vector<int>(saved_[0]->reminderTextIndex, saved_[0]->reminderTextIndex + 3),
            std::vector<int>({1, 2, 3}));
  EXPECT_STREQ(saved_[0]->reminderTexts[1], "Eleventh");
}

TEST_F(RemindersEditor, KindsAndTimes) {
  Meter({}, {}, {{1, 10, 1, 13, 15}}, 1);
  CMeterReminderView* v = Show();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->Time(0)->GetHour(), 1);
  EXPECT_EQ(v->Time(0)->GetAMPM(), 0);
  // The timer's duration starts at 00:00 without AM/PM.
  Pick(v, v->KindList(0), 2);
  EXPECT_EQ(v->dirty(), 1);
  EXPECT_EQ(v->Time(0)->GetHour(), 0);
  EXPECT_EQ(v->Time(0)->GetMinutes(), 0);
  EXPECT_FALSE(v->Time(0)->AmPmField().IsWindowVisible());
  Pick(v, v->KindList(0), 0);
  EXPECT_TRUE(v->Time(0)->AmPmField().IsWindowVisible());
  EXPECT_EQ(v->Time(0)->GetHour(), 12);
}

TEST_F(RemindersEditor, AnArrowStepIsAChangeAtOnce) {
  Meter({}, {}, {{1, 10, 1, 8, 0}}, 0);
  CMeterReminderView* v = Show();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->dirty(), 0);
  v->SendMessage(WM_TX_TIME, kRemindersTime + 0, 1);
  EXPECT_EQ(v->Time(0)->GetHour(), 9);
  EXPECT_EQ(v->dirty(), 1);
  EXPECT_EQ(host_->CancelCurrentEditor(), 0);
  auto* again = dynamic_cast<CMeterReminderView*>(host_->remindersView);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->Time(0)->GetHour(), 8);
  EXPECT_TRUE(saved_.empty());
}

TEST_F(RemindersEditor, SavingStoresTheRowsAndRebuildsTheScreen) {
  Meter({"Walk"}, {1, 10, 11, 12}, {{1, 1, 1, 7, 0}, {2, 11, 1, 20, 0}}, 1);
  std::unique_ptr<DeviceObject> link = std::make_unique<DeviceObject>();
  link->state = 8;
  services_.link = link.get();
  CMeterReminderView* v = Show();
  ASSERT_NE(v, nullptr);
  Click(v, kRemindersDown + 0);
  Click(v, kRemindersAddId);
  Pick(v, v->KindList(2), 0);
  PickText(v, 2, "Eat");
  v->Time(2)->SetHour(12);
  v->Time(2)->SetAMPM(0);  // 12 PM
  Click(v, kRemindersDoneId);
  EXPECT_EQ(host_->LeaveEditor(kNavReminders, 1, 0), 1);
  ASSERT_EQ(saved_.size(), 1u);
  const DeviceObject& r = *saved_[0];
  ASSERT_EQ(r.reminderCount, 3);
  EXPECT_EQ(std::vector<int>(r.reminderTextIndex, r.reminderTextIndex + 3), std::vector<int>({11, 1, 12}));
  EXPECT_EQ(std::vector<int>(r.reminderHour, r.reminderHour + 3), std::vector<int>({20, 7, 12}));
  EXPECT_EQ(std::vector<int>(r.reminderType, r.reminderType + 3), std::vector<int>({2, 1, 1}));
  EXPECT_EQ(Order(r), std::vector<int>({11, 1, 12, 10}));
  EXPECT_EQ(std::vector<int>(r.changeCodes, r.changeCodes + r.changeCount), std::vector<int>({28, 30, 75}));
  auto* again = dynamic_cast<CMeterReminderView*>(host_->remindersView);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->dirty(), 0);
  EXPECT_NE(LogText().find("Reminder saved successfully"), std::string::npos);
}

TEST_F(RemindersEditor, AFailedSaveSendsTheFollowUpRequest) {
  Meter({}, {}, {{1, 10, 1, 8, 0}}, 0);
  saveAnswer_ = 0;
  CMeterReminderView* v = Show();
  ASSERT_NE(v, nullptr);
  Click(v, kRemindersDelete + 0);
  const int writesBefore = services_.writes;
  host_->SaveCurrentEditor();
  ASSERT_EQ(saved_.size(), 1u);
  EXPECT_EQ(std::vector<int>(saved_[0]->changeCodes, saved_[0]->changeCodes + 2), std::vector<int>({30, 75}));
  EXPECT_EQ(services_.writes, writesBefore + 1);
  EXPECT_EQ(std::vector<int>(host_->meterData.changeCodes, host_->meterData.changeCodes + 3),
            std::vector<int>({27, 29, 74}));
  EXPECT_EQ(LogText().find("Reminder saved successfully"), std::string::npos);
}

// A row being added: its switch, time, drop-downs and its Done and Cancel
// stand side by side inside the row's frame, in English and German and
// with either clock; once added, its text drop-down reaches the order
// arrows.
TEST_F(RemindersEditor, ANewRowsControlsStandInsideItsFrame) {
  for (const char* language : {"EN_US", "DE_DE"})
    for (int clock : {1, 0}) {
      SCOPED_TRACE(std::string(language) + (clock ? " 12h" : " 24h"));
      LoadAssetLanguage(language);
      SetDLLLanguageFile(AssetsFolder() + "lang/" + language + "_App_Strings.xml");
      Meter({"Check glucose"}, {1, 10, 11, 12}, {{1, 1, 1, 7, 30}}, clock);
      CMeterReminderView* v = Show();
      ASSERT_NE(v, nullptr);
      Click(v, kRemindersAddId);
      const int r = v->rowCount() - 1;
      Snapshot(main_, std::string("reminders-new-row-") + language + (clock ? "-12h" : "-24h"));
      // The frame OnDraw gives the row: 10 pixels around its switch, from
      // the left margin over the row's width and 20 more.
      const ui::Rect sw = v->Switch(r)->GetRectInParent();
      const ui::Rect in(sw.left - 5, sw.top - 10, sw.left - 5 + 750, sw.bottom + 10);
      const ui::Rect first = v->KindList(0)->GetRectInParent();
      const std::vector<std::pair<const char*, ui::Window*>> controls = {{"kind", v->KindList(r)},
                                                                        {"text", v->TextList(r)},
                                                                        {"done", &v->doneButton()},
                                                                        {"cancel", &v->cancelButton()}};
      for (size_t i = 0; i < controls.size(); ++i) {
        const ui::Rect a = controls[i].second->GetRectInParent();
        EXPECT_TRUE(in.Contains(a)) << controls[i].first << " leaves the frame at " << a.right << " (frame " << in.right
                                    << ")";
        for (size_t j = i + 1; j < controls.size(); ++j)
          EXPECT_FALSE(a.Intersects(controls[j].second->GetRectInParent()))
              << controls[i].first << " and " << controls[j].first << " overlap";
      }
      // The columns line up with the rows above.
      EXPECT_EQ(v->KindList(r)->GetRectInParent().left, first.left);
      EXPECT_EQ(v->TextList(r)->GetRectInParent().left, v->TextList(0)->GetRectInParent().left);
      Pick(v, v->KindList(r), 0);
      PickText(v, r, v->TextList(r)->GetString(0));
      Click(v, kRemindersDoneId);
      EXPECT_EQ(v->TextList(r)->GetRectInParent().right, v->TextList(0)->GetRectInParent().right);
      EXPECT_LT(v->TextList(r)->GetRectInParent().right, v->UpButton(r)->GetRectInParent().left);
    }
}

TEST_F(RemindersEditor, GermanTwentyFourHourSnapshot) {
  LoadAssetLanguage("DE_DE");
  SetDLLLanguageFile(AssetsFolder() + "lang/DE_DE_App_Strings.xml");
  Meter({"Spaziergang"}, {1, 10, 11, 12}, {{1, 10, 1, 7, 30}, {2, 1, 0, 21, 0}, {3, 12, 1, 1, 15}}, 0);
  CMeterReminderView* v = Show();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->Time(1)->GetHour(), 21);
  EXPECT_EQ(Texts(v), std::vector<std::string>({"Messen", "Spaziergang", "Essen"}));
  Click(v, kRemindersDelete + 1);
  Click(v, kRemindersAddId);
  // The picture shows the second reminder deleted and a new row below.
  EXPECT_EQ(v->rowCount(), 4);
  EXPECT_EQ(Texts(v)[1], "(Spaziergang)");
  EXPECT_TRUE(v->DeletedLabel(1)->IsWindowVisible());
  EXPECT_EQ(v->newRowState(), 1);
  Snapshot(main_, "reminders-de-24h");
  Click(v, kRemindersCancelId);
}

}  // namespace
