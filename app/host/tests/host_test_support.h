#pragma once
// The screen host's tests: a headless main view with the status bar view
// (its panel records the state pictures it is given) and the host, the main
// view's services answered from a script, fake editors and preference
// screens that refuse or allow leaving, and a helper thread that acts inside
// modal loops (answers alert boxes, looks at the saving dialog).

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/dialogs/status_bar_view.h"
#include "app/host/navigation.h"
#include "app/host/placeholder_screen.h"
#include "app/host/screen_plugs.h"
#include "app/host/ui_renderer.h"
#include "shell/tests/test_support.h"
#include "platform/ui/ui.h"

namespace hosttest {

// The library's status bar that also records the state pictures shown.
class RecordingPanel : public LibraryStatusPanel {
 public:
  explicit RecordingPanel(std::vector<std::string>* shown) : shown_(shown) {}
  void SetStateImageAndText(const std::string& picture, const std::string& text) override;

 private:
  std::vector<std::string>* shown_;
};

class FakeViewServices : public HostViewServices {
 public:
  int ReadMeterData(int ignoreFailures) override;
  int CheckMeterClock() override { return clockOutOfSync; }
  CStatusBarView* GetStatusBarView() override { return bar; }
  void FocusTabBar() override { ++focusCount; }
  void SetTabsReadOnly(int readOnly) override { tabsReadOnly = readOnly; }
  int WriteMeterDataAndWait(DeviceObject& request) override;
  void MarkMeterTab() override { ++meterTabMarks; }
  void MarkReportTab() override { ++reportTabMarks; }
  void StartUpdateFlow() override { ++updateFlows; }

  int clockOutOfSync = 0;
  int focusCount = 0;
  int tabsReadOnly = -1;
  int reads = 0;
  int writes = 0;
  int meterTabMarks = 0;
  int reportTabMarks = 0;
  int updateFlows = 0;
  CStatusBarView* bar = nullptr;
  CUIRenderer* host = nullptr;
  // The meter link's record that ReadMeterData copies; none: nothing copied.
  DeviceObject* link = nullptr;
};

// What a fake screen answers and what it was asked.
struct Script {
  int canLeave = 1;    // CanLeave's answer (discard always answers 0)
  int settled = 1;     // IsEntrySettled / Validate / ConfirmLeave
  std::vector<std::string>* calls = nullptr;
};

// A settings editor that answers CanLeave from its script.
class FakeEditor : public CPlaceholderScreen, public CEditorLeave {
 public:
  FakeEditor(int group, int screen, std::string name, Script* script)
      : CPlaceholderScreen(group, screen, std::move(name)), script_(script) {}
  int CanLeave(int saveNoAsk, int discard) override;
  int IsEntrySettled() override { return script_->settled; }

 private:
  Script* script_;
};

// A report preference screen whose entries are valid or not.
class FakePreference : public CPlaceholderScreen, public CReportPreferenceCheck {
 public:
  FakePreference(int group, int screen, std::string name, Script* script)
      : CPlaceholderScreen(group, screen, std::move(name)), script_(script) {}
  int Validate() override;

 private:
  Script* script_;
};

// A guided set-up page.
class FakeSetupPage : public CPlaceholderScreen, public CGuidedSetupLeave {
 public:
  FakeSetupPage(int group, int screen, std::string name, Script* script)
      : CPlaceholderScreen(group, screen, std::move(name)), script_(script) {}
  int ConfirmLeave(int) override;

 private:
  Script* script_;
};

// A headless main view (1024 x 768) with the status bar view at its bottom
// and the screen host above it (0, 60, 1024, 700).
// A host's destruction keeps the host semaphore for good (one host per
// program); a test that destroyed one frees it for the next test's host.
void FreeHostSemaphore();

class HostTest : public ShellServicesTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Creates the host (its WM_CREATE reads the report settings file).
  void CreateHost();
  // Registers a builder for a screen name that builds the placeholder and
  // puts a fake of kind T with the name's script in its slot.
  template <typename T>
  void Fake(int group, const std::string& name);
  Script& ScriptOf(const std::string& name) { return scripts_[name]; }

  // What screen the host's slot for (group, screen) holds: the placeholder's
  // name, or "" when empty.
  std::string Shown(int group, int screen);
  // The screen the host records, "group.screen".
  std::string Current() const;
  // Saves the window's snapshot as "host-<name>.png" and returns it.
  ui::Image Snapshot(ui::Window& w, const std::string& name);
  std::string LogText() const;

  ui::HeadlessSession session_;
  ui::HeadlessBackend& ui_ = session_.backend();
  ui::Window main_;
  CStatusBarView* bar_ = nullptr;
  CUIRenderer* host_ = nullptr;
  FakeViewServices services_;
  std::vector<std::string> barShown_;
  std::vector<std::string> calls_;
  std::map<std::string, Script> scripts_;
  std::vector<std::pair<int, std::string>> registered_;
};

template <typename T>
void HostTest::Fake(int group, const std::string& name) {
  Script* script = &scripts_[name];
  script->calls = &calls_;
  registered_.emplace_back(group, name);
  RegisterScreenBuilder(group, name, [group, script](CUIRenderer& host, const std::string& screenName) {
    BuildPlaceholderScreen(group, screenName, host);
    for (int id = 1; id <= 21; ++id) {
      ui::Window** slot = host.ScreenSlot(group, id);
      auto* placeholder = slot ? dynamic_cast<CPlaceholderScreen*>(*slot) : nullptr;
      if (!placeholder || placeholder->name() != screenName) continue;
      const ui::Rect rect = placeholder->GetRectInParent();
      placeholder->DestroyWindow();
      auto* fake = new T(group, id, screenName, script);
      fake->Create("", screenName, ui::WS_CHILD | ui::WS_VISIBLE, rect, &host, 0);
      *slot = fake;
      return;
    }
  });
}

// Runs on a helper thread while the GUI thread sits in modal loops: every
// few milliseconds it runs step on the GUI thread (through InvokeSync) until
// stopped or step answers true.
class ModalHelper {
 public:
  explicit ModalHelper(std::function<bool()> step);
  ~ModalHelper();
  void Stop();

 private:
  std::atomic<bool> stop_ {false};
  std::thread thread_;
};

// Answers every alert box that shows with OK, recording "title | message".
class AlertAnswerer {
 public:
  AlertAnswerer();
  std::vector<std::string> Alerts();

 private:
  std::mutex m_;
  std::vector<std::string> alerts_;
  ModalHelper helper_;
};

}  // namespace hosttest
