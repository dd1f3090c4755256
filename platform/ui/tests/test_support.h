#pragma once
// Shared helpers of the windowing layer's tests: a window that records its
// messages, colour probes, and a fixture with a headless session.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/ui.h"

namespace uitest {

using namespace ui;

// A message's name ("WM_SETFOCUS"), or its number in hex.
std::string MessageName(UINT msg);

struct Log {
  std::vector<std::string> lines;
  void Add(std::string s) { lines.push_back(std::move(s)); }
  void Clear() { lines.clear(); }
  // Lines that contain the text, in order.
  std::vector<std::string> Matching(const std::string& text) const;
  std::string Joined() const;
};

// A window that logs the messages of its set ("name:WM_X") and lets a test
// hook any message; it paints its fill colour, if any, over its client area.
class TestWindow : public Window {
 public:
  explicit TestWindow(std::string name, Log* log = nullptr);
  ~TestWindow() override;

  std::string name;
  Log* log;
  std::set<UINT> logged;                       // messages to log
  std::optional<COLORREF> fill;                // painted by WM_PAINT
  LRESULT hitTest = HTCLIENT;                  // WM_NCHITTEST's answer
  bool deleteOnNcDestroy = false;              // deletes itself in PostNcDestroy
  bool* deletedFlag = nullptr;                 // set true by the destructor
  // Called for every message first; return true when it answered *result.
  std::function<bool(UINT, WPARAM, LPARAM, LRESULT*)> hook;
  std::vector<UINT> received;                  // every message, in order

  bool CreateChild(Window* parent, Rect r, UINT id = 0, DWORD style = WS_CHILD | WS_VISIBLE,
                   std::string_view cls = "");
  bool CreateTop(Rect r, DWORD style = WS_POPUP | WS_VISIBLE, Window* owner = nullptr, std::string_view cls = "");
  int Count(UINT msg) const;

  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;
  void PostNcDestroy() override;
};

// ProbePixel's value for a COLORREF.
inline Argb Px(COLORREF c) { return 0xFF000000u | (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

// True when two pixels differ by at most tol in every channel.
bool Near(Argb a, Argb b, int tol);

class UiTest : public ::testing::Test {
 protected:
  Log log;  // before the session: windows still log while it shuts down
  HeadlessSession session;
  HeadlessBackend& ui = session.backend();
};

// A folder of its own for the test's files, removed afterwards.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace uitest
