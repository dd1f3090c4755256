/*
 * Starts other programs, with or without waiting for them, and hands files and web links to the
 * desktop. Every start goes through startChild, and each child must then be waited for exactly
 * once: by waitForExit while the caller waits, or by a detached thread from reapInBackground when
 * nobody does or the time has run out. Files and links go through checks before runOpener passes
 * them to the configured opener. The remaining functions find the running program's path and
 * encode text for links.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/sys_error.h"

extern char** environ;

namespace platform {
namespace {

std::mutex& openerMutex() {
  static std::mutex m;
  return m;
}
std::string& openerProgram() {
  static std::string p = "xdg-open";
  return p;
}

// actions may be null and is used only during the call. A name without a slash is looked up in
// PATH. On success the caller takes over *pid and has to see that it is waited for.
bool startChild(const std::vector<std::string>& argv, pid_t* pid, std::string* error,
                const posix_spawn_file_actions_t* actions = nullptr) {
  if (argv.empty() || argv[0].empty()) {
    if (error) *error = "no program given";
    return false;
  }
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  // posix_spawnp finds the end of the argument list by this null pointer.
  args.push_back(nullptr);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // The child starts with default signal handling and no blocked signals,
  // whatever this process has set up for itself.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  // The error comes back as the result and not in errno, hence systemErrorText(rc).
  int rc = posix_spawnp(pid, args[0], actions, &attr, args.data(), environ);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    if (error) *error = argv[0] + ": " + systemErrorText(rc);
    return false;
  }
  return true;
}

// Without a wait the ended child would stay behind as a zombie. After this call no other code may
// wait for pid, since only one waiter gets the status.
void reapInBackground(pid_t pid) {
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

// Hands a path or link to the desktop's opener as its one argument.
bool runOpener(const std::string& target, std::string* error) {
  std::string opener;
  {
    std::lock_guard<std::mutex> g(openerMutex());
    // Copied so that the lock is not held while the opener runs, which can take up to 5 seconds.
    opener = openerProgram();
  }
  bool timedOut = false;
  // The opener hands the target to the desktop's application and normally
  // ends at once; one that keeps running past the time-out has opened it.
  int rc = runAndWait({opener, target}, 5000, &timedOut, error);
  if (timedOut) return true;
  if (rc != 0) {
    // A message already set, for instance by startChild, is more exact and is kept.
    if (error && error->empty()) *error = opener + " exited with status " + std::to_string(rc);
    return false;
  }
  return true;
}

using Clock = std::chrono::steady_clock;

// Waits until the child ends or the deadline passes: its exit status, or -1
// when it was killed by a signal or could not be waited for. At the deadline
// *timedOut is set and it returns 0 with the child still running.
int waitForExit(pid_t pid, Clock::time_point deadline, const std::string& name, bool* timedOut,
                std::string* error) {
  for (;;) {
    int status = 0;
    // WNOHANG gives 0 while the child runs, so the loop looks every 10 ms and can notice the
    // deadline between looks.
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) {
      if (WIFEXITED(status)) return WEXITSTATUS(status);
      if (error) *error = name + ": ended by a signal";
      return -1;
    }
    if (r < 0 && errno != EINTR) {
      if (error) *error = name + ": " + systemErrorText(errno);
      return -1;
    }
    if (Clock::now() >= deadline) {
      *timedOut = true;
      return 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Never negative, because poll takes a negative time-out as "wait for ever".
int msUntil(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

}  // namespace

std::string programPath() {
  std::string buf(4096, '\0');
  ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return {};
  // readlink adds no terminating zero; its result is the length.
  buf.resize(static_cast<size_t>(n));
  return buf;
}

// The result ends in a slash, so a file name can be appended directly: "/opt/a/b" gives "/opt/a/".
// If the path cannot be read, it is "./", the current directory.
std::string programDirectory() {
  std::string path = programPath();
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return "./";
  return path.substr(0, slash + 1);
}

// True says only that the program was started; its exit status is dropped.
bool spawnDetached(const std::vector<std::string>& argv, std::string* error) {
  pid_t pid = 0;
  if (!startChild(argv, &pid, error)) return false;
  reapInBackground(pid);
  return true;
}

// A time-out returns 0, the same as success, so a caller that cares must pass timedOut. The child
// is not killed then but goes on running.
int runAndWait(const std::vector<std::string>& argv, int timeoutMs, bool* timedOut, std::string* error) {
  bool late = false;
  if (timedOut) *timedOut = false;
  pid_t pid = 0;
  if (!startChild(argv, &pid, error)) return -1;
  int rc = waitForExit(pid, Clock::now() + std::chrono::milliseconds(timeoutMs), argv[0], &late, error);
  if (late) {
    if (timedOut) *timedOut = true;
    reapInBackground(pid);
  }
  return rc;
}

int runForOutput(const std::vector<std::string>& argv, int timeoutMs, std::string* output, size_t maxBytes,
                 std::string* error) {
  output->clear();
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    if (error) *error = "pipe: " + systemErrorText(errno);
    return -1;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copy made by dup2 does not inherit O_CLOEXEC, so the child keeps its standard output while
  // both original pipe ends close when the program starts.
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  pid_t pid = 0;
  bool started = startChild(argv, &pid, error, &actions);
  posix_spawn_file_actions_destroy(&actions);
  // As long as this process held the writing end, read would never report the end of the output.
  close(fds[1]);
  if (!started) {
    close(fds[0]);
    return -1;
  }
  // One deadline covers both reading the output and the exit that follows it.
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  bool ended = false;  // the output reached its end
  for (;;) {
    pollfd p {fds[0], POLLIN, 0};
    int r = poll(&p, 1, msUntil(deadline));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    char buf[4096];
    ssize_t n = read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ended = n == 0;
      break;
    }
    // Output beyond maxBytes is read but dropped, so that the child does not block on a full pipe.
    // With maxBytes 5000, a first piece of 4096 is kept whole, the second adds 904 and later ones
    // nothing.
    output->append(buf, std::min(static_cast<size_t>(n), maxBytes - std::min(maxBytes, output->size())));
  }
  close(fds[0]);
  bool late = false;
  int rc = ended ? waitForExit(pid, deadline, argv[0], &late, error) : 0;
  if (!ended || late) {
    if (error) *error = argv[0] + ": did not end in time";
    // The child has not been waited for yet, so pid still means this child and cannot have been
    // given to another process.
    kill(pid, SIGKILL);
    reapInBackground(pid);
    return -1;
  }
  return rc;
}

bool openWithDesktop(const std::string& path, std::string* error) {
  struct stat st {};
  if (path.empty() || stat(path.c_str(), &st) != 0) {
    if (error) *error = path + ": " + systemErrorText(path.empty() ? ENOENT : errno);
    return false;
  }
  // Folders usually have the execute bit as well, so only a regular file counts as a program.
  if (S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0) {
    // A program is started itself; "./" keeps a bare name from a PATH lookup.
    std::string program = path.find('/') == std::string::npos ? "./" + path : path;
    return spawnDetached({program}, error);
  }
  return runOpener(path, error);
}

bool openUrl(const std::string& url, std::string* error) {
  auto refuse = [&](const char* why) {
    if (error) *error = std::string(why) + ": " + url;
    return false;
  };
  const size_t colon = url.find("://");
  // Without "://" the scheme is empty and refused below, so the later steps can rely on colon.
  std::string scheme = url.substr(0, colon == std::string::npos ? 0 : colon);
  // The cast matters because tolower is undefined for negative char values.
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (scheme != "http" && scheme != "https") return refuse("not an http or https link");
  for (unsigned char c : url)
    if (c <= 0x20 || c >= 0x7F) return refuse("the link holds a blank, control or non-ASCII character");
  const size_t host = colon + 3;
  const size_t hostEnd = url.find_first_of("/?#", host);
  if (url.substr(host, hostEnd == std::string::npos ? std::string::npos : hostEnd - host).empty())
    return refuse("the link has no host");
  return runOpener(url, error);
}

// Works byte by byte: "a b" becomes "a%20b", and a two-byte UTF-8 letter becomes two escapes. "/"
// and "?" are escaped too, so it suits one part of a link, not a whole one.
std::string percentEncode(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    // isalnum depends on the locale and may accept bytes from 0x80 up; the second test sends those
    // to the escape.
    if (std::isalnum(c) && c < 0x80) {
      out += static_cast<char>(c);
    } else if (c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

// Affects later openings only, since runOpener works with its own copy of the name.
void setDesktopOpener(const std::string& program) {
  std::lock_guard<std::mutex> g(openerMutex());
  openerProgram() = program;
}

}  // namespace platform
