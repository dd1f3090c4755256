#pragma once
// CCustomContainer: the interface of the library's container panels (the
// meter panel, the status bar). The main program holds a panel through it:
// it creates the panel inside a parent window and (re)builds it.
//
// The panels are dialogs made in code: tx::PanelTemplate gives the template
// of a panel (a child dialog without caption or border) that the owner
// passes to the panel's constructor.

#include "platform/ui/controls/dialog.h"

class CCustomContainer {
 public:
  virtual ~CCustomContainer() = 0;
  // Creates the panel's window inside the parent; 1 whatever the outcome.
  virtual int CreateContainer(ui::Window& parent) = 0;
  virtual void SetSize(int width, int height) = 0;
  virtual ui::Size GetSize() = 0;
  // Builds the panel's controls (the name the main program calls).
  virtual void Initailize() = 0;
};

inline CCustomContainer::~CCustomContainer() = default;

namespace tx {

// A visible panel's template at the rectangle (parent client coordinates, pixels).
inline ui::DialogTemplate PanelTemplate(ui::Rect rect = ui::Rect(0, 0, 300, 200)) {
  ui::DialogTemplate t;
  t.rect = rect;
  t.style = ui::WS_CHILD | ui::WS_VISIBLE;
  return t;
}

}  // namespace tx
