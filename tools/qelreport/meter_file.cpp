#include "tools/qelreport/meter_file.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "app/link/meter_unpack.h"
#include "server/common/qel_file.h"

void FillReportRecord(const MeterCollection& set, DeviceObject& record) {
  ResetDeviceObject(record);
  unpackMeterCollection(record, set);
}

bool LoadMeterFile(const std::string& path, DeviceObject& record, std::string* error, int* meterType) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot open " + path;
    return false;
  }
  std::vector<uint8_t> bytes;
  char chunk[65536];
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    bytes.insert(bytes.end(), chunk, chunk + in.gcount());
    if (bytes.size() > kQelFileMaxBytes) {
      *error = path + " is larger than a meter read can be";
      return false;
    }
  }
  MeterParseStatus status;
  MeterCollectionPtr set(parseMeterRecords(bytes.data(), bytes.size(), kParseQuiet, &status));
  if (!set || !set->top) {
    *error = path + ": " + (status.message.empty() ? "no MeterTop" : status.message);
    return false;
  }
  FillReportRecord(*set, record);
  if (meterType) *meterType = set->top->meterType;
  return true;
}
