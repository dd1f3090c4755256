#pragma once
// The legacy Clarivane meters, on USB-serial cables at 19200 baud.
//
// Such a meter answers a memory-dump command ("$mem\r\n" on the 0x3410
// cable, "$xmem\r\n" on the other) with a text dump of its identity, clock
// and stored results, ending in a checksum line ("XXXXXX  END"), and a clock
// query ("$colq\r\n") with its serial number and clock. The legacy probe
// hands a cable to this family when a dump answers its memory question, and
// that dump is the driver's first read. The driver then polls the meter's
// clock every 5 seconds, sets the clock on request ("$tim") and, every 120
// polls, asks the clients to prompt the user before the meter goes to sleep.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "server/common/qel_records.h"
#include "server/drivers/driver_text.h"
#include "server/drivers/legacy_meter_family.h"
#include "server/drivers/meter_driver.h"
#include "server/transport/qel_transport.h"

struct QelLock;
struct QelTimer;

inline constexpr uint16_t kClarivaneMeterType = 4;
inline constexpr uint32_t kClarivaneCapabilities = 0x8000;
inline constexpr uint16_t kClarivaneNoTerminalClient = 0xFFFF;
// The cable kind that takes "$mem\r\n"; the other takes "$xmem\r\n".
inline constexpr uint16_t kClarivaneMemCable = 0x3410;

// ---------------------------------------------------------------------------
// Serial-number settings: product data of the meters, kept apart from the
// code. 22 three-letter prefixes with their meter family (six of family 1,
// four of 2, six of 3, four of 4, two of 5). The prefixes of family 3 all
// begin with the family-3 letter, which no other prefix begins with; the
// third letter of every prefix is one of the two unit letters (the first
// means glucose unit 0); the four family-4 prefixes form two pairs that
// share their first two letters, one of which is the extra-flag pair.
struct ClarivaneSerialSettings {
  const SerialPrefix* prefixes = nullptr;  // ended by an entry with value 0
  char family3Letter = 0;
  char unitLetters[2] = {0, 0};
  char extraFlagPair[2] = {0, 0};  // the first two letters of the pair
};
const ClarivaneSerialSettings& defaultClarivaneSerialSettings();

// ---------------------------------------------------------------------------
// Meter texts (no state; the driver uses them)

// The verdict on an answer gathered so far (a kVerify... value): more data
// until a line has ended; good for "CMD OK" and for an empty log without a
// checksum; more data until "  END"; then the 16-bit sum of every byte
// before the six-character checksum field against the hexadecimal number in
// that field: good when equal, bad (resend) otherwise, and bad when the
// field would begin before the text.
int clarivaneVerify(std::string_view text);

// "Jan" to "Dec" give 1 to 12; any other name 0.
int clarivaneMonth(std::string_view name);

struct ClarivaneClock {
  int month = 0;
  int day = -1;
  int year = -1;
  int hour = -1;
  int minute = -1;
  int second = -1;
};
// A clock line: optionally "Clock:" and blanks or tabs, a month name, day,
// year and hour:minute:second. False when the month is unknown or the day,
// year, hour or minute is missing.
bool parseClockLine(const char* line, ClarivaneClock* out);

// One result line of a dump, for the serial number of the meter. False when
// the line does not hold every field of its format.
bool parseClarivaneResult(const char* line, const char* serial, const ClarivaneSerialSettings& settings,
                          uint16_t recordNumber, MeterResult* out);

// The clock write for a MeterTop: "$tim," month, day, two-digit year, hour
// and minute as two decimal digits each, CR LF.
std::string clarivaneClockCommand(const MeterTop& top);

class LegacyClarivaneFamily;

class LegacyClarivaneDriver : public MeterDriver {
 public:
  // family: the family whose settings and prefs the driver uses (the
  // process-wide one when null).
  LegacyClarivaneDriver(int32_t deviceId, QELTransportManager* transport, DeviceEventCallback deviceEvent,
                        LegacyClarivaneFamily* family = nullptr);
  ~LegacyClarivaneDriver() override;

