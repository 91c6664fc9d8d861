#pragma once
// Elevara puts one saved scheme into the "Schemes" folder beside it, a folder that on Windows
// only raised rights may write. Because it runs with those rights on paths it is handed, it
// copies nothing but a scheme: a regular source of at most kMaxSourceBytes that reads whole as
// scheme records, to a ".bvscm" file directly in that folder, never through a symbolic link.
// The copy replaces the destination only once it is complete; the exit code is 0 only then.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace elevara {

inline constexpr char kFailureText[] = "Failed to write files";
inline constexpr char kFailureCaption[] = "Copy";
inline constexpr size_t kPathBytes = 1024;  // a path this long or longer is refused
inline constexpr size_t kBlockBytes = 4096;
inline constexpr uint64_t kMaxSourceBytes = 16u << 20;

// The Windows command line's reader, for one argument: skips blanks, then any double quotes,
// copies up to the next double quote or the end into argument, and returns the text after
// that quote; null when the text ends first (at once: no argument; later: the argument had no
// closing quote, and stays in argument).
const char* ReadArgument(const char* text, std::string& argument);
// The two paths of a Windows command line ("source" "destination"): false without a source
// closed by its quote or without a destination; a destination without its closing quote runs
// to the end of the line.
bool ParseCommandLine(const char* line, std::string& source, std::string& destination);

// Writes bytes in blocks of kBlockBytes through write; false at the first block it refuses.
bool WriteInBlocks(const std::vector<uint8_t>& bytes, const std::function<bool(const uint8_t*, size_t)>& write);

// The copy into schemesFolder (its path without a trailing "/"); false, with the destination
// as it was, for anything the rules above refuse or any failed read or write, and problem
// says which.
bool InstallScheme(const std::string& source, const std::string& destination, const std::string& schemesFolder,
                   std::string& problem);

// The program on Linux: the source and the destination as its two arguments, the scheme
// folder beside the program. The failure message goes to err; the exit code.
int Run(int argc, const char* const* argv, std::string& err);

}  // namespace elevara
