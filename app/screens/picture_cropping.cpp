/*
 * Lets the user pick a JPEG, drag and zoom it behind a fixed frame, and save what the frame covers
 * as a bitmap. The dialog owns a container and a slider and replaces both for each new picture.
 * The container keeps the picture's rectangle, and the picture window inside it is moved and
 * stretched to match, so that window's place and size are the whole state of the crop. Slider
 * steps and drags change the rectangle; saving works back from the window to picture pixels, and
 * success ends the dialog with IDOK.
 */
#include "app/screens/picture_cropping.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <utility>

#include "controls/tx_library.h"
#include "platform/ui/gfx/image_at_size.h"
#include "controls/tx_messages.h"
#include "platform/atomic_file.h"
#include "shell/app_config.h"
#include "shell/app_log.h"
#include "shell/app_paths.h"
#include "shell/text_convert.h"

namespace {

constexpr int kTextCaption = 1187;
constexpr int kTextDragHint = 1087;
constexpr int kTextGreyNote = 1539;
constexpr int kTextBrowse = 1431;
constexpr int kTextCancel = 1042;
constexpr int kTextSave = 1266;
constexpr int kTextNoPicture = 1538;
constexpr int kDialogWidth = 500;
constexpr int kDialogHeight = 600;
constexpr int kButtonWidth = 130;
constexpr int kButtonHeight = 30;
// Both names are placed in the common data folder: the first is the scaled working copy, removed
// with its container, the second the finished crop.
constexpr const char* kTempPictureName = "tmp.jpg";
constexpr const char* kCropFileName = "hs17.bmp";
constexpr const char* kJpegFilter = "Jpg Files (*.jpg)|*.jpg|Jpeg Files (*.jpeg)|*.jpeg||";

// Cuts toward zero, so -10.6 becomes -10 and not -11; crop and drag positions can be negative.
int Trunc(double v) { return static_cast<int>(v); }

// The file name's extension (after its last '.'), "" when it has none.
std::string Extension(const std::string& path) {
  const size_t dot = path.find_last_of('.');
  const size_t slash = path.find_last_of("/\\");
  // A dot that belongs to a folder does not count: "a.b/photo" has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return path.substr(dot + 1);
}

}  // namespace

// Goes by the name alone; whether the content can be decoded shows when the container loads it.
bool IsJpegFileName(const std::string& path) {
  const std::string ext = Extension(path);
  return EqualsNoCase(ext, "jpg") || EqualsNoCase(ext, "jpeg");
}

// Gives no size when a side is not positive or both sides are under the limit. 1200 by 800 has the
// ratio 1.5 and becomes 600 by 400; a square takes the limit on both sides. A side of exactly 600
// still gives a size, which PrepareSourcePicture relies on.
std::optional<ui::Size> MaxSideSize(ui::Size own) {
  const int w = own.cx;
  const int h = own.cy;
  if (w <= 0 || h <= 0 || (w < kCropSourceMaxSide && h < kCropSourceMaxSide)) return std::nullopt;
  const double r = static_cast<double>(w) / h;
  const int nw = w > h ? kCropSourceMaxSide : Trunc(r * kCropSourceMaxSide);
  const int nh = w > h ? Trunc(kCropSourceMaxSide / r) : kCropSourceMaxSide;
  // A very long picture would lose its short side: 3000 by 2 gives 600 / 1500, cut to 0, and is
  // raised to 1.
  return ui::Size(std::max(nw, 1), std::max(nh, 1));
}

// ---------------------------------------------------------------------------
// CImagePreviewStatic

void CImagePreviewStatic::SetPicture(ui::Image picture) {
  ModifyStyleEx(0, ui::WS_EX_TRANSPARENT);
  picture_ = std::move(picture);
  Invalidate();
}

// Moves the frame from the container's coordinates into this window's. With the frame's left at
// 100 and the window's at -50, the result is 150. It is empty when the parent is not a preview
// container.
ui::Rect CImagePreviewStatic::frameHere() const {
  auto* container = dynamic_cast<const CPreviewContainer*>(GetParent());
  if (!container) return ui::Rect();
  const ui::Rect frame = container->FrameRect();
  const ui::Rect here = GetRectInParent();
  return ui::Rect(frame.left - here.left, frame.top - here.top, frame.right - here.left, frame.bottom - here.top);
}

