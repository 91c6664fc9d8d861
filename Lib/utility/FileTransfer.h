#pragma once
// Copying and moving files and folders into a folder, as a paste does: a complete copy of each
// file or none, links copied as links, folders merged into folders already there, nothing
// copied onto itself and no folder into itself or below itself. A moved folder whose copy was
// not complete stays where it was, so nothing is ever lost.
#include <functional>
#include <string>
#include <vector>

// Asked for each file that is already at its target: true replaces it, false keeps it and
// leaves the source's out. inMergedFolder tells a file inside a folder being merged from one
// named by the caller.
using ReplaceQuestion = std::function<bool(const std::string& source, const std::string& target, bool inMergedFolder)>;

// Copies or moves each source into folder. False when any item was left out or failed; the
// others are still done. *moved tells whether any item was taken up by a move.
bool TransferFiles(const std::vector<std::string>& sources, const std::string& folder, bool move,
                   const ReplaceQuestion& replace, bool* moved = nullptr);
