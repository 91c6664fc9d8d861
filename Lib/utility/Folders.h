#pragma once
// Where the program keeps its files on Linux. Every root comes from the environment
// (XDG_*, HOME), so tests point them at folders of their own.
#include <string>

// $XDG_DATA_HOME/Velmora (default ~/.local/share/Velmora), created 0700; "" when it cannot be.
std::string UserDataFolder();
// $XDG_CACHE_HOME/Velmora/tmp (default ~/.cache/Velmora/tmp), created 0700. Refused ("") when
// it is a symlink, not a folder or not ours.
std::string PrivateTempFolder();
// Creates a new empty file in the private temporary folder, named from the prefix, the process
// id, a process-wide counter and the time, with O_EXCL|O_NOFOLLOW and mode 0600. Returns its
// path, or "" on failure.
std::string CreateTempFile(const std::string& prefix, const std::string& extension);
// The folder of the running program (/proc/self/exe, symlinks resolved).
std::string ProgramFolder();
// Creates a folder and its parents with the given mode; true when it exists afterwards.
bool MakeFolders(const std::string& path, unsigned mode);
