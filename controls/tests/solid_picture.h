#pragma once
// Pictures for the tests of the tab bar, the time picker and the month
// calendar: plain colour blocks written into the scratch program folder, so
// that a pixel probe tells which picture (and which part of it) shows.

#include <string>
#include <vector>

#include "platform/ui/ui.h"

namespace txtest {

// A picture of the colours side by side in equal vertical bands, saved as
// folder + name; returns the path.
inline std::string SolidPicture(const std::string& folder, const std::string& name, int w, int h,
                                std::vector<ui::COLORREF> bands) {
  ui::ImagePainter p(w, h);
  const int n = static_cast<int>(bands.size());
  for (int i = 0; i < n; ++i) p.FillSolidRect(ui::Rect(w * i / n, 0, w * (i + 1) / n, h), bands[i]);
  const std::string path = folder + name;
  p.GetImage().SavePng(path);
  return path;
}

}  // namespace txtest
