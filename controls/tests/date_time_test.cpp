// The time picker: its row layout and ids, typing and stepping in 12- and
// 24-hour mode, which field an arrow steps, its two notifications, the
// switch between the layouts, and its disabled state. The edge and arrow
// pictures are colour blocks of the program pictures' sizes.

#include <gtest/gtest.h>

#include <filesystem>

#include "controls/tests/solid_picture.h"
#include "controls/tests/test_support.h"
#include "controls/tx_date_time.h"
#include "controls/tx_library.h"
#include "controls/tx_messages.h"

using namespace ui;
using txtest::Px;

namespace {

// Each picture is one flat colour, so a single pixel of a snapshot tells which picture was painted
// there. The down arrow's pressed picture borrows kUpPressed, so that colour alone does not tell
// the two arrows apart.
constexpr COLORREF kEdge = RGB(150, 150, 150), kEnd = RGB(90, 90, 90);
constexpr COLORREF kUp = RGB(30, 160, 60), kUpPressed = RGB(20, 90, 40), kDown = RGB(30, 60, 200);
constexpr COLORREF kArrowDisabled = RGB(200, 200, 200);
constexpr UINT kId = 300;

// A parent that answers WM_TX_TIME as the program's screens do: it steps
// the picker with that id.
class PickerParent : public txtest::Parent {
 public:
  // Plain pointers that own nothing. A picker must leave this list before it is destroyed, because
  // the next WM_TX_TIME calls GetId on every entry.
  std::vector<CTxDateTime*> pickers;
  // The base class runs first, so the message is noted before the step it causes. wParam carries
  // the picker's id and lParam the direction, 1 for up and 0 for down; with two pickers on the
  // parent, the id keeps the other one still.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    const LRESULT r = Parent::WindowProc(message, wParam, lParam);
    if (message == WM_TX_TIME)
      for (CTxDateTime* p : pickers)
        if (p->GetId() == wParam) p->UpdateTime(static_cast<int>(lParam));
    return r;
  }
};

class TimePicker : public txtest::ControlsTest {
 protected:
  // The order matters: the image folder must exist before the pictures are written, and the
  // pictures must be there before a test makes its first picker. The text under 1848 is what the
  // 24-hour label is expected to show.
  void SetUp() override {
    ControlsTest::SetUp();
    WriteConfig({{"imagePath", "images/"}});
    std::filesystem::create_directories(programDir_ + "images");
    InitStaticInstances();
    SetDLLLanguageFile(WriteLanguage("lang.xml", {{"1848", "hrs"}}));
    const std::string folder = tx::GetImageFolder();
    // The layout tests depend on these sizes. The ends are 32 high like the row, and two arrows of
    // 16 stacked fill the same height. A change here moves the expected rectangles and the probed
    // pixels.
    for (const char* name : {"top.png", "bottom.png", "top1.png", "bottom1.png"})
      txtest::SolidPicture(folder, name, 4, 2, {kEdge});
    for (const char* name : {"left.png", "right.png"}) txtest::SolidPicture(folder, name, 3, 32, {kEnd});
    txtest::SolidPicture(folder, "upArw_active.PNG", 20, 16, {kUp});
    txtest::SolidPicture(folder, "upArw_pressed.PNG", 20, 16, {kUpPressed});
    txtest::SolidPicture(folder, "upArw_active_dis.PNG", 20, 16, {kArrowDisabled});
    txtest::SolidPicture(folder, "dwnarw_active.PNG", 20, 16, {kDown});
    txtest::SolidPicture(folder, "dwnarw_pressed.PNG", 20, 16, {kUpPressed});
    txtest::SolidPicture(folder, "dwnarw_active_dis.PNG", 20, 16, {kArrowDisabled});
    // A fatal failure in SetUp makes the framework skip the test body, so no test runs against a
    // parent that was not created.
    ASSERT_TRUE(parent.CreateTop(Rect::FromXYWH(20, 20, 400, 200)));
  }
  // The reference stays good while more pickers are made: the vector may move its pointers, but
  // each picker keeps its place on the heap. It ends when MakeOnly clears the vector.
  CTxDateTime& Make(int is24Hour, UINT id = kId, int y = 20) {
    auto picker = std::make_unique<CTxDateTime>();
    picker->CreateDateTimeCtrl(Rect(20, y, 120, y + 32), &parent, id, is24Hour);
    parent.pickers.push_back(picker.get());
    made.push_back(std::move(picker));
    return *made.back();
  }
  // The field of a format of the only picker, which shows 07:07 AM.
  CTxEditDT& FieldAtSeven(int is24Hour, UINT id, CTxEditDT::TimeFormat format) {
    CTxDateTime& p = MakeOnly(is24Hour, id);
    // Hour and minutes both show 07, so one table can expect the same untouched text for either
    // field.
    p.SetHour(7);
    p.SetMinutes(7);
    p.SetAMPM(1);
    return format == CTxEditDT::HOUR ? p.HourField() : format == CTxEditDT::MINUTES ? p.MinutesField() : p.AmPmField();
  }
  // The only picker on the parent (a table's earlier ones are destroyed).
  CTxDateTime& MakeOnly(int is24Hour, UINT id) {
    // The parent's list is emptied first; the other way round it would hold pointers to destroyed
    // pickers while their windows go.
    parent.pickers.clear();
    made.clear();
    return Make(is24Hour, id);
  }
  // The last notification of that kind (the fields' WM_COMMANDs come too).
  txtest::Parent::Note Last(UINT message) const {
    for (auto it = parent.notes.rbegin(); it != parent.notes.rend(); ++it)
      if (it->message == message) return *it;
    // With no such message the result is an empty note, whose fields may equal an expected 0. A
    // check on lParam therefore needs a Count beside it.
    return {};
  }
  int Count(UINT message) const {
    int n = 0;
    for (const auto& note : parent.notes) n += note.message == message;
    return n;
  }

