#pragma once
// Writing a whole file so that it is never seen half written.

#include <functional>
#include <string>
#include <string_view>

namespace platform {

struct AtomicWriteOptions {
  unsigned mode = 0640;
  // False: an existing file is left alone and the write fails with EEXIST.
  bool replace = true;
  // When run as root, the file takes its folder's group (so that the
  // members of that group can read what a root service writes).
  bool folderGroupWhenRoot = false;
};

enum class AtomicWriteResult {
  Written,     // the new content is in the path's place
  NotCreated,  // no new file could be made beside the path
  NotWritten,  // writing, flushing or renaming failed; the new file is gone
};

// The bytes go to a new hidden file in the same folder (made new, so no
// link is followed), which gets the mode, is flushed to the disk and is
// renamed over path (a symbolic link at path is replaced, never followed;
// a read-only file is replaced too); the folder is flushed after the rename.
// On failure the file at path is as it was, nothing is left behind, *error
// (when given) says why and errno holds the cause.
AtomicWriteResult WriteFileAtomically(const std::string& path, std::string_view bytes,
                                      const AtomicWriteOptions& options, std::string* error = nullptr);

// Removes the temporary files that WriteFileAtomically leaves in folder when
// the process is killed mid-write: regular files of this process's user named
// as it names them (".<name>.XXXXXX") for which ownName(name) is true. Links,
// folders and other users' files are left alone. Returns how many went.
int RemoveStaleTemporaryFiles(const std::string& folder, const std::function<bool(std::string_view name)>& ownName);

}  // namespace platform
