/*
 * Builds and paints a panel that shows a meter's picture, its details as title and value labels,
 * and a coloured header with a status text. The setters store their texts and call Initailize,
 * which lays out the child windows once; Clearup drops the labels and lets the next setter build
 * again, while buttons and pictures keep their windows. GetLocation supplies the layout step by
 * step, often from the rectangle of the previous step, so the order of its calls matters.
 * SetMeterHeaderStatus prepares the status text and its position, which OnPaint draws, and button
 * clicks are passed on to the parent.
 */
#include "controls/tx_meter.h"

#include <cairo.h>

#include <algorithm>
#include <initializer_list>

#include "shell/app_config.h"
#include "controls/tx_library.h"
#include "controls/tx_messages.h"
#include "platform/ui/gfx/surface.h"
#include "platform/ui/text/utf8.h"

using namespace ui;

namespace {

constexpr COLORREF kTitleGreen = 0x05AE78;
constexpr COLORREF kValueGrey = 0x363636;
constexpr COLORREF kBodyColor = 0xE5F9FD;
// Shared by the meter picture and the sync picture, so this id cannot tell the two apart.
constexpr UINT kPictureId = 0xFFFF;
// A meter type longer than this many characters takes a taller row.
constexpr size_t kLongMeterType = 18;

bool isLayoutLanguageOneOf(std::initializer_list<const char*> codes) {
  for (const char* code : codes)
    if (IsLayoutLanguage(code)) return true;
  return false;
}

}  // namespace

CTxMeter::CTxMeter(DialogTemplate panelTemplate, Window* parent) : Dialog(std::move(panelTemplate), parent) {}

CTxMeter::~CTxMeter() = default;

int CTxMeter::CreateContainer(Window& parent) {
  Create(GetTemplate(), &parent);
  return 1;
}

void CTxMeter::PreSubclassWindow() {
  Dialog::PreSubclassWindow();
  // Turns the template's popup window into a child, so that the panel lives inside its parent.
  ModifyStyle(WS_POPUP | WS_BORDER, WS_CHILD);
}

bool CTxMeter::OnInitDialog() {
  Dialog::OnInitDialog();
  // Starts from the template's font and overrides face, height and weight. SetMeterHeaderStatus
  // measures the status text with this same font_ and OnPaint draws with it, so the two must not
  // drift apart.
  font_ = GetTemplate().font;
  font_.face = "Arial";
  font_.height = 20;
  font_.weight = FW_BOLD;
  SetFont(font_, true);
  ModifyStyle(WS_CAPTION | WS_SYSMENU, WS_CHILD);
  return true;
}

void CTxMeter::SetSize(int x, int y, int width, int height) { MoveWindow(x, y, width, height, true); }

// r is input as well as output. Kinds 0, 1 and 4 set all four sides themselves, while 2, 3 and 5
// step on from the rectangle passed in; an unknown kind leaves r alone. Every call also refreshes
// layoutHeaderHeight_.
void CTxMeter::GetLocation(Rect& r, int kind) {
  const Rect client = GetClientRect();
  const int w = client.Width(), h = client.Height();
  layoutHeaderHeight_ = static_cast<int>(0.1 * h);
  // Both gaps are shares of the width, even where they are used vertically: a client 400 wide
  // gives m5 = 20 and m3 = 12.
  const int m5 = static_cast<int>(0.05 * w), m3 = static_cast<int>(0.03 * w);
  int firstTop = layoutHeaderHeight_ + 15;
  const Rect picture = meterPicture_.GetSafeHwnd() ? meterPicture_.GetRectInParent() : Rect();
  switch (kind) {
    case 0:
      r.left = w - 100;
      r.right = w - 70;
      // With a client height of 300 the header is 30, so the button runs from 4 to 31.
      r.top = layoutHeaderHeight_ / 2 - 11;
      r.bottom = r.top + 27;
      break;
    case 1:
      r.left = 20;
      r.top = firstTop;
      // Before the picture has a window its size is unknown, and right and bottom stay 0; only the
      // corner is then meaningful.
      r.right = meterPicture_.GetSafeHwnd() ? 20 + picture.Width() : 0;
      r.bottom = meterPicture_.GetSafeHwnd() ? firstTop + picture.Height() : 0;
      break;
    case 2:
      // The next row starts m3 below the old bottom: at width 400 a row from 100 to 120 is
      // followed by one from 132 to 152.
      r.top = r.top + r.Height() + m3;
      r.bottom = r.top + m5;
      break;
    case 3: {
      // Saved first because the next line moves r.left and would change Width(). For left 20,
      // title width 90 and client width 400, the value runs from 20 + 90 + 12 = 122 to 122 - 90 -
      // 20 + 400 - 20 = 392.
      const int titleWidth = r.Width();
      r.left = r.left + titleWidth + m3;
      r.right = r.left - titleWidth - m5 + w - 20;
      break;
    }
    case 4:
      // The text starts below the picture. In a 400 x 300 client with a picture 60 high, firstTop
      // is 45 + 60 + 12 = 117 and the first line runs from 129 to 149, or to 164 in the languages
      // listed below.
      if (meterPicture_.GetSafeHwnd()) firstTop += picture.Height() + m3;
      r.left = 20;
      r.right = w - m5 - 20;
      r.top = firstTop + m3;
      r.bottom = r.top + m5;
      if (isLayoutLanguageOneOf({"DE_DE", "FR_FR", "FR_CA", "IT_IT", "IN_IN"})) r.bottom += 15;
      break;
    case 5:
      r.top = r.bottom + 10 * m3;
      r.bottom = r.top + 30;
      break;
    default:
      break;
  }
}

