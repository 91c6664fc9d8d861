#pragma once
// The desktop's Trash, as the freedesktop Trash specification lays it out: an entry's
// info/NAME.trashinfo (its old path and the time) is written first, then the file or folder is
// renamed into files/NAME. A path on the device of $XDG_DATA_HOME goes to its Trash there, one
// on another mount to that mount's $topdir/.Trash-$uid. Nothing is ever deleted for good, a
// move across devices is never attempted and a symbolic link is trashed itself, not its target.
#include <string>

// Moves one file, folder or link (an absolute UTF-8 path; a trailing '/' is allowed) to the
// Trash; false, with everything as it was, when it cannot be trashed.
bool MoveToTrash(const std::string& path);

// The home Trash folder ($XDG_DATA_HOME/Trash, default ~/.local/share/Trash).
std::string HomeTrashFolder();

// Test hook: with a folder, every path counts as lying on another mount whose top folder it is;
// empty: the real devices decide.
void SetTrashTopDirForTest(const std::string& topdir);
