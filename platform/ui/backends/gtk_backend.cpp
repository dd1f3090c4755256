// The GTK 3 backend: GtkWindows for the layer's top-level windows, GTK's main
// loop, native input, menu bars, the clipboard, native file and folder
// choosers and GTK's print operation.

#include "platform/ui/backends/gtk_backend.h"

#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <vector>

#include "platform/debug_output.h"
#include "platform/ui/controls/common_dialogs.h"
#include "platform/ui/controls/menu.h"
#include "platform/ui/core/core.h"
#include "platform/ui/core/message_loop.h"
#include "platform/ui/text/utf8.h"

namespace ui {

namespace {

using detail::Core;

// Declared ahead because Native points back to the backend that holds it.
class GtkBackend;

// A caption is both of its bits (a border alone is one of them).
bool hasCaption(DWORD style) { return (style & WS_CAPTION) == WS_CAPTION; }

// A drop-down menu of a menu bar: where it is in the window's Menu (the
// positions from the bar down) and its widgets, item by item.
struct MenuBinding {
  struct Native* native = nullptr;
  // Positions are kept instead of a Menu pointer, so menuAt finds the menu afresh at each use. {1,
  // 3} means the submenu at position 3 of the menu at position 1 of the bar.
  std::vector<int> path;
  std::vector<GtkWidget*> items;  // one per Menu item (separators included)
};

// The GTK side of one top-level window. The signal handlers get its address as their data, so it
// lives on the heap and must not move. The handlers test top before they touch the layer, because
// signals may still come while the widgets are being destroyed.
struct Native {
  GtkBackend* backend = nullptr;
  Window* top = nullptr;  // null while the window is being taken down
  GtkWidget* window = nullptr;
  GtkWidget* box = nullptr;
  GtkWidget* menubar = nullptr;
  GtkWidget* area = nullptr;
  Rect lastNative;  // the client rectangle GTK last reported or was asked for
  // Settled once in TopLevelCreated. Popups are raised without being presented, so they do not ask
  // for the activation.
  bool popup = false;
  // Set while onMenuShow brings the items up to date. GTK emits "activate" when a check item's
  // state is changed by code too, and onMenuActivate would post that as a command.
  bool updatingMenu = false;
  // Held by pointer because each binding's address is signal data, which must stay valid while the
  // vector grows.
  std::vector<std::unique_ptr<MenuBinding>> menus;
  // The input method (GTK's choice: the desktop's, or GTK's own with dead
  // keys and compose sequences); it sees every key before the layer.
  GtkIMContext* im = nullptr;
  bool inKey = false;     // a key event is being filtered
  std::string committed;  // what the input method committed during it

  // Only the input method is released here. The widgets go with gtk_widget_destroy on the window,
  // which the backend calls before it lets go of the Native.
  ~Native() {
    if (!im) return;
    gtk_im_context_set_client_window(im, nullptr);
    g_object_unref(im);
  }
};

// ---------------------------------------------------------------------------
// The layer's queue served from GTK's own nested loops (native dialogs).

struct LayerSource {
  // GLib allocates the whole struct and works on it as a GSource, so that member must come first.
  // Nothing else is stored: the callbacks look the Core up each time.
  GSource source;
};

// GLib calls this before it polls. TRUE means there is work now; otherwise timeout limits the
// poll, and -1 sets no limit.
gboolean layerPrepare(GSource*, gint* timeout) {
  Core* c = Core::GetAnyThread();
  *timeout = -1;
  if (!c || !c->IsGuiThread()) return FALSE;
  if (c->HasWork()) {
    *timeout = 0;
    return TRUE;
  }
  int64_t d = c->NextDeadline();
  // With a deadline of 5300 and a clock at 5000 the poll lasts at most 300 ms. A deadline already
  // past gives 0, and the upper bound keeps a far one within a gint.
  if (d >= 0) *timeout = static_cast<gint>(std::clamp<int64_t>(d - c->backend().NowMs(), 0, 1000000));
  return FALSE;
}

// Asked again after the poll, for work that came up while GLib was waiting.
gboolean layerCheck(GSource*) {
  Core* c = Core::GetAnyThread();
  return c && c->IsGuiThread() && c->HasWork();
}

gboolean layerDispatch(GSource*, GSourceFunc, gpointer) {
  PumpMessages();
  // Keeps the source attached; only the guard's destructor takes it away.
  return G_SOURCE_CONTINUE;
}

GSourceFuncs kLayerSourceFuncs = {layerPrepare, layerCheck, layerDispatch, nullptr, nullptr, nullptr};

// While alive, the layer's posts, tasks, paints and timers are served by
// whatever GTK loop runs (a native dialog's).
class ServeLayerInNativeLoops {
 public:
  ServeLayerInNativeLoops() {
    source_ = g_source_new(&kLayerSourceFuncs, sizeof(LayerSource));
    // Idle priority lets GTK's own input and redrawing go first, so a busy layer queue does not
    // hold up the native dialog.
    g_source_set_priority(source_, G_PRIORITY_DEFAULT_IDLE);
    g_source_attach(source_, nullptr);
  }
  ~ServeLayerInNativeLoops() {
    // Destroying detaches the source from the main context; the unref then gives up the reference
    // that g_source_new returned.
    g_source_destroy(source_);
    g_source_unref(source_);
  }
  // A copy would destroy and release the same source a second time.
  ServeLayerInNativeLoops(const ServeLayerInNativeLoops&) = delete;
  ServeLayerInNativeLoops& operator=(const ServeLayerInNativeLoops&) = delete;

