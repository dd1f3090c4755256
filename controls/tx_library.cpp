/*
 * Keeps the control library's configuration and language maps in one function-local state object
 * and answers lookups from it, with an empty string standing for "not found". InitStaticInstances
 * fills the configuration once and derives the image folder from it, SetDLLLanguageFile swaps the
 * language map, and ReleaseStaticInstances puts everything back to the unloaded state. Error texts
 * and English strings come from constant tables and need no loading. The remaining functions serve
 * the controls: cached pictures, a width estimate, class registration, and messages checked
 * against the receiver's type before they go out.
 */
#include "controls/tx_library.h"

#include <cairo.h>

#include <array>
#include <utility>

#include "shell/app_log.h"
#include "shell/app_paths.h"
#include "shell/xml_key_value.h"
#include "controls/tx_messages.h"
#include "platform/ui/gfx/painter.h"
#include "platform/ui/text/utf8.h"

namespace {

// The library's own maps (the GUI thread only).
struct LibraryState {
  KeyValueMap config;
  // Guards against a second load and also tells GetImageFolder whether imageFolder has been
  // filled.
  bool configLoaded = false;
  std::string imageFolder;  // set when the configuration loads
  KeyValueMap language;
};

// The object is built on the first call, so callers do not depend on the order in which static
// objects are initialised.
LibraryState& state() {
  static LibraryState s;
  return s;
}

// The image folder from the loaded configuration. A value without its
// closing separator would run folder and file name together ("imagestop.png"):
// the separator is added, and the configuration's slip said in the log.
std::string imageFolderFrom(std::string value) {
  // Runs before the separator test, so a value ending in a backslash counts as closed and is not
  // logged: "res\img" becomes "res/img" and then "res/img/".
  for (char& c : value)
    if (c == '\\') c = '/';
  // An empty value gets neither a separator nor a log line, and the result is then the program
  // folder alone. The empty test must also come first because back() needs at least one character.
  if (!value.empty() && value.back() != '/') {
    LogMessage("Control library: imagePath \"" + value + "\" lacks its closing '/'; one is added", 1);
    value += '/';
  }
  return GetModuleFolder() + value;
}

// The codes have a gap (5022 is followed by 5025), so entries are found by key and not by
// position.
constexpr std::pair<int, const char*> kErrorTexts[] = {
    {5000, "CXMLHelper::GetNameValuePairs File not exists"},
    {5001, "CApplicationManager::GetKeyValue Key value not found"},
    {5002, "CTxButtonControl::DrawItem Button image not loaded properly"},
    {5003, "CTxComboCtrl::CreateComboCtrl List box problem"},
    {5004, "CTxComboCtrl::DrawItem List box coordinates not defined properly"},
    {5005, "CTxCtrlCheckBox ::DrawItem Check box image not loaded properly"},
    {5006, "CTxDateTime::CreateDateTimeCtrl DateTime control not set properly"},
    {5007, "CTxBtnUp::DrawItem DateTime Up button not working properly "},
    {5008, "CTxBtnDn::DrawItem DateTime down button not working properly "},
    {5009, "CTxEdit::SetAttributes Image attributes not properly set"},
    {5010, "CTxEdit::OnKeyUp Problem while editing values"},
    {5011, "CTxEditDT::SetAttributes Image attributes not properly set "},
    {5012, "CTxEditDT::UpdateTime\tTime format not properly set"},
    {5013, "CTxErrorCtrl ::DrawItem Image not loaded properly"},
    {5014, "CTxGradiantButton::DrawItem Button length not sufficient"},
    {5015, "CTxGradiantButton::DrawItem Button coordinates are not properly set"},
    {5016, "CTxGuidedDlg::AddErrorCtrl Error control not created properly"},
    {5017, "CTxGuidedDlg::AddDropDownCtrl Error in creation of combocontrol"},
    {5018, "CTxGuidedDlg::AddRadioCtrl Radio control doesn't exist"},
    {5019, "CTxGuidedDlg::SetSize Width and height coordinates not properly given "},
    {5020, "CTxGuidedDlg::AddCheckBoxCtrl Checkbox control problem "},
    {5021, "CTxImageButton::CreateButtonControl Image button coordinates not properly set"},
    {5022, "CTxImageButton::DrawItem Problem while creating image"},
    {5025, "CTxInsulinButtonControl::DrawItem On and Off insulin button not properly set"},
    {5026, "CTxListCtrl::CreateListBox Bitmap not loaded properly"},
    {5027, "CTxListCtrl::OnLButtonDown Dropdown index problem exists"},
    {5028, "CTxListCtrl::PopulateListControl Item not listed"},
    {5029, "CTxMeter::Initailize Didn't get proper information from meter"},
    {5030, "CTxMeter::SetMeterHeaderStatus Meter Header status not properly set"},
    {5031, "CTxMonthCal::OnPaint Calendar text doesn't exist "},
    {5032, "CTxNavigatorPane::AddChildLinkLabel Problem in creating child link for navigation "},
    {5033, "CTxNavigatorPane::Reposition Repositioning problem in navigation "},
    {5034, "CTxNotes::DisableUpDown UpDown button not properly disabled "},
    {5035, "CTxNotes::SetUpdateMode Notes button creating a problem"},
    {5036, "CTxNotes::DisplayNote Problem in displaying note "},
    {5037, "CTxPersonalizationImage::DrawItem Problem in drawing image,icon... "},
    {5038, "CTxPersonalizationImage::CreateImage Image not properly created "},
    {5039, "CTxPictureControl::DrawItem Problem in loading image "},
    {5040, "CTxRadioCtrl ::DrawItem Radio button image not loaded properly"},
    {5041, "CTxStatusBar::SetMeterImage Picture control coordinates creates a problem"},
    {5042, "CTxStatusBar::SetStateImageAndText Image state and text of meter is not properly set"},
    {5043, "CTxSupportIcon::RefreshDetails Problem in creating Support Icon Image and Text "},
    {5044, "CTxTabButtonControl::DrawItem Realsize image of tabbutton coordinates are not properly given "},
    {5045, "CTxTabButtonControl::CreateButtonControl Tab button control are not created properly"},
    {5046, "CTxTabCtrl::OnPaint Back image not loaded properly "},
    {5047, "CTxUpDownButton::DrawItem UpDown button image not loaded properly "},
    {5048, "CZRVDate :: DateWith_Day_Month_Name Test"},
};

// The header names 8005 and 8011 as constants for the meter panel's header, so those two ids must
// keep their meaning here.
constexpr std::pair<int, const char*> kLibraryStrings[] = {
    {8000, "PATIENT ID# :"},  {8001, "METER TYPE :"},       {8002, "METER TIME :"},   {8003, "METER DATE :"},
    {8004, "SERIAL :"},       {8005, "Meter Disconnected"}, {8006, "Change Profile"}, {8007, "No Meter"},
    {8008, "Sync Problem"},   {8009, "Meter Connected"},    {8010, "Disconnect"},     {8011, "Connect"},
};

// Searches from the front and returns the first match. N is deduced from the array, so a table can
// grow without a change here; an id that is not listed, such as 5023, gives "".
template <size_t N>
std::string lookUp(const std::pair<int, const char*> (&table)[N], int id) {
  for (const auto& [key, text] : table)
    if (key == id) return text;
  return {};
}

}  // namespace

