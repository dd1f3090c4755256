#pragma once
// The six report tiles of the screens that choose reports (the create-reports
// page, the report-set screen and the wizard's report step): one picture tile
// per report kind with its caption under it. A selected tile's caption is
// gold, an unselected one grey. Each screen gives the tiles its own ids and
// places; the kinds, pictures and captions are the same everywhere.

#include <array>
#include <cstdint>
#include <string>

#include "controls/tx_static.h"
#include "controls/tx_tiles.h"
#include "shell/report_settings.h"

namespace reporttiles {

inline constexpr size_t kCount = 6;
inline constexpr size_t kDaily = 3;  // places of the tiles with a pop-up
inline constexpr size_t kMeal = 4;
// The report kinds in tile order: snapshot, modal day, logbook, daily
// statistics, meal event, meter settings.
inline constexpr int32_t kKinds[kCount] = {kReportSnapshot,        kReportModalDay,  kReportLogBook,
                                           kReportDailyStatistics, kReportMealEvent, kReportMeterSettings};
inline constexpr int kCaptionTexts[kCount] = {1276, 1184, 1157, 1071, 1168, 1175};
inline constexpr ui::COLORREF kChosenGold = 0xDDB05A;

// A picture of the image folder.
std::string Image(const char* name);
// The tile's plain picture ("rp1.png" ...) and, for the daily-statistics
// and meal-event tiles, the one they show once their pop-up is confirmed
// (other places: the plain one).
std::string TileImage(size_t place);
std::string ConfirmedImage(size_t place);

}  // namespace reporttiles

class CReportTileSet {
 public:
  using Ids = std::array<ui::UINT, reporttiles::kCount>;
  explicit CReportTileSet(const Ids& ids) : ids_(ids) {}

  // The tile at that place under parent at (x, y): its picture, the mark of
  // a selected tile, a click toggling it. False when it could not be made.
  bool CreateTile(size_t place, ui::Window& parent, int x, int y);
  // The tile's caption (its text, grey, centred, read-only) in rect.
  bool CreateCaption(size_t place, ui::Window& parent, const ui::Rect& rect, ui::UINT id, int height = 15);

  // The place of a tile id, -1 for another id.
  int Index(ui::UINT id) const;
  // The tile or caption of that id (or place) once built, else null.
  CTxPersonalizationImage* Tile(ui::UINT id);
  CTxStatic* Caption(ui::UINT id);
  CTxPersonalizationImage* At(size_t place) { return built_[place] ? &tiles_[place] : nullptr; }
  // Built and selected.
  bool Chosen(size_t place) const { return built_[place] && tiles_[place].GetState() != 0; }
  // The place of a report kind, -1 for another kind.
  static int PlaceOfKind(int32_t kind);

  // The caption's colour from its tile's state.
  void ColourCaption(ui::UINT id);
  // The tile selected and its caption coloured.
  void Select(ui::UINT id);
  // The tile cleared and its caption coloured.
  void Deselect(ui::UINT id);
  // The tile's plain picture again, its info line hidden (a pop-up tile
  // clicked again).
  void ShowPlain(ui::UINT id);
  // The tile's confirmed picture with its info line (white texts on a band
  // of their own, so that they read over the picture); the caption coloured
  // by the tile's state.
  void ShowConfirmed(ui::UINT id, const std::string& info, const std::string& edit);
  // A confirmed pop-up tile with the edit link and no info text.
  void ShowEditable(ui::UINT id);
  // The daily-statistics tile selected and confirmed with its day count
  // and, when editable, the edit link.
  void ShowDayCount(ui::UINT id, int days, bool editable);

 private:
  Ids ids_;
  std::array<CTxPersonalizationImage, reporttiles::kCount> tiles_;
  std::array<CTxStatic, reporttiles::kCount> captions_;
  std::array<bool, reporttiles::kCount> built_ {};
};
