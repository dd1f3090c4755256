/*
 * Copies a file request into the windowing layer's chooser options, where the one save flag sets
 * both the overwrite question and the must-exist check.
 */
#include "app/backup/layer_file_chooser.h"

#include "platform/ui/ui.h"

std::string ChooseFileWithLayer(const FileDialogRequest& request) {
  ui::FileDialogOptions options;
  options.save = request.save;
  options.filter = request.filter;
  options.defaultExt = request.defaultExtension;
  options.fileName = request.proposedName;
  options.initialFolder = request.initialFolder;
  options.overwritePrompt = request.save;
  options.fileMustExist = !request.save;
  return ui::ChooseFile(options).value_or(std::string());
}
