// QELClient: construction, the connection thread, frame sending and
// receiving, and the dispatcher of server frames.

#include "client/qelclient/qel_client.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <new>
#include <type_traits>

#include "platform/debug_output.h"
#include "platform/net.h"
#include "server/common/qel_common.h"
#include "server/common/qel_prefs.h"

namespace {

// A send that the server does not take within this time fails, so that a
// stuck server cannot hold the send lock for ever.
constexpr int kSendTimeoutMs = 10000;
// What one read of the server's frames asks for at most, beyond room for the
// longest frame.
constexpr size_t kReceiveChunk = 64 * 1024;

// Reads the low byte first, so the bytes 34 12 give 0x1234. Going byte by byte works at any
// alignment and on any host byte order; the caller must have checked that two bytes are there.
uint16_t getU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

void putU16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

// Low byte first, like putU16: 0x00000102 is written as 02 01 00 00.
void putU32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A delay of 0 means that no pause has been made yet and gives kQelRetryFirstMs; each further
// failure doubles the pause until kQelRetryMaxMs caps it.
uint32_t nextRetryDelay(uint32_t delay) {
  if (delay == 0) return kQelRetryFirstMs;
  return std::min(delay * 2, kQelRetryMaxMs);
}

// A text of a frame: up to its first NUL or the end of the bytes.
std::string boundedText(const uint8_t* p, size_t n) {
  const auto* c = reinterpret_cast<const char*>(p);
  return std::string(c, strnlen(c, n));
}

}  // namespace

// ---------------------------------------------------------------------------
// Slots

bool QELClientSlot::hasPendingWrites() const {
  // Looks for change marks that the write answers have not cleared yet; the dispatcher asks this
  // before it reports a write as complete. A slot without a collection or a top record has nothing
  // pending.
  const MeterCollection* set = records;
  if (!set || !set->top) return false;
  if (set->top->changeMap != 0) return true;
  if (set->second && (set->second->changeWord != 0 || set->second->changeWord2 != 0)) return true;
  uint32_t tags = meterTagCount(set);
  for (uint32_t i = 0; i < tags; ++i)
    if (set->tags[i].changeMark) return true;
  uint32_t reminders = meterReminderCount(set);
  for (uint32_t i = 0; i < reminders; ++i)
    if (set->reminders[i].changeMark) return true;
  return false;
}

// ---------------------------------------------------------------------------
// Construction

QELClient::QELClient() : folder_(moduleDirectory()), receiveBuffer_(kReceiveChunk + 4 + kClientMaxReceiveLength) {}

// The default constructor runs first through delegation. No lock is needed, since no other thread
// knows the object yet.
QELClient::QELClient(const ClientKey& key) : QELClient() { explicitKey_ = key; }

// The thread has to be stopped before the collections are freed, because it stores records into
// them.
QELClient::~QELClient() {
  stopClient();
  std::lock_guard<std::recursive_mutex> g(slotMutex_);
  // Runs over the whole array, not just the first kQelClientAttachSlots entries that login and
  // serverDisconnected visit, so collections in the other slots are freed too.
  for (QELClientSlot& s : slots_) {
    freeMeterCollection(s.records);
    s.records = nullptr;
  }
}

// An explicit key wins over the keys file in currentLoginKey. It is used from the next login on; a
// running session is not touched.
void QELClient::setClientKey(const ClientKey& key) {
  std::lock_guard<std::mutex> g(keyMutex_);
  explicitKey_ = key;
}

void QELClient::setClientKeyKind(ClientKeyKind kind) {
  std::lock_guard<std::mutex> g(keyMutex_);
  // Without this reset the explicit key would go on winning and the kind would have no effect.
  explicitKey_.reset();
  keyKind_ = kind;
}

void QELClient::setProgramFolder(const std::string& folder) {
  std::lock_guard<std::mutex> g(keyMutex_);
  folder_ = folder;
  // File names are appended straight to the folder, so it has to end in '/'. An empty folder stays
  // empty, as adding '/' would turn it into the root folder.
  if (!folder_.empty() && folder_.back() != '/') folder_ += '/';
}

std::string QELClient::programFolder() const {
  std::lock_guard<std::mutex> g(keyMutex_);
  return folder_;
}

// Reads the keys file anew at each call, so a file that appears or changes later counts at the
// next login attempt. The caller must not hold keyMutex_, which programFolder locks. On failure
// *key is unchanged, and error may be null.
bool QELClient::loadClientKey(ClientKeyKind kind, ClientKey* key, std::string* error) const {
  ClientKeys keys;
  std::string why;
  if (!loadClientKeys(programFolder(), &keys, &why)) {
    if (error) *error = why;
    return false;
  }
  switch (kind) {
    case ClientKeyKind::ReadWrite:
      *key = keys.readWriteKey;
      return true;
    case ClientKeyKind::ReadOnly:
      *key = keys.readOnlyKey;
      return true;
    case ClientKeyKind::Launch:
      *key = keys.launchKey;
      return true;
    case ClientKeyKind::None:
      break;
  }
  if (error) *error = "no such key";
  return false;
}

