#include "controls/tx_tiles.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <optional>

#include "controls/tx_library.h"
#include "controls/tx_messages.h"
#include "platform/process.h"
#include "platform/ui/text/utf8.h"

using namespace ui;

namespace {

// The rings around a tile's picture, outermost first: grey, and blue while
// the tile is selected or under the pointer.
constexpr std::array<COLORREF, 7> kGreyRings = {RGB(243, 243, 243), RGB(243, 243, 243), RGB(241, 241, 241),
                                                RGB(241, 241, 241), RGB(235, 235, 235), RGB(225, 225, 225),
                                                RGB(211, 211, 211)};
constexpr std::array<COLORREF, 7> kBlueRings = {RGB(243, 243, 243), RGB(243, 243, 243), RGB(241, 241, 241),
                                                RGB(213, 226, 232), RGB(169, 203, 220), RGB(97, 170, 209),
                                                RGB(5, 136, 202)};
constexpr Argb kTileTop = 0xFFFCFCFC, kTileBottom = 0xFFF3F3F3;
constexpr COLORREF kStripBand = RGB(51, 165, 223);
constexpr COLORREF kWhite = RGB(255, 255, 255);

constexpr UINT kTitleId = 10012, kInformationId = 10014, kLinkId = 10015, kIconId = 0xFFFF;
constexpr COLORREF kTitleColor = 0x1D8EFF;        // orange
constexpr COLORREF kInformationColor = 0x363636;  // dark grey
constexpr COLORREF kLinkColor = 0xCB9939;         // blue
constexpr COLORREF kTopLineColor = RGB(190, 190, 190);

// Whether text begins with prefix (given in lower case), in any letter case.
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(),
                    [](char p, char t) { return std::tolower(static_cast<unsigned char>(t)) == p; });
}

// The file a target names when it is a document the desktop may open: an
// existing regular file of a document type that is not executable (the
// desktop opener would start an executable file itself).
std::optional<std::string> documentFile(const std::string& target) {
  namespace fs = std::filesystem;
  const std::optional<std::string> file = ResolveFilePath(target);
  if (!file) return std::nullopt;
  std::error_code ec;
  const fs::file_status status = fs::status(*file, ec);
  if (ec || !fs::is_regular_file(status)) return std::nullopt;
  constexpr fs::perms kExecutable = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
  if ((status.permissions() & kExecutable) != fs::perms::none) return std::nullopt;
  std::string extension = fs::path(*file).extension().string();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  static constexpr std::string_view kDocuments[] = {".pdf", ".txt", ".rtf", ".htm", ".html", ".odt", ".doc", ".docx"};
  if (std::find(std::begin(kDocuments), std::end(kDocuments), extension) == std::end(kDocuments)) return std::nullopt;
  return file;
}

CTxSupportIcon::Opener& opener() {
  static CTxSupportIcon::Opener o;
  return o;
}

bool openWithPlatform(CTxSupportIcon::TargetKind kind, const std::string& target, std::string* error) {
  return kind == CTxSupportIcon::TargetKind::Link ? platform::openUrl(target, error)
                                                  : platform::openWithDesktop(target, error);
}

}  // namespace

// ---------------------------------------------------------------------------
// CTxPersonalizationImage

int CTxPersonalizationImage::CreateImage(int x, int y, const std::string& picture, const std::string& mark,
                                         Window* parent, UINT id, int h, int w, int) {
  created_ = 0;
  const bool ran = tx::Guarded("Image not properly created", 2, [&] {
    const Image markImage = tx::LoadPicture(mark);
    if (!markImage) return;
    // A tile of a given size decodes its picture at that size (a photo of
    // any size costs what the tile shows); one of the picture's own size
    // takes it whole.
    shownSize_ = w > 0 && h > 0;
    const Image image = shownSize_ ? tx::LoadPicture(picture, Size(w, h)) : tx::LoadPicture(picture);
    if (!image) return;
    if (w == 0) w = image.Width();
    if (h == 0) h = image.Height();
    pictureWidth_ = w;
    picture_ = picture;
    mark_ = mark;
    right_ = x + markImage.Width() + w;
    bottom_ = y + markImage.Height() + h;
    value_ = id;
    if (!Create("", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, Rect(x, y, right_, bottom_), parent, id)) {
      tx::ReportFailure("Image not properly created", 2);
      return;
    }
    SetFont(Font("Arial", 12, FW_THIN));
    gradientTop_ = kTileTop;
    gradientBottom_ = kTileBottom;
    created_ = 1;
  });
  // A tile that failed half-way keeps no window: it stays inert.
  if (!ran && GetSafeHwnd()) DestroyWindow();
  return created_;
}

