#pragma once
// TVQELClient: the main program's client of the device-access server. It
// follows one attached meter (the first; a second one waits behind a
// one-shot timer and then raises an alert), asks for a full read after
// connecting, unpacks the read into the global DeviceObject, turns edits of
// the DeviceObject into marked records that it writes back, and sends
// firmware images.
//
// The DeviceObject's exchange header is the only channel to the GUI: `state`
// 4 when a read starts, 8 when a read, a write, a firmware step or a detach
// has a result (stored last, after the result's fields); the GUI writes 2
// when it has handled the result.
//
// Threads: the callbacks run on the connection thread, holding the client's
// slot lock. The deferred connect of a second meter takes that lock too, so
// it never runs beside a callback. The write operations run on the thread
// that dispatches a request; one request is in flight at a time (a second
// write is refused with -6 while one is pending).

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "app/link/meter_link_events.h"
#include "shell/device_object.h"
#include "client/qelclient/qel_client.h"

// The pause before a second meter that attached while another is in use
// raises the alert (or is connected, when the first has gone meanwhile).
inline constexpr uint32_t kMultiAttachDelayMs = 10000;

// The detach waits at most this many rounds of kDetachWaitStepMs for the
// GUI to mark the detach handled.
inline constexpr int kDetachWaitRounds = 6;
inline constexpr int kDetachWaitStepMs = 500;

// Results of the write operations besides those of QELClient.
inline constexpr int kLinkWritePending = -6;   // also "no meter" where an operation says so
inline constexpr int kLinkNotWritable = -8;    // the meter's type is not 1

// A tag language that has the notes follow the meter's language.
inline constexpr int kTagLanguageOfMeter = 15;

// Meter types (MeterTop +76).
inline constexpr uint16_t kMeterTypeCurrent = 1;
inline constexpr uint16_t kMeterTypeVarlo = 3;
inline constexpr uint16_t kMeterTypeClarivane = 4;

// The custom picture that goes to the meter is cut to what the MeterSecond
// holds.
inline constexpr size_t kMeterPictureWriteLimit = MeterSecond::kCustomThemeCapacity;

class TVQELClient : public QELClient {
 public:
  // The client keeps the record (the global DeviceObject) for its life.
  explicit TVQELClient(DeviceObject* record);
  ~TVQELClient() override;

  // The main window side; none: nothing is posted.
  void setEvents(MeterLinkEvents* events) { events_.store(events); }
  // The pause of the multi-attach timer (kMultiAttachDelayMs).
  void setMultiAttachDelay(uint32_t ms) { multiAttachDelayMs_ = ms; }

  // Callbacks (connection thread).
  void QELCOnAttach(int clientRef, const char* serial) override;
  void QELCOnConnect(int clientRef, int mode) override;
  void QELOnSyncComplete(int clientRef, int error) override;
  void QELOnDetach(int clientRef) override;
  void QELOnDataUpdate(int clientRef, int changes) override;
  void QELPrivDataMsg(int clientRef, const uint8_t* data, size_t length) override;
  void QELfirmwareUpdateProgress(int clientRef, int done, int progress) override;
  void QELISOUpdateProgress(int clientRef, int done, int progress) override;

  // State of the followed meter.
  int connectionState() const { return connectionState_.load(); }  // 0 none, 2 connecting, 1 connected
  int activeClientRef() const { return activeClientRef_.load(); }  // kNoClientRef when none
  bool isWritePending() const { return writePending_.load() != 0; }
  // True when a meter is connected (connection state 1).
  bool hasConnectedMeter() const { return connectionState_.load() == 1; }
  // The followed meter's type, family byte and serial number, from the last
  // read (0 and empty before one).
  uint16_t meterType() const { return meterType_.load(); }
  uint8_t meterFamily() const { return meterFamily_.load(); }
  std::string meterSerial() const;
  DeviceObject* deviceObject() const { return record_; }
  // Stores the exchange word into the record (last, with release ordering)
  // and tells the events side.
  void publishState(int32_t state);

  // -----------------------------------------------------------------------
  // Write operations (the dispatcher's thread). Each compares the record's
  // fields with the client's copies of the meter's records, copies what
  // differs into the slot's record set and marks it; the operations that
  // end a request send every marked record in one write. Results: 0, -6
  // write pending (or no meter where said), -8 meter not writable, or the
  // code of a failed copy or send. Virtual so that a trace can stand in.

