#pragma once
// The main program's meter link: the global DeviceObject and the one
// TVQELClient that fills it, the dispatcher that turns a request prepared
// in a DeviceObject into the client's write operations, and the small
// queries that screens and reports ask of the attached meter.
//
// Everything here runs on the caller's thread (the GUI thread, the saving
// dialog's worker, the firmware-update worker); the client's callbacks run
// on its connection thread. The outcome of a request arrives in the global
// record: `state` 8, the change results, the firmware fields.
//
// Each operation comes in two forms: one on the process-wide link made by
// StartMeterLink, and one on a given client (which tests use).

#include <cstdint>
#include <string>
#include <vector>

#include "app/link/meter_link_events.h"
#include "app/link/tv_qel_client.h"
#include "shell/device_object.h"

// Change codes with a step of their own in DispatchMeterRequest.
inline constexpr int32_t kChangeClockRefreshA = 1;
inline constexpr int32_t kChangeDateTime = 2;
inline constexpr int32_t kChangeClockRefreshB = 3;
inline constexpr int32_t kChangeNoWriteA = 17;
inline constexpr int32_t kChangePicture = 18;
inline constexpr int32_t kChangeNoWriteB = 19;
inline constexpr int32_t kChangeRestore = 240;

// The configuration key of the excluded serial-number prefixes of
// IsMeterSerialNotExcluded: up to 16 three-character codes, separated by
// commas or blanks.
inline constexpr const char* kExcludedSerialPrefixesKey = "excludedSerialPrefixes";
inline constexpr size_t kExcludedSerialPrefixCount = 16;

// Makes the global DeviceObject and the client, puts the client in server
// mode and starts its connection thread (port 5327 until the server's prefs
// file names another). Later calls return at once. Neither object is ever
// freed. events (the main window side) may be none. Returns 1.
int StartMeterLink(MeterLinkEvents* events = nullptr);
// The global record and client; none before StartMeterLink.
DeviceObject* GetMeterLinkRecord();
TVQELClient* GetMeterLinkClient();

// Runs one request (see the .cpp for the steps). The request's `state`
// becomes 2 where it is handed over. Returns 1.
int DispatchMeterRequest(DeviceObject& request);
int DispatchMeterRequest(TVQELClient& client, DeviceObject& request);

// Copies the global record into record; true when the copied `state` is 8
// (logged "Read Meter data completed successfully" at level 2).
// (CopyMeterRecordFromClient where the screens' side names it.)
bool CopyOutDeviceObject(DeviceObject* record);
bool CopyOutDeviceObject(const TVQELClient* client, DeviceObject* record);

// A connected legacy meter (type 3 or 4).
bool IsMeterAttachedMode34();
bool IsMeterAttachedMode34(const TVQELClient* client);

// A connected legacy meter whose family byte is not 0xFF and whose serial
// number does not begin with one of the excluded prefixes (compared
// case-sensitively over three characters). The prefixes are read from the
// configuration.
bool IsMeterSerialNotExcluded();
bool IsMeterSerialNotExcluded(const TVQELClient* client, const std::vector<std::string>& excludedPrefixes);
// The prefixes of a configuration value: the three-character codes of the
// list, at most kExcludedSerialPrefixCount; other entries are ignored.
std::vector<std::string> ParseExcludedSerialPrefixes(const std::string& value);

// Answers a meter's prompt: sends the private-data command {3, answer} to
// the attached meter; nothing without one.
void SendMeterPromptAnswer(uint16_t answer);
void SendMeterPromptAnswer(TVQELClient* client, uint16_t answer);
