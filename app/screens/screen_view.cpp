#include "app/screens/screen_view.h"

#include "app/host/ui_renderer.h"

void CScreenView::PostNcDestroy() {
  if (ownsSelf_) delete this;
}

ui::Rect CScreenModel::Place(ScreenPlace place) const { return ScreenRect(place, HostWidth(), HostHeight()); }

int CScreenModel::HostWidth() const { return host ? host->GetClientRect().Width() : 0; }

int CScreenModel::HostHeight() const { return host ? host->GetClientRect().Height() : 0; }
