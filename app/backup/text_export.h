#pragma once
// Text export of a meter's results: a tab-separated file that the user
// names, in "Meter Data Export" of the shared data folder by default.
//
// File: UTF-16LE code units without a byte-order mark, lines ended by CR LF.
// A header line of 25 column titles, each followed by a tab; then one line
// per result whose month, day and year are all set (of the 1,014 entries of
// the result columns, in order): its 25 values as decimal integers with a
// tab between them. The written file is left read-only (mode 0444); a later
// export to the same name replaces it.

#include <array>
#include <functional>
#include <string>

#include "app/backup/host_services.h"
#include "shell/device_object.h"

inline constexpr int kExportColumnCount = 25;
inline constexpr const char* kExportFolderName = "Meter Data Export";
inline constexpr const char* kExportFileFilter = "Text Files (*.txt)|*.txt||";

using ExportTitles = std::array<std::string, kExportColumnCount>;

// The 25 column titles from the language texts. Without the insulin
// calculator (insulinOn false) the eight insulin columns are titled "None"
// (text 1198).
ExportTitles BuildExportHeader(bool insulinOn);

// One result line without its line end. Without the insulin calculator the
// eight insulin columns hold 0.
std::string FormatExportRow(int index, const DeviceObject& record, bool insulinOn);

// The header line and every result line, each ended by CR LF (UTF-8; the
// file holds it as UTF-16LE).
std::string BuildExportText(const DeviceObject& record, const ExportTitles& titles, bool insulinOn);

// Asks for the file with a save-file dialog in the export folder (created
// first), proposing the record's backup name (kind 0) without its
// extension; empty when cancelled.
std::string AskExportFileName(const DeviceObject& record, HostServices& host);

// The whole export of the record (a private copy of the meter link's
// record). The insulin columns follow the screen host's record; without the
// insulin calculator the host's `insulinCalcActive` becomes 0. True when the
// file was written.
bool ExportMeterData(const DeviceObject& record, HostServices& host);

// The export command: the meter link's record is copied into a private
// record (CopyOutDeviceObject) and, when the copy holds a finished read,
// exported. False when there was nothing to copy or the export failed.
// copyOut stands in for the meter link in tests.
bool ExportLinkMeterData(HostServices& host);
bool ExportLinkMeterData(HostServices& host, const std::function<bool(DeviceObject& copy)>& copyOut);
