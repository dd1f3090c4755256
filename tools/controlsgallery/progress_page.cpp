// The page of the display controls: CTxProgressCtrl at several
// percentages, CTxSequenceIndicator with one, two and six steps (drawn by a
// small host window, as a screen's paint handler draws it),
// CTxPictureControl at its picture's size, stretched and without a picture,
// CTxPersonalizationImage in its looks, and CTxSupportIcon with and without
// its link. Pictures come from the program's image folder.

#include "controls/tx_library.h"
#include "controls/tx_messages.h"
#include "controls/tx_progress.h"
#include "controls/tx_tiles.h"
#include "tools/controlsgallery/gallery.h"

using namespace ui;

namespace gallery {

namespace {

// The step indicator has no window: this one paints it on the page's grey.
class StepsHost : public Window {
 public:
  // Public because addStepIndicators fills it in from outside, and a member so that it lives
  // exactly as long as the window that draws it.
  CTxSequenceIndicator steps;

 protected:
  // The fill has to come before Draw, or it would cover the steps.
  void OnPaint(Painter& p) override {
    p.FillSolidRect(GetClientRect(), kPageColor);
    steps.Draw(p);
  }
};

// Lays the four bars out two by two: i % 2 picks the column and i / 2 the row. Bar 3 lands at x =
// 24 + 316 = 340 and y = 56 + 57 = 113, so it ends at 143, just above the next heading at 150.
void addProgressBars(Page& page) {
  page.Heading("CTxProgressCtrl", Point(24, 8));
  const struct {
    const char* caption;
    int percent;
    int then;  // a second value, -1 for none
  } bars[] = {
      {"0 %: no bar once repainted", 0, -1},
      {"35 %", 35, -1},
      {"100 %: complete", 100, -1},
      {"100 %, then 40 %: stays complete", 100, 40},
  };
  for (int i = 0; i < 4; ++i) {
    const Rect r = Rect::FromXYWH(24 + (i % 2) * 316, 56 + (i / 2) * 57, 300, 30);
    auto& bar = page.Add<CTxProgressCtrl>(bars[i].caption, r);
    bar.Create(kTxProgressClass, "", WS_CHILD | WS_VISIBLE, r, &page, 0);
    bar.SetProgress(bars[i].percent);
    // The second value follows at once, so the 100 % bar is asked to go back to 40 % and shows
    // that it stays complete. The test is >= 0 because 0 would be a valid second value.
    if (bars[i].then >= 0) bar.SetProgress(bars[i].then);
  }
}

// Stacks the rows 63 px apart, at y = 198, 261, 324 and 387; the last ends at 423, clear of the
// support heading at 452. A row's count may not exceed the six captions.
void addStepIndicators(Page& page) {
  page.Heading("CTxSequenceIndicator", Point(24, 150));
  const char* const captions[] = {"Reports", "Options", "Time frame", "Target", "Auto-save", "Create"};
  const struct {
    const char* caption;
    UINT count;
    int length;
    int current;
  } rows[] = {
      {"Six steps, the first current", 6, 600, 0},
      {"Six steps, step 4 current; a long caption wraps", 6, 600, 3},
      {"Two steps, the second current", 2, 300, 1},
      {"One step", 1, 300, 0},
  };
  int y = 198;
  for (const auto& row : rows) {
    // Two pixels wider than the indicator: with its start at x = 1, a length of 600 in a window of
    // 602 leaves one pixel free at either end.
    const Rect r = Rect::FromXYWH(24, y, row.length + 2, 36);
    auto& host = page.Add<StepsHost>(row.caption, r);
    host.Create("", "", WS_CHILD | WS_VISIBLE, r, &page, 0);
    host.steps.Init(row.count, 36, 20, row.length, Point(1, 0), 0xB2E8D9, 0xF8F8F8, 0x229E77, 0x989898, 0xDEDEDE);
    for (UINT i = 0; i < row.count; ++i) host.steps.SetString(i, captions[i]);
    // Positions count from 0, so 3 is step 4. Only the second row matches, and its "Target" is
    // replaced by a caption long enough to wrap. A new row with current 3 would get this text too,
    // and needs at least four steps.
    if (row.current == 3) host.steps.SetString(3, "Glucose target range");
    host.steps.SetPosition(row.current);
    y += 36 + 27;
  }
}

void addSupportIcons(Page& page) {
  page.Heading("CTxSupportIcon", Point(24, 452));
  const struct {
    const char* caption;
    int x;
    int showLink;
    int topLine;
  } icons[] = {{"With its link", 24, 1, 0}, {"Without a link, with the top line", 340, 0, 1}};
  for (const auto& i : icons) {
    const Rect r = Rect::FromXYWH(i.x, 500, 300, 130);
    auto& icon = page.Add<CTxSupportIcon>(i.caption, r);
    icon.Create(kTxSupportIconClass, "", WS_CHILD | WS_VISIBLE, r, &page, 0);
    // Both icons get the same text, link and address; the top line and the showLink flag in
    // RefreshDetails make the difference.
    icon.SetTitle("Need help?", i.topLine);
    icon.SetInformation("The user's guide explains every screen of the program.");
    icon.SetLinkText("Guide");
    icon.SetURL("https://www.example.com/support");
    icon.RefreshDetails(tx::GetImagePath("SupportIcon.png"), i.showLink);
  }
}

void addPictures(Page& page) {
  page.Heading("CTxPictureControl", Point(660, 8));
  const std::string butterfly = tx::GetImagePath("butterfly.png");
  const struct {
    const char* caption;
    // The control is created from the first rect, while page.Add gets the second. Rect takes left,
    // top, right and bottom, so Rect(660, 56, 0, 0) gives a corner but no usable size, and the
    // size expected on screen has to be written out in shown.
    Rect created, shown;
    std::string picture;
  } pictures[] = {
      {"Own size", Rect(660, 56, 0, 0), Rect::FromXYWH(660, 56, 50, 50), butterfly},
      {"Stretched", Rect::FromXYWH(740, 56, 110, 50), Rect::FromXYWH(740, 56, 110, 50), butterfly},
      {"No picture: 1 x 1", Rect(880, 56, 0, 0), Rect::FromXYWH(880, 56, 1, 1), tx::GetImagePath("none.png")},
  };
  UINT id = 700;
  for (const auto& pic : pictures) {
    auto& control = page.Add<CTxPictureControl>(pic.caption, pic.shown);
    control.CreatePictureControl(pic.created, &page, 1, id++);
    control.SetImageFilePath(pic.picture);
  }
}

void addTiles(Page& page) {
  page.Heading("CTxPersonalizationImage", Point(660, 126));
  const std::string mark = tx::GetImagePath("psok.png");
  const std::string report = tx::GetImagePath("rp1.png");
  const struct {
    const char* caption;
    Point at;
    std::string picture;
    int selected, hovered;
    const char* centre;
  } tiles[] = {
      {"Normal", Point(660, 174), report, 0, 0, ""},
      {"Selected", Point(770, 174), report, 1, 0, ""},
      {"Under the pointer", Point(880, 174), report, 0, 1, ""},
      {"Toggle, centre text", Point(660, 308), tx::GetImagePath("rp3.png"), 1, 0, "Logbook"},
  };
  UINT id = 800;
  for (const auto& t : tiles) {
    // CreateImage is passed only the corner, so the 96 x 96 size here informs the page and does
    // not size the tile.
    auto& tile = page.Add<CTxPersonalizationImage>(t.caption, Rect::FromXYWH(t.at.x, t.at.y, 96, 96));
    tile.CreateImage(t.at.x, t.at.y, t.picture, mark, &page, id++, 0, 0, 0);
    tile.SetState(t.selected);
    // An empty centre text leaves the tile in its plain form; only the "Logbook" tile is switched
    // to report preferences.
    if (*t.centre) {
      tile.SetAsReportPreferences(1);
      tile.SetTextInCenter(t.centre, 0);
    }
    // No real pointer rests on the tile, so the hover message is sent by hand, with a point just
    // inside its top left corner.
    if (t.hovered) tile.SendMessage(WM_MOUSEHOVER, 0, MAKELPARAM(5, 5));
  }
  // A home-screen picture with its strip: the name, and the edit link on a blue band.
  auto& home = page.Add<CTxPersonalizationImage>("Strip on a blue band", Rect::FromXYWH(790, 308, 178, 183));
  // Carries on the tiles' numbering: they took 800 to 803, so this one gets 804.
  home.CreateImage(790, 308, tx::GetImagePath("hs1.JPG"), mark, &page, id++, 0, 0, 0);
  home.SetPopupInfo("Pattern 1", "Edit");
  home.FillColorAtBottom(1);
  home.SetState(1);
}

}  // namespace

// The groups use fixed coordinates and do not depend on one another: bars, steps and support icons
// on the left, ending at x = 640, pictures and tiles from 660 on.
void BuildProgressPage(Page& page, const std::string&) {
  addProgressBars(page);
  addStepIndicators(page);
  addSupportIcons(page);
  addPictures(page);
  addTiles(page);
}

}  // namespace gallery
