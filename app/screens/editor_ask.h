#pragma once
// What the settings editors share: the question asked before unsaved
// changes are left (the alert box "Unsaved changes" with Save, Discard and
// Cancel), the screen built again after a save or a discard, the write of
// their record to the meter, and the text helpers of their rows.

#include <functional>
#include <string>

#include "platform/ui/ui.h"

class CUIRenderer;
struct DeviceObject;

enum class UnsavedAnswer { Stay, Discard, Save };

// Shows the alert box (title 1082, message 1348, style 1) over parent.
UnsavedAnswer AskAboutUnsavedChanges(ui::Window* parent);

// Runs the editor's meter screen again on the host (the no-meter screen,
// with quick print armed, while the host asks for it) and gives the tab bar
// the focus. The editor that asks is destroyed by this.
void ReopenEditorScreen(CUIRenderer* host, int screen);

// The write of an editor's record to the meter: SaveRecordToMeter (through
// the saving dialog) unless another writer is put in its place (tests, and
// the end-to-end runs through the client).
class CEditorRecordSaver {
 public:
  using Saver = std::function<int(DeviceObject*, CUIRenderer*)>;
  void SetSaver(Saver saver) { saver_ = std::move(saver); }

 protected:
  ~CEditorRecordSaver() = default;
  // The writer's answer: nonzero when the record was written.
  int WriteRecordToMeter(DeviceObject* record, CUIRenderer* host) const;

 private:
  Saver saver_;
};

// A row's text without blanks, tabs and line breaks at either end.
std::string TrimmedRowText(const std::string& s);
// ASCII letters in upper case (the column headings).
std::string UpperAscii(std::string s);
