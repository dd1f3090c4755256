// The common dialogs' entry points, the scripted stand-in, and the helpers
// the backends share.

#include "platform/ui/controls/common_dialogs.h"

#include <cairo.h>

#include <cmath>
#include <filesystem>

#include "platform/ui/core/core.h"

namespace ui {

namespace {

// Routes each dialog request to the installed override or else to the backend, and provides an
// override that answers from queues and records what it was asked. The entry points share one
// lookup and return a cancelled or failed result when it finds no core. gOverride is a plain
// pointer that is not owned: whoever sets it keeps the object alive until it is replaced. Button
// tables, filter parsing and extension handling are stateless helpers.
CommonDialogs* gOverride = nullptr;

CommonDialogs* dialogs(const char* fn) {
  // The core is needed even when an override is set; without one, the scripted answers are not
  // reached either.
  detail::Core* c = detail::Core::Get(fn);
  if (!c) return nullptr;
  return gOverride ? gOverride : &c->backend().GetCommonDialogs();
}

template <typename T>
std::optional<T> takeFront(std::vector<std::optional<T>>& q, bool* had) {
  *had = !q.empty();
  if (q.empty()) return std::nullopt;
  std::optional<T> v = std::move(q.front());
  q.erase(q.begin());
  return v;
}

}  // namespace

std::vector<int> MessageBoxButtons(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
      return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE:
      return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL:
      return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO:
      return {IDYES, IDNO};
    case MB_RETRYCANCEL:
      return {IDRETRY, IDCANCEL};
    default:
      // Covers MB_OK and also type values not listed, so the result is never empty and
      // MessageBoxDefaultButton can index it.
      return {IDOK};
  }
}

int MessageBoxDefaultButton(UINT type) {
  std::vector<int> ids = MessageBoxButtons(type);
  // The shift turns the MB_DEFBUTTONn bits into a 0-based index: MB_YESNO with MB_DEFBUTTON2 gives
  // 1, so IDNO. MB_DEFBUTTON3 gives 2, past the two buttons, and falls back to IDYES.
  size_t n = (type & MB_DEFMASK) >> 8;
  return ids[n < ids.size() ? n : 0];
}

// ---------------------------------------------------------------------------
// ScriptedDialogs

std::optional<std::string> ScriptedDialogs::ChooseFile(const FileDialogOptions& options) {
  // Recorded before the answer is looked up, so cancelled requests are logged too.
  fileRequests.push_back(options);
  bool had;
  std::optional<std::string> path = takeFront(files_, &had);
  if (path && options.save) *path = WithDefaultExtension(*path, options.defaultExt);
  return path;
}

std::optional<std::string> ScriptedDialogs::ChooseFolder(const FolderDialogOptions& options) {
  folderRequests.push_back(options);
  bool had;
  return takeFront(folders_, &had);
}

PrintResult ScriptedDialogs::Print(const PrintJob& job, std::string* error) {
  printJobs.push_back(job.documentName);
  bool had;
  std::optional<PrintSettings> s = takeFront(prints_, &had);
  // An empty queue and a queued cancel end alike, before begin is called.
  if (!s) return PrintResult::Cancelled;
  PrintSettings settings = *s;
  // If either bound is unset, both are replaced by the whole document; max keeps one page when the
  // page count is unknown (0).
  if (settings.fromPage <= 0 || settings.toPage <= 0) {
    settings.fromPage = 1;
    settings.toPage = std::max(1, job.pageCount);
  }
  // Pages 2 to 10 of a 5-page document become 2 to 5. An unknown count leaves the range alone.
  if (job.pageCount > 0) settings.toPage = std::min(settings.toPage, job.pageCount);
  if (settings.pageWidth <= 0 || settings.pageHeight <= 0) {
    settings.pageWidth = 11.0 * settings.dpiX;
    settings.pageHeight = 8.5 * settings.dpiY;
  }
  // Runs once range and size are final, so the job sees the settings its pages will be drawn with.
  if (job.begin && !job.begin(settings)) return PrintResult::Cancelled;
  for (int page = settings.fromPage; page <= settings.toPage; ++page) {
    // Rounds up so that a fractional page size loses no edge; each page starts opaque white.
    Image img = Image::Create(static_cast<int>(std::ceil(settings.pageWidth)),
                              static_cast<int>(std::ceil(settings.pageHeight)), 0xFFFFFFFF);
    cairo_t* cr = cairo_create(img.Surface());
    // The range is 1-based while drawPage takes a 0-based index. Without a drawPage the page stays
    // blank and counts as drawn.
    bool ok = !job.drawPage || job.drawPage(cr, page - 1, settings);
    cairo_destroy(cr);
    cairo_surface_mark_dirty(img.Surface());
    // A page whose drawing failed is stored as well, before the job stops.
    printedPages.push_back(PrintedPage{job.documentName, page - 1, img});
    if (!ok) {
      if (error) *error = "the page could not be drawn";
      return PrintResult::Failed;
    }
  }
  return PrintResult::Printed;
}

