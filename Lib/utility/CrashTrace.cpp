#include "CrashTrace.h"

#include <elf.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "SafeFile.h"

extern char** environ;

namespace {

struct FATAL_SIGNAL {
  int nSignal;
  const char* szName;
};
constexpr FATAL_SIGNAL kSignals[] = {{SIGSEGV, "SIGSEGV"}, {SIGBUS, "SIGBUS"}, {SIGILL, "SIGILL"},
                                     {SIGFPE, "SIGFPE"},   {SIGABRT, "SIGABRT"}};

// Written once by InstallCrashTrace before any handler is set, read only by the handler.
int g_nLogFd = -1;
// The "program" line of every trace: where this program's code was loaded and which build it
// is, so that the next start can tell the frames that are its own and find them in its file.
char g_szProgram[PATH_MAX + 160] = "";
struct sigaction g_Previous[std::size(kSignals)];
// Big enough for the trace itself and for a sanitizer's handler that runs after it.
const size_t kSignalStackSize = size_t(SIGSTKSZ) * 8 + 65536;
// The first thread to die writes the trace; another that dies meanwhile goes straight on.
std::atomic<bool> g_bTracing{false};

// Only write(2) from here on: nothing that allocates or locks.
void Put(const char* text) {
  size_t left = std::strlen(text);
  while (left > 0) {
    const ssize_t n = write(g_nLogFd, text, left);
    if (n <= 0) return;
    text += n;
    left -= size_t(n);
  }
}

void PutNumber(unsigned long long value, unsigned base = 10) {
  char digits[24];
  char* p = std::end(digits);
  *--p = '\0';
  do {
    *--p = "0123456789abcdef"[value % base];
    value /= base;
  } while (value != 0);
  if (base == 16) Put("0x");
  Put(p);
}

// The faulting instruction itself: the other frames are return addresses.
uintptr_t FaultPc(const void* context) {
  if (!context) return 0;
  const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
  return uintptr_t(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
  return uintptr_t(uc->uc_mcontext.pc);
#else
  (void)uc;
  return 0;
#endif
}

void WriteTrace(int sig, const siginfo_t* info, const void* context) {
  const char* name = "signal";
  for (const FATAL_SIGNAL& s : kSignals) {
    if (s.nSignal == sig) name = s.szName;
  }
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  char thread[17] = {};
  prctl(PR_GET_NAME, thread, 0, 0, 0);
  Put("Velmora stopped on ");
  Put(name);
  Put(" (signal ");
  PutNumber(unsigned(sig));
  Put(") at ");
  PutNumber(static_cast<unsigned long long>(now.tv_sec));
  Put(", process ");
  PutNumber(unsigned(getpid()));
  Put(", thread ");
  PutNumber(unsigned(syscall(SYS_gettid)));
  Put(" \"");
  Put(thread);
  Put("\"");
  if (info && sig != SIGABRT) {
    Put(", address ");
    PutNumber(reinterpret_cast<unsigned long long>(info->si_addr), 16);
  }
  if (const uintptr_t pc = FaultPc(context)) {
    Put(", pc ");
    PutNumber(pc, 16);
  }
  Put("\n");
  Put(g_szProgram);
  void* frames[64];
  const int count = backtrace(frames, int(std::size(frames)));
  backtrace_symbols_fd(frames, count, g_nLogFd);
  Put("\n");
  fsync(g_nLogFd);
}

void OnFatalSignal(int sig, siginfo_t* info, void* context) {
  if (!g_bTracing.exchange(true)) WriteTrace(sig, info, context);
  for (size_t i = 0; i < std::size(kSignals); ++i) {
    if (kSignals[i].nSignal != sig) continue;
    const struct sigaction& before = g_Previous[i];
    if (before.sa_flags & SA_SIGINFO) {
      if (before.sa_sigaction) {
        before.sa_sigaction(sig, info, context);
        return;
      }
    } else if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
      before.sa_handler(sig);
      return;
    }
  }
  // Delivered again with the default action once this handler returns: the run ends as the
  // signal would have ended it, core dump included.
  signal(sig, SIG_DFL);
  raise(sig);
}

// The loaded module that holds this code (the program, as the libraries of ours are linked
// into it): its file, its build id and where it was loaded.
struct PROGRAM_CODE {
  std::string path;
  std::string build;    // the build id in hex, empty when the linker wrote none
  uintptr_t bias = 0;   // load address minus link address: a frame minus it is what the file holds
  uintptr_t low = 0, high = 0;  // the loaded segments' span
};

std::string BuildId(const dl_phdr_info& module) {
  for (int i = 0; i < module.dlpi_phnum; ++i) {
    const ElfW(Phdr)& ph = module.dlpi_phdr[i];
    if (ph.p_type != PT_NOTE) continue;
    const char* note = reinterpret_cast<const char*>(module.dlpi_addr + ph.p_vaddr);
    const char* const end = note + ph.p_memsz;
    while (note + sizeof(ElfW(Nhdr)) <= end) {
      const auto* head = reinterpret_cast<const ElfW(Nhdr)*>(note);
      const char* name = note + sizeof(ElfW(Nhdr));
      const char* desc = name + ((head->n_namesz + 3) & ~3u);
      if (desc + head->n_descsz > end) break;
      if (head->n_type == NT_GNU_BUILD_ID && head->n_namesz == 4 && std::memcmp(name, "GNU", 4) == 0) {
        std::string hex;
        for (unsigned k = 0; k < head->n_descsz; ++k) {
          char digits[3];
          std::snprintf(digits, sizeof digits, "%02x", unsigned(static_cast<unsigned char>(desc[k])));
          hex += digits;
        }
        return hex;
      }
      note = desc + ((head->n_descsz + 3) & ~3u);
    }
  }
  return {};
}

PROGRAM_CODE ThisProgramCode() {
  struct SEARCH {
    uintptr_t code;
    PROGRAM_CODE found;
    bool bFound = false;
  } search{reinterpret_cast<uintptr_t>(&ThisProgramCode), {}};
  dl_iterate_phdr(
      [](dl_phdr_info* module, size_t, void* data) {
        auto& s = *static_cast<SEARCH*>(data);
        uintptr_t low = UINTPTR_MAX, high = 0;
        for (int i = 0; i < module->dlpi_phnum; ++i) {
          const ElfW(Phdr)& ph = module->dlpi_phdr[i];
          if (ph.p_type != PT_LOAD) continue;
          low = std::min<uintptr_t>(low, module->dlpi_addr + ph.p_vaddr);
          high = std::max<uintptr_t>(high, module->dlpi_addr + ph.p_vaddr + ph.p_memsz);
        }
        if (s.code < low || s.code >= high) return 0;
        s.found = {module->dlpi_name, BuildId(*module), module->dlpi_addr, low, high};
        s.bFound = true;
        return 1;
      },
      &search);
  if (search.bFound && search.found.path.empty()) {
    // The program itself has no name in the loader's list.
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n > 0) search.found.path.assign(path, size_t(n));
  }
  return search.found;
}

