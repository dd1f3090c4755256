// qelstartbench: how long the main program takes to its first painted window,
// against a bare GTK window, on the same machine in the same run; and how
// long it takes to show a meter, against reading the meter with qelcli plus
// the bare window's first paint.
//
//   qelstartbench [--runs N] [--program PATH] [--no-meter]
//
// Each run starts a program and times it from the start of the process to
// the line "first-paint <ms>" it prints once its first window is painted:
// `trevant --first-paint` (its splash screen) and this program's own bare
// window (`qelstartbench --bare-window`: a GTK window of the splash's size that
// prints the line from its first draw). The two alternate, so both see the
// same machine. Without a display the bench starts its own virtual X server
// (Xvfb). Prints each program's median and the ratio of the medians.
//
// The meter part copies the program folder (the programs beside trevant,
// its configuration, texts and pictures) to a scratch folder and starts the
// device-access server there in console mode with the bundled sample meter.
// Each run then times `qelcli read` from its start to its end, the bare
// window to its first paint, and `trevant --meter-connected` from its start
// to its "meter-connected" line (the main view has taken the meter in and
// shows it; the start-up splash, a fixed wait, is left out). The ratio is
// trevant's median over the sum of the other two medians.
#include <fcntl.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// ---- The bare window -------------------------------------------------------

Clock::time_point g_bareStart;

gboolean onDraw(GtkWidget*, cairo_t* cr, gpointer) {
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  static bool reported = false;
  if (!reported) {
    reported = true;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - g_bareStart).count();
    std::printf("first-paint %lld bare-window\n", static_cast<long long>(ms));
    std::fflush(stdout);
    g_idle_add([](gpointer) -> gboolean {
      gtk_main_quit();
      return G_SOURCE_REMOVE;
    }, nullptr);
  }
  return FALSE;
}

int runBareWindow(int argc, char** argv) {
  g_bareStart = Clock::now();
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 620, 400);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  GtkWidget* area = gtk_drawing_area_new();
  gtk_container_add(GTK_CONTAINER(window), area);
  g_signal_connect(area, "draw", G_CALLBACK(onDraw), nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}

// ---- The bench -------------------------------------------------------------

// Starts argv with its standard output on a pipe and returns the
// milliseconds from the start to its line beginning with `line`; -1 on
// failure.
double timeToLine(const std::vector<std::string>& argv, const std::string& line) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const Clock::time_point start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    const int devnull = open("/dev/null", O_WRONLY);
    if (devnull >= 0) dup2(devnull, STDERR_FILENO);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  close(fds[1]);
  std::string out;
  char buf[256];
  double ms = -1;
  for (;;) {
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
    if (out.find(line) != std::string::npos && out.find('\n', out.find(line)) != std::string::npos) {
      ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      break;
    }
  }
  close(fds[0]);
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  return ms;
}

double timeToFirstPaint(const std::vector<std::string>& argv) { return timeToLine(argv, "first-paint"); }

