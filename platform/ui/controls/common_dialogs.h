#pragma once
// The common dialogs: file and folder choosers, printing and message boxes.
//
// Programs call the free functions below; they go to the backend's dialogs:
// the GTK backend shows GTK's native file chooser and runs GTK's print
// operation (cairo pages); the headless backend answers from a script
// (ScriptedDialogs) that a test fills. Message boxes are the layer's own
// modal dialog on every backend unless a script answers them.
//
// Every call runs on the GUI thread and returns when the user has answered;
// the layer's posted messages, tasks and timers are served meanwhile.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/core/messages.h"
#include "platform/ui/gfx/image.h"

typedef struct _cairo cairo_t;

namespace ui {

class Window;

struct FileDialogOptions {
  bool save = false;  // a save dialog, else an open dialog
  std::string title;  // empty: "Open" or "Save As"
  // The filter in MFC's form: pairs of description and patterns, each part
  // ended by "|", the list by "||": "PDF Files (*.pdf)|*.pdf||". Patterns of
  // one entry are separated by ";".
  std::string filter;
  // Added to a chosen name that has no extension ("zrv" or ".zrv").
  std::string defaultExt;
  std::string fileName;       // proposed name
  std::string initialFolder;  // empty: the system's choice
  bool overwritePrompt = false;  // save: the user confirms replacing a file
  bool fileMustExist = false;    // open: only existing files can be chosen
  Window* owner = nullptr;
};

struct FolderDialogOptions {
  std::string title;
  std::string initialFolder;
  Window* owner = nullptr;
};

enum class PaperSize { Other, Letter, A4 };
enum class Orientation { Portrait, Landscape };

// What the user chose in the print dialog.
struct PrintSettings {
  int fromPage = 1;  // 1-based and inclusive; 0 and 0: every page
  int toPage = 0;
  // The user chose "Selection" (offered when the job asks): the pages are
  // page 1 only.
  bool selection = false;
  PaperSize paper = PaperSize::Other;
  Orientation orientation = Orientation::Portrait;
  double dpiX = 96;  // the printer's resolution
  double dpiY = 96;
  // The page's size in device pixels (at dpiX, dpiY), in its orientation:
  // the whole sheet.
  double pageWidth = 0;
  double pageHeight = 0;
  std::string printerName;
};

// A document the program draws page by page. Nothing here, nor in printing
// a PDF file, changes the system's printers or its default printer: the
// choices hold for the one job.
struct PrintJob {
  std::string documentName = "Document";
  int pageCount = 0;  // pages of the document; the dialog offers a page range when > 0
  Window* owner = nullptr;
  // What the dialog proposes: paper (Other: the printer's own), orientation,
  // resolution in dots per inch (0: the printer's), and whether it offers
  // "Selection".
  PaperSize paper = PaperSize::Other;
  Orientation orientation = Orientation::Portrait;
  int dpi = 0;
  bool offerSelection = false;
  // After the user confirmed the dialog, before the first page; false cancels
  // the job. settings.fromPage..toPage is the range that will be printed.
  std::function<bool(const PrintSettings& settings)> begin;
  // Draws one page (0-based) on cr, whose user space is the whole sheet in
  // device pixels at the printer's resolution (origin at its top left
  // corner); false ends the job as failed.
  // On a printer cr draws vectors on the page's own surface
  // (cairo_get_target(cr)): text and shapes stay sharp at any resolution.
  std::function<bool(cairo_t* cr, int pageIndex, const PrintSettings& settings)> drawPage;
};

// An existing PDF file sent to a printer the user chooses.
struct PdfPrintJob {
  std::string documentName = "Document";
  std::string path;  // a PDF file
  Window* owner = nullptr;
  PaperSize paper = PaperSize::Other;  // proposed in the dialog
  Orientation orientation = Orientation::Portrait;
};

enum class PrintResult { Printed, Cancelled, Failed };

struct MessageBoxRequest {
  Window* owner = nullptr;
  std::string text;
  std::string caption;
  UINT type = MB_OK;
};

// The buttons of a message box type (MB_OK, MB_YESNO...), left to right, and
// the one MB_DEFBUTTONn makes the default.
std::vector<int> MessageBoxButtons(UINT type);
int MessageBoxDefaultButton(UINT type);

class CommonDialogs {
 public:
  virtual ~CommonDialogs() = default;
  // The chosen path, or nullopt when the user cancelled.
  virtual std::optional<std::string> ChooseFile(const FileDialogOptions& options) = 0;
  virtual std::optional<std::string> ChooseFolder(const FolderDialogOptions& options) = 0;
  virtual PrintResult Print(const PrintJob& job, std::string* error) = 0;
  // job.path is a readable PDF file (checked before).
  virtual PrintResult PrintPdf(const PdfPrintJob& job, std::string* error) = 0;
  // The default: the layer's modal message box dialog (IDOK, IDYES...).
  virtual int MessageBox(const MessageBoxRequest& request);
};

// The stand-in for tests and headless runs: answers come from queues filled
// by the test; what was asked is recorded.
class ScriptedDialogs : public CommonDialogs {
 public:
  struct PrintedPage {
    std::string document;
    int index = 0;  // 0-based
    Image image;    // the page as drawn
  };
  struct PrintedFile {
    std::string document;
    std::string path;
    PrintSettings settings;
  };

