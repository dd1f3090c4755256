#include "app/host/saving_dlg.h"

CSavingDlg::CSavingDlg(CUIRenderer* host, DeviceObject* request) : CSavingDlg(host, request, Options {}) {}
CSavingDlg::CSavingDlg(CUIRenderer* host, DeviceObject* request, Options options)
    : host_(host), request_(request), options_(std::move(options)) {}
CSavingDlg::~CSavingDlg() {
  if (worker_.joinable()) worker_.join();
}
int CSavingDlg::SaveToMeterThreadProc() { return 1; }
ui::LRESULT CSavingDlg::WindowProc(ui::UINT m, ui::WPARAM w, ui::LPARAM l) { return ui::Dialog::WindowProc(m, w, l); }
bool CSavingDlg::OnInitDialog() { return ui::Dialog::OnInitDialog(); }
void CSavingDlg::OnOK() {}
void CSavingDlg::OnCancel() {}
void CSavingDlg::OnClose() { ui::Dialog::OnClose(); }
void CSavingDlg::OnPaint(ui::Painter&) {}
void CSavingDlg::setProgress(int, bool) {}
void CSavingDlg::movePicture() {}
void CSavingDlg::sleepStep() {}
void CSavingDlg::finish() {}
int SaveRecordToMeter(DeviceObject* record, CUIRenderer* host) { return SaveRecordToMeter(record, host, CSavingDlg::Options {}); }
int SaveRecordToMeter(DeviceObject*, CUIRenderer*, const CSavingDlg::Options&) { return 1; }
