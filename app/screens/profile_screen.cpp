/*
 * Builds the form for four text fields of the host's record and carries edits from it to the
 * meter. OnCreate makes the title, then the panel, then the notes and labels, which are placed
 * from the finished panel controls, and loads the texts last. An edit raises profileDirty_, and
 * CanLeave reads it to decide whether there is anything to settle. StoreProfile has to run before
 * SaveToMeter, because SaveToMeter sends the host's record and never looks at the edits. panel_ is
 * usable from buildPanel until OnDestroy.
 */
#include "app/screens/profile_screen.h"

#include <cstring>
#include <stdexcept>

#include "app/host/ui_renderer.h"
#include "app/screens/editor_ask.h"
#include "controls/tx_container.h"
#include "controls/tx_messages.h"
#include "shell/app_config.h"
#include "shell/app_log.h"
#include "shell/device_object.h"
#include "shell/text_convert.h"
#include "shell/text_date_utils.h"

namespace {

constexpr int kTextTitle = 1219;
constexpr int kTextFirstName = 1105;
constexpr int kTextMiddleInitial = 1182;
constexpr int kTextLastName = 1150;
constexpr int kTextNameHeading = 1188;
constexpr int kTextIdHeading = 1210;
constexpr int kTextOptional = 1189;
constexpr int kPanelTemplate = 101;
constexpr ui::COLORREF kGreen = ui::RGB(120, 174, 5);
constexpr ui::COLORREF kBody = ui::RGB(54, 54, 54);
constexpr ui::COLORREF kGrey = ui::RGB(125, 125, 125);
constexpr ui::COLORREF kWhite = ui::RGB(255, 255, 255);

// A profile save and the follow-up request after a failed one.
constexpr int kSaveCodes[] = {10, 12};
constexpr int kFollowUpCodes[] = {9, 11};

// The Tab ring of the four edits.
constexpr ui::UINT kTabRing[] = {kProfileFirstName, kProfileMiddleInitial, kProfileLastName, kProfilePatientId};

// Cuts toward zero instead of rounding, so 0.06 * 610 = 36.6 gives 36; the pixel places below
// count on that.
int Trunc(double v) { return static_cast<int>(v); }

bool AnyLayout(std::initializer_list<const char*> codes) {
  for (const char* code : codes)
    if (IsLayoutLanguage(code)) return true;
  return false;
}

// Null when the parent is no CUIRenderer or there is no parent; the callers test for it.
CUIRenderer* HostOf(ui::Window& view) { return dynamic_cast<CUIRenderer*>(view.GetParent()); }

// The array reference fixes the length at two at compile time, so the codes cannot disagree with
// changeCount.
void SetChangeList(DeviceObject& record, const int (&codes)[2]) {
  record.changeCount = 2;
  record.changeCodes[0] = codes[0];
  record.changeCodes[1] = codes[1];
}

// Cuts spaces and tabs only. For "  Ann " first is 2 and the last non-blank is at 4, so substr(2,
// 3) gives "Ann". An all-blank text returns early, because substr would throw on npos.
std::string TrimBlanks(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The edit's text for the record: empty while it shows its hint.
std::string EditText(CTxEdit* edit) {
  if (!edit || edit->IsHintedText()) return {};
  return TrimBlanks(edit->GetWindowText());
}

void SelectAll(CTxEdit* edit) {
  if (edit) edit->SetSel(0, -1);
}

void CaretAtStart(CTxEdit* edit) {
  if (edit) edit->SetSel(0, 0);
}

}  // namespace

// Null before the panel is built, after OnDestroy, and for an id that belongs to no edit, which is
// why the users of this method test the result.
CTxEdit* CMeterProfileView::Edit(ui::UINT id) const {
  return panel_ ? dynamic_cast<CTxEdit*>(panel_->GetControl(id)) : nullptr;
}

// Fails only when the base class does. A title, panel or label that cannot be made is left out and
// the view still opens.
int CMeterProfileView::OnCreate(const ui::CREATESTRUCT& cs) {
  if (CScreenView::OnCreate(cs) == -1) return -1;
  const ui::Rect c = GetClientRect();
  const int w = c.Width();
  const int h = c.Height();
  // For a client height of 610 the title spans 30 to 76, layoutY_ is 58 and the panel starts at
  // 78, so the title always ends two pixels above the panel.
  const ui::Rect titleArea(1, Trunc(0.06 * h) - 6, w - Trunc(0.2 * w), Trunc(0.06 * h) + 40);
  layoutY_ = Trunc(0.06 * h) + 22;
  if (title_.CreateWnd(GetLocalizedString(kTextTitle), titleArea, this, 0, false, 1, 1))
    title_.SetFontColor(34, "Arial", 400, kGreen, kWhite);
  const int panelTop = layoutY_ + 20;
  buildPanel(ui::Rect(1, panelTop, 1 + Trunc(0.98 * w), panelTop + Trunc(0.27 * h)));
  try {
    // Throws when the panel is missing; catching it here costs the notes and labels but keeps the
    // edits usable.
    buildNotesAndLabels();
  } catch (const std::exception&) {
    LogMessage("Static text creation problem", 2);
  }
  // Needs the edits of buildPanel. It ends by clearing the dirty flag, so filling the edits does
  // not count as a change by the user.
  LoadProfile();
  if (CTxEdit* first = Edit(kProfileFirstName)) {
    first->SetFocus();
    SelectAll(first);
  }
  return 0;
}

void CMeterProfileView::buildPanel(const ui::Rect& area) {
  auto* panel = new CTxGuidedDlg(kPanelTemplate, this, tx::PanelTemplate(area));
  panel->CreateContainer(*this);
  if (!panel->GetSafeHwnd()) {
    // Without a window the panel cannot delete itself, so it is freed here. panel_ stays null,
    // which Edit and buildNotesAndLabels both check.
    delete panel;
    LogMessage("Profile panel creation problem", 2);
    return;
  }
  panel_ = panel;
  panel_->MoveWindow(area, true);
  panel_->SetSetting(0, 2, eThreeSections);

  const std::string face = GetAppConfigValue("applicationFontName");
  const struct {
    ui::UINT id;
    int text;
    int row;
  } headings[] = {{kProfileHeadingName, kTextNameHeading, 1}, {kProfileHeadingId, kTextIdHeading, 2}};
  for (const auto& hd : headings) {
    panel_->AddHeading(GetLocalizedString(hd.text), face, 18, 700, hd.row, eFirstSection, hd.id, 0, 1, 0, 0);
    ui::Window* heading = panel_->GetControl(hd.id);
    if (!heading) continue;
    ui::Rect r;
    panel_->GetLocation(r, hd.row, eFirstSection, 1);
    // Shifts the heading from its grid place by 9 left and 17 up; in the two French layouts the ID
    // heading goes up 27 in all.
    r.left -= 9;
    r.top -= 17;
    if (hd.id == kProfileHeadingId && AnyLayout({"FR_FR", "FR_CA"})) r.top -= 10;
    heading->MoveWindow(r, true);
  }

  const struct {
    ui::UINT id;
    int hint;  // 0: none
    int width;
    int row;
    eSection section;
    float offset;
    int topOffset;
    CTxEdit::Validation kind;
    int limit;
  } edits[] = {
      {kProfileFirstName, kTextFirstName, 220, 1, eSecondSection, 6.0f, -1, CTxEdit::kLetters, 30},
      {kProfileMiddleInitial, kTextMiddleInitial, 32, 1, eThirdSection, 5.0f, -1, CTxEdit::kLetters, 1},
      {kProfileLastName, kTextLastName, 220, 1, eThirdSection, -1.6f, -1, CTxEdit::kLetters, 30},
      {kProfilePatientId, 0, 220, 2, eSecondSection, 6.0f, 0, CTxEdit::kLettersDigits, 16},
  };
  for (const auto& e : edits) {
    // A hint of 0 means an empty string here, not a lookup of text 0.
    panel_->AddEditCtrl(e.hint ? GetLocalizedString(e.hint) : std::string(), e.width, e.row, e.section, e.id,
                        e.offset, 0, e.topOffset, false);
    if (CTxEdit* edit = Edit(e.id)) edit->SetValidation(e.kind, e.limit);
  }
  panel_->ShowWindow(ui::SW_SHOW);
}

// Measures the controls buildPanel has already placed, so it cannot run earlier. The first missing
// control or failed creation throws and ends the work; what was made before stays.
void CMeterProfileView::buildNotesAndLabels() {
  if (!panel_) throw std::runtime_error("no panel");
  auto rectOf = [&](ui::UINT id) {
    ui::Window* w = panel_->GetControl(id);
    if (!w) throw std::runtime_error("missing control");
    return w->GetRectInParent();
  };
  // Gives 0 for a control that is no CTxStatic; the note then starts 5 pixels from the heading's
  // left edge.
  auto textWidth = [&](ui::UINT id) {
    auto* label = dynamic_cast<CTxStatic*>(panel_->GetControl(id));
    return label ? label->GetTextSize().cx : 0;
  };
  auto makeNote = [&](CTxStatic& note, const ui::Rect& r, int weight) {
    if (!note.CreateStaticControl(GetLocalizedString(kTextOptional), r, panel_, 0, 0, 1, 0))
      throw std::runtime_error("note");
    note.SetFontColor(18, "Arial", kBody, weight, false, 0, 0);
  };
  const ui::Rect nameHeading = rectOf(kProfileHeadingName);
  const int nameLeft = nameHeading.left + textWidth(kProfileHeadingName) + 5;
  makeNote(notes_[0], ui::Rect(nameLeft, nameHeading.top, nameLeft + 120, nameHeading.bottom), 400);

  const ui::Rect idHeading = rectOf(kProfileHeadingId);
  ui::Rect idNote;
  // In these layouts the note goes into a 20-pixel strip lower down instead of beside the heading.
  // Otherwise it follows the text: a heading at 10 with a text 80 wide puts the note at 95 to 215.
  if (AnyLayout({"ES_ES", "FR_FR", "ES_US", "FR_CA"})) {
    idNote = ui::Rect(idHeading.left, idHeading.top + 39, idHeading.right, idHeading.top + 59);
  } else if (IsLayoutLanguage("IN_IN")) {
    idNote = ui::Rect(idHeading.left, idHeading.top + 20, idHeading.right, idHeading.top + 40);
  } else {
    const int left = idHeading.left + textWidth(kProfileHeadingId) + 5;
    idNote = ui::Rect(left, idHeading.top, left + 120, idHeading.bottom);
  }
  makeNote(notes_[1], idNote, 100);

  const struct {
    ui::UINT edit;
    int text;
    int shift;
  } labels[] = {{kProfileFirstName, kTextFirstName, -4}, {kProfileMiddleInitial, kTextMiddleInitial, 4},
                {kProfileLastName, kTextLastName, 0}};
  for (size_t i = 0; i < std::size(labels); ++i) {
    const ui::Rect e = rectOf(labels[i].edit);
    // The label is indented by 6 % of the edit's width plus its shift: 13 - 4 = 9 pixels for a
    // first-name edit 220 wide, 1 + 4 = 5 for an initial 32 wide.
    const ui::Rect r(e.left + Trunc(0.06 * e.Width()) + labels[i].shift, e.bottom + 2, e.right, e.bottom + 18);
    if (!labels_[i].CreateStaticControl(GetLocalizedString(labels[i].text), r, panel_, 0, 0, 1, 0))
      throw std::runtime_error("label");
    labels_[i].SetFontColor(13, "Arial", kGrey, 400, false, 0, 0);
  }
}

void CMeterProfileView::OnDestroy() {
  // Destroying the window also deletes the panel object, so the pointer must be cleared right
  // after and not used again.
  if (panel_ && panel_->GetSafeHwnd()) panel_->DestroyWindow();
  panel_ = nullptr;
  CScreenView::OnDestroy();
}

void CMeterProfileView::LoadProfile() {
  CUIRenderer* host = HostOf(*this);
  if (host) {
    const DeviceObject& r = host->meterData;
    // The record's numbering does not follow the form: ptname3 is the middle initial and ptname2
    // the last name. StoreProfile must keep the same pairing.
    const std::pair<ui::UINT, std::string> texts[] = {{kProfileFirstName, FieldText(r.ptname1)},
                                                      {kProfileMiddleInitial, FieldText(r.ptname3)},
                                                      {kProfileLastName, FieldText(r.ptname2)},
                                                      {kProfilePatientId, FieldText(r.ptid)}};
    for (const auto& [id, text] : texts) {
      CTxEdit* edit = Edit(id);
      if (!edit) continue;
      edit->CleanUp();
      edit->SetText(text);
      if (text.empty()) edit->EnableHintedText(1);
      if (id == kProfileFirstName) edit->SetSel(-1, 0);
    }
  }
  profileDirty_ = 0;
}

void CMeterProfileView::StoreProfile() {
  CUIRenderer* host = HostOf(*this);
  if (!host) return;
  DeviceObject& r = host->meterData;
  // Each field is cleared whole and takes at most its size less the zero.
  std::memset(r.ptname1, 0, sizeof r.ptname1);
  CopyToNarrowBuffer(EditText(Edit(kProfileFirstName)), r.ptname1);
  CaretAtStart(Edit(kProfileFirstName));
  std::memset(r.ptname3, 0, sizeof r.ptname3);
  CopyToNarrowBuffer(EditText(Edit(kProfileMiddleInitial)), r.ptname3);
  std::memset(r.ptname2, 0, sizeof r.ptname2);
  CopyToNarrowBuffer(EditText(Edit(kProfileLastName)), r.ptname2);
  std::memset(r.ptid, 0, sizeof r.ptid);
  CopyToNarrowBuffer(EditText(Edit(kProfilePatientId)), r.ptid);
  CaretAtStart(Edit(kProfilePatientId));
  // Comes after all four fields are written, so the report settings never take a half-updated
  // profile.
  host->CopyProfileToReportSettings();
}

int CMeterProfileView::SaveToMeter() {
  CUIRenderer* host = HostOf(*this);
  if (!host) return 0;
  // One record carries both requests, so the change list has to be set anew before each of them.
  SetChangeList(host->meterData, kSaveCodes);
  const int ok = SaveRecordToMeter(&host->meterData, host);
  if (!ok) {
    SetChangeList(host->meterData, kFollowUpCodes);
    if (HostViewServices* services = host->viewServices()) services->WriteMeterDataAndWait(host->meterData);
  }
  // Loading comes first so that the profile copied below has the last word over what was loaded.
  host->LoadReportSettings();
  // The record now holds what the meter answered: the report settings take
  // that profile, never the names a refused save left behind.
  host->CopyProfileToReportSettings();
  return ok;
}

// Answers 1 when the screen may be left. A forced discard restores the texts but answers 0, while
// Discard chosen in the question answers 1. After a failed save the answer is still 1 and the
// dirty flag stays set.
int CMeterProfileView::CanLeave(int saveNoAsk, int discard) {
  if (!profileDirty_) return 1;
  if (discard) {
    LoadProfile();
    return 0;
  }
  if (!saveNoAsk) {
    switch (AskAboutUnsavedChanges(this)) {
      case UnsavedAnswer::Stay: return 0;
      case UnsavedAnswer::Discard: LoadProfile(); return 1;
      case UnsavedAnswer::Save: break;
    }
  }
  StoreProfile();
  if (SaveToMeter()) profileDirty_ = 0;
  return 1;
}

void CMeterProfileView::moveTab(ui::UINT from, bool back) {
  const int n = static_cast<int>(std::size(kTabRing));
  int at = 0;
  for (int i = 0; i < n; ++i)
    if (kTabRing[i] == from) at = i;
  // Adding n - 1 steps back without a negative operand: back from the first edit is (0 + 3) % 4 =
  // 3, forward from the last is (3 + 1) % 4 = 0. An id outside the ring counts as the first edit.
  const ui::UINT next = kTabRing[(at + (back ? n - 1 : 1)) % n];
  if (CTxEdit* edit = Edit(next)) {
    edit->SetFocus();
    SelectAll(edit);
  }
}

ui::LRESULT CMeterProfileView::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
  switch (message) {
    case WM_TX_EDITEDCTRL: profileDirty_ = 1; return 1;
    // wParam is the edit being left; lParam 1 asks for the step backwards.
    case WM_TX_TABEDITCTRL: moveTab(static_cast<ui::UINT>(wParam), lParam == 1); return 1;
    default: return CScreenView::WindowProc(message, wParam, lParam);
  }
}

CMeterProfileView* CMeterProfileModel::CreateView() {
  if (!host) return nullptr;
  return CreateScreenWindow(new CMeterProfileView(), *host, Place(ScreenPlace::Form));
}
