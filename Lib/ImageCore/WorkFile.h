#pragma once
// Saves that write a file in several steps, such as its image and then its metadata, each of
// which would otherwise replace the user's file on its own.
#include <functional>

// Builds a file in steps on a private work file named with target's extension, then copies the
// finished file over target whole (CImageCodec::CopyFile): a failed step leaves target as it
// was. The work file is removed either way.
bool WriteThroughWorkFile(const wchar_t* target, const std::function<bool(const wchar_t* work)>& steps);