// Each label is allocated on its own, so the returned reference stays valid while labels_ grows.
// It ends when Clearup empties the list.
CTxStatic& CTxMeter::addLabel(const std::string& text, const Rect& r) {
  labels_.push_back(std::make_unique<CTxStatic>());
  CTxStatic& label = *labels_.back();
  label.CreateStaticControl(text, r, this, 0, 0u);
  return label;
}

CTxStatic& CTxMeter::addRow(const Rect& r, const std::string& title, const std::string& value,
                            bool oneLineEllipsis, int extraHeight) {
  CTxStatic& titleLabel = addLabel(title, r);
  titleLabel.SetFontColor(14, "Arial", kTitleGreen, FW_BOLD, true, 0, 0);
  // Measured after the font is set, because the title's width decides where the value begins.
  const Size extent = titleLabel.GetTextSize();
  Rect v(r.left, r.top, r.left + extent.cx, r.top + extent.cy);
  GetLocation(v, 3);
  v.bottom += extraHeight;
  // The value keeps inside the panel's client area.
  v.right = std::min(v.right, GetClientRect().Width() - 2);
  CTxStatic& valueLabel = addLabel(value, v);
  valueLabel.SetFontColor(14, "Arial", kValueGrey, FW_BOLD, true, oneLineEllipsis ? 1 : 0, 0);
  return valueLabel;
}

// The caption, the id and the width of r count only when the window is created. A later call keeps
// the button's present width and takes just the position and height from r.
void CTxMeter::placeButton(CTxGradiantButton& button, const std::string& caption, const Rect& r, UINT id) {
  // A rebuild moves the button its window already has.
  if (button.GetSafeHwnd())
    button.MoveWindow(r.left, r.top, button.GetRectInParent().Width(), r.Height(), true);
  else
    button.CreateButtonControl(caption, r, this, id, 0, 0);
}