bool QELClient::currentLoginKey(ClientKey* key, std::string* error) {
  ClientKeyKind kind;
  {
    // The lock ends with this block: loadClientKey reaches programFolder, which locks keyMutex_
    // again, and a std::mutex locked twice by one thread would hang.
    std::lock_guard<std::mutex> g(keyMutex_);
    if (explicitKey_) {
      *key = *explicitKey_;
      return true;
    }
    kind = keyKind_;
  }
  return loadClientKey(kind, key, error);
}

std::string QELClient::serverIdentity() const {
  // The connection thread rewrites identity_ at each accepted login, so the text is copied out
  // under the lock.
  std::lock_guard<std::mutex> g(identityMutex_);
  return boundedText(reinterpret_cast<const uint8_t*>(identity_), sizeof identity_);
}

// These callbacks have empty bodies, so a subclass that has no use for data updates or progress
// can leave them out.
void QELClient::QELOnDataUpdate(int, int) {}
void QELClient::QELfirmwareUpdateProgress(int, int, int) {}
void QELClient::QELISOUpdateProgress(int, int, int) {}

// ---------------------------------------------------------------------------
// Starting and stopping

int QELClient::startClient(uint16_t port) {
  // The thread stays joinable until stopClient has joined it. A second call in that time changes
  // nothing, not even the port; after a stop the client can be started again.
  if (thread_.joinable()) return 0;  // started once
  {
    // Cleared before the thread is created; a flag left from an earlier stop would end its loop at
    // once.
    std::lock_guard<std::mutex> g(stopMutex_);
    stopRequested_ = false;
  }
  fileMode_ = false;
  started_ = true;
  // This is only the starting value, since the connection thread replaces it with the port of the
  // server's prefs file when there is one.
  port_ = port ? port : kQelClientDefaultPort;
  thread_ = std::thread([this] { serverConnectThread(); });
  return 0;
}

