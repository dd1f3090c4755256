#pragma once
// CTxSplash: the start-up splash screen and the About box, one dialog. Both
// show the picture "splash.png" at its own size with the program's version
// line; the splash closes itself after 3 seconds, the About box adds a
// notice, an OK button and two links (the licence agreement "Eula.pdf" next
// to the program, the product web site's privacy-policy page). Without its
// picture the dialog keeps its template's size on a white ground (logged),
// so that the About box can still be read and closed.

#include <string>

#include "controls/tx_gradient_button.h"
#include "shell/web_pages.h"
#include "platform/ui/ui.h"

inline constexpr ui::UINT kSplashOkButton = 1002;
inline constexpr ui::UINT kSplashLicenceLink = 1006;
inline constexpr ui::UINT kSplashPrivacyLink = 1007;
inline constexpr ui::UINT_PTR kSplashTimerId = 1;
// The product web site whose "PrivacyPolicy" page the About box opens.
inline constexpr const char* kProductWebSite = "https://www.corvelmed.com/";

class CTxSplash : public ui::Dialog {
 public:
  // 1: the start-up splash; 0: the About box.
  explicit CTxSplash(int splashMode);

  std::string picturePath;
  std::string notice;
  std::string versionLine;

  ui::Button& OkButton() { return ok_; }
  ui::Static& LicenceLink() { return licence_; }
  ui::Static& PrivacyLink() { return privacy_; }
  // Where the notice is drawn (its left edge depends on the layout language).
  ui::Rect NoticeRect() const;

 protected:
  bool OnInitDialog() override;
  void OnPaint(ui::Painter& p) override;
  bool OnEraseBkgnd(ui::Painter&) override { return true; }
  void OnTimer(ui::UINT_PTR id) override;
  bool OnCommand(ui::WPARAM wParam, ui::LPARAM lParam) override;
  ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;

 private:
  int splashMode_;
  ui::Font headingFont_;
  ui::Font textFont_;
  ui::Font linkFont_;
  CTxGradiantButton ok_;  // the program's own button look
  ui::Static licence_;
  ui::Static privacy_;
  ui::Brush hollow_ = ui::Brush::Null();
};

// Builds the splash (1) or the About box (0) with the picture, notice text
// 1624 and the version line (texts 1794 and 1322 and the version), and runs
// it modally.
void ShowSplash(int splashMode);