 private:
  GSource* source_;
};

// ---------------------------------------------------------------------------
// Keys

UINT vkFromKeyval(guint kv) {
  // The symbols of each range are consecutive, and the virtual keys of letters and digits are
  // their ASCII codes. Both 'c' and 'C' give 'A' + 2 = 'C' (0x43); upper and lower case are told
  // apart by the character, not by the key.
  if (kv >= GDK_KEY_a && kv <= GDK_KEY_z) return 'A' + (kv - GDK_KEY_a);
  if (kv >= GDK_KEY_A && kv <= GDK_KEY_Z) return 'A' + (kv - GDK_KEY_A);
  if (kv >= GDK_KEY_0 && kv <= GDK_KEY_9) return '0' + (kv - GDK_KEY_0);
  if (kv >= GDK_KEY_KP_0 && kv <= GDK_KEY_KP_9) return VK_NUMPAD0 + (kv - GDK_KEY_KP_0);
  if (kv >= GDK_KEY_F1 && kv <= GDK_KEY_F12) return VK_F1 + (kv - GDK_KEY_F1);
  switch (kv) {
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
      return VK_RETURN;
    case GDK_KEY_Tab:
    // Shift+Tab arrives as this symbol of its own; it is still the Tab key.
    case GDK_KEY_ISO_Left_Tab:
      return VK_TAB;
    case GDK_KEY_BackSpace:
      return VK_BACK;
    case GDK_KEY_Escape:
      return VK_ESCAPE;
    case GDK_KEY_space:
      return VK_SPACE;
    case GDK_KEY_Delete:
    case GDK_KEY_KP_Delete:
      return VK_DELETE;
    case GDK_KEY_Insert:
    case GDK_KEY_KP_Insert:
      return VK_INSERT;
    case GDK_KEY_Home:
    case GDK_KEY_KP_Home:
      return VK_HOME;
    case GDK_KEY_End:
    case GDK_KEY_KP_End:
      return VK_END;
    case GDK_KEY_Page_Up:
    case GDK_KEY_KP_Page_Up:
      return VK_PRIOR;
    case GDK_KEY_Page_Down:
    case GDK_KEY_KP_Page_Down:
      return VK_NEXT;
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left:
      return VK_LEFT;
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right:
      return VK_RIGHT;
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up:
      return VK_UP;
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down:
      return VK_DOWN;
    case GDK_KEY_Shift_L:
    case GDK_KEY_Shift_R:
      return VK_SHIFT;
    case GDK_KEY_Control_L:
    case GDK_KEY_Control_R:
      return VK_CONTROL;
    case GDK_KEY_Alt_L:
    case GDK_KEY_Alt_R:
    // Some layouts give Meta instead of Alt when Shift is held; both are VK_MENU, Win32's name for
    // Alt.
    case GDK_KEY_Meta_L:
    case GDK_KEY_Meta_R:
      return VK_MENU;
    case GDK_KEY_comma:
      return VK_OEM_COMMA;
    case GDK_KEY_period:
      return VK_OEM_PERIOD;
    case GDK_KEY_minus:
      return VK_OEM_MINUS;
    case GDK_KEY_equal:
    case GDK_KEY_plus:
      return VK_OEM_PLUS;
    case GDK_KEY_slash:
      return VK_OEM_2;
    case GDK_KEY_semicolon:
      return VK_OEM_1;
    case GDK_KEY_KP_Decimal:
      return VK_DECIMAL;
    case GDK_KEY_KP_Add:
      return VK_ADD;
    case GDK_KEY_KP_Subtract:
      return VK_SUBTRACT;
    case GDK_KEY_KP_Multiply:
      return VK_MULTIPLY;
    case GDK_KEY_KP_Divide:
      return VK_DIVIDE;
    default:
      // 0 means no virtual key. translateKey then tries the shifted symbol, and onKey can still
      // type the character as plain text.
      return 0;
  }
}

// The key's virtual key (from the unshifted symbol, as Win32's are) and the
// character it types (Ctrl with a letter types the control character).
void translateKey(GdkEventKey* ev, UINT* vk, uint32_t* ch) {
  guint base = ev->keyval;
  GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_window_get_display(ev->window));
  // Looks the key up with no modifiers. On a US layout Shift+1 arrives as '!', but the lookup
  // gives '1': vk becomes '1' (0x31), while ch, taken from the event's own symbol, stays '!'
  // (0x21).
  gdk_keymap_translate_keyboard_state(keymap, ev->hardware_keycode, static_cast<GdkModifierType>(0), ev->group,
                                      &base, nullptr, nullptr, nullptr);
  *vk = vkFromKeyval(base);
  // For keys whose unshifted symbol is not in the table. On a French layout the key that types '1'
  // with Shift has '&' without it, so only the event's own symbol gives a virtual key.
  if (!*vk) *vk = vkFromKeyval(ev->keyval);
  *ch = 0;
  // These keys type fixed control characters whatever modifiers are held, as on Windows. Ctrl with
  // a letter is worked out from the virtual key, so Shift makes no difference: Ctrl+C gives 'C' -
  // 'A' + 1 = 3. Ctrl with another key leaves ch at 0.
  if (*vk == VK_RETURN) *ch = '\r';
  else if (*vk == VK_TAB) *ch = '\t';
  else if (*vk == VK_BACK) *ch = 8;
  else if (*vk == VK_ESCAPE) *ch = 0x1B;
  else if ((ev->state & GDK_CONTROL_MASK) && *vk >= 'A' && *vk <= 'Z') *ch = *vk - 'A' + 1;
  else if (!(ev->state & GDK_CONTROL_MASK)) {
    gunichar u = gdk_keyval_to_unicode(ev->keyval);
    // Only printable characters count. A symbol without a character converts to 0 and is left out
    // by the same test.
    if (u >= 0x20 && u != 0x7F) *ch = u;
  }
}

// Turns a Win32 menu text into a GTK mnemonic label: "Cut && &Paste\tCtrl+V" becomes "Cut & _Paste
// Ctrl+V". An underscore of the text itself is doubled, or GTK would take it for a mnemonic mark.
// It can work byte by byte, because the bytes of multibyte UTF-8 characters never equal these
// ASCII signs.
std::string mnemonicLabel(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '&') {
      if (i + 1 < text.size() && text[i + 1] == '&') {
        out += '&';
        ++i;
      } else {
        out += '_';
      }
    } else if (c == '_') {
      out += "__";
    } else if (c == '\t') {
      out += "    ";
    } else {
      out += c;
    }
  }
  return out;
}

// These are the CSS cursor names that gdk_cursor_new_from_name looks up in the cursor theme.
// Cursors without a case of their own show the normal pointer.
const char* cursorName(Cursor c) {
  switch (c) {
    case Cursor::Hand:
      return "pointer";
    case Cursor::IBeam:
      return "text";
    case Cursor::Wait:
      return "wait";
    case Cursor::Cross:
      return "crosshair";
    case Cursor::SizeWE:
      return "ew-resize";
    case Cursor::SizeNS:
      return "ns-resize";
    case Cursor::No:
      return "not-allowed";
    default:
      return "default";
  }
}

// ---------------------------------------------------------------------------
// Native dialogs

GtkWindow* gtkWindowOf(Window* w);

// Serves opening, saving and choosing a folder. file is null for folders, which leaves out the
// filters, the suggested name and the default extension. Returns nothing unless the user accepted
// and the choice has a local file name.
std::optional<std::string> runChooser(GtkFileChooserAction action, const std::string& title, Window* owner,
                                      const FileDialogOptions* file, const std::string& folder) {
  const bool save = action == GTK_FILE_CHOOSER_ACTION_SAVE;
  const char* accept = save ? "_Save" : action == GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER ? "_Select" : "_Open";
  std::string t = !title.empty() ? title : save ? "Save As" : action == GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                                ? "Select Folder"
                                                                : "Open";
  GtkWidget* dlg = gtk_file_chooser_dialog_new(t.c_str(), gtkWindowOf(owner), action, "_Cancel",
                                               GTK_RESPONSE_CANCEL, accept, GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dlg);
  if (file) {
    for (const FileFilter& f : ParseFileFilter(file->filter)) {
      GtkFileFilter* ff = gtk_file_filter_new();
      gtk_file_filter_set_name(ff, f.description.c_str());
      for (const std::string& p : f.patterns) {
        gtk_file_filter_add_pattern(ff, p.c_str());
        // GTK matches patterns with regard to case, so each is added in capitals too: "*.pdf" also
        // brings "*.PDF". A pattern without lower-case letters, such as "*", is not added twice.
        std::string upper = p;
        for (char& ch : upper) ch = static_cast<char>(g_ascii_toupper(ch));
        if (upper != p) gtk_file_filter_add_pattern(ff, upper.c_str());
      }
      // The chooser takes the filter over, so it is not released here.
      gtk_file_chooser_add_filter(chooser, ff);
    }
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, file->overwritePrompt);
    // GTK accepts a suggested name only in a save dialog.
    if (save && !file->fileName.empty()) gtk_file_chooser_set_current_name(chooser, file->fileName.c_str());
  }
  if (!folder.empty()) gtk_file_chooser_set_current_folder(chooser, folder.c_str());
  gint response;
  {
    // gtk_dialog_run has a loop of its own. With this guard the layer's windows go on painting and
    // its timers go on running behind the dialog, and the guard ends with the run.
    ServeLayerInNativeLoops serve;
    response = gtk_dialog_run(GTK_DIALOG(dlg));
  }
  std::optional<std::string> result;
  // Closing the dialog by its frame or with Escape gives another response than Cancel, so anything
  // but acceptance counts as no choice.
  if (response == GTK_RESPONSE_ACCEPT) {
    if (gchar* name = gtk_file_chooser_get_filename(chooser)) {
      result = name;
      g_free(name);
    }
  }
  // GTK itself keeps a reference to a top-level widget, so the dialog stays until it is destroyed
  // here. That comes after the file name has been read from it.
  gtk_widget_destroy(dlg);
  if (result && file && save) *result = WithDefaultExtension(*result, file->defaultExt);
  return result;
}

