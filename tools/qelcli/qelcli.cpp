// qelcli: a command-line client of the device-access server, built on
// QELClient. It lists the attached meters, reads one and prints a summary or
// its records as meter command lines, saves a read to a ".qel" file and has
// the server attach a ".qel" file as a meter.
//
// Like every client it finds the server through the server's prefs file in
// its own program folder and logs in with the key of the keys file there.

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <string_view>
#include <tuple>
#include <vector>

#include "client/qelclient/qel_client.h"
#include "platform/debug_output.h"
#include "server/common/client_keys.h"
#include "server/common/qel_common.h"
#include "server/common/qel_file.h"
#include "server/common/qel_records.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// Runs one command per process, from the arguments through a login to an answer on standard output
// and an exit code. parseOptions checks the command's shape, main prepares the log output and the
// meter reference, and Session logs in and carries out the work. CliClient joins two threads: the
// client's callbacks note events in fields under a mutex, and the waiting main thread looks at
// those fields until its condition holds or the deadline passes. A read comes back as encoded
// bytes, which Session parses into a collection for printing or saving. Session::open must succeed
// before any other Session call.
constexpr int kDefaultTimeoutSeconds = 30;

// The stream is the caller's choice: help that was asked for goes to standard output, while help
// after a mistake goes to standard error.
void usage(std::FILE* to) {
  std::fputs(
      "usage: qelcli [-v] [-t SECONDS] COMMAND [ARGUMENTS]\n"
      "\n"
      "Talks to the device-access server whose prefs file is in qelcli's own folder.\n"
      "\n"
      "commands:\n"
      "  list                       list the meters attached to the server\n"
      "  read [--dump] [SERVERREF]  read a meter (the first attached one when none is\n"
      "                             named) and print a summary, or with --dump every\n"
      "                             record as meter command lines\n"
      "  save FILE [SERVERREF]      read a meter and write its records to the .qel file FILE\n"
      "  load FILE                  have the server attach the .qel file FILE as a meter\n"
      "\n"
      "SERVERREF is the server's reference of a meter as list shows it (e.g. C000).\n"
      "\n"
      "options:\n"
      "  -v, --verbose           show the client's log on standard error\n"
      "  -t, --timeout SECONDS   how long to wait for the server and for a read\n"
      "                          (default 30)\n"
      "  -h, --help              show this help\n",
      to);
}

// Returns 1 so that a command can report and leave in one statement. Exit code 1 stands for a
// command that failed, and 2 for arguments that were wrong.
int fail(const std::string& message) {
  std::fprintf(stderr, "qelcli: %s\n", message.c_str());
  return 1;
}

// Text from a meter or the server, made safe for a terminal.
std::string printable(std::string_view text) {
  // Replaces control bytes one for one, so the length stays the same: an escape byte or a line
  // feed becomes '?'. Bytes from 0x80 up are kept, so UTF-8 text passes through unchanged.
  std::string out(text);
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return out;
}

// Pads to four capital hex digits, the form that parseServerRef reads back: 0x0C becomes "000C".
std::string hexRef(uint16_t ref) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", ref);
  return text;
}

// Takes hex digits with or without a 0x prefix, so "C000" and "0xC000" both give 0xC000. The
// length is checked after the prefix is gone. A bare "0x" keeps its prefix and fails at the 'x'.
// *ref is written only on success.
bool parseServerRef(const std::string& text, uint16_t* ref) {
  std::string t = text;
  if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) t = t.substr(2);
  if (t.empty() || t.size() > 4) return false;
  char* end = nullptr;
  unsigned long v = std::strtoul(t.c_str(), &end, 16);
  if (*end != '\0') return false;
  *ref = static_cast<uint16_t>(v);
  return true;
}

// Ties the client's slot number, which the client calls take, to the server's reference, which the
// user sees and types.
struct Attached {
  int clientRef;
  uint16_t serverRef;
  std::string serial;  // empty while the server is still reading the meter
};

// A client whose callbacks record what happened, for a program that waits.
class CliClient : public QELClient {
 public:
  // Stops the client while the mutex and the fields its callbacks use still exist. The base
  // class's destructor would be too late, as it runs after these members are gone.
  ~CliClient() override { stopClient(); }

