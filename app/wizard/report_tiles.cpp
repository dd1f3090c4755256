/*
 * Keeps the six report tiles and their captions in step for the screens that choose reports. A
 * screen builds them with CreateTile and CreateCaption and then addresses them by its own tile
 * ids, which Index turns into a place shared by the id, tile, caption and built arrays. built_
 * guards the lookups, so calls for an unknown id or an unbuilt tile do nothing. Caption colour
 * follows the tile's state, so the state has to be set before ColourCaption runs.
 */
#include "app/wizard/report_tiles.h"

#include <algorithm>

#include "app/wizard/report_screen_kit.h"
#include "shell/app_config.h"
#include "shell/checked_format.h"

namespace reporttiles {

namespace {
constexpr int kTextEdit = 1090;
constexpr int kTextDayCount = 1754;
}  // namespace

// No separator is added, so the configured path must already end with one.
std::string Image(const char* name) { return GetAppConfigPath("imagePath") + name; }

std::string TileImage(size_t place) {
  static constexpr const char* kImages[kCount] = {"rp1.png", "rp2.png", "rp3.png", "rp4.png", "rp5.png", "rp6.png"};
  // The place is not checked here; it must be below kCount.
  return Image(kImages[place]);
}

std::string ConfirmedImage(size_t place) {
  if (place == kDaily) return Image("rp4_s.png");
  if (place == kMeal) return Image("rp5_s.png");
  return TileImage(place);
}

}  // namespace reporttiles

using namespace reporttiles;

bool CReportTileSet::CreateTile(size_t place, ui::Window& parent, int x, int y) {
  if (place >= kCount) return false;
  if (!tiles_[place].CreateImage(x, y, TileImage(place), Image("psok.png"), &parent, ids_[place], 0, 0, 0))
    return false;
  // Set after the picture was made, so a failed tile stays hidden from At, Tile, Caption and
  // Chosen.
  built_[place] = true;
  tiles_[place].SetAsReportPreferences(1);
  return true;
}

bool CReportTileSet::CreateCaption(size_t place, ui::Window& parent, const ui::Rect& rect, ui::UINT id, int height) {
  if (place >= kCount) return false;
  CTxStatic& caption = captions_[place];
  if (!caption.CreateStaticControl(GetLocalizedString(kCaptionTexts[place]), rect, &parent, id, 0u)) return false;
  caption.SetFontColor(height, "Arial", reportkit::kGrey, 400, true, 0, 1);
  caption.SetReadOnly(true);
  // A caption of one long word (German "Messgeräteinstellungen") cannot
  // wrap: a smaller font first, down to 12 px, then a place as wide as the
  // word, still centred under the tile and within the panel.
  int needed = caption.GetTextSize().cx + 4;
  // With the default height of 15 this tries 14, 13 and 12, and stops as soon as the text fits.
  for (int h = height - 1; needed > rect.Width() && h >= 12; --h) {
    caption.SetFontColor(h, "Arial", reportkit::kGrey, 400, true, 0, 1);
    needed = caption.GetTextSize().cx + 4;
  }
  if (needed > rect.Width()) {
    const int panel = parent.GetClientRect().Width();
    // Half of the excess goes to the left. In a panel 290 wide, a rect from 138 to 282 (144 wide)
    // and a word needing 164 give left 128, which the next line pulls back to 126 so that the
    // caption ends at 290. A word wider than the panel starts at 0 and is cut to the panel's
    // width.
    int left = rect.left - (needed - rect.Width()) / 2;
    left = std::max(0, std::min(left, panel - needed));
    caption.MoveWindow(ui::Rect(left, rect.top, left + std::min(needed, panel), rect.bottom), true);
  }
  return true;
}

int CReportTileSet::Index(ui::UINT id) const {
  for (size_t i = 0; i < kCount; ++i)
    if (ids_[i] == id) return static_cast<int>(i);
  return -1;
}

int CReportTileSet::PlaceOfKind(int32_t kind) {
  for (size_t i = 0; i < kCount; ++i)
    if (kKinds[i] == kind) return static_cast<int>(i);
  return -1;
}

CTxPersonalizationImage* CReportTileSet::Tile(ui::UINT id) {
  const int i = Index(id);
  return i >= 0 ? At(static_cast<size_t>(i)) : nullptr;
}

CTxStatic* CReportTileSet::Caption(ui::UINT id) {
  const int i = Index(id);
  return i >= 0 && built_[static_cast<size_t>(i)] ? &captions_[static_cast<size_t>(i)] : nullptr;
}

void CReportTileSet::ColourCaption(ui::UINT id) {
  CTxPersonalizationImage* tile = Tile(id);
  CTxStatic* caption = Caption(id);
  // A tile can be built while its caption could not be made, hence the test for a window.
  if (tile && caption && caption->GetSafeHwnd()) caption->SetColor(tile->GetState() ? kChosenGold : reportkit::kGrey);
}

void CReportTileSet::Select(ui::UINT id) {
  if (CTxPersonalizationImage* tile = Tile(id)) tile->SetState(1);
  ColourCaption(id);
}

void CReportTileSet::Deselect(ui::UINT id) {
  if (CTxPersonalizationImage* tile = Tile(id)) tile->SetState(0);
  ColourCaption(id);
}

void CReportTileSet::ShowPlain(ui::UINT id) {
  CTxPersonalizationImage* tile = Tile(id);
  if (!tile) return;
  // Index cannot be -1 here, because Tile has already found the id. The state and the caption
  // colour are left to the caller.
  tile->SetImage(TileImage(static_cast<size_t>(Index(id))));
  tile->ShowPopupInfo(0);
}

void CReportTileSet::ShowEditable(ui::UINT id) { ShowConfirmed(id, "", GetLocalizedString(kTextEdit)); }

void CReportTileSet::ShowDayCount(ui::UINT id, int days, bool editable) {
  CTxPersonalizationImage* tile = Tile(id);
  if (!tile) return;
  // Selected before ShowConfirmed, which colours the caption by the state; the other way round the
  // caption could stay grey.
  tile->SetState(1);
  ShowConfirmed(id, FormatLanguageText(kTextDayCount, "%d days", {days}), editable ? GetLocalizedString(kTextEdit) : "");
}

void CReportTileSet::ShowConfirmed(ui::UINT id, const std::string& info, const std::string& edit) {
  CTxPersonalizationImage* tile = Tile(id);
  if (!tile) return;
  tile->SetImage(ConfirmedImage(static_cast<size_t>(Index(id))));
  tile->FillColorAtBottom(1);
  tile->SetPopupInfo(info, edit);
  tile->Invalidate();
  ColourCaption(id);
}