  PickerParent parent;
  // Declared after the parent, so destroyed before it: the pickers go while the window they sit on
  // still exists.
  std::vector<std::unique_ptr<CTxDateTime>> made;
};

}  // namespace

TEST_F(TimePicker, TheRowIsLaidOutFromItsPicturesAndItsPartsCarryThePickersId) {
  CTxDateTime& p12 = Make(0);
  // Neighbours overlap. The hour spans 20 to 47 and the separator starts at 41; the minutes end at
  // 75 and the AM/PM field starts at 69, 6 pixels earlier. The arrows start at 102, where the
  // AM/PM field ends, and reach 122, past the 120 asked for in Make: the parts set the width, not
  // the rectangle.
  EXPECT_EQ(p12.HourField().GetRectInParent(), Rect::FromXYWH(20, 20, 27, 32));
  EXPECT_EQ(p12.SeparatorField().GetRectInParent(), Rect::FromXYWH(41, 20, 17, 32));
  EXPECT_EQ(p12.MinutesField().GetRectInParent(), Rect::FromXYWH(48, 20, 27, 32));
  EXPECT_EQ(p12.AmPmField().GetRectInParent(), Rect::FromXYWH(69, 20, 33, 32));
  EXPECT_EQ(p12.UpButton().GetRectInParent(), Rect::FromXYWH(102, 20, 20, 16));
  EXPECT_EQ(p12.DownButton().GetRectInParent(), Rect::FromXYWH(102, 36, 20, 16));
  EXPECT_EQ(p12.SeparatorField().GetWindowText(), ":");
  EXPECT_TRUE(p12.AmPmField().IsWindowVisible());
  EXPECT_EQ(p12.AmPmField().GetState(), 1);
  // The minutes and AM/PM fields follow the hour in the window order.
  EXPECT_EQ(p12.HourField().GetWindow(GW_HWNDNEXT), &p12.MinutesField());
  EXPECT_EQ(p12.MinutesField().GetWindow(GW_HWNDNEXT), &p12.AmPmField());
  // Every field but the minutes carries the picker's id; the minutes field
  // has id 0; the arrows the id plus 256 and 512.
  const struct {
    Window* part;
    int id;
  } ids[] = {{&p12.HourField(), kId},      {&p12.SeparatorField(), kId}, {&p12.MinutesField(), 0},
             {&p12.AmPmField(), kId},      {&p12.UpButton(), kId + 256}, {&p12.DownButton(), kId + 512}};
  for (const auto& i : ids) EXPECT_EQ(i.part->GetDlgCtrlID(), static_cast<UINT>(i.id)) << i.id;
  // Three parts carry id 300, and the lookup by id must give the hour field.
  EXPECT_EQ(parent.GetDlgItem(kId), &p12.HourField());

  p12.SetHour(9);
  p12.SetMinutes(5);
  p12.SetAMPM(0);
  const Image shot = Snapshot(parent, "txdatetime-12-hour");
  // The probes follow from the picture sizes: the left end covers x 20 to 22, the right end 99 to
  // 101, and the edges are the first and last two pixel rows, 20 to 21 and 50 to 51.
  EXPECT_EQ(shot.GetPixel(21, 35), Px(kEnd)) << "the hour's left end";
  EXPECT_EQ(shot.GetPixel(100, 35), Px(kEnd)) << "the AM/PM field's right end";
  EXPECT_EQ(shot.GetPixel(60, 20), Px(kEdge)) << "the top edge";
  EXPECT_EQ(shot.GetPixel(60, 51), Px(kEdge)) << "the bottom edge";
  EXPECT_EQ(shot.GetPixel(110, 25), Px(kUp));
  EXPECT_EQ(shot.GetPixel(110, 45), Px(kDown));
  // Counted with a tolerance instead of probed at a point, since the exact pixels of smoothed
  // letters depend on the font.
  EXPECT_GT(txtest::CountNear(shot, 0x363636, 40), 20) << "the digits and letters";

  // In 24-hour mode the AM/PM field is disabled and the arrows sit a pixel
  // further right.
  CTxDateTime& p24 = Make(1, kId + 1, 80);
  EXPECT_EQ(p24.AmPmField().GetState(), 0);
  EXPECT_EQ(p24.UpButton().GetRectInParent(), Rect::FromXYWH(103, 80, 20, 16));
}

