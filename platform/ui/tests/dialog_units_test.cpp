// Dialog units: the base units of the 8-point dialog font, MapDialogRect,
// and a template given in dialog units.

#include "platform/ui/tests/test_support.h"

namespace uitest {
namespace {

TEST(DialogUnits, BaseUnitsOfTheDialogFontAndMapping) {
  // The 8-point dialog font has Win32's 8-point base units.
  EXPECT_EQ(GetDialogBaseUnits(Font::DefaultGui()), Size(6, 13));
  EXPECT_EQ(GetDialogBaseUnits(Font::FromPointSize("Arial", 80)), Size(6, 13));
  // A larger font has larger units.
  const Size big = GetDialogBaseUnits(Font::FromPointSize("Arial", 120));
  EXPECT_GT(big.cx, 6);
  EXPECT_GT(big.cy, 13);

  struct Case {
    Rect units;
    Rect pixels;
  } cases[] = {
      {Rect(0, 0, 4, 8), Rect(0, 0, 6, 13)},
      {Rect(7, 7, 57, 21), Rect(11, 11, 86, 34)},   // halves round as MulDiv does
      {Rect(-4, -8, 0, 0), Rect(-6, -13, 0, 0)},
      {Rect(0, 0, 186, 95), Rect(0, 0, 279, 154)},
  };
  for (const Case& c : cases) EXPECT_EQ(MapDialogRect(c.units, Size(6, 13)), c.pixels);
}

class UnitsDialog : public Dialog {
 public:
  using Dialog::Dialog;
  Static label;
  Edit edit;
  Button ok;

 protected:
  bool OnInitDialog() override {
    Rect r(7, 7, 120, 17);
    MapDialogRect(&r);
    label.Create("Name of the patient:", WS_VISIBLE, r, this);
    r = Rect(7, 20, 179, 34);
    MapDialogRect(&r);
    edit.Create(WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, r, this, 100);
    r = Rect(129, 74, 179, 88);
    MapDialogRect(&r);
    ok.Create("OK", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, r, this, IDOK);
    for (Window* w : {static_cast<Window*>(&label), static_cast<Window*>(&edit), static_cast<Window*>(&ok)})
      w->SetFont(GetTemplate().font, false);
    return true;
  }
};

TEST_F(UiTest, ATemplateInDialogUnitsIsLaidOutInPixels) {
  DialogTemplate t;
  t.dialogUnits = true;
  t.rect = Rect(0, 0, 186, 95);
  t.style = WS_POPUP | WS_VISIBLE;
  t.title = "Patient";
  UnitsDialog d(t);
  ASSERT_TRUE(d.Create(t, nullptr));
  EXPECT_EQ(d.GetWindowRect().GetSize(), Size(279, 154));
  EXPECT_EQ(d.edit.GetWindowRect().GetSize(), Size(258, 22));
  EXPECT_EQ(d.ok.GetWindowRect().GetSize(), Size(75, 23));
  d.UpdateWindow();
  std::string err;
  EXPECT_TRUE(ui.SaveSnapshot(d, "ui-dialog-units.png", &err)) << err;
}

}  // namespace
}  // namespace uitest
