// The page of the container panels: the meter panel in its patient layout
// (clock out of sync) and its short layout (no meter), the navigator pane
// with an open group, and the status bar across the page's width.

#include "controls/tx_library.h"
#include "controls/tx_messages.h"
#include "controls/tx_meter.h"
#include "controls/tx_navigator.h"
#include "controls/tx_status_bar.h"
#include "tools/controlsgallery/gallery.h"

using namespace ui;

namespace gallery {

namespace {

// Builds one meter panel and returns a reference to it, so that the caller can chain the setter
// its layout needs: SetPatientInfo for the patient layout, SetInfo for the short one. The rect
// goes both to page.Add and into the panel's template, which keeps the two in agreement.
CTxMeter& addMeter(Page& page, const std::string& caption, Rect r, int status, CTxMeter::eMS_SETTING header) {
  auto& meter = page.Add<CTxMeter>(caption, r, tx::PanelTemplate(r), &page);
  meter.CreateContainer(page);
  meter.SetMeterStatus(status);
  meter.SetPicture(tx::GetImagePath("QV_Harlune_Meter.png"));
  meter.SetMeterHeaderStatus(header);
  return meter;
}

}  // namespace

// The page table in main.cpp calls every page builder with a scratch folder; this page draws no
// pictures of its own and leaves the argument unnamed.
void BuildPanelsPage(Page& page, const std::string&) {
  page.Heading("CTxMeter", Point(24, 8));
  addMeter(page, "Patient layout, clock out of sync", Rect::FromXYWH(24, 60, 300, 450), 1, CTxMeter::eMS_SYNCPROBLEM)
      .SetPatientInfo("Alex Sample", "4711-0815", "10:42", "12/17/2026", "Harlune", "QH1234567", "");
  addMeter(page, "Short layout, no meter", Rect::FromXYWH(344, 60, 300, 450), 0, CTxMeter::eMS_NOMETER)
      .SetInfo("Alex Sample", "Harlune Mosk with a long name", "QH1234567");

  page.Heading("CTxNavigatorPane", Point(680, 8));
  const Rect paneRect = Rect::FromXYWH(680, 60, 220, 450);
  auto& pane = page.Add<CTxNavigatorPane>("A child selected, its group open", paneRect,
                                          tx::PanelTemplate(paneRect), &page);
  pane.Create(pane.GetTemplate(), &page);
  pane.AddLinkLabel("Meter status", 1, false, 0, CTxNavigatorPane::eLEVEL_TOP, 0);
  // Link 2 is the one top-level link passed true and the one with children: 21, 22 and 23 name it
  // in their third argument.
  pane.AddLinkLabel("Meter settings", 2, true, 0, CTxNavigatorPane::eLEVEL_TOP, 0);
  pane.AddChildLinkLabel("Profile", 21, 2, 0, CTxNavigatorPane::eLEVEL_CHILD, 0);
  pane.AddChildLinkLabel("Notes and tags", 22, 2, 0, CTxNavigatorPane::eLEVEL_CHILD, 0);
  pane.AddChildLinkLabel("Reminders", 23, 2, 0, CTxNavigatorPane::eLEVEL_CHILD, 0);
  pane.AddLinkLabel("Firmware update", 3, false, 0, CTxNavigatorPane::eLEVEL_TOP, 0);
  pane.AddLinkLabel("Backup and restore", 4, false, 0, CTxNavigatorPane::eLEVEL_TOP, 0);
  // Selects child 22, "Notes and tags". It comes after the links are added, since the id has to
  // exist by then.
  pane.SendMessage(WM_TX_NOTIFYSELECTION, 0, 22);

  // The status bar fills its parent: a strip of the page's width.
  const Rect stripRect = Rect::FromXYWH(0, 580, 1000, 40);
  page.Heading("CTxStatusBar", Point(24, 530));
  auto& strip = page.Add<Window>("", stripRect);
  strip.Create("", "", WS_CHILD | WS_VISIBLE, stripRect, &page);
  // The bar's parent is the strip, not the page, so its template carries no rect; stripRect, in
  // page coordinates, is for page.Add. The strip itself was added with an empty caption, as the
  // bar brings one.
  auto& bar = page.Add<CTxStatusBar>("Buttons 2 and 3 of one size, a state picture and text", stripRect,
                                     tx::PanelTemplate(), 40, tx::GetImagePath("QV_Harlune_Meter_small.png"), &strip);
  bar.CreateContainer(strip);
  // The id given here is repeated in SetButtonCaption, so change both together.
  bar.AttachButton(CTxStatusBar::BUTTON2, "Save", 130, 32, 5200);
  bar.SetButtonCaption(CTxStatusBar::BUTTON2, "Save", 5200);
  bar.AttachButton(CTxStatusBar::BUTTON3, "Cancel", 130, 32, 5201);
  bar.SetButtonCaption(CTxStatusBar::BUTTON3, "Cancel", 5201);
  bar.AttachButton(CTxStatusBar::BUTTON1, "Details", 0, 0, 5202);
  bar.SetSameSize();
  bar.SetStateImageAndText(tx::GetImagePath("meter_connected.png"), "Meter connected");
  bar.ChangeDlgSize();
}

}  // namespace gallery
