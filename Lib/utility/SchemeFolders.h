#pragma once
// Where schemes live: the user's own in the per-user data folder's "Schemes", the shipped ones
// in the program folder's "Schemes". A user's scheme shadows a shipped one of the same file
// name, so a recorded scheme can replace a sample without touching the program folder.
#include <string>
#include <vector>

// The extension of scheme files, with its dot.
inline constexpr wchar_t SCHEME_EXTENSION[] = L".bvscm";

// A name the user typed for a scheme stays one file of a scheme folder: not empty, no "/",
// neither "." nor "..".
bool IsSchemeFileName(const std::wstring& name);

// The user's scheme folder, ending with "/", where recorded schemes are saved and the scheme
// browser starts; created when missing, empty when there is no per-user data folder.
std::wstring UserSchemeFolder();

// The scheme folders, each ending with "/", in the order a name is looked up: the user's
// folder (created when missing; left out when there is none), then programFolder's "Schemes/".
// programFolder ends with "/".
std::vector<std::wstring> SchemeFolders(const std::wstring& programFolder);

// The path of the scheme file named fileName: in the first folder that holds it; when none
// does, in the user's folder, where a new scheme is saved (the shipped folder without one).
std::wstring SchemeFilePath(const std::wstring& programFolder, const std::wstring& fileName);

struct SCHEME_ENTRY {
  std::wstring name;  // the file name without the extension
  std::wstring path;
  bool bShipped;      // from the program folder
};

// Every scheme file of the folders, a shadowed shipped one left out, sorted by name.
std::vector<SCHEME_ENTRY> ListSchemes(const std::wstring& programFolder);