void CTxPersonalizationImage::SetState(int selected) {
  if (!created_) return;
  selected_ = selected;
  Invalidate(true);
}

void CTxPersonalizationImage::SetImage(const std::string& path) {
  if (!created_) return;
  picture_ = path;
  Invalidate(true);
}

void CTxPersonalizationImage::SetPopupInfo(const std::string& info, const std::string& edit) {
  info_ = 1;
  infoText_ = info;
  editText_ = edit;
}

void CTxPersonalizationImage::SetTextInCenter(const std::string& text, int) {
  centreText_ = text;
  Invalidate(true);
}

void CTxPersonalizationImage::SetGradiantColorRange(Argb top, Argb bottom) {
  gradientTop_ = top;
  gradientBottom_ = bottom;
}

void CTxPersonalizationImage::DrawItem(DRAWITEMSTRUCT* dis) {
  if (!created_) return;
  tx::Guarded("Image not loaded properly", 2, [&] {
    Painter& p = *dis->dc;
    const Rect& item = dis->rcItem;
    p.FillGradientVArgb(item, gradientTop_, gradientBottom_);
    const Image mark = tx::LoadPicture(mark_);
    if (!mark) return;
    const int mw = mark.Width(), mh = mark.Height();
    const Rect P = Rect::FromXYWH(item.left + mw / 2, item.top + mh / 2, item.right - mw, item.bottom - mh);
    // A tile made at a size decodes its picture at it: once, whatever the
    // file holds.
    const Image picture =
        shownSize_ ? tx::LoadPicture(picture_, Size(P.Width(), P.Height())) : tx::LoadPicture(picture_);
    if (!picture) return;
    p.SetBkMode(TRANSPARENT);
    // Seven rings from the outside in; each one's inside takes the context's
    // brush and is covered by the next ring and the picture.
    const auto& rings = (selected_ || hover_) ? kBlueRings : kGreyRings;
    for (int k = 0; k < 7; ++k) {
      p.SelectPen(Pen(PS_SOLID, 3, rings[k]));
      p.RoundRect(Rect(P.left - 6 + k, P.top - 6 + k, P.right + 6 - k, P.bottom + 6 - k), Size(10 - k, 10 - k));
    }
    p.DrawImage(picture, P);
    // The mark's black is transparent; centred on the picture's top-right corner.
    if (selected_)
      p.DrawImage(mark, Rect::FromXYWH(item.left + pictureWidth_, item.top, mw, mh), ImageAttributes::BlackKey());
    p.SelectFont(stripFont());
    if (!centreText_.empty()) drawCentreText(p, P);
    if (info_) drawStrip(p, item, P);
  });
}

Font CTxPersonalizationImage::stripFont() const {
  // At the tile's own size whatever the language: a text that does not
  // fit its line takes a line of its own instead.
  const Font* own = GetFont();
  return own ? *own : Font("Arial", 12, FW_THIN);
}

Rect CTxPersonalizationImage::bandOver(const Rect& picture, int lines, int lineHeight) {
  // Inside the picture, along its bottom edge.
  return Rect(picture.left, picture.bottom - lines * lineHeight - 7, picture.right, picture.bottom);
}

void CTxPersonalizationImage::drawCentreText(Painter& p, const Rect& picture) {
  // On a band along the picture's bottom edge, never over the picture
  // itself (the default picture has its butterfly in the middle).
  const Rect room(picture.left + 3, 0, picture.right - 3, picture.Height());
  const int lineHeight = GetTextMetrics(p.GetFont()).height;
  const int lines = std::max(1, p.DrawTextEx(centreText_, room, DT_CENTER | DT_WORDBREAK | DT_CALCRECT).lineCount);
  const Rect band = bandOver(picture, lines, lineHeight);
  p.FillSolidRect(band, kStripBand);
  p.SetTextColor(kWhite);
  p.DrawText(std::string_view(centreText_), Rect(band.left + 3, band.top + 3, band.right - 3, band.bottom),
             DT_CENTER | DT_WORDBREAK);
}

