#pragma once
// The meter-screen factory: the one place that knows which windows make up
// which meter screen (group 1, screens 1 to 21). For a screen name it
// destroys the current screen's windows, builds the named screen's windows
// in their order (background panel, meter pane, navigation strip, header,
// the screen's View), stores each in its host slot, sets the status bar's
// Save and Cancel buttons and the host's flags the screen's row names.
//
// RegisterMeterScreens puts the factory behind every meter screen name of
// the host's meter action (the program calls it once at start-up, beside
// the report viewer's registration). A screen whose View is not built yet
// shows a placeholder that names it, at the View's place inside the real
// panel, pane and strip; a screen's library part replaces it by giving its
// View maker in the table of meter_screens.cpp.

#include <string>
#include <vector>

#include "platform/ui/ui.h"

class CUIRenderer;

// Registers the factory for every meter screen name. Returns true.
bool RegisterMeterScreens();

// Builds the named meter screen on the host (the factory body; letter case
// of the name ignored). A name that is no meter screen builds nothing.
void BuildMeterScreen(const std::string& screenName, CUIRenderer& host);

// Every meter screen's name, in screen id order (1 to 21).
const std::vector<std::string>& MeterScreenNames();