  // Counts attaches for waitForAttach and keeps the serial under the slot number; a null serial is
  // stored as empty, which list shows as still being read.
  void QELCOnAttach(int clientRef, const char* serial) override {
    std::lock_guard<std::mutex> g(m_);
    ++attaches_;
    lastAttach_ = clientRef;
    serials_[clientRef] = serial ? serial : "";
    // An attach ends the server's wait for a read that was asked for
    // before it: ask again.
    if (reading_ && !readDone_) readMeterData(readSlot_);
    cv_.notify_all();
  }
  // Keeps the server's answer for read(), which waits for the slot's entry to appear. Entries are
  // not cleared, so read() counts on being called once per slot in a run.
  void QELCOnConnect(int clientRef, int mode) override {
    std::lock_guard<std::mutex> g(m_);
    connectModes_[clientRef] = mode;
    cv_.notify_all();
  }
  // Completions for other slots, or while no read is running, are ignored. The records are stored
  // as encoded bytes, a copy that no longer depends on the slot.
  void QELOnSyncComplete(int clientRef, int) override {
    std::lock_guard<std::mutex> g(m_);
    if (!reading_ || clientRef != readSlot_) return;
    // Taken here, on the connection thread, while the slot is the client's.
    if (QELClientSlot* slot = getClientSlot(clientRef)) records_ = encodeMeterCollection(slot->records);
    readDone_ = true;
    cv_.notify_all();
  }
  // Forgets the serial, and if this is the meter being read, ends the wait in read() at once
  // instead of letting it run to the deadline.
  void QELOnDetach(int clientRef) override {
    std::lock_guard<std::mutex> g(m_);
    serials_.erase(clientRef);
    if (reading_ && clientRef == readSlot_) detached_ = true;
    cv_.notify_all();
  }
  void QELPrivDataMsg(int, const uint8_t*, size_t) override {}

  // Waits until the condition holds (or the time is up); the condition is
  // checked under the client's lock, so it reads the fields directly.
  bool waitFor(std::chrono::steady_clock::time_point deadline, const std::function<bool()>& condition) {
    // The condition is tested before the clock, so one that already holds succeeds even after the
    // deadline. It runs with m_ held and must not call attaches(), lastAttach() or attached(),
    // which would lock the same mutex again.
    std::unique_lock<std::mutex> lk(m_);
    while (!condition()) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      // The short timeout makes this a poll as well: a condition such as isLoggedIn(), which no
      // callback here announces, is still noticed within about 10 ms.
      cv_.wait_for(lk, std::chrono::milliseconds(10));
    }
    return true;
  }

  std::vector<Attached> attached() {
    std::vector<Attached> list;
    // The slot lock comes first and m_ second; code that needs both must keep this order, or two
    // threads could block each other. Holding both keeps the references and the serials in step.
    auto slots = lockSlots();
    std::lock_guard<std::mutex> g(m_);
    for (int i = 0; i < kQelClientAttachSlots; ++i) {
      uint16_t ref = getServerRef(i);
      if (ref == kNoServerRef) continue;
      auto s = serials_.find(i);
      list.push_back({i, ref, s == serials_.end() ? "" : s->second});
    }
    return list;
  }

  // Take this count before sending a request that leads to an attach. If it was 2,
  // waitForAttach(2, ...) succeeds at the third attach, even when that arrived before the wait
  // began.
  int attaches() {
    std::lock_guard<std::mutex> g(m_);
    return attaches_;
  }
  // Waits for an attach after the first `seen` ones.
  bool waitForAttach(int seen, std::chrono::steady_clock::time_point deadline) {
    return waitFor(deadline, [&] { return attaches_ > seen; });
  }
  int lastAttach() {
    std::lock_guard<std::mutex> g(m_);
    return lastAttach_;
  }

  // Reads the slot's meter; the records back to back, or an error text.
  bool read(int clientRef, const ClientKey& key, std::chrono::steady_clock::time_point deadline, Bytes* records,
            std::string* error) {
    // Goes through three stages under one deadline: connect with the key, check the access
    // granted, then request the records and wait for them. *records is written only on success and
    // *error only on failure.
    if (connectDevice(clientRef, key) != 0) {
      *error = "cannot send to the server";
      return false;
    }
    int mode = -1;
    // The mode is copied out inside the condition because the map may be touched only while m_ is
    // held, and waitFor has released it by the time it returns.
    if (!waitFor(deadline, [&] {
          auto it = connectModes_.find(clientRef);
          if (it == connectModes_.end()) return false;
          mode = it->second;
          return true;
        })) {
      *error = "the server did not answer the connect request";
      return false;
    }
    // Read access will do as well as write access. Any other mode ends the read before records are
    // requested.
    if (mode != kConnectWriteAccess && mode != kConnectReadAccess) {
      *error = mode == 0xFFFE ? "the meter is no longer attached" : "the server refused the client key";
      return false;
    }
    {
      // The flags are set before the request goes out. QELOnSyncComplete ignores completions while
      // reading_ is false, so a quick answer would otherwise be lost and the wait would time out.
      std::lock_guard<std::mutex> g(m_);
      reading_ = true;
      readSlot_ = clientRef;
      readDone_ = detached_ = false;
    }
    if (readMeterData(clientRef) != 0) {
      *error = "cannot send to the server";
      return false;
    }
    // Either event ends the wait; which one it was is sorted out below under the lock.
    if (!waitFor(deadline, [&] { return readDone_ || detached_; })) {
      *error = "the meter's records did not arrive in time";
      return false;
    }
    std::lock_guard<std::mutex> g(m_);
    reading_ = false;
    // Checked before the records are handed over, so a detach counts as a failure even if the
    // records had already arrived.
    if (detached_) {
      *error = "the meter went away during the read";
      return false;
    }
    *records = std::move(records_);
    return true;
  }

 private:
  // Guards the fields below. The callbacks write them on the client's side while the main thread
  // waits and reads.
  std::mutex m_;
  std::condition_variable cv_;
  int attaches_ = 0;
  int lastAttach_ = -1;
  std::map<int, std::string> serials_;
  std::map<int, int> connectModes_;
  bool reading_ = false;
  // Has a meaning only while reading_ is true; it is the slot that completions and detaches are
  // compared with.
  int readSlot_ = -1;
  bool readDone_ = false;
  bool detached_ = false;
  // Filled by QELOnSyncComplete before readDone_ is set, and moved out by read().
  Bytes records_;
};