void CTxPersonalizationImage::drawStrip(Painter& p, const Rect& item, const Rect& picture) {
  constexpr int kPad = 3, kGap = 6;
  const int lineHeight = GetTextMetrics(p.GetFont()).height;
  const int info = infoText_.empty() ? 0 : p.GetTextExtent(infoText_).cx;
  const int edit = editText_.empty() ? 0 : p.GetTextExtent(editText_).cx;
  // The days and the link share a line where they fit side by side; else
  // the link takes the line under the days.
  const bool oneLine = info == 0 || edit == 0 || kPad + info + kGap + edit + kPad <= picture.Width();
  const int lines = oneLine ? 1 : 2;
  Rect strip(item.left + 14, item.bottom - 30, item.right, item.bottom);
  if (bottomFill_) {
    strip = bandOver(picture, lines, lineHeight);
    p.FillSolidRect(strip, kStripBand);
  }
  p.SetTextColor(kWhite);
  const int top = strip.top + 3;
  p.DrawText(std::string_view(infoText_), Rect(strip.left + kPad, top, strip.right, top + lineHeight),
             DT_LEFT | DT_TOP);
  const int editTop = top + (lines - 1) * lineHeight;
  const int editLeft = strip.right - kPad - edit;
  p.DrawText(std::string_view(editText_), Rect(editLeft, editTop, strip.right - kPad, editTop + lineHeight),
             DT_LEFT | DT_TOP);
  // The link's click area reaches the tile's right and bottom edges.
  editArea_ = Rect(editLeft - 4, editTop - 2, item.right, item.bottom);
}

void CTxPersonalizationImage::OnBnClicked() {
  if (!created_ || inEdit_) return;
  int state = 1;
  if (toggle_)
    state = selected_ ? 0 : 1;
  else if (selected_)
    return;  // select mode: the parent deselects the other tiles
  SetState(state);
  tx::SendTxNotification(*this, WM_TX_IMAGEBTNCLICKED, value_, state);
}

void CTxPersonalizationImage::OnMouseMove(UINT flags, Point p) {
  if (!created_) return;
  if (!tracking_) {
    TRACKMOUSEEVENT tme;
    tme.dwFlags = TME_HOVER | TME_LEAVE;
    tme.hwndTrack = GetSafeHwnd();
    tme.dwHoverTime = 1;
    tracking_ = TrackMouseEvent(&tme) ? 1 : 0;
  }
  inEdit_ = editArea_.Contains(p) ? 1 : 0;
  Button::OnMouseMove(flags, p);
}

void CTxPersonalizationImage::OnMouseHover(UINT, Point p) {
  if (!created_) return;
  if (GetClientRect().Contains(p)) hover_ = 1;
  if (!selected_) Invalidate(true);
}

void CTxPersonalizationImage::OnMouseLeave() {
  if (!created_) return;
  tracking_ = 0;
  hover_ = 0;
  Invalidate(true);
}

void CTxPersonalizationImage::OnLButtonDown(UINT flags, Point p) {
  if (inEdit_) {
    // The edit area is a click area of its own: the button is neither
    // pushed nor clicked.
    tx::SendTxNotification(*this, WM_TX_CLICKEDITHOMESCREEN, value_, 0);
    return;
  }
  Button::OnLButtonDown(flags, p);
}

// ---------------------------------------------------------------------------
// CTxSupportIcon

CTxSupportIcon::CTxSupportIcon() {
  // The class brush is system colour 21 (3-D dark shadow); the paint covers it.
  tx::RegisterLibraryClass(kTxSupportIconClass, GetSysColor(COLOR_3DDKSHADOW));
}

void CTxSupportIcon::SetOpener(Opener o) { opener() = std::move(o); }

void CTxSupportIcon::SetTitle(const std::string& title, int topLine) {
  titleText_ = title;
  topLine_ = topLine;
}

void CTxSupportIcon::SetFontColor(int height, const std::string& face, COLORREF color, int weight) {
  if (title_.GetSafeHwnd()) title_.SetFontColor(height, face, color, weight, false, 0, 0);
}

