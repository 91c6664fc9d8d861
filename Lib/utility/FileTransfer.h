#pragma once
// Copying and moving files and folders into a folder, as a paste does: a complete copy of each
// file or none, links copied as links, folders merged into folders already there, nothing
// copied onto itself and no folder into itself or below itself. A name already taken is
// replaced only when the caller's question says so. A moved folder whose copy was not complete
// stays where it was, so nothing is ever lost.
#include <functional>
#include <string>
#include <vector>

// What becomes of an item whose name is already taken at its target.
enum class ClashAnswer {
  Replace,   // the item replaces the file there (never a folder)
  KeepBoth,  // the item takes the next free name: "IMG_0001 (2).JPG", "album (2)"
  Skip,      // the target's own stays and the item is left out
};

// Asked for each item whose name is taken at its target. inMergedFolder tells a file inside a
// folder being merged from one named by the caller.
using ClashQuestion =
    std::function<ClashAnswer(const std::string& source, const std::string& target, bool inMergedFolder)>;

// Copies or moves each source into folder. False when any item was left out or failed; the
// others are still done, and leftOut (when given) receives the sources named by the caller
// that were not pasted whole. *moved tells whether any item was taken up by a move.
bool TransferFiles(const std::vector<std::string>& sources, const std::string& folder, bool move,
                   const ClashQuestion& clash, bool* moved = nullptr, std::vector<std::string>* leftOut = nullptr);

// "IMG_0001.JPG" numbered n: "IMG_0001 (n).JPG"; a folder's name, or one without an
// extension, gets the number at its end. Hidden names keep their leading full stop.
std::string NumberedName(const std::string& name, int n, bool folder);