void CTxMeter::buildPatientRows(Rect r) {
  CTxStatic& name = addLabel(nameLine_, r);
  name.SetFontColor(18, "Arial", kValueGrey, FW_BOLD, true, 0, 0);
  // Uses the height the label really has, so the first row starts below the whole name line.
  r.bottom = r.top + name.GetRectInParent().Height();
  // A row with nothing to show is left out, and the rows below it move up.
  const CTxStatic* last = &name;
  // Captures r by reference, so each row shown moves the starting point of the next. Extra height
  // is kept in r too: a row from 132 to 152 with 20 extra ends at 172, and the next one starts at
  // 184 when m3 is 12.
  auto row = [&](const std::string& title, const std::string& value, bool oneLineEllipsis, int extra) {
    if (value.empty()) return;
    GetLocation(r, 2);
    r.bottom += extra;
    last = &addRow(r, title, value, oneLineEllipsis, extra);
  };
  // The legacy form leaves out the patient id row.
  if (!legacy_) row(tx::GetLocalizedString(1209) + "#:", patientId_, true, 0);
  row(tx::GetLocalizedString(1178) + ":", meterTime_, false, 0);
  row(tx::GetLocalizedString(1173) + ":", meterDate_, false, 0);
  // A long meter type (counted in characters) takes a row 20 pixels taller.
  row(tx::GetLocalizedString(1179), meterType_, false, utf8::CharCount(meterType_) > kLongMeterType ? 20 : 0);
  row(tx::GetLocalizedString(1262), serialNo_, false, 0);

  // The edit button goes below the last value (the serial number's), from
  // that label's place in the panel. (Taken from the label's own client
  // rectangle, whose corner is (0, 0), the same steps would put it at the
  // panel's left edge over the meter picture.)
  Rect b = last->GetRectInParent();
  GetLocation(b, 5);
  // Kind 5 puts the bottom at 10 x m3 + 30 below the last value, and taking 80 off leaves the
  // button's top at 10 x m3 - 50 below it: 70 pixels at width 400. If no row was shown, the
  // distance counts from the name line.
  b.top = b.bottom - 80;
  b.bottom = b.top + 30;
  b.right = b.left + 70;
  placeButton(editButton_, tx::GetLocalizedString(1092), b, kEditProfileButtonId);
  editButton_.SetBtnAsGrey(1);
}

void CTxMeter::buildShortRows(Rect r) {
  CTxStatic& name = addLabel(nameLine_, r);
  name.SetFontColor(18, "Arial", kValueGrey, FW_BOLD, true, 0, 0);
  r.bottom = r.top + name.GetRectInParent().Height();
  GetLocation(r, 2);
  // Sets the first row lower and makes it only 10 high: a name line ending at 149 gives 161 to 181
  // from GetLocation, then 191 to 201 here. The serial number's row follows from that at 213.
  r.top = r.bottom + 10;
  r.bottom = r.top + 10;
  // Unlike the patient rows, these two appear even when their value is empty.
  addRow(r, tx::GetLocalizedString(1179), meterType_, false, 0);
  GetLocation(r, 2);
  addRow(r, tx::GetLocalizedString(1262), serialNo_, false, 0);
}

// Does nothing while built_ is set, so a setter called on a finished panel only stores its text.
// To show new values, call Clearup and then a setter that stores everything needed before it
// builds, as SetPatientInfo does.
void CTxMeter::Initailize() {
  if (built_) return;
  tx::Guarded("Information not retrieved properly", 2, [&] {
    Rect r;
    GetLocation(r, 0);
    // Noted before placeButton, after which the window exists in either case.
    const bool made = !connectButton_.GetSafeHwnd();
    placeButton(connectButton_, connectCaption_, r, kConnectButtonId);
    if (made) {
      connectButton_.SetArrowMode(1);
      connectButton_.SetBtnFont(14, "Arial", FW_NORMAL);
      // Widens the new button from the 30 pixels of kind 0 to 80. Rebuilds keep that width, since
      // placeButton reads it back from the window.
      r.right = r.left + 80;
      connectButton_.SetSize(r);
    }
    connectButton_.ShowWindow(SW_HIDE);

    r = Rect();
    GetLocation(r, 1);
    // The picture must have its window and its file before GetLocation is asked for kind 4, which
    // adds the picture's height to the top of the text.
    if (!meterPicture_.GetSafeHwnd()) meterPicture_.CreatePictureControl(r, this, 0, kPictureId);
    meterPicture_.SetImageFilePath(picturePath_);

    r = Rect();
    GetLocation(r, 4);
    // Status 1 gives the full patient rows with the edit button; any other value gives the name
    // line, meter type and serial number.
    if (meterStatus_ == 1)
      buildPatientRows(r);
    else
      buildShortRows(r);
  });
  // Set even when the guarded build stopped early, so a failure is logged once and not repeated by
  // each following setter.
  built_ = 1;
}

void CTxMeter::Clearup() {
  // Destroys the label objects, so references from addLabel and addRow must not be kept beyond
  // this point.
  labels_.clear();
  built_ = 0;
}

