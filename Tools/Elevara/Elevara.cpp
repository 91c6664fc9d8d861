/*
 * Copies one scheme file into the scheme folder after checking both ends. Run hands its two
 * arguments to InstallScheme, which checks the destination path, reads the source into memory,
 * parses those bytes as scheme records and only then opens the writer. The first refusal stops the
 * chain and leaves its reason in problem, which Run puts into the failure message.
 * ParseCommandLine and ReadArgument split a Windows command line instead and are not used by Run.
 */
#include "Elevara.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "AutoSchemeSteps.h"
#include "Folders.h"
#include "SafeFile.h"

namespace elevara {

namespace {
constexpr char kExtension[] = ".bvscm";

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The folder as the system resolves it: the same path only when no part of it is a link.
bool ReachedWithoutLinks(const std::string& folder) {
  struct stat st;
  // lstat does not follow a link in the last part, so a linked folder fails here; links further up
  // show in the comparison below.
  if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  std::unique_ptr<char, decltype(&std::free)> real(realpath(folder.c_str(), nullptr), &std::free);
  // The text must match exactly, so a relative path, a trailing "/" or a "." part is refused even
  // without a link.
  return real && folder == real.get();
}

// The source's bytes, read once: what is checked is what is written.
bool ReadSource(const std::string& source, std::vector<uint8_t>& bytes, std::string& problem) {
  // O_NONBLOCK keeps the open from waiting for a writer when the path is a named pipe; the type
  // check below then refuses it. O_NOFOLLOW covers only the last part of the path.
  const int fd = open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    problem = "the source cannot be opened (or is a link)";
    return false;
  }
  FilePtr file(fdopen(fd, "rb"));
  struct stat st;
  if (!file) {
    // Without a stream nothing else owns the descriptor, so it is closed by hand only here.
    close(fd);
    problem = "the source cannot be opened";
    return false;
  }
  // Asks the open descriptor, not the path, so the answer is about the very file that gets read.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    problem = "the source is not a regular file";
    return false;
  }
  if (uint64_t(st.st_size) > kMaxSourceBytes) {
    problem = "the source is larger than 16 MiB";
    return false;
  }
  // One byte more than allowed shows a file that grew meanwhile.
  bytes.resize(size_t(st.st_size) + 1);
  size_t got = 0;
  while (got < bytes.size()) {
    const size_t n = std::fread(bytes.data() + got, 1, std::min(kBlockBytes, bytes.size() - got), file.get());
    if (n == 0) break;
    got += n;
  }
  // For a size of 10 the buffer holds 11: a file that grew gives 11 bytes and one that shrank
  // gives fewer than 10, and both are refused.
  if (std::ferror(file.get()) || got != size_t(st.st_size)) {
    problem = "the source cannot be read whole";
    return false;
  }
  bytes.resize(got);
  return true;
}

bool IsWholeScheme(std::vector<uint8_t>& bytes, std::string& problem) {
  // An empty source passes as a scheme without steps and never reaches the parser.
  if (bytes.empty()) return true;
  FilePtr memory(fmemopen(bytes.data(), bytes.size(), "rb"));
  std::vector<AUTO_STEP_PTR> steps;
  std::string damage;
  // Damage counts even when the reader returns true, so a partly readable scheme is refused too.
  if (!memory || !ReadSchemeRecords(memory.get(), steps, damage) || !damage.empty()) {
    problem = "the source is not a scheme file: " + (damage.empty() ? std::string("no memory") : damage);
    return false;
  }
  return true;
}
}  // namespace

const char* ReadArgument(const char* text, std::string& argument) {
  argument.clear();
  if (!text) return nullptr;
  while (*text == ' ') ++text;
  while (*text == '"') ++text;
  if (!*text) return nullptr;
  const char* end = text;
  while (*end && *end != '"') ++end;
  argument.assign(text, end);
  // For "a b" "c" the argument is a b, and the returned text starts at the blank before the second
  // opening quote.
  return *end == '"' ? end + 1 : nullptr;
}

bool ParseCommandLine(const char* line, std::string& source, std::string& destination) {
  const char* rest = ReadArgument(line, source);
  if (!rest) return false;
  // The result is ignored, since a destination that runs to the end of the line also gives null.
  ReadArgument(rest, destination);
  return !destination.empty();
}

bool WriteInBlocks(const std::vector<uint8_t>& bytes, const std::function<bool(const uint8_t*, size_t)>& write) {
  // 10000 bytes go out as 4096, 4096 and 1808; no bytes means no call and true.
  for (size_t at = 0; at < bytes.size(); at += kBlockBytes) {
    if (!write(bytes.data() + at, std::min(kBlockBytes, bytes.size() - at))) return false;
  }
  return true;
}

bool InstallScheme(const std::string& source, const std::string& destination, const std::string& schemesFolder,
                   std::string& problem) {
  const std::string prefix = schemesFolder + "/";
  // The cut is capped at the destination's length because substr throws beyond it. The prefix
  // itself is compared only below.
  const std::string name = destination.substr(std::min(destination.size(), prefix.size()));
  if (source.size() >= kPathBytes || destination.size() >= kPathBytes) {
    problem = "a path is too long";
    return false;
  }
  // The name must be more than the six characters of the extension, and ".." is refused anywhere,
  // even inside a name such as a..b.bvscm.
  if (destination.compare(0, prefix.size(), prefix) != 0 || name.find('/') != std::string::npos ||
      destination.find("..") != std::string::npos || !EndsWith(name, kExtension) || name.size() == sizeof kExtension - 1) {
    problem = "the destination is not a scheme file of " + schemesFolder;
    return false;
  }
  struct stat st;
  // A destination that does not exist yet is fine: lstat fails and only the folder counts.
  if (!ReachedWithoutLinks(schemesFolder) || (lstat(destination.c_str(), &st) == 0 && !S_ISREG(st.st_mode))) {
    problem = "the destination is reached through a link or is not a file";
    return false;
  }
  std::vector<uint8_t> bytes;
  // Both checks finish before the writer opens, so a refused source never touches the destination.
  if (!ReadSource(source, bytes, problem) || !IsWholeScheme(bytes, problem)) return false;
  CSafeFileWriter writer;
  // Commit is reached only after every block was accepted.
  if (!writer.Open(destination) ||
      !WriteInBlocks(bytes, [&writer](const uint8_t* p, size_t n) { return writer.Write(p, n); }) || !writer.Commit()) {
    problem = "the destination cannot be written";
    return false;
  }
  return true;
}

int Run(int argc, const char* const* argv, std::string& err) {
  std::string problem = "it takes a source and a destination";
  // The program's name counts as the first of the three. With another count the text set above
  // stays as the reason.
  if (argc == 3 && InstallScheme(argv[1], argv[2], ProgramFolder() + "/Schemes", problem)) return 0;
  err = std::string(kFailureCaption) + ": " + kFailureText + " (" + problem + ")\n";
  return 1;
}

}  // namespace elevara