// The paper and orientation of a page setup.
void readPageSetup(GtkPageSetup* setup, PrintSettings* s) {
  // Without a page setup the settings keep the values they had.
  if (!setup) return;
  GtkPaperSize* paper = gtk_page_setup_get_paper_size(setup);
  const gchar* name = paper ? gtk_paper_size_get_name(paper) : nullptr;
  // g_strcmp0 accepts null, so a setup without a paper name ends as Other, like every paper
  // besides Letter and A4.
  s->paper = g_strcmp0(name, GTK_PAPER_NAME_LETTER) == 0 ? PaperSize::Letter
             : g_strcmp0(name, GTK_PAPER_NAME_A4) == 0   ? PaperSize::A4
                                                          : PaperSize::Other;
  const GtkPageOrientation o = gtk_page_setup_get_orientation(setup);
  s->orientation = o == GTK_PAGE_ORIENTATION_LANDSCAPE || o == GTK_PAGE_ORIENTATION_REVERSE_LANDSCAPE
                       ? Orientation::Landscape
                       : Orientation::Portrait;
}

// The page setup a job proposes (a new reference).
GtkPageSetup* proposedPageSetup(PaperSize paper, Orientation orientation) {
  GtkPageSetup* setup = gtk_page_setup_new();
  gtk_page_setup_set_orientation(setup, orientation == Orientation::Landscape ? GTK_PAGE_ORIENTATION_LANDSCAPE
                                                                              : GTK_PAGE_ORIENTATION_PORTRAIT);
  // For Other no size is proposed, and GTK's default paper stays. The setup copies the size it is
  // given, so ours is freed.
  if (paper != PaperSize::Other) {
    GtkPaperSize* size = gtk_paper_size_new(paper == PaperSize::Letter ? GTK_PAPER_NAME_LETTER : GTK_PAPER_NAME_A4);
    gtk_page_setup_set_paper_size(setup, size);
    gtk_paper_size_free(size);
  }
  return setup;
}

// What Print shares with its two signal handlers. It sits on Print's stack, which is enough
// because the handlers run inside gtk_print_operation_run.
struct PrintRun {
  const PrintJob* job = nullptr;
  PrintSettings settings;
  // Tells a page that could not be drawn from a user who cancelled: both end the operation as
  // cancelled, and Print looks at this first.
  bool failed = false;
};

// GTK calls this after the dialog was accepted and before the first page, so the resolution, page
// size and printer are now the chosen ones. It fills the settings that onDrawPage later passes on.
void onBeginPrint(GtkPrintOperation* op, GtkPrintContext* ctx, gpointer data) {
  auto* run = static_cast<PrintRun*>(data);
  PrintSettings& s = run->settings;
  s.dpiX = gtk_print_context_get_dpi_x(ctx);
  s.dpiY = gtk_print_context_get_dpi_y(ctx);
  s.pageWidth = gtk_print_context_get_width(ctx);
  s.pageHeight = gtk_print_context_get_height(ctx);
  readPageSetup(gtk_print_context_get_page_setup(ctx), &s);
  const int n = std::max(1, run->job->pageCount);
  s.fromPage = 1;
  s.toPage = n;
  if (GtkPrintSettings* ps = gtk_print_operation_get_print_settings(op)) {
    if (const gchar* printer = gtk_print_settings_get_printer(ps)) s.printerName = printer;
    if (gtk_print_settings_get_print_pages(ps) == GTK_PRINT_PAGES_SELECTION) {
      // A selection is printed as one page. This handler is the last place where GTK accepts the
      // number of pages.
      s.selection = true;
      s.toPage = 1;
      gtk_print_operation_set_n_pages(op, 1);
    } else if (gtk_print_settings_get_print_pages(ps) == GTK_PRINT_PAGES_RANGES) {
      gint count = 0;
      GtkPageRange* ranges = gtk_print_settings_get_page_ranges(ps, &count);
      if (count > 0) {
        // GTK counts pages from 0, the settings from 1. With n = 10 the choice "3-5, 8" arrives as
        // {2,4} and {7,7} and gives fromPage 3 and toPage 8: the span from the first range to the
        // last. The lower bound of the second clamp keeps toPage from falling below fromPage.
        s.fromPage = std::clamp(ranges[0].start + 1, 1, n);
        s.toPage = std::clamp(ranges[count - 1].end + 1, s.fromPage, n);
      }
      g_free(ranges);
    }
  }
  // A job that declines here leaves failed unset, so Print reports it as cancelled and not as
  // failed.
  if (run->job->begin && !run->job->begin(s)) gtk_print_operation_cancel(op);
}

void onDrawPage(GtkPrintOperation* op, GtkPrintContext* ctx, gint page, gpointer data) {
  auto* run = static_cast<PrintRun*>(data);
  // page is passed on as GTK counts it, from 0, unlike fromPage and toPage in the settings.
  if (run->job->drawPage && !run->job->drawPage(gtk_print_context_get_cairo_context(ctx), page, run->settings)) {
    run->failed = true;
    gtk_print_operation_cancel(op);
  }
}

// Every dialog here blocks its caller until it is closed. Meanwhile GTK's nested loop runs with
// ServeLayerInNativeLoops, so handlers of the layer may run before the call returns.
class GtkCommonDialogs : public CommonDialogs {
 public:
  std::optional<std::string> ChooseFile(const FileDialogOptions& o) override {
    return runChooser(o.save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN, o.title, o.owner, &o,
                      o.initialFolder);
  }
  std::optional<std::string> ChooseFolder(const FolderDialogOptions& o) override {
    return runChooser(GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, o.title, o.owner, nullptr, o.initialFolder);
  }
  PrintResult Print(const PrintJob& job, std::string* error) override {
    GtkPrintOperation* op = gtk_print_operation_new();
    gtk_print_operation_set_job_name(op, job.documentName.c_str());
    // Set before the dialog opens, so that it knows the page count; a count below 1 becomes 1.
    gtk_print_operation_set_n_pages(op, std::max(1, job.pageCount));
    // The pages are laid out on the whole sheet, as on a PDF page: the origin
    // is the sheet's corner, not the corner inside GTK's default margins
    // (which would push a page's right and bottom edge off the paper).
    gtk_print_operation_set_use_full_page(op, TRUE);
    GtkPageSetup* setup = proposedPageSetup(job.paper, job.orientation);
    gtk_print_operation_set_default_page_setup(op, setup);
    // The operation holds its own reference now, as it does for the print settings below.
    g_object_unref(setup);
    // Without a positive resolution no print settings are proposed and GTK's own apply.
    if (job.dpi > 0) {
      GtkPrintSettings* ps = gtk_print_settings_new();
      gtk_print_settings_set_resolution(ps, job.dpi);
      gtk_print_operation_set_print_settings(op, ps);
      g_object_unref(ps);
    }
    gtk_print_operation_set_support_selection(op, job.offerSelection);
    gtk_print_operation_set_has_selection(op, job.offerSelection);
    PrintRun run;
    run.job = &job;
    g_signal_connect(op, "begin-print", G_CALLBACK(onBeginPrint), &run);
    g_signal_connect(op, "draw-page", G_CALLBACK(onDrawPage), &run);
    GError* err = nullptr;
    GtkPrintOperationResult r;
    {
      ServeLayerInNativeLoops serve;
      r = gtk_print_operation_run(op, GTK_PRINT_OPERATION_ACTION_PRINT_DIALOG, gtkWindowOf(job.owner), &err);
    }
    PrintResult result = PrintResult::Printed;
    // Checked before the cancel result, because onDrawPage cancels the operation when a page
    // fails. In that case err may be null, and the fixed text is reported.
    if (r == GTK_PRINT_OPERATION_RESULT_ERROR || run.failed) {
      if (error) *error = err ? err->message : "the page could not be drawn";
      result = PrintResult::Failed;
    } else if (r == GTK_PRINT_OPERATION_RESULT_CANCEL) {
      result = PrintResult::Cancelled;
    }
    if (err) g_error_free(err);
    g_object_unref(op);
    return result;
  }

