#pragma once
// The home-screen picture chooser ("MeterExtrasHomeScreen", meter screen 9,
// menu item 1535): 18 picture tiles, the default picture, sixteen built-in
// pictures of the image folder ("hs1.JPG" ... "hs16.JPG", "hs.JPG" standing
// in for a missing one) and the custom picture. The custom tile opens the
// cropping dialog; its crop becomes the meter's 16-grey custom picture.
//
// Files in the shared data folder: "hs17.bmp" holds the custom picture (the
// record's picture when the chooser opens, the crop after a crop, a copy of
// "hs.JPG" while there is none); "hs18.bmp" is the copy the cropping dialog
// opens with (left in place); "hs19.bmp" the scratch file of the grey
// conversion. A conversion that fails leaves the previous "hs17.bmp".
//
// The View edits the screen host's record only when it stores: `theme`
// (picture index: 0 custom, 1-16 built-in, 17 default) and, for the custom
// picture, `customPictureSize`/`customPicture` (the grey bitmap's bytes). A
// save sends change code 18 (and 20 first for a custom picture), then
// re-reads the meter with codes 19 and 17. A custom picture that cannot be
// stored sends nothing: the user is told and the change stays unsaved. A
// save the meter refuses is told too, and the tiles show the meter's picture
// again. Only a picture that differs from the record's counts as a change.

#include <string>

#include "app/host/screen_plugs.h"
#include "app/screens/editor_ask.h"
#include "app/screens/screen_view.h"
#include "controls/tx_guided_dlg.h"
#include "controls/tx_static.h"
#include "controls/tx_tiles.h"

inline constexpr int kHomePictureCount = 18;
inline constexpr ui::UINT kHomeTileBase = 900023;            // + picture index
inline constexpr ui::UINT kHomeCustomTile = kHomeTileBase;   // index 0
inline constexpr ui::UINT kHomeDefaultTile = kHomeTileBase + 17;
inline constexpr int kHomeSaveCodes[] = {20, 18};  // 20 only for a custom picture
inline constexpr int kHomeReReadCodes[] = {19, 17};

// Whether the image folder holds "hs<n>.JPG" (any letter case).
int PictureFileExists(int n);
// Copies "hs17.bmp" over "hs18.bmp" in the shared data folder; the
// "hs18.bmp" path.
std::string CopyCustomPictureForEditing();
// The picture file source as the meter's 16-grey bitmap at destination
// (written as a 24-bit bitmap, then ConvertToGrayBitmap); false, with no
// destination file left, when the source cannot be read or a step fails.
bool ReencodeAsBitmap(const std::string& source, const std::string& destination);
// Rewrites a 24- or 32-bit bitmap file as the meter's 16-grey bitmap (118
// bytes of headers and palette, palette entry i = 17 x i, two pixels a byte
// with the left one high, rows padded to 4 bytes in the file's own order,
// width and height fields kept); 1 written, 0 (file unchanged) for a file
// that cannot be read, is no bitmap or has another depth.
int ConvertToGrayBitmap(const std::string& path);

class CMeterExtrasHomeScreenView : public CScreenView, public CEditorLeave, public CEditorRecordSaver {
 public:
  CMeterExtrasHomeScreenView() = default;
  ~CMeterExtrasHomeScreenView() override;

  // Selects the record's picture (when the host has meter data).
  void ShowSelectedPicture();
  // The selection into the host's record: 1 stored; 0 when the custom
  // picture file is missing, unreadable or too large (record unchanged).
  int StorePicture();
  // Sends the record (codes 20 and 18, or 18), then the re-read (19, 17);
  // the save's result.
  int SaveToMeter();
  // The record's custom picture as "hs17.bmp"; 1 written, 0 when the record
  // holds none or the file cannot be written.
  int WritePictureFile();
  // The custom tile as holding a picture: no centre text, its edit link.
  void MarkCustomPicturePresent();
  // The tiles as the record has them: "hs17.bmp" and the custom tile hold the
  // record's custom picture (or the default one) again, and the record's
  // picture is selected.
  void ShowMetersPicture();
  int CanLeave(int saveNoAsk, int discard) override;
  int SaveFromStatusBar() override;

  CTxPersonalizationImage* Tile(ui::UINT id);
  CTxGuidedDlg* panel() const { return panel_; }
  CTxStaticWnd& title() { return title_; }
  // 1 while the screen holds a change the meter does not have: another
  // picture chosen than the record's, or a crop that differs from the
  // record's custom picture. (A crop cancelled, a tile chosen again or a
  // save the meter refused leave none.)
  int dirty() const;
  ui::UINT selection() const { return selection_; }
  int noCustomPicture() const { return noCustomPicture_; }

  ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;

 protected:
  int OnCreate(const ui::CREATESTRUCT& cs) override;

 private:
  void OnPictureClicked(ui::UINT id);
  void OnEditCustomPicture(ui::UINT id);
  // Area 1 title, 2 subtitle, 3 picture panel.
  ui::Rect LayoutArea(int kind);
  void buildTiles();
  // "hs17.bmp" as the record's custom picture, else as a copy of the default
  // picture (then noCustomPicture_ is 1).
  void ResetCustomPictureFile();
  void tellStoreFailed(int messageText);
  // Stores and sends the selection: -1 when it could not be stored (the
  // user was told, nothing sent), else SaveToMeter's result.
  int saveChanges();

  CTxGuidedDlg* panel_ = nullptr;  // deletes itself with its window
  CTxStaticWnd title_;
  CTxStaticWnd subtitle_;
  CTxPersonalizationImage tiles_[kHomePictureCount];
  ui::UINT selection_ = 0;
  int noCustomPicture_ = 1;
  int editRequested_ = 0;
  int baseline_ = 0;
};

class CMeterExtrasHomeScreenModel : public CScreenModel {
 public:
  using CScreenModel::CScreenModel;
  // The view at the form's place over the host's full height; null when it
  // could not be made.
  CMeterExtrasHomeScreenView* CreateView();
};