// A key that would take the number out of range is undone, and the text before it stays. Typing 13
// in 12-hour mode gives 1, then 13 is refused and 1 remains. Losing the focus rewrites the text
// with two digits, so 1 becomes 01 and an emptied field 00.
TEST_F(TimePicker, TypingKeepsOnlyNumbersInTheFieldsRange) {
  const struct {
    const char* name;
    int is24Hour;
    CTxEditDT::TimeFormat field;
    const char* typed;
    bool backspace;
    const char* shows;  // while focused
    int value;
    const char* shownAfter;  // after the focus left
  } cases[] = {
      {"12-hour 0 undone", 0, CTxEditDT::HOUR, "0", false, "07", 7, "07"},
      {"12-hour 13 undone to 1", 0, CTxEditDT::HOUR, "13", false, "1", 1, "01"},
      {"12-hour 12", 0, CTxEditDT::HOUR, "12", false, "12", 12, "12"},
      {"24-hour 23", 1, CTxEditDT::HOUR, "23", false, "23", 23, "23"},
      {"24-hour 24 undone to 2", 1, CTxEditDT::HOUR, "24", false, "2", 2, "02"},
      {"24-hour 0", 1, CTxEditDT::HOUR, "0", false, "0", 0, "00"},
      {"minutes 59", 0, CTxEditDT::MINUTES, "59", false, "59", 59, "59"},
      {"minutes 60 undone to 6", 0, CTxEditDT::MINUTES, "60", false, "6", 6, "06"},
      {"minutes emptied", 0, CTxEditDT::MINUTES, "", true, "", 0, "00"},
      {"letters dropped", 0, CTxEditDT::MINUTES, "a", false, "07", 7, "07"},
      {"AM/PM takes no digits", 0, CTxEditDT::AMPM, "1", false, "AM", 1, "AM"},
  };
  UINT id = kId;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CTxEditDT& field = FieldAtSeven(c.is24Hour, id++, c.field);
    field.SetFocus();  // as Tab gives it: the whole text selected
    // Cleared after the focus is given, so only the messages of the typing and of the focus loss
    // are counted.
    parent.notes.clear();
    if (c.backspace) ui.PressKey(VK_BACK);
    ui.TypeText(c.typed);
    EXPECT_EQ(field.GetWindowText(), c.shows);
    // GetHour gives the number of whichever field it is called on, minutes included; the AM/PM
    // field answers through GetAMPM, with 1 for AM and 0 for PM.
    EXPECT_EQ(c.field == CTxEditDT::AMPM ? field.GetAMPM() : field.GetHour(), c.value);
    parent.SetFocus();
    EXPECT_EQ(field.GetWindowText(), c.shownAfter);
    // Text still at 07 means that no key was accepted, so nothing may be reported. The AM/PM field
    // needs its own condition, because its unchanged text is AM and would pass for a change. The
    // std::string makes this compare text, not pointers.
    const bool changed = std::string(c.shows) != "07" && c.field != CTxEditDT::AMPM;
    EXPECT_EQ(Count(WM_TX_TIMEMODIFIED), changed ? 1 : 0);
  }
}