  // Sends a finished PDF file to the chosen printer instead of drawing pages. The result starts as
  // Cancelled, turns to Failed once a printer was chosen, and becomes Printed only when the job
  // was sent without an error.
  PrintResult PrintPdf(const PdfPrintJob& job, std::string* error) override {
    GtkWidget* dlg = gtk_print_unix_dialog_new(job.documentName.c_str(), gtkWindowOf(job.owner));
    GtkPrintUnixDialog* pd = GTK_PRINT_UNIX_DIALOG(dlg);
    // The printing system lays out the file's pages: ranges, copies, order.
    gtk_print_unix_dialog_set_manual_capabilities(
        pd, static_cast<GtkPrintCapabilities>(GTK_PRINT_CAPABILITY_PAGE_SET | GTK_PRINT_CAPABILITY_COPIES |
                                              GTK_PRINT_CAPABILITY_COLLATE | GTK_PRINT_CAPABILITY_REVERSE));
    GtkPageSetup* proposed = proposedPageSetup(job.paper, job.orientation);
    gtk_print_unix_dialog_set_page_setup(pd, proposed);
    g_object_unref(proposed);
    gint response;
    {
      ServeLayerInNativeLoops serve;
      response = gtk_dialog_run(GTK_DIALOG(dlg));
    }
    PrintResult result = PrintResult::Cancelled;
    // The printer belongs to the dialog, as does the page setup read below; that is why the dialog
    // is destroyed only at the very end.
    GtkPrinter* printer = gtk_print_unix_dialog_get_selected_printer(pd);
    if (response == GTK_RESPONSE_OK && printer) {
      result = PrintResult::Failed;
      if (!gtk_printer_accepts_pdf(printer)) {
        if (error) *error = std::string(gtk_printer_get_name(printer)) + " takes no PDF files";
      } else {
        GtkPrintSettings* settings = gtk_print_unix_dialog_get_settings(pd);
        GtkPrintJob* pj = gtk_print_job_new(job.documentName.c_str(), printer, settings,
                                            gtk_print_unix_dialog_get_page_setup(pd));
        // The dialog gave us a reference to these settings; the job keeps its own.
        g_object_unref(settings);
        GError* err = nullptr;
        if (gtk_print_job_set_source_file(pj, job.path.c_str(), &err)) {
          struct Sent {
            bool done = false;
            std::string error;
          } sent;
          gtk_print_job_send(
              pj,
              [](GtkPrintJob*, gpointer data, const GError* e) {
                auto* s = static_cast<Sent*>(data);
                if (e) s->error = e->message;
                s->done = true;
              },
              &sent, nullptr);
          // gtk_print_job_send returns at once and reports later through the callback. The loop
          // must not end before that, because the callback writes into sent on this stack frame.
          ServeLayerInNativeLoops serve;
          while (!sent.done) gtk_main_iteration();
          if (sent.error.empty())
            result = PrintResult::Printed;
          else if (error)
            *error = sent.error;
        } else if (error) {
          *error = err ? err->message : "the file could not be given to the printer";
        }
        if (err) g_error_free(err);
        g_object_unref(pj);
      }
    }
    gtk_widget_destroy(dlg);
    return result;
  }
};

// ---------------------------------------------------------------------------
// The backend

class GtkBackend : public Backend {
 public:
  // The clock counts from the making of the backend, so NowMs starts near 0.
  GtkBackend() : start_(g_get_monotonic_time()) { current_ = this; }
  ~GtkBackend() override {
    // Cleared first, so that idle callbacks still queued by onFocusOut see that their backend is
    // gone and do nothing.
    current_ = nullptr;
    for (auto& [w, n] : natives_) {
      // With top null the signal handlers that run during the destruction leave the layer alone.
      n->top = nullptr;
      gtk_widget_destroy(n->window);
    }
    natives_.clear();
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
  }

  std::string_view Name() const override { return "gtk"; }

  Size GetScreenSize() const override {
    GdkDisplay* d = gdk_display_get_default();
    // Some displays, Wayland ones among them, name no primary monitor. The first monitor serves
    // then, and a fixed size when there is none at all.
    GdkMonitor* m = d ? gdk_display_get_primary_monitor(d) : nullptr;
    if (!m && d && gdk_display_get_n_monitors(d) > 0) m = gdk_display_get_monitor(d, 0);
    if (!m) return Size(1024, 768);
    GdkRectangle g;
    gdk_monitor_get_geometry(m, &g);
    return Size(g.width, g.height);
  }

  // The monotonic clock counts microseconds: 2,500,000 after the start is 2500 ms.
  int64_t NowMs() const override { return (g_get_monotonic_time() - start_) / 1000; }

  void WaitForEvents(int64_t deadlineMs) override {
    // A Wake that came before the wait is used up here; without this the call could block although
    // work is already queued.
    if (woken_.exchange(false)) return;
    GSource* timeout = nullptr;
    if (deadlineMs >= 0) {
      int64_t wait = deadlineMs - NowMs();
      if (wait <= 0) return;
      // A long wait is cut to 1,000,000 ms. Returning early does no harm, since GetMessage asks
      // for the deadline again and waits on.
      timeout = g_timeout_source_new(static_cast<guint>(std::min<int64_t>(wait, 1000000)));
      // The callback has nothing to do: the source exists only to end the blocking iteration below
      // at the deadline.
      g_source_set_callback(timeout, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr, nullptr);
      g_source_attach(timeout, nullptr);
    }
    // One blocking turn of GTK's loop. The signal handlers run inside it and queue their input
    // through BackendInput.
    g_main_context_iteration(nullptr, TRUE);
    if (timeout) {
      // Also right when the timeout has already fired and removed itself; the reference from its
      // creation is still ours to drop.
      g_source_destroy(timeout);
      g_source_unref(timeout);
    }
    // A wake during the iteration has done its work, as the caller now looks at its queue anyway.
    woken_ = false;
  }

  void Wake() override {
    // The flag is set first and covers a wait that has not begun; the wakeup ends a poll in
    // progress. Both may be used from any thread.
    woken_ = true;
    g_main_context_wakeup(nullptr);
  }

