/*
 * Runs GTK's print dialog unattended on a private Xvfb server. StartOwnXServer forks the server,
 * waits on a pipe for its display number and then sets the environment, so it must come before GTK
 * opens a display. PrintNextDialogToFile puts a timer on the main loop, which looks for the
 * dialog, fills in its settings and answers it on a later tick.
 */
#include "reports/tests/gtk_print_to_file.h"

#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace {

bool onPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path ? path : "/usr/bin:/bin");
  for (std::string folder; std::getline(folders, folder, ':');)
    if (!folder.empty() && access((folder + "/" + program).c_str(), X_OK) == 0) return true;
  return false;
}

// Ends the server when the process ends.
struct XServerProcess {
  pid_t pid = 0;
  // Runs at normal exit; waitpid reaps the server so that no zombie is left.
  ~XServerProcess() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
};

XServerProcess& xServer() {
  static XServerProcess server;
  return server;
}

struct PendingAnswer {
  std::string path;
  bool settingsGiven = false;
  int ticks = 0;
};

constexpr int kTickMs = 50;
// 60000 / 50 = 1200 ticks, shared between waiting for the dialog and waiting for its printer.
constexpr int kMaxTicks = 60000 / kTickMs;

gboolean answerPrintDialog(gpointer data) {
  auto* pending = static_cast<PendingAnswer*>(data);
  GtkWidget* dialog = nullptr;
  GList* tops = gtk_window_list_toplevels();
  for (GList* t = tops; t; t = t->next)
    if (GTK_IS_PRINT_UNIX_DIALOG(t->data) && gtk_widget_get_mapped(GTK_WIDGET(t->data))) dialog = GTK_WIDGET(t->data);
  // Frees only the list; the windows still belong to GTK.
  g_list_free(tops);
  if (!dialog) {
    if (++pending->ticks < kMaxTicks) return G_SOURCE_CONTINUE;
    // The timer owns the pending answer, so each path that removes the source deletes it first.
    delete pending;
    return G_SOURCE_REMOVE;
  }
  auto* pd = GTK_PRINT_UNIX_DIALOG(dialog);
  // The file printer's name as GTK shows it in the user's language.
  const char* filePrinter = g_dgettext("gtk30", "Print to File");
  if (!pending->settingsGiven) {
    GtkPrintSettings* settings = gtk_print_unix_dialog_get_settings(pd);
    gtk_print_settings_set_printer(settings, filePrinter);
    gchar* uri = g_filename_to_uri(pending->path.c_str(), nullptr, nullptr);
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
    g_free(uri);
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
    gtk_print_unix_dialog_set_settings(pd, settings);
    g_object_unref(settings);
    pending->settingsGiven = true;
    // GTK lists printers asynchronously, so the selection is checked on later ticks, after the
    // main loop has run.
    return G_SOURCE_CONTINUE;
  }
  GtkPrinter* printer = gtk_print_unix_dialog_get_selected_printer(pd);
  const bool ready = printer && g_strcmp0(gtk_printer_get_name(printer), filePrinter) == 0;
  if (!ready && ++pending->ticks < kMaxTicks) return G_SOURCE_CONTINUE;
  gtk_dialog_response(GTK_DIALOG(dialog), ready ? GTK_RESPONSE_OK : GTK_RESPONSE_CANCEL);
  delete pending;
  return G_SOURCE_REMOVE;
}

}  // namespace

OwnXServer StartOwnXServer(std::string* why) {
  if (xServer().pid > 0) return OwnXServer::Started;
  if (!onPath("Xvfb")) return OwnXServer::NotInstalled;
  int fds[2];
  if (pipe(fds) != 0) {
    *why = "no pipe";
    return OwnXServer::Failed;
  }
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    // The server goes with the test, however the test ends.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent died before prctl took effect, no death signal would come, so the child checks
    // its parent and leaves.
    if (getppid() != parent) _exit(127);
    close(fds[0]);
    const std::string fd = std::to_string(fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  // With the parent's write end closed, a server that exits early ends the read at once instead of
  // using up the 30 s poll.
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    *why = "no process for Xvfb";
    return OwnXServer::Failed;
  }
  // The server writes its display number once it takes connections.
  std::string number;
  pollfd p {fds[0], POLLIN, 0};
  char c = 0;
  while (poll(&p, 1, 30000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (number.empty()) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    *why = "Xvfb did not start";
    return OwnXServer::Failed;
  }
  // Stored only on success: later calls return Started at once, while a failed start can be tried
  // again.
  xServer().pid = pid;
  setenv("DISPLAY", (":" + number).c_str(), 1);
  // GTK may otherwise prefer a Wayland session to the DISPLAY just set.
  unsetenv("WAYLAND_DISPLAY");
  return OwnXServer::Started;
}

void PrintNextDialogToFile(const std::string& path) {
  // The path is made absolute because g_filename_to_uri rejects relative ones.
  g_timeout_add(kTickMs, answerPrintDialog, new PendingAnswer {std::filesystem::absolute(path).string()});
}
