// The frame: menu commands and accelerators reaching their handlers through
// the view and the frame, command states, the main window's end; the scroll
// view and its scroll bars; the common dialogs' scripted stand-in.

#include <cairo.h>

#include "platform/ui/tests/test_support.h"

namespace uitest {
namespace {

// The ids have to fit in 16 bits: the accelerator table narrows them to WORD, and the handlers
// compare them with LOWORD(wp).
constexpr UINT kPrint = 32783, kExit = 57665, kMeter = 32782, kAutoLaunch = 32904;

// The active view, which is offered a command before the frame. It takes only kMeter; returning
// false for the rest lets them go on to the frame.
class MainView : public View {
 public:
  // Points to the frame's list and is not owned. Build sets it, and OnCommand uses it without a
  // check, so no meter command may arrive earlier.
  std::vector<std::string>* handled = nullptr;
  int initialUpdates = 0;
  std::vector<UINT> keys;

 protected:
  bool OnCommand(WPARAM wp, LPARAM) override {
    if (LOWORD(wp) != kMeter) return false;
    handled->push_back("view meter");
    return true;
  }
  void OnInitialUpdate() override { ++initialUpdates; }
  // Records without calling the base, so the list holds just the keys that no accelerator
  // consumed.
  void OnKeyDown(UINT vk, UINT, UINT) override { keys.push_back(vk); }
};

// Main window with a menu, accelerators and a view. View and frame write to the same list, so one
// comparison shows who handled each command and in which order. The list is declared before the
// view and therefore outlives it.
class MainFrame : public FrameWindow {
 public:
  std::vector<std::string> handled;
  bool printEnabled = true;
  bool autoLaunch = false;
  MainView view;

  // Positions matter to the tests: File is item 0 of the bar and has four items, counting the
  // separator.
  bool Build() {
    Menu file, viewMenu, bar;
    file.AppendMenu(MF_STRING, kPrint, "Print\tCtrl+P");
    file.AppendMenu(MF_STRING, kAutoLaunch, "Enable Auto-Launch");
    file.AppendMenu(MF_SEPARATOR);
    file.AppendMenu(MF_STRING, kExit, "Exit");
    viewMenu.AppendMenu(MF_STRING, kMeter, "Meter\tCtrl+M");
    bar.AppendPopup("&File", file);
    bar.AppendPopup("&View", viewMenu);
    if (!CreateFrame("Companion", WS_CAPTION | WS_SYSMENU | WS_VISIBLE, Rect(0, 0, 400, 300), &bar)) return false;
    // The "Ctrl+P" after a tab in a menu text is only a label. This table is what makes the keys
    // work, and Alt+X works without having a label.
    SetAccelerators({{FVIRTKEY | FCONTROL, 'P', static_cast<WORD>(kPrint)},
                     {FVIRTKEY | FCONTROL, 'M', static_cast<WORD>(kMeter)},
                     {FVIRTKEY | FALT, 'X', static_cast<WORD>(kExit)}});
    view.handled = &handled;
    // The size is of no importance, since the frame stretches its view over the client area.
    view.Create("", "", WS_CHILD | WS_VISIBLE, Rect(0, 0, 10, 10), this, 0xE900);
    SetActiveView(&view);
    return true;
  }