// What parseOptions found. args holds the words after the command, without the options, and dump
// is accepted only together with read.
struct Options {
  bool verbose = false;
  int timeoutSeconds = kDefaultTimeoutSeconds;
  std::string command;
  std::vector<std::string> args;
  bool dump = false;
};

// ---------------------------------------------------------------------------
// Output

std::string dateTime(uint16_t year, uint8_t month, uint8_t day, uint8_t hour, uint8_t minute) {
  // The year counts from 2000, so 24 is printed as 2024.
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", 2000 + year, month, day, hour, minute);
  return text;
}

void printSummary(uint16_t serverRef, const MeterCollection* set) {
  // The caller must pass a set with a top record, which Session::read has checked. The second
  // record is optional, and its rows are left out when it is missing.
  const MeterTop& top = *set->top;
  // Pads the label to 18 columns so that the values line up, and sends each value through
  // printable because much of the text comes from the meter.
  auto row = [](const char* label, const std::string& value) {
    std::printf("  %-18s%s\n", label, printable(value).c_str());
  };
  std::printf("Meter %s\n", hexRef(serverRef).c_str());
  row("Serial number", std::string(recordText(top.serial)));
  row("Meter type", std::to_string(top.meterType));
  if (!recordText(top.swVersion).empty()) row("Software version", std::string(recordText(top.swVersion)));
  row("Meter clock", dateTime(top.year, top.month, top.day, top.hour, top.minute));
  if (const MeterSecond* s = set->second) {
    std::string name;
    // Joins the name parts that are not empty with single spaces: "A", "" and "B" give "A B".
    for (std::string_view part : {recordText(s->patientName1), recordText(s->patientName2),
                                  recordText(s->patientName3)}) {
      if (part.empty()) continue;
      if (!name.empty()) name += ' ';
      name += part;
    }
    if (!name.empty()) row("Patient", name);
    row("Glucose units", s->glucoseUnits == 0 ? "mmol/L" : "mg/dL");
  }

  uint32_t results = meterResultCount(set);
  uint32_t kinds[4] = {};  // test, insulin, manual, other
  const MeterResult* first = nullptr;
  const MeterResult* last = nullptr;
  const MeterResult* lastGlucose = nullptr;
  // Compares times from the year down to the minute, so the results need not be stored in order of
  // time.
  auto key = [](const MeterResult* r) {
    return std::make_tuple(r->year, r->month, r->day, r->hour, r->minute);
  };
  for (uint32_t i = 0; i < results; ++i) {
    const MeterResult* r = &set->results[i];
    // Kinds from 3 up share the last counter: a kind of 7 is counted in kinds[3] as other.
    ++kinds[std::min<uint8_t>(r->kind, 3)];
    // On equal times the comparisons differ on purpose of the range: first keeps the record met
    // earliest, while last moves on to the one met latest.
    if (!first || key(r) < key(first)) first = r;
    if (!last || key(r) >= key(last)) last = r;
    // Ketone and control tests are left out, so the last glucose row shows an ordinary test, if
    // there is one.
    if (r->kind == kResultKindTest && !r->ketoneFlag() && !r->controlFlag() &&
        (!lastGlucose || key(r) >= key(lastGlucose)))
      lastGlucose = r;
  }
  char text[160];
  std::snprintf(text, sizeof text, "%u (%u tests, %u insulin, %u manual, %u other)", results, kinds[0], kinds[1],
                kinds[2], kinds[3]);
  row("Results", text);
  row("Events", std::to_string(meterEventCount(set)));
  row("Tags", std::to_string(meterTagCount(set)));
  row("Reminders", std::to_string(meterReminderCount(set)));
  row("Tag tables", std::to_string(meterTagTableCount(set)));
  if (first && last)
    row("Results from", dateTime(first->year, first->month, first->day, first->hour, first->minute) + " to " +
                            dateTime(last->year, last->month, last->day, last->hour, last->minute));
  // The value is printed as mg/dL whatever units the row above names for the meter.
  if (lastGlucose)
    row("Last glucose test", dateTime(lastGlucose->year, lastGlucose->month, lastGlucose->day, lastGlucose->hour,
                                      lastGlucose->minute) +
                                 "  " + std::to_string(lastGlucose->value()) + " mg/dL");
}