  void TopLevelCreated(Window& top) override {
    auto n = std::make_unique<Native>();
    n->backend = this;
    n->top = &top;
    const DWORD style = top.GetStyle(), ex = top.GetExStyle();
    // A popup without a caption (a border alone is no caption) that is a
    // tool window, such as a drop-down's list, is a window of its own kind:
    // the window manager neither decorates nor lists nor moves it.
    n->popup = !hasCaption(style) && (ex & (WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE));
    n->window = gtk_window_new(n->popup ? GTK_WINDOW_POPUP : GTK_WINDOW_TOPLEVEL);
    GtkWindow* gw = GTK_WINDOW(n->window);
    gtk_window_set_decorated(gw, hasCaption(style));
    if (n->popup) gtk_window_set_type_hint(gw, GDK_WINDOW_TYPE_HINT_COMBO);
    gtk_window_set_resizable(gw, (style & WS_THICKFRAME) != 0);
    gtk_window_set_title(gw, top.GetWindowText().c_str());
    gtk_window_set_keep_above(gw, (ex & WS_EX_TOPMOST) != 0);
    if (Window* owner = top.GetOwner()) {
      // Being transient for its owner lets the window manager keep the window in front of it.
      if (GtkWindow* ow = gtkWindowOf(owner)) gtk_window_set_transient_for(gw, ow);
      gtk_window_set_skip_taskbar_hint(gw, TRUE);
      if (hasCaption(style)) gtk_window_set_type_hint(gw, GDK_WINDOW_TYPE_HINT_DIALOG);
    }
    if (ex & WS_EX_TOOLWINDOW) gtk_window_set_skip_taskbar_hint(gw, TRUE);
    n->box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(n->window), n->box);
    n->area = gtk_drawing_area_new();
    // A drawing area receives no pointer events unless it asks for them.
    gtk_widget_add_events(n->area, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                       GDK_SCROLL_MASK | GDK_LEAVE_NOTIFY_MASK);
    // Packed from the end, while buildMenuBar packs from the start: the bar comes out above the
    // drawing area whenever it is made.
    gtk_box_pack_end(GTK_BOX(n->box), n->area, TRUE, TRUE, 0);
    // Stays valid when n moves into natives_ below, because only the pointer moves and not the
    // Native.
    Native* np = n.get();
    g_signal_connect(n->area, "draw", G_CALLBACK(onDraw), np);
    g_signal_connect(n->area, "motion-notify-event", G_CALLBACK(onMotion), np);
    g_signal_connect(n->area, "leave-notify-event", G_CALLBACK(onLeave), np);
    g_signal_connect(n->area, "button-press-event", G_CALLBACK(onButton), np);
    g_signal_connect(n->area, "button-release-event", G_CALLBACK(onButton), np);
    g_signal_connect(n->area, "scroll-event", G_CALLBACK(onScroll), np);
    g_signal_connect(n->area, "size-allocate", G_CALLBACK(onAllocate), np);
    // GTK delivers keys to the top-level window, so these are connected there and not on the
    // drawing area.
    g_signal_connect(n->window, "key-press-event", G_CALLBACK(onKey), np);
    g_signal_connect(n->window, "key-release-event", G_CALLBACK(onKey), np);
    g_signal_connect(n->window, "focus-in-event", G_CALLBACK(onFocusIn), np);
    g_signal_connect(n->window, "focus-out-event", G_CALLBACK(onFocusOut), np);
    g_signal_connect(n->window, "delete-event", G_CALLBACK(onDelete), np);
    g_signal_connect(n->window, "configure-event", G_CALLBACK(onConfigure), np);
    n->im = gtk_im_multicontext_new();
    gtk_im_context_set_use_preedit(n->im, FALSE);  // the input method shows its own
    g_signal_connect(n->im, "commit", G_CALLBACK(onCommit), np);
    // The input method needs the GdkWindow, which exists only once the widget is realized. Nothing
    // here shows the window, so the handler is in place in time.
    g_signal_connect(n->window, "realize", G_CALLBACK(onRealize), np);
    natives_[&top] = std::move(n);
    place(*np);
    applyShape(*np);
  }

  void TopLevelDestroyed(Window& top) override {
    auto it = natives_.find(&top);
    if (it == natives_.end()) return;
    // Taken out of the map before the widgets go, so find no longer returns it, yet kept alive to
    // the end of this function for the signals that the destruction emits.
    std::unique_ptr<Native> n = std::move(it->second);
    natives_.erase(it);
    n->top = nullptr;
    gtk_widget_destroy(n->window);
  }

  void TopLevelChanged(Window& top, unsigned changes) override {
    Native* n = find(&top);
    if (!n) return;
    GtkWindow* gw = GTK_WINDOW(n->window);
    if (changes & kTopLevelText) gtk_window_set_title(gw, top.GetWindowText().c_str());
    // The menu comes before geometry and shape, since both depend on the bar's height.
    if (changes & kTopLevelMenu) buildMenuBar(*n);
    // While a modal loop has the window disabled its menu bar is greyed and
    // takes no clicks, as the rest of the window.
    if ((changes & (kTopLevelMenu | kTopLevelEnabled)) && n->menubar)
      gtk_widget_set_sensitive(n->menubar, top.IsWindowEnabled());
    if (changes & kTopLevelGeometry) place(*n);
    if (changes & kTopLevelShape) applyShape(*n);
    if (changes & (kTopLevelStyle | kTopLevelZOrder)) {
      gtk_window_set_keep_above(gw, (top.GetExStyle() & WS_EX_TOPMOST) != 0);
      gtk_window_set_decorated(gw, hasCaption(top.GetStyle()));
    }
    if (changes & kTopLevelVisibility) {
      if (top.GetStyle() & WS_VISIBLE) {
        place(*n);
        gtk_widget_show_all(n->window);
        // Presenting asks for the activation, which a drop-down list must not take from the window
        // it belongs to.
        if (!n->popup) gtk_window_present(gw);
      } else {
        gtk_widget_hide(n->window);
      }
    } else if ((changes & kTopLevelZOrder) && (top.GetStyle() & WS_VISIBLE)) {
      if (n->popup)
        gdk_window_raise(gtk_widget_get_window(n->window));
      else
        gtk_window_present(gw);
    }
  }

  void SurfaceUpdated(Window& top, const Rect& area) override {
    // Only queues a redraw; onDraw copies the surface later. The drawing area is the layer's
    // window, so the coordinates need no shift.
    if (Native* n = find(&top)) gtk_widget_queue_draw_area(n->area, area.left, area.top, area.Width(), area.Height());
  }

  void SetCursor(Cursor cursor) override {
    GdkDisplay* d = gdk_display_get_default();
    GdkCursor* c = gdk_cursor_new_from_name(d, cursorName(cursor));
    for (auto& [w, n] : natives_)
      if (GdkWindow* gw = gtk_widget_get_window(n->area)) gdk_window_set_cursor(gw, c);
    // Each GdkWindow keeps its own reference to the cursor.
    if (c) g_object_unref(c);
  }

  void CaptureChanged(Window* capture) override {
    GdkDisplay* d = gdk_display_get_default();
    GdkSeat* seat = d ? gdk_display_get_default_seat(d) : nullptr;
    if (!seat) return;
    // An earlier grab is given up first, also when the capture only moves to another window.
    if (grabbed_) {
      gdk_seat_ungrab(seat);
      grabbed_ = false;
    }
    if (!capture) return;
    // The capture may be a child window. The grab goes to its top-level window's drawing area, the
    // only part GTK knows of, and the layer passes the input on to the child.
    Native* n = find(capture->GetTopLevelParent());
    GdkWindow* gw = n ? gtk_widget_get_window(n->area) : nullptr;
    if (!gw || !gdk_window_is_visible(gw)) return;
    // Owner events: the program's other windows still see the pointer; clicks
    // elsewhere on the screen come to the capture window.
    grabbed_ = gdk_seat_grab(seat, gw, GDK_SEAT_CAPABILITY_ALL_POINTING, TRUE, nullptr, nullptr, nullptr,
                             nullptr) == GDK_GRAB_SUCCESS;
  }

  bool SetClipboardText(const std::string& text) override {
    gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), text.c_str(), static_cast<gint>(text.size()));
    return true;
  }

  std::optional<std::string> GetClipboardText() override {
    // GTK runs its main loop while it waits for the clipboard's owner to answer, so signal
    // handlers may run before this returns.
    gchar* t = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
    if (!t) return std::nullopt;
    std::string s = t;
    g_free(t);
    return s;
  }

  CommonDialogs& GetCommonDialogs() override { return dialogs_; }

  bool SaveScreenshot(const std::string& path, std::string* error) override {
    // What is pending is painted and shown first.
    PumpMessages();
    // The sync makes the display server handle what was sent so far, the loop below draws what
    // that brought up, and the second sync gets this drawing onto the screen before it is read.
    gdk_display_sync(gdk_display_get_default());
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    gdk_display_sync(gdk_display_get_default());
    GdkWindow* root = gdk_get_default_root_window();
    GdkPixbuf* pb = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root));
    if (!pb) {
      if (error) *error = "the screen could not be read";
      return false;
    }
    GError* err = nullptr;
    bool ok = gdk_pixbuf_save(pb, path.c_str(), "png", &err, nullptr);
    if (!ok && error) *error = err ? err->message : "the file could not be written";
    if (err) g_error_free(err);
    g_object_unref(pb);
    return ok;
  }

  Native* find(Window* top) {
    auto it = natives_.find(top);
    return it == natives_.end() ? nullptr : it->second.get();
  }

 private:
  // --- Geometry: the drawing area is the layer's window; the GtkWindow around
  // it holds the menu bar above it.
  static int menuHeight(Native& n) {
    if (!n.menubar) return 0;
    int h = gtk_widget_get_allocated_height(n.menubar);
    // A widget that has not been laid out yet reports a height of 1; its preferred height is used
    // until then.
    if (h <= 1) gtk_widget_get_preferred_height(n.menubar, nullptr, &h);
    return h;
  }

  void place(Native& n) {
    if (!n.top) return;
    Rect r = n.top->GetWindowRect();
    // Stops the echo: a rectangle that GTK reported comes back from the layer through SetWindowPos
    // and is not sent to GTK again.
    if (r == n.lastNative) return;
    n.lastNative = r;
    // A window that cannot be resized takes its size from its content's request and not from
    // gtk_window_resize, so both are given.
    gtk_widget_set_size_request(n.area, std::max(1, r.Width()), std::max(1, r.Height()));
    // The bar lies above the layer's rectangle. With (100,200) to (500,500) and a bar of 25, the
    // window goes to (100,175) with a size of 400 by 325.
    gtk_window_move(GTK_WINDOW(n.window), r.left, r.top - menuHeight(n));
    gtk_window_resize(GTK_WINDOW(n.window), std::max(1, r.Width()), std::max(1, r.Height() + menuHeight(n)));
  }

  // GTK moved or sized the window (the window manager, or a size request it
  // adjusted): the layer follows.
  static void syncGeometry(Native* n) {
    // Before the area is mapped its allocation says nothing about the screen and must not reach
    // the layer.
    if (!n->top || !gtk_widget_get_mapped(n->area)) return;
    GdkWindow* gw = gtk_widget_get_window(n->area);
    if (!gw) return;
    int x = 0, y = 0;
    gdk_window_get_origin(gw, &x, &y);
    Rect r = Rect::FromXYWH(x, y, gtk_widget_get_allocated_width(n->area), gtk_widget_get_allocated_height(n->area));
    if (r == n->lastNative || r.IsEmpty()) return;
    // Recorded before it is reported, so that place finds no difference when the layer applies the
    // move.
    n->lastNative = r;
    if (r != n->top->GetWindowRect()) BackendInput::Moved(*n->top, r);
  }

  // The window's region is its shape on the screen and where it takes the
  // mouse (the menu bar above the layer's window stays whole).
  static void applyShape(Native& n) {
    const Region* rgn = n.top ? n.top->GetWindowRgn() : nullptr;
    cairo_region_t* shape = rgn ? rgn->ToCairoRegion() : nullptr;
    if (shape && n.menubar) {
      const int mh = menuHeight(n);
      // The region counts from the corner of the layer's window. With a bar of 25, rows 0 to 300
      // move to 25 to 325, and the rectangle added below covers rows 0 to 25.
      cairo_region_translate(shape, 0, mh);
      cairo_rectangle_int_t bar{0, 0, n.top->GetWindowRect().Width(), mh};
      cairo_region_union_rectangle(shape, &bar);
    }
    // A null region removes an earlier shape. GTK keeps no hold on the region passed in, so it is
    // destroyed here.
    gtk_widget_shape_combine_region(n.window, shape);
    gtk_widget_input_shape_combine_region(n.window, shape);
    if (shape) cairo_region_destroy(shape);
  }

  // --- Menus
  void buildMenuBar(Native& n) {
    if (n.menubar) {
      // The widgets go before the bindings, because their "show" handlers hold pointers to the
      // bindings.
      gtk_widget_destroy(n.menubar);
      n.menubar = nullptr;
    }
    n.menus.clear();
    Menu* bar = n.top ? n.top->GetMenu() : nullptr;
    if (!bar) return;
    n.menubar = gtk_menu_bar_new();
    fillMenu(n, GTK_MENU_SHELL(n.menubar), *bar, {});
    gtk_box_pack_start(GTK_BOX(n.box), n.menubar, FALSE, FALSE, 0);
    // In a window already on the screen the new bar must be shown by itself; otherwise show_all
    // does it when the window appears.
    if (gtk_widget_get_visible(n.window)) gtk_widget_show_all(n.menubar);
    // The layer's rectangle has not changed but the bar's height may have. Emptying the record
    // makes place move and size the window again.
    n.lastNative = Rect();
    place(n);
    applyShape(n);
  }

  // Builds one menu level and calls itself for submenus. The bar has an empty path and no binding;
  // the menu at its position 2 gets {2}, and a submenu at the top of that one gets {2, 0}.
  void fillMenu(Native& n, GtkMenuShell* shell, const Menu& menu, std::vector<int> path) {
    MenuBinding* binding = nullptr;
    if (!path.empty()) {
      n.menus.push_back(std::make_unique<MenuBinding>());
      binding = n.menus.back().get();
      binding->native = &n;
      binding->path = path;
      g_signal_connect(shell, "show", G_CALLBACK(onMenuShow), binding);
    }
    for (int i = 0; i < menu.GetMenuItemCount(); ++i) {
      const Menu::Item& it = menu.Items()[i];
      GtkWidget* w;
      if (it.separator) {
        w = gtk_separator_menu_item_new();
      } else if (it.popup) {
        w = gtk_menu_item_new_with_mnemonic(mnemonicLabel(it.text).c_str());
        GtkWidget* sub = gtk_menu_new();
        std::vector<int> subPath = path;
        subPath.push_back(i);
        fillMenu(n, GTK_MENU_SHELL(sub), *it.popup, subPath);
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(w), sub);
      } else {
        w = commandItem(n, it);
      }
      gtk_menu_shell_append(shell, w);
      // Separators and submenus are added too, so that index i means the same entry here and in
      // Menu::Items.
      if (binding) binding->items.push_back(w);
    }
  }

  // A command's item: a check item only when the command carries a check
  // (GTK draws an empty box beside an unchecked check item), else a plain one.
  static GtkWidget* commandItem(Native& n, const Menu::Item& it) {
    GtkWidget* w;
    if (it.checkable) {
      w = gtk_check_menu_item_new_with_mnemonic(mnemonicLabel(it.text).c_str());
      // Set before "activate" is connected below, so the initial check mark posts no command.
      gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(w), it.checked);
    } else {
      w = gtk_menu_item_new_with_mnemonic(mnemonicLabel(it.text).c_str());
    }
    gtk_widget_set_sensitive(w, it.enabled);
    g_object_set_data(G_OBJECT(w), "qel-command", GUINT_TO_POINTER(it.id));
    g_signal_connect(w, "activate", G_CALLBACK(onMenuActivate), &n);
    return w;
  }

  static Menu* menuAt(Native& n, const std::vector<int>& path) {
    Menu* m = n.top ? n.top->GetMenu() : nullptr;
    // Once a position no longer leads to a submenu, the result stays null for the rest of the
    // path.
    for (int i : path) m = m ? m->GetSubMenu(i) : nullptr;
    return m;
  }

  static void onMenuShow(GtkWidget*, gpointer data) {
    auto* b = static_cast<MenuBinding*>(data);
    Native& n = *b->native;
    Menu* m = menuAt(n, b->path);
    if (!m || !n.top) return;
    BackendInput::MenuOpening(*n.top, *m, b->path.back());
    m = menuAt(n, b->path);  // the handlers may have changed the menu
    if (!m) return;
    n.updatingMenu = true;
    // The shorter list sets the bound, as the handlers may have added or removed items.
    for (size_t i = 0; i < b->items.size() && i < m->Items().size(); ++i) {
      const Menu::Item& it = m->Items()[i];
      GtkWidget* w = b->items[i];
      if (it.separator || it.popup) continue;
      // A command that has come to carry a check (its state is first set
      // when its menu opens) becomes a check item.
      if (it.checkable != bool(GTK_IS_CHECK_MENU_ITEM(w))) {
        // GTK cannot turn one kind of item into the other, so a new widget takes the old one's
        // position. The binding is updated with it, or the next opening would work on a widget
        // that is gone.
        GtkWidget* shell = gtk_widget_get_parent(w);
        gtk_container_remove(GTK_CONTAINER(shell), w);
        w = b->items[i] = commandItem(n, it);
        gtk_menu_shell_insert(GTK_MENU_SHELL(shell), w, static_cast<gint>(i));
        gtk_widget_show(w);
      }
      gtk_widget_set_sensitive(w, it.enabled);
      // GTK flips the check itself when the user clicks the item; this puts it back to what the
      // command says.
      if (GTK_IS_CHECK_MENU_ITEM(w)) gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(w), it.checked);
      gtk_menu_item_set_label(GTK_MENU_ITEM(w), mnemonicLabel(it.text).c_str());
      gtk_menu_item_set_use_underline(GTK_MENU_ITEM(w), TRUE);
    }
    n.updatingMenu = false;
  }

  static void onMenuActivate(GtkWidget* w, gpointer data) {
    auto* n = static_cast<Native*>(data);
    // "activate" also comes from check marks set in onMenuShow, which are not the user's choice.
    if (n->updatingMenu || !n->top) return;
    BackendInput::MenuCommand(*n->top, GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(w), "qel-command")));
  }

  // --- Events
  static Point screenPoint(Native* n, double x, double y) {
    // Events count from the corner of the drawing area. Adding the layer's own idea of the
    // window's position keeps the point in the layer's coordinates: a window at (100,200) and an
    // event at 12.7, 8.2 give (112,208).
    Point o = n->top->GetWindowRect().TopLeft();
    return Point(o.x + static_cast<int>(x), o.y + static_cast<int>(y));
  }

  static gboolean onDraw(GtkWidget*, cairo_t* cr, gpointer data) {
    auto* n = static_cast<Native*>(data);
    if (!n->top) return TRUE;
    if (cairo_surface_t* s = GetBackingSurface(*n->top)) {
      // GTK clips cr to the area that needs drawing, so painting the whole surface changes only
      // that part.
      cairo_set_source_surface(cr, s, 0, 0);
      cairo_paint(cr);
    }
    return TRUE;
  }

  static gboolean onMotion(GtkWidget*, GdkEventMotion* ev, gpointer data) {
    auto* n = static_cast<Native*>(data);
    if (n->top) BackendInput::MouseMove(screenPoint(n, ev->x, ev->y));
    return TRUE;
  }

  static gboolean onLeave(GtkWidget*, GdkEventCrossing* ev, gpointer data) {
    auto* n = static_cast<Native*>(data);
    // No motion follows once the pointer is outside, so this last position is what tells the layer
    // that the pointer has left.
    if (n->top) BackendInput::MouseMove(screenPoint(n, ev->x, ev->y));
    return FALSE;
  }

  static gboolean onButton(GtkWidget*, GdkEventButton* ev, gpointer data) {
    auto* n = static_cast<Native*>(data);
    // GDK reports a double click as an extra event beside the ordinary presses. It is dropped,
    // since the layer times double clicks itself.
    if (!n->top || (ev->type != GDK_BUTTON_PRESS && ev->type != GDK_BUTTON_RELEASE)) return TRUE;
    MouseButton b = ev->button == 3 ? MouseButton::Right : ev->button == 2 ? MouseButton::Middle : MouseButton::Left;
    // Buttons above 3 have no MouseButton and are swallowed.
    if (ev->button > 3) return TRUE;
    Point p = screenPoint(n, ev->x, ev->y);
    if (ev->type == GDK_BUTTON_PRESS)
      BackendInput::MouseButtonDown(p, b);
    else
      BackendInput::MouseButtonUp(p, b);
    return TRUE;
  }

  static gboolean onScroll(GtkWidget*, GdkEventScroll* ev, gpointer data) {
    auto* n = static_cast<Native*>(data);
    if (!n->top) return TRUE;
    int delta = ev->direction == GDK_SCROLL_UP ? WHEEL_DELTA : ev->direction == GDK_SCROLL_DOWN ? -WHEEL_DELTA : 0;
    // GDK's delta_y grows downwards and the wheel delta upwards, hence the sign: -0.5 gives +60.
    // Sideways scrolling leaves delta at 0 and sends nothing.
    if (ev->direction == GDK_SCROLL_SMOOTH) delta = static_cast<int>(-ev->delta_y * WHEEL_DELTA);
    if (delta) BackendInput::MouseWheel(screenPoint(n, ev->x, ev->y), delta);
    return TRUE;
  }

  static void onRealize(GtkWidget* w, gpointer data) {
    gtk_im_context_set_client_window(static_cast<Native*>(data)->im, gtk_widget_get_window(w));
  }

  // Text the input method commits outside a key event (an input method that
  // answers later, or one without keys) is typed as it comes.
  static void onCommit(GtkIMContext*, gchar* text, gpointer data) {
    auto* n = static_cast<Native*>(data);
    if (n->inKey)
      n->committed += text;
    else if (n->top)
      BackendInput::Text(text);
  }

  static gboolean onKey(GtkWidget*, GdkEventKey* ev, gpointer data) {
    auto* n = static_cast<Native*>(data);
    if (!n->top) return FALSE;
    UINT vk;
    uint32_t ch;
    translateKey(ev, &vk, &ch);
    // The input method sees the key first (not with Ctrl: those are
    // commands). It may keep it (a dead key waiting for its letter) or commit
    // text for it: the composed character, or the key's own. The key still
    // goes down as WM_KEYDOWN, with the committed character as its WM_CHAR,
    // as a dead-key sequence does on Windows.
    n->committed.clear();
    // While this is set onCommit only gathers the text, so that it can be matched with its key
    // below.
    n->inKey = true;
    const bool filtered = !(ev->state & GDK_CONTROL_MASK) && gtk_im_context_filter_keypress(n->im, ev);
    n->inKey = false;
    if (filtered) {
      if (ev->type == GDK_KEY_PRESS) {
        const std::vector<uint32_t> cps = utf8::Decode(n->committed);
        // A dead acute followed by E commits one character, and E goes down with 0xE9 as its
        // character. The dead key itself committed nothing and has no virtual key, so it sent
        // nothing.
        if (vk && cps.size() == 1) {
          BackendInput::KeyDown(vk, cps[0]);
        } else {
          // With several characters, or none, the key goes down without a character and the text
          // follows as separate characters.
          if (vk) BackendInput::KeyDown(vk, 0);
          if (!n->committed.empty()) BackendInput::Text(n->committed);
        }
      } else if (vk) {
        BackendInput::KeyUp(vk);
      }
      return TRUE;
    }
    // FALSE leaves a key that means nothing to the layer to GTK; TRUE at the other returns keeps
    // GTK from acting on it as well.
    if (!vk && !ch) return FALSE;
    if (ev->type == GDK_KEY_PRESS) {
      if (vk) {
        BackendInput::KeyDown(vk, ch);
      } else {
        char buf[8];
        int len = g_unichar_to_utf8(ch, buf);
        // g_unichar_to_utf8 writes no terminating zero, so the length is passed along.
        BackendInput::Text(std::string_view(buf, static_cast<size_t>(len)));
      }
    } else if (vk) {
      BackendInput::KeyUp(vk);
    }
    return TRUE;
  }

  static gboolean onFocusIn(GtkWidget*, GdkEventFocus*, gpointer data) {
    auto* n = static_cast<Native*>(data);
    gtk_im_context_focus_in(n->im);
    if (n->top) BackendInput::Activated(n->top);
    return FALSE;
  }

  static gboolean onFocusOut(GtkWidget*, GdkEventFocus*, gpointer data) {
    // Whether the focus went to another application is known once GTK has
    // handed it on: checked when idle.
    auto* n = static_cast<Native*>(data);
    gtk_im_context_focus_out(n->im);
    g_idle_add(
        [](gpointer d) -> gboolean {
          auto* b = static_cast<GtkBackend*>(d);
          // The pointer is only compared and not followed, as the backend may have been deleted
          // since the callback was queued.
          if (b != current_) return G_SOURCE_REMOVE;
          for (auto& [w, nat] : b->natives_)
            if (gtk_window_is_active(GTK_WINDOW(nat->window))) return G_SOURCE_REMOVE;
          if (Core::GetAnyThread()) BackendInput::Activated(nullptr);
          return G_SOURCE_REMOVE;
        },
        n->backend);
    return FALSE;
  }

  static gboolean onDelete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* n = static_cast<Native*>(data);
    if (n->top) BackendInput::CloseRequested(*n->top);
    // TRUE keeps GTK from destroying the window; it goes when the layer destroys its own.
    return TRUE;
  }

  static gboolean onConfigure(GtkWidget*, GdkEventConfigure*, gpointer data) {
    syncGeometry(static_cast<Native*>(data));
    return FALSE;
  }

  static void onAllocate(GtkWidget*, GdkRectangle*, gpointer data) { syncGeometry(static_cast<Native*>(data)); }

  gint64 start_;
  // Set by Wake from any thread, hence atomic.
  std::atomic<bool> woken_{false};
  bool grabbed_ = false;
  // Keyed by the layer's windows, which are not owned here; TopLevelDestroyed must remove an entry
  // before its window goes.
  std::map<Window*, std::unique_ptr<Native>> natives_;
  GtkCommonDialogs dialogs_;

 public:
  // The live backend: idle callbacks may outlive the one that queued them.
  static inline GtkBackend* current_ = nullptr;
};

