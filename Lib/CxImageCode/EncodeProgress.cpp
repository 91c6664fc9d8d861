#include "EncodeProgress.h"

namespace {
thread_local CEncodeProgress* t_pScope = nullptr;
}  // namespace

CEncodeProgress::CEncodeProgress(Sink sink) : m_sink(std::move(sink)), m_pOuter(t_pScope) { t_pScope = this; }

CEncodeProgress::~CEncodeProgress() { t_pScope = m_pOuter; }

bool CEncodeProgress::Rows(uint32_t done, uint32_t total) {
  CEncodeProgress* scope = t_pScope;
  if (!scope || !scope->m_sink || total == 0) return true;
  const int percent = int(uint64_t(done) * 100 / total);
  // The sink hears each percentage once, and is asked again only then whether to go on.
  if (percent == scope->m_nLast) return true;
  scope->m_nLast = percent;
  return scope->m_sink(percent);
}