// Line ends are removed first, because printable would turn them into '?' at the end of the line.
void printLine(std::string line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  std::printf("%s\n", printable(line).c_str());
}

// Every record in the meter's own command words.
void printDump(const MeterCollection* set) {
  for (const std::string& l : meterTopCommandLines(*set->top)) printLine(l);
  if (set->second)
    for (const std::string& l : meterSecondCommandLines(*set->second)) printLine(l);
  for (uint32_t i = 0; i < meterResultCount(set); ++i)
    for (const std::string& l : meterResultCommandLines(set->results[i])) printLine(l);
  char line[200];
  // The number printed is the tag's position in the set plus one. Skipped tags still count: if the
  // first has table 0, the second is printed as 2.
  for (uint32_t i = 0; i < meterTagCount(set); ++i) {
    const MeterTag& t = set->tags[i];
    if (t.tagTable == 0) continue;
    std::snprintf(line, sizeof line, "$settag,%d,%u,%s", t.tagTable, i + 1, getTagName(&t));
    printLine(line);
  }
  for (uint32_t i = 0; i < meterReminderCount(set); ++i) {
    const MeterReminder& r = set->reminders[i];
    // Copied into a string because %s needs a terminating zero, which a string view does not
    // promise. Lines longer than the buffer are cut by snprintf.
    std::string text(recordText(r.text));
    std::snprintf(line, sizeof line, "Rem: Order %d Type %d Index %d Status %d  [%s]", r.order, r.type,
                  r.textIndex, r.status, text.c_str());
    printLine(line);
  }
  for (uint32_t i = 0; i < meterTagTableCount(set); ++i) {
    const MeterTagTable& t = set->tagTables[i];
    // Empty texts are skipped but keep their number, so texts in places 0 and 2 are printed as 1
    // and 3.
    for (int k = 0; k < 11; ++k) {
      std::string text(recordText(t.texts[k]));
      if (text.empty()) continue;
      std::snprintf(line, sizeof line, "$settag,%d,%d,%s", t.tableNumber, k + 1, text.c_str());
      printLine(line);
    }
  }
}

// ---------------------------------------------------------------------------
// Commands

class Session {
 public:
  // The deadline is fixed once, so the timeout covers the whole command: with -t 30, a login that
  // takes 10 seconds leaves 20 for the read.
  explicit Session(const Options& o) {
    deadline_ = std::chrono::steady_clock::now() + std::chrono::seconds(o.timeoutSeconds);
  }

