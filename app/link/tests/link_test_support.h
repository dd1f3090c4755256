#pragma once
// Test support for the meter link: the main window side that records what
// the link posts and stores, and answers a result as the GUI does.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/link/meter_link_events.h"
#include "app/link/tv_qel_client.h"
#include "shell/device_object.h"
#include "server/common/qel_file.h"
#include "tools/qelsample/sample_meter.h"

namespace linktest {

// Records every post and exchange word as a line ("alert close", "alert
// 205602055", "state 4"); with a record to answer for, it marks each result
// handled at once, as the GUI does once it has read it ("gui 2").
class TraceEvents : public MeterLinkEvents {
 public:
  explicit TraceEvents(DeviceObject* answerFor = nullptr) : answerFor_(answerFor) {}

  void PostAlertRequest(int32_t lParam) override { add("alert " + std::to_string(lParam)); }
  void PostAlertClose() override { add("alert close"); }
  void ExchangeStateStored(int32_t state) override {
    add("state " + std::to_string(state));
    if (answerFor_ && state == kStateResultReady) {
      answerFor_->PublishState(kStateHandled);
      add("gui 2");
    }
  }

  std::vector<std::string> lines() {
    std::lock_guard<std::mutex> g(m_);
    return lines_;
  }
  std::vector<std::string> take() {
    std::lock_guard<std::mutex> g(m_);
    return std::exchange(lines_, {});
  }
  bool waitFor(const std::string& line, int ms = 30000) {
    std::unique_lock<std::mutex> lk(m_);
    return cv_.wait_for(lk, std::chrono::milliseconds(ms), [&] {
      for (const std::string& l : lines_)
        if (l == line) return true;
      return false;
    });
  }
  bool has(const std::string& line) {
    std::lock_guard<std::mutex> g(m_);
    for (const std::string& l : lines_)
      if (l == line) return true;
    return false;
  }

 private:
  void add(std::string line) {
    {
      std::lock_guard<std::mutex> g(m_);
      lines_.push_back(std::move(line));
    }
    cv_.notify_all();
  }
  DeviceObject* answerFor_;
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<std::string> lines_;
};

// A link client that stops itself when it goes.
class StoppingLinkClient : public TVQELClient {
 public:
  using TVQELClient::TVQELClient;
  ~StoppingLinkClient() override { stopClient(); }
};

// Plugs a generated sample meter into the simulated meters' folder as
// "m.qel": written beside it first and renamed, so the server never reads
// half a file; with faults, its "m.faults" (one query fault a line) first.
// The meter; none when it could not be written.
inline MeterCollectionPtr PlugSampleMeter(const std::filesystem::path& meters, const std::filesystem::path& scratchDir,
                                          uint64_t seed, uint32_t maxResults, const std::string& faults = {}) {
  SampleOptions o;
  o.seed = seed;
  o.maxResults = maxResults;
  MeterCollectionPtr meter = makeSampleMeter(o);
  if (!meter) return nullptr;
  if (!faults.empty()) std::ofstream(meters / "m.faults") << faults;
  const std::filesystem::path scratch = scratchDir / "m.tmp";
  if (!writeQelFileTo(meter.get(), scratch.c_str())) return nullptr;
  std::filesystem::rename(scratch, meters / "m.qel");
  return meter;
}

// Starts the link client from the program folder with its events and
// waits until its record holds a complete read of the meter.
inline bool StartLinkClientAndRead(TVQELClient& client, const std::string& programFolder, MeterLinkEvents* events,
                                   const DeviceObject& record, int ms) {
  client.setProgramFolder(programFolder);
  client.setEvents(events);
  client.startClient(0);
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (record.LoadDataValid() != 1) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace linktest