void CTxMeter::SetPatientInfo(const std::string& nameLine, const std::string& patientId,
                              const std::string& meterTime, const std::string& meterDate,
                              const std::string& meterType, const std::string& serialNo,
                              const std::string& battery) {
  nameLine_ = nameLine;
  patientId_ = patientId;
  meterTime_ = meterTime;
  meterDate_ = meterDate;
  meterType_ = meterType;
  serialNo_ = serialNo;
  battery_ = battery;
  Initailize();
}

// Leaves the patient id, time and date as they were; only the three texts of the short layout are
// replaced.
void CTxMeter::SetInfo(const std::string& nameLine, const std::string& meterType, const std::string& serialNo) {
  nameLine_ = nameLine;
  meterType_ = meterType;
  serialNo_ = serialNo;
  Initailize();
}

void CTxMeter::setHeader(const std::string& text) {
  nameLine_ = text;
  Initailize();
}
void CTxMeter::setPatientID(const std::string& text) {
  patientId_ = text;
  Initailize();
}
void CTxMeter::setMeterTime(const std::string& text) {
  meterTime_ = text;
  Initailize();
}
void CTxMeter::setMeterDate(const std::string& text) {
  meterDate_ = text;
  Initailize();
}
void CTxMeter::setMeterType(const std::string& text) {
  meterType_ = text;
  Initailize();
}
void CTxMeter::setSerialNo(const std::string& text) {
  serialNo_ = text;
  Initailize();
}
void CTxMeter::SetBatteryInfo(const std::string& text) {
  battery_ = text;
  Initailize();
}

void CTxMeter::SetMeterButtonCaption(eMS_BTNCAPTION which, const std::string& caption) {
  if (which == eMS_CONNECT) {
    // Stored as well as applied, so a connect button that has no window yet is created with this
    // caption.
    connectCaption_ = caption;
    if (connectButton_.GetSafeHwnd()) connectButton_.SetCaption(caption, 1);
  } else if (which == eMS_EDITPROFILE) {
    editCaption_ = caption;
    if (editButton_.GetSafeHwnd()) editButton_.SetCaption(caption, 1);
  }
}

void CTxMeter::SetBtnEditProfileText(const std::string& caption) {
  // Acts only on an existing button; called earlier, it has no effect and stores nothing.
  if (editButton_.GetSafeHwnd()) editButton_.SetCaption(caption, 1);
}

void CTxMeter::SetMeterHeaderStatus(eMS_SETTING status) {
  tx::Guarded("Meter Static text not retrieved properly", 2, [&] {
    statusTextX_ = 20;
    // Removes the picture of an earlier sync problem, so other states show none and a repeated
    // sync problem can create it afresh.
    if (syncPicture_.GetSafeHwnd()) syncPicture_.DestroyWindow();
    std::string text, caption;
    switch (status) {
      case eMS_CONNECTED:
        text = tx::GetLocalizedString(1171);
        caption = tx::GetLocalizedString(1078);
        break;
      case eMS_DISCONNECTED:
        text = tx::LoadLibraryString(tx::kIdsMeterDisconnected);
        caption = tx::LoadLibraryString(tx::kIdsConnect);
        break;
      case eMS_SYNCPROBLEM: {
        text = tx::GetLocalizedString(1279);
        caption = tx::GetLocalizedString(1078);
        // The picture stands in front of the text, a few pixels apart; the
        // two move left together (never nearer the panel's edge than its
        // rounded corner) as far as a long text needs to end inside the
        // header.
        syncPicture_.CreatePictureControl(Rect(statusTextX_, 15, 0, 0), this, 0, kPictureId);
        syncPicture_.SetImageFilePath(tx::GetImagePath("MeterSyncProblem.png"));
        const int picture = syncPicture_.GetRealWidth();
        constexpr int kGap = 5, kEdge = 10;
        const int needed = picture + kGap + GetTextExtent(font_, text).cx;
        const int width = GetClientRect().Width();
        // With a picture 20 wide, a text of 280 and a client width of 330, needed is 305 and the
        // picture moves from 20 to 330 - 10 - 305 = 15, which puts the text at 40. A longer text
        // stops the move at 10. Without a width yet, the start stays at 20.
        if (width > 0) statusTextX_ = std::max(kEdge, std::min(statusTextX_, width - kEdge - needed));
        syncPicture_.MoveWindow(statusTextX_, 15, picture, syncPicture_.GetRectInParent().Height(), false);
        statusTextX_ += picture + kGap;
        break;
      }
      default:
        text = tx::GetLocalizedString(1195);
        caption = tx::LoadLibraryString(tx::kIdsConnect);
        break;
    }
    // Assigned after the switch, so if a step in it throws, the previous status text and caption
    // are kept.
    statusText_ = text;
    connectCaption_ = caption;
  });
}

