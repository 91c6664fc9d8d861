// A scheme file from another user or a damaged disk: any run of bytes loads without a crash, a
// hang or a read past a step's bytes, and what loads writes back and loads again unchanged and whole.
// The steps then run on a small picture, so that every kind's length checks meet the bytes too.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "AutoSchemeSteps.h"
#include "AutomationScheme.h"
#include "WideString.h"

namespace {
// A scratch file for the process, rewritten for every input (the reader takes a path) and
// removed at exit.
class CScratchFile {
 public:
  CScratchFile() {
    const char* tmp = getenv("TMPDIR");
    m_path = std::string(tmp && *tmp ? tmp : "/tmp") + "/velmora-scheme-fuzz-XXXXXX";
    const int fd = mkstemp(m_path.data());
    if (fd < 0) __builtin_trap();
    close(fd);
  }
  ~CScratchFile() { unlink(m_path.c_str()); }
  const std::string& Path() const { return m_path; }

 private:
  std::string m_path;
};

bool SameSteps(const CAutoSchemeSteps& a, const CAutoSchemeSteps& b) {
  if (a.m_rgSteps.size() != b.m_rgSteps.size()) return false;
  for (size_t i = 0; i < a.m_rgSteps.size(); ++i) {
    const AUTO_STEP &x = *a.m_rgSteps[i], &y = *b.m_rgSteps[i];
    if (x.m_nKind != y.m_nKind || x.m_nLength != y.m_nLength) return false;
    if (x.m_nLength && std::memcmp(x.Bytes(), y.Bytes(), x.m_nLength) != 0) return false;
  }
  return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const CScratchFile s_input, s_copy;
  const std::string& input = s_input.Path();
  FILE* file = std::fopen(input.c_str(), "wb");
  if (!file) return 0;
  const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
  std::fclose(file);
  if (!written) return 0;

  CAutoSchemeSteps steps;
  std::string problem;
  if (!steps.Load(Utf8ToWide(input).c_str(), &problem)) __builtin_trap();
  for (const AUTO_STEP_PTR& step : steps.m_rgSteps) {
    if (step->m_nKind == CAutoSchemeSteps::KIND_NESTED) __builtin_trap();
    if ((step->m_pHeap != nullptr) != (step->m_nLength >= AUTO_STEP::INLINE_LIMIT)) __builtin_trap();
  }
  const std::wstring copy = Utf8ToWide(s_copy.Path());
  if (!WriteSchemeFile(copy.c_str(), steps)) __builtin_trap();
  // What the writer makes always reads whole, whatever the reader left out of the input.
  CAutoSchemeSteps again;
  std::string againProblem = "unset";
  if (!again.Load(copy.c_str(), &againProblem) || !againProblem.empty() || !SameSteps(steps, again)) __builtin_trap();

  // Resizes are skipped: a recorded size may ask for any amount of memory, which is the
  // resizer's to refuse, not the reader's.
  CTarnholtImage16 picture, result;
  if (!picture.Create(5, 4)) return 0;
  for (uint32_t i = 0; i < 20; ++i) picture.m_pBuffer[i] = CPixel16(uint16_t(i * 3000), 20000, 40000, 65535);
  CAutomationScheme runner;
  runner.m_nOpacity = 50;
  runner.m_bSkipResize = true;
  runner.RunSynchronously(&picture, &result, &steps);
  return 0;
}