 protected:
  bool OnCommand(WPARAM wp, LPARAM) override {
    // As in Win32, the high word of wParam is 1 for an accelerator and 0 for a menu item.
    std::string how = HIWORD(wp) == 1 ? " accel" : " menu";
    switch (LOWORD(wp)) {
      case kPrint:
        handled.push_back("frame print" + how);
        return true;
      case kExit:
        handled.push_back("frame exit" + how);
        return true;
      // Reached only if the view lets the command pass. The tests expect "view meter", so this
      // entry turning up in the list means the routing order broke.
      case kMeter:
        handled.push_back("frame meter" + how);
        return true;
      default:
        return false;
    }
  }
  // Supplies the state of a command. Print is only enabled or disabled, while auto-launch always
  // has its check set, on or off; that difference decides which of them counts as a check item.
  void OnUpdateCmdUI(CmdUI& ui) override {
    if (ui.id == kPrint) ui.Enable(printEnabled);
    if (ui.id == kAutoLaunch) ui.SetCheck(autoLaunch ? 1 : 0);
  }
};

class FrameTest : public UiTest {
 protected:
  MainFrame frame;
  void SetUp() override {
    ASSERT_TRUE(frame.Build());
    // Keys go to the focused window, so the view sees those the accelerators leave.
    frame.view.SetFocus();
  }
  // Holds the modifier around the press, so the accelerator table sees both together.
  void Chord(UINT mod, UINT vk) {
    ui.KeyDown(mod);
    ui.PressKey(vk);
    ui.KeyUp(mod);
  }
};

TEST_F(FrameTest, MenuCommandsAndAcceleratorsReachTheirHandlers) {
  EXPECT_TRUE(ui.ChooseMenuItem(frame, kPrint));
  Chord(VK_CONTROL, 'P');
  Chord(VK_MENU, 'X');      // an Alt accelerator (a system key)
  Chord(VK_CONTROL, 'M');   // the view takes this command first
  EXPECT_TRUE(ui.ChooseMenuItem(frame, kMeter));
  EXPECT_EQ(frame.handled, (std::vector<std::string>{"frame print menu", "frame print accel", "frame exit accel",
                                                     "view meter", "view meter"}));
  // P, X and M must not show up here, since their accelerators consumed them. The two bare Ctrl
  // presses may reach the view or not, and both outcomes are accepted.
  EXPECT_TRUE(frame.view.keys.empty() || frame.view.keys == std::vector<UINT>({VK_CONTROL, VK_CONTROL}));
  // Keys that are no accelerator reach the focused window.
  ui.PressKey('Q');
  EXPECT_EQ(frame.view.keys.back(), static_cast<UINT>('Q'));
}

TEST_F(FrameTest, ADisabledCommandIsGreyedAndItsAcceleratorDoesNothing) {
  frame.printEnabled = false;
  EXPECT_FALSE(ui.ChooseMenuItem(frame, kPrint));
  // The refused choice has already refreshed the menu, so the greyed state can be read from it.
  EXPECT_TRUE(frame.GetMenu()->GetMenuState(kPrint, MF_BYCOMMAND) & MF_GRAYED);
  frame.view.keys.clear();
  Chord(VK_CONTROL, 'P');
  EXPECT_TRUE(frame.handled.empty());
  EXPECT_EQ(frame.view.keys, std::vector<UINT>{VK_CONTROL});  // the P was swallowed
  frame.printEnabled = true;
  // The state is asked for again on this choice. Changing the flag is enough and nobody has to
  // touch the menu item.
  EXPECT_TRUE(ui.ChooseMenuItem(frame, kPrint));
  EXPECT_FALSE(frame.GetMenu()->GetMenuState(kPrint, MF_BYCOMMAND) & MF_GRAYED);
}

TEST_F(FrameTest, WhileAModalDialogRunsTheMenusAndAcceleratorsDoNothing) {
  Dialog dialog(DialogTemplate {}, &frame);
  std::vector<std::string> during;
  // Starts as true, so the check after the dialog holds only if the task ran and both choices were
  // refused.
  bool chosen = true;
  // Queued before DoModal, which does not return until the dialog ends, so the task runs inside
  // the dialog's own loop. It also ends the dialog, which keeps the locals it captured by
  // reference alive for as long as it needs them.
  PostTask([&] {
    // Picked from the menu bar, or a command of a menu that was open when
    // the dialog came up: neither reaches the frame or its view.
    chosen = ui.ChooseMenuItem(frame, kMeter) || ui.ChooseMenuItem(frame, kPrint);
    // Sends the command itself instead of picking an item, so the greying of menus cannot be what
    // stops it.
    BackendInput::MenuCommand(frame, kPrint);
    Chord(VK_CONTROL, 'P');
    Chord(VK_CONTROL, 'M');
    ui.Pump();
    // Copied while the dialog is still up, after pumping, so a command that slipped through late
    // is caught too.
    during = frame.handled;
    dialog.EndDialog(IDOK);
  });
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_FALSE(chosen);
  EXPECT_TRUE(during.empty()) << during.front();
  // The dialog gone, the menus work again.
  EXPECT_TRUE(ui.ChooseMenuItem(frame, kMeter));
  EXPECT_EQ(frame.handled, std::vector<std::string>{"view meter"});
}

TEST_F(FrameTest, OpeningAMenuUpdatesItsCheckMarksAndTexts) {
  frame.autoLaunch = true;
  ui.ChooseMenuItem(frame, kExit);  // opens the File menu
  EXPECT_TRUE(frame.GetMenu()->GetMenuState(kAutoLaunch, MF_BYCOMMAND) & MF_CHECKED);
  Menu* m = frame.GetMenu();
  // Position 0 is the File popup on the bar, which has no command id and can be named by position
  // only.
  m->SetMenuItemText(0, MF_BYPOSITION, "Fichier");
  m->SetMenuItemText(kExit, MF_BYCOMMAND, "Quitter");
  frame.DrawMenuBar();
  EXPECT_EQ(frame.GetMenu()->GetMenuString(0, MF_BYPOSITION), "Fichier");
  EXPECT_EQ(frame.GetMenu()->GetSubMenu(0)->GetMenuItemCount(), 4);  // the drop-down menu is kept
  EXPECT_EQ(MenuTextWithoutMnemonics("&Save && Close"), "Save & Close");
}

TEST_F(FrameTest, OnlyCommandsWhoseHandlerSetsACheckCarryOne) {
  // Returns a copy made at the time of the call, so each check reads the current state. The id has
  // to exist in the menu, because the result of FindCommand is not checked.
  const auto item = [&](UINT id) { return *frame.GetMenu()->FindCommand(id); };
  EXPECT_FALSE(item(kAutoLaunch).checkable);  // not known before its menu opens
  ui.ChooseMenuItem(frame, kExit);            // opens the File menu
  // Auto-launch's handler sets its check, even when off: a check item.
  EXPECT_TRUE(item(kAutoLaunch).checkable);
  EXPECT_FALSE(item(kAutoLaunch).checked);
  // Print's handler only enables it, Exit has none: plain commands.
  EXPECT_FALSE(item(kPrint).checkable);
  EXPECT_FALSE(item(kExit).checkable);
  // Enabling a command leaves a check given to it alone.
  frame.GetMenu()->CheckMenuItem(kPrint, MF_BYCOMMAND | MF_CHECKED);
  // Opening the menu again runs Print's handler, which calls Enable and never SetCheck.
  ui.ChooseMenuItem(frame, kExit);
  EXPECT_TRUE(item(kPrint).checked);
  EXPECT_TRUE(item(kPrint).checkable);
  // Texts replaced later keep the kind of the item.
  frame.GetMenu()->ModifyMenu(kAutoLaunch, MF_BYCOMMAND, "Automatisch starten");
  EXPECT_TRUE(item(kAutoLaunch).checkable);
  Menu fresh;
  // Without a frame no handler is asked: the flag given on appending decides.
  fresh.AppendMenu(MF_STRING | MF_CHECKED, 1, "On");
  fresh.AppendMenu(MF_STRING, 2, "Off");
  EXPECT_TRUE(fresh.FindCommand(1)->checkable);
  EXPECT_FALSE(fresh.FindCommand(2)->checkable);
}

TEST_F(FrameTest, TheViewFillsTheFrameAndStartsOnce) {
  EXPECT_EQ(frame.view.GetRectInParent(), frame.GetClientRect());
  frame.MoveWindow(0, 0, 500, 350);
  // The client area equals the full size passed to MoveWindow, so caption and menu bar take no
  // room from the view here.
  EXPECT_EQ(frame.view.GetRectInParent(), Rect(0, 0, 500, 350));
  frame.InitialUpdateFrame();
  EXPECT_EQ(frame.view.initialUpdates, 1);
  EXPECT_EQ(frame.view.GetParentFrame(), &frame);
}

TEST_F(FrameTest, TheMainWindowsEndEndsTheMessageLoop) {
  SetMainWindow(&frame);
  EXPECT_EQ(GetMainWindow(), &frame);
  // Posted and not sent, so the close waits in the queue until the loop below runs and picks it
  // up.
  frame.PostMessage(WM_CLOSE);
  EXPECT_EQ(RunMessageLoop(), 0);
  EXPECT_EQ(GetMainWindow(), nullptr);
}

// --- ScrollView

class Sheet : public ScrollView {
 protected:
  // Draws at fixed coordinates whatever the scroll position. Scrolled down by 110, the band at 150
  // to 170 appears at 40 to 60 in the window.
  void OnDraw(Painter& dc) override {
    dc.FillSolidRect(Rect(0, 0, 800, 1100), RGB(255, 255, 255));
    dc.FillSolidRect(Rect(0, 150, 100, 170), RGB(255, 0, 0));  // a band in drawing coordinates
  }
};

// A 400 by 300 view on an 800 by 1100 drawing, so both bars are needed. The child window is there
// to show that children move along with the drawing.
class ScrollViewTest : public UiTest {
 protected:
  TestWindow top{"top", &log};
  Sheet sheet;
  TestWindow child{"child", &log};
  std::vector<std::pair<UINT, int>> scrolls;  // (code, position after)

