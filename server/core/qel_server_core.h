#pragma once
// The server's state: its device table, client table, client keys, settings
// and listener, and the device flows that tell clients about meters and
// ".qel" files. One process-wide instance serves the real server; tests make
// their own.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "server/common/client_keys.h"
#include "server/common/qel_prefs.h"
#include "server/core/connection_room.h"
#include "server/core/device_table.h"
#include "server/core/qel_server_msg.h"

// Listener result when no port could be bound.
inline constexpr uint16_t kListenerFailed = 0xFFFF;

// The completion the drivers call when a client's write has ended; the
// context is the writing connection's index.
void writeMeterDataCompletion(MeterDriver* driver, void* context, uint8_t good);

class QelServerCore {
 public:
  QelServerCore();
  // Stops the listener, ends every connection and waits for their threads.
  ~QelServerCore();
  QelServerCore(const QelServerCore&) = delete;
  QelServerCore& operator=(const QelServerCore&) = delete;

  // The process-wide instance (made on first use), and a test seam to put
  // another one in its place (nullptr restores the process-wide one).
  static QelServerCore* current();
  static void setCurrent(QelServerCore* core);

  DeviceTable devices;
  ClientTable clients;

  // Client keys (from the keys file in the program folder).
  const ClientKeys& keys() const { return keys_; }
  void setKeys(const ClientKeys& keys) { keys_ = keys; }

  // Settings.
  std::atomic<uint32_t> flags {0};
  std::atomic<bool> saveEveryRead {false};
  std::atomic<uint16_t> tcpPort {0};
  std::atomic<uint16_t> disableStereo {0};
  std::atomic<uint16_t> disableStrip {0};
  // Time after which a send to a client that does not read fails and ends
  // that connection.
  std::atomic<int> sendTimeoutMs {5000};
  // Bytes that all connections together may hold of write and image frames
  // being read: the largest frame and the ordinary writes of others. A frame
  // beyond it is read past and refused.
  static constexpr size_t kMaxBufferedBytes = kServerMaxReceiveLength + (32u << 20);
  std::atomic<size_t> maxBufferedBytes {kMaxBufferedBytes};
  bool reserveBuffer(size_t bytes);
  void releaseBuffer(size_t bytes) { bufferedBytes_ -= bytes; }
  // Time a connection has from its accept to its login; then it is closed.
  std::atomic<int> loginDeadlineMs {2000};
  // Connections without a login yet (ConnectionRoom), told apart by the
  // user at the other end (users that cannot be told count as one more
  // user). Every accepted connection waits in the room without a thread; at
  // most maxPending of them, and never more than half the client table, are
  // served at once until they log in. When they are all held, the oldest
  // of the user holding the most is closed once it has had pendingGraceMs
  // to log in (a client that logs in does so at once), and the waiting
  // connection of the user holding the fewest is served. At most
  // maxWaiting connections (and half the descriptors the process may open)
  // wait; beyond them the newest of the user with the most waiting is
  // closed. A connection that logs in or ends no longer counts.
  static constexpr int64_t kUnknownPeer = -1;
  static constexpr int kMaxWaiting = 8192;
  std::atomic<int> maxPending {64};
  std::atomic<int> pendingGraceMs {100};
  std::atomic<int> maxWaiting {kMaxWaiting};
  // While connections come with their room full, the log counts them
  // instead of logging each (ConnectionFloodLog); the crowd's end is logged
  // once none has come so for this long.
  std::atomic<int> crowdEndMs {5000};
  void leavePending(QelServerMsg* connection);
  std::string identity();
  void setIdentity(const std::string& identity);
  bool autoLaunchOn() const { return (flags.load() & kQelFlagAutoLaunchOff) == 0; }

  // The folder of the server's files (prefs, keys, saved ".qel" files):
  // the program folder, with its trailing '/'.
  std::string folder() const { return folder_; }
  void setFolder(const std::string& folder) { folder_ = folder; }

  // Listener: binds 127.0.0.1 from startPort upward and starts accepting.
  // Returns the port, or kListenerFailed.
  uint16_t startTcpServer(uint16_t startPort);
  // Shuts the listening socket down and waits for the accept loop to end.
  void stopTcpServer();

  // Called after every change of a connection's state (the legacy drivers
  // run only while ordinary clients are logged in).
  std::function<void()> clientStateChanged;

  // Device flows, called by the drivers and the dispatcher.
  void deviceEvent(MeterDriver* driver, bool added, const char* launchPath);
  // A driver's full read has ended: its record set is served to the
  // clients waiting for it. A read that gave no record set (failed, or no
  // MeterTop) makes the device unattached for the clients (they get a
  // detach) until its meter goes.
  void readMeterCompletion(MeterDriver* driver, qelDevice* entry, bool ok = true);
  // The completion to give a driver's full read of entry.
  static void readCompletion(MeterDriver* driver, void* entry, uint8_t ok);
  void requestLaunch(uint16_t serverRef, const char* path);
  void requestLaunchForAllDevices();
  void readMeterPartial(qelDevice* entry, uint16_t what);
  // Attaches a ".qel" file that a client of user reader asked for (refused
  // when that user could not read it, or is unknown).
  // Loading a file that is attached already replaces that device's records
  // (same serverRef); at most maxLoadedFiles files are attached at once,
  // each holding no more than one meter's records (readQelBinaryFd), and
  // one file is read at a time.
  void loadQelFile(const char* path, std::optional<uid_t> reader);
  // Attaches a set read from the file with these device and inode numbers,
  // as loadQelFile does.
  void attachFile(std::shared_ptr<MeterCollection> set, uint64_t fileDevice, uint64_t fileInode);
  static constexpr size_t kMaxLoadedFiles = 16;
  std::atomic<size_t> maxLoadedFiles {kMaxLoadedFiles};
  void detachQelFile(uint16_t serverRef);
  void saveQelFiles(uint8_t flags);
  // Writes the server prefs file; 0 or the failure of the write.
  int updateQelPrefs();
  // Reads the server prefs file into the settings; returns the start port
  // it names (0 when none).
  uint16_t readQelPrefs();

 private:
  void acceptThread();

  ClientKeys keys_;
  std::mutex identityMutex_;
  std::string identity_;
  std::string folder_;
  std::atomic<size_t> bufferedBytes_ {0};
  std::mutex fileLoadMutex_;
  std::mutex fileReadMutex_;
  // The accepted connection waits for room (accept thread).
  void queueConnection(int fd, int64_t user, std::string peer);
  // Serves the waiting connections as room comes (one thread).
  void admitThread();
  size_t pendingLimit();
  size_t waitingLimit();
  // Gives the admitted connection its slot and thread; quiet when its lines
  // are held back until it logs in.
  void serve(winQelServerMsg* connection, const std::string& peer, bool quiet);
  // Guards the room and the crowd's log; taken before the client table
  // lock and a connection's socket lock, never under them.
  std::mutex pendingMutex_;
  std::condition_variable pendingChanged_;
  ConnectionRoom room_;
  ConnectionFloodLog flood_;
  std::atomic<bool> crowded_ {false};  // flood_.on(), for the accept thread
  bool pendingStopping_ = false;
  std::thread admitThread_;
  std::mutex listenMutex_;
  std::condition_variable acceptStop_;
  bool acceptStopping_ = false;
  int listenSocket_ = -1;
  std::thread acceptThread_;
};