int InitStaticInstances() {
  LibraryState& s = state();
  if (!s.configLoaded) {
    LoadXmlKeyValueTable("App_Config.xml", "//appConfigs//appConfig", "Id", "Value", s.config);
    s.configLoaded = true;
    // Has to follow the load, because GetConfigValue reads the map just filled. Without an
    // "imagePath" entry it returns "" and the image folder is the program folder.
    s.imageFolder = imageFolderFrom(tx::GetConfigValue("imagePath"));
  }
  return 1;
}

void SetDLLLanguageFile(const std::string& path) {
  KeyValueMap& language = state().language;
  // Cleared first so that a text missing from the new file reads as "" and does not linger in the
  // previous language.
  language.clear();
  LoadXmlKeyValueTable(path, "//languageStrings/languageString", "Id", "Value", language);
}

// Assigning a fresh object resets the loaded flag and the image folder together with the maps, so
// GetImageFolder falls back to the program folder until the next load.
void ReleaseStaticInstances() { state() = LibraryState{}; }

namespace tx {

std::string GetErrorText(int code) { return lookUp(kErrorTexts, code); }

// Uses find, so asking for an unknown key does not add it. The result is a copy and stays valid
// after the maps are released.
std::string GetConfigValue(std::string_view key) {
  const KeyValueMap& config = state().config;
  auto it = config.find(std::string(key));
  return it == config.end() ? std::string() : it->second;
}

// The map is keyed by text, so the id is looked up in its plain decimal form: 1209 matches "1209"
// but not "01209".
std::string GetLocalizedString(int textId) {
  const KeyValueMap& language = state().language;
  auto it = language.find(std::to_string(textId));
  return it == language.end() ? std::string() : it->second;
}

std::string GetImageFolder() {
  const LibraryState& s = state();
  return s.configLoaded ? s.imageFolder : GetModuleFolder();
}

// Nothing is put between the two parts; the folder must already end with its separator, which
// imageFolderFrom ensures for a configured value.
std::string GetImagePath(std::string_view fileName) { return GetImageFolder() + std::string(fileName); }

std::string LoadLibraryString(int id) { return lookUp(kLibraryStrings, id); }

ui::Image CheckMarkPicture() {
  ui::ImagePainter p(12, 12);
  cairo_t* cr = p.cr();
  cairo_set_source_rgb(cr, 0x6E / 255.0, 0x6E / 255.0, 0x6E / 255.0);
  cairo_set_line_width(cr, 2.0);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  // A short stroke down to (5, 9.5), then a long one up to (10, 2.5). With half the line width of
  // 2 on each side the tick covers about x 1 to 11 and y 1.5 to 10.5, so the round caps are not
  // cut off by the 12 x 12 picture.
  cairo_move_to(cr, 2.0, 6.5);
  cairo_line_to(cr, 5.0, 9.5);
  cairo_line_to(cr, 10.0, 2.5);
  cairo_stroke(cr);
  return p.GetImage();
}

ui::Image LoadPicture(std::string_view path) {
  // Controls load their pictures on every paint: the decode cache makes that
  // a lookup while the file is unchanged.
  if (path.empty()) return {};
  return ui::LoadImageCached(path);
}

ui::Image LoadPicture(std::string_view path, ui::Size shown) {
  if (path.empty()) return {};
  return ui::LoadImageCached(path, shown);
}

int CaptionWidth(std::string_view caption) {
  const ui::TextMetrics tm = ui::GetTextMetrics(ui::Font::System());
  // Counts characters, not bytes, so an accented letter stored as two UTF-8 bytes is counted once.
  // With an average width of 7 and a leading of 3, "Connect" gets (7 + 3) x 7 = 70 pixels.
  return (tm.aveCharWidth + tm.internalLeading) * static_cast<int>(ui::utf8::CharCount(caption));
}

// Guarded calls this from its catch block, so an exception thrown here would pass out of Guarded
// to the caller.
void ReportFailure(std::string_view message, int level) { LogMessage(message, level); }

bool SendTxNotification(ui::Window& control, ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
  ui::Window* parent = control.GetParent();
  if (!parent) return false;
  // Both meanings share the number WM_APP + 4, so only the parent's type can tell them apart; sent
  // to an alert box, a tile click would read as a request to close. Other messages go to such a
  // parent as usual.
  if (message == WM_TX_IMAGEBTNCLICKED && dynamic_cast<AlertCloseReceiver*>(parent)) {
    ReportFailure("Control library: a picture tile's click was not sent to an alert box", 2);
    return false;
  }
  // The parent's handler has finished when this returns. Its result is dropped: true means sent,
  // not handled.
  parent->SendMessage(message, wParam, lParam);
  return true;
}

bool PostAlertBoxClose(ui::Window* box) {
  if (!box || !dynamic_cast<AlertCloseReceiver*>(box)) return false;
  // Posted and not sent, so the box handles it later from the message queue and not inside this
  // call.
  return box->PostMessage(kAlertBoxCloseMessage);
}

bool RegisterLibraryClass(const char* name, ui::COLORREF background) {
  // An existing class is accepted as it stands, so the background of the first registration stays
  // in force when the same name comes again with another colour.
  if (ui::GetClassInfo(name)) return true;
  ui::WindowClass cls;
  cls.name = name;
  cls.style = ui::CS_PARENTDC;
  cls.cursor = ui::Cursor::Arrow;
  cls.background = background;
  if (ui::RegisterClass(cls)) return true;
  ReportFailure(std::string("Control library: the window class \"") + name + "\" was not registered", 2);
  return false;
}

}  // namespace tx