// Ends the thread wherever it waits: the condition variable wakes it from a retry pause, and the
// socket shutdown makes a blocked receive return. The flag is set first, so the woken thread finds
// it. Calling this again does no harm.
void QELClient::stopClient() {
  {
    std::lock_guard<std::mutex> g(stopMutex_);
    stopRequested_ = true;
  }
  stopCv_.notify_all();
  {
    std::lock_guard<std::mutex> g(socketMutex_);
    // The socket is shut down but not closed. The connection thread still uses the descriptor and
    // closes it itself in dropSocket.
    if (fd_ >= 0) platform::net::shutdownBoth(fd_);
  }
  // A callback that calls stopClient runs on the connection thread, which cannot join itself; the
  // loop then ends after the callback has returned.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

bool QELClient::stopRequested() const {
  std::lock_guard<std::mutex> g(stopMutex_);
  return stopRequested_;
}

// True when a stop was requested, false when the time ran out. The predicate also covers a stop
// requested before the wait began, and spurious wakeups.
bool QELClient::waitForStop(uint32_t ms) {
  std::unique_lock<std::mutex> lk(stopMutex_);
  return stopCv_.wait_for(lk, std::chrono::milliseconds(ms), [this] { return stopRequested_; });
}

// ---------------------------------------------------------------------------
// Connection thread

uint16_t QELClient::getTcpPort() {
  // Read quietly: this runs before every connect attempt, also while the
  // server is away.
  char path[kQelMaxPath + 1];
  // 0 stands for no usable port: a missing file, a missing entry or a value outside 1 to 65535,
  // such as 70000. The caller then keeps the port it has.
  int32_t port = 0;
  if (formatQelPrefsPath(programFolder().c_str(), kQelServerFamily, path, sizeof path)) {
    std::ifstream f(path, std::ios::binary);
    if (f) {
      std::string text(kQelPrefsReadLimit, '\0');
      f.read(text.data(), static_cast<std::streamsize>(kQelPrefsReadLimit));
      // A file shorter than the limit makes read fail at its end, which is expected. gcount tells
      // how many bytes are real, and the padding after them is cut off.
      text.resize(static_cast<size_t>(f.gcount()));
      if (!readQelPrefsDecimal(qelPrefsText(text.data(), text.size()), kPrefsTcpPort, &port) || port < 1 ||
          port > 0xFFFF)
        port = 0;
    }
  }
  // The exchange stores the new value and returns the old one, so a line is logged only when the
  // port changes and not at every attempt.
  if (lastPrefsPort_.exchange(port) != port) qelLog(0, "QELClient::getTcpPort %d\n", port);
  return static_cast<uint16_t>(port);
}

bool QELClient::adoptSocket(int fd) {
  // Both locks are taken in the same order as in dropSocket, so the two cannot block each other.
  std::lock_guard<std::mutex> s(sendMutex_);
  std::lock_guard<std::mutex> g(socketMutex_);
  // Checked under socketMutex_, because stopClient sets its flag before it takes that lock. Either
  // the flag is seen here, or stopClient finds the new fd_ and shuts it down; a stop cannot slip
  // in between. On false the socket is already closed.
  if (stopRequested()) {
    platform::net::closeSocket(fd);
    return false;
  }
  fd_ = fd;
  platform::net::setSendTimeout(fd, kSendTimeoutMs);
  return true;
}

// Tells from the user who runs the listening program whether it is the server: root is accepted,
// and so is the owner of the server's prefs file or, failing that, of the keys file. *who is set
// only on false, for the log.
bool QELClient::answeredByServer(int fd, std::string* who) {
  std::optional<uid_t> owner = platform::net::peerUid(fd);
  if (!owner) {
    *who = "a socket whose owner cannot be told";
    return false;
  }
  if (*owner == 0) return true;
  char path[kQelMaxPath + 1];
  struct stat st {};
  std::string folder = programFolder();
  // The keys file is looked at only when the prefs file cannot be found. With a prefs file owned
  // by user 990, a listener of user 1000 is refused even if the keys file belongs to 1000.
  if ((formatQelPrefsPath(folder.c_str(), kQelServerFamily, path, sizeof path) && stat(path, &st) == 0) ||
      stat((folder + kClientKeysFileName).c_str(), &st) == 0) {
    if (st.st_uid == *owner) return true;
  }
  *who = "a program of user " + std::to_string(*owner);
  return false;
}

void QELClient::dropSocket() {
  // Waits for a send in progress, so the descriptor is not closed and its number reused under it.
  // Later sends find -1 and fail.
  std::lock_guard<std::mutex> s(sendMutex_);
  std::lock_guard<std::mutex> g(socketMutex_);
  platform::net::closeSocket(fd_);
  fd_ = -1;
}

// Each round is one attempt: find the port and the key, connect, check who answers, log in, then
// receive until the session ends. The logged flags keep a lasting problem to one line, and each is
// reset once its problem is over.
void QELClient::serverConnectThread() {
  uint32_t delay = 0;
  bool outageLogged = false;
  uint16_t outagePort = 0;
  bool keyProblemLogged = false;
  bool strangerLogged = false;
  while (!stopRequested()) {
    // A delay of 0, as in the first round, skips the wait.
    if (delay && waitForStop(delay)) break;

    // The server publishes its port in its prefs file; a client follows it
    // and keeps the last one known when the file names none.
    if (uint16_t p = getTcpPort()) port_ = p;
    // Loaded once, so the connect and the log lines of this round speak of the same port.
    uint16_t port = port_.load();
    ++connectAttempts_;

    ClientKey key {};
    std::string why;
    // Without a key no connection is tried. The attempts go on with growing pauses, so a keys file
    // written later is picked up.
    if (!currentLoginKey(&key, &why)) {
      if (!keyProblemLogged) qelLog(1, "QELClient: no client key to log in with: %s\n", why.c_str());
      keyProblemLogged = true;
      delay = nextRetryDelay(delay);
      continue;
    }
    keyProblemLogged = false;

    int err = 0;
    int fd = platform::net::connectLoopback(port, &err);
    if (fd < 0) {
      // One line per outage (and per port tried), not one per attempt.
      if (!outageLogged || outagePort != port) qelLog(1, "Waiting on QelServer (%d)...\n", port);
      outageLogged = true;
      outagePort = port;
      delay = nextRetryDelay(delay);
      continue;
    }
    // The key goes to the server only: while it is away another user may
    // listen on its port.
    std::string who;
    // This comes before adoptSocket, while the socket is not yet in fd_ and no other thread can
    // send on it; that is why it is closed directly here.
    if (!answeredByServer(fd, &who)) {
      if (!strangerLogged) qelLog(1, "QELClient: %s listens on port %d, not the server; no key sent\n", who.c_str(), port);
      strangerLogged = true;
      platform::net::closeSocket(fd);
      delay = nextRetryDelay(delay);
      continue;
    }
    // False means that a stop was requested, and adoptSocket has closed the socket.
    if (!adoptSocket(fd)) break;
    outageLogged = false;
    strangerLogged = false;
    qelLog(1, "Connected to QelServer ... \n");
    // Reset before the key goes out, because the accepted answer sets it and the pause after the
    // session depends on it.
    sessionLoggedIn_ = false;
    login(key);
    receiveServerMessages(fd);
    serverDisconnected();
    dropSocket();
    // After a session that logged in, the next attempt follows at once; a
    // server that drops or refuses the connection before that is retried
    // with a growing pause.
    delay = sessionLoggedIn_ ? 0 : nextRetryDelay(delay);
  }
}

// Frames are read in large pieces: one recv takes whatever the server has
// sent so far, often many frames, and the frames are taken from the buffer;
// a frame cut at the buffer's end moves to its front and is completed by the
// next read.
void QELClient::receiveServerMessages(int fd) {
  uint8_t* buf = receiveBuffer_.data();
  const size_t capacity = receiveBuffer_.size();
  // The bytes from begin up to end are received but not yet handled.
  size_t begin = 0, end = 0;
  for (;;) {
    const size_t have = end - begin;
    uint32_t length = 0;
    if (have >= 4) {
      length = readFrameLength(buf + begin);
      // Checked before the length is used in a sum: a frame above the limit might never fit the
      // buffer, and a huge length would make 4 + length wrap around.
      if (length > kClientMaxReceiveLength) {
        qelLog(1, "Server Message too long (%d vs %ld limit)\n", static_cast<int>(length),
               static_cast<long>(kClientMaxReceiveLength));
        return;
      }
      // The dispatcher subtracts the two code bytes from the length, so a frame that is too short
      // ends the session here.
      if (length < kMinFrameLength) {
        protocolError("frame", length);
        return;
      }
      // The length does not count its own four bytes. A length of 6 means 10 bytes in the buffer:
      // the code at offset 4 and four payload bytes from offset 6.
      if (have >= 4 + length) {
        const uint8_t* frame = buf + begin;
        // The frame's bytes stay where they are until it has been handled, as the buffer is moved
        // only further down.
        begin += 4 + length;
        if (!processQelMsgFromServer(length, getU16(frame + 4), frame + 6)) return;
        continue;
      }
    }
    // At this point less than one longest frame is left over. After the move more than
    // kReceiveChunk bytes are therefore free, and recvSome is never asked for zero bytes.
    if (begin > 0) {
      std::memmove(buf, buf + begin, have);
      begin = 0;
      end = have;
    }
    int err = 0;
    size_t got = 0;
    auto r = platform::net::recvSome(fd, buf + end, capacity - end, &got, &err);
    if (r == platform::net::RecvResult::Failed) {
      // With fewer than four bytes no length has been read, so there is no size to report.
      if (have < 4)
        qelLog(1, "recv failure (errno %d)\n", err);
      else
        qelLog(1, "recv failure (size %d  errno %d)\n", static_cast<int>(length), err);
      return;
    }
    if (r == platform::net::RecvResult::Closed) {
      qelLog(1, have < 4 ? "Server Disconnected\n" : "Server Disconnected2\n");
      return;
    }
    end += got;
  }
}

// Starts the session with empty slots, since server references belong to one connection, and then
// sends the key bytes as the payload.
void QELClient::login(const ClientKey& key) {
  {
    // The block releases the slot lock before the send, which may wait for a slow server.
    std::lock_guard<std::recursive_mutex> g(slotMutex_);
    loggedIn_ = false;
    for (int i = 0; i < kQelClientAttachSlots; ++i) {
      slots_[i].serverRef = kNoServerRef;
      slots_[i].awaitedWriteTypes = 0;
    }
  }
  sendCmmdPayloadToServer(kServerCmmdLogin, key.data(), key.size());
}

void QELClient::serverDisconnected() {
  // When the client itself is stopping, the application gets no detach calls, but the slots are
  // still cleared and freed.
  bool quiet = stopRequested();
  std::lock_guard<std::recursive_mutex> g(slotMutex_);
  loggedIn_ = false;
  // Every meter the application followed is gone with the connection.
  for (int i = 0; i < kQelClientAttachSlots; ++i) {
    QELClientSlot& s = slots_[i];
    if (s.serverRef == kNoServerRef) continue;
    // Cleared before the callback, so the meter can no longer be found by its reference. The
    // records are freed only after the callback, which can still read them.
    s.serverRef = kNoServerRef;
    if (!quiet) QELOnDetach(i);
    freeSlot(s);
  }
}

// Expects slotMutex_ to be held. It leaves serverRef alone; serverDisconnected and the detach
// message clear that before they call this.
void QELClient::freeSlot(QELClientSlot& slot) {
  freeMeterCollection(slot.records);
  slot.records = nullptr;
  slot.readDone = false;
  slot.awaitedWriteTypes = 0;
  slot.resultPos = slot.eventPos = slot.tagPos = slot.reminderPos = 0;
}

// ---------------------------------------------------------------------------
// Sending

int QELClient::sendToServer(const void* bytes, size_t length) {
  // Held for the whole send, so frames from several threads cannot mix on the stream. It also
  // keeps fd_ steady, as adoptSocket and dropSocket take the same lock.
  std::lock_guard<std::mutex> g(sendMutex_);
  if (fd_ < 0) {
    qelLog(0, "send returned %d (totlen %d  remainLen %d  errno %d)\n", -1, static_cast<int>(length),
           static_cast<int>(length), ENOTCONN);
    return kQelSendFailed;
  }
  size_t remaining = 0;
  int err = 0;
  int rc = platform::net::sendAll(fd_, bytes, length, &remaining, &err);
  if (rc != 0) {
    qelLog(1, "send returned %d (totlen %d  remainLen %d  errno %d)\n", rc, static_cast<int>(length),
           static_cast<int>(remaining), err);
    return kQelSendFailed;
  }
  return 0;
}

int QELClient::sendCmmdPayloadToServer(uint16_t code, const void* payload, size_t length) {
  // An oversized payload is refused before anything is built or sent, so the connection stays
  // usable.
  if (length > kQelClientMaxPayload) {
    qelLog(1, "sendCmmdPayloadToServer len (%d) too large\n", static_cast<int>(length));
    return kQelTooLarge;
  }
  qelLog(0, "sendCmmdPayloadToServer cmmd %d  len %d\n", code, static_cast<int>(length));
  std::vector<uint8_t> frame;
  frame.reserve(length + 6);
  // The length field counts the code and the payload: a payload of 3 bytes gives a field of 5 and
  // a frame of 9 bytes.
  putU32(frame, static_cast<uint32_t>(length + 2));
  putU16(frame, code);
  // An empty payload may come with a null pointer, which must not be used.
  if (length) {
    const auto* p = static_cast<const uint8_t*>(payload);
    frame.insert(frame.end(), p, p + length);
  }
  return sendToServer(frame.data(), frame.size());
}

int QELClient::sendCmmdU16PayloadToServer(uint16_t code, uint16_t value, const void* payload, size_t length) {
  // A null payload counts as empty whatever length says, so the frame then carries just the value.
  QELSendPiece piece {payload, payload ? length : 0};
  qelLog(0, "sendCmmdU16PayloadToServer cmmd %d  len %d\n", code, static_cast<int>(piece.length));
  return sendU16Frame(code, value, 1, &piece);
}

int QELClient::sendCmmdU16GatherToServer(uint16_t code, uint16_t value, size_t count, const QELSendPiece* pieces) {
  size_t total = 0;
  for (size_t i = 0; i < count; ++i) {
    // Zeroed first, so a piece shorter than 8 bytes, or one without bytes, is logged with zeros
    // for the rest.
    uint8_t first[8] = {};
    if (pieces[i].bytes) std::memcpy(first, pieces[i].bytes, std::min<size_t>(8, pieces[i].length));
    char line[96];
    std::snprintf(line, sizeof line, "len: %d  (%02x %02x %02x %02x %02x %02x %02x %02x )\n",
                  static_cast<int>(pieces[i].length), first[0], first[1], first[2], first[3], first[4], first[5],
                  first[6], first[7]);
    platform::consoleOutput(line);
    // This sum is for the log line only; sendU16Frame adds the lengths up again with an overflow
    // check.
    total += pieces[i].length;
  }
  qelLog(0, "sendCmmdU16GatherToServer cmmd %d  totlen %d\n", code, static_cast<int>(total));
  return sendU16Frame(code, value, count, pieces);
}

int QELClient::sendU16Frame(uint16_t code, uint16_t value, size_t count, const QELSendPiece* pieces) {
  size_t total = 0;
  for (size_t i = 0; i < count; ++i) {
    // Compares by subtraction, because the sum itself could wrap. With 100 bytes collected, the
    // next piece may have at most 4294967291 - 100 = 4294967191, so that total + 4 still fits the
    // 32-bit length field.
    if (pieces[i].length > UINT32_MAX - 4 - total) return kQelTooLarge;
    total += pieces[i].length;
  }
  // The pieces are joined in one buffer, so the frame goes out in a single locked send. Its size
  // is up to the caller, and a failed allocation is reported as an error code instead of an
  // exception.
  try {
    std::vector<uint8_t> frame;
    frame.reserve(total + 8);
    // The 4 stands for the code and the value. Pieces of 3 and 5 bytes give a field of 12 and a
    // frame of 16 bytes.
    putU32(frame, static_cast<uint32_t>(total + 4));
    putU16(frame, code);
    putU16(frame, value);
    for (size_t i = 0; i < count; ++i) {
      if (!pieces[i].length || !pieces[i].bytes) continue;
      const auto* p = static_cast<const uint8_t*>(pieces[i].bytes);
      frame.insert(frame.end(), p, p + pieces[i].length);
    }
    return sendToServer(frame.data(), frame.size());
  } catch (const std::bad_alloc&) {
    return kQelNoMemory;
  }
}

// ---------------------------------------------------------------------------
// Slots

uint16_t QELClient::getServerRef(int clientRef) {
  // Accepts the same range as slotFor, which is not limited to the slots that attaches fill.
  if (clientRef < 0 || clientRef >= kQelClientSlotCount) return kNoServerRef;
  std::lock_guard<std::recursive_mutex> g(slotMutex_);
  return slots_[clientRef].serverRef;
}

// Searches the attach slots for the server's reference. When none has it, the result is
// kNoClientRef and *slot is null. The lock ends with the call, so a caller that goes on to use the
// slot must hold slotMutex_ itself, as the dispatcher does.
int QELClient::getClientRef(uint16_t serverRef, QELClientSlot** slot) {
  std::lock_guard<std::recursive_mutex> g(slotMutex_);
  for (int i = 0; i < kQelClientAttachSlots; ++i) {
    if (slots_[i].serverRef == serverRef) {
      if (slot) *slot = &slots_[i];
      return i;
    }
  }
  if (slot) *slot = nullptr;
  return kNoClientRef;
}

// Hands out the slot without taking slotMutex_, unlike getServerRef. An index outside the attach
// slots gives null.
QELClientSlot* QELClient::getClientSlot(int clientRef) {
  if (clientRef < 0 || clientRef >= kQelClientAttachSlots) return nullptr;
  return &slots_[clientRef];
}

QELClientSlot* QELClient::slotFor(int clientRef) {
  if (clientRef < 0 || clientRef >= kQelClientSlotCount) return nullptr;
  return &slots_[clientRef];
}

// ---------------------------------------------------------------------------
// Dispatcher

bool QELClient::protocolError(const char* what, uint32_t length) {
  // The result is false in every case, so a message branch can return this call directly and
  // thereby end the session.
  qelLog(1, "Server protocol error: %s frame too short (%d)\n", what, static_cast<int>(length));
  return false;
}

// Handles one frame on the connection thread. False ends the session and is kept for frames too
// short for their fields; frames that are unknown or concern no followed meter return true and are
// passed over.
bool QELClient::processQelMsgFromServer(uint32_t length, uint16_t code, const uint8_t* payload) {
  if (length < kMinFrameLength) return protocolError("server", length);
  const size_t n = length - 2;  // payload bytes
  // Held while the callbacks run. The mutex is recursive, so a callback may call methods that lock
  // it again, but other threads wait for the slots until the callback returns.
  std::lock_guard<std::recursive_mutex> g(slotMutex_);

  switch (code) {
    case kClientCmmdLoginRsp: {
      if (n < 2) return protocolError("kClientCmmdLoginRsp", length);
      uint16_t status = getU16(payload);
      // Tested before the longer size check, because a refusal needs no more than the status. The
      // session is left open, but sessionLoggedIn_ stays false, so the next attempt comes after a
      // pause.
      if (status != kLoginAccepted) {
        qelLog(1, "kClientCmmdLoginRsp: Server error %d\n", status);
        return true;
      }
      // The identity (48 bytes) and the auto-launch byte must be there.
      if (n < 2 + kServerIdentitySize + 1) return protocolError("kClientCmmdLoginRsp", length);
      std::string id;
      {
        std::lock_guard<std::mutex> i(identityMutex_);
        copyString(identity_, reinterpret_cast<const char*>(payload + 2), sizeof identity_);
        id = boundedText(reinterpret_cast<const uint8_t*>(identity_), sizeof identity_);
      }
      // Index 50 follows the 2 status bytes and the 48 identity bytes.
      serverAutoLaunch_ = payload[50];
      loggedIn_ = true;
      // Unlike loggedIn_, which serverDisconnected clears, this lasts until the connection thread
      // has chosen the next delay.
      sessionLoggedIn_ = true;
      qelLog(0, "kClientCmmdLoginRsp: UUID [%s]  AutoLaunch %d\n", id.c_str(), payload[50]);
      return true;
    }

    case kClientCmmdConnectRsp: {
      // serverRef and result; the meter's auto-launch flag, when present, is
      // a whole u16.
      if (n < 4 || n == 5) return protocolError("kClientCmmdConnectRsp", length);
      QELClientSlot* slot = nullptr;
      int ref = getClientRef(getU16(payload), &slot);
      // The meter may have left its slot before the answer came; that is no protocol error.
      if (!slot) return true;
      slot->connectMode = getU16(payload + 2);
      qelLog(0, "kClientCmmdConnectRsp with %x\n", slot->connectMode);
      // This value holds when the answer has only 4 bytes and carries no flag.
      slot->meterAutoLaunch = 1;
      if (n >= 6) {
        slot->meterAutoLaunch = getU16(payload + 4);
        qelLog(0, "  autoLaunch: %d\n", slot->meterAutoLaunch);
      }
      QELCOnConnect(ref, static_cast<int>(slot->connectMode));
      return true;
    }

    case kClientCmmdReadMeterRsp: {
      if (n < 4) return protocolError("kClientCmmdReadMeterRsp", length);
      QELClientSlot* slot = nullptr;
      int ref = getClientRef(getU16(payload), &slot);
      if (!slot) return true;
      // Set before the callback, so the application already finds the read marked as done.
      slot->readDone = true;
      QELOnSyncComplete(ref, 0);
      return true;
    }

    case kClientCmmdWriteMeterRsp: {
      if (n < 6) return protocolError("kClientCmmdWriteMeterRsp", length);
      // A length of 8 is the code plus three 16-bit values. A shorter frame ends the session
      // above, while a longer one is only logged and skipped.
      if (length != 8) {
        qelLog(1, "kClientCmmdWriteMeterRsp bad len %d\n", static_cast<int>(length));
        return true;
      }
      QELClientSlot* slot = nullptr;
      int ref = getClientRef(getU16(payload), &slot);
      uint16_t type = getU16(payload + 2);
      // Signed for the log. The callback gets the same bits as an unsigned number, so a result of
      // -1 arrives there as 65535.
      auto result = static_cast<int16_t>(getU16(payload + 4));
      qelLog(0, "kClientCmmdWriteMeterRsp clientRef %d  Rsp %d  Record type %d\n", ref, result, type);
      if (!slot || !slot->records) return true;
      MeterCollection* set = slot->records;
      // The marks of the answered type are cleared also when the result is an error; otherwise
      // hasPendingWrites would stay true and the completion would never be reported.
      switch (type) {
        case kMeterTopRecord:
          if (set->top) set->top->changeMap = 0;
          break;
        case kMeterSecondRecord:
          if (set->second) set->second->changeWord = set->second->changeWord2 = 0;
          break;
        case kMeterTagRecord:
          for (uint32_t i = 0; i < meterTagCount(set); ++i) set->tags[i].changeMark = 0;
          break;
        case kMeterReminderRecord:
          for (uint32_t i = 0; i < meterReminderCount(set); ++i) set->reminders[i].changeMark = 0;
          break;
        default:
          break;
      }
      // One bit stands for each record type, and a shift by 32 or more would be undefined. With
      // types 1 and 3 awaited the bits are 1010; the answer for type 1 leaves 1000, so the
      // completion waits for type 3.
      if (type < 32) slot->awaitedWriteTypes &= ~(1u << type);
      // One completion per write: when every record type sent has been
      // answered and no change mark is left.
      if (slot->awaitedWriteTypes == 0 && !slot->hasPendingWrites())
        QELOnSyncComplete(ref, static_cast<uint16_t>(result));
      return true;
    }

    case kClientCmmdMeterAttach: {
      if (n < 2) return protocolError("kClientCmmdMeterAttach", length);
      uint16_t serverRef = getU16(payload);
      // Left unset when the frame ends after the reference. The callback then gets null, which
      // differs from a serial that is present but empty.
      std::optional<std::string> serial;
      if (n > 2) serial = boundedText(payload + 2, n - 2);
      qelLog(0, "kClientCmmdMeterAttach serverRef %x [%s]\n", serverRef, serial ? serial->c_str() : "");
      for (int i = 0; i < kQelClientAttachSlots; ++i) {
        QELClientSlot& s = slots_[i];
        // The first free slot is taken, and its index is the clientRef of this meter until it
        // detaches.
        if (s.serverRef != kNoServerRef) continue;
        // Set before the callback, so the application can already look up this meter's server
        // reference in it.
        s.serverRef = serverRef;
        s.readDone = false;
        QELCOnAttach(i, serial ? serial->c_str() : nullptr);
        return true;
      }
      // The meter is not followed, but the session goes on for the others.
      qelLog(1, "kClientCmmdMeterAttach local serverRef table full\n");
      return true;
    }

    case kClientCmmdMeterDetach: {
      if (n < 2) return protocolError("kClientCmmdMeterDetach", length);
      uint16_t serverRef = getU16(payload);
      qelLog(0, "kClientCmmdMeterDetach serverRef %x\n", serverRef);
      QELClientSlot* slot = nullptr;
      int ref = getClientRef(serverRef, &slot);
      if (!slot) return true;
      // The order is the one serverDisconnected uses: reference cleared, callback, then the
      // records freed.
      slot->serverRef = kNoServerRef;
      QELOnDetach(ref);
      freeSlot(*slot);
      return true;
    }

    case kClientCmmdFirmwareProgress:
    case kClientCmmdFirmwareDone:
    case kClientCmmdISOProgress:
    case kClientCmmdISODone: {
      if (n < 4) return protocolError("progress", length);
      // The result is not checked, so the progress callbacks have to expect kNoClientRef for a
      // meter without a slot.
      int ref = getClientRef(getU16(payload));
      int done = (code == kClientCmmdFirmwareDone || code == kClientCmmdISODone) ? 1 : 0;
      int progress = payload[2];  // the low byte of the value
      if (code == kClientCmmdFirmwareProgress || code == kClientCmmdFirmwareDone)
        QELfirmwareUpdateProgress(ref, done, progress);
      else
        QELISOUpdateProgress(ref, done, progress);
      return true;
    }

    case kClientCmmdSendMeterData: {
      // Makes sure that the size and type fields can be read behind the two bytes of the
      // reference.
      if (n < 2 + kMeterRecordHeaderSize) return protocolError("kClientCmmdSendMeterData", length);
      const uint8_t* record = payload + 2;
      size_t recordLength = n - 2;
      uint16_t size = getU16(record);
      uint16_t type = getU16(record + 2);
      int ref = getClientRef(getU16(payload));
      // A frame length of 24 leaves 24 - 2 - 2 = 20 bytes for the record, so its size field has to
      // say 20.
      if (size != recordLength) {
        // The record's own size disagrees with its frame: it is not used.
        qelLog(1, "kClientCmmdSendMeterData length error (%d) clientRef %d rec type %d  len %d\n",
               static_cast<int>(length), ref, type, size);
        return true;
      }
      qelLog(0, "kClientCmmdSendMeterData (%d) clientRef %d rec type %d  len %d\n", static_cast<int>(length), ref,
             type, size);
      storeMeterRecord(ref, record, recordLength);
      return true;
    }

    case kClientCmmdPrivData: {
      if (n < 4) return protocolError("kClientCmmdPrivData", length);
      int ref = getClientRef(getU16(payload));
      uint8_t b[6] = {};
      std::memcpy(b, payload, std::min<size_t>(6, n));
      qelLog(0, "kClientCmmdPrivData len %d  clientRef %x  (%02x %02x %02x %02x %02x %02x)\n", static_cast<int>(n),
             ref, b[0], b[1], b[2], b[3], b[4], b[5]);
      // The application gets the data from the sub code on, at least two bytes. They lie in the
      // receive buffer, which is reused later, so a callback that needs them for longer has to
      // copy them.
      if (ref >= 0 && ref < kQelClientAttachSlots) QELPrivDataMsg(ref, payload + 2, n - 2);
      return true;
    }

    case kClientCmmdNewServerState:
      // A frame without a payload leaves the flag as it was, and the line below then logs the old
      // value.
      if (length > 2) serverAutoLaunch_ = payload[0];
      qelLog(0, "kClientCmmdNewServerState  qelAutoLaunch %d\n", serverAutoLaunch_.load());
      return true;

    default:
      // Unknown codes are logged and skipped, so a server that sends further kinds of messages
      // does not break the session.
      qelLog(0, "processQelMsgFromServer msg %x  len %d\n", code, static_cast<int>(length));
      if (code == kQelCmmdText) qelLog(0, "[%s]\n", boundedText(payload, n).c_str());
      return true;
  }
}

int QELClient::storeMeterRecord(int clientRef, const uint8_t* record, size_t length) {
  std::lock_guard<std::recursive_mutex> g(slotMutex_);
  QELClientSlot* slot = slotFor(clientRef);
  if (!slot) return kQelBadSlot;
  MeterCollection* set = slot->records;
  // A record for a slot without a collection or a top record is dropped and still returns 0; only
  // a bad index is an error. The top record is needed for every type, as it holds the counts.
  if (!set || !set->top || !record || length < kMeterRecordHeaderSize) return 0;
  const uint16_t type = getU16(record + 2);
  MeterTop* top = set->top;

  // Copies the record into the next place of an array while there is room;
  // none when the array is full.
  auto append = [&](auto* array, uint32_t capacity, auto& count) -> auto* {
    using R = std::remove_pointer_t<decltype(array)>;
    // The count doubles as the index of the next free place, so comparing it with the capacity
    // keeps the write inside the array.
    if (!array || count >= capacity) return static_cast<R*>(nullptr);
    R* place = &array[count];
    copyMeterRecordBytes(place, sizeof(R), record, length);
    ++count;
    return place;
  };

  switch (type) {
    case kMeterTopRecord: {
      MeterTop in {};
      // Copied into a zeroed local first, so changeMap can be tested before the stored record is
      // touched. A short record leaves the missing fields at zero.
      std::memcpy(&in, record, std::min(length, sizeof in));
      if (in.changeMap & kTopChangeDateTime) {
        // A new date and time only; everything else stays.
        top->year = in.year;
        top->month = in.month;
        top->day = in.day;
        top->hour = in.hour;
        top->minute = in.minute;
        qelLog(0, "Updating Date (yy %d  MM %d  DD %d)  Time (%d:%d)\n", in.year, in.month, in.day, in.hour,
               in.minute);
        // The mark is set only for the time of the callback. Left in place, it would make
        // hasPendingWrites take the server's update for a change still to be written.
        top->changeMap |= kTopChangeDateTime;
        QELOnDataUpdate(clientRef, kQelDataUpdateDateTime);
        top->changeMap = 0;
      } else {
        // A full top record begins a new read: with the counts at zero, append fills each array
        // from its first place again, over the records of an earlier read.
        copyMeterRecordBytes(top, sizeof *top, record, length);
        // The records that follow are counted as they arrive.
        top->resultCount = 0;
        top->eventCount = 0;
        top->tagCount = 0;
        top->reminderCount = 0;
        top->tagTableCount = 0;
      }
      return 0;
    }
    case kMeterSecondRecord:
      if (!set->second) return 0;
      copyMeterRecordBytes(set->second, sizeof *set->second, record, length);
      QELOnDataUpdate(clientRef, kQelDataUpdateSecond);
      // Cleared after the callback for the same reason as the date mark: a record that came from
      // the server is not a pending write.
      set->second->changeWord = 0;
      set->second->changeWord2 = 0;
      return 0;
    case kMeterResultRecord:
      if (MeterResult* r = append(set->results, set->resultCapacity, top->resultCount)) {
        // The count has already gone up, so the first record is logged as number 1.
        qelLog(0, "adding Result %d  RecNo %d  [%d:%d]  type %d\n", static_cast<int>(top->resultCount),
               r->recordNumber, r->hour, r->minute, r->kind);
        if (r->kind == kResultKindTest)
          qelLog(0, "  Glu: value %d  STAG %d  STT %d\n", r->value(), r->tagMask(), r->tagTable());
      } else {
        // When the array is full, or there is none, the record is dropped with a log line and the
        // read goes on; the other record arrays behave the same way.
        qelLog(1, "Result Record Count overflow %d\n", static_cast<int>(set->resultCapacity));
      }
      return 0;
    case kMeterEventRecord:
      if (append(set->events, set->eventCapacity, top->eventCount))
        qelLog(0, "adding Event %d\n", static_cast<int>(top->eventCount));
      else
        qelLog(1, "Event Record Count overflow %d\n", static_cast<int>(set->eventCapacity));
      return 0;
    case kMeterTagRecord:
      if (append(set->tags, set->tagCapacity, top->tagCount))
        qelLog(0, "adding Tag %d\n", top->tagCount);
      else
        qelLog(1, "Tag Record Count overflow %d\n", static_cast<int>(set->tagCapacity));
      return 0;
    case kMeterReminderRecord:
      if (append(set->reminders, set->reminderCapacity, top->reminderCount))
        qelLog(0, "adding Reminder %d\n", top->reminderCount);
      else
        qelLog(1, "Reminder Record Count overflow %d\n", static_cast<int>(set->reminderCapacity));
      return 0;
    case kMeterTagTableRecord:
      if (append(set->tagTables, set->tagTableCapacity, top->tagTableCount))
        qelLog(0, "adding tag table %d\n", top->tagTableCount);
      else
        qelLog(1, "Tag Table Record Count overflow %d\n", static_cast<int>(set->tagTableCapacity));
      return 0;
    default:
      // An unknown type changes nothing in the collection and is not reported as an error.
      qelLog(1, "unknown record type %d  Size %d\n", type, static_cast<int>(length));
      return 0;
  }
}