int ScriptedDialogs::MessageBox(const MessageBoxRequest& request) {
  messageBoxes.push_back(request);
  // A queued answer wins even when showMessageBoxes is set, and it is not checked against the
  // request's buttons.
  if (!boxes_.empty()) {
    int answer = boxes_.front();
    boxes_.erase(boxes_.begin());
    return answer;
  }
  if (showMessageBoxes) return CommonDialogs::MessageBox(request);
  return MessageBoxDefaultButton(request.type);
}

// ---------------------------------------------------------------------------
// Entry points

std::optional<std::string> ChooseFile(const FileDialogOptions& options) {
  CommonDialogs* d = dialogs("ChooseFile");
  return d ? d->ChooseFile(options) : std::nullopt;
}

std::optional<std::string> ChooseFolder(const FolderDialogOptions& options) {
  CommonDialogs* d = dialogs("ChooseFolder");
  return d ? d->ChooseFolder(options) : std::nullopt;
}

PrintResult PrintDocument(const PrintJob& job, std::string* error) {
  CommonDialogs* d = dialogs("PrintDocument");
  if (!d) return PrintResult::Failed;
  return d->Print(job, error);
}

int MessageBox(Window* owner, std::string_view text, std::string_view caption, UINT type) {
  CommonDialogs* d = dialogs("MessageBox");
  if (!d) return IDCANCEL;
  MessageBoxRequest r;
  r.owner = owner;
  r.text = std::string(text);
  r.caption = std::string(caption);
  // With no main window either, the caption stays empty.
  if (r.caption.empty())
    if (Window* main = GetMainWindow()) r.caption = main->GetWindowText();
  r.type = type;
  return d->MessageBox(r);
}

int AfxMessageBox(std::string_view text, UINT type) { return MessageBox(nullptr, text, {}, type); }

// Takes no ownership; nullptr brings the backend's dialogs back.
void SetCommonDialogs(CommonDialogs* d) { gOverride = d; }

// ---------------------------------------------------------------------------
// Helpers

std::vector<FileFilter> ParseFileFilter(std::string_view filter) {
  std::vector<std::string> parts;
  size_t start = 0;
  // Splits at the bars; a last part without a closing bar still counts.
  while (start < filter.size()) {
    size_t bar = filter.find('|', start);
    if (bar == std::string_view::npos) bar = filter.size();
    std::string_view part = filter.substr(start, bar - start);
    if (part.empty()) break;  // "||" ends the list
    parts.emplace_back(part);
    start = bar + 1;
  }
  std::vector<FileFilter> out;
  // Takes parts in pairs, so a last description without patterns is dropped.
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    FileFilter f;
    f.description = parts[i];
    std::string_view pats = parts[i + 1];
    size_t s = 0;
    // For "*.b;*.c" s runs 0, 4, 8 and stops past the length of 7. Empty pieces, as after a
    // closing semicolon, are skipped below.
    while (s <= pats.size()) {
      size_t semi = pats.find(';', s);
      if (semi == std::string_view::npos) semi = pats.size();
      std::string_view p = pats.substr(s, semi - s);
      while (!p.empty() && p.front() == ' ') p.remove_prefix(1);
      if (!p.empty()) f.patterns.emplace_back(p);
      s = semi + 1;
    }
    out.push_back(std::move(f));
  }
  return out;
}

std::string WithDefaultExtension(const std::string& path, std::string_view defaultExt) {
  if (defaultExt.empty() || path.empty()) return path;
  // Any extension counts, not just the default: "report.v2" stays as it is, while "report" with
  // "pdf" becomes "report.pdf". Dots in folder names do not matter.
  if (std::filesystem::path(path).has_extension()) return path;
  std::string ext(defaultExt);
  if (ext.front() != '.') ext.insert(ext.begin(), '.');
  return path + ext;
}

}  // namespace ui
