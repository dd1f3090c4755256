#include "app/host/screen_plugs.h"

bool CWelcomeAction::Execute(int, int, std::string, CUIRenderer*) { return true; }
bool CReportAction::Execute(int, int, std::string, CUIRenderer*) { return true; }
bool RegisterScreenBuilder(int, const std::string&, ScreenBuilder) { return true; }
bool HasScreenBuilder(int, const std::string&) { return false; }
bool BuildPlaceholderScreen(int, const std::string&, CUIRenderer&) { return false; }
