#pragma once
// The report control panel: the 80-pixel strip above the report viewer with
// the list of the set's reports, the page counter with its previous and next
// arrows, and the print, save-as-PDF, back and close buttons. Its page map is
// the viewer's dispatcher's; the viewer creates and owns it.

#include <string>

#include "controls/tx_buttons.h"
#include "controls/tx_dropdown.h"
#include "controls/tx_gradient_button.h"
#include "platform/ui/controls/frame.h"
#include "reports/page_dispatcher.h"

class CReportView;
struct REPORT_ALERT;

inline constexpr ui::UINT kPrintButtonId = 5200;
inline constexpr ui::UINT kSaveAsPdfButtonId = 6004;
inline constexpr ui::UINT kBackButtonId = 6005;
inline constexpr ui::UINT kCloseButtonId = 6006;
inline constexpr ui::UINT kCloseCommandId = 6011;
inline constexpr ui::UINT kReportListId = 6007;
inline constexpr ui::UINT kPageCounterId = 6012;

inline constexpr const char* kPdfFilter = "PDF Files (*.pdf)|*.pdf||";
inline constexpr const char* kPdfExistsMessage = "PDF File name already exists.";
inline constexpr const char* kInvalidPdfNameMessage = "Invalid File name";

class CReportCtrlPanel : public ui::View {
 public:
  explicit CReportCtrlPanel(CReportView& viewer);

  REPORT_PAGE_MAP& pageMap();
  int selectedReport() const { return selectedReport_; }
  CTxComboCtrl& reportList() { return reportList_; }
  CTxGradiantButton& pageCounter() { return pageCounter_; }
  CTxGradiantButton& printButton() { return printButton_; }
  CTxGradiantButton& saveButton() { return saveButton_; }
  CTxGradiantButton& backButton() { return backButton_; }
  CTxImageButton& closeButton() { return closeButton_; }
  int divider(int i) const { return dividers_[i]; }

  // The page counter shows the current page and the total ("No data" for an
  // empty set).
  void UpdatePageCounter();
  // The caption the counter shows.
  const std::string& pageCounterText() const { return counterText_; }
  // The viewer shows the current page after the arrows moved it.
  void OnPageChanged();
  // The print dialog, then the chosen pages of the set; without a built set
  // with pages no dialog opens. A failed print ends with the viewer's alert.
  void PrintReports();
  // The save chooser, the replace question and the PDF file; a file that
  // could not be written ends with the viewer's alert.
  void SaveAsPdf();
  // WM_TX_CLICKED of a control (its id); 1.
  ui::LRESULT OnTxClicked(ui::UINT id, ui::LPARAM lParam);

 protected:
  int OnCreate(const ui::CREATESTRUCT& cs) override;
  void OnDraw(ui::Painter& dc) override;
  ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;

 private:
  void showPage(int page);
  // The viewer's alert, when there is something to say.
  void alert(const REPORT_ALERT& what);

  CReportView& viewer_;
  int selectedReport_ = 0;
  CTxComboCtrl reportList_;
  CTxGradiantButton printButton_;
  CTxGradiantButton saveButton_;
  CTxGradiantButton backButton_;
  CTxImageButton closeButton_;
  CTxGradiantButton pageCounter_;
  static constexpr int kMargin = 10;
  static constexpr int kCounterOffset = 16;
  int dividers_[2] = {0, 0};
  std::string counterText_;
};

// Whether a chosen save path already ends in ".pdf" (any letter case).
bool HasPdfSuffix(const std::string& path);
// The user's documents folder, where the save chooser opens.
std::string UserDocumentsFolder();