void CTxSupportIcon::RefreshDetails(const std::string& picture, int showLink) {
  const Rect window = GetWindowRect();
  const int W = window.Width(), H = window.Height();
  tx::Guarded("Problem in refreshing support icon details", 2, [&] {
    const Font titleFont("Arial", 18, FW_BOLD), informationFont("Arial", 16, FW_NORMAL);
    const int rightLimit = W - static_cast<int>(W * 0.03);
    int top = 0;
    if (firstRefresh_) {
      // At (0, 20), taking its picture's size.
      icon_.CreatePictureControl(Rect(0, 20, 0, 0), this, 1, kIconId);
      icon_.SetImageFilePath(picture);
      top = 20;
    }
    ClientPainter dc(this);
    dc.SelectFont(titleFont);
    const int left = icon_.GetRealWidth() + 15;
    const Rect A = dc.DrawTextEx(titleText_, Rect(left, top, left, top), DT_CALCRECT | DT_SINGLELINE).rect;
    if (firstRefresh_) title_.Create(titleText_, WS_CHILD | WS_VISIBLE | SS_LEFTNOWORDWRAP, A, this, kTitleId);
    title_.MoveWindow(A, true);
    title_.SetFontColor(18, "Arial", kTitleColor, FW_BOLD, false, 0, 0);
    title_.SetReadOnly(true);
    title_.SetText(titleText_);

    const int linkWidth = static_cast<int>(0.95 * dc.GetTextExtent(linkText_).cx);
    const Rect I(A.left + linkWidth, A.bottom + 5, rightLimit, A.bottom + 20);
    if (firstRefresh_) {
      info_.Create(information_, WS_CHILD | WS_VISIBLE, I, this, kInformationId);
      info_.SetFontColor(16, "Arial", kInformationColor, FW_NORMAL, false, 0, 0);
      info_.SetReadOnly(true);
    }
    dc.SelectFont(informationFont);
    info_.MoveWindow(dc.DrawTextEx(information_, I, DT_CALCRECT | DT_WORDBREAK).rect, true);
    info_.SetText(information_);

    if (firstRefresh_ && showLink) {
      const Rect K(A.left, A.bottom + 5, A.left + linkWidth, A.bottom + 20);
      link_.Create(linkText_, WS_CHILD | WS_VISIBLE, K, this, kLinkId);
      link_.SetFontColor(16, "Arial", kLinkColor, FW_BOLD, false, 0, 0);
      link_.SetReadOnly(true);
    }
    firstRefresh_ = false;
  });
  const Rect all(0, 0, W, H);
  InvalidateRect(&all, true);
}

void CTxSupportIcon::PaintBackground(Painter& p) { p.FillSolidRect(GetClientRect(), kWhite); }

void CTxSupportIcon::OnPaint(Painter& p) {
  const Rect c = GetClientRect();
  PaintBackground(p);
  p.SetBkMode(TRANSPARENT);
  if (topLine_) p.Line(Point(0, 0), Point(c.right, 0), Pen(PS_SOLID, 1, kTopLineColor));
}

LRESULT CTxSupportIcon::OnNcHitTest(Point screen) {
  const bool overLink = link_.GetSafeHwnd() && link_.GetWindowRect().Contains(screen);
  bool overIcon = false;
  if (icon_.GetSafeHwnd()) {
    // The icon's right and bottom edges count too.
    const Rect r = icon_.GetWindowRect();
    overIcon = screen.x >= r.left && screen.x <= r.right && screen.y >= r.top && screen.y <= r.bottom;
  }
  handCursor_ = overLink || overIcon ? 1 : 0;
  return Window::OnNcHitTest(screen);
}

bool CTxSupportIcon::OnSetCursor(Window*, UINT, UINT) {
  SetCursor(handCursor_ ? Cursor::Hand : Cursor::Arrow);
  return true;
}

void CTxSupportIcon::OnLButtonDown(UINT flags, Point p) {
  // The link's click zone is a fixed place (from x = 85, 7 pixels a
  // character, y 40 to 60) that fits the program's 70-pixel icon, whether
  // the link label exists or not; the icon's zone covers its column.
  const int chars = static_cast<int>(utf8::CharCount(linkText_));
  const Rect linkZone(85, 40, 85 + 7 * chars, 60);
  const Rect iconZone(0, 20, 70, GetClientRect().bottom - 30);
  if (linkZone.Contains(p) || iconZone.Contains(p)) openTarget();
  Window::OnLButtonDown(flags, p);
}

LRESULT CTxSupportIcon::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TX_CLICKED) {  // the icon's click
    openTarget();
    return 1;
  }
  return Window::WindowProc(message, wParam, lParam);
}

void CTxSupportIcon::openTarget() {
  if (target_.empty()) return;  // a block without a link target
  TargetKind kind = TargetKind::Link;
  std::string target = target_;
  if (!startsWithNoCase(target_, "http://") && !startsWithNoCase(target_, "https://")) {
    const std::optional<std::string> document = documentFile(target_);
    if (!document) {
      tx::ReportFailure("CTxSupportIcon: \"" + target_ + "\" was not opened: only http(s) links and document files are",
                        2);
      return;
    }
    kind = TargetKind::Document;
    target = *document;
  }
  std::string error;
  const bool opened = opener() ? opener()(kind, target, &error) : openWithPlatform(kind, target, &error);
  if (!opened) tx::ReportFailure("CTxSupportIcon: \"" + target + "\" could not be opened: " + error, 2);
}