  // Copies the meter's clock (as last read) into the record and reports it
  // ready: `state` 8. Nothing is written.
  virtual int updateTimeDate();
  // Bit 0 of flags: collect only; clear: also send.
  virtual int writeTimeDate(int flags);
  virtual int writeMeterSettings();
  virtual int writeFrststrt();
  virtual int writeProfile();
  virtual int writeLogbook();
  virtual int writeNotes();
  // Bit 0: collect only; bit 1: treat the reminders as changed.
  virtual int writeReminders(int flags);
  virtual int writeInsDose();
  // Bit 0: collect only.
  virtual int writeWktrend(int flags);
  virtual int writePersonalization();
  virtual int restoreMeter();
  // Sends a firmware image to the followed meter: `firmwareState` 2,
  // `firmwareResult` 0, `state` 8, then the image. -1 without a followed
  // meter; without an image (the file could not be read) the firmware step
  // fails at once: `firmwareState` 4, `firmwareResult` -1, `state` 8.
  // (Named sendFirmwareImage where the caller's side describes it.)
  virtual int StartFirmwareUpdate(size_t length, const uint8_t* image);

  // A new request begins: nothing refused by an earlier one counts.
  void beginRequest() { notesRefused_ = false; }

  // The first table number after current (counting modulo 1,024, never 0)
  // that none of the followed meter's tag tables carries; 1 when the search
  // comes round to 1.
  int NextFreeTagTable(int current);

 protected:
  // Sets writePending and sends the marked records; clears it again when
  // the send fails. The write's answer arrives in QELOnSyncComplete.
  virtual int sendMarkedWrite();

 private:
  struct MultiAttachState;

  void processMeterData(int clientRef);
  void multiAttachHandler(int clientRef);
  void postAlertRequest(int32_t lParam);
  void postAlertClose();
  // The common start of a write operation: -6 while a write is pending,
  // else clears the change results and, unless anyType, -8 for a meter
  // whose type is not 1.
  int beginWrite(const char* name, bool anyType);
  // The meter holds a current meter's records (read under the slot lock).
  bool meterIsCurrent();
  // For a meter whose type is not 1, the operations that end a request
  // complete it as failed so that the GUI hears of it.
  int refuseAndComplete(const char* name);
  // A note the meter cannot take (no tag position left for it, or its
  // records not taken): the request's send fails it instead (-6).
  int refuseNotes();
  int copyInTop(const char* name);
  int copyInSecond(const char* name);
  int copyInTags(int count);
  int copyInReminders(int count);
  bool meterPresent() const;

  DeviceObject* record_;
  std::atomic<MeterLinkEvents*> events_ {nullptr};
  uint32_t multiAttachDelayMs_ = kMultiAttachDelayMs;
  std::shared_ptr<MultiAttachState> multiAttach_;

  std::atomic<int> connectionState_ {0};
  std::atomic<int> readPending_ {0};
  std::atomic<int> writePending_ {0};
  // Set by writeNotes when it refuses; taken by the send that ends the
  // request (and cleared when a request is dispatched).
  std::atomic<bool> notesRefused_ {false};
  std::atomic<int> activeClientRef_ {kNoClientRef};
  // What other threads ask of the followed meter, kept apart from the
  // record copies that the connection thread writes.
  std::atomic<uint16_t> meterType_ {0};
  std::atomic<uint8_t> meterFamily_ {0};
  mutable std::mutex serialMutex_;
  std::string serial_;

  // The followed meter's records: as last known to be on the meter, and
  // with pending edits.
  MeterTop meterTop_ {};
  MeterTop meterTopEdit_ {};
  MeterSecond meterSecond_ {};
  MeterSecond meterSecondEdit_ {};
  std::array<MeterReminder, kFullReminderCount> reminderRecords_ {};
  std::array<MeterTag, kFullTagCount> tagRecords_ {};
  std::array<MeterResult, kFullResultCount> resultRecords_ {};
  std::array<MeterEvent, kFullEventCount> eventRecords_ {};
};
