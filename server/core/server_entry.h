#pragma once
// The server's entry: single instance, "install", "console" and service mode,
// the option walk, and the wait for the stop request.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

inline constexpr const char* kServiceName = "QELServer";
// The service's own system user and group.
inline constexpr const char* kServiceUser = "qelserver";
inline constexpr const char* kServerInstanceName = "ZRVQELD-Corvel";

// Manual-reset event, not signalled at creation.
class StopEvent {
 public:
  void set();
  bool isSet() const;
  void wait();

 private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  bool set_ = false;
};

enum class RunMode { Install, Console, Service };

// The mode chosen by the first argument ("install", "console", compared
// without regard to case; anything else or nothing runs the service).
RunMode runModeFor(int argc, const char* const* argv);

// Service states as they are reported.
enum class ServiceState { StartPending, Running, StopPending, Stopped };

struct ServiceStatus {
  ServiceState state = ServiceState::Stopped;
  uint32_t exitCode = 0;
  uint32_t waitHint = 0;
  uint32_t checkPoint = 0;
  bool acceptsStop = false;
};

// Reports the service status; in console mode the report has no effect.
void reportServiceStatus(ServiceState state, uint32_t exitCode, uint32_t waitHint);
ServiceStatus currentServiceStatus();
void setServiceMode(bool service);

// Writes "<call> failed with <errno>" (at most 80 characters) to the system log.
void reportServiceError(const char* call);

// What runServer starts. The defaults are the real starts of qel_server.h;
// tests put their own in.
struct ServerStarts {
  std::function<void(uint16_t)> normal;
  std::function<void(const char*, uint16_t)> withFile;
  std::function<void(uint16_t)> sensorTester;
  std::function<void()> stopListener;
  std::function<void(bool)> saveEveryRead;
  static ServerStarts real();
};

// The server's run, shared by service and console mode: walks the options
// (from argv[1] on), starts the server and waits for the stop event. Returns
// the exit code.
int runServer(int argc, const char* const* argv, StopEvent& stop, const ServerStarts& starts);

// Where "install" writes. root is "" for the real system.
struct InstallTarget {
  std::string root;
  bool isRoot = false;
  bool reload = true;  // ask systemd and udev to reload their files
};

// Writes the systemd unit of the demand-start service (its own user,
// hardened), the udev rule that gives the meters' devices to the logged-in
// user and the service's group, the service's user, and links in the program
// folder to the prefs and keys files in the service's state folder; prints
// what it wrote.
// Without root it says so and changes nothing. Returns 0 on success.
int installService(const std::string& programPath, const InstallTarget& target);

// The unit file's text for the program at programPath ("" when the path
// cannot be written into a unit).
std::string serviceUnitText(const std::string& programPath);
std::string udevRuleText();
// The sysusers.d entry that makes the service's user.
std::string sysusersText();

inline constexpr const char* kServiceUnitPath = "/etc/systemd/system/QELServer.service";
inline constexpr const char* kUdevRulePath = "/etc/udev/rules.d/70-qel-meters.rules";
inline constexpr const char* kSysusersPath = "/etc/sysusers.d/qelserver.conf";

// The entry: returns the process's exit code.
int serverMain(int argc, const char* const* argv);