GtkWindow* gtkWindowOf(Window* w) {
  if (!w) return nullptr;
  Core* c = Core::GetAnyThread();
  // Another backend may be installed, and then there is no GTK window to name. Callers take null
  // as "no parent window".
  auto* b = c ? dynamic_cast<GtkBackend*>(&c->backend()) : nullptr;
  Native* n = b ? b->find(w->GetTopLevelParent()) : nullptr;
  return n ? GTK_WINDOW(n->window) : nullptr;
}

}  // namespace

bool GtkBackendAvailable() { return true; }

namespace {

// The native window of w's top-level window when it shows.
Native* shownNativeOf(Window& w) {
  Core* c = Core::GetAnyThread();
  auto* b = c ? dynamic_cast<GtkBackend*>(&c->backend()) : nullptr;
  Window* top = w.GetTopLevelParent();
  Native* n = b && top ? b->find(top) : nullptr;
  // Until the area is mapped there is nothing on the screen that could receive simulated input.
  return n && gtk_widget_get_mapped(n->area) ? n : nullptr;
}

// Turns a point of any window, a child included, into one of its top-level window's drawing area.
// x and y are set only when a window is returned.
GdkWindow* areaOf(Window& w, Point client, int* x, int* y) {
  Native* n = shownNativeOf(w);
  if (!n) return nullptr;
  Window* top = w.GetTopLevelParent();
  Point p = w.ClientToScreen(client) - top->GetWindowRect().TopLeft();
  *x = p.x;
  *y = p.y;
  return gtk_widget_get_window(n->area);
}

// The way back from vkFromKeyval, for the keys that can be simulated. Letters give the unshifted
// symbol, and 0 makes GtkSimulateKey refuse the key.
guint keyvalOf(UINT vk) {
  if (vk >= 'A' && vk <= 'Z') return GDK_KEY_a + (vk - 'A');
  if (vk >= '0' && vk <= '9') return GDK_KEY_0 + (vk - '0');
  switch (vk) {
    case VK_RETURN:
      return GDK_KEY_Return;
    case VK_TAB:
      return GDK_KEY_Tab;
    case VK_ESCAPE:
      return GDK_KEY_Escape;
    case VK_HOME:
      return GDK_KEY_Home;
    case VK_END:
      return GDK_KEY_End;
    case VK_SHIFT:
      return GDK_KEY_Shift_L;
    case VK_CONTROL:
      return GDK_KEY_Control_L;
    case VK_MENU:
      return GDK_KEY_Alt_L;
    case VK_OEM_PERIOD:
      return GDK_KEY_period;
    default:
      return 0;
  }
}

// The modifier keys that GtkSimulateKey currently holds down. Simulated events carry only the
// state they are given, so the clicks and both key functions read it from here.
guint gSimulatedModifiers = 0;

}  // namespace