TEST_F(TimePicker, AClickTakesTheWholeFieldAndTypingReplacesIt) {
  // A field showing 07 (AM) is clicked at the end of its text, then keys go
  // in ("\b" backspace, "^" up arrow, "<" left arrow).
  const struct {
    const char* name;
    int is24Hour;
    CTxEditDT::TimeFormat field;
    // In 12-hour mode the 0 of "08" is undone, which leaves the whole field to be replaced by 8;
    // in 24-hour mode 0 is valid, so the text becomes 08. A full field starts again: 1 and 2 make
    // 12, then 3 replaces both. After a left arrow the next digit also replaces the whole number.
    const char* keys;
    const char* shows;  // while focused
    int value;
    const char* shownAfter;  // after the focus left
  } cases[] = {
      {"12-hour 08", 0, CTxEditDT::HOUR, "08", "8", 8, "08"},
      {"12-hour 8", 0, CTxEditDT::HOUR, "8", "8", 8, "08"},
      {"12-hour 11", 0, CTxEditDT::HOUR, "11", "11", 11, "11"},
      {"12-hour 12 then 3 starts again", 0, CTxEditDT::HOUR, "123", "3", 3, "03"},
      {"12-hour 9 then up", 0, CTxEditDT::HOUR, "9^", "10", 10, "10"},
      {"24-hour 18", 1, CTxEditDT::HOUR, "18", "18", 18, "18"},
      {"24-hour 08", 1, CTxEditDT::HOUR, "08", "08", 8, "08"},
      {"minutes 45", 0, CTxEditDT::MINUTES, "45", "45", 45, "45"},
      {"minutes 45 then 30", 0, CTxEditDT::MINUTES, "4530", "30", 30, "30"},
      {"minutes 4, backspace, 5", 0, CTxEditDT::MINUTES, "4\b5", "5", 5, "05"},
      {"minutes 45, left arrow, 1 replaces", 0, CTxEditDT::MINUTES, "45<1", "1", 1, "01"},
      {"AM/PM p", 0, CTxEditDT::AMPM, "p", "PM", 0, "PM"},
      {"AM/PM P then a", 0, CTxEditDT::AMPM, "Pa", "AM", 1, "AM"},
  };
  UINT id = kId;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CTxEditDT& field = FieldAtSeven(c.is24Hour, id++, c.field);
    ui.Click(field, Point(field.GetClientRect().Width() - 8, 16));
    ASSERT_EQ(GetFocus(), &field);
    // Started at -1, which is no valid selection here, so a GetSel that filled in nothing would
    // fail the checks.
    int from = -1, to = -1;
    field.GetSel(from, to);
    EXPECT_EQ(from, 0);
    EXPECT_EQ(to, 2) << "the whole field taken";
    parent.notes.clear();
    // One character at a time, so that special keys can come between typed ones in the order of
    // the string.
    for (const char* k = c.keys; *k; ++k) {
      if (*k == '\b')
        ui.PressKey(VK_BACK);
      else if (*k == '^')
        ui.PressKey(VK_UP);
      else if (*k == '<')
        ui.PressKey(VK_LEFT);
      else
        ui.TypeText(std::string(1, *k));
    }
    EXPECT_EQ(field.GetWindowText(), c.shows);
    EXPECT_EQ(c.field == CTxEditDT::AMPM ? field.GetAMPM() : field.GetHour(), c.value);
    parent.SetFocus();
    EXPECT_EQ(field.GetWindowText(), c.shownAfter);
    // One report for the whole visit, however many keys were pressed. "Pa" ends at AM, where it
    // began, and still counts as a change.
    EXPECT_EQ(Count(WM_TX_TIMEMODIFIED), 1);
  }
}

