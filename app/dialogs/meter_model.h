#pragma once
// The attached meter's model as the shell shows it: the picture and the name
// of a connected legacy meter's model, else those of the current meter
// family.

#include <string>

// The family byte of a legacy meter (type 3 or 4) that the meter link has in
// use; 0 when there is none.
int AttachedLegacyModelCode();
// The image folder and the meter's picture: large for the meter pane, else
// the status bar's small one.
std::string GetMeterImagePath(bool large);
// Text 2060 for a legacy model 1..5, else text 1106.
std::string GetMeterModelName();
