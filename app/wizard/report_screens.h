#pragma once
// The report tab's screens built by this library, registered with the
// screen host's factory under their names. The program calls it once at
// start-up, before the first screen is built (beside the report viewer's
// registration).

#include <string>
#include <vector>

// Registers the report home (9), the report ready screen (1), the wizard
// steps built so far, the report set and the five report preferences (13 to
// 17). Returns true.
bool RegisterReportScreens();

// The screen names RegisterReportScreens registers.
const std::vector<std::string>& ReportScreenNames();
