#pragma once
// - CTxPersonalizationImage: a selectable picture tile, an owner-drawn button
//   that paints a vertical gradient, its picture framed by seven rounded
//   rings (grey, or blue while selected or under the pointer), a selection
//   mark over the picture's top-right corner while selected, an optional
//   centred text and an optional strip of two texts along its bottom edge,
//   the right-hand one a click area of its own (the edit area). A click
//   selects the tile (or flips it in toggle mode) and sends
//   WM_TX_IMAGEBTNCLICKED (tile value, new state) to the parent; a press in
//   the edit area sends WM_TX_CLICKEDITHOMESCREEN (tile value, 0) instead.
// - CTxSupportIcon: a white child window of the class "Support Icon" with a
//   picture on the left, a bold orange title right of it and, below the
//   title on one row, a bold blue link text and a dark-grey information
//   text. A click on the picture or the link opens the link target.

#include <functional>
#include <string>

#include "controls/tx_progress.h"
#include "controls/tx_static.h"
#include "platform/ui/controls/controls.h"

// ---------------------------------------------------------------------------
// CTxPersonalizationImage
class CTxPersonalizationImage : public ui::Button {
 public:
  // Makes the tile's window at (x, y): the picture (h x w, 0 for the
  // picture's own; a picture shown at a size is decoded at that size) plus
  // the mark's size, so the mark centred on the picture's top-right corner
  // fits. id is also the tile's value. Returns 0,
  // with no window, when either picture cannot be loaded or the window
  // cannot be made. asBitmap is accepted for the callers; both ways of
  // loading are the same here.
  int CreateImage(int x, int y, const std::string& picture, const std::string& mark, ui::Window* parent, ui::UINT id,
                  int h, int w, int asBitmap);
  // Selected (1) or not; repaints; sends nothing. Only once created.
  void SetState(int selected);
  int GetState() const { return selected_; }
  // Toggle mode: every click flips the state (else a click only selects).
  void SetAsReportPreferences(int toggle) { toggle_ = toggle; }
  // A new picture; repaints. Only once created.
  void SetImage(const std::string& path);
  // The strip's two texts; turns the strip on (no repaint).
  void SetPopupInfo(const std::string& info, const std::string& edit);
  void ShowPopupInfo(int show) { info_ = show; }
  // The strip's first text (shown while the strip is on).
  const std::string& GetPopupInfo() const { return infoText_; }
  // The centred text; repaints. The size has no effect.
  void SetTextInCenter(const std::string& text, int size);
  // The gradient's top and bottom colours (0xAARRGGBB); CreateImage sets its
  // defaults, so call this after it. No repaint.
  void SetGradiantColorRange(ui::Argb top, ui::Argb bottom);
  // A filled blue band under the strip's texts; no repaint.
  void FillColorAtBottom(int fill) { bottomFill_ = fill; }
  // The right and bottom edges CreateImage computed (in the parent).
  int GetWidth() const { return right_; }
  int GetHeight() const { return bottom_; }

  void DrawItem(ui::DRAWITEMSTRUCT* dis) override;
  void OnBnClicked() override;

 protected:
  void OnMouseMove(ui::UINT flags, ui::Point p) override;
  void OnMouseHover(ui::UINT flags, ui::Point p) override;
  void OnMouseLeave() override;
  void OnLButtonDown(ui::UINT flags, ui::Point p) override;

 private:
  // The font of the strip and the centre text.
  ui::Font stripFont() const;
  // The blue band of `lines` lines along the picture's bottom edge.
  static ui::Rect bandOver(const ui::Rect& picture, int lines, int lineHeight);
  void drawCentreText(ui::Painter& p, const ui::Rect& picture);
  void drawStrip(ui::Painter& p, const ui::Rect& item, const ui::Rect& picture);

  int tracking_ = 0;
  int hover_ = 0;
  int selected_ = 0;
  int toggle_ = 0;
  int info_ = 0;
  int inEdit_ = 0;
  int bottom_ = 0;
  int right_ = 0;
  ui::UINT value_ = 0;
  std::string picture_;
  std::string mark_;
  std::string infoText_;
  std::string editText_;
  std::string centreText_;
  ui::Rect editArea_;  // the edit text's place as last painted
  int pictureWidth_ = 0;
  bool shownSize_ = false;  // made at a size: the picture is decoded at it
  int bottomFill_ = 0;
  ui::Argb gradientTop_ = 0;
  ui::Argb gradientBottom_ = 0;
  int created_ = 0;
};

// ---------------------------------------------------------------------------
// CTxSupportIcon. The owner makes the window itself, then gives it its
// texts and builds it:
//   icon.Create(kTxSupportIconClass, "", WS_CHILD | WS_VISIBLE, rect, parent, 0);
//   icon.SetTitle(...); ...; icon.RefreshDetails(picturePath, showLink);
class CTxSupportIcon : public ui::Window {
 public:
  // Registers the window class (a failure is logged, and the owner's Create
  // then fails).
  CTxSupportIcon();

  // The title and whether a grey line runs along the top edge; no repaint.
  void SetTitle(const std::string& title, int topLine);
  // Kept, never shown.
  void SetHeader(const std::string& header) { header_ = header; }
  void SetInformation(const std::string& information) { information_ = information; }
  void SetLinkText(const std::string& linkText) { linkText_ = linkText; }
  // What a click opens: an http or https link (in the browser) or a document
  // file (PDF, text, RTF, HTML, ODT, DOC or DOCX, not executable; named as
  // the program spells paths, found in any letter case) with the desktop's
  // opener. Anything else, a program above all, is refused and logged when
  // clicked.
  void SetURL(const std::string& target) { target_ = target; }
  // The title label's font and colour (once it exists); the next
  // RefreshDetails sets its own again.
  void SetFontColor(int height, const std::string& face, ui::COLORREF color, int weight);
  // The first call makes the picture (from the path), the title, the
  // information and, with showLink, the link label, and lays them out; later
  // calls lay out the title and the information again from the top edge.
  void RefreshDetails(const std::string& picture, int showLink);

  // How a target is opened. The default hands links to platform::openUrl and
  // documents to platform::openWithDesktop; tests put a recorder in its place
  // (an empty function restores the default). False, with the reason in
  // *error, when it could not be opened.
  enum class TargetKind { Link, Document };
  using Opener = std::function<bool(TargetKind kind, const std::string& target, std::string* error)>;
  static void SetOpener(Opener opener);

  ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;

 protected:
  void OnPaint(ui::Painter& p) override;
  // What lies behind the texts: white. A block standing on a picture
  // paints the picture's part under it instead.
  virtual void PaintBackground(ui::Painter& p);
  ui::LRESULT OnNcHitTest(ui::Point screen) override;
  bool OnSetCursor(ui::Window* w, ui::UINT hitTest, ui::UINT message) override;
  void OnLButtonDown(ui::UINT flags, ui::Point p) override;

 private:
  void openTarget();

  bool firstRefresh_ = true;
  int topLine_ = 0;
  CTxStatic title_;
  CTxStatic info_;
  CTxStatic link_;
  CTxPictureControl icon_;
  std::string titleText_, header_, information_, linkText_, target_;
  int handCursor_ = 0;
};