// "program build ID load 0xBIAS span 0xLOW-0xHIGH PATH"
std::string ProgramLine(const PROGRAM_CODE& code) {
  char head[160];
  std::snprintf(head, sizeof head, "program build %s load 0x%" PRIxPTR " span 0x%" PRIxPTR "-0x%" PRIxPTR " ",
                code.build.empty() ? "none" : code.build.c_str(), code.bias, code.low, code.high);
  return head + code.path + "\n";
}

bool ParseProgramLine(const std::string& line, PROGRAM_CODE* code) {
  char build[80];
  int pathAt = 0;
  if (std::sscanf(line.c_str(), "program build %79s load 0x%" SCNxPTR " span 0x%" SCNxPTR "-0x%" SCNxPTR " %n", build,
                  &code->bias, &code->low, &code->high, &pathAt) != 4 ||
      pathAt == 0) {
    return false;
  }
  code->build = std::strcmp(build, "none") == 0 ? "" : build;
  code->path = line.substr(size_t(pathAt));
  return true;
}

// The frame a backtrace line names: the address in its last brackets.
bool FrameAddress(const std::string& line, uintptr_t* address) {
  const size_t open = line.rfind("[0x");
  return open != std::string::npos && std::sscanf(line.c_str() + open, "[0x%" SCNxPTR "]", address) == 1;
}

