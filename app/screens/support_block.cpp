#include "app/screens/support_block.h"

#include <algorithm>

#include "shell/app_config.h"
#include "shell/web_pages.h"
#include "controls/tx_messages.h"

namespace {

constexpr int kTextSupportTitle = 2026;
constexpr int kTextSupportInformation = 1110;
constexpr int kTextSupportLink = 1689;

}  // namespace

bool CreateSupportBlock(CTxSupportIcon& block, ui::Window& parent, const ui::Rect& rect) {
  // The block ends inside its screen: its texts wrap at its right edge, and
  // a part past the screen's edge would cut them.
  ui::Rect inside = rect;
  inside.right = std::min(inside.right, parent.GetClientRect().right - 10);
  if (!block.Create(kTxSupportIconClass, "", ui::WS_CHILD | ui::WS_VISIBLE, inside, &parent, 0)) return false;
  block.SetTitle(GetLocalizedString(kTextSupportTitle), 1);
  block.SetInformation(GetLocalizedString(kTextSupportInformation));
  block.SetLinkText(GetLocalizedString(kTextSupportLink));
  block.SetURL(GetUserManualPath());
  block.RefreshDetails(GetAppConfigPath("imagePath") + "SupportIcon.png", 1);
  return true;
}