// A press and a release of the left button at one point. If the press cannot be sent, the release
// is not tried.
bool GtkSimulateClick(Window& w, Point client) {
  int x, y;
  GdkWindow* gw = areaOf(w, client, &x, &y);
  if (!gw) return false;
  const auto mods = static_cast<GdkModifierType>(gSimulatedModifiers);
  return gdk_test_simulate_button(gw, x, y, 1, mods, GDK_BUTTON_PRESS) &&
         gdk_test_simulate_button(gw, x, y, 1, mods, GDK_BUTTON_RELEASE);
}

bool GtkSimulateKey(Window& w, UINT vk, bool down) {
  int x, y;
  GdkWindow* gw = areaOf(w, Point(), &x, &y);
  guint kv = keyvalOf(vk);
  if (!gw || !kv) return false;
  const guint mask = vk == VK_SHIFT ? GDK_SHIFT_MASK : vk == VK_CONTROL ? GDK_CONTROL_MASK
                     : vk == VK_MENU ? GDK_MOD1_MASK : 0;
  // A modifier's bit is cleared before its release is sent and set after its press, so its own
  // events do not carry it. Ctrl down, C down, C up, Ctrl up have the states none, Ctrl, Ctrl,
  // none.
  if (!down) gSimulatedModifiers &= ~mask;
  bool ok = gdk_test_simulate_key(gw, -1, -1, kv, static_cast<GdkModifierType>(gSimulatedModifiers),
                                  down ? GDK_KEY_PRESS : GDK_KEY_RELEASE);
  if (down) gSimulatedModifiers |= mask;
  return ok;
}