// Stepping past either end wraps: 12-hour hours run from 1 to 12, 24-hour hours from 0 to 23 and
// minutes from 0 to 59.
TEST_F(TimePicker, ArrowKeysStepTheFocusedFieldAroundItsRange) {
  const struct {
    const char* name;
    int is24Hour;
    CTxEditDT::TimeFormat field;
    int start;
    UINT key;
    const char* shows;
  } cases[] = {
      {"12-hour 12 up", 0, CTxEditDT::HOUR, 12, VK_UP, "01"},
      {"12-hour 1 down", 0, CTxEditDT::HOUR, 1, VK_DOWN, "12"},
      {"12-hour 5 up", 0, CTxEditDT::HOUR, 5, VK_UP, "06"},
      {"24-hour 23 up", 1, CTxEditDT::HOUR, 23, VK_UP, "00"},
      {"24-hour 0 down", 1, CTxEditDT::HOUR, 0, VK_DOWN, "23"},
      {"minutes 0 down", 0, CTxEditDT::MINUTES, 0, VK_DOWN, "59"},
      {"minutes 59 up", 0, CTxEditDT::MINUTES, 59, VK_UP, "00"},
      {"AM/PM toggles", 0, CTxEditDT::AMPM, 1, VK_UP, "PM"},
  };
  UINT id = kId;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CTxDateTime& p = MakeOnly(c.is24Hour, id++);
    p.SetAMPM(1);
    CTxEditDT& field = c.field == CTxEditDT::HOUR      ? p.HourField()
                       : c.field == CTxEditDT::MINUTES ? p.MinutesField()
                                                       : p.AmPmField();
    // Set on the field itself, which takes minutes as well as hours and leaves the picker's AM/PM
    // alone. The AM/PM field already has its start value from SetAMPM(1).
    if (c.field != CTxEditDT::AMPM) field.SetHour(c.start);
    ui.Click(field, Point(10, 10));
    ui.PressKey(c.key);
    EXPECT_EQ(field.GetWindowText(), c.shows);
    EXPECT_EQ(field.IsModified(), 1);
    EXPECT_EQ(p.GetAMPM(), c.field == CTxEditDT::AMPM ? 0 : 1) << "stepping the hour keeps AM/PM";
  }
}

TEST_F(TimePicker, ArrowClicksStepTheLastFocusedFieldOfTheirOwnPicker) {
  CTxDateTime& a = Make(0, kId);
  CTxDateTime& b = Make(0, kId + 1, 80);
  for (CTxDateTime* p : {&a, &b}) {
    p->SetHour(10);
    p->SetMinutes(30);
    p->SetAMPM(1);
  }
  // Nothing focused yet: the hour.
  ui.Click(a.UpButton(), Point(5, 5));
  ASSERT_EQ(Count(WM_TX_TIME), 1);
  EXPECT_EQ(Last(WM_TX_TIME).wParam, kId);
  EXPECT_EQ(Last(WM_TX_TIME).lParam, 1);
  EXPECT_EQ(a.HourField().GetWindowText(), "11");
  // The step moves the focus into the stepped field. The change is reported only when that field
  // loses the focus, hence no WM_TX_TIMEMODIFIED yet.
  EXPECT_EQ(GetFocus(), &a.HourField());
  EXPECT_EQ(Count(WM_TX_TIMEMODIFIED), 0);

  // The minutes of picker a, then the hour of picker b: a's arrow still
  // steps a's minutes.
  ui.Click(a.MinutesField(), Point(10, 10));
  EXPECT_EQ(Count(WM_TX_TIMEMODIFIED), 1) << "the stepped hour lost the focus";
  ui.Click(b.HourField(), Point(10, 10));
  // The focus is in picker b at this moment, so the step can only find the minutes because picker
  // a remembers its own last field: 30 becomes 29.
  ui.Click(a.DownButton(), Point(5, 5));
  EXPECT_EQ(Count(WM_TX_TIME), 2);
  EXPECT_EQ(Last(WM_TX_TIME).lParam, 0);
  EXPECT_EQ(a.MinutesField().GetWindowText(), "29");
  EXPECT_EQ(a.HourField().GetWindowText(), "11");
  EXPECT_EQ(a.GetStepTarget(), CTxEditDT::MINUTES);
  EXPECT_EQ(b.HourField().GetWindowText(), "10");

  // Every later focus loss of a changed field reports it.
  parent.notes.clear();
  // The minutes of picker a were stepped to 29 and hold the focus. They report on this click and
  // again on the third one, though nothing was typed in between: the field stays marked as
  // changed. Picker b's untouched minutes report nothing.
  ui.Click(b.MinutesField(), Point(10, 10));
  ui.Click(a.MinutesField(), Point(10, 10));
  ui.Click(b.MinutesField(), Point(10, 10));
  EXPECT_EQ(Count(WM_TX_TIMEMODIFIED), 2);
  for (const auto& note : parent.notes)
    if (note.message == WM_TX_TIMEMODIFIED) {
      // The message does not carry the picker's id, unlike WM_TX_TIME.
      EXPECT_EQ(note.wParam, 1u);
      EXPECT_EQ(note.lParam, 0);
    }

  // The AM/PM field, once focused, is the one an arrow toggles; ResetFocus
  // sends the next step to the hour.
  ui.Click(a.AmPmField(), Point(10, 10));
  ui.Click(a.UpButton(), Point(5, 5));
  EXPECT_EQ(a.AmPmField().GetWindowText(), "PM");
  a.ResetFocus();
  ui.Click(a.UpButton(), Point(5, 5));
  // From 11 to 12 by an arrow leaves PM as it is; a step of the hour does not carry into the AM/PM
  // field.
  EXPECT_EQ(a.HourField().GetWindowText(), "12");
  EXPECT_EQ(a.AmPmField().GetWindowText(), "PM");
}