  uint16_t GetMeterType() override { return kClarivaneMeterType; }
  // Queues the dump command; its answer is read whole (again, when the
  // meter had been read before).
  bool ReadMeter() override;
  void SendLaunchRequest() override;
  // The records are kept current by the clock poll: a partial read ends at
  // once.
  bool ReadPartialMeter(uint16_t what) override;
  // Only a lone MeterTop with the date-and-time change is written.
  bool WriteRecords(const uint8_t* records, size_t length, int count) override;
  bool getAutoLaunch() override;
  int OnVerifyRsp(const char* response, size_t length) override;
  int sendPrivDataToMeter(uint16_t clientIndex, uint16_t subCode, const uint8_t* data, uint16_t length) override;

  // The dump command's completion. The probe also calls it with the dump
  // that revealed the meter (ok 1), once OnVerifyRsp has judged it good.
  static void MemResponseHandler(MeterDriver* driver, const char* response, uint8_t ok, int context);
  // The user's answer to the sleep prompt: 1 starts the countdown again.
  void handleUserRsp(uint16_t value);

  // State, for tests and logs.
  bool readCompleted() const { return readCompleted_.load() != 0; }
  bool clockTimerPending();
  int32_t sleepCountdown();
  uint16_t terminalClient() const { return terminalClient_.load(); }

 private:
  static void ColqResponseHandler(MeterDriver* driver, const char* response, uint8_t ok, int context);
  static void SetTimResponseHandler(MeterDriver* driver, const char* response, uint8_t ok, int context);
  static void TermResponseHandler(MeterDriver* driver, const char* response, uint8_t ok, int context);
  static void ClockUpdateTimer(QelTimer* timer, void* user);

  void onDump(const char* response, bool ok);
  void onClockAnswer(const char* response, bool ok);
  void onClockTimer(QelTimer* timer);
  // Stores a parsed clock in the MeterTop; on a later answer also the minute,
  // sending the MeterTop to the clients when it changed. Under lock_.
  void storeClockLocked(const ClarivaneClock& clock, bool later, std::vector<uint8_t>* changed);
  void sendChangedTop(const std::vector<uint8_t>& changed);
  // Starts the one-shot clock timer unless one is pending; under lock_.
  void startClockTimerLocked();

  LegacyClarivaneFamily* family_;
  const ClarivaneSerialSettings settings_;
  std::atomic<uint16_t> terminalClient_ {kClarivaneNoTerminalClient};
  std::atomic<int32_t> readCompleted_ {0};

  // One dump at a time: the probe's dump and the answer to the driver's own
  // dump command may be handled on two threads.
  std::mutex dumpMutex_;
  // Guards the clock timer, the sleep countdown and the MeterTop's clock.
  QelLock* lock_ = nullptr;
  QelTimer* clockTimer_ = nullptr;
  int32_t sleepCountdown_ = 0;
};

// ---------------------------------------------------------------------------
// The family: its launch path and auto-launch (the prefs file "clarivane"),
// the legacy transport it shares with the probe and the Varlo family, and
// the device-event callback given at its start.
class LegacyClarivaneFamily : public LegacyMeterFamily {
 public:
  // The product id of the cable a device is on (the legacy transport's
  // GetProductId).
  using CableProductQuery = std::function<uint16_t(int32_t deviceId)>;

  LegacyClarivaneFamily();

  void setTransport(QELTransportManager* transport, CableProductQuery productOf = {});
  // The cable kind of a device; 0 when unknown.
  uint16_t cableProduct(int32_t deviceId) const;
  void setSerialSettings(const ClarivaneSerialSettings& settings);
  ClarivaneSerialSettings serialSettings() const;

  static LegacyClarivaneFamily& processFamily();

 protected:
  std::shared_ptr<MeterDriver> makeDriver(int32_t deviceId, QELTransportManager* transport,
                                          DeviceEventCallback deviceEvent) override;

 private:
  ClarivaneSerialSettings settings_;
  CableProductQuery productOf_;
};

// The process-wide family, as the legacy start and the probe use it.
void startClarivaneFamily(DeviceEventCallback deviceEvent);
// productOf tells the cable kind of a device (the legacy transport's
// GetProductId); without it every cable gets "$xmem\r\n".
void setClarivaneTransport(QELTransportManager* transport,
                           LegacyClarivaneFamily::CableProductQuery productOf = {});
void clarivaneTransportEventCallback(int32_t deviceId, int32_t event, int32_t value, int32_t value2);
