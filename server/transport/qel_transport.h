#pragma once
// QELTransportManager: what the meter drivers see of the device I/O. A
// transport finds the devices of one or more USB vendor/product pairs, gives
// each found device a small integer id, moves bytes to and from it and
// reports what happens through one event callback.
//
// The event contract every consumer relies on:
// - For one device id the order is always: one kTransportAttach, any number
//   of kTransportDataReady and image events, one kTransportRemove. After the
//   remove the id may be given to another device, which again starts with
//   an attach.
// - kTransportDataReady announces bytes that the transport already holds;
//   the consumer takes them inside the callback with ReadData(id, buffer,
//   value). Bytes not taken stay and are counted again in the next data
//   event.
// - Events are raised on the transport's own threads, one after the other
//   for one device; a callback may call back into the same transport
//   (ReadData, WriteData, SendMsg) from inside the event.
// - A transport whose callback is not set drops its events.

#include <array>
#include <cstdint>
#include <functional>

// Event codes. Codes 4 and 10 to 12 are never raised.
inline constexpr int32_t kTransportAttach = 1;
inline constexpr int32_t kTransportRemove = 2;
inline constexpr int32_t kTransportDataReady = 3;          // value: bytes waiting for ReadData
inline constexpr int32_t kTransportError = 5;              // value: kTransportError... below
inline constexpr int32_t kTransportFirmwareProgress = 6;   // value: percent sent; second: image length
inline constexpr int32_t kTransportFirmwareDone = 7;       // value: image length
inline constexpr int32_t kTransportIsoProgress = 8;        // value: percent sent; second: image length
inline constexpr int32_t kTransportIsoDone = 9;            // value: percent sent; second: image length
inline constexpr int32_t kTransportAbort = 13;             // a driver receiving it stops writing

// Values of kTransportError.
inline constexpr int32_t kTransportErrorNoImage = 1;
inline constexpr int32_t kTransportErrorNoMemory = 2;
inline constexpr int32_t kTransportErrorNoTableOfContents = 3;

// "No device" in the drivers.
inline constexpr int32_t kNoDeviceId = -1;

// One row of the device-id table that a transport is started with. A row
// with vendor id 0 is empty; used rows come first.
struct DeviceIdRow {
  uint32_t vendorId;
  uint32_t productId;
  uint32_t third;   // 0xFFA7 in the HID tables, the nominal baud rate in the serial ones; not read
  uint32_t fourth;  // 0
};
static_assert(sizeof(DeviceIdRow) == 16);

inline constexpr size_t kDeviceIdTableRows = 10;
using DeviceIdTable = std::array<DeviceIdRow, kDeviceIdTableRows>;

inline constexpr uint32_t kMeterVendorId = 0x7E5A;
inline constexpr uint32_t kHidTableThird = 0xFFA7;

// The device-id tables of the families.
inline constexpr DeviceIdTable kQuintaraDeviceTable = {{
    {kMeterVendorId, 0x3450, kHidTableThird, 0},
    {kMeterVendorId, 0x3460, kHidTableThird, 0},
}};
inline constexpr DeviceIdTable kSensorTesterDeviceTable = {{
    {kMeterVendorId, 0x3750, kHidTableThird, 0},
    {kMeterVendorId, 0x3760, kHidTableThird, 0},
}};

// The legacy cables: both kinds, or one kind when the other is switched off
// in the server prefs (disableStereo leaves only 0x3420; disableStrip, with
// disableStereo clear, only 0x3410). A row's position is the cable kind's
// index.
constexpr DeviceIdTable legacyDeviceTable(bool disableStereo, bool disableStrip) {
  if (disableStereo) return {{{kMeterVendorId, 0x3420, 9600, 0}}};
  if (disableStrip) return {{{kMeterVendorId, 0x3410, 9600, 0}}};
  return {{{kMeterVendorId, 0x3420, 9600, 0}, {kMeterVendorId, 0x3410, 19200, 0}}};
}

// (device id, event code, value, second value). The result is not used.
using TransportEventCallback = std::function<void(int32_t deviceId, int32_t event, int32_t value, int32_t value2)>;

class QELTransportManager {
 public:
  // Starts finding devices; called once per object.
  virtual void Start(const DeviceIdTable& table) = 0;
  // Removes every device (raising kTransportRemove for each) and stops.
  virtual void Stop() = 0;
  // Installs the event callback; called before Start.
  virtual void SetEventCallback(TransportEventCallback callback) { (void)callback; }
  // Writes the bytes to the device: 0, -2 on a write error, -3 for an id
  // that names no device.
  virtual int32_t WriteData(int32_t deviceId, const void* bytes, int32_t length) = 0;
  // Sends one message of the transport's own framing; the payload length,
  // 0 on failure (or when the transport has no such messages).
  virtual int32_t SendMsg(int32_t deviceId, uint8_t type, const void* payload, int32_t length) = 0;
  // Takes up to length received bytes; the number taken (0 or -3 when the
  // id names no device).
  virtual int32_t ReadData(int32_t deviceId, void* buffer, int32_t length) = 0;
  virtual int32_t DeviceControl(int32_t a, int32_t b, int32_t c, int32_t d) = 0;
  // Copies the transport's version text (always terminated); returns 1.
  virtual int32_t GetVersion(char* buffer, int32_t length) = 0;
  // Starts sending a firmware or ISO image; the transport copies it. 0, or
  // -1 when it cannot.
  virtual int32_t WriteFirmware(int32_t deviceId, const uint8_t* image, uint32_t length) = 0;
  virtual int32_t WriteISO(int32_t deviceId, const uint8_t* image, uint32_t length) = 0;

  virtual ~QELTransportManager() = default;
};