TEST_F(TimePicker, SetHourIn12And24HourMode) {
  const struct {
    int is24Hour, hour;
    const char* shows;
    int am;
  } cases[] = {{0, 0, "12", 1}, {0, 15, "03", 0}, {0, 7, "07", 1}, {0, 12, "12", 1},
               {1, 0, "00", 1}, {1, 15, "15", 1}};
  UINT id = kId;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.is24Hour << " " << c.hour);
    CTxDateTime& p = MakeOnly(c.is24Hour, id++);
    // AM is set first, so a 0 afterwards can only come from SetHour. In 12-hour mode 15 becomes 03
    // and turns to PM, and 0 becomes 12 AM; in 24-hour mode 15 stays 15 and AM/PM is not touched.
    p.SetAMPM(1);
    p.SetHour(c.hour);
    EXPECT_EQ(p.HourField().GetWindowText(), c.shows);
    EXPECT_EQ(p.GetAMPM(), c.am);
  }
}

TEST_F(TimePicker, SwitchingTheLayoutMovesTheArrowsOnce) {
  CTxDateTime& p = Make(1);
  const Rect up = p.UpButton().GetRectInParent();
  // The first argument hides the AM/PM field, the second chooses 24-hour mode. The second, equal
  // call must change nothing, or the arrows would move by another 27.
  p.ShowAmPmWindow(1, 1);
  p.ShowAmPmWindow(1, 1);
  EXPECT_EQ(p.UpButton().GetRectInParent(), up.Offsetted(-27, 0)) << "33 - 6 to the left, once";
  EXPECT_EQ(p.DownButton().GetRectInParent(), up.Offsetted(-27, 16));
  EXPECT_FALSE(p.AmPmField().IsWindowVisible());
  ASSERT_TRUE(p.Label().GetSafeHwnd());
  EXPECT_EQ(p.Label().GetWindowText(), "hrs");
  const Rect label = p.Label().GetRectInParent();
  // Measured from where the arrow was before the switch: 103 - 5 = 98, which is 2 pixels right of
  // the moved arrows, now at 76 to 96.
  EXPECT_EQ(label.TopLeft(), Point(up.left - 5, up.top + 5));
  EXPECT_GE(label.Width(), p.Label().GetTextSize().cx);
  EXPECT_LT(label.Width(), 50) << "fitted to its text, no box past it";
  // Three number parts, the AM/PM field and two arrows make six children; the label is the
  // seventh.
  EXPECT_EQ(parent.GetChildren().size(), 7u) << "one label";
  Snapshot(parent, "txdatetime-24-hour");
  // 24-hour range now: 23 typed is kept.
  p.HourField().SetFocus();
  ui.TypeText("23");
  EXPECT_EQ(p.GetHour(), 23);

  p.ShowAmPmWindow(0, 0);
  p.ShowAmPmWindow(0, 0);
  EXPECT_EQ(p.UpButton().GetRectInParent(), up);
  EXPECT_TRUE(p.AmPmField().IsWindowVisible());
  EXPECT_EQ(p.AmPmField().GetState(), 1) << "12-hour mode: the AM/PM field takes input";
  EXPECT_FALSE(p.Label().IsWindowVisible());
  p.ShowAmPmWindow(1, 1);
  EXPECT_TRUE(p.Label().IsWindowVisible());
  EXPECT_EQ(parent.GetChildren().size(), 7u) << "the label is made once";
}