  // Answers, taken in order. With none queued a chooser and a print are
  // cancelled, and a message box answers its default button.
  void QueueFile(std::optional<std::string> path) { files_.push_back(std::move(path)); }
  void QueueFolder(std::optional<std::string> path) { folders_.push_back(std::move(path)); }
  // nullopt: the user cancels the print dialog. Page sizes of 0 become the
  // paper's size (Letter for Other) in the settings' orientation at their
  // resolution. Taken by PrintDocument and PrintPdfFile alike.
  void QueuePrint(std::optional<PrintSettings> settings) { prints_.push_back(std::move(settings)); }
  void QueueMessageBox(int answer) { boxes_.push_back(answer); }
  // When set, a message box without a queued answer shows the layer's dialog
  // (to be driven like any other window) instead of answering at once.
  bool showMessageBoxes = false;

  // What was asked, in order.
  std::vector<FileDialogOptions> fileRequests;
  std::vector<FolderDialogOptions> folderRequests;
  std::vector<MessageBoxRequest> messageBoxes;
  std::vector<std::string> printJobs;
  std::vector<PrintedPage> printedPages;
  std::vector<PrintedFile> printedFiles;

  std::optional<std::string> ChooseFile(const FileDialogOptions& options) override;
  std::optional<std::string> ChooseFolder(const FolderDialogOptions& options) override;
  PrintResult Print(const PrintJob& job, std::string* error) override;
  PrintResult PrintPdf(const PdfPrintJob& job, std::string* error) override;
  int MessageBox(const MessageBoxRequest& request) override;

 private:
  std::vector<std::optional<std::string>> files_, folders_;
  std::vector<std::optional<PrintSettings>> prints_;
  std::vector<int> boxes_;
};

// --- What programs call (GUI thread)
std::optional<std::string> ChooseFile(const FileDialogOptions& options);
std::optional<std::string> ChooseFolder(const FolderDialogOptions& options);
PrintResult PrintDocument(const PrintJob& job, std::string* error = nullptr);
// Prints an existing PDF file: the print dialog, then the file as it is to
// the chosen printer (one that takes PDF, as CUPS printers do). Failed, with
// the reason, when the file is missing or not a PDF file.
PrintResult PrintPdfFile(const PdfPrintJob& job, std::string* error = nullptr);
// Win32's MessageBox: text, caption (empty: the main window's title), MB_
// type flags; returns the button chosen (IDOK, IDCANCEL, IDYES, IDNO...).
int MessageBox(Window* owner, std::string_view text, std::string_view caption = {}, UINT type = MB_OK);
// MFC's AfxMessageBox: owned by the main window.
int AfxMessageBox(std::string_view text, UINT type = MB_OK);
// Uses dialogs instead of the backend's until called with nullptr (tests).
void SetCommonDialogs(CommonDialogs* dialogs);

// --- Helpers for backends
struct FileFilter {
  std::string description;
  std::vector<std::string> patterns;  // "*.pdf"
};
// Parses an MFC filter ("A (*.a)|*.a|B|*.b;*.c||").
std::vector<FileFilter> ParseFileFilter(std::string_view filter);
// The path with the default extension added when its file name has none.
std::string WithDefaultExtension(const std::string& path, std::string_view defaultExt);

}  // namespace ui