// Builds the event by hand, so it can send symbols that keyvalOf has no entry for, such as dead
// keys. True means that the event was queued; it is handled when GTK's loop runs next.
bool GtkSimulateKeysym(Window& w, unsigned keyval, bool down) {
  Native* n = shownNativeOf(w);
  if (!n) return false;
  GdkWindow* gw = gtk_widget_get_window(n->window);
  GdkDisplay* display = gdk_window_get_display(gw);
  GdkEvent* ev = gdk_event_new(down ? GDK_KEY_PRESS : GDK_KEY_RELEASE);
  // gdk_event_free releases the event's window, so the event needs a reference of its own.
  ev->key.window = GDK_WINDOW(g_object_ref(gw));
  ev->key.send_event = TRUE;
  ev->key.time = GDK_CURRENT_TIME;
  ev->key.keyval = keyval;
  ev->key.state = gSimulatedModifiers;
  GdkKeymapKey* keys = nullptr;
  gint count = 0;
  // translateKey finds the virtual key from the hardware code, so the code must belong to the
  // symbol. A symbol that the layout lacks keeps the code 0.
  if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &count) && count > 0)
    ev->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
  g_free(keys);
  gdk_event_set_device(ev, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
  gdk_event_put(ev);
  // gdk_event_put has queued a copy, so this one is freed.
  gdk_event_free(ev);
  return true;
}

namespace {

// GTK draws its own widgets (menus, file choosers) in the desktop's "Sans".
// On a machine whose only fonts are the Liberation families, none of the
// faces fontconfig lists for sans-serif exists and it settles on Liberation
// Mono, so every menu shows in a typewriter face. Liberation Sans becomes the
// last resort of the generic family: any face the machine prefers still
// comes first.
void AddSansSerifLastResort() {
  static const char kRule[] =
      "<?xml version=\"1.0\"?><!DOCTYPE fontconfig SYSTEM \"fonts.dtd\"><fontconfig>"
      "<alias><family>sans-serif</family><default><family>Liberation Sans</family></default></alias>"
      "</fontconfig>";
  if (FcConfig* config = FcConfigGetCurrent())
    FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(kRule), FcFalse);
}

}  // namespace

std::unique_ptr<Backend> CreateGtkBackend(std::string* why) {
  // Done before GTK starts, so that the rule is in place when GTK first looks for its fonts.
  AddSansSerifLastResort();
  // Unlike gtk_init, this returns when no display can be opened instead of ending the program,
  // which lets Initialize fall back to the headless backend.
  if (!gtk_init_check(nullptr, nullptr)) {
    if (why) *why = "no display could be opened";
    return nullptr;
  }
  return std::make_unique<GtkBackend>();
}

}  // namespace ui
