// The page of the guided form panel: a filled form built on its grid
// (headings, edit boxes, a drop-down list, a radio group, a check box, push
// buttons, the error line, grey lines and a triangle, the caption with its
// sub-caption and the edit-option link), the same panel highlighted, and the
// flat grey card. The panels delete themselves with the page's window.

#include "controls/tx_gradient_button.h"
#include "controls/tx_guided_dlg.h"
#include "controls/tx_library.h"
#include "tools/controlsgallery/gallery.h"

using namespace ui;

namespace gallery {

namespace {

constexpr COLORREF kCardWhite = RGB(255, 255, 255);

DialogTemplate formTemplate(Rect r) {
  DialogTemplate t;
  t.rect = r;
  t.style = WS_POPUP | WS_BORDER | WS_SYSMENU | WS_VISIBLE;
  return t;
}

// A screen's form: the screen's own push buttons live with it.
class ProfileForm : public CTxGuidedDlg {
 public:
  using CTxGuidedDlg::CTxGuidedDlg;
  CTxGradiantButton save, cancel;
};

template <typename Panel = CTxGuidedDlg>
Panel* makePanel(Page& page, Rect r, UINT templateId) {
  auto* panel = new Panel(templateId, nullptr, formTemplate(r));
  panel->CreateContainer(page);
  if (panel->GetSafeHwnd()) return panel;
  delete panel;
  return nullptr;
}

// A profile form on a grid of nine rows and two 40 % columns (the first
// row is the caption's).
void fillForm(ProfileForm& form, UINT firstId) {
  UINT id = firstId;
  form.SetSetting(0, 9, eTwoSections);
  form.SetCaption("Profile", 0x05AE78);
  form.SetSubCaption("  (all fields optional)", RGB(0x7D, 0x7D, 0x7D));
  form.SetEditOption("Edit", id++, RGB(0x00, 0x8C, 0x5F), 15, FW_NORMAL);

  form.AddHeading("First name", "Arial", 15, FW_BOLD, 2, eFirstSection, id++, 0, 1, 0, 8);
  form.AddEditCtrl("First name", 3, eFirstSection, id, false);
  if (auto* first = dynamic_cast<CTxEdit*>(form.GetControl(id++))) first->SetText("Anna");
  form.AddHeading("Last name", "Arial", 15, FW_BOLD, 2, eSecondSection, id++, 0, 1, 0, 8);
  form.AddEditCtrl("Last name", 3, eSecondSection, id++, false);

  form.AddHeading("Glucose units", "Arial", 15, FW_BOLD, 4, eFirstSection, id++, 0, 1, 0, 8);
  const std::string selected = tx::GetImagePath("Radio_Btn_Selected_WithoutBG.png");
  const std::string idle = tx::GetImagePath("Radio_Btn_Idle_WithoutBG.png");
  const char* units[] = {"mg/dL", "mmol/L", "Both"};
  const UINT firstRadio = id;
  for (int i = 0; i < 3; ++i)
    form.AddRadioCtrl(units[i], selected, idle, 5, eFirstSection, kCardWhite, 15, "Arial", FW_NORMAL, id++, 10, i > 0,
                      false, 0.0f, 0, 0, 0);
  if (auto* first = dynamic_cast<CTxRadioCtrl*>(form.GetControl(firstRadio))) first->SetState(1);

  form.AddHeading("Meal", "Arial", 15, FW_BOLD, 6, eFirstSection, id++, 0, 1, 0, 8);
  const std::string meals[] = {"Before breakfast", "After breakfast", "Before lunch"};
  form.AddDropDownCtrl(meals, 3, 7, eFirstSection, id, 0, 0);
  if (auto* meal = dynamic_cast<CTxComboCtrl*>(form.GetControl(id))) meal->SetSelection(1);
  ++id;
  form.AddCheckBoxCtrl("Remind me", 7, eSecondSection, kCardWhite, id++, false, false);

  form.AddErrorCtrl("Enter a last name of 12 letters at most.", 420, 8, eFirstSection, id++, 0.0f, 0, 0, 1);

  // The screen's own buttons on the form.
  Rect r;
  form.GetLocation(r, 9, eSecondSection, 1);
  form.save.CreateButtonControl("Save", Rect::FromXYWH(r.left, r.top, 90, 33), &form, id++, 0, 0);
  form.cancel.CreateButtonControl("Cancel", Rect::FromXYWH(r.left + 100, r.top, 90, 33), &form, id++, 0, 0);

  const Rect client = form.GetClientRect();
  form.AddLine(Point(20, 40), Point(client.right - 20, 40));
  form.AddTriangle(Point(client.right - 20, 46), Point(client.right - 20, 86), Point(client.right - 60, 46));
}

}  // namespace

void BuildGuidedPage(Page& page, const std::string&) {
  page.Heading("CTxGuidedDlg: a form on its grid", Point(24, 8));
  if (auto* form = makePanel<ProfileForm>(page, Rect::FromXYWH(24, 40, 560, 560), 101)) fillForm(*form, 1000);

  page.Heading("Highlighted (edit-option link clicked)", Point(620, 8));
  if (CTxGuidedDlg* lit = makePanel(page, Rect::FromXYWH(620, 40, 340, 200), 101)) {
    lit->SetSetting(0, 3, eOneSection);
    lit->SetCaption("Meal targets", 0x05AE78);
    lit->SetEditOption("Edit", 2001, RGB(0x00, 0x8C, 0x5F), 15, FW_NORMAL);
    lit->AddHeading("Before meal: 70 - 130 mg/dL", "Arial", 15, FW_NORMAL, 2, eFirstSection, 2002, 0, 1, 0, 0);
    lit->SetHighlight(true);
  }

  page.Heading("SetSameColor: flat grey, caption filled", Point(620, 280));
  if (CTxGuidedDlg* flat = makePanel(page, Rect::FromXYWH(620, 312, 340, 200), 101)) {
    flat->SetSameColor();
    flat->SetCaptionBackgroundFill(RGB(0xDD, 0xEE, 0xDD));
    flat->SetCaption("Reminders", 0x05AE78);
    flat->SetSubCaption("  3 set", RGB(0x7D, 0x7D, 0x7D));
    flat->AddLine(Point(20, 60), Point(320, 60));
  }
}

}  // namespace gallery