  void SetUp() override {
    top.CreateTop(Rect(0, 0, 400, 300));
    sheet.Create("", "", WS_CHILD | WS_VISIBLE, Rect(0, 0, 400, 300), &top, 6002);
    child.CreateChild(&sheet, Rect(10, 200, 60, 220), 1);
    child.fill = RGB(0, 0, 255);
    sheet.SetScrollSizes(MM_TEXT, Size(800, 1100));
  }
};

TEST_F(ScrollViewTest, ScrollBarsAppearForALargerDrawingWithDefaultPageAndLine) {
  EXPECT_TRUE(sheet.GetStyle() & WS_VSCROLL);
  EXPECT_TRUE(sheet.GetStyle() & WS_HSCROLL);
  // Each bar takes 17 pixels, which leaves a client area of 383 by 283.
  EXPECT_EQ(sheet.GetClientRect(), Rect(0, 0, 400 - 17, 300 - 17));
  // A page is by default a tenth of the drawing and a line a tenth of a page: 1100 gives 110 and
  // then 11.
  EXPECT_EQ(sheet.GetPageSize(), Size(80, 110));
  EXPECT_EQ(sheet.GetLineSize(), Size(8, 11));
  SCROLLINFO si;
  sheet.GetScrollInfo(SB_VERT, &si);
  // The range is inclusive and starts at 0. The last position is nMax - nPage + 1 = 1099 - 283 + 1
  // = 817, where the drawing's end meets the bottom of the view.
  EXPECT_EQ(si.nMax, 1099);
  EXPECT_EQ(si.nPage, 283u);
  EXPECT_EQ(sheet.GetScrollLimit(SB_VERT), 1100 - 283);
  // Room enough: the bars go and the drawing is back at its origin.
  sheet.SendMessage(WM_VSCROLL, SB_PAGEDOWN);
  sheet.MoveWindow(0, 0, 900, 1200);
  EXPECT_FALSE(sheet.GetStyle() & (WS_VSCROLL | WS_HSCROLL));
  EXPECT_EQ(sheet.GetScrollPosition(), Point(0, 0));
}

TEST_F(ScrollViewTest, ScrollingMovesTheDrawingAndTheChildren) {
  EXPECT_EQ(ui.ProbePixel(sheet, Point(50, 160)), Px(RGB(255, 0, 0)));
  sheet.SendMessage(WM_VSCROLL, SB_PAGEDOWN);
  EXPECT_EQ(sheet.GetScrollPosition(), Point(0, 110));
  // The band's row 160 is now at 160 - 110 = 50, and the child's top has gone from 200 to 90.
  EXPECT_EQ(ui.ProbePixel(sheet, Point(50, 50)), Px(RGB(255, 0, 0)));
  EXPECT_EQ(ui.ProbePixel(sheet, Point(50, 160)), Px(RGB(255, 255, 255)));
  EXPECT_EQ(child.GetRectInParent(), Rect(10, 90, 60, 110));
  sheet.SendMessage(WM_VSCROLL, SB_BOTTOM);
  EXPECT_EQ(sheet.GetScrollPosition().y, 1100 - 283);
  sheet.SendMessage(WM_VSCROLL, SB_LINEDOWN);  // at the end: nothing
  EXPECT_EQ(sheet.GetScrollPosition().y, 1100 - 283);
  sheet.SendMessage(WM_VSCROLL, SB_TOP);
  // Back at the top the child is exactly where it began, so the moves add up without drift.
  EXPECT_EQ(child.GetRectInParent(), Rect(10, 200, 60, 220));
}

TEST_F(ScrollViewTest, TheMouseScrollsWithTheBarsArrowsThumbAndWheel) {
  // The down arrow at the bottom of the vertical bar.
  ui.Click(sheet.ClientToScreen(Point(390, 275)));
  EXPECT_EQ(sheet.GetScrollPosition().y, 11);
  // The right arrow of the horizontal bar.
  ui.Click(sheet.ClientToScreen(Point(375, 290)));
  EXPECT_EQ(sheet.GetScrollPosition().x, 8);
  // The track below the thumb: a page.
  ui.Click(sheet.ClientToScreen(Point(390, 200)));
  // One page on top of the line scrolled before: 11 + 110 = 121.
  EXPECT_EQ(sheet.GetScrollPosition().y, 121);
  // Dragging the thumb to the end of the track.
  SCROLLINFO si;
  sheet.GetScrollInfo(SB_VERT, &si);
  // A press on the thumb tracks the mouse until the release. Move and release therefore have to be
  // queued behind the press before anything is pumped.
  ui.SetAutoPump(false);
  // Below the 17-pixel arrow the track is 283 - 34 = 249 long. Position 121 of 1100 puts the thumb
  // 27 pixels down it, and 5 more land inside the thumb: y is 49.
  Point thumb = sheet.ClientToScreen(Point(390, 17 + 5 + (283 - 34) * 121 / 1100));
  ui.MouseMove(thumb);
  ui.MouseDown(thumb);
  // Far beyond the end of the track, so the position has to stop at the limit.
  ui.MouseMove(thumb + Point(0, 400));
  ui.MouseUp(thumb + Point(0, 400));
  ui.Pump();
  ui.SetAutoPump(true);
  EXPECT_EQ(sheet.GetScrollPosition().y, 1100 - 283);
  // The wheel: three lines a notch.
  ui.Wheel(sheet.ClientToScreen(Point(100, 100)), WHEEL_DELTA);
  EXPECT_EQ(sheet.GetScrollPosition().y, 1100 - 283 - 33);
}

TEST_F(ScrollViewTest, APressOnTheBarRepeatsWhileHeld) {
  // The release comes 460 ms after the press (a timer of another window
  // queues it): one step at once, one after 400 ms, one 50 ms later.
  const Point arrow = sheet.ClientToScreen(Point(390, 275));
  // 460 lies between the step at 450 ms and the next one at 500, so exactly three lines of 11 are
  // scrolled. The release has to come from a timer because MouseDown does not return while the
  // button is held.
  top.SetTimer(99, 460);
  top.hook = [&](UINT m, WPARAM wp, LPARAM, LRESULT*) {
    if (m == WM_TIMER && wp == 99) {
      // Timers repeat, so it is stopped to queue the release just once.
      top.KillTimer(99);
      BackendInput::MouseButtonUp(arrow, MouseButton::Left);
    }
    return false;
  };
  ui.MouseMove(arrow);
  ui.MouseDown(arrow);  // returns when the tracking ended
  EXPECT_EQ(sheet.GetScrollPosition().y, 33);
  EXPECT_EQ(ui.NowMs(), 460);
  EXPECT_EQ(GetCapture(), nullptr);
}

// --- Common dialogs

TEST(FileFilters, MfcFiltersParse) {
  struct Case {
    const char* filter;
    std::vector<FileFilter> expected;
  };
  const std::vector<Case> cases = {
      {"PDF Files (*.pdf)|*.pdf||", {{"PDF Files (*.pdf)", {"*.pdf"}}}},
      {"Jpg Files (*.jpg)|*.jpg|Jpeg Files (*.jpeg)|*.jpeg||",
       {{"Jpg Files (*.jpg)", {"*.jpg"}}, {"Jpeg Files (*.jpeg)", {"*.jpeg"}}}},
      {"Images|*.png; *.bmp||", {{"Images", {"*.png", "*.bmp"}}}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    std::vector<FileFilter> got = ParseFileFilter(c.filter);
    // Stops here on a different count, as the loop below indexes both lists by the same number.
    ASSERT_EQ(got.size(), c.expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].description, c.expected[i].description);
      EXPECT_EQ(got[i].patterns, c.expected[i].patterns);
    }
  }
  // The extension may be given with or without its dot, which is not doubled. A name that already
  // has an extension keeps it.
  EXPECT_EQ(WithDefaultExtension("/tmp/backup", ".zrv"), "/tmp/backup.zrv");
  EXPECT_EQ(WithDefaultExtension("/tmp/backup.old", "zrv"), "/tmp/backup.old");
}

TEST_F(FrameTest, ChoosersAnswerFromTheScriptAndRecordWhatWasAsked) {
  ScriptedDialogs& script = ui.Dialogs();
  // The queued name has no extension; the chooser adds the default one before it answers.
  script.QueueFile("/data/Backup Files/meter");
  FileDialogOptions save;
  save.save = true;
  save.filter = "Backup Files (*.zrv)|*.zrv||";
  save.defaultExt = ".zrv";
  save.overwritePrompt = true;
  EXPECT_EQ(ChooseFile(save), std::optional<std::string>("/data/Backup Files/meter.zrv"));
  EXPECT_EQ(ChooseFile(save), std::nullopt);  // nothing queued: cancelled
  script.QueueFolder("/data/reports");
  EXPECT_EQ(ChooseFolder(FolderDialogOptions{"Choose a folder", "", &frame}), std::optional<std::string>("/data/reports"));
  // The cancelled request is recorded as well as the answered one.
  ASSERT_EQ(script.fileRequests.size(), 2u);
  EXPECT_EQ(script.fileRequests[0].filter, "Backup Files (*.zrv)|*.zrv||");
  EXPECT_EQ(script.folderRequests[0].title, "Choose a folder");
}

TEST_F(FrameTest, PrintingDrawsTheChosenPagesOrNothingWhenCancelled) {
  ScriptedDialogs& script = ui.Dialogs();
  std::vector<int> drawn;
  PrintSettings seen;
  PrintJob job;
  job.documentName = "Reports";
  job.pageCount = 3;
  // Keeps the settings the job really runs with, including the page size in pixels worked out from
  // paper, orientation and dpi.
  job.begin = [&](const PrintSettings& s) {
    seen = s;
    return true;
  };
  // Page numbers start at 0 here but at 1 in the settings, so printing pages 2 to 3 draws 1 and 2.
  job.drawPage = [&](cairo_t* cr, int page, const PrintSettings&) {
    drawn.push_back(page);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_rectangle(cr, 10, 10, 20, 20);
    cairo_fill(cr);
    return true;
  };
  // Nothing is queued in the script, which counts as the user cancelling.
  EXPECT_EQ(PrintDocument(job), PrintResult::Cancelled);
  EXPECT_TRUE(drawn.empty());
  PrintSettings pages;
  pages.fromPage = 2;
  pages.toPage = 3;
  pages.paper = PaperSize::Letter;
  pages.orientation = Orientation::Landscape;
  pages.dpiX = pages.dpiY = 300;
  script.QueuePrint(pages);
  EXPECT_EQ(PrintDocument(job), PrintResult::Printed);
  EXPECT_EQ(drawn, (std::vector<int>{1, 2}));
  EXPECT_EQ(seen.fromPage, 2);
  EXPECT_EQ(seen.paper, PaperSize::Letter);
  // The long side of Letter is 11 inches, and 11 * 300 = 3300.
  EXPECT_EQ(seen.pageWidth, 3300);  // landscape Letter at 300 dpi
  ASSERT_EQ(script.printedPages.size(), 2u);
  // Inside the square from 10 to 30 that drawPage filled: opaque black.
  EXPECT_EQ(script.printedPages[0].image.GetPixel(15, 15), 0xFF000000u);
  // The name appears twice because the cancelled job is recorded too.
  EXPECT_EQ(script.printJobs, (std::vector<std::string>{"Reports", "Reports"}));
  script.QueuePrint(PrintSettings{});  // every page
  drawn.clear();
  PrintDocument(job);
  EXPECT_EQ(drawn, (std::vector<int>{0, 1, 2}));
}

}  // namespace
}  // namespace uitest