ui::Rect CImagePreviewStatic::GetCropSource() const {
  const ui::Rect client = GetClientRect();
  if (!picture_ || client.IsEmpty()) return ui::Rect();
  // Screen pixels for one picture pixel, taken separately for each direction because the placing
  // and zooming cut width and height to whole pixels on their own. A picture 600 wide shown 300
  // wide gives 0.5, so a frame starting at 50 starts at picture pixel 100.
  const double sx = static_cast<double>(client.Width()) / picture_.Width();
  const double sy = static_cast<double>(client.Height()) / picture_.Height();
  const ui::Rect frame = frameHere();
  const int x = Trunc(frame.left / sx);
  const int y = Trunc(frame.top / sy);
  // The size comes from the frame constants and not from two cut edges, so it does not change by a
  // pixel as the picture is dragged.
  return ui::Rect(x, y, x + Trunc(kCropFrameWidth / sx), y + Trunc(kCropFrameHeight / sy));
}

// Returns true only once the crop is in its place; the dialog closes on that answer. Without a
// picture or with an empty source it returns false and touches no file.
bool CImagePreviewStatic::WriteCrop(const std::string& path) const {
  if (!picture_) return false;
  ui::Rect src = GetCropSource();
  int outW = kCropFrameWidth;
  int outH = kCropFrameHeight;
  // A picture smaller than the frame keeps its own size on that side.
  if (picture_.Width() < kCropFrameWidth) {
    // The whole width is taken, wherever the picture was dragged, and is drawn one to one. The
    // height below is decided on its own, so a wide, low picture can be cropped across and kept
    // whole from top to bottom.
    outW = picture_.Width();
    src.left = 0;
    src.right = picture_.Width();
  }
  if (picture_.Height() < kCropFrameHeight) {
    outH = picture_.Height();
    src.top = 0;
    src.bottom = picture_.Height();
  }
  if (src.IsEmpty()) return false;
  ui::ImagePainter out(outW, outH);
  out.DrawImage(picture_, ui::Rect(0, 0, outW, outH), src);
  // The crop is encoded into a file of its own beside its place, then put in
  // the place in one step: the crop there stays whole until the new one is.
  const std::filesystem::path place(path);
  // The name starts with a dot and lies in the same folder as the target. mkstemp writes the final
  // letters over the X's, hence the string that can be changed.
  std::string temp = (place.parent_path() / ("." + place.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    LogMessage("Image crop and resize area creates a problem: no file beside " + path, 2);
    return false;
  }
  ::close(fd);
  std::string error;
  // Save works by file name, so the descriptor from mkstemp was closed first; the file it made
  // keeps the name taken.
  bool written = out.GetImage().Save(temp, ui::ImageFileFormat::Bmp32, &error);
  if (written) {
    std::ifstream in(temp, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that could not be opened sets the fail bit without the end bit, so both tests are
    // false and the crop counts as not written.
    written = in.good() || in.eof();
    if (written)
      written = platform::WriteFileAtomically(path, bytes, platform::AtomicWriteOptions {}, &error) ==
                platform::AtomicWriteResult::Written;
  }
  std::error_code ec;
  // Runs after success and failure alike, and the error code keeps a failed removal from throwing.
  std::filesystem::remove(temp, ec);
  if (!written) {
    LogMessage("Image crop and resize area creates a problem " + error, 2);
    return false;
  }
  return true;
}

// Draws the picture twice: faded over white across the window, then at full strength where the
// frame lies, so the user sees what will be kept. Coordinates are this window's own, so the hint
// moves along with the picture.
void CImagePreviewStatic::OnPaint(ui::Painter& p) {
  if (!picture_) return;
  tx::Guarded("Image crop and resize area creates a problem ", 2, [&] {
    const ui::Rect client = GetClientRect();
    p.FillSolidRect(client, ui::RGB(255, 255, 255));
    ui::ImageAttributes faded;
    faded.SetOpacity(0.6);
    p.DrawImage(picture_, client, faded);
    // The frame's part at full strength, framed in black.
    const ui::Rect frame = frameHere();
    // The clip must be undone before the border is drawn, since the border lies one pixel outside
    // the frame and would be cut away, and the hint band need not lie inside it.
    p.SaveDC();
    p.IntersectClipRect(frame);
    p.DrawImage(picture_, client);
    p.RestoreDC(-1);
    p.FrameRect(ui::Rect(frame.left - 1, frame.top - 1, frame.right + 1, frame.bottom + 1), ui::RGB(0, 0, 0));
    if (!hint_.empty()) {
      p.SelectFont(ui::Font::FromPointSize("Arial", 110));
      p.SetBkMode(ui::TRANSPARENT);
      p.SetTextColor(ui::RGB(54, 54, 54));
      // On a light band, so that it reads over any picture.
      const ui::Rect band(20, 57, 160, 92);
      // One white pixel stretched over the band, because the opacity is applied to a drawn image
      // and not to a solid fill.
      ui::ImagePainter light(1, 1);
      light.FillSolidRect(ui::Rect(0, 0, 1, 1), ui::RGB(255, 255, 255));
      ui::ImageAttributes veil;
      veil.SetOpacity(0.75);
      p.DrawImage(light.GetImage(), band, veil);
      p.DrawText(hint_, band, ui::DT_WORDBREAK | ui::DT_CENTER);
    }
  });
}

// The press point is in this window's coordinates and is the anchor for OnMouseMove.
void CImagePreviewStatic::OnLButtonDown(ui::UINT flags, ui::Point p) {
  press_ = p;
  pressed_ = true;
  ui::Static::OnLButtonDown(flags, p);
}

void CImagePreviewStatic::OnLButtonUp(ui::UINT flags, ui::Point p) {
  pressed_ = false;
  ui::Static::OnLButtonUp(flags, p);
}

void CImagePreviewStatic::OnMouseMove(ui::UINT flags, ui::Point p) {
  // The picture follows the pointer while only the left button is down.
  if (pressed_ && flags == ui::MK_LBUTTON) {
    if (auto* container = dynamic_cast<CPreviewContainer*>(GetParent())) {
      // Committed at once, because this window moves with the picture. After a move by 10 the
      // pointer is back over the press point in local coordinates, so the next difference counts
      // only the new movement.
      container->DragPicture(p.x - press_.x, p.y - press_.y, 1);
      container->Invalidate();
    }
  }
  ui::Static::OnMouseMove(flags, p);
}

// The message goes up two levels, from the container to the dialog, with the id of the Browse
// button. If a picture is chosen, the dialog destroys the container and this window before
// SendMessage returns, so no member may be used after it.
void CImagePreviewStatic::OnStnDblClk() {
  // A double click on the picture browses for another one.
  if (ui::Window* container = GetParent())
    if (ui::Window* dialog = container->GetParent()) dialog->SendMessage(WM_TX_CLICKED, kCropBrowseId, 0);
}

// ---------------------------------------------------------------------------
// CPreviewContainer

CPreviewContainer::~CPreviewContainer() {
  // Set only when this container saved a scaled copy, so the user's own picture is not what gets
  // removed.
  if (!tempPath_.empty()) {
    std::error_code ec;
    std::filesystem::remove(tempPath_, ec);
  }
}

// Static, so that the dialog can lay out and paint around the container without having one. A
// client of 500 by 600 gives left 95, top 20, right 405 and bottom 420.
ui::Rect CPreviewContainer::PlaceIn(int w, int h) {
  return ui::Rect(Trunc(0.19 * w), 20, Trunc(w - 0.19 * w), Trunc(h - 0.3 * h));
}

// Depends on the container's size alone: the frame stays put while the picture moves and grows
// behind it.
ui::Rect CPreviewContainer::FrameRect() const {
  const ui::Rect c = GetClientRect();
  const int x = Trunc((c.Width() - kCropFrameWidth) * 0.5);
  const int y = Trunc((c.Height() - kCropFrameHeight) * 0.5);
  return ui::Rect(x, y, x + kCropFrameWidth, y + kCropFrameHeight);
}

namespace {

// The picture at the size the preview works on: scaled to 600 on its longer
// side while it is decoded when it is larger (a photo of any size never lies
// whole in memory; a size no camera makes, or a progressive photo too large
// to decode in the memory allowed, is refused), else whole.
ui::Image LoadPreviewPicture(const std::string& path) {
  return ui::LoadImageAtSize(path, [](ui::Size own) { return MaxSideSize(own).value_or(own); });
}

}  // namespace

// Returns the path of the picture shown and, as its second result, leaves the decoded picture in
// prepared_ for CreateContainer. The size test runs on the picture after loading, where a scaled
// one has a side at the limit and so goes on to be saved.
std::string CPreviewContainer::PrepareSourcePicture(const std::string& path) {
  prepared_ = LoadPreviewPicture(path);
  // A picture that cannot be used is shown as it is, that is, not at all.
  if (!prepared_) return path;
  // Under 600 on both sides: shown as it is.
  if (!MaxSideSize(prepared_.GetSize())) return path;
  const std::string temp = GetCommonDataFolder() + kTempPictureName;
  std::error_code ec;
  if (!tempPath_.empty()) std::filesystem::remove(tempPath_, ec);
  std::string error;
  if (!prepared_.Save(temp, ui::ImageFileFormat::Jpeg, &error, 90)) {
    // The preview then works on the scaled picture in memory.
    LogMessage("Image loading problem: " + error, 2);
    return path;
  }
  // Remembered only after a successful save, which makes this container responsible for removing
  // the file.
  tempPath_ = temp;
  return temp;
}

// Loads first, then creates its own window, then the picture window, whose rectangle needs this
// window's client size. A failed step ends the build there.
void CPreviewContainer::CreateContainer(ui::Window* dialog, const std::string& picturePath, int noPicture) {
  tx::Guarded("", 2, [&] {
    if (EqualsNoCase(Extension(picturePath), "bmp")) {
      // The chooser's copy of its picture: shown as it is, at most 600 on a
      // side.
      shownPath_ = picturePath;
      prepared_ = LoadPreviewPicture(picturePath);
    } else {
      // Lets the dialog repaint before a large picture is scaled.
      ui::PumpMessages();
      shownPath_ = PrepareSourcePicture(picturePath);
    }
    const ui::Rect dc = dialog->GetClientRect();
    if (!Create("", ui::WS_CHILD | ui::WS_VISIBLE | ui::SS_NOTIFY, PlaceIn(dc.Width(), dc.Height()), dialog, 0))
      return;
    // The picture decoded once, at the size the preview works on.
    const ui::Image picture = std::exchange(prepared_, ui::Image());
    // The container stays on screen with its empty frame, but no picture window is created.
    if (!picture) {
      LogMessage("Image loading problem: " + picture.ErrorText(), 2);
      return;
    }
    // Fit: the picture's width over the container (a narrower picture at its
    // own size, centred), centred vertically when it is lower.
    const ui::Rect c = GetClientRect();
    const int cw = c.Width(), ch = c.Height();
    const int pw = picture.Width(), ph = picture.Height();
    ratio_ = static_cast<double>(pw) / ph;
    // With a container of 310 by 400, a 600 by 400 picture fills the width and is 206 high; half
    // the rest, 97, goes above it, giving 97 to 303. A 200 by 100 picture keeps its size at 55 to
    // 255 across and 150 to 250 down. One taller than the container starts at the top and runs
    // past the bottom, to be reached by dragging.
    int x0 = 0, y0 = 0, x1 = cw, y1 = Trunc(cw / ratio_);
    if (pw < cw) {
      x0 = Trunc((cw - pw) * 0.5);
      x1 = Trunc(pw + (cw - pw) * 0.5);
      y1 = Trunc(pw / ratio_);
    }
    if (y1 < ch) {
      const int d = static_cast<int>(std::ceil((ch - y1) * 0.5));
      y0 = d;
      y1 += d;
    }
    // Chosen so that 100 steps in one call bring a reduced picture to its own width: from 600
    // shown at 310 the step is 2.9, and 290 more pixels make 600. A picture that was not reduced
    // gets a hundredth of its width, so 100 steps double it.
    zoomStep_ = pw > x1 ? (pw - x1) / 100.0 : pw / 100.0;
    pictureRect_ = ui::Rect(x0, y0, x1, y1);
    if (!picture_.Create("hshsh", ui::WS_CHILD | ui::WS_VISIBLE | ui::SS_NOTIFY, pictureRect_, this, kCropPictureId))
      return;
    picture_.ShowWindow(ui::SW_SHOW);
    picture_.SetPicture(picture);
    picture_.SetHint(noPicture ? GetLocalizedString(kTextNoPicture) : "");
    picture_.Invalidate();
  });
}

// The container is redrawn too, since moving the picture uncovers parts of it. The handle test
// covers a container whose picture window was not made.
void CPreviewContainer::placePicture(const ui::Rect& r) {
  if (picture_.GetSafeHwnd()) picture_.MoveWindow(r, true);
  Invalidate();
}

// Takes a difference in steps, negative to shrink, and grows the picture about its own centre. The
// return value tells whether the rectangle changed.
int CPreviewContainer::Zoom(int steps) {
  // Pixels added on each side. With a step of 0.9, two steps give 1, halved to 0, and nothing
  // happens; three give 2, halved to 1.
  const int d = Trunc(steps * zoomStep_) / 2;
  if (d == 0) return 0;
  const int e = Trunc(d / ratio_);
  pictureRect_ = ui::Rect(pictureRect_.left - d, pictureRect_.top - e, pictureRect_.right + d, pictureRect_.bottom + e);
  // Without this, a trial drag still pending would bring back the size from before the zoom at the
  // next mouse move.
  trialRect_ = pictureRect_;
  placePicture(pictureRect_);
  return 1;
}

// Offsets are counted from pictureRect_. With commit the result becomes the new base; without it
// the base stays, so repeated calls with the distance from the press point do not add up.
void CPreviewContainer::DragPicture(int dx, int dy, int commit) {
  ui::Rect r = pictureRect_;
  r.Offset(dx, dy);
  if (commit) {
    pictureRect_ = r;
    trial_ = false;
  } else {
    trialRect_ = r;
    trial_ = true;
  }
  placePicture(r);
}

void CPreviewContainer::OnPaint(ui::Painter& p) {
  const ui::Rect c = GetClientRect();
  // White first, so that the corners outside the rounded panel match the dialog's background.
  p.FillSolidRect(c, ui::RGB(255, 255, 255));
  p.SelectPen(ui::Pen(ui::PS_SOLID, 1, ui::RGB(0xD2, 0xD2, 0xD2)));
  p.SelectBrush(ui::Brush(ui::RGB(0xF5, 0xF5, 0xF5)));
  p.RoundRect(c, ui::Size {30, 30});
  // Where the picture does not reach, the frame still shows.
  const ui::Rect f = FrameRect();
  p.FrameRect(ui::Rect(f.left - 1, f.top - 1, f.right + 1, f.bottom + 1), ui::RGB(0, 0, 0));
}

void CPreviewContainer::OnLButtonDown(ui::UINT flags, ui::Point p) {
  press_ = p;
  pressed_ = true;
  ui::Static::OnLButtonDown(flags, p);
}

// Handles drags that start beside the picture. The container does not move, so the difference is
// the whole distance since the press and is tried without commit: moves to 10 and then 25 put the
// picture 25 away, not 35.
void CPreviewContainer::OnMouseMove(ui::UINT flags, ui::Point p) {
  if (pressed_ && flags == ui::MK_LBUTTON) {
    DragPicture(p.x - press_.x, p.y - press_.y, 0);
  } else if (trial_) {
    // The first move without the button keeps the trial place.
    pictureRect_ = trialRect_;
    trial_ = false;
    pressed_ = false;
  } else {
    // A move without exactly the left button ends the press, so a later move cannot continue an
    // old drag.
    pressed_ = false;
  }
  ui::Static::OnMouseMove(flags, p);
}

// ---------------------------------------------------------------------------
// CHomeScreenCroppingDlg

namespace {
ui::DialogTemplate CroppingTemplate() {
  ui::DialogTemplate t;
  t.rect = ui::Rect(0, 0, kDialogWidth, kDialogHeight);
  t.style = ui::WS_POPUP | ui::WS_CAPTION | ui::WS_SYSMENU | ui::DS_MODALFRAME | ui::DS_CENTER;
  return t;
}
}  // namespace

CHomeScreenCroppingDlg::CHomeScreenCroppingDlg(std::string picturePath, int noPicture, ui::Window* parent)
    : ui::Dialog(CroppingTemplate(), parent),
      firstPath_(std::move(picturePath)),
      noPicture_(noPicture),
      imageFolder_(GetAppConfigPath("imagePath")) {}

CHomeScreenCroppingDlg::~CHomeScreenCroppingDlg() = default;

// Container, slider and buttons are created first with provisional places where needed, and layout
// then puts slider and buttons in position.
bool CHomeScreenCroppingDlg::OnInitDialog() {
  ui::Dialog::OnInitDialog();
  SetWindowText(GetLocalizedString(kTextCaption));
  const ui::Rect w = GetWindowRect();
  // The size applies to the window with its caption, so the client area that the layout divides is
  // smaller than these constants.
  MoveWindow(ui::Rect(w.left, w.top, w.left + kDialogWidth, w.top + kDialogHeight), false);
  CenterWindow();
  makeContainer(firstPath_, noPicture_);
  makeSlider(noPicture_);
  // The order must match the ids, which are counted up from kCropBrowseId: Browse, Cancel, Save.
  const int texts[] = {kTextBrowse, kTextCancel, kTextSave};
  for (int i = 0; i < 3; ++i)
    buttons_[i].CreateButtonControl(GetLocalizedString(texts[i]), ui::Rect(0, 10, 80, 45), this,
                                    kCropBrowseId + static_cast<ui::UINT>(i), 0, 0);
  if (noPicture_) button(kCropSaveId).SetState(0);
  layout();
  return true;
}

void CHomeScreenCroppingDlg::makeContainer(const std::string& path, int noPicture) {
  // The old container must be gone before the new one loads. Both use the same temporary file
  // name, and the old destructor running later would delete the new container's copy.
  container_.reset();
  container_ = std::make_unique<CPreviewContainer>();
  container_->CreateContainer(this, path, noPicture);
}

void CHomeScreenCroppingDlg::makeSlider(int readOnly) {
  slider_.reset();
  slider_ = std::make_unique<CTxSliderCtrl>(imageFolder_, readOnly);
  slider_->reserved = 0;
  slider_->reportThreshold = 0;
  // The start position agrees with the lastStep_ of 0 that UsePicture sets.
  slider_->position = 0;
  slider_->spacing = 20;
  slider_->Create("", ui::WS_CHILD | ui::WS_VISIBLE | ui::SS_NOTIFY, ui::Rect(0, 10, 30, 50), this, 0);
}

// Divides the space under the container into five rows. With a client of 500 by 600 the container
// ends at 420 and a row is 36, so the slider starts at 472 and the buttons at 549, with Browse at
// 20, Cancel at 210 and Save at 350. OnPaint works out the same rows for its texts and lines, so
// change both together.
void CHomeScreenCroppingDlg::layout() {
  tx::Guarded("Image loading problem", 2, [&] {
    const ui::Rect client = GetClientRect();
    const int W = client.Width();
    const int cb = CPreviewContainer::PlaceIn(W, client.Height()).bottom;
    const int row = (client.Height() - cb) / 5;
    if (slider_ && slider_->GetSafeHwnd()) {
      // The names are appended directly, so the configured folder has to end with a separator.
      const ui::Image bar = ui::LoadImageCached(imageFolder_ + "SliderBar.png");
      const ui::Image minus = ui::LoadImageCached(imageFolder_ + "Minus.png");
      const ui::Image thumb = ui::LoadImageCached(imageFolder_ + "Slider.png");
      if (bar && minus && thumb) {
        // Total slider width: the bar, an end piece on both sides and 20 for the gaps. If one of
        // the images is missing, the slider keeps the small rectangle it was created with.
        const int u = bar.Width() + 2 * minus.Width() + 20;
        slider_->MoveWindow(ui::Rect(W / 2 - u / 2, cb + 2 * row - 20, W / 2 - u / 2 + u,
                                     cb + 2 * row - 20 + thumb.Height()),
                            true);
      } else {
        LogMessage("Image loading problem", 2);
      }
      slider_->spacing = 20;
    }
    // Browse at the left; Cancel and Save at the right.
    const int y = Trunc(3.6 * row + cb);
    const int saveX = W - kButtonWidth - 20;
    const int cancelX = saveX - kButtonWidth - 10;
    const int xs[] = {20, cancelX, saveX};
    for (int i = 0; i < 3; ++i) {
      if (!buttons_[i].GetSafeHwnd()) continue;
      buttons_[i].SetSize(ui::Rect(xs[i], y, xs[i] + kButtonWidth, y + kButtonHeight));
      if (i < 2) buttons_[i].SetBtnAsGrey(1);
    }
  });
}

void CHomeScreenCroppingDlg::OnPaint(ui::Painter& p) {
  const ui::Rect client = GetClientRect();
  const int W = client.Width();
  const int H = client.Height();
  const int cb = CPreviewContainer::PlaceIn(W, H).bottom;
  const int below = H - cb;
  // The same row as in layout: the first line lies one row under the container and the double line
  // three rows under it, with the slider between them.
  const int row = below / 5;
  p.FillSolidRect(client, ui::RGB(255, 255, 255));
  p.SelectFont(ui::Font("Arial", 15, ui::FW_NORMAL));
  p.SetBkMode(ui::TRANSPARENT);
  p.SetTextColor(ui::RGB(54, 54, 54));
  p.DrawText(GetLocalizedString(kTextDragHint), ui::Rect(10, cb + below / 20, W - 10, H),
             ui::DT_CENTER | ui::DT_SINGLELINE);
  p.Line(ui::Point {20, cb + row}, ui::Point {W - 20, cb + row}, ui::Pen(ui::PS_SOLID, 1, ui::RGB(0xD6, 0xD6, 0xD6)));
  p.DrawText(GetLocalizedString(kTextGreyNote), ui::Rect(10, cb + 3 * row - 18, W - 10, H),
             ui::DT_CENTER | ui::DT_SINGLELINE);
  p.Line(ui::Point {20, cb + 3 * row}, ui::Point {W - 20, cb + 3 * row},
         ui::Pen(ui::PS_SOLID, 1, ui::RGB(0xE6, 0xE6, 0xE6)));
  p.Line(ui::Point {20, cb + 3 * row + 1}, ui::Point {W - 20, cb + 3 * row + 1},
         ui::Pen(ui::PS_SOLID, 1, ui::RGB(0xED, 0xED, 0xED)));
}

// A name that is not a JPEG's is ignored and the current picture, zoom and slider stay as they
// are.
void CHomeScreenCroppingDlg::UsePicture(const std::string& path) {
  if (!IsJpegFileName(path)) return;
  button(kCropSaveId).SetState(1);
  // The old slider goes first: it reports its position while the new
  // picture is being prepared.
  slider_.reset();
  // Steps are counted from the last position used; an old value of 40 would make the new slider's
  // first report of 1 shrink the picture by 39 steps.
  lastStep_ = 0;
  makeContainer(path, 0);
  makeSlider(0);
  layout();
  Invalidate();
}

void CHomeScreenCroppingDlg::OnButtonClicked(ui::UINT id) {
  switch (id) {
    case kCropBrowseId: {
      ui::FileDialogOptions o;
      o.filter = kJpegFilter;
      o.fileMustExist = true;
      o.owner = this;
      // Cancelling the chooser gives no value and leaves the picture as it was.
      if (std::optional<std::string> chosen = ui::ChooseFile(o)) UsePicture(*chosen);
      break;
    }
    case kCropCancelId: EndDialog(ui::IDCANCEL); break;
    case kCropSaveId: {
      CImagePreviewStatic* picture = container_ ? container_->pictureWindow() : nullptr;
      // Without a picture nothing is written and the dialog stays open.
      if (picture && picture->WriteCrop(GetCommonDataFolder() + kCropFileName)) SendMessage(kMsgCropSaved, 0, 0);
      break;
    }
    default: break;
  }
}

void CHomeScreenCroppingDlg::OnZoomChanged(int step) {
  if (step == lastStep_ || !container_) return;
  // The slider reports positions while Zoom takes differences: going from 10 to 3 asks for -7. A
  // difference too small to move a pixel is not recorded, so it stays in the next one and slow
  // movement adds up instead of being lost.
  if (container_->Zoom(step - lastStep_)) lastStep_ = step;
}

// Clicks arrive here from the buttons and from a double click on the picture. The saved message
// ends the dialog with IDOK, which tells the caller that a new crop file is in place.
ui::LRESULT CHomeScreenCroppingDlg::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
  switch (message) {
    case WM_TX_CLICKED: OnButtonClicked(static_cast<ui::UINT>(wParam)); return 1;
    case kMsgCropZoom: OnZoomChanged(static_cast<int>(wParam)); return 0;
    case kMsgCropSaved: EndDialog(ui::IDOK); return 0;
    default: return ui::Dialog::WindowProc(message, wParam, lParam);
  }
}
