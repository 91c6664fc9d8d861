/*
 * Sizes and fills a job's two images and keeps its list of channels. Prepare allocates and raises
 * the copying flag; CopySource then fills both images, inline from Create or on the thread
 * BeginCopy starts, and lowers the flag. The destructor and each new Prepare join that thread
 * before the buffers go or are replaced.
 */
#include "MaskDoc.h"

#include <new>
#include <system_error>

#include "CrashTrace.h"

CMaskDoc::~CMaskDoc() {
  // The copier writes the images, which go with the document.
  AwaitCopy();
  Free();
}

bool CMaskDoc::Create(const CTarnholtImage16* source) {
  if (!Prepare(source)) return false;
  CopySource();
  return true;
}

bool CMaskDoc::Prepare(const CTarnholtImage16* source) {
  if (!source || !source->m_pBuffer) return false;
  // An earlier copier may still be writing the buffers that are about to be replaced.
  AwaitCopy();
  if (!m_Image.Create(source->m_nWidth, source->m_nHeight) || !m_OrgImage.Create(source->m_nWidth, source->m_nHeight)) {
    return false;
  }
  m_pCopySource = source;
  m_bCopying.store(true, std::memory_order_release);
  return true;
}

void CMaskDoc::CopySource() {
  CopyPixelBlock(m_Image.m_pBuffer, m_pCopySource->m_pBuffer, m_Image.m_nBufferSize);
  CopyPixelBlock(m_OrgImage.m_pBuffer, m_pCopySource->m_pBuffer, m_OrgImage.m_nBufferSize);
  m_pCopySource = nullptr;
  // Whoever sees the copy ended sees its pixels.
  m_bCopying.store(false, std::memory_order_release);
}

void CMaskDoc::BeginCopy(std::function<void()> done) {
  // A call with nothing prepared, or with a copier not yet joined, returns without calling done.
  if (!IsCopying() || m_Copier.joinable()) return;
  try {
    m_Copier = std::thread([this, done] {
      const CThreadSignalStack signalStack;
      CopySource();
      done();
    });
  } catch (const std::system_error&) {
    CopySource();
    done();
  }
}

// Not for done to call: on the copier's thread it would be joining itself.
void CMaskDoc::AwaitCopy() {
  if (m_Copier.joinable()) m_Copier.join();
}

bool CMaskDoc::PrepareMask(int count) {
  for (int i = 0; i < count; ++i) {
    CChannel8* channel = new (std::nothrow) CChannel8;
    if (!channel) return false;
    try {
      m_rgpChannels.push_back(wxSharedPtr<CChannel8>(channel));
    } catch (const std::bad_alloc&) {
      return false;  // the shared pointer has released the channel
    }
  }
  return true;
}

void CMaskDoc::Free() {
  wxCriticalSectionLocker lock(m_Lock);
  m_rgpChannels.clear();
}

void CMaskDoc::Lock(bool enter) {
  if (enter) {
    m_Lock.Enter();
  } else {
    m_Lock.Leave();
  }
}