LRESULT CTxMeter::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TX_CLICKED) {
    // A click of one of the panel's buttons becomes the panel's own.
    tx::SendTxNotification(*this, WM_TX_CLICKED, wParam, 0);
    return 1;
  }
  return Dialog::WindowProc(message, wParam, lParam);
}

void CTxMeter::OnPaint(Painter& p) {
  const Rect client = GetClientRect();
  const int width = client.Width(), height = client.Height();
  p.SelectFont(font_);
  p.FillSolidRect(client, RGB(255, 255, 255));
  // Slightly less than the 0.1 used for the layout: at height 300 the painted header is 28 high
  // and the layout reckons with 30.
  paintHeaderHeight_ = static_cast<int>(0.095 * height);
  p.FillSolidRect(Rect(0, paintHeaderHeight_, width, height), kBodyColor);

  const int w = width - 3;
  // In a client too small for a header (below 11 pixels high, 0.095 x height rounds down to 0)
  // only the plain fills are drawn, and the window region is left alone.
  if (w > 0 && paintHeaderHeight_ > 0) {
    cairo_surface_t* surface = CreateCairoSurface(p);
    cairo_t* cr = cairo_create(surface);
    const double x1 = w + 1, y1 = paintHeaderHeight_ + 1;
    cairo_move_to(cr, 1, 16);
    // Both control points lie on the corner itself, which bends the line into a rounded corner of
    // 15 pixels.
    cairo_curve_to(cr, 1, 1, 1, 1, 16, 1);
    cairo_line_to(cr, x1 - 15, 1);
    cairo_curve_to(cr, x1, 1, x1, 1, x1, 16);
    cairo_line_to(cr, x1, y1);
    cairo_line_to(cr, 1, y1);
    cairo_close_path(cr);
    cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, 0, paintHeaderHeight_);
    cairo_pattern_add_color_stop_rgba(gradient, 0, 135 / 255.0, 202 / 255.0, 236 / 255.0, 0.6);
    cairo_pattern_add_color_stop_rgba(gradient, 0.6, 80 / 255.0, 177 / 255.0, 227 / 255.0, 1);
    cairo_set_source(cr, gradient);
    // Keeps the path, so the stroke below outlines the same shape. The pattern may be released
    // before that because the cairo context holds its own reference.
    cairo_fill_preserve(cr);
    p.NoteDrawnFill(Rect(1, 1, w + 1, paintHeaderHeight_ + 1));
    cairo_pattern_destroy(gradient);
    cairo_set_source_rgba(cr, 80 / 255.0, 177 / 255.0, 227 / 255.0, 0.8);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);

    const double b = height - 2;
    // The body's outline starts at the header's lower edge, with square corners at the top and
    // rounded ones at the bottom.
    cairo_move_to(cr, 1, paintHeaderHeight_);
    cairo_line_to(cr, x1, paintHeaderHeight_);
    cairo_line_to(cr, x1, b - 15);
    cairo_curve_to(cr, x1, b, x1, b, x1 - 15, b);
    cairo_line_to(cr, 16, b);
    cairo_curve_to(cr, 1, b, 1, b, 1, b - 15);
    cairo_close_path(cr);
    cairo_set_source_rgba(cr, 0.7, 0.7, 0.7, 0.8);
    cairo_stroke(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);

    p.SetTextColor(RGB(255, 255, 255));
    p.SetBkMode(TRANSPARENT);
    // Drawn after the cairo work is finished, so the text lies over the gradient. At height 300 it
    // starts at 28 / 2 - 6 = 8.
    p.TextOut(statusTextX_, paintHeaderHeight_ / 2 - 6, statusText_);
    // Renewed at each paint from the current client size, so the rounded window shape follows a
    // resize.
    SetWindowRgn(Region::FromRoundRect(client, 10, 10), true);
  }
}
