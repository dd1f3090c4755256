// The page of the entry controls: CTxEdit with the program's border pictures
// in each of its looks, and CTxComboCtrl closed in each state and open. The
// open list is a window of its own above the page; the page shows a picture
// of it drawn by the list's own paint, so that the page's snapshot has it.

#include "controls/tx_dropdown.h"
#include "controls/tx_edit.h"
#include "controls/tx_library.h"
#include "tools/controlsgallery/gallery.h"

using namespace ui;

namespace gallery {

namespace {

// Leaves room for the caption above the next control; the picture of the open list also uses it to
// find its way back to the combo's bottom edge.
constexpr int kGap = 27;

// Shows a picture (the open list as it paints itself).
class PictureWindow : public Window {
 public:
  // Set before the window is created, so that its first paint already has the picture.
  Image picture;

 protected:
  void OnPaint(Painter& p) override { p.DrawImage(picture, 0, 0); }
};

// y is both input and result: the edit is made at y, then y moves to kGap below its actual bottom
// edge, ready for the next call. The returned reference stays valid as long as the page, which
// owns the control.
CTxEdit& addEdit(Page& page, const std::string& caption, int x, int& y, UINT id, int rightAligned = 0) {
  const Rect r = Rect::FromXYWH(x, y, 300, 32);
  auto& edit = page.Add<CTxEdit>(caption, r);
  edit.CreateCtrl(r, &page, id, rightAligned);
  edit.SetImage(tx::GetImagePath("top.png"), tx::GetImagePath("bottom.png"), tx::GetImagePath("left.png"),
                tx::GetImagePath("right.png"));
  y = edit.GetRectInParent().bottom + kGap;
  return edit;
}

void addEdits(Page& page) {
  const int x = 24;
  int y = 56;
  UINT id = 700;
  page.Heading("CTxEdit", Point(x, 8));

  CTxEdit& hinted = addEdit(page, "Empty and unfocused: the hint in thin italics", x, y, id++);
  hinted.SetHintedText("First name");
  hinted.EnableHintedText(1);

  addEdit(page, "A name typed (letters beyond Latin-1 too)", x, y, id++).SetText("Małgorzata Şahin");

  CTxEdit& number = addEdit(page, "Number mode: 12 typed, then left: 12.0", x, y, id++);
  number.SetValidation(CTxEdit::kDecimal, 5);
  number.SetText("12");
  // No real focus moves on the page, so the message is sent by hand to make the edit finish its
  // number as it does when the user leaves it.
  number.SendMessage(WM_KILLFOCUS);

  CTxEdit& error = addEdit(page, "Error look: SetErrorState(TRUE), red", x, y, id++);
  error.SetValidation(CTxEdit::kDate, 10);
  error.SetText("31/02/2024");
  // The red look is switched on directly; it does not depend on the edit finding that 31 February
  // does not exist.
  error.SetErrorState(1);

  CTxEdit& disabled = addEdit(page, "SetState(FALSE): grey 0x9A9A9A", x, y, id++);
  disabled.SetText("Serial 4711");
  disabled.SetState(0);

  CTxEdit& readOnly = addEdit(page, "Read-only", x, y, id++);
  readOnly.SetText("Takes no keys");
  readOnly.SetReadOnly(1);

  CTxEdit& bold = addEdit(page, "SetEditFont(20, bold)", x, y, id++);
  bold.SetEditFont(20, FW_BOLD);
  bold.SetText("Code 12345");

  addEdit(page, "Right-aligned", x, y, id++, 1).SetText("250");
}

CTxComboCtrl& addCombo(Page& page, const std::string& caption, const std::string& picture, int x, int& y, UINT id,
                       const std::string& defaultText) {
  const Rect r = Rect::FromXYWH(x, y, 260, 32);
  auto& combo = page.Add<CTxComboCtrl>(caption, r);
  combo.CreateComboCtrl(tx::GetImagePath(picture), r, &page, id, defaultText);
  // Inserting at the current count appends, so the rows keep this order and have the indexes 0 to
  // 3.
  for (const char* meal : {"Before breakfast", "After breakfast", "Before lunch", "After lunch"})
    combo.InsertString(combo.GetCount(), meal, true);
  y = combo.GetRectInParent().bottom + kGap;
  return combo;
}

void addCombos(Page& page) {
  const int x = 400;
  int y = 56;
  UINT id = 800;
  page.Heading("CTxComboCtrl", Point(x, 8));

  addCombo(page, "Nothing chosen: the default text", "dropdownbutton.png", x, y, id++, "Choose a time");
  addCombo(page, "A row chosen (SetSelection)", "dropdownbutton.png", x, y, id++, "Choose a time").SetSelection(2);

  CTxComboCtrl& cut = addCombo(page, "Too long: cut by characters, \"...\"", "dropdownbutton.png", x, y, id++, "");
  // Goes in before the four meals, so index 0 below selects this long text.
  cut.InsertString(0, "Przed śniadaniem, zaraz po przebudzeniu", false);
  cut.SetSelection(0);

  addCombo(page, "SetState(FALSE): grey text", "dropdownbutton.png", x, y, id++, "Choose a time").SetState(0);
  addCombo(page, "Small button picture, 18 bold", "dropdownbtn_small.png", x, y, id++, "7 days")
      .SetCtrlFont(18, FW_BOLD);

  // Open: a row chosen (its check mark) and the pointer over another.
  CTxComboCtrl& open = addCombo(page, "Open: row 2 chosen, the pointer on row 3", "dropdownbutton.png", x, y, id++,
                                "Choose a time");
  open.SetSelection(1);
  CTxListCtrl& list = open.GetListCtrl();
  // The list is a window of its own, so it is placed in screen coordinates, just under the combo
  // and as wide.
  const Rect b = open.GetWindowRect();
  list.Place(Rect(b.left, b.bottom + 1, b.right, b.bottom + list.GetTotalHeight()));
  // Stands in for the pointer. Rows count from 0, so index 2 is the caption's row 3 and the
  // selected index 1 its row 2.
  list.SetHotItem(2);
  const Rect size = list.GetClientRect();
  ImagePainter p(size.Width(), size.Height());
  // The list paints into the off-screen picture, background first. The cast to Painter* comes
  // before the cast to an integer because the receiver turns the number back into a base pointer,
  // which need not equal the address of the derived object.
  list.SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(static_cast<Painter*>(&p)));
  list.SendMessage(WM_PAINT, reinterpret_cast<WPARAM>(static_cast<Painter*>(&p)));
  // Cleared once the picture is taken, so the real list does not keep a highlighted row.
  list.SetHotItem(-1);
  // addCombo left y at the combo's bottom plus kGap, so this is one pixel below the combo, where
  // the open list would hang.
  const Rect shown = Rect::FromXYWH(x, y - kGap + 1, size.Width(), size.Height());
  auto& picture = page.Add<PictureWindow>("", shown);
  picture.picture = p.GetImage();
  picture.Create("", "", WS_CHILD | WS_VISIBLE, shown, &page);
}

}  // namespace

void BuildEntryPage(Page& page, const std::string&) {
  addEdits(page);
  addCombos(page);
}

}  // namespace gallery