  // Logs in; false (with the reason printed) when that cannot be done.
  bool open() {
    std::string why;
    ClientKey loginKey {};  // the client reads it again at every login
    // A server that is just starting makes the keys file: wait for it as
    // for the server itself.
    auto haveKeys = [&] {
      // Both keys must load. The read-write one is only a check that the login can find it, while
      // the read-only one is kept for read(). The second load is skipped when the first fails, so
      // why describes the first problem met.
      return client_.loadClientKey(ClientKeyKind::ReadWrite, &loginKey, &why) &&
             client_.loadClientKey(ClientKeyKind::ReadOnly, &readOnlyKey_, &why);
    };
    bool keys = haveKeys();
    // The first attempt was made before the loop, so the keys are tried at least once. Later
    // attempts follow every 100 ms until the deadline.
    while (!keys && std::chrono::steady_clock::now() < deadline_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      keys = haveKeys();
    }
    if (!keys) {
      fail("cannot read the client keys in " + client_.programFolder() + ": " + why);
      return false;
    }
    client_.startClient(0);
    if (!client_.waitFor(deadline_, [&] { return client_.isLoggedIn(); })) {
      fail("could not log in to the server at 127.0.0.1:" + std::to_string(client_.portInUse()) +
           " (is it running, and is its keys file the one in " + client_.programFolder() + "?)");
      return false;
    }
    return true;
  }

  int list() {
    auto meters = client_.attached();
    // Having no meters is a valid answer, so it is printed on standard output with exit code 0.
    if (meters.empty()) {
      std::printf("No meter attached.\n");
      return 0;
    }
    for (const Attached& a : meters)
      std::printf("%s  %s\n", hexRef(a.serverRef).c_str(),
                  a.serial.empty() ? "(being read)" : printable(a.serial).c_str());
    return 0;
  }

  // Reads the named meter (or the first one) into a record set.
  MeterCollectionPtr read(const std::optional<uint16_t>& wanted, uint16_t* serverRef) {
    auto meters = client_.attached();
    // Points into the local list, which must therefore outlive every use of it. attached() goes
    // through the slots in order, so without a wanted reference the lowest occupied slot is taken.
    const Attached* meter = nullptr;
    for (const Attached& a : meters)
      if (!wanted || a.serverRef == *wanted) {
        meter = &a;
        break;
      }
    if (!meter) {
      fail(wanted ? "no meter " + hexRef(*wanted) + " is attached" : "no meter is attached");
      return nullptr;
    }
    *serverRef = meter->serverRef;
    Bytes records;
    std::string error;
    // Read access is enough, and leaves the meter free for a writer.
    if (!client_.read(meter->clientRef, readOnlyKey_, deadline_, &records, &error)) {
      fail("meter " + hexRef(meter->serverRef) + ": " + error);
      return nullptr;
    }
    // The bytes are parsed anew into a set that the returned pointer owns. A set without a top
    // record is refused here because the printing code and save use top without checking it.
    MeterCollectionPtr set(parseMeterRecords(records.data(), records.size(), kParseQuiet));
    if (!set || !set->top) {
      fail("meter " + hexRef(meter->serverRef) + ": the records read are damaged");
      return nullptr;
    }
    return set;
  }

  int load(const std::string& file) {
    std::error_code ec;
    // The server is a separate process with its own working directory, so a relative name would
    // not mean the same file there.
    fs::path path = fs::absolute(file, ec);
    Bytes bytes;
    {
      // The inner scope closes the file before the server is asked to open it.
      std::ifstream f(path, std::ios::binary);
      if (!f) return fail("cannot read " + file);
      bytes.assign(std::istreambuf_iterator<char>(f), {});
    }
    // Checking the content here gives a clear message at once, instead of a wait until the
    // deadline for an attach that does not come.
    MeterCollectionPtr set(parseMeterRecords(bytes.data(), bytes.size(), kParseQuiet));
    if (!set || !set->top) return fail(file + " is not a .qel file of a meter's records");
    // The comparison is exact, so a name ending in ".QEL" is refused.
    if (path.extension() != ".qel") return fail("the server loads only files whose names end in .qel");

    // Taken before the request is sent, so an attach that follows immediately is still counted as
    // new.
    int before = client_.attaches();
    if (client_.loadQelFile(path.c_str()) != 0) return fail("cannot send to the server");
    if (!client_.waitForAttach(before, deadline_))
      return fail("the server did not attach " + file + " (it must be able to read it; see its log)");
    // The newest attach is the file's.
    std::printf("Attached %s as meter %s\n", printable(path.string()).c_str(),
                hexRef(client_.getServerRef(client_.lastAttach())).c_str());
    return 0;
  }

 private:
  std::chrono::steady_clock::time_point deadline_;
  CliClient client_;
  ClientKey readOnlyKey_ {};
};