// Runs argv with its output thrown away and returns the milliseconds from
// its start to its end; -1 when it failed.
double timeToExit(const std::vector<std::string>& argv) {
  const Clock::time_point start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    const int devnull = open("/dev/null", O_WRONLY);
    if (devnull >= 0) {
      dup2(devnull, STDOUT_FILENO);
      dup2(devnull, STDERR_FILENO);
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1;
}

// The device-access server of a scratch program folder, in console mode with
// the sample meter attached; stopped with the object.
class SampleServer {
 public:
  // Copies `programs` (the build's program folder) to `folder` and starts the
  // server there; ok() tells whether it published its port in time.
  SampleServer(const fs::path& programs, const fs::path& folder, const fs::path& sample) {
    std::error_code ec;
    fs::copy(programs, folder, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    if (ec) return;
    const fs::path prefs = folder / "com.corvel.qel.qel";
    fs::remove(prefs, ec);
    pid_ = fork();
    if (pid_ == 0) {
      const int devnull = open("/dev/null", O_WRONLY);
      if (devnull >= 0) {
        dup2(devnull, STDOUT_FILENO);
        dup2(devnull, STDERR_FILENO);
      }
      const std::string program = (folder / "winQelServer").string();
      execl(program.c_str(), program.c_str(), "console", "-f", sample.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    // Up once its prefs file names its port.
    for (int i = 0; i < 1000 && pid_ > 0; ++i) {
      std::ifstream in(prefs);
      const std::string text((std::istreambuf_iterator<char>(in)), {});
      if (text.find("tcpPort") != std::string::npos) {
        ok_ = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~SampleServer() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  bool ok() const { return ok_; }

 private:
  pid_t pid_ = -1;
  bool ok_ = false;
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  if (v.empty()) return 0;
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Starts Xvfb on a free display; returns its process id (0 when it failed).
pid_t startXvfb() {
  int fds[2];
  if (pipe(fds) != 0) return 0;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const int devnull = open("/dev/null", O_WRONLY);
    if (devnull >= 0) {
      dup2(devnull, STDOUT_FILENO);
      dup2(devnull, STDERR_FILENO);
    }
    const std::string fd = std::to_string(fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::string number;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (number.empty()) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return 0;
  }
  setenv("DISPLAY", (":" + number).c_str(), 1);
  return pid;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--bare-window") == 0) return runBareWindow(argc, argv);

  int runs = 9;
  bool meter = true;
  const fs::path self = fs::canonical("/proc/self/exe");
  fs::path program = self.parent_path().parent_path() / "bin" / "trevant";
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--runs" && i + 1 < argc)
      runs = std::max(1, std::atoi(argv[++i]));
    else if (a == "--program" && i + 1 < argc)
      program = argv[++i];
    else if (a == "--no-meter")
      meter = false;
    else {
      std::fprintf(stderr, "usage: qelstartbench [--runs N] [--program PATH] [--no-meter]\n");
      return 2;
    }
  }
  if (!fs::exists(program)) {
    std::fprintf(stderr, "qelstartbench: %s not found\n", program.c_str());
    return 1;
  }
  pid_t xvfb = 0;
  if (!std::getenv("DISPLAY")) {
    xvfb = startXvfb();
    if (!xvfb) {
      std::fprintf(stderr, "qelstartbench: no display and Xvfb could not be started\n");
      return 1;
    }
  }
  // The program's data, lock and log in scratch folders; its GTK backend.
  const fs::path scratch = fs::temp_directory_path() / ("startbench_" + std::to_string(getpid()));
  fs::create_directories(scratch / "data");
  setenv("QEL_SHARED_DATA_DIR", (scratch / "data").c_str(), 1);
  setenv("QEL_LOCK_DIR", scratch.c_str(), 1);
  setenv("QEL_UI_BACKEND", "gtk", 1);
  setenv("NO_AT_BRIDGE", "1", 1);

  // One start of each first, not counted: the file caches are warm for both.
  timeToFirstPaint({self.string(), "--bare-window"});
  timeToFirstPaint({program.string(), "--first-paint"});
  std::vector<double> bare, main;
  for (int i = 0; i < runs; ++i) {
    const double b = timeToFirstPaint({self.string(), "--bare-window"});
    const double m = timeToFirstPaint({program.string(), "--first-paint"});
    if (b < 0 || m < 0) {
      std::fprintf(stderr, "qelstartbench: run %d failed (%s)\n", i + 1, b < 0 ? "bare window" : "trevant");
      continue;
    }
    bare.push_back(b);
    main.push_back(m);
  }

  // The meter: qelcli's read and the bare window against trevant showing it.
  std::vector<double> cliRead, bareMeter, shown;
  bool meterRan = false;
  if (meter) {
    const fs::path programs = program.parent_path();
    const fs::path folder = scratch / "programs";
    SampleServer server(programs, folder, QEL_SAMPLE_FILE);
    if (!server.ok() || !fs::exists(folder / "qelcli")) {
      std::fprintf(stderr, "qelstartbench: the server with the sample meter did not start in %s\n", folder.c_str());
    } else {
      meterRan = true;
      const std::string cli = (folder / "qelcli").string();
      const std::string trevant = (folder / program.filename()).string();
      // Once each first, not counted: the meter is attached and the caches warm.
      timeToExit({cli, "read"});
      timeToLine({trevant, "--meter-connected"}, "meter-connected");
      for (int i = 0; i < runs; ++i) {
        const double r = timeToExit({cli, "read"});
        const double b = timeToFirstPaint({self.string(), "--bare-window"});
        const double t = timeToLine({trevant, "--meter-connected"}, "meter-connected");
        if (r < 0 || b < 0 || t < 0) {
          std::fprintf(stderr, "qelstartbench: meter run %d failed (%s)\n", i + 1,
                       r < 0 ? "qelcli read" : b < 0 ? "bare window" : "trevant --meter-connected");
          continue;
        }
        cliRead.push_back(r);
        bareMeter.push_back(b);
        shown.push_back(t);
      }
    }
  }
  if (xvfb) {
    kill(xvfb, SIGTERM);
    waitpid(xvfb, nullptr, 0);
  }
  std::error_code ec;
  fs::remove_all(scratch, ec);
  if (bare.empty()) return 1;
  const double mb = median(bare), mm = median(main);
  std::printf("runs: %zu (display %s)\n", bare.size(), xvfb ? "Xvfb" : "the session's");
  std::printf("bare GTK window, first paint: median %.1f ms (min %.1f, max %.1f)\n", mb,
              *std::min_element(bare.begin(), bare.end()), *std::max_element(bare.begin(), bare.end()));
  std::printf("trevant, first paint:         median %.1f ms (min %.1f, max %.1f)\n", mm,
              *std::min_element(main.begin(), main.end()), *std::max_element(main.begin(), main.end()));
  std::printf("ratio trevant / bare window:  %.2f\n", mm / mb);
  if (meterRan && !shown.empty()) {
    const double r = median(cliRead), b = median(bareMeter), t = median(shown);
    std::printf("meter runs: %zu\n", shown.size());
    std::printf("qelcli read, start to end:    median %.1f ms (min %.1f, max %.1f)\n", r,
                *std::min_element(cliRead.begin(), cliRead.end()), *std::max_element(cliRead.begin(), cliRead.end()));
    std::printf("bare GTK window, first paint: median %.1f ms\n", b);
    std::printf("trevant, meter connected:     median %.1f ms (min %.1f, max %.1f)\n", t,
                *std::min_element(shown.begin(), shown.end()), *std::max_element(shown.begin(), shown.end()));
    std::printf("ratio trevant / (read + bare window): %.2f\n", t / (r + b));
  } else if (meter) {
    return 1;
  }
  return 0;
}
