/*
 * Builds and takes down the surroundings in which the screen host is tested, and lets a test act
 * while a dialog blocks the GUI thread. SetUp makes the main window and status bar; CreateHost
 * then adds the host and hands it to the fake services, which copy no meter data without it. The
 * fake screens log calls into a shared list and answer from a script, so a test can check the
 * order of questions. TearDown depends on its order: worker first, then windows, then the
 * semaphore.
 */
#include "app/host/tests/host_test_support.h"

#include <chrono>

#include "app/dialogs/alert_box.h"
#include "shell/app_config.h"
#include "shell/app_log.h"
#include "shell/app_paths.h"
#include "shell/text_convert.h"

namespace hosttest {

void RecordingPanel::SetStateImageAndText(const std::string& picture, const std::string& text) {
  const size_t slash = picture.find_last_of("/\\");
  // Only the part after the last slash or backslash is recorded: "images/a.png" becomes "a.png",
  // so expectations do not depend on the folder.
  shown_->push_back(slash == std::string::npos ? picture : picture.substr(slash + 1));
  LibraryStatusPanel::SetStateImageAndText(picture, text);
}

int FakeViewServices::ReadMeterData(int) {
  ++reads;
  if (!link || !host) return 0;
  CopyDeviceObject(host->meterData, *link);
  // State 8 is what PollMeterFlags also takes as a result. A record in another state is still
  // copied into the host but answers 0.
  return host->meterData.state == 8 ? 1 : 0;
}

int FakeViewServices::WriteMeterDataAndWait(DeviceObject&) {
  ++writes;
  return ReadMeterData(1);
}

int FakeEditor::CanLeave(int saveNoAsk, int discard) {
  if (script_->calls)
    script_->calls->push_back("CanLeave " + name() + " " + std::to_string(saveNoAsk) + " " + std::to_string(discard));
  // Answering 0 here is what makes LeaveEditor start its saving-cancelled worker.
  if (discard) return 0;
  return script_->canLeave;
}

int FakePreference::Validate() {
  if (script_->calls) script_->calls->push_back("Validate " + name());
  return script_->settled;
}

int FakeSetupPage::ConfirmLeave(int) {
  if (script_->calls) script_->calls->push_back("ConfirmLeave " + name());
  return script_->settled;
}

void HostTest::SetUp() {
  ShellServicesTest::SetUp();
  SetProgramFolderForTesting(AssetsFolder());
  UnloadAppConfig();
  LoadAppConfig(kAppConfigFile, kAppConfigXPath, kKeyAttribute, kValueAttribute);
  InitApplicationLog();
  LoadAssetLanguage("EN_US");
  ASSERT_TRUE(main_.Create("", "Main", ui::WS_POPUP | ui::WS_VISIBLE, ui::Rect(0, 0, 1024, 768), nullptr, 0));
  ui::SetMainWindow(&main_);
  bar_ = new CStatusBarView(nullptr, [this] { return std::make_unique<RecordingPanel>(&barShown_); });
  ASSERT_TRUE(bar_->CreateView(main_, ui::Rect(0, 700, 1024, 768)));
  bar_->ShowMeterConnected();
  // Drops the pictures shown during set-up, so a test's list starts with its own.
  barShown_.clear();
  services_.bar = bar_;
}

void HostTest::CreateHost() {
  host_ = new CUIRenderer();
  ASSERT_TRUE(host_->CreateHost(main_, ui::Rect(0, 60, 1024, 700), &services_));
  services_.host = host_;
}

void FreeHostSemaphore() {
  if (hostSemaphore) {
    (void)hostSemaphore->try_acquire();
    // The permit is taken first if it is there, because releasing a binary semaphore that already
    // holds one would exceed its maximum.
    hostSemaphore->release();
  }
}

void HostTest::TearDown() {
  for (const auto& [group, name] : registered_) RegisterScreenBuilder(group, name, nullptr);
  if (host_) host_->JoinSavingCancelled();
  ui::SetMainWindow(nullptr);
  // The host goes with its parent window and deletes itself in PostNcDestroy, so host_ must not be
  // deleted or used after this.
  main_.DestroyWindow();
  ui_.Pump();
  FreeHostSemaphore();
  delete bar_;
  CActionController::ReleaseInstance();
  ShellServicesTest::TearDown();
}

std::string HostTest::Shown(int group, int screen) {
  ui::Window** slot = host_->ScreenSlot(group, screen);
  if (!slot || !*slot) return "";
  auto* p = dynamic_cast<CPlaceholderScreen*>(*slot);
  return p ? p->name() : "?";
}

std::string HostTest::Current() const {
  return std::to_string(host_->currentGroup) + "." + std::to_string(host_->currentScreen);
}

ui::Image HostTest::Snapshot(ui::Window& w, const std::string& name) {
  ui_.Pump();
  ui_.SaveSnapshot(w, "host-" + name + ".png");
  return ui_.Snapshot(w);
}

std::string HostTest::LogText() const {
  const std::string bytes = ReadBinaryFile(GetLogFilePath());
  // The log is read as little-endian 16-bit units: bytes 41 00 give 0x0041, "A". An odd last byte
  // is dropped.
  std::u16string units(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i)
    units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                     static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
  return WideToUtf8(units);
}

ModalHelper::ModalHelper(std::function<bool()> step)
    : thread_([this, step = std::move(step)] {
        while (!stop_.load()) {
          bool done = false;
          ui::InvokeSync([&] { done = step(); });
          if (done) return;
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
      }) {}

ModalHelper::~ModalHelper() { Stop(); }

void ModalHelper::Stop() {
  stop_.store(true);
  // A second call ends here, so the destructor may follow an explicit Stop.
  if (!thread_.joinable()) return;
  // It may be waiting for the GUI thread.
  ui::WaitServingMessages([this] {
    thread_.join();
    return true;
  });
}

AlertAnswerer::AlertAnswerer()
    : helper_([this] {
        auto* box = dynamic_cast<CTxAlertBox*>(ui::GetActiveWindow());
        if (box && box->GetSafeHwnd()) {
          {
            std::lock_guard<std::mutex> g(m_);
            alerts_.push_back(box->TitleLabel().GetText() + " | " + box->MessageLabel().GetText());
          }
          box->EndDialog(ui::IDOK);
        }
        // Never reports done, so later boxes are answered too, until the helper is destroyed.
        return false;
      }) {}

std::vector<std::string> AlertAnswerer::Alerts() {
  std::lock_guard<std::mutex> g(m_);
  return alerts_;
}

}  // namespace hosttest