// Returns false when the program should end now, with *exitCode set to 0 for help and 2 for a
// mistake. Options may stand before or after the command, since the other words are collected
// separately.
bool parseOptions(int argc, char** argv, Options* o, int* exitCode) {
  std::vector<std::string> rest;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "-h" || a == "--help") {
      usage(stdout);
      *exitCode = 0;
      return false;
    }
    if (a == "-v" || a == "--verbose") {
      o->verbose = true;
    } else if (a == "-t" || a == "--timeout") {
      char* end = nullptr;
      long v = i + 1 < argc ? std::strtol(argv[i + 1], &end, 10) : 0;
      // The order of the tests matters: when the number is missing, end is still null and must not
      // be followed. "30x" fails because text is left over, and an empty word fails because it
      // gives 0.
      if (i + 1 >= argc || *end != '\0' || v < 1 || v > 86400) {
        std::fprintf(stderr, "qelcli: %s needs a number of seconds (1 to 86400)\n", a.c_str());
        *exitCode = 2;
        return false;
      }
      o->timeoutSeconds = static_cast<int>(v);
      ++i;
    } else if (a == "--dump") {
      // Noted here and judged later, because the command may not have been seen yet.
      o->dump = true;
    } else if (!a.empty() && a[0] == '-' && a != "-") {
      std::fprintf(stderr, "qelcli: unknown option %s\n", a.c_str());
      usage(stderr);
      *exitCode = 2;
      return false;
    } else {
      rest.push_back(a);
    }
  }
  if (rest.empty()) {
    usage(stderr);
    *exitCode = 2;
    return false;
  }
  o->command = rest[0];
  o->args.assign(rest.begin() + 1, rest.end());
  // The fewest and the most arguments a command takes. save, for example, needs a file and may
  // have a meter reference after it.
  struct Shape {
    const char* name;
    size_t min, max;
  };
  const Shape shapes[] = {{"list", 0, 0}, {"read", 0, 1}, {"save", 1, 2}, {"load", 1, 1}};
  for (const Shape& s : shapes) {
    if (o->command != s.name) continue;
    if (o->args.size() < s.min || o->args.size() > s.max || (o->dump && o->command != "read")) {
      std::fprintf(stderr, "qelcli: wrong arguments for %s\n", s.name);
      usage(stderr);
      *exitCode = 2;
      return false;
    }
    return true;
  }
  std::fprintf(stderr, "qelcli: unknown command %s\n", o->command.c_str());
  usage(stderr);
  *exitCode = 2;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  int exitCode = 0;
  if (!parseOptions(argc, argv, &options, &exitCode)) return exitCode;

  // The client's log and its console lines are diagnostics: on standard
  // error with -v, else dropped. Standard output carries the answers only.
  if (options.verbose) {
    // The handlers are set before the Session exists, so that output from its client already goes
    // where it should.
    platform::setConsoleOutputHandler([](std::string_view t) { std::fwrite(t.data(), 1, t.size(), stderr); });
  } else {
    platform::setDebugOutputHandler([](std::string_view) {});
    platform::setConsoleOutputHandler([](std::string_view) {});
  }

  // Stays empty when no reference was given, which Session::read takes as the first attached
  // meter.
  std::optional<uint16_t> wanted;
  const std::string* refArg = nullptr;
  if (options.command == "read" && options.args.size() == 1) refArg = &options.args[0];
  if (options.command == "save" && options.args.size() == 2) refArg = &options.args[1];
  if (refArg) {
    uint16_t ref = 0;
    // A malformed reference is a usage mistake, so it ends with 2 before the server is contacted.
    if (!parseServerRef(*refArg, &ref)) {
      std::fprintf(stderr, "qelcli: %s is not a server reference such as C000\n", refArg->c_str());
      return 2;
    }
    wanted = ref;
  }

  Session session(options);
  if (!session.open()) return 1;

  // parseOptions lets only four commands through, so after these two only read and save are left,
  // and both begin by reading a meter.
  if (options.command == "list") return session.list();
  if (options.command == "load") return session.load(options.args[0]);

  uint16_t serverRef = 0;
  MeterCollectionPtr set = session.read(wanted, &serverRef);
  if (!set) return 1;
  if (options.command == "read") {
    if (options.dump)
      printDump(set.get());
    else
      printSummary(serverRef, set.get());
    return 0;
  }
  // save
  const std::string& file = options.args[0];
  // Reached only for save, after a complete read, so a read that fails does not touch the file.
  if (!writeQelFileTo(set.get(), file.c_str())) return fail("cannot write " + file);
  std::printf("Saved meter %s (%s) to %s\n", hexRef(serverRef).c_str(),
              printable(recordText(set->top->serial)).c_str(), printable(file).c_str());
  return 0;
}