// addr2line over the file's addresses: per address its function and source line, with the
// functions it was inlined into after it ("" where the file's debug information has nothing).
std::vector<std::string> Resolve(const std::string& file, const std::vector<uintptr_t>& addresses) {
  std::vector<std::string> args = {"addr2line", "-a", "-f", "-C", "-i", "-e", file};
  for (uintptr_t a : addresses) {
    char hex[24];
    std::snprintf(hex, sizeof hex, "0x%" PRIxPTR, a);
    args.push_back(hex);
  }
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const bool started = posix_spawnp(&pid, "addr2line", &actions, nullptr, argv.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; started && (n = read(out[0], buffer, sizeof buffer)) != 0;) {
    if (n > 0) text.append(buffer, size_t(n));
    else if (errno != EINTR) break;
  }
  close(out[0]);
  int status = 0;
  if (!started || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  // Each address's block: its "0x..." line, then function and "file:line" pairs, innermost first.
  std::vector<std::string> resolved;
  std::istringstream lines(text);
  std::string function, where;
  while (std::getline(lines, function)) {
    if (function.rfind("0x", 0) == 0) {
      resolved.emplace_back();
      continue;
    }
    if (resolved.empty() || !std::getline(lines, where)) break;
    if (function == "??" && where.rfind("??", 0) == 0) continue;
    // The unity build's sources name their files through its own folder: "a/unity/../../b.cpp".
    const size_t colon = where.rfind(':');
    if (colon != std::string::npos && where[0] == '/') {
      where = std::filesystem::path(where.substr(0, colon)).lexically_normal().string() + where.substr(colon);
    }
    std::string& frame = resolved.back();
    frame += frame.empty() ? " " : ", inlined in ";
    frame += function + " at " + where;
  }
  if (resolved.size() != addresses.size()) return {};
  return resolved;
}

// The kept trace with this program's frames resolved; its lines unchanged where a frame is
// another module's, or where the trace came from another build. The trace itself when it has
// no frame of a program.
std::string ResolveTrace(const std::string& trace) {
  const PROGRAM_CODE self = ThisProgramCode();
  bool changed = false;
  std::vector<std::string> lines;
  std::istringstream in(trace);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::string out;
  size_t i = 0;
  while (i < lines.size()) {
    uintptr_t pc = 0;
    const size_t at = lines[i].find(", pc 0x");
    if (lines[i].rfind("Velmora stopped on ", 0) == 0 && at != std::string::npos) {
      std::sscanf(lines[i].c_str() + at, ", pc 0x%" SCNxPTR, &pc);
    }
    PROGRAM_CODE code;
    if (i + 1 >= lines.size() || !ParseProgramLine(lines[i + 1], &code)) {
      out += lines[i++] + "\n";
      continue;
    }
    out += lines[i] + "\n" + lines[i + 1] + "\n";
    i += 2;
    size_t end = i;
    while (end < lines.size() && !lines[end].empty()) ++end;
    // Return addresses point past their call: one byte back is inside it.
    std::vector<uintptr_t> offsets;
    std::vector<size_t> frames;
    for (size_t k = i; k < end; ++k) {
      uintptr_t address = 0;
      if (!FrameAddress(lines[k], &address) || address < code.low || address >= code.high) continue;
      frames.push_back(k);
      offsets.push_back(address - code.bias - (address == pc ? 0 : 1));
    }
    std::vector<std::string> resolved;
    const bool sameBuild = code.path == self.path && !code.build.empty() && code.build == self.build;
    if (sameBuild && !offsets.empty()) resolved = Resolve(code.path, offsets);
    changed = changed || !offsets.empty();
    if (!offsets.empty() && resolved.empty()) {
      out += sameBuild ? "(the frames stay addresses: addr2line could not read the program's debug information)\n"
                       : "(the frames stay addresses: the program has been rebuilt or moved since)\n";
    }
    // A stack overflow's trace is mostly one frame again and again: told once, with its count.
    std::string previous;
    int repeats = 0;
    const auto endRun = [&] {
      if (repeats > 0) out += "  (the frame above " + std::to_string(repeats) + " times more)\n";
      repeats = 0;
    };
    for (size_t k = i, f = 0; k < end; ++k) {
      std::string frame = lines[k];
      if (f < frames.size() && frames[f] == k) {
        if (!resolved.empty()) frame += resolved[f];
        ++f;
      }
      if (frame == previous) {
        ++repeats;
        continue;
      }
      endRun();
      out += frame + "\n";
      previous = frame;
    }
    endRun();
    i = end;
  }
  return changed ? out : trace;
}

}  // namespace

CThreadSignalStack::CThreadSignalStack() {
  stack_t old{};
  if (sigaltstack(nullptr, &old) == 0 && !(old.ss_flags & SS_DISABLE)) return;
  stack_t stack{};
  stack.ss_size = kSignalStackSize;
  void* const mapped = mmap(nullptr, stack.ss_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (mapped == MAP_FAILED) return;
  stack.ss_sp = mapped;
  if (sigaltstack(&stack, nullptr) != 0) {
    munmap(mapped, stack.ss_size);
    return;
  }
  m_pStack = mapped;
}

CThreadSignalStack::~CThreadSignalStack() {
  if (!m_pStack) return;
  stack_t off{};
  off.ss_flags = SS_DISABLE;
  sigaltstack(&off, nullptr);
  munmap(m_pStack, kSignalStackSize);
}

bool InstallCrashTrace(const std::string& logPath) {
  const int fd = open(logPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  if (g_nLogFd >= 0) {
    // Set up already: the handlers' descriptor now names the new log, in one step.
    const bool moved = dup3(fd, g_nLogFd, O_CLOEXEC) >= 0;
    close(fd);
    return moved;
  }
  g_nLogFd = fd;
  // The first backtrace loads the unwinder, which allocates: not in the handler.
  void* frame;
  backtrace(&frame, 1);
  const std::string program = ProgramLine(ThisProgramCode());
  std::snprintf(g_szProgram, sizeof g_szProgram, "%s", program.c_str());
  static const CThreadSignalStack mainStack;
  struct sigaction action{};
  action.sa_sigaction = OnFatalSignal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (size_t i = 0; i < std::size(kSignals); ++i) {
    if (sigaction(kSignals[i].nSignal, &action, &g_Previous[i]) != 0) return false;
  }
  return true;
}

bool TakeCrashTrace(const std::string& logPath, const std::string& keptPath) {
  struct stat st{};
  if (lstat(logPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) return false;
  if (rename(logPath.c_str(), keptPath.c_str()) != 0) return false;
  std::ostringstream trace;
  trace << std::ifstream(keptPath, std::ios::binary).rdbuf();
  const std::string resolved = ResolveTrace(trace.str());
  // The trace as it was stays when the resolved one cannot be written.
  CSafeFileWriter writer;
  if (resolved != trace.str() && writer.Open(keptPath) && writer.Write(resolved.data(), resolved.size())) {
    writer.Commit();
  }
  return true;
}
