#include "app/host/ui_renderer.h"

void RefreshReportSettingsFileState(CUIRenderer*) {}
int ChooseScreenAfterAttach(CUIRenderer*, int*, int, int) { return 0; }
int HasPrintableReportItem(CUIRenderer*) { return 0; }
void BuildSetupChangeList(CUIRenderer*) {}
int CloseAllPopups() { return 1; }
void CloseAlertBox() {}