TEST_F(TimePicker, A24HourPickerSwitchedBackShowsItsDisabledAmPmFieldFramed) {
  CTxDateTime& p = Make(1);
  p.SetHour(18);
  p.SetMinutes(0);
  // Taken after the time is set, so both pictures show 18:00. The compared rectangle overlaps the
  // minutes by 6 pixels, and another time could differ there.
  const Image before = ui.Snapshot(parent);
  p.ShowAmPmWindow(1, 1);
  p.ShowAmPmWindow(0, 1);
  EXPECT_TRUE(p.AmPmField().IsWindowVisible());
  EXPECT_EQ(p.AmPmField().GetState(), 0);
  const Image back = Snapshot(parent, "txdatetime-24-hour-back");
  // The row looks as it did when it was made: the AM/PM field framed.
  const Rect field = p.AmPmField().GetRectInParent();
  int differing = 0;
  // Every pixel of the field is compared, so a missing piece of its frame counts as well as wrong
  // text.
  for (int y = field.top; y < field.bottom; ++y)
    for (int x = field.left; x < field.right; ++x) differing += before.GetPixel(x, y) != back.GetPixel(x, y);
  EXPECT_EQ(differing, 0);
}

TEST_F(TimePicker, SwitchingWhileTheParentIsHidden) {
  // A screen builds its pickers before it shows: each switch still happens.
  parent.ShowWindow(SW_HIDE);
  CTxDateTime& p = Make(0);
  const Rect up = p.UpButton().GetRectInParent();
  EXPECT_EQ(p.AmPmShownFlag(), 1);
  // The 12-hour layout asked for while it is shown: nothing moves, the
  // AM/PM-shown flag is cleared; no switch sets it again.
  const struct {
    int hide;
    int offset;
  } steps[] = {{0, 0}, {1, -27}, {0, 0}, {1, -27}, {0, 0}};
  for (const auto& s : steps) {
    SCOPED_TRACE(s.hide);
    p.ShowAmPmWindow(s.hide, s.hide);
    EXPECT_EQ(p.UpButton().GetRectInParent(), up.Offsetted(s.offset, 0));
    // The style bit is read because IsWindowVisible is false for any child of a hidden parent and
    // could not tell the two layouts apart.
    EXPECT_EQ((p.AmPmField().GetStyle() & WS_VISIBLE) != 0, s.hide == 0);
    EXPECT_EQ(p.AmPmShownFlag(), 0);
  }
}

TEST_F(TimePicker, ADisabledPickerIgnoresTypingArrowsAndClicks) {
  CTxDateTime& p = Make(1);
  p.ShowAmPmWindow(1, 1);
  p.SetHour(8);
  p.SetMinutes(15);
  ui.Click(p.MinutesField(), Point(10, 10));
  p.SetState(0);
  EXPECT_NE(GetFocus(), &p.MinutesField()) << "the focus went to the parent";
  EXPECT_EQ(p.Label().GetColor(), 0x7D7D7Du);
  const Image shot = Snapshot(parent, "txdatetime-disabled");
  // Inside the up arrow of the switched layout, which covers x 76 to 95.
  EXPECT_EQ(shot.GetPixel(86, 25), Px(kArrowDisabled));
  const Image digits = ui.Snapshot(p.MinutesField());
  EXPECT_EQ(txtest::CountNear(digits, 0x363636, 30), 0) << "grey digits only";
  EXPECT_GT(txtest::CountNear(digits, 0x9A9A9A, 30), 5);
  ui.Click(p.HourField(), Point(10, 10));
  ui.TypeText("5");
  ui.PressKey(VK_UP);
  ui.Click(p.UpButton(), Point(5, 5));
  EXPECT_EQ(p.HourField().GetWindowText(), "08");
  EXPECT_EQ(p.MinutesField().GetWindowText(), "15");
  // The notes were not cleared in this test, so this also covers the moment of disabling: the
  // minutes lost the focus then, and a value set by SetMinutes is not reported as a change.
  EXPECT_EQ(Count(WM_TX_TIME), 0);
  EXPECT_EQ(Count(WM_TX_TIMEMODIFIED), 0);

  p.SetState(1);
  EXPECT_EQ(p.Label().GetColor(), 0x363636u);
  // Enabling must bring back both clicks and keys: the hour takes the focus and steps from 08 to
  // 09.
  ui.Click(p.MinutesField(), Point(10, 10));
  ui.Click(p.HourField(), Point(10, 10));
  ui.PressKey(VK_UP);
  EXPECT_EQ(p.HourField().GetWindowText(), "09");
}
