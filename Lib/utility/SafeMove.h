#pragma once
// Moving the user's files and folders into another folder without ever losing one: nothing in
// the target folder is replaced, a symbolic link is never followed (nor moved), and a folder
// never goes into itself or a folder below it. On one device a move is a rename; a file that
// crosses devices is copied to a hidden name beside its new place, synced, given its name
// there (again without replacing) and only then removed from where it was.
#include <string>
#include <vector>

enum class MoveResult {
  Moved,
  AlreadyThere,  // the source lies in the target folder already: nothing to do
  NameTaken,     // the target folder holds that name; both stay as they were
  Refused,       // a link, a special file, a relative path, or a folder into itself
  Failed,        // missing, unreadable, no room, a folder across devices...
};

struct NOT_MOVED {
  std::string path;
  MoveResult why = MoveResult::Failed;
};

// Moves one file or folder (an absolute UTF-8 path) into the folder under its own name.
MoveResult MoveIntoFolder(const std::string& source, const std::string& folder);
// Moves each in turn; what did not move (not counting what was there already), in order.
std::vector<NOT_MOVED> MoveIntoFolder(const std::vector<std::string>& sources, const std::string& folder);

// Gives an entry of one folder a name in another (or the same) folder, never replacing one
// there; paths are relative to the folder descriptors (AT_FDCWD for the current folder).
// 0, or the errno: EEXIST when the name is taken, EXDEV across devices.
int RenameNoReplaceAt(int fromDir, const char* from, int toDir, const char* to, bool folder);

// Test hook: with true every move takes the path across devices, as if the target folder lay
// on another mount.
void ForceCopyMovesForTest(bool force);
